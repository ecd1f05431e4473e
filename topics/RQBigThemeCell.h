#pragma once

#include <memory>
#include <string>

#include "kit/ui/TableViewCell.h"

class PXMMovieModel;
namespace kit {
class ImageView;
class Label;
}  // namespace kit

// A numbered row of a topic page: the video's picture across the row with its order number at
// the lower left and "%@人观看" at the lower right, the name and the summary under it. The
// order number is the cell's tag, which the page sets to the row index plus 1.
class RQBigThemeCell : public kit::TableViewCell {
 public:
  static constexpr const char* kReuseIdentifier = "bigThemeCellID";
  static constexpr const char* kPlaceholderImageName = "landHolder";
  static constexpr const char* kWatchFormat = "%s人观看";
  // Height of the text area under the picture.
  static constexpr double kTextAreaHeight = 48;

  static const char* identifier() { return kReuseIdentifier; }
  // screen width / (375/211) + 48.
  static double height();

  static std::shared_ptr<RQBigThemeCell> loadFromNib(std::string reuseIdentifier);

  explicit RQBigThemeCell(std::string reuseIdentifier = kReuseIdentifier);
  ~RQBigThemeCell() override;

  // The fonts of the labels.
  virtual void awakeFromNib();

  const std::shared_ptr<PXMMovieModel>& movieModel() const { return movieModel_; }
  void setMovieModel(std::shared_ptr<PXMMovieModel> model);

  kit::ImageView* backImageView() const { return backImageView_.get(); }
  kit::Label* lookNumberLabel() const { return lookNumberLabel_.get(); }
  kit::Label* orderLabel() const { return orderLabel_.get(); }
  kit::Label* videoDescribeLable() const { return videoDescribeLable_.get(); }
  kit::Label* videoNameLabel() const { return videoNameLabel_.get(); }

  void layoutSubviews() override;

 private:
  std::shared_ptr<PXMMovieModel> movieModel_;
  std::shared_ptr<kit::ImageView> backImageView_;
  std::shared_ptr<kit::View> shade_;
  std::shared_ptr<kit::Label> lookNumberLabel_;
  std::shared_ptr<kit::Label> orderLabel_;
  std::shared_ptr<kit::Label> videoDescribeLable_;
  std::shared_ptr<kit::Label> videoNameLabel_;
};
