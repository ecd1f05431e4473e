#pragma once

#include <memory>
#include <string>

#include "kit/core/Geometry.h"
#include "kit/core/Object.h"

namespace kit {

class Responder;
class Timer;

// Keyboard notifications and their user-info keys, with the platform's names. The frames are
// kit::Rect in screen coordinates, the duration a double, the curve an int, "is local" a bool.
inline constexpr const char* kKeyboardWillShowNotification = "UIKeyboardWillShowNotification";
inline constexpr const char* kKeyboardDidShowNotification = "UIKeyboardDidShowNotification";
inline constexpr const char* kKeyboardWillHideNotification = "UIKeyboardWillHideNotification";
inline constexpr const char* kKeyboardDidHideNotification = "UIKeyboardDidHideNotification";
inline constexpr const char* kKeyboardWillChangeFrameNotification =
    "UIKeyboardWillChangeFrameNotification";
inline constexpr const char* kKeyboardDidChangeFrameNotification =
    "UIKeyboardDidChangeFrameNotification";
inline constexpr const char* kKeyboardFrameBeginUserInfoKey = "UIKeyboardFrameBeginUserInfoKey";
inline constexpr const char* kKeyboardFrameEndUserInfoKey = "UIKeyboardFrameEndUserInfoKey";
inline constexpr const char* kKeyboardAnimationDurationUserInfoKey =
    "UIKeyboardAnimationDurationUserInfoKey";
inline constexpr const char* kKeyboardAnimationCurveUserInfoKey =
    "UIKeyboardAnimationCurveUserInfoKey";
inline constexpr const char* kKeyboardIsLocalUserInfoKey = "UIKeyboardIsLocalUserInfoKey";
// Posted (object null) when the input language changes.
inline constexpr const char* kTextInputCurrentInputModeDidChangeNotification =
    "UITextInputCurrentInputModeDidChangeNotification";

// The input languages the desktop tells apart: Simplified Chinese (an input method composing
// Chinese, or the software keyboard's language key) and English (plain Latin typing).
inline constexpr const char* kChineseInputLanguage = "zh-Hans";
inline constexpr const char* kEnglishInputLanguage = "en-US";

// The keyboard's input mode; `primaryLanguage` is a BCP 47 tag such as "en-US" or "zh-Hans".
struct TextInputMode {
  std::string primaryLanguage = kEnglishInputLanguage;
};

// The phone's on-screen keyboard, modelled (the host draws the area it reports). It shows when
// a text input becomes first responder and hides when the last one ends editing, posting the
// platform's notifications: will-change-frame then will-show (will-hide) at once, and
// did-show (did-hide) then did-change-frame once its slide of kAnimationDuration seconds on the
// clock is over. Focus moving from one input to another keeps it up without any
// notification, as its frame does not change. Main thread only.
class Keyboard : public Object {
 public:
  static constexpr double kAnimationDuration = 0.25;
  static constexpr int kAnimationCurve = 7;  // the keyboard's own curve, passed through as is

  static Keyboard& shared();

  bool isVisible() const { return visible_; }
  // Where the keyboard is (or is going to) in screen coordinates; the hidden frame lies just
  // below the screen.
  Rect frame() const;
  // Where it is drawn now: between the two frames while it slides.
  Rect presentationFrame() const;
  // The keyboard's height for a screen width: 226 on 414-point-wide phones, 216 otherwise.
  static double heightForScreenWidth(double width);
  // The shown and hidden frames for the current main screen.
  static Rect shownFrame();
  static Rect hiddenFrame();

  const TextInputMode& currentInputMode() const { return mode_; }
  // Set by the host from its input method's typing and by the software keyboard's language
  // key (and by tests); posts the input-mode notification on change.
  void setPrimaryLanguage(const std::string& language);

  // The software keyboard's own state, which its keys change: the letters or the digits and
  // symbols ("123"), and shift, which puts the next letter in upper case. Both go back to
  // lower-case letters when the keyboard hides.
  enum class SoftLayout { Letters, Numbers };
  SoftLayout softLayout() const { return softLayout_; }
  void setSoftLayout(SoftLayout layout);
  bool isShifted() const { return shifted_; }
  void setShifted(bool shifted);
  // Changes whenever what the software keyboard shows changes (its layout, shift, language).
  unsigned softKeysSerial() const { return softKeysSerial_; }

  // The input the keyboard types into while it is shown (null when hidden).
  Responder* client() const { return client_.get(); }

  // --- For text inputs ---
  // An input became first responder: shows the keyboard unless it is up already.
  void inputDidBeginEditing(Responder* input);
  // An input stopped being first responder: hides the keyboard, unless this happens inside a
  // focus change and another input begins editing before the change ends.
  void inputDidEndEditing(Responder* input);
  // An input is going away: forgets it without notifications.
  void inputDestroyed(Responder* input);
  // The interface turned: a shown keyboard moves to the bottom of the new bounds at once,
  // posting the frame-change notifications (will, then did) with the old and new frames.
  void interfaceDidRotate();
  // Brackets a becomeFirstResponder call of a text input, so that the previous input's end
  // and the new input's begin make no hide/show pair.
  class FocusChange {
   public:
    FocusChange();
    ~FocusChange();
    FocusChange(const FocusChange&) = delete;
    FocusChange& operator=(const FocusChange&) = delete;
  };

  // Hidden, no client, English, nothing pending (between tests).
  void reset();

 private:
  Keyboard() = default;
  void show();
  void hide();
  void transition(bool show);
  void post(const char* name, const Rect& begin, const Rect& end);
  void finishPending();

  bool visible_ = false;
  Rect frame_;  // end frame of the last transition; empty before the first one
  Rect from_;   // start frame of the last transition
  double transitionStart_ = -1e9;
  Weak<Responder> client_;
  TextInputMode mode_;
  SoftLayout softLayout_ = SoftLayout::Letters;
  bool shifted_ = false;
  unsigned softKeysSerial_ = 0;
  int focusChangeDepth_ = 0;
  bool hidePending_ = false;
  std::shared_ptr<Timer> didTimer_;
  // The did-notifications of the transition in flight (posted by its timer, or at once when a
  // new transition starts first, so that will/did always come in pairs).
  bool didPending_ = false;
  unsigned generation_ = 0;
  bool didShow_ = false;
  Rect didBegin_, didEnd_;
};

}  // namespace kit
