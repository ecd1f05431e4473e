#include "app/controls/UIImage+ResizeCategory.h"

#include <cmath>
#include <utility>

#include "kit/core/Log.h"
#include "kit/render/GraphicsContext.h"
#include "kit/ui/Screen.h"

namespace UIImage_ResizeCategory {
namespace {

// Draws the bitmap upright with its shown picture filling `rect`.
void drawUpright(kit::GraphicsContext& context, const kit::Image& image,
                 const kit::AffineTransform& upright, bool swapped, const kit::Rect& rect) {
  const double pw = image.pixelWidth(), ph = image.pixelHeight();
  const double shownWidth = swapped ? ph : pw, shownHeight = swapped ? pw : ph;
  context.save();
  context.translate(rect.x(), rect.y());
  context.scaleBy(rect.width() / shownWidth, rect.height() / shownHeight);
  context.concat(upright);
  context.drawImage(image, {0, 0, pw, ph});
  context.restore();
}

}  // namespace

std::shared_ptr<kit::Image> resizedImageToSize(const std::shared_ptr<kit::Image>& image,
                                               kit::Size size, UIImageOrientation orientation) {
  if (!image || image->pixelWidth() <= 0 || image->pixelHeight() <= 0) return nullptr;
  const double sw = image->pixelWidth(), sh = image->pixelHeight();
  if (sw == size.width && sh == size.height) return image;
  auto upright = UIImage_FixOrientation::uprightTransform(orientation, sw, sh);
  if (!upright) {
    kit::log(kit::LogLevel::Error, "resizedImageToSize: invalid image orientation %d",
             static_cast<int>(orientation));
    return nullptr;
  }
  const bool swapped = UIImage_FixOrientation::swapsSides(orientation);
  const kit::Size contextSize = swapped ? kit::Size{size.height, size.width} : size;
  if (contextSize.width <= 0 || contextSize.height <= 0) return nullptr;
  // One ratio for both sides, taken from the width: a target of another aspect leaves part
  // of the context empty or cuts the picture off.
  const double ratio = size.width / sw;
  auto context = kit::GraphicsContext::bitmap(contextSize, kit::Screen::main().scale());
  const kit::Size drawn =
      swapped ? kit::Size{sh * ratio, sw * ratio} : kit::Size{sw * ratio, sh * ratio};
  drawUpright(*context, *image, *upright, swapped, {{0, 0}, drawn});
  return context->makeImage();
}

std::shared_ptr<kit::Image> resizedImageToFitInSize(const std::shared_ptr<kit::Image>& image,
                                                    kit::Size boundingSize, bool scaleIfSmaller,
                                                    UIImageOrientation orientation) {
  if (!image || image->pixelWidth() <= 0 || image->pixelHeight() <= 0) return nullptr;
  const double sw = image->pixelWidth(), sh = image->pixelHeight();
  double bw = boundingSize.width, bh = boundingSize.height;
  if (UIImage_FixOrientation::swapsSides(orientation)) std::swap(bw, bh);
  kit::Size target;
  if (sw < bw && sh < bh && !scaleIfSmaller) {
    target = {sw, sh};
  } else {
    const double rw = bw / sw, rh = bh / sh;
    if (rw < rh)
      target = {bw, std::floor(static_cast<float>(sh * rw))};
    else
      target = {std::floor(static_cast<float>(sw * rh)), bh};
  }
  return resizedImageToSize(image, target, orientation);
}

std::shared_ptr<kit::Image> imageByScalingAndCroppingForSize(
    const std::shared_ptr<kit::Image>& image, kit::Size targetSize,
    UIImageOrientation orientation) {
  if (!image || image->pixelWidth() <= 0 || image->pixelHeight() <= 0) return nullptr;
  if (targetSize.width <= 0 || targetSize.height <= 0) return nullptr;
  auto upright = UIImage_FixOrientation::uprightTransform(orientation, image->pixelWidth(),
                                                          image->pixelHeight());
  if (!upright) return nullptr;
  const kit::Size size = UIImage_FixOrientation::orientedSize(*image, orientation);
  const double tw = targetSize.width, th = targetSize.height;
  kit::Rect rect{0, 0, tw, th};
  if (size.width != tw || size.height != th) {
    const double fw = tw / size.width, fh = th / size.height;
    const double f = fw > fh ? fw : fh;
    rect.size = {size.width * f, size.height * f};
    if (fw > fh)
      rect.origin.y = (th - size.height * f) * 0.5;
    else if (fw < fh)
      rect.origin.x = (tw - size.width * f) * 0.5;
  }
  auto context = kit::GraphicsContext::bitmap(targetSize, 1);
  drawUpright(*context, *image, *upright, UIImage_FixOrientation::swapsSides(orientation), rect);
  return context->makeImage();
}

}  // namespace UIImage_ResizeCategory
