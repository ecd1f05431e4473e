#include "app/feedback/PXMNoNetworkView.h"

#include <string>

#include "kit/render/Image.h"
#include "kit/ui/Button.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "kit/ui/LayoutConstraint.h"

namespace {

using kit::LayoutAttribute;
using kit::LayoutRelation;

const kit::Color kOrange = kit::Color::rgb(254, 126, 0);

std::shared_ptr<kit::LayoutConstraint> pin(kit::View* a, LayoutAttribute aa, kit::View* b,
                                           LayoutAttribute ba, double constant = 0) {
  return kit::LayoutConstraint::make(a, aa, LayoutRelation::Equal, b, ba, 1, constant);
}

std::shared_ptr<kit::LayoutConstraint> size(kit::View* a, LayoutAttribute aa, double constant) {
  return kit::LayoutConstraint::make(a, aa, LayoutRelation::Equal, nullptr,
                                     LayoutAttribute::NotAnAttribute, 1, constant);
}

}  // namespace

std::shared_ptr<PXMNoNetworkView> PXMNoNetworkView::noNetworkView() {
  return std::make_shared<PXMNoNetworkView>();
}

// The interface file's layout: on the screens' light grey, the picture a little above the
// middle, the message below it and the retry button below the message, all centred.
PXMNoNetworkView::PXMNoNetworkView() {
  setBackgroundColor(kit::Color::rgb(239, 239, 239));
  imageView_ = std::make_shared<kit::ImageView>(kit::Image::named(kPictureName));
  messageLabel_ = std::make_shared<kit::Label>();
  messageLabel_->setText(kMessage);
  messageLabel_->setFont(kit::Font::systemFont(14));
  messageLabel_->setTextColor(kit::Color::rgb(153, 153, 153));
  messageLabel_->setTextAlignment(kit::TextAlignment::Center);
  refreshButton_ = std::make_shared<kit::Button>();
  refreshButton_->setTitle(std::string(kRetryTitle));
  refreshButton_->setTitleColor(kOrange);
  refreshButton_->titleLabel()->setFont(kit::Font::systemFont(15));
  refreshButton_->layer().cornerRadius = 4;
  refreshButton_->layer().borderWidth = 0.5;
  refreshButton_->layer().borderColor = kOrange;
  refreshButton_->addTarget(this, &PXMNoNetworkView::refreshButtonClick,
                            kit::ControlEvent::TouchUpInside);
  for (const std::shared_ptr<kit::View>& v : std::initializer_list<std::shared_ptr<kit::View>>{
           imageView_, messageLabel_, refreshButton_}) {
    v->setTranslatesAutoresizingMaskIntoConstraints(false);
    addSubview(v);
  }
  kit::View* picture = imageView_.get();
  kit::View* message = messageLabel_.get();
  kit::View* button = refreshButton_.get();
  addConstraints({
      pin(picture, LayoutAttribute::CenterX, this, LayoutAttribute::CenterX),
      pin(picture, LayoutAttribute::CenterY, this, LayoutAttribute::CenterY, -70),
      pin(message, LayoutAttribute::Top, picture, LayoutAttribute::Bottom, 18),
      pin(message, LayoutAttribute::Left, this, LayoutAttribute::Left, 20),
      pin(message, LayoutAttribute::Right, this, LayoutAttribute::Right, -20),
      pin(button, LayoutAttribute::Top, message, LayoutAttribute::Bottom, 20),
      pin(button, LayoutAttribute::CenterX, this, LayoutAttribute::CenterX),
      size(button, LayoutAttribute::Width, 110),
      size(button, LayoutAttribute::Height, 34),
  });
}

PXMNoNetworkView::~PXMNoNetworkView() = default;

void PXMNoNetworkView::refreshButtonClick(kit::Button*) {
  if (refreshBlock_) refreshBlock_();
}
