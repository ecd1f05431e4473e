#pragma once

#include <memory>
#include <string>

#include "kit/ui/TableViewCell.h"

class PXMMovieDetailModel;
namespace kit {
class Label;
}  // namespace kit

// The summary row of the video detail page: year and length, region and genre side by side,
// then the cast and the synopsis, which wrap. It sizes itself to its text (the page gives it
// an automatic height). Built in code.
class PXMDetailTableViewCell : public kit::TableViewCell {
 public:
  static constexpr const char* kScreenTimeFormat = "年代：%s年";
  static constexpr const char* kLengthFormat = "片长：%ld分钟";
  static constexpr const char* kAreaFormat = "地区：%s";
  static constexpr const char* kTypeFormat = "类型：%s";
  static constexpr const char* kPlayerFormat = "主演：%s";
  static constexpr double kSideMargin = 10;
  static constexpr double kTopMargin = 12;
  static constexpr double kRowSpacing = 8;
  static constexpr double kBottomMargin = 12;

  // A new row with its views built, awoken.
  static std::shared_ptr<PXMDetailTableViewCell> loadFromNib(std::string reuseIdentifier = {});

  explicit PXMDetailTableViewCell(std::string reuseIdentifier = {});
  ~PXMDetailTableViewCell() override;

  // No selection and no touches; the cast and the synopsis wrap at the screen's width less 20
  // points; every label in the introduction font.
  virtual void awakeFromNib();

  const std::shared_ptr<PXMMovieDetailModel>& detailModel() const { return detailModel_; }
  // Stores the record and fills the six labels.
  void setDetailModel(std::shared_ptr<PXMMovieDetailModel> detailModel);

  kit::Label* screenTime() const { return screenTime_.get(); }
  kit::Label* movieLength() const { return movieLength_.get(); }
  kit::Label* movieArea() const { return movieArea_.get(); }
  kit::Label* movieType() const { return movieType_.get(); }
  kit::Label* moviePlayer() const { return moviePlayer_.get(); }
  kit::Label* synopsisLabel() const { return synopsisLabel_.get(); }

  kit::Size sizeThatFits(kit::Size size) const override;
  void layoutSubviews() override;

 private:
  // The frames of the six labels at `width`; answers the height they need.
  double placeLabels(double width, bool apply) const;

  std::shared_ptr<PXMMovieDetailModel> detailModel_;
  std::shared_ptr<kit::Label> screenTime_;
  std::shared_ptr<kit::Label> movieLength_;
  std::shared_ptr<kit::Label> movieArea_;
  std::shared_ptr<kit::Label> movieType_;
  std::shared_ptr<kit::Label> moviePlayer_;
  std::shared_ptr<kit::Label> synopsisLabel_;
};
