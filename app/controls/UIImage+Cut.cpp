#include "app/controls/UIImage+Cut.h"

#include "kit/render/GraphicsContext.h"
#include "kit/ui/Application.h"
#include "kit/ui/Screen.h"
#include "kit/ui/Window.h"

namespace UIImage_Cut {

std::shared_ptr<kit::Image> cutScreen() {
  kit::Window* window = kit::Application::shared().keyWindow();
  return window ? cutFromView(*window) : nullptr;
}

std::shared_ptr<kit::Image> cutFromView(kit::View& view) {
  const kit::Size size = view.frame().size;
  if (size.width <= 0 || size.height <= 0) return nullptr;
  auto context = kit::GraphicsContext::bitmap(size, kit::Screen::main().scale(), true);
  view.drawHierarchy(*context);
  return context->makeImage();
}

std::shared_ptr<kit::Image> cutWithFrame(const kit::Image& image, const kit::Rect& rect) {
  auto part = image.cropped(rect);
  if (!part) return nullptr;
  return std::make_shared<kit::Image>(part->surface(), part->pixelWidth(), part->pixelHeight(), 1);
}

}  // namespace UIImage_Cut
