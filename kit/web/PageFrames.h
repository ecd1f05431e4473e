#pragma once

// A web view's frames, on the engine's side (kit/web only; no engine header here). Each frame the
// web process draws is copied, on the engine's thread and in one pass over it, into an image that
// the view's main side draws, with what each of its rows shows; the latest picture waits in a box
// for the main side, a later one replacing it, so that a main thread busy for a while finds one
// picture, not a queue of them. The web process draws its next frame only once told that the last
// is shown: it is told so when the main side acknowledges the picture on its display tick, or a
// tenth of a second after the frame came (the engine runs in real time, whatever the app's clock
// does).

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "kit/web/EngineTimer.h"
#include "kit/web/WebBand.h"

namespace kit {

class Image;

// What each row of pixels of a picture shows: one colour (0xRRGGBB), nothing (kEmptyRow: every
// pixel transparent, a part the engine has not painted yet), or more (kMixedRow).
using PictureRows = std::vector<uint32_t>;
constexpr uint32_t kMixedRow = 0x01000000u;
constexpr uint32_t kEmptyRow = 0x02000000u;
// Whether the rows [first, last) of a picture show nothing: no row shows more than one colour,
// and those painted are all of one colour (a blank page, or no page yet).
bool rowsShowNothing(const PictureRows& rows, size_t first, size_t last);

class PageFrames {
 public:
  // A frame as the web process's buffer holds it: 32-bit pixels, premultiplied ARGB, or with an
  // undefined alpha byte when `opaque`.
  struct Pixels {
    const uint8_t* data = nullptr;
    int width = 0;
    int height = 0;
    int stride = 0;
    bool opaque = false;
  };
  struct Picture {
    std::shared_ptr<Image> image;  // at the pages' scale
    std::shared_ptr<const PictureRows> rows;
    bool blank = false;  // it shows nothing (rowsShowNothing over all its rows)
    double top = 0;      // where its top is in the web view, in points (a band of a taller view)
    uint32_t background = 0xffffff;  // the page's background (0xRRGGBB), drawn where no band is yet
  };
  // One copy of a frame.
  static Picture copy(const Pixels& pixels);
  // The colours (0xRRGGBB) of the band marker's WebBand::kMarkCells cells, `cell` pixels square
  // side by side at the left of the frame's bottom (read at their middles); none when the frame
  // has no room for them, or a pixel there is not opaque.
  static std::optional<WebBand::MarkCells> bottomCells(const Pixels& pixels, int cell);

  // The latest picture on its way to the main side (any thread).
  class Box {
   public:
    // Takes `picture` in place of one still waiting: true when the main side is to be sent for it
    // (nothing is on its way to it since it last took one).
    bool put(Picture picture);
    // What the main side takes: the latest picture (none when none came since it last took one).
    Picture take();

   private:
    std::mutex mutex_;
    Picture picture_;
    bool sentFor_ = false;
  };

  // `complete` tells the web process that the frame it drew last is shown.
  explicit PageFrames(std::function<void()> complete) : complete_(std::move(complete)) {}
  PageFrames(const PageFrames&) = delete;
  PageFrames& operator=(const PageFrames&) = delete;

  // Puts a picture in the box: the box, when the main side is to be sent for it, else null.
  std::shared_ptr<Box> hand(Picture picture) { return box_->put(std::move(picture)) ? box_ : nullptr; }
  // The frame of the picture handed is to be acknowledged: by shown(), or a tenth of a second
  // from now.
  void awaitShown();
  // The main side has the picture on screen.
  void shown();
  // The frame is acknowledged at once (a page that no view shows: the prewarmed engine's blank
  // page, whose web process would otherwise draw nothing more, not even the next view's page).
  void completeNow() { complete_(); }
  void close() { late_.cancel(); }

 private:
  std::function<void()> complete_;
  std::shared_ptr<Box> box_ = std::make_shared<Box>();
  bool due_ = false;
  EngineTimer late_;
};

}  // namespace kit
