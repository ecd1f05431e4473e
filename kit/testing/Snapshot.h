#pragma once

#include <functional>
#include <memory>
#include <string>

#include "kit/core/Geometry.h"
#include "kit/render/Color.h"

namespace kit {
class Image;
class View;
class Window;
}  // namespace kit

namespace kit::testing {

// Lays out `view` and draws it with its subtree at `scale` into an image of its bounds.
std::shared_ptr<Image> renderSnapshot(View& view, double scale = 2);

// Renders `view` and, when the environment variable VRV_SNAPSHOT_DIR names a folder, writes
// the PNG there as `<name>.png`, so that a person can look at what a test drew. Returns the
// path written, or empty when no folder is set or the file could not be written.
std::string writeSnapshot(View& view, const std::string& name, double scale = 2);
// The same for the whole phone screen as the host shows it: the window with the status bar
// and, while it is up, the software keyboard.
std::string writeScreenSnapshot(Window& window, const std::string& name, double scale = 2);

// The colour at a point (in points) of an image rendered at its scale.
Color pixelAt(const Image& image, Point p);
// The rectangle (in points) of the pixels of `image` that `ink` accepts; empty when none does.
Rect inkBounds(const Image& image, const std::function<bool(const Color&)>& ink);

}  // namespace kit::testing
