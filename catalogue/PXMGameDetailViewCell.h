#pragma once

#include <memory>
#include <string>

#include "kit/ui/TableViewCell.h"

class BDWInfinityView;
class PXMGameAppDetailModel;
namespace kit {
class Label;
class TextView;
}  // namespace kit

// The introduction row of the game detail page: an endless carousel of the game's screenshots
// with page dots, the game's description, and six labelled fact lines (kind, installation,
// device, controls, features, guide) in a read-only text view. The row sizes itself to its
// text (the page gives it an automatic height). Built in code.
class PXMGameDetailViewCell : public kit::TableViewCell {
 public:
  static constexpr const char* kReuseIdentifier = "detailTableCellReuseID";
  static constexpr const char* kPlaceholderImageName = "landHolder";
  static constexpr double kAutoScrollInterval = 3.0;
  // The description wraps at the screen's width less this.
  static constexpr double kSummaryInset = 16;
  // The fact prefixes, in line order: two characters, an ASCII colon and a blank.
  static constexpr const char* kTypePrefix = "类型: ";
  static constexpr const char* kInstallPrefix = "安装: ";
  static constexpr const char* kDevicePrefix = "设备: ";
  static constexpr const char* kControlPrefix = "操作: ";
  static constexpr const char* kFeaturePrefix = "特色: ";
  static constexpr const char* kGuidePrefix = "攻略: ";

  // A new row with its views built, awoken.
  static std::shared_ptr<PXMGameDetailViewCell> loadFromNib(
      std::string reuseIdentifier = kReuseIdentifier);
  // The six fact lines of `model`, joined by line feeds (none after the last); a missing field
  // leaves its prefix alone.
  static std::string factText(const PXMGameAppDetailModel* model);

  explicit PXMGameDetailViewCell(std::string reuseIdentifier = kReuseIdentifier);
  ~PXMGameDetailViewCell() override;

  // The description's wrap width, the carousel's dots, placeholder and timing, the fonts; no
  // highlight.
  virtual void awakeFromNib();

  const std::shared_ptr<PXMGameAppDetailModel>& model() const { return model_; }
  // Fills the carousel, the description and the facts.
  void setModel(std::shared_ptr<PXMGameAppDetailModel> model);

  BDWInfinityView* gameLandImageIconView() const { return gameLandImageIconView_.get(); }
  kit::Label* gameSummaryLabel() const { return gameSummaryLabel_.get(); }
  kit::TextView* gameDetailLabel() const { return gameDetailLabel_.get(); }

  kit::Size sizeThatFits(kit::Size size) const override;
  void layoutSubviews() override;

 private:
  // Places the views at `width`; answers the row's height.
  double place(double width, bool apply) const;

  std::shared_ptr<PXMGameAppDetailModel> model_;
  std::shared_ptr<BDWInfinityView> gameLandImageIconView_;
  std::shared_ptr<kit::Label> gameSummaryLabel_;
  std::shared_ptr<kit::TextView> gameDetailLabel_;
};
