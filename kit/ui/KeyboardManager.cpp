#include "kit/ui/KeyboardManager.h"

#include <algorithm>
#include <cmath>
#include <typeinfo>
#include <vector>

#include "kit/core/NotificationCenter.h"
#include "kit/core/RunLoop.h"
#include "kit/ui/GestureRecognizer.h"
#include "kit/ui/Keyboard.h"
#include "kit/ui/ScrollView.h"
#include "kit/ui/TextField.h"
#include "kit/ui/TextView.h"
#include "kit/ui/View.h"
#include "kit/ui/ViewController.h"
#include "kit/ui/Window.h"

namespace kit {

namespace {

std::unique_ptr<KeyboardManager>& sharedInstance() {
  static std::unique_ptr<KeyboardManager> instance;
  return instance;
}

bool isInTextInput(View* view) {
  for (View* v = view; v; v = v->superview())
    if (dynamic_cast<TextField*>(v) || dynamic_cast<TextView*>(v)) return true;
  return false;
}

// The controller whose view holds `view` most closely.
ViewController* controllerOf(View* view) {
  for (View* v = view; v; v = v->superview())
    if (ViewController* vc = v->viewController()) return vc;
  return nullptr;
}

double keyboardDuration(const Notification& note) {
  const double* d = note.info<double>(kKeyboardAnimationDurationUserInfoKey);
  return d ? *d : Keyboard::kAnimationDuration;
}

// Recognises a tap that starts outside every text input. It never keeps touches from their
// views and neither prevents nor is prevented by other recognisers, so the tap still does
// whatever it does where it lands.
class TouchOutsideRecognizer : public GestureRecognizer {
 public:
  bool canPrevent(GestureRecognizer*) const override { return false; }
  bool canBePreventedBy(GestureRecognizer*) const override { return false; }
  bool isDiscrete() const override { return true; }

  void touchesBegan(const std::vector<Touch*>& touches, Event* event) override {
    GestureRecognizer::touchesBegan(touches, event);
    for (Touch* t : touches) {
      if (isInTextInput(t->view())) {
        setState(GestureState::Failed);
        return;
      }
    }
    if (numberOfTouches() == int(touches.size())) start_ = touches.front()->windowLocation();
  }
  void touchesMoved(const std::vector<Touch*>& touches, Event* event) override {
    GestureRecognizer::touchesMoved(touches, event);
    for (Touch* t : touches) {
      Point p = t->windowLocation();
      if (std::hypot(p.x - start_.x, p.y - start_.y) > kAllowedMovement)
        setState(GestureState::Failed);
    }
  }
  void touchesEnded(const std::vector<Touch*>& touches, Event* event) override {
    GestureRecognizer::touchesEnded(touches, event);
    if (state() == GestureState::Possible) setState(GestureState::Ended);
  }
  void touchesCancelled(const std::vector<Touch*>& touches, Event* event) override {
    GestureRecognizer::touchesCancelled(touches, event);
    setState(GestureState::Failed);
  }

