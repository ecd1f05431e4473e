#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "kit/core/Geometry.h"
#include "kit/core/LookInput.h"

namespace kit {

class Responder;
class Timer;
class Window;

// Turns desktop input into what a phone gets: the mouse into touches, the wheel into a short
// drag of the scroll view under the pointer, keys and input-method text into the first
// responder's keyboard input, clicks on the software keyboard panel into typing. Positions are
// screen points. The windowed host feeds it from SDL events; tests call it directly.
class HostInput {
 public:
  // `window` answers the window that receives input (it may change while the app runs).
  explicit HostInput(std::function<Window*()> window);
  ~HostInput();
  HostInput(const HostInput&) = delete;
  HostInput& operator=(const HostInput&) = delete;

  // Touch ids: the mouse is finger 1; a pinch adds finger 2 mirrored around the press point;
  // the wheel's drag is finger 3.
  static constexpr int kMouseTouch = 1;
  static constexpr int kMirrorTouch = 2;
  static constexpr int kWheelTouch = 3;
  // Points a wheel notch scrolls, and the pause after which the wheel's drag lifts.
  static constexpr double kWheelStep = 40;
  static constexpr double kWheelLiftDelay = 0.15;
  // Half the distance between the fingers when a pinch starts.
  static constexpr double kPinchStartOffset = 30;

  // Left button: one finger; with `pinch` (Ctrl held), two fingers mirrored around the
  // press point, the mouse moving one of them. A click on the status bar scrolls the
  // front-most scroll view to the top, as a tap there does on the phone; a click on the
  // keyboard panel types its key, or works its shift, "123" (digits and symbols, "ABC" back)
  // or language key ("中": Simplified Chinese, "英": English).
  void pointerDown(Point p, bool pinch);
  void pointerMoved(Point p);
  void pointerUp(Point p);
  bool isPointerDown() const { return mode_ != Mode::None; }
  // Focus lost: every touch in progress is cancelled.
  void cancelTouches();
  // Wheel notches (y > 0: away from the user, showing what is above; x > 0: to the right).
  void wheel(Point p, double notchesX, double notchesY);

  // The look button (the right mouse button) and the arrow keys turn the head in panoramas on
  // the desktop: they go to LookInput::shared(), never to the views. Arrows that a text
  // control would take are left to it.
  void lookDown(Point p);
  void lookMoved(Point p);
  void lookUp(Point p);
  bool isLooking() const { return looking_; }
  void arrowKey(LookInput::Arrow arrow, bool held);

  // Text from the keyboard or a finished input-method composition.
  void textInput(const std::string& text);
  // The input method's composition in progress; empty ends it.
  void textEditing(const std::string& composition);
  // Both tell the keyboard's primary language from what is typed, as a phone's keyboard
  // reports its own: an input method composing Chinese (Chinese in its composition or in what
  // it commits) is "zh-Hans", Latin letters typed straight in (no composition before them) are
  // "en-US"; digits, symbols and Latin letters of a composition (pinyin) change nothing.
  // The software keyboard's language key switches it too.
  bool isComposing() const { return composing_; }
  // Backspace and Return go to the keyboard's responder. Space and Escape go to the screen on
  // top (Window::sendKeyCommand) unless a text control takes text: Space is then typed (it
  // arrives as text input) and Escape does nothing.
  enum class Key { Backspace, Return, Escape, Space };
  void key(Key key);
  // Ctrl+V: the general pasteboard's text into the text control being edited, as one edit
  // (Responder::paste). Nothing while composing or when the pasteboard is empty.
  void paste();

  // The remote control's buttons on the desktop: the media keys and their stand-ins (see the
  // README's desktop controls), as remote-control events of the application. Play/pause, next
  // and previous act when pressed; a seek lasts from press to release (begin and end events;
  // the other seek key, or focus lost, ends it too). `typingKey`: a key that also types (a
  // letter, Shift+arrow), which a text control taking text keeps.
  enum class MediaKey { PlayPause, Next, Previous, SeekBackward, SeekForward };
  void mediaKey(MediaKey key, bool down, bool typingKey = false);
  bool isSeeking() const { return seeking_.has_value(); }
  // The volume buttons: SystemVolume steps up or down (`typingKey` as above, for + and -).
  void volumeKey(bool up, bool typingKey = false);

  // The rotate key (Ctrl+R in the window): turns the simulated phone from portrait to
  // landscape with its home button on the right (the interface's landscape right) and back;
  // from any other orientation it goes to portrait. A touch in progress is cancelled first.
  void rotateDevice();

  // The responder that keyboard input goes to (the shown window's first responder, else the key
  // window's), and whether it takes text (the host starts and stops text input with it).
  Responder* keyboardResponder() const;
  bool wantsTextInput() const;
  // Where the text being edited is, for placing the input method's candidate window.
  std::optional<Rect> textInputRect() const;

 private:
  enum class Mode { None, Touch, Pinch, KeyboardPanel, StatusBar };
  void send(int id, int phase, Point p);
  void reportLanguage(const std::string& text, bool composition);
  void liftWheel();
  static void scrollToTop(Window* w);
  std::function<Window*()> window_;
  Mode mode_ = Mode::None;
  Point pinchCenter_;
  bool wheelDown_ = false;
  Point wheelPoint_;
  std::shared_ptr<Timer> wheelTimer_;
  bool composing_ = false;
  bool composedBefore_ = false;  // a composition ran since the last text came in
  bool looking_ = false;
  Point lookPoint_;
  std::optional<MediaKey> seeking_;
  void endSeeking();
};

}  // namespace kit
