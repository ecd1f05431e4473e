#include "kit/testing/Snapshot.h"

#include <cstdlib>

#include "kit/render/GraphicsContext.h"
#include "kit/render/Image.h"
#include "kit/ui/View.h"

namespace kit::testing {

std::shared_ptr<Image> renderSnapshot(View& view, double scale) {
  view.layoutIfNeeded();
  auto context = GraphicsContext::bitmap(view.bounds().size, scale);
  view.drawHierarchy(*context);
  return context->makeImage();
}

std::string writeSnapshot(View& view, const std::string& name, double scale) {
  auto image = renderSnapshot(view, scale);
  const char* folder = std::getenv("VRV_SNAPSHOT_DIR");
  if (!folder || !*folder || !image) return "";
  const std::string path = std::string(folder) + "/" + name + ".png";
  return image->writePNG(path) ? path : "";
}

}  // namespace kit::testing
