#pragma once

#include <memory>

#include "kit/ui/CollectionViewCell.h"

class PXMSlideShowListModel;
namespace kit {
class ImageView;
class Label;
}  // namespace kit

// A special entry of the video home page: the entry's icon with its title under it, in a
// square tile.
class RQVideoSpecialCell : public kit::CollectionViewCell {
 public:
  static constexpr const char* kReuseIdentifier = "RQVideoSpecialCell";
  static constexpr const char* kPlaceholderImageName = "selectionHolder";
  // The icon's side as a share of the tile's width, and the room under it for the name.
  static constexpr double kIconShare = 0.5;
  static constexpr double kNameGap = 6;

  // A new tile with its views built, awoken.
  static std::shared_ptr<RQVideoSpecialCell> loadFromNib();

  // The tile's views, awoken (the collection view makes tiles this way).
  RQVideoSpecialCell();
  ~RQVideoSpecialCell() override;

  // The name takes the game-group title font.
  virtual void awakeFromNib();

  const std::shared_ptr<PXMSlideShowListModel>& model() const { return model_; }
  // Shows the entry's title and loads its icon from `img` over the placeholder.
  void setModel(std::shared_ptr<PXMSlideShowListModel> model);

  kit::Label* nameLabel() const { return nameLabel_.get(); }
  kit::ImageView* iconView() const { return iconView_.get(); }

  void layoutSubviews() override;

 private:
  std::shared_ptr<PXMSlideShowListModel> model_;
  std::shared_ptr<kit::Label> nameLabel_;
  std::shared_ptr<kit::ImageView> iconView_;
};
