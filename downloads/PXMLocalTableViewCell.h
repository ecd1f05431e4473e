#pragma once

#include <functional>
#include <memory>
#include <string>

#include "kit/core/Object.h"
#include "kit/ui/TableViewCell.h"

namespace kit {
class Button;
class ImageView;
class Label;
}  // namespace kit

class PXMLocalVideoModel;

// One video of the local-videos lists: the thumbnail with a play mark over it, the name and
// the size text beside it. While its list is in edit mode a selected row is covered by a light
// shade and shows a selection mark at its right edge. The row draws no selection highlight of
// its own.
class PXMLocalTableViewCell : public kit::TableViewCell {
 public:
  static constexpr const char* kSelectImageName = "native_btn_selected";
  static constexpr const char* kPlayImageName = "native_btn_play";
  static constexpr double kThumbLeft = 15;
  static constexpr double kThumbTop = 10;
  // The thumbnails are made at 167 x 100; the row shows them at that shape.
  static constexpr double kThumbAspect = 167.0 / 100.0;
  static constexpr double kTextGap = 12;
  static constexpr double kMarkSide = 22;
  static constexpr double kPlaySide = 30;

  // A new row with its views built, awoken.
  static std::shared_ptr<PXMLocalTableViewCell> loadFromNib(std::string reuseIdentifier);

  // The row's views, not yet awoken.
  explicit PXMLocalTableViewCell(std::string reuseIdentifier = {});
  ~PXMLocalTableViewCell() override;

  // Shade and selection mark hidden; no selection style.
  virtual void awakeFromNib();
  // After the table's own handling: in edit mode, shade and mark follow the selection;
  // outside edit mode they stay as they are.
  void setSelected(bool selected, bool animated) override;
  using kit::TableViewCell::setSelected;
  void layoutSubviews() override;

  const std::shared_ptr<PXMLocalVideoModel>& fileModel() const { return fileModel_; }
  // Shows the entry's name, size text and thumbnail (an empty icon when it has none).
  void setFileModel(std::shared_ptr<PXMLocalVideoModel> model);
  bool editState() const { return editState_; }
  void setEditState(bool editState) { editState_ = editState; }
  // Kept for the row's owner; the row itself never runs it. The play mark takes no touches,
  // so a tap on it is a tap on the row, which plays.
  const std::function<void()>& playBtnBlock() const { return playBtnBlock_; }
  void setPlayBtnBlock(std::function<void()> block) { playBtnBlock_ = std::move(block); }

  // Its views, as built.
  kit::Label* nameLabel() const { return nameLabel_.get(); }
  kit::Label* sizeLabel() const { return sizeLabel_.get(); }
  kit::ImageView* iconView() const { return iconView_.get(); }
  kit::View* shadowView() const { return shadowView_.get(); }
  kit::Button* selectBtn() const { return selectBtn_.get(); }
  kit::Button* playBtn() const { return playBtn_.get(); }

 private:
  void buildFromNib();

  std::shared_ptr<PXMLocalVideoModel> fileModel_;
  bool editState_ = false;
  std::function<void()> playBtnBlock_;
  kit::Weak<kit::Label> nameLabel_;
  kit::Weak<kit::Label> sizeLabel_;
  kit::Weak<kit::ImageView> iconView_;
  kit::Weak<kit::View> shadowView_;
  kit::Weak<kit::Button> selectBtn_;
  kit::Weak<kit::Button> playBtn_;
};
