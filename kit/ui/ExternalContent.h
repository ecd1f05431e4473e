#pragma once

#include <cstdint>
#include <vector>

namespace kit {

class View;

// Pixels that a view shows from outside the Cairo drawing (a GL view's framebuffer). The host
// can place them on screen itself, under the views drawn above, instead of drawing them
// through the tree. Every live instance is listed in all(). Main thread only.
class ExternalContent {
 public:
  ExternalContent();
  virtual ~ExternalContent();
  ExternalContent(const ExternalContent&) = delete;
  ExternalContent& operator=(const ExternalContent&) = delete;

  // The view that shows the content (over its whole bounds).
  virtual View* contentView() = 0;
  // The content's size in pixels; 0 × 0 while there is none.
  virtual int contentPixelWidth() const = 0;
  virtual int contentPixelHeight() const = 0;
  // Changes whenever the content shows something new.
  virtual uint64_t contentSerial() const = 0;
  // Copies the w × h pixels at (x, y) of the content (top-down rows) as opaque native-endian
  // ARGB32 into `dst`, rows `stride` bytes apart. False when there is nothing to read.
  virtual bool readContent(int x, int y, int w, int h, uint8_t* dst, int stride) = 0;

  static const std::vector<ExternalContent*>& all();
};

}  // namespace kit
