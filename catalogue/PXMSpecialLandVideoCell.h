#pragma once

#include <memory>
#include <string>

#include "kit/ui/TableViewCell.h"

class PXMMovieModel;
namespace kit {
class ImageView;
class Label;
class View;
}  // namespace kit

// One video of a special landing page of videos: the poster across the row, then the name with
// the score at its right and the summary below, a thin line under the row. The row sizes
// itself to its summary (the page gives it an automatic height). Built by its interface
// file's builder.
class PXMSpecialLandVideoCell : public kit::TableViewCell {
 public:
  static constexpr const char* kReuseIdentifier = "PXMSpecialLandVideoCell";
  static constexpr const char* kPlaceholderImageName = "landHolder";
  static constexpr double kPosterAspect = 16.0 / 9.0;

  // A new row with its views built, awoken.
  static std::shared_ptr<PXMSpecialLandVideoCell> loadFromNib(
      std::string reuseIdentifier = kReuseIdentifier);
  // "%.1f" of `rating` read as a single-precision number ("8" shows 8.0, none 0.0).
  static std::string scoreText(const std::optional<std::string>& rating);

  explicit PXMSpecialLandVideoCell(std::string reuseIdentifier = kReuseIdentifier);
  ~PXMSpecialLandVideoCell() override;

  // A 0.5-point line, no highlight, the row fonts.
  virtual void awakeFromNib();

  const std::shared_ptr<PXMMovieModel>& model() const { return model_; }
  // Keeps the video and fills the row: poster (placeholder "landHolder"), name, score,
  // summary.
  void setModel(std::shared_ptr<PXMMovieModel> model);

  kit::ImageView* videoIconView() const { return videoIconView_.get(); }
  kit::Label* videoNameLabel() const { return videoNameLabel_.get(); }
  kit::Label* scroeLabel() const { return scroeLabel_.get(); }
  kit::Label* videoSummaryLabel() const { return videoSummaryLabel_.get(); }
  double lineHeight() const { return lineHeight_; }

  kit::Size sizeThatFits(kit::Size size) const override;
  void layoutSubviews() override;

 private:
  // Places the views at `width`; answers the row's height.
  double place(double width, bool apply) const;

  std::shared_ptr<PXMMovieModel> model_;
  std::shared_ptr<kit::View> card_;
  std::shared_ptr<kit::ImageView> videoIconView_;
  std::shared_ptr<kit::Label> videoNameLabel_;
  std::shared_ptr<kit::Label> scroeLabel_;
  std::shared_ptr<kit::Label> videoSummaryLabel_;
  std::shared_ptr<kit::View> line_;
  double lineHeight_ = 1;
};
