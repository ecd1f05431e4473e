#pragma once

namespace kit {

// Process-wide flags that say whether a layout pass or a new frame is needed: views set them,
// the window host (or a test) takes them once per run-loop turn.
void markLayoutDirty();
void markDisplayDirty();
bool takeLayoutDirty();
bool takeDisplayDirty();

}  // namespace kit
