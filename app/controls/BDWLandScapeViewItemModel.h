#pragma once

#include <any>
#include <memory>
#include <optional>
#include <string>

#include "kit/render/Color.h"
#include "kit/render/Font.h"
#include "kit/render/Image.h"

// One tab of the tab strip (BDWLandScapeView): what its cell shows and the caller's own value.
// A screen makes one per tab with itemModelWithImageName(), adjusts colours, font and
// separator, and hands the items to the strip, which writes only their selected flag. An item
// made with the plain constructor has every value empty or false.
class BDWLandScapeViewItemModel {
 public:
  // Light grey title, orange when selected, system font of 12 points, separator shown; the
  // bundle image of that name when one is given (none when the bundle lacks it).
  static std::shared_ptr<BDWLandScapeViewItemModel> itemModelWithImageName(
      const std::optional<std::string>& imageName, const std::string& title);

  // The strip's selected item; after each selection the strip leaves exactly one flagged.
  bool isSelected() const { return selected_; }
  void setSelected(bool selected) { selected_ = selected; }
  const std::optional<kit::Color>& titleNormalColor() const { return titleNormalColor_; }
  void setTitleNormalColor(std::optional<kit::Color> color) { titleNormalColor_ = color; }
  const std::optional<kit::Color>& titleSelColor() const { return titleSelColor_; }
  void setTitleSelColor(std::optional<kit::Color> color) { titleSelColor_ = color; }
  // Shows and measures the title.
  const std::optional<kit::Font>& titleFont() const { return titleFont_; }
  void setTitleFont(std::optional<kit::Font> font) { titleFont_ = std::move(font); }
  // Shown before the title.
  const std::shared_ptr<const kit::Image>& image() const { return image_; }
  void setImage(std::shared_ptr<const kit::Image> image) { image_ = std::move(image); }
  const std::string& title() const { return title_; }
  void setTitle(const std::string& title) { title_ = title; }
  // Never read by the strip; handed back with the item to the click block.
  const std::any& customData() const { return customData_; }
  void setCustomData(std::any data) { customData_ = std::move(data); }
  // The cell's thin separator at its right edge.
  bool isShowSperaterLine() const { return showSperaterLine_; }
  void setShowSperaterLine(bool show) { showSperaterLine_ = show; }

 private:
  bool selected_ = false;
  std::optional<kit::Color> titleNormalColor_;
  std::optional<kit::Color> titleSelColor_;
  std::optional<kit::Font> titleFont_;
  std::shared_ptr<const kit::Image> image_;
  std::string title_;
  std::any customData_;
  bool showSperaterLine_ = false;
};
