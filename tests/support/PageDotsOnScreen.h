#pragma once

// What a carousel's page dots look like on the screen as the host draws it, frame by frame and
// only where something changed, for the tests of the banner carousels. Include from tests only.

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "app/controls/BDWPageControl.h"
#include "kit/host/ScreenRenderer.h"
#include "kit/render/Color.h"
#include "kit/ui/Window.h"

namespace test_support {

// The colour of the frame's pixel at `p` (screen points; the frame drawn at `scale`).
inline kit::Color pixelOf(const kit::ScreenFrame& frame, kit::Point p, double scale = 2) {
  const long x = std::lround(p.x * scale), y = std::lround(p.y * scale);
  if (x < 0 || y < 0 || x >= frame.width() || y >= frame.height()) return kit::Color::clear();
  const uint32_t px = frame.pixels()[size_t(y) * size_t(frame.width()) + size_t(x)];
  return kit::Color::rgb(int((px >> 16) & 0xFF), int((px >> 8) & 0xFF), int(px & 0xFF));
}

// One letter a dot, in page order: '*' for a dot drawn orange (the current page's), 'o' for a
// white one (a ring, filled white once its page has been current), '-' for one not to be seen.
inline std::string dotsOnScreen(const kit::ScreenFrame& frame, const BDWPageControl& row,
                                double scale = 2) {
  std::string dots;
  for (const auto& dot : row.dots()) {
    const kit::Point centre = dot->convertPointTo(dot->bounds().center(), nullptr);
    const kit::Color fill = pixelOf(frame, centre, scale);
    const kit::Color ring =
        pixelOf(frame, {centre.x, centre.y - dot->bounds().height() / 2 + 1}, scale);
    if (fill.r > 0.9 && fill.b < 0.3)
      dots += '*';
    else if (ring.r + ring.g + ring.b > 2.5)
      dots += 'o';
    else
      dots += '-';
  }
  return dots;
}

// The dots of page `page` (from 0) of `count`, as dotsOnScreen writes them.
inline std::string dotsOfPage(int64_t page, int64_t count) {
  std::string dots(size_t(count), 'o');
  if (page >= 0 && page < count) dots[size_t(page)] = '*';
  return dots;
}

// Where `frame`, drawn in part frame after frame, differs from the whole window drawn again
// now by more than `channelSteps` steps of a colour channel: "at (x, y)" for the first such
// pixel (in pixels), or empty when none does.
inline std::string differenceFromFullRedraw(const kit::ScreenFrame& frame, kit::Window& window,
                                            int channelSteps = 0, double scale = 2) {
  kit::ScreenFrame full;
  full.setIncremental(false);
  full.render(&window, scale);
  if (full.width() != frame.width() || full.height() != frame.height()) return "in size";
  for (long i = 0; i < long(full.width()) * full.height(); ++i) {
    const uint32_t a = frame.pixels()[i], b = full.pixels()[i];
    for (int shift = 0; shift < 32; shift += 8)
      if (std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) > channelSteps)
        return "at (" + std::to_string(i % full.width()) + ", " + std::to_string(i / full.width()) +
               ")";
  }
  return {};
}

}  // namespace test_support
