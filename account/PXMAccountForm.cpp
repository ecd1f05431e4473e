/*
 * Supplies the building blocks of the account forms and the logic of the form that asks for a
 * code. A keystroke passes through shouldChange(), which works out the resulting text and lets the
 * field's tag pick the filter; the judge methods then set the buttons from the texts the fields
 * hold. A countdown outlives its screen through two user defaults: leave() writes the seconds left
 * with a time stamp, and resume() subtracts the time passed since. CodeForm holds plain pointers,
 * so the screen must keep the views alive while it is used.
 */
#include "account/PXMAccountForm.h"

#include <cmath>

#include "app/controls/PXMTimerLabel.h"
#include "app/controls/UIView+Extend.h"
#include "app/feedback/LoadingClass.h"
#include "util/CoBaseUtils.h"
#include "util/PXMTimeStamp.h"
#include "kit/core/Text.h"
#include "kit/core/UserDefaults.h"
#include "kit/render/Image.h"
#include "kit/ui/Button.h"
#include "kit/ui/LayoutConstraint.h"
#include "kit/ui/TextField.h"

namespace PXMAccountForm {

// Each colour here is a function-local static: it is built at the first call, whatever the order
// in which other files initialise, and the returned reference stays valid from then on.
const kit::Color& enabledOrange() {
  static const kit::Color c = kit::Color::rgb(255, 159, 56);
  return c;
}
const kit::Color& disabledGrey() {
  static const kit::Color c = kit::Color::rgb(208, 208, 208);
  return c;
}
const kit::Color& lineIdle() {
  static const kit::Color c = kit::Color::rgb(232, 232, 232);
  return c;
}
const kit::Color& lineActive() {
  static const kit::Color c = kit::Color::rgb(127, 127, 127);
  return c;
}
const kit::Color& codeBlue() {
  static const kit::Color c = kit::Color::rgb(55, 183, 247);
  return c;
}
const kit::Color& codeGrey() {
  static const kit::Color c = kit::Color::rgb(158, 158, 158);
  return c;
}
const kit::Color& registerOrange() {
  static const kit::Color c = kit::Color::rgb(254, 126, 0);
  return c;
}

std::shared_ptr<kit::Button> iconButton(const std::string& normalImage,
                                        const std::string& selectedImage) {
  auto normal = kit::Image::named(normalImage);
  // The button takes its size from the normal image alone: a 20 by 20 image gives a 27 by 20
  // button. A missing image counts as size zero, which leaves the button 7 wide and 0 high.
  const kit::Size size = normal ? normal->size() : kit::Size{};
  auto button = std::make_shared<kit::Button>(kit::Rect{0, 0, size.width + 7, size.height});
  button->setImage(normal, kit::ControlState::Normal);
  button->setImage(kit::Image::named(selectedImage), kit::ControlState::Selected);
  button->setAdjustsImageWhenHighlighted(false);
  return button;
}

std::shared_ptr<kit::Button> showPasswordButton(double width, double height) {
  auto button = std::make_shared<kit::Button>(kit::Rect{0, 0, width, height});
  button->setImage(kit::Image::named(kShowPasswordNormalImage), kit::ControlState::Normal);
  button->setImage(kit::Image::named(kShowPasswordSelectedImage), kit::ControlState::Selected);
  return button;
}

// Positions are UTF-16 units and not bytes of the string, so the text is cut with the kit's UTF-16
// helpers. With "13800", a range at 2 of length 2 and the replacement "9", the parts are "13", "9"
// and "0", giving "1390".
std::string changedText(const kit::TextField& field, kit::TextRange range,
                        const std::string& replacement) {
  const std::string& text = field.text();
  const size_t length = kit::utf16Length(text);
  // Both ends are held within the text, so a range that starts past its end appends the
  // replacement.
  const size_t from = std::min(range.location, length);
  const size_t to = std::min(from + range.length, length);
  return kit::utf16Prefix(text, from) + replacement + kit::utf16Substring(text, to, length - to);
}

// Judges the whole text as it would stand after the change, so pasted text meets the same rule as
// a typed character. An unknown tag accepts everything.
FilterAnswer filter(int tag, const std::string& result) {
  const size_t length = kit::utf16Length(result);
  switch (tag) {
    case kPasswordTag: {
      // The pattern needs at least one character, so an empty text is let through first; otherwise
      // the field could not be cleared.
      if (result.empty()) return {};
      static const kit::Regex pattern(kPasswordPattern);
      // The whole text must be letters and digits: the pattern is anchored at the start, and
      // every character must belong to the match.
      auto match = pattern.firstMatch(result);
      // For "abc_1" the match covers 3 of 5 units, so the text is refused although it starts well.
      const bool allowed = match && match->location == 0 && match->length == length;
      // A text that is too long is toasted just like a wrong character: 16 units pass, 17 do not.
      if (!allowed || length > kMaxPasswordLength) return {false, true};
      return {};
    }
    case kPhoneTag:
      // Only the length is judged while typing; whether the number is valid is left to the judge
      // methods.
      return {length <= kMaxPhoneLength, false};
    case kCodeTag:
      return {length <= kMaxCodeLength, false};
    default:
      return {};
  }
}

// The result may be negative: 42 stored seconds after 50 elapsed give -8. resume() treats zero and
// below as a finished countdown.
double secondsLeftAfter(double storedSecondsLeft, double elapsedWholeSeconds) {
  return storedSecondsLeft - elapsedWholeSeconds;
}

std::optional<double> wholeSecondsSinceStamp(const std::optional<std::string>& stamp) {
  if (!stamp || stamp->empty()) return std::nullopt;
  const double then = kit::doubleValue(*stamp);
  const double now = kit::doubleValue(PXMTimeStamp::getCurrentTimeStamp());
  // Part of a second is dropped, so 10.4 seconds count as 10 and the countdown resumes slightly
  // long rather than short.
  return std::floor(now - then);
}

// The two values belong together: the seconds left mean nothing without the moment they were
// taken, so they are written in one place.
void storeCountdown(double secondsLeft) {
  auto& defaults = kit::UserDefaults::standard();
  defaults.setDouble(kVertifyCodeTimeTipKey, secondsLeft);
  defaults.setString(kVertifyCodeTimeStampKey, PXMTimeStamp::getCurrentTimeStamp());
}

std::shared_ptr<kit::TextField> makeField(const std::string& placeholder, int tag) {
  auto field = std::make_shared<kit::TextField>();
  field->setPlaceholder(placeholder);
  field->setFont(kit::Font::systemFont(15));
  field->setTextColor(kit::Color::rgb(51, 51, 51));
  // The tag does more than mark the field: it picks the keyboard and the hidden entry below, and
  // later the filter in shouldChange().
  field->setTag(tag);
  field->setAutocorrectionType(kit::TextAutocorrectionType::No);
  field->setAutocapitalizationType(kit::TextAutocapitalizationType::None);
  if (tag == kPhoneTag || tag == kCodeTag) field->setKeyboardType(kit::KeyboardType::NumberPad);
  if (tag == kPasswordTag) field->setSecureTextEntry(true);
  return field;
}

std::shared_ptr<kit::View> makeLine() {
  auto line = std::make_shared<kit::View>();
  line->setBackgroundColor(lineIdle());
  return line;
}

std::shared_ptr<kit::Button> makeMainButton(const std::string& title) {
  auto button = kit::Button::create();
  button->setTitle(title, kit::ControlState::Normal);
  button->setTitleColor(kit::Color::whiteColor(), kit::ControlState::Normal);
  button->setTitleColor(kit::Color::whiteColor(), kit::ControlState::Disabled);
  button->titleLabel()->setFont(kit::Font::systemFont(17));
  button->layer().cornerRadius = 4;
  button->setClipsToBounds(true);
  // A new form is empty and cannot be sent yet, so the button starts disabled.
  setFormButtonEnabled(*button, false);
  return button;
}

kit::View* layoutRows(kit::View& root, const std::vector<Row>& rows, double top) {
  kit::View* above = nullptr;
  std::vector<std::shared_ptr<kit::LayoutConstraint>> c;
  for (const Row& row : rows) {
    for (const std::shared_ptr<kit::View>& v :
         {std::static_pointer_cast<kit::View>(row.field), row.line, row.trailing}) {
      // Only the trailing view may be null; the field and the line are dereferenced below.
      if (!v) continue;
      v->setTranslatesAutoresizingMaskIntoConstraints(false);
      root.addSubview(v);
    }
    kit::View* field = row.field.get();
    c.push_back(above ? field->topAnchor().constraintEqualToAnchor(above->bottomAnchor(), kRowGap)
                      : field->topAnchor().constraintEqualToAnchor(root.topAnchor(), top));
    c.push_back(field->heightAnchor().constraintEqualToConstant(kFieldHeight));
    c.push_back(field->leftAnchor().constraintEqualToAnchor(root.leftAnchor(), kSideMargin));
    if (row.trailing) {
      kit::View* t = row.trailing.get();
      c.push_back(t->rightAnchor().constraintEqualToAnchor(root.rightAnchor(), -kSideMargin));
      c.push_back(t->centerYAnchor().constraintEqualToAnchor(field->centerYAnchor()));
      c.push_back(t->widthAnchor().constraintEqualToConstant(row.trailingSize.width));
      c.push_back(t->heightAnchor().constraintEqualToConstant(row.trailingSize.height));
      // With a trailing view the field ends 8 points before it, so long input does not run under
      // the code button.
      c.push_back(field->rightAnchor().constraintEqualToAnchor(t->leftAnchor(), -8));
    } else {
      c.push_back(field->rightAnchor().constraintEqualToAnchor(root.rightAnchor(), -kSideMargin));
    }
    kit::View* line = row.line.get();
    auto height = line->heightAnchor().constraintEqualToConstant(kSceneLineHeight);
    // Hands the constraint back to the screen, which can then change the line's thickness without
    // laying out the rows again.
    if (row.lineHeight) *row.lineHeight = height;
    c.push_back(height);
    c.push_back(line->topAnchor().constraintEqualToAnchor(field->bottomAnchor()));
    c.push_back(line->leftAnchor().constraintEqualToAnchor(root.leftAnchor(), kSideMargin));
    c.push_back(line->rightAnchor().constraintEqualToAnchor(root.rightAnchor(), -kSideMargin));
    above = line;
  }
  kit::LayoutConstraint::activate(c);
  return above;
}

void placeBelow(kit::View& root, kit::View& view, kit::View& above, double gap, double height) {
  view.setTranslatesAutoresizingMaskIntoConstraints(false);
  // A view that already has a parent stays there. shared_from_this() requires that the view is
  // owned by a shared pointer, so one on the stack cannot be passed.
  if (!view.superview()) root.addSubview(view.shared_from_this());
  kit::LayoutConstraint::activate({
      view.topAnchor().constraintEqualToAnchor(above.bottomAnchor(), gap),
      view.heightAnchor().constraintEqualToConstant(height),
      view.leftAnchor().constraintEqualToAnchor(root.leftAnchor(), kSideMargin),
      view.rightAnchor().constraintEqualToAnchor(root.rightAnchor(), -kSideMargin),
  });
}

void setFormButtonEnabled(kit::Button& button, bool enabled) {
  button.setEnabled(enabled);
  button.setBackgroundColor(enabled ? enabledOrange() : disabledGrey());
}

void fieldDidBeginEditing(kit::TextField& field, kit::View& line) {
  if (!field.isFirstResponder()) return;
  line.setBackgroundColor(lineActive());
  // The cast gives null when the field has no left view or one that is not a button; the line
  // still changes colour then.
  if (auto* icon = dynamic_cast<kit::Button*>(field.leftView().get())) icon->setSelected(true);
}

void fieldDidEndEditing(kit::TextField& field, kit::View& line) {
  // A field that holds text keeps its dark line and selected icon, so filled rows stay marked
  // after editing moves on.
  if (!field.text().empty()) return;
  if (auto* icon = dynamic_cast<kit::Button*>(field.leftView().get())) icon->setSelected(false);
  line.setBackgroundColor(lineIdle());
}

bool shouldChange(kit::TextField& field, kit::TextRange range, const std::string& replacement) {
  const FilterAnswer answer = filter(field.tag(), changedText(field, range, replacement));
  if (!answer.accepted && answer.toast) LoadingClass::shared().showContent(kPasswordRuleText, 1);
  return answer.accepted;
}

// Any field that is neither the phone nor the code gets the password line, so the caller must pass
// one of the form's own fields.
kit::View* CodeForm::lineOf(const kit::TextField* field) const {
  if (field == phone) return phoneLine;
  if (field == code) return codeLine;
  return passwordLine;
}

// All three conditions must hold together: a valid number and the password "abc123" still leave
// the button grey while the code has only four characters. Call it after each change of a text,
// since nothing here observes the fields.
void CodeForm::judgeSubmit() const {
  const bool ready = CoBaseUtils::isChinaPhoneNumber(phone->text()) &&
                     kit::utf16Length(password->text()) >= kMinPasswordLength &&
                     kit::utf16Length(code->text()) == kCodeLength;
  setFormButtonEnabled(*submit, ready);
}

void CodeForm::judgeCodeButton(bool countdownRuns) const {
  // While the countdown runs, the button's title is empty and the timer label stands in its place;
  // endCountdown() restores the button.
  if (countdownRuns) return;
  const std::string& number = phone->text();
  if (CoBaseUtils::isChinaPhoneNumber(number) && kit::utf16Length(number) == kPhoneLength) {
    codeButton->setEnabled(true);
    codeButton->setTitleColor(codeBlue(), kit::ControlState::Normal);
  } else {
    codeButton->setTitleColor(codeGrey(), kit::ControlState::Normal);
  }
}

bool CodeForm::checkFields() const {
  // A field off screen does not shake: the registration screen checks while it loads, before
  // its fields have their places, and a shake would bring a field back to where it was then.
  auto shake = [](kit::TextField& field) {
    if (field.window()) UIView_Extend::shakeForDuration(field, kShakeDuration, true);
    return false;
  };
  if (kit::utf16Length(phone->text()) != kPhoneLength) return shake(*phone);
  if (code->text().empty()) return shake(*code);
  const size_t length = kit::utf16Length(password->text());
  if (length < kMinPasswordLength || length > kMaxSubmitPasswordLength) return shake(*password);
  return true;
}

// Leaves the button's enabled state alone: resume() disables it first, and any other caller that
// wants taps blocked must do the same.
void CodeForm::startCountdown(double seconds) const {
  codeButton->addSubview(timer->shared<kit::View>());
  // The reset comes before the new time, so that nothing of an earlier run carries over into this
  // one.
  timer->reset();
  timer->setCountDownTime(seconds);
  timer->setTimeFormat(kCountdownFormat);
  timer->start();
  // An empty title keeps the button's own text from showing behind the label.
  codeButton->setTitle(std::string(), kit::ControlState::Normal);
}

void CodeForm::endCountdown() const {
  codeButton->setEnabled(true);
  codeButton->setTitle(std::string(kRegetCodeTitle), kit::ControlState::Normal);
  codeButton->setTitleColor(codeBlue(), kit::ControlState::Normal);
  timer->removeFromSuperview();
}

bool CodeForm::leave(bool countdownRuns) const {
  // The caller's flag alone is not enough: the timer must still be counting, so that a countdown
  // which has already finished is not stored.
  const bool left = countdownRuns && timer->isCounting();
  if (left) storeCountdown(timer->getTimeRemaining());
  timer->removeFromSuperview();
  return left;
}

bool CodeForm::resume() const {
  auto& defaults = kit::UserDefaults::standard();
  const double stored = defaults.doubleForKey(kVertifyCodeTimeTipKey);
  const auto elapsed = wholeSecondsSinceStamp(defaults.stringForKey(kVertifyCodeTimeStampKey));
  // Without a stamp the elapsed time is taken to be the stored seconds, which leaves 0 and ends
  // the countdown. With 42 stored and 10 elapsed, 32 seconds run on.
  const double left = secondsLeftAfter(stored, elapsed.value_or(stored));
  if (left > 0) {
    codeButton->setEnabled(false);
    startCountdown(left);
    return true;
  }
  endCountdown();
  return false;
}

}  // namespace PXMAccountForm
