#include "kit/host/HostInput.h"

#include "kit/core/Clock.h"
#include "kit/core/RunLoop.h"
#include "kit/core/Text.h"
#include "kit/host/ScreenRenderer.h"
#include "kit/media/SystemVolume.h"
#include "kit/ui/Application.h"
#include "kit/ui/Device.h"
#include "kit/ui/Keyboard.h"
#include "kit/ui/Pasteboard.h"
#include "kit/ui/ScrollView.h"
#include "kit/ui/Window.h"


namespace kit {

HostInput::HostInput(std::function<Window*()> window) : window_(std::move(window)) {}

HostInput::~HostInput() {
  if (wheelTimer_) wheelTimer_->invalidate();
}

void HostInput::send(int id, int phase, Point p) {
  if (Window* w = window_()) w->sendTouches({{id, TouchPhase(phase), p, id == kWheelTouch}});
}

void HostInput::pointerDown(Point p, bool pinch) {
  if (mode_ != Mode::None) return;
  if (wheelDown_) liftWheel();
  Window* w = window_();
  if (!w) return;
  // The keyboard panel lies over the app: a click there types instead of touching what is
  // underneath.
  if (auto panel = visibleKeyboardFrame(); panel && panel->contains(p)) {
    mode_ = Mode::KeyboardPanel;
    auto key = softKeyAt(*panel, p);
    if (!key) return;
    Keyboard& keyboard = Keyboard::shared();
    // The keys that change the keyboard itself work without anything to type into.
    switch (key->kind) {
      case SoftKey::Kind::Shift: keyboard.setShifted(!keyboard.isShifted()); return;
      case SoftKey::Kind::Mode:
        keyboard.setSoftLayout(keyboard.softLayout() == Keyboard::SoftLayout::Letters ? Keyboard::SoftLayout::Numbers
                                                                                       : Keyboard::SoftLayout::Letters);
        return;
      case SoftKey::Kind::Language:
        keyboard.setPrimaryLanguage(keyboard.currentInputMode().primaryLanguage == kChineseInputLanguage
                                        ? kEnglishInputLanguage
                                        : kChineseInputLanguage);
        return;
      default: break;
    }
    Responder* r = keyboardResponder();
    if (!r) return;
    switch (key->kind) {
      case SoftKey::Kind::Character:
        r->insertText(key->text);
        keyboard.setShifted(false);  // shift holds for one letter
        break;
      case SoftKey::Kind::Space: r->insertText(key->text); break;
      case SoftKey::Kind::Backspace: r->deleteBackward(); break;
      case SoftKey::Kind::Return: r->keyCommand("return"); break;
      default: break;
    }
    return;
  }
  if (p.y < kStatusBarHeight && !statusBarAppearance(*w).hidden) {
    mode_ = Mode::StatusBar;
    return;
  }
  if (pinch) {
    mode_ = Mode::Pinch;
    pinchCenter_ = p;
    w->sendTouches({{kMouseTouch, TouchPhase::Began, {p.x + kPinchStartOffset, p.y}},
                    {kMirrorTouch, TouchPhase::Began, {p.x - kPinchStartOffset, p.y}}});
  } else {
    mode_ = Mode::Touch;
    send(kMouseTouch, int(TouchPhase::Began), p);
  }
}

void HostInput::rotateDevice() {
  if (mode_ != Mode::None || wheelDown_) cancelTouches();
  Device& device = Device::current();
  device.setOrientation(device.orientation() == DeviceOrientation::Portrait ? DeviceOrientation::LandscapeLeft
                                                                             : DeviceOrientation::Portrait);
}

void HostInput::pointerMoved(Point p) {
  if (mode_ == Mode::Touch) {
    send(kMouseTouch, int(TouchPhase::Moved), p);
  } else if (mode_ == Mode::Pinch) {
    if (Window* w = window_()) {
      Point v{p.x - pinchCenter_.x + kPinchStartOffset, p.y - pinchCenter_.y};
      w->sendTouches({{kMouseTouch, TouchPhase::Moved, pinchCenter_ + v},
                      {kMirrorTouch, TouchPhase::Moved, pinchCenter_ - v}});
    }
  }
}

void HostInput::pointerUp(Point p) {
  Mode mode = mode_;
  mode_ = Mode::None;
  if (mode == Mode::Touch) {
    send(kMouseTouch, int(TouchPhase::Ended), p);
  } else if (mode == Mode::Pinch) {
    if (Window* w = window_()) {
      Point v{p.x - pinchCenter_.x + kPinchStartOffset, p.y - pinchCenter_.y};
      w->sendTouches({{kMouseTouch, TouchPhase::Ended, pinchCenter_ + v},
                      {kMirrorTouch, TouchPhase::Ended, pinchCenter_ - v}});
    }
  } else if (mode == Mode::StatusBar && p.y < kStatusBarHeight) {
    if (Window* w = window_()) scrollToTop(w);
  }
}

void HostInput::cancelTouches() {
  endSeeking();
  mode_ = Mode::None;
  looking_ = false;
  LookInput::shared().releaseAll();
  wheelDown_ = false;
  if (wheelTimer_) wheelTimer_->invalidate();
  wheelTimer_.reset();
  if (Window* w = window_()) w->cancelAllTouches();
}

namespace {
// The status bar tap: the front-most visible scroll view that agrees scrolls to its top.
bool scrollToTopIn(View* v) {
  if (v->isHidden() || v->alpha() <= 0.01) return false;
  const auto& subs = v->subviews();
  for (auto it = subs.rbegin(); it != subs.rend(); ++it)
    if (scrollToTopIn(it->get())) return true;
  auto* scroll = dynamic_cast<ScrollView*>(v);
  return scroll && scroll->scrollToTop();
}
}  // namespace

void HostInput::scrollToTop(Window* w) { scrollToTopIn(w); }

namespace {
// Whether a wheel at `p` has something to scroll: a scroll view under the pointer.
bool scrollsAt(Window* w, Point p) {
  View* hit = w->hitTest(w->convertPointFrom(p, nullptr), nullptr);
  for (View* v = hit; v; v = v->superview())
    if (auto* scroll = dynamic_cast<ScrollView*>(v); scroll && scroll->isScrollEnabled()) return true;
  return false;
}
}  // namespace

void HostInput::wheel(Point p, double notchesX, double notchesY) {
  if (mode_ != Mode::None) return;
  Window* w = window_();
  if (!w || (notchesX == 0 && notchesY == 0)) return;
  if (!wheelDown_) {
    // A view that scrolls its content itself gets the wheel as it is.
    View* hit = w->hitTest(w->convertPointFrom(p, nullptr), nullptr);
    for (View* v = hit; v; v = v->superview())
      if (v->wheel(v->convertPointFrom(p, nullptr), notchesX, notchesY)) return;
    if (!scrollsAt(w, p)) return;
    wheelDown_ = true;
    wheelPoint_ = p;
    send(kWheelTouch, int(TouchPhase::Began), p);
  }
  // The finger moves with the content: up the wheel, content (and finger) down.
  wheelPoint_ = {wheelPoint_.x - notchesX * kWheelStep, wheelPoint_.y + notchesY * kWheelStep};
  send(kWheelTouch, int(TouchPhase::Moved), wheelPoint_);
  if (wheelTimer_) wheelTimer_->invalidate();
  // In the common modes: a dragged scroll view puts the loop in the tracking mode.
  wheelTimer_ = Timer::create(clock().now() + kWheelLiftDelay, 0, false, [this](Timer&) { liftWheel(); });
  RunLoop::main().addTimer(wheelTimer_, RunLoopMode::Common);
}

void HostInput::liftWheel() {
  if (wheelTimer_) wheelTimer_->invalidate();
  wheelTimer_.reset();
  if (!wheelDown_) return;
  wheelDown_ = false;
  // A last report at rest first, so the lift carries no speed and the content stops where the
  // wheel left it instead of gliding on.
  send(kWheelTouch, int(TouchPhase::Moved), wheelPoint_);
  send(kWheelTouch, int(TouchPhase::Ended), wheelPoint_);
}

void HostInput::lookDown(Point p) {
  looking_ = true;
  lookPoint_ = p;
}

void HostInput::lookMoved(Point p) {
  if (!looking_) return;
  LookInput::shared().drag(p.x - lookPoint_.x, p.y - lookPoint_.y);
  lookPoint_ = p;
}

void HostInput::lookUp(Point p) {
  lookMoved(p);
  looking_ = false;
}

void HostInput::arrowKey(LookInput::Arrow arrow, bool held) {
  // A key let go always counts, so that none stays held.
  if (held && (composing_ || wantsTextInput())) return;
  LookInput::shared().setArrow(arrow, held);
}

Responder* HostInput::keyboardResponder() const {
  Responder* r = nullptr;
  if (Window* w = window_()) r = w->firstResponder();
  if (!r)
    if (Window* key = Application::shared().keyWindow()) r = key->firstResponder();
  return r;
}

bool HostInput::wantsTextInput() const {
  Responder* r = keyboardResponder();
  return r && r->canBecomeFirstResponder();
}

std::optional<Rect> HostInput::textInputRect() const {
  auto* view = dynamic_cast<View*>(keyboardResponder());
  if (!view || !view->window()) return std::nullopt;
  Rect r = view->convertRectTo(view->bounds(), nullptr);
  Rect f = view->window()->frame();
  return r.offsetBy(f.x(), f.y());
}

namespace {

// The writing a piece of typed text shows: Chinese (Han ideographs, bopomofo, CJK and
// full-width punctuation), Latin letters, or neither (digits, symbols, spaces, other scripts).
enum class Script { None, Latin, Chinese };

Script scriptOf(const std::string& text) {
  bool latin = false;
  for (char16_t u : toUtf16(text)) {
    if ((u >= 0x4E00 && u <= 0x9FFF) || (u >= 0x3400 && u <= 0x4DBF) || (u >= 0xF900 && u <= 0xFAFF) ||
        (u >= 0x3000 && u <= 0x303F) || (u >= 0x3100 && u <= 0x312F) || (u >= 0x31A0 && u <= 0x31BF) ||
        (u >= 0xFF01 && u <= 0xFF5E) ||
        (u >= 0xD840 && u <= 0xD8BF))  // high surrogates of the supplementary ideographic planes
      return Script::Chinese;
    if ((u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= 0xC0 && u <= 0x24F && u != 0xD7 && u != 0xF7))
      latin = true;
  }
  return latin ? Script::Latin : Script::None;
}

}  // namespace

void HostInput::reportLanguage(const std::string& text, bool composition) {
  switch (scriptOf(text)) {
    case Script::Chinese: Keyboard::shared().setPrimaryLanguage(kChineseInputLanguage); break;
    // Latin letters in a composition may be pinyin on its way to Chinese: only letters typed
    // straight in tell of a Latin keyboard.
    case Script::Latin:
      if (!composition && !composedBefore_) Keyboard::shared().setPrimaryLanguage(kEnglishInputLanguage);
      break;
    case Script::None: break;
  }
}

void HostInput::textInput(const std::string& text) {
  reportLanguage(text, false);
  composing_ = false;
  composedBefore_ = false;
  if (text.empty()) return;
  if (Responder* r = keyboardResponder()) r->insertText(text);
}

void HostInput::textEditing(const std::string& composition) {
  Responder* r = keyboardResponder();
  reportLanguage(composition, true);
  if (composition.empty()) {
    // The composition ended without text (cancelled, or its text arrives by textInput, which
    // some input methods send after clearing the composition): drop the marked text.
    if (composing_ && r) {
      r->setMarkedText("");
      r->unmarkText();
    }
    composing_ = false;
    return;
  }
  composing_ = true;
  composedBefore_ = true;
  if (r) r->setMarkedText(composition);
}

void HostInput::key(Key key) {
  // While composing, the input method uses these keys itself.
  if (composing_) return;
  if (key == Key::Space || key == Key::Escape) {
    if (wantsTextInput()) return;
    if (Window* w = window_()) w->sendKeyCommand(key == Key::Space ? kKeySpace : kKeyEscape);
    return;
  }
  Responder* r = keyboardResponder();
  if (!r) return;
  switch (key) {
    case Key::Backspace: r->deleteBackward(); break;
    case Key::Return: r->keyCommand("return"); break;
    case Key::Escape:
    case Key::Space: break;
  }
}

void HostInput::paste() {
  if (composing_) return;
  Responder* r = keyboardResponder();
  if (!r) return;
  std::string text = Pasteboard::general().string();
  if (!text.empty()) r->paste(text);
}

void HostInput::mediaKey(MediaKey key, bool down, bool typingKey) {
  Application& app = Application::shared();
  if (!down) {
    if (seeking_ == key) endSeeking();
    return;
  }
  if (typingKey && (composing_ || wantsTextInput())) return;
  switch (key) {
    case MediaKey::PlayPause: app.sendRemoteControlEvent(EventSubtype::RemoteControlTogglePlayPause); break;
    case MediaKey::Next: app.sendRemoteControlEvent(EventSubtype::RemoteControlNextTrack); break;
    case MediaKey::Previous: app.sendRemoteControlEvent(EventSubtype::RemoteControlPreviousTrack); break;
    case MediaKey::SeekBackward:
    case MediaKey::SeekForward:
      if (seeking_ == key) return;  // the key repeating while held
      endSeeking();
      seeking_ = key;
      app.sendRemoteControlEvent(key == MediaKey::SeekBackward ? EventSubtype::RemoteControlBeginSeekingBackward
                                                               : EventSubtype::RemoteControlBeginSeekingForward);
      break;
  }
}

void HostInput::endSeeking() {
  if (!seeking_) return;
  MediaKey key = *seeking_;
  seeking_.reset();
  Application::shared().sendRemoteControlEvent(key == MediaKey::SeekBackward
                                                   ? EventSubtype::RemoteControlEndSeekingBackward
                                                   : EventSubtype::RemoteControlEndSeekingForward);
}

void HostInput::volumeKey(bool up, bool typingKey) {
  if (typingKey && (composing_ || wantsTextInput())) return;
  SystemVolume::shared().pressVolumeButton(up);
}

}  // namespace kit
