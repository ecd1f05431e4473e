#include "app/controls/UIImage+TintColor.h"

#include "kit/render/ImageEffects.h"

namespace UIImage_TintColor {

std::shared_ptr<kit::Image> tintColor(const kit::Image& image, const kit::Color& color,
                                      double level) {
  return kit::tintImage(image, color, level, kit::BlendMode::SourceAtop);
}

}  // namespace UIImage_TintColor
