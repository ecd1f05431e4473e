/*
 * Draws a view or a whole screen into an image, saves it as a PNG on request, and measures the
 * pixels. Both writers render before the folder is looked up, so the drawing code runs even when
 * nothing is saved.
 */
#include "kit/testing/Snapshot.h"

#include <algorithm>
#include <cmath>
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

// At scale 2, x = 1.75 gives 3.5, so column 3; floor also sends -0.25 to -1, where a bare cast
// would give 0.
Color pixelAt(const Image& image, Point p) {
  return image.pixel(int(std::floor(p.x * image.scale())), int(std::floor(p.y * image.scale())));
}

Rect inkBounds(const Image& image, const std::function<bool(const Color&)>& ink) {
  // The box starts inverted: the first accepted pixel sets all four edges, and x1 stays -1 without
  // one.
  int x0 = image.pixelWidth(), y0 = image.pixelHeight(), x1 = -1, y1 = -1;
  for (int y = 0; y < image.pixelHeight(); ++y)
    for (int x = 0; x < image.pixelWidth(); ++x)
      if (ink(image.pixel(x, y)))
        x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
  if (x1 < 0) return {};
  // Both ends are inclusive, hence + 1: columns 4 to 7 at scale 2 give x 2, width 2.
  double s = image.scale();
  return {x0 / s, y0 / s, (x1 - x0 + 1) / s, (y1 - y0 + 1) / s};
}

}  // namespace kit::testing
