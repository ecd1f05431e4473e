#pragma once

#include <vector>

#include "kit/core/Geometry.h"

namespace kit {

// Process-wide records of whether a layout pass or a new frame is needed: views set them, the
// window host (or a test) takes them once per run-loop turn.
void markLayoutDirty();
bool takeLayoutDirty();

// What has to be drawn again: everything, or the parts of the screen that changed (screen
// points). Views mark the rectangles they cover when their content, geometry or visibility
// changes (before and after a move); running animations mark where their views were and are
// at each take.
struct DisplayDirt {
  bool everything = false;
  std::vector<Rect> rects;
  // A view outside any window changed: nothing on screen to draw, but it is a change.
  bool offscreen = false;
  bool isEmpty() const { return !everything && rects.empty(); }
  // Adds `other`; many small rectangles collapse into their bounding box.
  void add(const DisplayDirt& other);
  void add(const Rect& rect);
};

// The whole screen changed (rotation, status bar, anything that cannot say where).
void markDisplayDirty();
// Part of the screen changed, in screen points.
void markDisplayDirty(const Rect& screenRect);
// A view that is in no window changed.
void markOffscreenDirty();
// Takes (and clears) what changed, animations included.
DisplayDirt takeDisplayDirt();
// Takes it and answers only whether anything changed (off screen too) or animates.
bool takeDisplayDirty();

}  // namespace kit
