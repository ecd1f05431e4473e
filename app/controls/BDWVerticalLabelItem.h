#pragma once

#include <cstdint>
#include <memory>
#include <utility>

#include "kit/render/Text.h"

namespace kit {
class Image;
}

// One paragraph of a BDWVerticalLabel: its text, its alignment (the platform's values: 0 left,
// 1 centre, 2 right) and an optional image drawn after it.
class BDWVerticalLabelItem {
 public:
  // A left-aligned paragraph.
  static std::shared_ptr<BDWVerticalLabelItem> verticalLabel(
      const kit::AttributedString& string, std::shared_ptr<const kit::Image> lastImage);

  const kit::AttributedString& string() const { return string_; }
  void setString(const kit::AttributedString& string) { string_ = string; }
  int64_t textAlignment() const { return textAlignment_; }
  void setTextAlignment(int64_t alignment) { textAlignment_ = alignment; }
  const std::shared_ptr<const kit::Image>& lastImage() const { return lastImage_; }
  void setLastImage(std::shared_ptr<const kit::Image> image) { lastImage_ = std::move(image); }

 private:
  kit::AttributedString string_;
  int64_t textAlignment_ = 0;
  std::shared_ptr<const kit::Image> lastImage_;
};
