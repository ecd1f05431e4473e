#pragma once

#include <any>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "kit/ui/CollectionReusableView.h"

class ImageAndTitleButton;
namespace kit {
class Label;
}  // namespace kit

// The section header of the collection pages: the section's title at the left and a "更多"
// button at the right, which hands the section's record and the page type to the owner. The
// record is any of RQTopicGroupModel (a brand's video group: its name, never the button),
// RQTopicModel (a home section: its title, the button when show_more is 1) and
// RQVRDeviceListModel (a device category: its cate_name, likewise), held as a std::shared_ptr in
// a std::any; any other record leaves the title and hides the button.
class PXMBrandSessionHeaderView : public kit::CollectionReusableView {
 public:
  using ButtonBlock = std::function<void(const std::any& model, int64_t pageType)>;

  static constexpr const char* kReuseIdentifier = "PXMBrandSessionHeaderView";
  static constexpr const char* kMoreTitle = "更多";
  static constexpr const char* kMoreImageName = "about_btn_more";

  // Height / width of the header.
  static double scale() { return 38.0 / 375.0; }

  // A new header with its views built, awoken.
  static std::shared_ptr<PXMBrandSessionHeaderView> loadFromNib();

  // The header's views, awoken (the collection view makes headers this way).
  PXMBrandSessionHeaderView();
  ~PXMBrandSessionHeaderView() override;

  // The button hidden, the title in the game-group title font, the button's image after its
  // title.
  virtual void awakeFromNib();

  // Shows `title` and hides the button; the record stays (and is not retitled).
  void setTitle(const std::string& title);
  const std::optional<std::string>& title() const { return title_; }
  const std::any& model() const { return model_; }
  // Hides the button, keeps the record and shows its title by its class (see above).
  void setModel(std::any model);
  int64_t pageType() const { return pageType_; }
  void setPageType(int64_t pageType) { pageType_ = pageType; }
  const ButtonBlock& buttonBlock() const { return buttonBlock_; }
  void setMoreButtonClickBlock(ButtonBlock block) { buttonBlock_ = std::move(block); }
  // The button's action: the block, when set, with the record and the page type.
  void moreButtonClick();

  kit::Label* groupTitleLabel() const { return groupTitleLabel_.get(); }
  ImageAndTitleButton* moreButton() const { return moreButton_.get(); }

  void layoutSubviews() override;

 private:
  std::any model_;
  int64_t pageType_ = 0;
  ButtonBlock buttonBlock_;
  std::optional<std::string> title_;
  std::shared_ptr<kit::Label> groupTitleLabel_;
  std::shared_ptr<ImageAndTitleButton> moreButton_;
};
