#include "kit/testing/Snapshot.h"

#include <cstdlib>

#include "kit/host/ScreenRenderer.h"
#include "kit/render/GraphicsContext.h"
#include "kit/render/Image.h"
#include "kit/ui/View.h"
#include "kit/ui/Window.h"

namespace kit::testing {

std::shared_ptr<Image> renderSnapshot(View& view, double scale) {
  view.layoutIfNeeded();
  auto context = GraphicsContext::bitmap(view.bounds().size, scale);
  view.drawHierarchy(*context);
  return context->makeImage();
}

namespace {

std::string writeImage(const std::shared_ptr<Image>& image, const std::string& name) {
  const char* folder = std::getenv("VRV_SNAPSHOT_DIR");
  if (!folder || !*folder || !image) return "";
  const std::string path = std::string(folder) + "/" + name + ".png";
  return image->writePNG(path) ? path : "";
}

}  // namespace

std::string writeSnapshot(View& view, const std::string& name, double scale) {
  return writeImage(renderSnapshot(view, scale), name);
}

std::string writeScreenSnapshot(Window& window, const std::string& name, double scale) {
  return writeImage(snapshotScreen(window, scale), name);
}

}  // namespace kit::testing
