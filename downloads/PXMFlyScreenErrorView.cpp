#include "downloads/PXMFlyScreenErrorView.h"

#include <algorithm>
#include <string>

#include "kit/render/Font.h"
#include "kit/ui/Application.h"
#include "kit/ui/Button.h"
#include "kit/ui/Label.h"
#include "kit/ui/Window.h"

namespace {

constexpr double kCardWidth = 270;
constexpr double kPadding = 20;
constexpr double kButtonHeight = 40;
const kit::Color kBlue = kit::Color::rgb(68, 171, 237);

std::shared_ptr<PXMFlyScreenErrorView>& sharedView() {
  static std::shared_ptr<PXMFlyScreenErrorView> view;
  return view;
}

}  // namespace

std::shared_ptr<PXMFlyScreenErrorView> PXMFlyScreenErrorView::loadFromNib() {
  return std::make_shared<PXMFlyScreenErrorView>();
}

std::shared_ptr<PXMFlyScreenErrorView> PXMFlyScreenErrorView::shared() {
  return sharedView();
}

std::shared_ptr<PXMFlyScreenErrorView> PXMFlyScreenErrorView::show() {
  kit::Window* window = kit::Application::shared().keyWindow();
  if (!window) return nullptr;
  auto view = loadFromNib();
  sharedView() = view;
  view->setFrame(window->bounds());
  window->addSubview(view);
  return view;
}

// The view's layout: the window dimmed, a white rounded card in the middle with the
// message and a blue confirm button along its bottom.
PXMFlyScreenErrorView::PXMFlyScreenErrorView() {
  setBackgroundColor(kit::Color::black().withAlpha(0.4));
  cardView_ = std::make_shared<kit::View>();
  cardView_->setBackgroundColor(kit::Color::whiteColor());
  cardView_->layer().cornerRadius = 8;
  cardView_->setClipsToBounds(true);
  addSubview(cardView_);

  messageLabel_ = std::make_shared<kit::Label>();
  messageLabel_->setText(std::string(kMessage));
  messageLabel_->setFont(kit::Font::systemFont(15));
  messageLabel_->setTextColor(kit::Color::rgb(55, 55, 55));
  messageLabel_->setTextAlignment(kit::TextAlignment::Center);
  messageLabel_->setNumberOfLines(0);
  cardView_->addSubview(messageLabel_);

  confirmButton_ = kit::Button::create();
  confirmButton_->setTitle(std::string(kConfirmTitle), kit::ControlState::Normal);
  confirmButton_->setTitleColor(kit::Color::whiteColor(), kit::ControlState::Normal);
  confirmButton_->titleLabel()->setFont(kit::Font::systemFont(16));
  confirmButton_->setBackgroundColor(kBlue);
  confirmButton_->addTarget(this, &PXMFlyScreenErrorView::conformBtnClick,
                            kit::ControlEvent::TouchUpInside);
  cardView_->addSubview(confirmButton_);
}

PXMFlyScreenErrorView::~PXMFlyScreenErrorView() = default;

void PXMFlyScreenErrorView::conformBtnClick(kit::Button*) {
  setBackgroundColor(kit::Color::clear());
  auto self = std::static_pointer_cast<PXMFlyScreenErrorView>(shared_from_this());
  kit::View::animate(
      kDismissDuration, [self] { self->setTransform(kit::AffineTransform::scale(0.001, 0.001)); },
      [self](bool) {
        self->removeFromSuperview();
        if (sharedView() == self) sharedView().reset();
      });
}

void PXMFlyScreenErrorView::layoutSubviews() {
  kit::View::layoutSubviews();
  const double width = std::min(kCardWidth, bounds().width());
  const double textWidth = width - 2 * kPadding;
  const kit::Size text = messageLabel_->sizeThatFits({textWidth, 0});
  const double height = kPadding + text.height + kPadding + kButtonHeight;
  cardView_->setFrame({bounds().midX() - width / 2, bounds().midY() - height / 2, width, height});
  messageLabel_->setFrame({kPadding, kPadding, textWidth, text.height});
  confirmButton_->setFrame({0, height - kButtonHeight, width, kButtonHeight});
}
