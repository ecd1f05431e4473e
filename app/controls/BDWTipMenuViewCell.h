#pragma once

#include <memory>
#include <string>

#include "kit/core/Geometry.h"
#include "kit/ui/TableViewCell.h"

namespace kit {
class Button;
class View;
}  // namespace kit

class BDWTipMenuViewCellConfig;
class BDWTipMenuViewConfig;

// One row of the pop-up tip menu: a button filling the row that shows the row's title and
// image (selected or normal with the cell's selection) and a separator line at the row's
// bottom. Insets, separator and background come from the menu shown now
// (BDWTipMenuView::currentConfig()), not from a configuration the cell keeps.
class BDWTipMenuViewCell : public kit::TableViewCell {
 public:
  static constexpr const char* kIdentifier = "BDWTipMenuViewCellIdentifier";

  explicit BDWTipMenuViewCell(kit::TableViewCellStyle style = kit::TableViewCellStyle::Default,
                              std::string reuseIdentifier = kIdentifier);
  ~BDWTipMenuViewCell() override;

  const std::shared_ptr<BDWTipMenuViewCellConfig>& cellConfig() const { return cellConfig_; }
  // Shows the row: titles, colours and images per state, its font, the menu's insets and
  // separator colour.
  void setCellConfig(std::shared_ptr<BDWTipMenuViewCellConfig> cellConfig);
  kit::Button* imgTitleBtn() const { return imgTitleBtn_.get(); }
  kit::View* lineView() const { return lineView_.get(); }

  void layoutSubviews() override;
  using kit::TableViewCell::setSelected;
  void setSelected(bool selected, bool animated) override;

  // A row's size: a fresh button with the row's titles and images and the configuration's
  // insets, sized to fit. The row's font is left out, so rows measure at the button's default
  // font.
  static kit::Size measureRow(const BDWTipMenuViewCellConfig& row,
                              const BDWTipMenuViewConfig& config);

 private:
  void build();

  std::shared_ptr<BDWTipMenuViewCellConfig> cellConfig_;
  std::shared_ptr<kit::Button> imgTitleBtn_;
  std::shared_ptr<kit::View> lineView_;
};
