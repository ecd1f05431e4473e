#pragma once

#include "catalogue/PXMVideoPosterCell.h"

// The poster of a category's three-column grid: the name rule measures against the cell's own
// width (the name fits when its width + 25 is less than the cell's).
class PXMVideoVerticalListCell : public PXMVideoPosterCell {
 public:
  static constexpr const char* kReuseIdentifier = "PXMVideoVerticalListController";
  using PXMVideoPosterCell::PXMVideoPosterCell;
  // Unused by the grid, which sizes its items itself.
  static double itemHeight() { return 1.0; }
};
