#include "app/controls/UIImage+FixOrientation.h"

#include <cmath>

#include "kit/render/GraphicsContext.h"

namespace UIImage_FixOrientation {

bool swapsSides(UIImageOrientation orientation) {
  switch (orientation) {
    case UIImageOrientation::Left:
    case UIImageOrientation::Right:
    case UIImageOrientation::LeftMirrored:
    case UIImageOrientation::RightMirrored:
      return true;
    default:
      return false;
  }
}

std::optional<kit::AffineTransform> uprightTransform(UIImageOrientation orientation, double w,
                                                     double h) {
  // x' = a x + c y + tx, y' = b x + d y + ty, with (x, y) a point of the w × h bitmap.
  switch (orientation) {
    case UIImageOrientation::Up:
      return kit::AffineTransform{1, 0, 0, 1, 0, 0};
    case UIImageOrientation::Down:  // (w - x, h - y)
      return kit::AffineTransform{-1, 0, 0, -1, w, h};
    case UIImageOrientation::Left:  // (y, w - x)
      return kit::AffineTransform{0, -1, 1, 0, 0, w};
    case UIImageOrientation::Right:  // (h - y, x)
      return kit::AffineTransform{0, 1, -1, 0, h, 0};
    case UIImageOrientation::UpMirrored:  // (w - x, y)
      return kit::AffineTransform{-1, 0, 0, 1, w, 0};
    case UIImageOrientation::DownMirrored:  // (x, h - y)
      return kit::AffineTransform{1, 0, 0, -1, 0, h};
    case UIImageOrientation::LeftMirrored:  // (y, x)
      return kit::AffineTransform{0, 1, 1, 0, 0, 0};
    case UIImageOrientation::RightMirrored:  // (h - y, w - x)
      return kit::AffineTransform{0, -1, -1, 0, h, w};
  }
  return std::nullopt;
}

kit::Size orientedSize(const kit::Image& image, UIImageOrientation orientation) {
  kit::Size size = image.size();
  if (swapsSides(orientation)) return {size.height, size.width};
  return size;
}

std::shared_ptr<kit::Image> fixOrientation(const std::shared_ptr<kit::Image>& image,
                                           UIImageOrientation orientation) {
  if (!image || orientation == UIImageOrientation::Up) return image;
  auto upright = uprightTransform(orientation, image->pixelWidth(), image->pixelHeight());
  if (!upright) return image;
  const kit::Size shown = orientedSize(*image, orientation);
  const kit::Size points{std::trunc(shown.width), std::trunc(shown.height)};
  if (points.width <= 0 || points.height <= 0) return nullptr;
  auto context = kit::GraphicsContext::bitmap(points, 1);
  // The bitmap is drawn in points: its pixels shrink by the image's scale.
  context->scaleBy(1 / image->scale(), 1 / image->scale());
  context->concat(*upright);
  context->drawImage(*image, {0, 0, double(image->pixelWidth()), double(image->pixelHeight())});
  return context->makeImage();
}

}  // namespace UIImage_FixOrientation
