#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kit/core/Geometry.h"
#include "kit/render/Color.h"
#include "kit/ui/TextInput.h"

class PXMTimerLabel;

namespace kit {
class Button;
class LayoutConstraint;
class TextField;
class View;
}  // namespace kit

// What the login, registration and password-recovery screens share: their colours and texts,
// the icon buttons of their fields, the input filters chosen by a field's tag, and the pieces
// their views are built from. Main thread only.
namespace PXMAccountForm {

// Field tags that choose the input filter.
inline constexpr int kPhoneTag = 10;
inline constexpr int kCodeTag = 20;
inline constexpr int kPasswordTag = 100;
inline constexpr size_t kMaxPhoneLength = 11;  // UTF-16 units
inline constexpr size_t kMaxCodeLength = 6;
inline constexpr size_t kMaxPasswordLength = 16;  // what the filter lets in
inline constexpr const char* kPasswordPattern = "^[A-Za-z0-9]+";
// What the submit checks and the button rules ask for.
inline constexpr size_t kPhoneLength = 11;
inline constexpr size_t kCodeLength = 6;
inline constexpr size_t kMinPasswordLength = 6;
inline constexpr size_t kMaxSubmitPasswordLength = 20;

inline constexpr const char* kPasswordRuleText = "请输入6-16位字母/数字";
inline constexpr const char* kBadPhoneText = "电话号码不合法";
inline constexpr const char* kCodeSentText = "获取验证码成功";
inline constexpr const char* kGetCodeTitle = "获取验证码";
inline constexpr const char* kRegetCodeTitle = "重新获取";
inline constexpr const char* kCountdownFormat = "ss秒后重新获取";
inline constexpr double kCountdownSeconds = 60;
inline constexpr double kShakeDuration = 0.1;

// User-defaults keys of a countdown left behind: its seconds left (a double) and when it was
// left (PXMTimeStamp::getCurrentTimeStamp).
inline constexpr const char* kVertifyCodeTimeTipKey = "kVertifyCodeTimeTipKey";
inline constexpr const char* kVertifyCodeTimeStampKey = "kVertifyCodeTimeStampKey";

inline constexpr const char* kShowPasswordNormalImage = "account_btn_show_nor";
inline constexpr const char* kShowPasswordSelectedImage = "account_btn_show_sel";
inline constexpr const char* kPhoneIconNormal = "account_icon_phone_nor";
inline constexpr const char* kPhoneIconSelected = "account_icon_phone_sel";
inline constexpr const char* kLockIconNormal = "account_icon_lock_nor";
inline constexpr const char* kLockIconSelected = "account_icon_lock_sel";
inline constexpr const char* kNoteIconNormal = "account_icon_note_nor";
inline constexpr const char* kNoteIconSelected = "account_icon_note_sel";

// Button backgrounds: orange while the form may be sent, grey otherwise.
const kit::Color& enabledOrange();
const kit::Color& disabledGrey();
// Separator lines: grey while their field is empty and not edited, darker while it is.
const kit::Color& lineIdle();
const kit::Color& lineActive();
// The code button's title: blue when it may be tapped, grey otherwise.
const kit::Color& codeBlue();
const kit::Color& codeGrey();
// The "注册" bar button's orange.
const kit::Color& registerOrange();

// A button showing `normalImage`, and `selectedImage` while selected, (0, 0, the first
// image's width + 7, its height), not tinted when highlighted: the left icon of a field.
std::shared_ptr<kit::Button> iconButton(const std::string& normalImage,
                                        const std::string& selectedImage);
// The show-password button with the eye images.
std::shared_ptr<kit::Button> showPasswordButton(double width, double height);

// The text `field` would hold after `replacement` replaces `range` (UTF-16 units).
std::string changedText(const kit::TextField& field, kit::TextRange range,
                        const std::string& replacement);
// Whether the filter of a field with `tag` lets `result` in, and whether a refusal is toasted.
struct FilterAnswer {
  bool accepted = true;
  bool toast = false;
};
FilterAnswer filter(int tag, const std::string& result);

// Seconds of a countdown left behind that are still to run after `elapsedWholeSeconds`.
double secondsLeftAfter(double storedSecondsLeft, double elapsedWholeSeconds);
// Whole seconds between the stored time stamp text and now; nullopt without a stamp.
std::optional<double> wholeSecondsSinceStamp(const std::optional<std::string>& stamp);
// Stores a countdown's seconds left and the time it was left.
void storeCountdown(double secondsLeft);

// --- Pieces of the forms ---
// A field of the account forms: 15-point text, a placeholder, no border, the tag.
std::shared_ptr<kit::TextField> makeField(const std::string& placeholder, int tag);
// A separator line under a field.
std::shared_ptr<kit::View> makeLine();
// The forms' main button: white title on the grey of a disabled form, rounded corners.
std::shared_ptr<kit::Button> makeMainButton(const std::string& title);
// One row of a form: a field with its line below and, at its right end, an optional view of
// a fixed size (the code button).
struct Row {
  std::shared_ptr<kit::TextField> field;
  std::shared_ptr<kit::View> line;
  std::shared_ptr<kit::LayoutConstraint>* lineHeight = nullptr;  // set to the line's height
  std::shared_ptr<kit::View> trailing;
  kit::Size trailingSize;
};
inline constexpr double kSideMargin = 30;
inline constexpr double kFieldHeight = 44;
inline constexpr double kRowGap = 10;
// The lines' height as the rows are built; each screen thins them to kHairline once loaded.
inline constexpr double kSceneLineHeight = 1;
inline constexpr double kHairline = 0.5;
// Adds the rows to `root` and lays them out from `top` down, 30 points from both sides, 10
// points between a line and the next field. Answers the last line (null without rows).
kit::View* layoutRows(kit::View& root, const std::vector<Row>& rows, double top);
// Places `view` `gap` points below `above`, 30 points from both sides, `height` high.
void placeBelow(kit::View& root, kit::View& view, kit::View& above, double gap, double height);

// Sets the form button's enabled state and its background.
void setFormButtonEnabled(kit::Button& button, bool enabled);

// A field's look while it is edited: its line darker and its icon selected (only while it is
// the first responder); once editing ends with an empty text, both go back.
void fieldDidBeginEditing(kit::TextField& field, kit::View& line);
void fieldDidEndEditing(kit::TextField& field, kit::View& line);
// The tag filter of a change, with its toast on a refused password character.
bool shouldChange(kit::TextField& field, kit::TextRange range, const std::string& replacement);

// The form that the registration and password-recovery screens share: a phone, a code and a
// password field with their lines, the code button with its countdown label on it, and the
// submit button. It holds the screen's views without owning them.
struct CodeForm {
  kit::TextField* phone = nullptr;
  kit::TextField* code = nullptr;
  kit::TextField* password = nullptr;
  kit::View* phoneLine = nullptr;
  kit::View* codeLine = nullptr;
  kit::View* passwordLine = nullptr;
  kit::Button* codeButton = nullptr;
  kit::Button* submit = nullptr;
  PXMTimerLabel* timer = nullptr;

