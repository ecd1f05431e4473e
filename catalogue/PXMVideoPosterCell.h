#pragma once

#include <memory>
#include <optional>
#include <string>

#include "kit/ui/CollectionViewCell.h"

class PXMMovieModel;
namespace kit {
class ImageView;
class Label;
}  // namespace kit

// A portrait poster tile of the watch-video pages: the poster (57:82) with the definition badge
// at its top right and the score at its bottom right, then the name with the 3D or 360 badge
// right after it, and one line of summary. The category grid's cell and the column strip's cell
// differ only in the room they give the name (see nameRoom): a name that does not leave 25
// points of that room free hides the format badge and takes all of it.
class PXMVideoPosterCell : public kit::CollectionViewCell {
 public:
  static constexpr const char* kPlaceholderImageName = "videoPort";
  // Width / height of the poster.
  static constexpr double kPosterAspect = 0.6951219512195121;
  static constexpr double kBadgeRoom = 25;
  static constexpr double kNameSlack = 6;

  // The definition badge of `definition` (1 HD, 2 1080p, 3 2K), or none.
  static const char* definitionImageName(int64_t definition);
  // The format badge of `videoType`: 360 for 6 to 8, none for 0 and 1, 3D for any other.
  static const char* typeImageName(int64_t videoType);
  // "%.1f" of `rating` read as a number (none reads 0).
  static std::string scoreText(const std::optional<std::string>& rating);
  // The width of `name` on one line in the poster name font.
  static double nameTextWidth(const std::string& name);

  PXMVideoPosterCell();
  explicit PXMVideoPosterCell(const kit::Rect& frame);
  ~PXMVideoPosterCell() override;

  const std::shared_ptr<PXMMovieModel>& model() const { return model_; }
  // Keeps the video and fills the tile.
  void setModel(std::shared_ptr<PXMMovieModel> model);

  kit::ImageView* videoIconView() const { return videoIconView_.get(); }
  kit::Label* videoNameLabel() const { return videoNameLabel_.get(); }
  kit::Label* videoSummaryLabel() const { return videoSummaryLabel_.get(); }
  kit::Label* videoScoreLabel() const { return videoScoreLabel_.get(); }
  kit::ImageView* definitionImageView() const { return definitionImageView_.get(); }
  kit::ImageView* typeImageView() const { return typeImageView_.get(); }
  // The name label's width (its width constraint).
  double nameWidthContains() const { return nameWidth_; }

  void layoutSubviews() override;

 protected:
  // Set-up after building: fonts, the score's shade, the format badge shown with the 3D icon.
  void awakeFromNib();
  // The room the name rule measures against.
  virtual double nameRoom() const { return bounds().width(); }
  // Whether the name fits when `textWidth` + 25 is against the room (strictly less, or not
  // more).
  virtual bool nameFits(double textWidth, double room) const {
    return textWidth + kBadgeRoom < room;
  }

 private:
  void build();
  // The name rule against the room: the name label's width and whether the format badge shows.
  void applyNameRule();

  std::shared_ptr<PXMMovieModel> model_;
  std::shared_ptr<kit::ImageView> videoIconView_;
  std::shared_ptr<kit::Label> videoNameLabel_;
  std::shared_ptr<kit::Label> videoSummaryLabel_;
  std::shared_ptr<kit::Label> videoScoreLabel_;
  std::shared_ptr<kit::ImageView> definitionImageView_;
  std::shared_ptr<kit::ImageView> typeImageView_;
  double nameWidth_ = 0;
  // The name's one-line width, measured once per video.
  double nameTextWidth_ = 0;
  // Whether the video's type has a format badge.
  bool hasTypeBadge_ = true;
};
