#pragma once

#include <memory>

#include "kit/ui/Layer.h"

namespace kit {
class Image;
}

// A layer that paints one image scaled into its bounds (nothing without an image). Setting
// the image asks for a new drawing, so a layer with a contents scale shows the new picture.
class PXMImageLayer : public kit::Layer {
 public:
  const std::shared_ptr<const kit::Image>& image() const { return image_; }
  void setImage(std::shared_ptr<const kit::Image> image);

  void drawContent(kit::GraphicsContext& context, const kit::Rect& bounds) const override;

 private:
  std::shared_ptr<const kit::Image> image_;
};
