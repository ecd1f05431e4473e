#pragma once

#include <memory>

#include "kit/ui/CollectionViewCell.h"

class PXMSlideShowListModel;
namespace kit {
class ImageView;
class Label;
}  // namespace kit

// One special item in the row of specials under the banner of the hand-picked tab: its
// picture with its title below. Built in code; laid out by frames.
class PXMHeaderViewButtonCell : public kit::CollectionViewCell {
 public:
  static constexpr const char* kReuseIdentifier = "PXMHeaderViewButtonCellReuseID";
  static constexpr const char* kPlaceholderImageName = "selectionHolder";
  static constexpr double kTitleHeight = 20;

  // A new item with its views built, awoken.
  static std::shared_ptr<PXMHeaderViewButtonCell> loadFromNib();

  PXMHeaderViewButtonCell();
  ~PXMHeaderViewButtonCell() override;

  // The title font.
  virtual void awakeFromNib();

  const std::shared_ptr<PXMSlideShowListModel>& model() const { return model_; }
  // Keeps the item: its picture (placeholder "selectionHolder") and its title.
  void setModel(std::shared_ptr<PXMSlideShowListModel> model);

  kit::ImageView* imageIcon() const { return imageIcon_.get(); }
  kit::Label* titleNameLabel() const { return titleNameLabel_.get(); }

  void layoutSubviews() override;

 private:
  std::shared_ptr<PXMSlideShowListModel> model_;
  std::shared_ptr<kit::ImageView> imageIcon_;
  std::shared_ptr<kit::Label> titleNameLabel_;
};
