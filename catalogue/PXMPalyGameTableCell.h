#pragma once

#include <memory>
#include <string>
#include <vector>

#include "kit/ui/TableViewCell.h"

class PXMGameAppModel;
class PXMGameTagsAppModel;
class PXMStarRateView;
namespace kit {
class ImageView;
class Label;
class View;
}  // namespace kit

// One game of a game list (the games tab, the more-games list, special landing pages of
// games): icon, name, stars, like count and size, the one-line summary and up to three
// coloured tags. A row set to the game (or the tag list) it already shows does nothing.
// Built in code; laid out by frames at a fixed height.
class PXMPalyGameTableCell : public kit::TableViewCell {
 public:
  static constexpr const char* kReuseIdentifier = "playGameTableCell";
  static constexpr const char* kPlaceholderImageName = "gameIconHolder";
  static constexpr const char* kLikeSuffix = "人喜欢";
  static constexpr const char* kSizeSuffix = "MB";
  static constexpr double kHeight = 105;
  static constexpr size_t kMaxTags = 3;

  // The row's height on every device.
  static double height() { return kHeight; }
  // A new row with its views built, awoken.
  static std::shared_ptr<PXMPalyGameTableCell> loadFromNib(
      std::string reuseIdentifier = kReuseIdentifier);
  // "%.1f" of `size` read as a single-precision number, then "MB" ("0.95" shows "0.9MB").
  static std::string sizeText(const std::optional<std::string>& size);
  // The filled fraction of the stars: `star` as a whole number over five (none: no star).
  static double starPercent(const std::optional<std::string>& star);

  explicit PXMPalyGameTableCell(std::string reuseIdentifier = kReuseIdentifier);
  ~PXMPalyGameTableCell() override;

  // Separator hidden, no highlight, the row fonts.
  virtual void awakeFromNib();

  const std::shared_ptr<PXMGameAppModel>& paramsModel() const { return paramsModel_; }
  void setParamsModel(std::shared_ptr<PXMGameAppModel> model);
  const std::vector<std::shared_ptr<PXMGameTagsAppModel>>& tags() const { return tags_; }
  // 1 to 3 tags fill the labels from the left, the rest hidden; none or more than three show
  // no tag at all.
  void setTags(std::vector<std::shared_ptr<PXMGameTagsAppModel>> tags);
  // One tag on one label: " name " in the tag's colour, with a border of that colour.
  void setTypeLabelProperty(kit::Label& label, const PXMGameTagsAppModel& tag);

  kit::ImageView* imageIcon() const { return imageIcon_.get(); }
  kit::Label* gameNameLabel() const { return gameNameLabel_.get(); }
  kit::Label* downLoadTimesLabel() const { return downLoadTimesLabel_.get(); }
  kit::Label* gameSummaryLabel() const { return gameSummaryLabel_.get(); }
  kit::Label* appSizeLabel() const { return appSizeLabel_.get(); }
  PXMStarRateView* starView() const { return starView_.get(); }
  kit::Label* typeLabel() const { return typeLabel_.get(); }
  kit::Label* typeLabel2() const { return typeLabel2_.get(); }
  kit::Label* typeLabel3() const { return typeLabel3_.get(); }
  kit::View* lineView() const { return lineView_.get(); }
  double lineHeight() const { return lineHeight_; }

  // The fixed height at any width (pages with automatic heights measure it).
  kit::Size sizeThatFits(kit::Size size) const override { return {size.width, kHeight}; }
  void layoutSubviews() override;

 private:
  std::shared_ptr<PXMGameAppModel> paramsModel_;
  std::vector<std::shared_ptr<PXMGameTagsAppModel>> tags_;
  bool tagsSet_ = false;
  std::shared_ptr<kit::ImageView> imageIcon_;
  std::shared_ptr<kit::Label> gameNameLabel_;
  std::shared_ptr<kit::Label> downLoadTimesLabel_;
  std::shared_ptr<kit::Label> gameSummaryLabel_;
  std::shared_ptr<kit::Label> appSizeLabel_;
  std::shared_ptr<PXMStarRateView> starView_;
  std::shared_ptr<kit::Label> typeLabel_;
  std::shared_ptr<kit::Label> typeLabel2_;
  std::shared_ptr<kit::Label> typeLabel3_;
  std::shared_ptr<kit::View> lineView_;
  double lineHeight_ = 1;
};