  kit::View* lineOf(const kit::TextField* field) const;
  // The submit button: orange with a valid phone number, a password of six characters or more
  // and a code of exactly six; grey otherwise.
  void judgeSubmit() const;
  // After an edit of the phone field, unless a code's countdown runs: the code button is
  // enabled with a blue title for a valid number of exactly 11 characters; otherwise only its
  // title turns grey.
  void judgeCodeButton(bool countdownRuns) const;
  // The submit check's fields: 11 phone characters, a code, 6 to 20 password characters. The
  // first that fails shakes (when it is on screen); answers whether all passed.
  bool checkFields() const;
  // The label on the button, reset and counting down `seconds` through the countdown format;
  // the button's own title is cleared.
  void startCountdown(double seconds) const;
  // The end of a countdown: the button enabled with a blue "重新获取", the label off it.
  void endCountdown() const;
  // The screen disappears: when a countdown runs, its seconds left and the time are stored;
  // the label leaves the button either way. Answers whether a countdown was left behind.
  bool leave(bool countdownRuns) const;
  // The screen is back after leave() answered true: the seconds still to run restart the
  // countdown (the button disabled), or, when none are left, the countdown ends. Answers
  // whether a countdown runs again.
  bool resume() const;
};

}  // namespace PXMAccountForm