 private:
  static constexpr double kAllowedMovement = 10;
  Point start_;
};

}  // namespace

KeyboardManager& KeyboardManager::sharedManager() {
  auto& instance = sharedInstance();
  if (!instance) instance.reset(new KeyboardManager());
  return *instance;
}

void KeyboardManager::resetSharedManager() {
  sharedInstance().reset();
}

KeyboardManager::KeyboardManager() {
  observe();
}

KeyboardManager::~KeyboardManager() {
  NotificationCenter::defaultCenter().removeObserver(this);
  restore(0);
  removeResignRecognizer();
}

void KeyboardManager::observe() {
  auto& center = NotificationCenter::defaultCenter();
  // The frame change comes first for a show and a hide, and alone for a rotation.
  center.addObserver(this, kKeyboardWillChangeFrameNotification, nullptr,
                     [this](const Notification& note) {
                       Keyboard& keyboard = Keyboard::shared();
                       if (!keyboard.isVisible()) {
                         removeResignRecognizer();
                         restore(keyboardDuration(note));
                         return;
                       }
                       auto* field = dynamic_cast<View*>(keyboard.client());
                       if (!field) return;
                       installResignRecognizer(field->window());
                       const Rect* end = note.info<Rect>(kKeyboardFrameEndUserInfoKey);
                       adjust(field, end ? *end : keyboard.frame(), keyboardDuration(note));
                     });
  // Focus moving between inputs keeps the keyboard up without a frame change.
  auto focusMoved = [this](View* field) {
    Keyboard& keyboard = Keyboard::shared();
    if (!keyboard.isVisible() || !field) return;
    adjust(field, keyboard.frame(), Keyboard::kAnimationDuration);
  };
  center.addObserver(
      this, kTextFieldTextDidBeginEditingNotification, nullptr,
      [focusMoved](const Notification& note) {
        focusMoved(const_cast<TextField*>(static_cast<const TextField*>(note.object)));
      });
  center.addObserver(this, kTextViewTextDidBeginEditingNotification, nullptr,
                     [focusMoved](const Notification& note) {
                       focusMoved(const_cast<TextView*>(static_cast<const TextView*>(note.object)));
                     });
}

void KeyboardManager::setEnabled(bool enabled) {
  if (enabled_ == enabled) return;
  enabled_ = enabled;
  if (!enabled) {
    restore(0);
    return;
  }
  Keyboard& keyboard = Keyboard::shared();
  if (keyboard.isVisible()) adjust(dynamic_cast<View*>(keyboard.client()), keyboard.frame(), 0);
}

View* KeyboardManager::liftedView() const {
  if (View* v = liftedScreen_.get()) return v;
  return liftedScroll_.get();
}

bool KeyboardManager::isExempt(View* field) const {
  for (ViewController* vc = controllerOf(field); vc; vc = vc->parentViewController())
    if (noDistanceClasses_.count(std::type_index(typeid(*vc)))) return true;
  return false;
}

void KeyboardManager::adjust(View* field, const Rect& keyboard, double duration) {
  if (!enabled_) return;
  Window* window = field ? field->window() : nullptr;
  ViewController* vc = field ? controllerOf(field) : nullptr;
  if (!window || !vc || isExempt(field)) {
    restore(duration);
    return;
  }
  while (vc->parentViewController()) vc = vc->parentViewController();
  View* screen = vc->view().get();
  ScrollView* scroll = nullptr;
  for (View* v = field->superview(); v && v != screen->superview(); v = v->superview()) {
    if ((scroll = dynamic_cast<ScrollView*>(v))) break;
  }
  View* target = scroll ? static_cast<View*>(scroll) : screen;
  if (liftedView() && liftedView() != target) restore(duration);

  double keyboardTop = keyboard.y() - window->frame().y();
  Rect fieldRect = field->convertRectTo(field->bounds(), nullptr);
  double overlap = fieldRect.maxY() + distance_ - keyboardTop;

  if (scroll) {
    if (liftedScroll_.get() != scroll) {
      if (overlap <= 0) return;
      liftedScroll_.reset(scroll);
      scrollOffset_ = scroll->contentOffset();
      scrollInset_ = scroll->contentInset();
    }
    double current = scroll->contentOffset().y - scrollOffset_.y;
    double lift = std::max(0.0, current + overlap);
    // The content may not reach that far by itself: the part of the scroll view under the
    // keyboard becomes inset.
    Rect scrollRect = scroll->convertRectTo(scroll->bounds(), nullptr);
    EdgeInsets inset = scrollInset_;
    inset.bottom += std::max(0.0, scrollRect.maxY() - keyboardTop) + distance_;
    scroll->setContentInset(inset);
    Point offset{scroll->contentOffset().x, scrollOffset_.y + lift};
    View::animate(duration, 0, AnimationOption::BeginFromCurrentState,
                  [scroll, offset] { scroll->setContentOffset(offset); });
    return;
  }

  if (liftedScreen_.get() != screen) {
    if (overlap <= 0) return;
    liftedScreen_.reset(screen);
    screenFrame_ = screen->frame();
  }
  double current = screenFrame_.y() - screen->frame().y();
  double lift = std::max(0.0, current + overlap);
  if (lift == current) return;
  Rect frame = screenFrame_;
  frame.origin.y -= lift;
  View::animate(duration, 0, AnimationOption::BeginFromCurrentState,
                [screen, frame] { screen->setFrame(frame); });
}

void KeyboardManager::restore(double duration) {
  if (View* screen = liftedScreen_.get()) {
    Rect frame = screenFrame_;
    View::animate(duration, 0, AnimationOption::BeginFromCurrentState,
                  [screen, frame] { screen->setFrame(frame); });
  }
  liftedScreen_.reset();
  if (ScrollView* scroll = liftedScroll_.get()) {
    scroll->setContentInset(scrollInset_);
    Point offset = scrollOffset_;
    View::animate(duration, 0, AnimationOption::BeginFromCurrentState,
                  [scroll, offset] { scroll->setContentOffset(offset); });
  }
  liftedScroll_.reset();
}

void KeyboardManager::installResignRecognizer(Window* window) {
  if (!window || resignWindow_.get() == window) return;
  removeResignRecognizer();
  resignRecognizer_ = std::make_shared<TouchOutsideRecognizer>();
  resignRecognizer_->setCancelsTouchesInView(false);
  resignRecognizer_->addTarget([this](GestureRecognizer&) { resignOnTouchOutside(); }, this);
  window->addGestureRecognizer(resignRecognizer_);
  resignWindow_.reset(window);
}

void KeyboardManager::removeResignRecognizer() {
  if (Window* window = resignWindow_.get(); window && resignRecognizer_)
    window->removeGestureRecognizer(resignRecognizer_.get());
  resignWindow_.reset();
  resignRecognizer_.reset();
}

void KeyboardManager::resignOnTouchOutside() {
  if (!enabled_ || !resignOnTouchOutside_) return;
  // After the touch has been delivered: ending the editing puts the lifted screen back, and
  // the touched view must see its touch end where it began.
  Weak<KeyboardManager> self(this);
  RunLoop::main().post([self] {
    if (!self.get()) return;
    if (Responder* input = Keyboard::shared().client()) input->resignFirstResponder();
  });
}

}  // namespace kit
