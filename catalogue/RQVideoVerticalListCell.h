#pragma once

#include <memory>

#include "kit/ui/CollectionViewCell.h"

class BDWVerticalLabel;
class PXMMovieModel;
namespace kit {
class ImageView;
class Label;
}  // namespace kit

// The poster tile of a category grid: the poster with the definition badge at its top right
// and the score at its bottom right, and under it a caption of two paragraphs (the name with
// the format icon after it, and the summary). The parts are placed once, from the first size
// the tile gets (all tiles of a grid have one size), as the tile made with its item's frame.
class RQVideoVerticalListCell : public kit::CollectionViewCell {
 public:
  static constexpr const char* kReuseIdentifier = "RQVideoVerticalListCell";
  static constexpr const char* kPlaceholderImageName = "videoPort";
  static constexpr const char* kInitialBadgeImageName = "vedio_icon_2k";
  // The caption's room under the poster.
  static constexpr double kCaptionRoom = 48;
  static constexpr double kBadgeWidth = 28;
  static constexpr double kBadgeHeight = 13;
  static constexpr double kScoreWidth = 28;
  static constexpr double kScoreHeight = 19;
  static constexpr double kCaptionInset = 10;
  static constexpr double kCaptionTop = 6;
  static constexpr double kCaptionHeight = 36;
  static constexpr double kSeparatorWidth = 0.6;

  RQVideoVerticalListCell();
  explicit RQVideoVerticalListCell(const kit::Rect& frame);
  ~RQVideoVerticalListCell() override;

  const std::shared_ptr<PXMMovieModel>& model() const { return model_; }
  // Fills the tile when `model` is not the record already shown.
  void setModel(std::shared_ptr<PXMMovieModel> model);

  kit::ImageView* imageView() const { return imageView_.get(); }
  kit::ImageView* definitionView() const { return definitionView_.get(); }
  kit::Label* scoreLabel() const { return scoreLabel_.get(); }
  BDWVerticalLabel* verticalLabel() const { return verticalLabel_.get(); }
  kit::View* separatorView() const { return separator_.get(); }

  void layoutSubviews() override;

 private:
  void build();
  // Places the parts from the tile's size (once).
  void placeParts(kit::Size size);
  void fill();

  std::shared_ptr<PXMMovieModel> model_;
  std::shared_ptr<kit::ImageView> imageView_;
  std::shared_ptr<kit::ImageView> definitionView_;
  std::shared_ptr<kit::Label> scoreLabel_;
  std::shared_ptr<BDWVerticalLabel> verticalLabel_;
  std::shared_ptr<kit::View> separator_;
  bool placed_ = false;
};
