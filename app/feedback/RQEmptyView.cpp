/*
 * Builds an empty-state view and fills it from the pair of show style and empty type. The style
 * has to be set before the type, because only setEmptyType() refreshes the content; a later change
 * of style alone shows nothing new. A tap passes the stored type to the block.
 */
#include "app/feedback/RQEmptyView.h"

#include <utility>

#include "app/feedback/PXMStateLayout.h"
#include "kit/render/Image.h"
#include "kit/ui/Button.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"

std::shared_ptr<RQEmptyView> RQEmptyView::getEmptyViewWithStyle(int64_t style) {
  auto view = std::make_shared<RQEmptyView>();
  // The constructor styles the button with a border of 0, so without this call it would have no
  // visible border.
  view->awakeFromNib();
  view->setShowStyle(style);
  return view;
}

// The view's layout: the state views' picture, tip and button.
RQEmptyView::RQEmptyView() {
  imageView_ = std::make_shared<kit::ImageView>();
  imageView_->setContentMode(kit::ContentMode::Center);
  tipLabel_ = std::make_shared<kit::Label>();
  PXMStateLayout::styleText(*tipLabel_);
  skipButton_ = std::make_shared<kit::Button>();
  PXMStateLayout::styleButton(*skipButton_, 0);
  skipButton_->addTarget(this, &RQEmptyView::handleSkipButton, kit::ControlEvent::TouchUpInside);
  PXMStateLayout::layOut(*this, *imageView_, *tipLabel_, *skipButton_);
}

RQEmptyView::~RQEmptyView() = default;

void RQEmptyView::awakeFromNib() {
  skipButton_->layer().borderWidth = 0.5;
  skipButton_->setNeedsDisplay();
}

void RQEmptyView::setEmptyType(int64_t type) {
  emptyType_ = type;
  // Style 2 with type 1, for example, gives "attention_pic_notlogin" and the login title. With an
  // unknown style the earlier picture and tip stay.
  const bool history = showStyle_ == kStyleHistory, attention = showStyle_ == kStyleAttention;
  if (type == kTypeNotLogin) {
    if (history) imageName("history_pic_notlogin", "登陆后同步您的播放记录");
    else if (attention) imageName("attention_pic_notlogin", "登录后查看你的关注");
    skipButton_->setTitle(std::string(kLoginTitle));
  } else if (type == kTypeNoRecord) {
    if (history) imageName("history_pic_norecord", "你还没有看过任何视频");
    else if (attention) imageName("attention_pic_norecord", "你还没有关注任何专题");
    skipButton_->setTitle(std::string(kLookTitle));
  }
}

void RQEmptyView::imageName(const std::string& pictureName, const std::string& tipText) {
  imageView_->setImage(kit::Image::named(pictureName));
  tipLabel_->setText(tipText);
}

void RQEmptyView::handleSkipButton(kit::Button*) {
  // The type is read at the moment of the tap; it is 0 if setEmptyType() was never called.
  if (skipBlock_) skipBlock_(emptyType_);
}
