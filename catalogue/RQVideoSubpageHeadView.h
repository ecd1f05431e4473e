#pragma once

#include <any>
#include <functional>
#include <memory>
#include <vector>

#include "kit/ui/CollectionReusableView.h"

class PXMSortTypesModel;
namespace kit {
class Button;
class ImageView;
class Label;
}  // namespace kit

// The header of a category sub-page's grid: the category's (or tag's) icon and name on the
// left, up to four sort buttons on the right. With fewer than four sort orders the buttons on
// the left stay hidden and the orders fill the last ones. A tapped button makes its order the
// only chosen one of the model and reports it; the buttons take their new look when the page
// lays the header out again.
class RQVideoSubpageHeadView : public kit::CollectionReusableView {
 public:
  // (model, chosen sort order); the model is a std::shared_ptr<PXMMovieSortModel> or
  // std::shared_ptr<PXMMovieTagsModel>.
  using SortBlock =
      std::function<void(const std::any& model, const std::shared_ptr<PXMSortTypesModel>& type)>;

  static constexpr const char* kReuseIdentifier = "RQVideoSubpageHeadView";
  static constexpr const char* kPlaceholderImageName = "video_icon_belle";
  static constexpr int kButtonCount = 4;
  static constexpr double kIconSide = 19;
  static constexpr double kIconLeft = 12;
  static constexpr double kNameGap = 8;
  static constexpr double kNameWidth = 50;
  static constexpr double kButtonWidth = 54;
  static constexpr double kButtonHeight = 21;
  static constexpr double kButtonStep = 55;
  static constexpr double kButtonsRight = 220 + 12;

  // (screen width, screen width × 38/375).
  static kit::Size headerReferenceSize();

  RQVideoSubpageHeadView();
  explicit RQVideoSubpageHeadView(const kit::Rect& frame);
  ~RQVideoSubpageHeadView() override;

  const std::any& model() const { return model_; }
  // Shows the name and icon of a category or a tag and lays the sort buttons out from its
  // sort orders; any other value shows nothing.
  void setModel(std::any model);
  void setSubpageHeaderViewClickCallBackBlock(SortBlock block) { sortBlock_ = std::move(block); }

  kit::ImageView* imageView() const { return imageView_.get(); }
  kit::Label* sortLabel() const { return sortLabel_.get(); }
  // The four buttons, made on first use.
  const std::vector<std::shared_ptr<kit::Button>>& buttons();
  void clickSortBtn(kit::Button* button);

  void layoutSubviews() override;

 private:
  void build();

  std::any model_;
  std::shared_ptr<kit::ImageView> imageView_;
  std::shared_ptr<kit::Label> sortLabel_;
  std::vector<std::shared_ptr<kit::Button>> buttons_;
  SortBlock sortBlock_;
};
