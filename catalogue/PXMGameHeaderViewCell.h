#pragma once

#include <memory>
#include <string>

#include "kit/ui/TableViewCell.h"

class PXMSlideShowListModel;
namespace kit {
class ImageView;
class Label;
}  // namespace kit

// The first row of the games tab: the wide picture of a special item with its title over its
// foot. Built in code; laid out by frames.
class PXMGameHeaderViewCell : public kit::TableViewCell {
 public:
  static constexpr const char* kReuseIdentifier = "gameHeaderViewID";
  static constexpr const char* kPlaceholderImageName = "landHolder";
  // Screen width over the row's height (174 points on a 375-point screen).
  static constexpr double kWidthOverHeight = 2.1551724137931036;

  // The screen's width / 2.155…, computed on the first call and kept.
  static double height();
  // A new row with its views built, awoken.
  static std::shared_ptr<PXMGameHeaderViewCell> loadFromNib(
      std::string reuseIdentifier = kReuseIdentifier);

  explicit PXMGameHeaderViewCell(std::string reuseIdentifier = kReuseIdentifier);
  ~PXMGameHeaderViewCell() override;

  // The title font; no highlight.
  virtual void awakeFromNib();

  const std::shared_ptr<PXMSlideShowListModel>& model() const { return model_; }
  // Keeps the item (may be none): its picture (placeholder "landHolder") and its title.
  void setModel(std::shared_ptr<PXMSlideShowListModel> model);

  kit::ImageView* headerImg() const { return headerImg_.get(); }
  kit::Label* summaryLabel() const { return summaryLabel_.get(); }

  void layoutSubviews() override;

 private:
  std::shared_ptr<PXMSlideShowListModel> model_;
  std::shared_ptr<kit::ImageView> headerImg_;
  std::shared_ptr<kit::View> titleShade_;
  std::shared_ptr<kit::Label> summaryLabel_;
};
