#include "app/controls/UIImage+Blur.h"

#include "kit/render/ImageEffects.h"

namespace UIImage_Blur {

std::shared_ptr<kit::Image> blurWithFuzzy(const kit::Image& image, double fuzzy, double density) {
  return kit::applyBlur(image, fuzzy, nullptr, density, nullptr);
}

}  // namespace UIImage_Blur
