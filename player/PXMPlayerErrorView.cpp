/*
 * Builds a dimmed view with one card that holds a message label and a confirm button, and passes
 * the button's tap on to a block set by the owner. The constructor sets up content and colours;
 * sizes and places are computed in layoutSubviews, because they depend on the view's bounds and on
 * the measured text.
 */
#include "player/PXMPlayerErrorView.h"

#include <algorithm>
#include <string>

#include "kit/render/Font.h"
#include "kit/ui/Button.h"
#include "kit/ui/Label.h"

namespace {

constexpr double kCardWidth = 260;
constexpr double kCardPadding = 20;
constexpr double kButtonWidth = 120;
constexpr double kButtonHeight = 36;
constexpr double kMessageButtonGap = 20;
const kit::Color kAccent = kit::Color::rgb(21, 87, 137);

}  // namespace

std::shared_ptr<PXMPlayerErrorView> PXMPlayerErrorView::playerErrorView() {
  return std::make_shared<PXMPlayerErrorView>();
}

// The view's layout: the video shows dimmed through the view; a dark rounded card in
// the middle holds the white message and, under it, a bordered confirm button.
PXMPlayerErrorView::PXMPlayerErrorView() {
  setBackgroundColor(kit::Color::black().withAlpha(0.3));

  cardView_ = std::make_shared<kit::View>();
  cardView_->setBackgroundColor(kit::Color::rgb(28, 28, 30, 0.92));
  cardView_->layer().cornerRadius = 8;
  addSubview(cardView_);

  messageLabel_ = std::make_shared<kit::Label>();
  messageLabel_->setText(kMessage);
  messageLabel_->setFont(kit::Font::systemFont(16));
  messageLabel_->setTextColor(kit::Color::whiteColor());
  messageLabel_->setTextAlignment(kit::TextAlignment::Center);
  messageLabel_->setNumberOfLines(0);
  cardView_->addSubview(messageLabel_);

  confirmButton_ = std::make_shared<kit::Button>();
  confirmButton_->setTitle(std::string(kConfirmTitle));
  confirmButton_->setTitleColor(kit::Color::whiteColor());
  confirmButton_->titleLabel()->setFont(kit::Font::systemFont(15));
  confirmButton_->setBackgroundColor(kAccent);
  confirmButton_->layer().cornerRadius = 4;
  confirmButton_->addTarget(this, &PXMPlayerErrorView::confirmButtonClick,
                            kit::ControlEvent::TouchUpInside);
  cardView_->addSubview(confirmButton_);
}

PXMPlayerErrorView::~PXMPlayerErrorView() = default;

// Without a block the tap does nothing, and the view stays up either way, since it does not remove
// itself.
void PXMPlayerErrorView::confirmButtonClick(kit::Button*) {
  if (errorBlock_) errorBlock_();
}

void PXMPlayerErrorView::layoutSubviews() {
  kit::View::layoutSubviews();
  // The card takes the whole width when the view is narrower than 260.
  const double width = std::min(kCardWidth, bounds().width());
  const double textWidth = width - 2 * kCardPadding;
  // The text is measured first because the card grows with it: a text 20 high gives 20 + 20 + 20 +
  // 36 + 20 = 116.
  const kit::Size text = messageLabel_->sizeThatFits({textWidth, 0});
  const double height =
      kCardPadding + text.height + kMessageButtonGap + kButtonHeight + kCardPadding;
  cardView_->setFrame({bounds().midX() - width / 2, bounds().midY() - height / 2, width, height});
  // Label and button frames are in the card's coordinates. In a card of 260 by 116 the button lies
  // at x = 70, y = 60.
  messageLabel_->setFrame({kCardPadding, kCardPadding, textWidth, text.height});
  confirmButton_->setFrame({(width - kButtonWidth) / 2, height - kCardPadding - kButtonHeight,
                            kButtonWidth, kButtonHeight});
}
