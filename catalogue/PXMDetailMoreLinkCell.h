#pragma once

#include <memory>
#include <string>

#include "kit/ui/CollectionViewCell.h"

class BDWVerticalLabel;
class PXMGameAppModel;
class PXMMovieModel;
class RQDeviceShopModel;
namespace kit {
class ImageView;
}  // namespace kit

// One item of the detail pages' horizontal strip: a related video (its poster, about 16:9,
// over its name on one line), a game (its square icon over its name and "N人也喜欢") or a
// shop of a headset (its round picture over its name). The strip sizes it; the item only draws
// the record it is given and keeps no reference to it. Built in code.
class PXMDetailMoreLinkCell : public kit::CollectionViewCell {
 public:
  static constexpr const char* kReuseIdentifier = "RQLinkMoreCollectionCellReuseID";
  static constexpr const char* kPlaceholderImageName = "landHolder";
  static constexpr const char* kGamePlaceholderImageName = "angle-mask";
  static constexpr const char* kLikeFormat = "%s人也喜欢";
  // Height of the caption under a video's poster.
  static constexpr double kMovieCaptionHeight = 22;
  // The priorities of the caption's three placements: the kind shown makes its own required.
  static constexpr double kRequired = 1000;
  static constexpr double kLowered = 750;

  // What the item shows.
  enum class Kind { None, Movie, Game, Shop };

  explicit PXMDetailMoreLinkCell(const kit::Rect& frame = {});
  ~PXMDetailMoreLinkCell() override;

  // The shop picture becomes a circle (screen width / 4 − 28 points across).
  virtual void awakeFromNib();

  void setMovieModel(const std::shared_ptr<PXMMovieModel>& model);
  void setGameAppModel(const std::shared_ptr<PXMGameAppModel>& model);
  void setShopModel(const std::shared_ptr<RQDeviceShopModel>& model);

  Kind kind() const { return kind_; }
  kit::ImageView* gameIconView() const { return gameIconView_.get(); }
  kit::ImageView* movieIconView() const { return movieIconView_.get(); }
  kit::ImageView* deviceIconView() const { return deviceIconView_.get(); }
  BDWVerticalLabel* tipLabel() const { return tipLabel_.get(); }
  // The priorities of the caption's placement under each picture (1000 for the kind shown).
  double tipLabelToGameBotCons() const { return gamePriority_; }
  double tipLabelToMovieBotCons() const { return moviePriority_; }
  double tipLabelToDeviceBotCons() const { return devicePriority_; }

  // The side of the shop picture on this screen.
  static double deviceIconSide();

  void layoutSubviews() override;

 private:
  void show(Kind kind);

  Kind kind_ = Kind::None;
  double gamePriority_ = kLowered;
  double moviePriority_ = kLowered;
  double devicePriority_ = kLowered;
  std::shared_ptr<kit::ImageView> gameIconView_;
  std::shared_ptr<kit::ImageView> movieIconView_;
  std::shared_ptr<kit::ImageView> deviceIconView_;
  std::shared_ptr<BDWVerticalLabel> tipLabel_;
};
