#include "kit/ui/Keyboard.h"

#include <algorithm>

#include "kit/core/Clock.h"
#include "kit/core/NotificationCenter.h"
#include "kit/core/RunLoop.h"
#include "kit/ui/Animation.h"
#include "kit/ui/Responder.h"
#include "kit/ui/Screen.h"
#include "kit/ui/View.h"

namespace kit {

Keyboard& Keyboard::shared() {
  static Keyboard* keyboard = new Keyboard();  // never destroyed: inputs may outlive statics
  return *keyboard;
}

double Keyboard::heightForScreenWidth(double width) {
  return width == 414 ? 226 : 216;
}

Rect Keyboard::shownFrame() {
  Rect screen = Screen::main().bounds();
  double h = heightForScreenWidth(screen.width());
  return {0, screen.height() - h, screen.width(), h};
}

Rect Keyboard::hiddenFrame() {
  Rect screen = Screen::main().bounds();
  return {0, screen.height(), screen.width(), heightForScreenWidth(screen.width())};
}

Rect Keyboard::frame() const {
  if (frame_.isEmpty()) return hiddenFrame();
  return frame_;
}

Rect Keyboard::presentationFrame() const {
  Rect to = frame();
  double t = (clock().now() - transitionStart_) / kAnimationDuration;
  if (t >= 1 || from_.isEmpty()) return to;
  double e = Animator::ease(AnimationOption::CurveEaseInOut, std::clamp(t, 0.0, 1.0));
  auto mix = [e](double a, double b) { return a + (b - a) * e; };
  return {mix(from_.x(), to.x()), mix(from_.y(), to.y()), mix(from_.width(), to.width()),
          mix(from_.height(), to.height())};
}

void Keyboard::setPrimaryLanguage(const std::string& language) {
  if (language == mode_.primaryLanguage) return;
  mode_.primaryLanguage = language;
  ++softKeysSerial_;
  NotificationCenter::defaultCenter().post(kTextInputCurrentInputModeDidChangeNotification);
}

void Keyboard::setSoftLayout(SoftLayout layout) {
  if (layout == softLayout_) return;
  softLayout_ = layout;
  shifted_ = false;
  ++softKeysSerial_;
}

void Keyboard::setShifted(bool shifted) {
  if (shifted == shifted_) return;
  shifted_ = shifted;
  ++softKeysSerial_;
}

void Keyboard::post(const char* name, const Rect& begin, const Rect& end) {
  NotificationCenter::defaultCenter().post(
      name, nullptr,
      {{kKeyboardFrameBeginUserInfoKey, begin},
       {kKeyboardFrameEndUserInfoKey, end},
       {kKeyboardAnimationDurationUserInfoKey, kAnimationDuration},
       {kKeyboardAnimationCurveUserInfoKey, kAnimationCurve},
       {kKeyboardIsLocalUserInfoKey, true}});
}

void Keyboard::finishPending() {
  if (didTimer_) {
    didTimer_->invalidate();
    didTimer_.reset();
  }
  if (!didPending_) return;
  didPending_ = false;
  Rect begin = didBegin_, end = didEnd_;
  post(didShow_ ? kKeyboardDidShowNotification : kKeyboardDidHideNotification, begin, end);
  post(kKeyboardDidChangeFrameNotification, begin, end);
}

void Keyboard::show() {
  if (!visible_) transition(true);
}

void Keyboard::hide() {
  if (visible_) transition(false);
}

void Keyboard::transition(bool show) {
  finishPending();
  Rect begin = show ? hiddenFrame() : frame(), end = show ? shownFrame() : hiddenFrame();
  begin.size.width = end.width();  // a rotation since showing changes the width
  visible_ = show;
  if (!show) {
    client_.reset();
    setSoftLayout(SoftLayout::Letters);
    setShifted(false);
  }
  from_ = begin;
  frame_ = end;
  transitionStart_ = clock().now();
  didPending_ = true;
  didShow_ = show;
  didBegin_ = begin;
  didEnd_ = end;
  unsigned generation = ++generation_;
  // Observers of the will-notifications often animate their views alongside.
  post(kKeyboardWillChangeFrameNotification, begin, end);
  post(show ? kKeyboardWillShowNotification : kKeyboardWillHideNotification, begin, end);
  if (generation != generation_ || !didPending_) return;  // an observer started another transition
  didTimer_ = Timer::create(clock().now() + kAnimationDuration, 0, false, [this](Timer&) {
    didTimer_.reset();
    finishPending();
  });
  RunLoop::main().addTimer(didTimer_, RunLoopMode::Common);
}

void Keyboard::inputDidBeginEditing(Responder* input) {
  client_.reset(input);
  hidePending_ = false;
  show();
}

void Keyboard::inputDidEndEditing(Responder* input) {
  if (client_.get() && client_.get() != input) return;  // another input has the keyboard already
  if (focusChangeDepth_ > 0) {
    hidePending_ = true;
    return;
  }
  hide();
}

void Keyboard::inputDestroyed(Responder* input) {
  if (client_.get() != input && client_.get()) return;
  client_.reset();
  if (!visible_) return;
  // Quietly: notifying observers from a destructor would call into half-destroyed objects.
  visible_ = false;
  if (didTimer_) didTimer_->invalidate();
  didTimer_.reset();
  didPending_ = false;
  hidePending_ = false;
  from_ = frame_ = hiddenFrame();
  setSoftLayout(SoftLayout::Letters);
  setShifted(false);
}

void Keyboard::interfaceDidRotate() {
  if (!visible_) {
    from_ = frame_ = Rect();  // the hidden frame follows the screen
    return;
  }
  finishPending();
  Rect begin = frame_, end = shownFrame();
  if (begin == end) return;
  from_ = frame_ = end;
  post(kKeyboardWillChangeFrameNotification, begin, end);
  post(kKeyboardDidChangeFrameNotification, begin, end);
}

Keyboard::FocusChange::FocusChange() {
  ++Keyboard::shared().focusChangeDepth_;
}

Keyboard::FocusChange::~FocusChange() {
  Keyboard& k = Keyboard::shared();
  if (--k.focusChangeDepth_ > 0 || !k.hidePending_) return;
  k.hidePending_ = false;
  k.hide();
}

void Keyboard::reset() {
  if (didTimer_) didTimer_->invalidate();
  didTimer_.reset();
  visible_ = false;
  frame_ = from_ = Rect{};
  transitionStart_ = -1e9;
  client_.reset();
  mode_ = TextInputMode{};
  softLayout_ = SoftLayout::Letters;
  shifted_ = false;
  ++softKeysSerial_;
  focusChangeDepth_ = 0;
  hidePending_ = false;
  didPending_ = false;
}

}  // namespace kit
