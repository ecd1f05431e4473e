#include "app/controls/UIView+Cut.h"

#include "kit/render/GraphicsContext.h"
#include "kit/ui/Screen.h"

namespace UIView_Cut {

std::shared_ptr<kit::Image> snapshotWithRect(kit::View& view, const kit::Rect& rect) {
  const kit::Size size = view.bounds().size;
  if (size.width <= 0 || size.height <= 0) return nullptr;
  view.layoutIfNeeded();  // pending updates first, as a screen snapshot would show them
  auto context = kit::GraphicsContext::bitmap(size, kit::Screen::main().scale(), true);
  context->translate(rect.x(), rect.y());
  context->scaleBy(rect.width() / size.width, rect.height() / size.height);
  view.drawHierarchy(*context);
  return context->makeImage();
}

}  // namespace UIView_Cut
