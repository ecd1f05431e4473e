/*
 * Holds a shared image and draws it over the layer's bounds; replacing the image, even by null,
 * requests a redraw.
 */
#include "player/PXMImageLayer.h"

#include <utility>

#include "kit/render/GraphicsContext.h"
#include "kit/render/Image.h"

void PXMImageLayer::setImage(std::shared_ptr<const kit::Image> image) {
  image_ = std::move(image);
  setNeedsDisplay();
}

void PXMImageLayer::drawContent(kit::GraphicsContext& context, const kit::Rect& bounds) const {
  if (image_) context.drawImage(*image_, bounds);
}
