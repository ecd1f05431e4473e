#include "kit/ui/AlertController.h"

#include <algorithm>
#include <cmath>

#include "kit/render/Image.h"
#include "kit/ui/Animation.h"
#include "kit/ui/Button.h"
#include "kit/ui/Label.h"
#include "kit/ui/Screen.h"
#include "kit/ui/TextField.h"
#include "kit/ui/Touch.h"
#include "kit/ui/View.h"

namespace kit {

namespace {

// Alert metrics (points).
constexpr double kAlertPadding = 16;
constexpr double kAlertTop = 20;
constexpr double kAlertBottom = 20;
constexpr double kAlertButtonHeight = 44;
constexpr double kAlertRadius = 13;
constexpr double kFieldHeight = 24;
constexpr double kFieldGap = 8;
// Action sheet metrics.
constexpr double kSheetMargin = 8;
constexpr double kSheetButtonHeight = 57;
constexpr double kSheetHeaderPadding = 14;
constexpr double kSheetFontSize = 20;
constexpr double kPresentScale = 1.2;

Color separatorColor() { return Color::white(0, 0.18); }
Color destructiveColor() { return Color::rgb(255, 59, 48); }
Color boxColor() { return Color::white(1, 0.97); }

std::shared_ptr<Label> makeLabel(const std::string& text, const Font& font, const Color& color) {
  auto label = std::make_shared<Label>();
  label->setText(text);
  label->setFont(font);
  label->setTextColor(color);
  label->setNumberOfLines(0);
  label->setTextAlignment(TextAlignment::Center);
  return label;
}

std::shared_ptr<View> hairline(View* parent, const Rect& frame) {
  auto line = std::make_shared<View>(frame);
  line->setBackgroundColor(separatorColor());
  line->setUserInteractionEnabled(false);
  parent->addSubview(line);
  return line;
}

}  // namespace

// The full-screen root: the dimming layer; a tap on it (not on the alert) reaches the
// controller.
class AlertController::RootView : public View {
 public:
  RootView(const Rect& frame, AlertController* owner) : View(frame), owner_(owner) {}
  void touchesEnded(const TouchSet& touches, Event*) override {
    for (Touch* t : touches)
      if (t->view() == this)
        if (auto* alert = owner_.get()) return alert->backgroundTapped();
  }
  void touchesBegan(const TouchSet&, Event*) override {}
  void touchesMoved(const TouchSet&, Event*) override {}
  void touchesCancelled(const TouchSet&, Event*) override {}

