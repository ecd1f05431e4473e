#include "app/controls/UIImage+Extend.h"

namespace UIImage_Extend {

std::shared_ptr<kit::Image> resizeWithImageName(const std::string& name, double leftCap,
                                                double topCap) {
  auto image = kit::Image::named(name);
  if (!image) return nullptr;
  const kit::Size size = image->size();
  return image->stretchable(static_cast<int>(size.width * leftCap),
                            static_cast<int>(size.height * topCap));
}

std::shared_ptr<kit::Image> resizeWithImageName(const std::string& name) {
  return resizeWithImageName(name, 0.5, 0.5);
}

}  // namespace UIImage_Extend
