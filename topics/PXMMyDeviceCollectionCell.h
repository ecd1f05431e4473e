#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "kit/ui/CollectionViewCell.h"
#include "topics/GlassDBGroupModel.h"
#include "topics/GlassDBModel.h"

class BDWTipMenuViewConfig;
class ImageAndTitleButton;
namespace kit {
class Button;
}  // namespace kit

// One family of headsets on the chooser: a button titled with the family (or, once a headset
// of the same name is chosen, with that headset). A family of one headset is picked by a tap;
// a larger family opens a menu of its headsets below the cell, or above it when the rows would
// pass the bottom of the screen.
class PXMMyDeviceCollectionCell : public kit::CollectionViewCell {
 public:
  using ChoseGlassBlock = std::function<void(const std::shared_ptr<GlassDBModel>&)>;

  static constexpr const char* kMenuClosedImageName = "facility_btn_nor";
  static constexpr const char* kMenuOpenImageName = "facility_btn_sel";
  static constexpr const char* kNormalBackgroundName = "whiteBtn_unselected";
  static constexpr const char* kSelectedBackgroundName = "blueBtn_unselected";
  // Room a menu row takes when deciding whether the menu fits below the cell.
  static constexpr double kMenuRowHeight = 20;
  static constexpr double kMenuFontSize = 12;
  // Between a menu row's name and the menu's sides, when the name makes the menu wider than
  // the cell.
  static constexpr double kMenuTextPadding = 8;
  // Between the title and the button's left edge, and between the title and the arrow.
  static constexpr double kTitlePadding = 5;
  // How far a long title may shrink, once it takes two lines.
  static constexpr double kTitleMinimumScale = 0.75;

  PXMMyDeviceCollectionCell();
  explicit PXMMyDeviceCollectionCell(const kit::Rect& frame);
  ~PXMMyDeviceCollectionCell() override;

  const std::shared_ptr<GlassDBGroupModel>& groupModel() const { return groupModel_; }
  // Stores the family, shows the menu arrow for a family of several headsets, sets the title.
  void setGroupModel(std::shared_ptr<GlassDBGroupModel> groupModel);
  // The chosen headset when the family holds one of the same name, else none.
  const std::shared_ptr<GlassDBModel>& chosedGlassModel() const { return chosedGlassModel_; }
  // Marks the cell when its family holds a headset named like `model`.
  void setChosedGlassModel(std::shared_ptr<GlassDBModel> model);
  // Index of the marked headset in the family; 0 when none.
  int64_t selectedLine() const { return selectedLine_; }
  // Called with the headset the user picks in this cell.
  void setChoseGlassBlock(ChoseGlassBlock block) { choseModelBlock_ = std::move(block); }

  // The title: the marked headset's name, else the family's, else its first headset's.
  void setupTitle();
  // The menu of the family's headsets; null for a family of one headset.
  std::shared_ptr<BDWTipMenuViewConfig> configPullDownMenu();
  void choseGlassItemButtonClick(kit::Button* sender);
  void setHighlighted(bool highlighted) override;

  ImageAndTitleButton* textButton() const { return textButton_.get(); }

 private:
  void setup();
  void setMenuImage(const char* name);
  void pick(const std::shared_ptr<GlassDBModel>& model);

  std::shared_ptr<GlassDBGroupModel> groupModel_;
  std::shared_ptr<GlassDBModel> chosedGlassModel_;
  int64_t selectedLine_ = 0;
  std::shared_ptr<ImageAndTitleButton> textButton_;
  ChoseGlassBlock choseModelBlock_;
};
