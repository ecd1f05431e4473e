#pragma once

#include <memory>

#include "kit/core/Object.h"
#include "kit/ui/View.h"

class PXMGameAppListModel;
class PXMGameTableHeaderView;
namespace kit {
class Button;
class ImageView;
class Label;
}  // namespace kit

// Receives the "more" taps of a game section's header.
class PXMGameTableHeaderViewDelegate {
 public:
  virtual ~PXMGameTableHeaderViewDelegate() = 0;  // a protocol stays abstract (see kit::Weak)
  virtual void selectedMoreButton(PXMGameTableHeaderView* header) = 0;
};
inline PXMGameTableHeaderViewDelegate::~PXMGameTableHeaderViewDelegate() = default;

// The header of one game section of the games tab: the section's icon and title at the left,
// "更多" at the right and a line below. A tap anywhere on it counts as a tap on "更多" and goes
// to the delegate. Built in code, laid out by frames.
class PXMGameTableHeaderView : public kit::View {
 public:
  static constexpr const char* kDefaultTitle = "吐血推荐";
  static constexpr const char* kMoreTitle = "更多";
  static constexpr const char* kMoreImageName = "about_btn_more";
  static constexpr const char* kPlaceholderImageName = "game_icon_hot";
  static constexpr double kMoreWidth = 80;
  static constexpr double kMoreRightInset = 85;

  explicit PXMGameTableHeaderView(const kit::Rect& frame = {});
  ~PXMGameTableHeaderView() override;

  const std::shared_ptr<PXMGameAppListModel>& headerModel() const { return headerModel_; }
  // Keeps the section; its icon (placeholder "game_icon_hot") and its title.
  void setHeaderModel(std::shared_ptr<PXMGameAppListModel> model);
  PXMGameTableHeaderViewDelegate* delegate() const { return delegate_.get(); }
  void setDelegate(kit::Weak<PXMGameTableHeaderViewDelegate> delegate) {
    delegate_ = std::move(delegate);
  }
  void clickMoreButton(kit::Button* sender);

  // 22 points on an iPhone 6 Plus, 21 elsewhere (set when the view is made).
  int ICON_WIDTH() const { return iconWidth_; }
  int ICON_HEIGHT() const { return iconHeight_; }
  kit::ImageView* iconImg();
  kit::Label* titleLabel();
  kit::Button* moreButton();
  kit::Button* viewButton();
  kit::View* line();

  void layoutSubviews() override;

 private:
  std::shared_ptr<PXMGameAppListModel> headerModel_;
  kit::Weak<PXMGameTableHeaderViewDelegate> delegate_;
  int iconWidth_ = 21;
  int iconHeight_ = 21;
  std::shared_ptr<kit::ImageView> iconImg_;
  std::shared_ptr<kit::Label> titleLabel_;
  std::shared_ptr<kit::Button> moreButton_;
  std::shared_ptr<kit::Button> viewButton_;
  std::shared_ptr<kit::View> line_;
};
