#pragma once

#include <functional>
#include <memory>
#include <string>

#include "app/controls/PXMStarRateView.h"
#include "kit/ui/TableViewCell.h"

class PXMMovieDetailModel;
namespace kit {
class Label;
}  // namespace kit

// The second row of the topic video page: the user's own rating of the video as five stars
// that the user taps or drags, the rating in points out of ten ("7.0分"), a verdict
// ("很好，公认的佳作") and the number of raters ("(N人评分)", the user's own rating counted).
//
// The cell does not keep what the finger chose: when the finger lifts it calls the page back
// with the stars (fraction × 5); the page sends the rating and sets the outcome with setRating.
// Built in code.
class RQTopicDetailGradedCell : public kit::TableViewCell, public PXMStarRateViewDelegate {
 public:
  static constexpr const char* kReuseIdentifier = "RQTopicDetailGradedCellReuseID";
  static constexpr const char* kNoScoreText = "0分";
  static constexpr const char* kScoreFormat = "%.1f分";
  static constexpr const char* kCountFormat = "(%lld人评分)";
  static constexpr const char* kStarSelectedImage = "details_icon_collect_sel";
  static constexpr const char* kStarNormalImage = "details_icon_collect_nor";
  // Row height / screen width.
  static constexpr double kRowHeightRatio = 74.0 / 375.0;
  static constexpr double kMargin = 12;
  static constexpr double kStarSide = 26;

  using GradedBlock = std::function<void(double stars)>;

  static std::shared_ptr<RQTopicDetailGradedCell> loadFromNib(std::string reuseIdentifier = {});
  // The row's height on a screen `width` wide.
  static double rowHeight(double width);

  explicit RQTopicDetailGradedCell(std::string reuseIdentifier = {});
  ~RQTopicDetailGradedCell() override;

  // No selection highlight; the cell hears its stars; no stars, partial stars allowed.
  virtual void awakeFromNib();

  // The verdict for a rating of `stars` (0 to 5): empty below 0.5 and above 5.
  static std::string stringFromeScore(double stars);

  const std::shared_ptr<PXMMovieDetailModel>& detailModel() const { return detailModel_; }
  // Stores the record; draws the count line.
  void setDetailModel(std::shared_ptr<PXMMovieDetailModel> detailModel);
  double rating() const { return rating_; }
  // Stores the stars; draws the score, the stars, the verdict and the count.
  void setRating(double rating);
  void setGradedCallBackBlock(GradedBlock block) { gradedBlock_ = std::move(block); }
  const GradedBlock& gradedBlock() const { return gradedBlock_; }

  kit::Label* starTipLabel() const { return starTipLabel_.get(); }
  PXMStarRateView* starRateView() const { return starRateView_.get(); }
  kit::Label* soreLabel() const { return soreLabel_.get(); }
  kit::Label* countLabel() const { return countLabel_.get(); }

  void starRateViewScorePercentDidChange(PXMStarRateView* view, double scorePercent,
                                         bool finished) override;
  void layoutSubviews() override;

 private:
  std::shared_ptr<PXMMovieDetailModel> detailModel_;
  double rating_ = 0;
  GradedBlock gradedBlock_;
  std::shared_ptr<kit::Label> starTipLabel_;
  std::shared_ptr<PXMStarRateView> starRateView_;
  std::shared_ptr<kit::Label> soreLabel_;
  std::shared_ptr<kit::Label> countLabel_;
};
