#pragma once

#include "catalogue/PXMVideoPosterCell.h"

// The poster of a column strip on the watch-video home: the name rule measures against the width
// of one poster, L = (screen width − 40) / 3 (the name fits unless its width + 25 exceeds L).
class PXMVideoCollectionViewCell : public PXMVideoPosterCell {
 public:
  static constexpr const char* kReuseIdentifier = "PXMVideoTableCell";
  using PXMVideoPosterCell::PXMVideoPosterCell;
  // L, the width of one poster.
  static double posterWidth();

 protected:
  double nameRoom() const override { return posterWidth(); }
  bool nameFits(double textWidth, double room) const override {
    return !(textWidth + kBadgeRoom > room);
  }
};
