#pragma once

#include <any>
#include <cstdint>
#include <memory>

#include "kit/ui/CollectionViewCell.h"

namespace kit {
class ImageView;
class Label;
}  // namespace kit

// A tile of the discovery feed: the video's picture with a shade and the white name on its
// lower edge, the tag in the picture's top right corner on the tag's colour, and the content
// text under the picture. Type 1 is the large tile (full width, three lines of text), type 2
// the small one (half width, two lines). The feed sets the type before the record: only
// setType() shows a tag that an empty tag name hid.
class RQFindViewCell : public kit::CollectionViewCell {
 public:
  static constexpr const char* kReuseIdentifier = "findViewCellID";
  static constexpr const char* kShadeImageName = "homebrew_icon_grc";
  static constexpr const char* kPlaceholderImageName = "landHolder";
  static constexpr uint64_t kTypeLarge = 1;
  static constexpr uint64_t kTypeSmall = 2;
  static constexpr double kLargeBottomHeight = 76;
  static constexpr double kSmallBottomHeight = 53;
  static constexpr double kSmallBottomHeight6Plus = 57;
  static constexpr double kTagWidth = 38;
  static constexpr double kTagHeight = 17;
  static constexpr double kTagAlpha = 0.6;

  // Height / width of a tile of the type: 286/375 large (and any unknown type), 153/188 small.
  static double cellScaleOfType(uint64_t type);

  RQFindViewCell();
  explicit RQFindViewCell(const kit::Rect& frame);
  ~RQFindViewCell() override;

  void setupUI();
  uint64_t cellType() const { return cellType_; }
  // 1 or 2 set the form (text lines, text area height) and show the tag; other values are
  // only stored.
  void setType(uint64_t type);
  // Takes a std::shared_ptr<PXMMovieModel>; a record of any other kind leaves the tile as it is.
  void setModel(const std::any& record);

  kit::ImageView* backImageView() const { return backImageView_.get(); }
  kit::ImageView* shadowImageView() const { return shadowImageView_.get(); }
  kit::Label* titleLabel() const { return titleLabel_.get(); }
  kit::Label* descriptLabel() const { return descriptLabel_.get(); }
  kit::Label* tagLabel() const { return tagLabel_.get(); }
  double bottomHeight() const { return bottomHeight_; }

  void layoutSubviews() override;

 private:
  std::shared_ptr<kit::ImageView> backImageView_;
  std::shared_ptr<kit::ImageView> shadowImageView_;
  std::shared_ptr<kit::Label> titleLabel_;
  std::shared_ptr<kit::Label> descriptLabel_;
  std::shared_ptr<kit::Label> tagLabel_;
  uint64_t cellType_ = 0;
  double bottomHeight_ = kLargeBottomHeight;
  double desHorMargin_ = 12;
  double desVerMargin_ = 10;
  double tagMargin_ = 8;
};
