#include "app/controls/UIImage+MJ.h"

#include <numbers>

#include "kit/render/GraphicsContext.h"
#include "kit/render/Path.h"
#include "kit/ui/Screen.h"

namespace UIImage_MJ {

std::shared_ptr<kit::Image> circleImageWithName(const std::string& name, double borderWidth,
                                                const kit::Color& borderColor) {
  const double b = borderWidth;
  auto image = kit::Image::named(name);
  const kit::Size size = image ? image->size() : kit::Size{};
  const double W = size.width + 2 * b, H = size.height + 2 * b;
  if (W <= 0 || H <= 0) return nullptr;
  auto context = kit::GraphicsContext::bitmap({W, H}, kit::Screen::main().scale());
  const double R = W / 2;
  kit::Path outer;
  outer.addArc({R, R}, R, 0, 2 * std::numbers::pi, true);
  context->fillPath(outer, borderColor);
  kit::Path inner;
  inner.addArc({R, R}, R - b, 0, 2 * std::numbers::pi, true);
  context->clipToPath(inner);
  if (image) context->drawImage(*image, {b, b, size.width, size.height});
  return context->makeImage();
}

}  // namespace UIImage_MJ
