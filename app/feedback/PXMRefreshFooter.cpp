#include "app/feedback/PXMRefreshFooter.h"

#include <string>

#include "kit/render/Image.h"
#include "kit/render/Text.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "kit/ui/Screen.h"

PXMRefreshFooter::PXMRefreshFooter() = default;
PXMRefreshFooter::~PXMRefreshFooter() = default;

kit::Label* PXMRefreshFooter::textTipLabel() {
  if (!textTipLabel_) {
    textTipLabel_ = kit::make<kit::Label>();
    textTipLabel_->setFont(kit::Font::systemFont(kFontSize));
    textTipLabel_->setTextColor(kit::Color::rgb(184, 184, 184));
    textTipLabel_->setTextAlignment(kit::TextAlignment::Center);
  }
  return textTipLabel_.get();
}

kit::ImageView* PXMRefreshFooter::animationView() {
  if (!animationView_) {
    auto first = kit::Image::named(kFirstFrameName);
    animationView_ = kit::make<kit::ImageView>(first);
    animationView_->setAnimationImages({first, kit::Image::named(kSecondFrameName)});
    animationView_->setAnimationDuration(kAnimationDuration);
  }
  return animationView_.get();
}

void PXMRefreshFooter::prepare() {
  kit::RefreshBackFooter::prepare();
  kit::Rect f = frame();
  setFrame({f.minX(), f.minY(), f.width(), kFooterHeight});
  textTipLabel();
  animationView();
  addSubview(textTipLabel_);
  addSubview(animationView_);
  // The kit starts idle without a change of state, so the idle text is set here.
  textTipLabel()->setText(kIdleText);
}

void PXMRefreshFooter::placeSubviews() {
  kit::RefreshBackFooter::placeSubviews();
  kit::Label* label = textTipLabel();
  const double screenWidth = kit::Screen::main().bounds().width();
  const double textWidth =
      kit::measureText(label->text(), kit::Font::systemFont(kFontSize), screenWidth, 1).width;
  // The 20-point animation and the text, 5 points apart, centred as a pair; the text alone
  // once the list has no more (the animation is hidden then).
  if (animationView()->isHidden()) {
    label->setFrame({(bounds().width() - textWidth) / 2, 10, textWidth, 20});
    return;
  }
  const double x = (bounds().width() - (textWidth + 20)) / 2;
  animationView()->setFrame({x, 10, 20, 20});
  label->setFrame({x + 20 + 5, 10, textWidth, 20});
}

void PXMRefreshFooter::setState(kit::RefreshState state) {
  if (state == this->state()) return;
  kit::RefreshBackFooter::setState(state);
  kit::Label* label = textTipLabel();
  kit::ImageView* animation = animationView();
  // A still loading picture beside "no more" would read as loading that never ends.
  animation->setHidden(state == kit::RefreshState::NoMoreData);
  switch (state) {
    case kit::RefreshState::Idle:
      label->setText(kIdleText);
      animation->stopAnimating();
      break;
    case kit::RefreshState::Pulling:
      label->setText(kPullingText);
      animation->stopAnimating();
      break;
    case kit::RefreshState::Refreshing:
      label->setText(kRefreshingText);
      animation->startAnimating();
      break;
    case kit::RefreshState::NoMoreData:
      label->setText(kNoMoreDataText);
      animation->stopAnimating();
      break;
    case kit::RefreshState::WillRefresh:
      break;
  }
}
