#include "app/feedback/PXMNoNetworkView.h"

#include <string>

#include "app/feedback/PXMStateLayout.h"
#include "kit/render/Image.h"
#include "kit/ui/Button.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"

std::shared_ptr<PXMNoNetworkView> PXMNoNetworkView::noNetworkView() {
  return std::make_shared<PXMNoNetworkView>();
}

// The view's layout: the state views' picture, message and retry button.
PXMNoNetworkView::PXMNoNetworkView() {
  imageView_ = std::make_shared<kit::ImageView>(kit::Image::named(kPictureName));
  messageLabel_ = std::make_shared<kit::Label>();
  messageLabel_->setText(kMessage);
  PXMStateLayout::styleText(*messageLabel_);
  refreshButton_ = std::make_shared<kit::Button>();
  refreshButton_->setTitle(std::string(kRetryTitle));
  PXMStateLayout::styleButton(*refreshButton_, 0.5);
  refreshButton_->addTarget(this, &PXMNoNetworkView::refreshButtonClick,
                            kit::ControlEvent::TouchUpInside);
  PXMStateLayout::layOut(*this, *imageView_, *messageLabel_, *refreshButton_);
}

PXMNoNetworkView::~PXMNoNetworkView() = default;

void PXMNoNetworkView::refreshButtonClick(kit::Button*) {
  // The block runs from a copy: a retry may take this view down (the loading shade takes its
  // place, and its slot lets it go), and with it the block it holds.
  if (RefreshBlock block = refreshBlock_) block();
}