 private:
  Weak<AlertController> owner_;
};

AlertController::AlertController(std::string title, std::string message, AlertControllerStyle style)
    : style_(style), message_(std::move(message)) {
  setTitle(title);
  // The presenting screen stays visible under the dimming layer.
  setModalPresentationStyle(ModalPresentationStyle::OverFullScreen);
}

std::shared_ptr<AlertController> AlertController::create(const std::string& title, const std::string& message,
                                                         AlertControllerStyle style) {
  return std::make_shared<AlertController>(title, message, style);
}

AlertController::~AlertController() = default;

void AlertController::setMessage(const std::string& message) {
  message_ = message;
  if (isViewLoaded()) build();
}

void AlertController::addAction(AlertAction action) {
  if (action.style == AlertActionStyle::Cancel &&
      std::any_of(actions_.begin(), actions_.end(), [](auto& a) { return a.style == AlertActionStyle::Cancel; }))
    return;
  actions_.push_back(std::move(action));
  if (isViewLoaded()) build();
}

void AlertController::setActionEnabled(size_t index, bool enabled) {
  if (index >= actions_.size()) return;
  actions_[index].enabled = enabled;
  if (index < buttons_.size()) buttons_[index]->setEnabled(enabled);
}

const AlertAction* AlertController::preferredAction() const {
  return preferred_ && *preferred_ < actions_.size() ? &actions_[*preferred_] : nullptr;
}

void AlertController::setPreferredAction(std::optional<size_t> index) {
  preferred_ = index;
  if (isViewLoaded()) build();
}

void AlertController::addTextField(const std::function<void(TextField&)>& configuration) {
  if (style_ != AlertControllerStyle::Alert) return;
  auto field = std::make_shared<TextField>(Rect{0, 0, kAlertWidth - 2 * kAlertPadding, kFieldHeight});
  field->setBorderStyle(TextBorderStyle::Line);
  field->setFont(Font::systemFont(13));
  field->setBackgroundColor(Color::whiteColor());
  if (configuration) configuration(*field);
  textFields_.push_back(field);
  if (isViewLoaded()) build();
}

Button* AlertController::buttonForAction(size_t index) const {
  return index < buttons_.size() ? buttons_[index].get() : nullptr;
}

View* AlertController::contentView() const { return box_.get(); }

unsigned AlertController::supportedInterfaceOrientations() const {
  if (ViewController* presenter = presentingViewController()) return presenter->supportedInterfaceOrientations();
  return ViewController::supportedInterfaceOrientations();
}

// --- Views ---

void AlertController::loadView() {
  auto root = std::make_shared<RootView>(Screen::main().bounds(), this);
  root->setBackgroundColor(Color::black().withAlpha(kDimAlpha));
  setView(root);
  build();
}

void AlertController::build() {
  View* root = view().get();
  if (box_) box_->removeFromSuperview();
  if (cancelBox_) cancelBox_->removeFromSuperview();
  box_ = std::make_shared<View>();
  box_->setBackgroundColor(boxColor());
  box_->layer().cornerRadius = kAlertRadius;
  box_->setClipsToBounds(true);
  root->addSubview(box_);
  cancelBox_.reset();
  buttons_.clear();
  separators_.clear();
  titleLabel_.reset();
  messageLabel_.reset();

  bool sheet = style_ == AlertControllerStyle::ActionSheet;
  Color headerColor = sheet ? Color::rgb(143, 143, 143) : Color::black();
  if (!title().empty()) {
    titleLabel_ = makeLabel(title(), Font::systemFont(sheet ? 13 : 17, FontWeight::Semibold), headerColor);
    box_->addSubview(titleLabel_);
  }
  if (!message_.empty()) {
    messageLabel_ = makeLabel(message_, Font::systemFont(13), headerColor);
    box_->addSubview(messageLabel_);
  }
  for (auto& field : textFields_) box_->addSubview(field);

  std::optional<size_t> cancel;
  for (size_t i = 0; i < actions_.size(); ++i)
    if (actions_[i].style == AlertActionStyle::Cancel) cancel = i;
  if (sheet && cancel) {
    cancelBox_ = std::make_shared<View>();
    cancelBox_->setBackgroundColor(Color::whiteColor());
    cancelBox_->layer().cornerRadius = kAlertRadius;
    cancelBox_->setClipsToBounds(true);
    root->addSubview(cancelBox_);
  }
  for (size_t i = 0; i < actions_.size(); ++i) {
    const AlertAction& a = actions_[i];
    auto button = std::make_shared<Button>(ButtonType::Custom);
    button->setTitle(a.title);
    bool bold = a.style == AlertActionStyle::Cancel || (preferred_ && *preferred_ == i);
    double size = sheet ? kSheetFontSize : 17;
    button->titleLabel()->setFont(Font::systemFont(size, bold ? FontWeight::Semibold : FontWeight::Regular));
    Color color = a.style == AlertActionStyle::Destructive ? destructiveColor() : root->tintColor();
    button->setTitleColor(color, ControlState::Normal);
    button->setTitleColor(Color::rgb(142, 142, 147), ControlState::Disabled);
    button->setBackgroundImage(Image::filled({1, 1}, Color::white(0.85)), ControlState::Highlighted);
    button->setAccessibilityLabel(a.title);
    button->setEnabled(a.enabled);
    button->addTarget(nullptr, [this, i](Control*) { actionTapped(i); }, ControlEvent::TouchUpInside);
    buttons_.push_back(button);
    (sheet && cancel && *cancel == i ? cancelBox_ : box_)->addSubview(button);
    // A hairline above each button in the box; two alert buttons share one and have one
    // between them.
    if (!(sheet && cancel && *cancel == i)) separators_.push_back(hairline(box_.get(), {}));
  }
  root->setNeedsLayout();
}

void AlertController::viewWillLayoutSubviews() {
  if (!box_) return;
  // Buttons take the tint of the window the alert shows in.
  for (size_t i = 0; i < buttons_.size() && i < actions_.size(); ++i)
    if (actions_[i].style != AlertActionStyle::Destructive)
      buttons_[i]->setTitleColor(view()->tintColor(), ControlState::Normal);
  if (style_ == AlertControllerStyle::Alert) layoutAlert();
  else layoutSheet();
}

void AlertController::layoutAlert() {
  View* root = view().get();
  double w = kAlertWidth, inner = w - 2 * kAlertPadding;
  double y = kAlertTop;
  bool header = false;
  if (titleLabel_) {
    Size s = titleLabel_->sizeThatFits({inner, 0});
    titleLabel_->setFrame({kAlertPadding, y, inner, s.height});
    y += s.height;
    header = true;
  }
  if (messageLabel_) {
    if (header) y += 4;
    Size s = messageLabel_->sizeThatFits({inner, 0});
    messageLabel_->setFrame({kAlertPadding, y, inner, s.height});
    y += s.height;
    header = true;
  }
  for (size_t i = 0; i < textFields_.size(); ++i) {
    y += i == 0 ? (header ? 12 : 0) : kFieldGap;
    header = true;
    textFields_[i]->setFrame({kAlertPadding, y, inner, kFieldHeight});
    y += kFieldHeight;
  }
  y += header ? kAlertBottom : 0;

  // Two actions side by side (cancel on the left), otherwise a column with cancel last.
  std::vector<size_t> order;
  for (size_t i = 0; i < actions_.size(); ++i)
    if (actions_[i].style != AlertActionStyle::Cancel) order.push_back(i);
  for (size_t i = 0; i < actions_.size(); ++i)
    if (actions_[i].style == AlertActionStyle::Cancel) {
      if (actions_.size() == 2) order.insert(order.begin(), i);
      else order.push_back(i);
    }
  if (actions_.size() == 2) {
    double half = w / 2;
    separators_[0]->setFrame({0, y, w, 0.5});
    separators_[1]->setFrame({half - 0.25, y, 0.5, kAlertButtonHeight});
    for (size_t k = 0; k < 2; ++k) buttons_[order[k]]->setFrame({half * double(k), y, half, kAlertButtonHeight});
    y += kAlertButtonHeight;
  } else {
    for (size_t k = 0; k < order.size(); ++k) {
      separators_[k]->setFrame({0, y, w, 0.5});
      buttons_[order[k]]->setFrame({0, y, w, kAlertButtonHeight});
      y += kAlertButtonHeight;
    }
  }
  Rect b = root->bounds();
  box_->setFrame({std::round((b.width() - w) / 2), std::round((b.height() - y) / 2), w, y});
}

void AlertController::layoutSheet() {
  View* root = view().get();
  Rect b = root->bounds();
  double w = b.width() - 2 * kSheetMargin, inner = w - 2 * kAlertPadding;
  double y = 0;
  bool header = titleLabel_ || messageLabel_;
  if (header) {
    y = kSheetHeaderPadding;
    if (titleLabel_) {
      Size s = titleLabel_->sizeThatFits({inner, 0});
      titleLabel_->setFrame({kAlertPadding, y, inner, s.height});
      y += s.height;
    }
    if (messageLabel_) {
      if (titleLabel_) y += 4;
      Size s = messageLabel_->sizeThatFits({inner, 0});
      messageLabel_->setFrame({kAlertPadding, y, inner, s.height});
      y += s.height;
    }
    y += kSheetHeaderPadding;
  }
  size_t k = 0;
  std::optional<size_t> cancel;
  for (size_t i = 0; i < actions_.size(); ++i) {
    if (actions_[i].style == AlertActionStyle::Cancel) {
      cancel = i;
      continue;
    }
    separators_[k]->setFrame({0, y, w, 0.5});
    separators_[k]->setHidden(k == 0 && !header);
    ++k;
    buttons_[i]->setFrame({0, y, w, kSheetButtonHeight});
    y += kSheetButtonHeight;
  }
  double bottom = b.height() - kSheetMargin;
  if (cancel && cancelBox_) {
    cancelBox_->setFrame({kSheetMargin, bottom - kSheetButtonHeight, w, kSheetButtonHeight});
    buttons_[*cancel]->setFrame({0, 0, w, kSheetButtonHeight});
    bottom -= kSheetButtonHeight + kSheetMargin;
  }
  box_->setHidden(y == 0);
  box_->setFrame({kSheetMargin, bottom - y, w, y});
}

// --- Actions ---

void AlertController::actionTapped(size_t index) {
  if (acting_ || index >= actions_.size() || !actions_[index].enabled) return;
  acting_ = true;
  AlertAction action = actions_[index];
  auto self = shared_from_this();
  // The alert goes first; the handler then sees the screen under it.
  dismissViewController(true, [self, action] {
    if (action.handler) action.handler(action);
  });
}

void AlertController::backgroundTapped() {
  if (style_ != AlertControllerStyle::ActionSheet) return;
  for (size_t i = 0; i < actions_.size(); ++i)
    if (actions_[i].style == AlertActionStyle::Cancel) return actionTapped(i);
}

// --- Transition ---

void AlertController::animatePresentationTransition(bool presenting, View& view, const Rect& frame,
                                                    std::function<void()> completion) {
  View* root = &view;
  View* box = box_.get();
  View* cancelBox = cancelBox_.get();
  bool sheet = style_ == AlertControllerStyle::ActionSheet;
  root->setFrame(frame);
  if (presenting) {
    acting_ = false;
    root->layoutIfNeeded();
    View::performWithoutAnimation([&] {
      root->setAlpha(0);
      if (sheet) {
        // The sheet rises from below the screen while the dimming fades in.
        double drop = frame.height() - (box ? box->frame().minY() : frame.height());
        if (box) box->setTransform(AffineTransform::translation(0, drop));
        if (cancelBox) cancelBox->setTransform(AffineTransform::translation(0, drop));
      } else if (box) {
        box->setTransform(AffineTransform::scale(kPresentScale, kPresentScale));
      }
    });
  }
  double drop = sheet && box ? frame.height() - box->frame().minY() : 0;
  View::animate(
      kFadeDuration, 0, AnimationOption::CurveEaseOut,
      [=] {
        root->setAlpha(presenting ? 1 : 0);
        if (sheet) {
          AffineTransform t = presenting ? AffineTransform{} : AffineTransform::translation(0, drop);
          if (box) box->setTransform(t);
          if (cancelBox) cancelBox->setTransform(t);
        } else if (box) {
          box->setTransform(AffineTransform{});
        }
      },
      // The alert may be gone by the end (its presenter dismissed while it faded in).
      [completion = std::move(completion), root = Weak<View>(root), box = Weak<View>(box),
       cancelBox = Weak<View>(cancelBox)](bool) {
        // Back to rest, so that the alert can be presented again.
        View::performWithoutAnimation([&] {
          if (View* v = root.get()) v->setAlpha(1);
          if (View* v = box.get()) v->setTransform({});
          if (View* v = cancelBox.get()) v->setTransform({});
        });
        completion();
      });
}

}  // namespace kit
