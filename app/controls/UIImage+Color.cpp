#include "app/controls/UIImage+Color.h"

#include "kit/render/ImageEffects.h"
#include "kit/ui/Screen.h"

namespace UIImage_Color {

std::shared_ptr<kit::Image> imageFromContextWithColor(const kit::Color& color, kit::Size size) {
  if (size.width <= 0 || size.height <= 0) return nullptr;
  return kit::Image::filled(size, color, kit::Screen::main().scale());
}

std::shared_ptr<kit::Image> imageFromContextWithColor(const kit::Color& color) {
  return imageFromContextWithColor(color, {1, 1});
}

std::shared_ptr<kit::Image> imageWithColor(const kit::Image& image, const kit::Color& color) {
  // The colour kept only where the image has alpha, in proportion to it.
  return kit::tintImage(image, color, 1, kit::BlendMode::SourceIn);
}

}  // namespace UIImage_Color
