#include "kit/ui/TextField.h"

#include <algorithm>
#include <cmath>

#include "kit/core/NotificationCenter.h"
#include "kit/core/Text.h"
#include "kit/render/GraphicsContext.h"
#include "kit/render/Image.h"
#include "kit/ui/GestureRecognizer.h"
#include "kit/ui/Touch.h"
#include "kit/ui/Window.h"

namespace kit {

namespace {

constexpr double kBorderPadding = 7;       // text inset inside a border
constexpr double kRoundedRectHeight = 30;  // the rounded-rect style's natural height
constexpr double kRoundedRectRadius = 5;
constexpr double kClearButtonSize = 19;
constexpr double kClearButtonMargin = 5;
constexpr double kMinimumAdjustedFontSize = 7;
const Color kPlaceholderColor = Color::white(0.7);
const Color kRoundedBorderColor = Color::white(0.8);
const Color kClearButtonColor = Color::white(0.7);
const char* const kBullet = "\xE2\x80\xA2";  // U+2022

// A single line never holds a line break: pasted ones become spaces.
std::string oneLine(const std::string& text) {
  std::string out = text;
  std::replace(out.begin(), out.end(), '\n', ' ');
  std::replace(out.begin(), out.end(), '\r', ' ');
  return out;
}

}  // namespace

TextField::TextField() : TextField(Rect{}) {}

TextField::TextField(const Rect& frame) : Control(frame) {
  setContentVerticalAlignment(ContentVerticalAlignment::Center);
}

TextField::~TextField() {
  Keyboard::shared().inputDestroyed(this);
}

// --- Text ---

void TextField::setText(const std::string& text) {
  buffer_.setText(AttributedString(oneLine(text)));
  scrollX_ = 0;
  setNeedsDisplay();
  if (!translatesAutoresizingMaskIntoConstraints()) invalidateIntrinsicContentSize();
}

void TextField::setAttributedText(const AttributedString& text) {
  buffer_.setText(text);
  scrollX_ = 0;
  setNeedsDisplay();
  if (!translatesAutoresizingMaskIntoConstraints()) invalidateIntrinsicContentSize();
}

void TextField::setPlaceholder(const std::string& placeholder) {
  placeholder_ = placeholder;
  attributedPlaceholder_.reset();
  setNeedsDisplay();
}

void TextField::setAttributedPlaceholder(std::optional<AttributedString> placeholder) {
  attributedPlaceholder_ = std::move(placeholder);
  placeholder_ = attributedPlaceholder_ ? attributedPlaceholder_->string() : std::string();
  setNeedsDisplay();
}

void TextField::setFont(const Font& font) {
  font_ = font;
  // As on the platform, the field's font applies to all of its text.
  buffer_.applyInputFont(font);
  setNeedsDisplay();
  invalidateIntrinsicContentSize();
}

void TextField::setTextColor(const Color& color) {
  textColor_ = color;
  buffer_.applyInputColor(color);
  setNeedsDisplay();
}

void TextField::setTextAlignment(TextAlignment alignment) {
  alignment_ = alignment;
  setNeedsDisplay();
}

void TextField::setAdjustsFontSizeToFitWidth(bool adjusts) {
  adjustsFontSize_ = adjusts;
  setNeedsDisplay();
}

void TextField::setMinimumFontSize(double size) {
  minimumFontSize_ = size;
  setNeedsDisplay();
}

// --- Appearance ---

void TextField::setBorderStyle(TextBorderStyle style) {
  borderStyle_ = style;
  setNeedsDisplay();
  setNeedsLayout();
}

void TextField::setBackground(std::shared_ptr<Image> image) {
  background_ = std::move(image);
  setNeedsDisplay();
}

void TextField::setDisabledBackground(std::shared_ptr<Image> image) {
  disabledBackground_ = std::move(image);
  setNeedsDisplay();
}

void TextField::setLeftView(std::shared_ptr<View> view) {
  if (leftView_ == view) return;
  if (leftView_ && leftView_->superview() == this) leftView_->removeFromSuperview();
  leftView_ = std::move(view);
  if (leftView_) addSubview(leftView_);
  setNeedsLayout();
  setNeedsDisplay();
}

void TextField::setLeftViewMode(TextFieldViewMode mode) {
  leftViewMode_ = mode;
  setNeedsLayout();
  setNeedsDisplay();
}

void TextField::setRightView(std::shared_ptr<View> view) {
  if (rightView_ == view) return;
  if (rightView_ && rightView_->superview() == this) rightView_->removeFromSuperview();
  rightView_ = std::move(view);
  if (rightView_) addSubview(rightView_);
  setNeedsLayout();
  setNeedsDisplay();
}

void TextField::setRightViewMode(TextFieldViewMode mode) {
  rightViewMode_ = mode;
  setNeedsLayout();
  setNeedsDisplay();
}

void TextField::setClearButtonMode(TextFieldViewMode mode) {
  clearButtonMode_ = mode;
  setNeedsDisplay();
}

void TextField::setSecureTextEntry(bool secure) {
  secure_ = secure;
  setNeedsDisplay();
}

bool TextField::showsView(TextFieldViewMode mode) const {
  switch (mode) {
    case TextFieldViewMode::Never:
      return false;
    case TextFieldViewMode::WhileEditing:
      return editing_;
    case TextFieldViewMode::UnlessEditing:
      return !editing_;
    case TextFieldViewMode::Always:
      return true;
  }
  return false;
}

bool TextField::clearButtonShown() const {
  return showsView(clearButtonMode_) && hasText() && isEnabled();
}

// --- Geometry ---

Rect TextField::leftViewRect() const {
  if (!leftView_) return {};
  Size s = leftView_->bounds().size;
  return {0, (bounds().height() - s.height) / 2, s.width, s.height};
}

Rect TextField::rightViewRect() const {
  if (!rightView_) return {};
  Size s = rightView_->bounds().size;
  return {bounds().width() - s.width, (bounds().height() - s.height) / 2, s.width, s.height};
}

Rect TextField::clearButtonRect() const {
  double right = bounds().width();
  if (rightView_ && showsView(rightViewMode_)) right = rightViewRect().minX();
  return {right - kClearButtonMargin - kClearButtonSize, (bounds().height() - kClearButtonSize) / 2,
          kClearButtonSize, kClearButtonSize};
}

Rect TextField::textRect() const {
  Rect b = bounds();
  double pad = borderStyle_ == TextBorderStyle::None ? 0 : kBorderPadding;
  double left = pad, right = pad;
  if (leftView_ && showsView(leftViewMode_)) left = std::max(left, leftViewRect().maxX());
  if (rightView_ && showsView(rightViewMode_))
    right = std::max(right, b.width() - rightViewRect().minX());
  if (clearButtonShown()) right = std::max(right, b.width() - clearButtonRect().minX());
  return {left, 0, std::max(0.0, b.width() - left - right), b.height()};
}

// --- Text as drawn ---

AttributedString TextField::displayText() const {
  if (secure_) {
    std::string bullets;
    for (size_t i = graphemeCount(buffer_.string()); i > 0; --i) bullets += kBullet;
    return AttributedString(bullets);
  }
  return buffer_.displayText();
}

size_t TextField::displayOffset(size_t offset16) const {
  if (!secure_) return offset16;
  return graphemeCount(utf16Prefix(buffer_.string(), offset16));  // one bullet per character
}

Font TextField::drawingFont(double width) const {
  if (!adjustsFontSize_ || editing_ || !hasText() || width <= 0) return font_;
  double natural = measureText(secure_ ? displayText().string() : buffer_.string(), font_).width;
  if (natural <= width) return font_;
  double minimum = std::max(minimumFontSize_, kMinimumAdjustedFontSize);
  double size = std::max(minimum, std::floor(font_.pointSize() * width / natural * 2) / 2);
  return font_.withSize(std::min(size, font_.pointSize()));
}

TextLayoutOptions TextField::layoutOptions(const Font& font) const {
  TextLayoutOptions o;
  o.font = font;
  o.color = textColor_;
  o.numberOfLines = 1;
  o.lineBreakMode = LineBreakMode::Clip;
  o.alignment = TextAlignment::Left;  // the field places the line itself
  o.wholeText = true;                 // the line scrolls to the caret, wherever it is
  return o;
}

double TextField::textOriginX(double textWidth, double caretX) const {
  Rect r = textRect();
  if (textWidth <= r.width()) {
    scrollX_ = 0;
    switch (alignment_) {
      case TextAlignment::Center:
        return r.x() + (r.width() - textWidth) / 2;
      case TextAlignment::Right:
        return r.x() + r.width() - textWidth;
      default:
        return r.x();
    }
  }
  if (!editing_) return r.x();
  // Wider than the field while editing: scroll just enough to keep the caret in view.
  double visible = r.width() - 2;
  if (caretX - scrollX_ > visible) scrollX_ = caretX - visible;
  if (caretX - scrollX_ < 0) scrollX_ = caretX;
  scrollX_ = std::clamp(scrollX_, 0.0, std::max(0.0, textWidth + 2 - r.width()));
  return r.x() - scrollX_;
}

Rect TextField::caretRect() const {
  if (!isFirstResponder()) return {};
  Rect r = textRect();
  double lineHeight = std::ceil(font_.lineHeight());
  TextLayout layout(displayText(), layoutOptions(font_));
  Rect c = layout.caretRect(displayOffset(buffer_.selection().location));
  double x = textOriginX(layout.size().width, c.x());
  double height = c.height() > 0 ? c.height() : lineHeight;
  return {x + c.x(), r.y() + (r.height() - height) / 2, 2, height};
}

// --- Drawing ---

void TextField::draw(GraphicsContext& ctx, const Rect&) {
  Rect b = bounds();
  // Background and border.
  const auto& bg = (!isEnabled() && disabledBackground_) ? disabledBackground_ : background_;
  if (borderStyle_ == TextBorderStyle::RoundedRect) {
    Rect box = b.insetBy(0.25, 0.25);
    ctx.fillPath(Path::roundedRect(box, kRoundedRectRadius), Color::whiteColor());
    StrokeStyle s;
    s.width = 0.5;
    ctx.strokePath(Path::roundedRect(box, kRoundedRectRadius), kRoundedBorderColor, s);
  } else {
    if (bg) ctx.drawImage(*bg, b);
    if (borderStyle_ == TextBorderStyle::Line) {
      ctx.strokeRect(b.insetBy(0.5, 0.5), Color::darkGray(), 1);
    } else if (borderStyle_ == TextBorderStyle::Bezel) {
      ctx.strokeRect(b.insetBy(0.5, 0.5), Color::white(0.62), 1);
      Path shade;  // the bevel: a darker top and left edge
      shade.moveTo({0.5, b.height() - 0.5});
      shade.lineTo({0.5, 0.5});
      shade.lineTo({b.width() - 0.5, 0.5});
      ctx.strokePath(shade, Color::white(0.4));
    }
  }

  Rect r = textRect();
  bool responder = isFirstResponder();
  ctx.save();
  ctx.clipToRect(Rect{r.x(), b.y(), r.width(), b.height()});
  if (!hasText()) {
    // The placeholder, and the caret at the start of the empty line while editing.
    AttributedString ph =
        attributedPlaceholder_ ? *attributedPlaceholder_ : AttributedString(placeholder_);
    TextLayoutOptions o = layoutOptions(font_);
    o.color = kPlaceholderColor;
    o.maxWidth = r.width();
    o.lineBreakMode = LineBreakMode::TruncateTail;
    double lineHeight = std::ceil(font_.lineHeight());
    if (!ph.empty()) {
      TextLayout layout(ph, o);
      Size s = layout.size();
      double x = textOriginX(s.width, 0);
      ctx.drawText(layout, {x, r.y() + (r.height() - std::max(s.height, lineHeight)) / 2});
    }
    if (responder) {
      double x = textOriginX(0, 0);
      ctx.fillRect({x, r.y() + (r.height() - lineHeight) / 2, 2, lineHeight}, tintColor());
    }
    ctx.restore();
  } else {
    Font font = drawingFont(r.width());
    TextLayoutOptions o = layoutOptions(font);
    bool truncate = !editing_;
    if (truncate) {
      o.maxWidth = r.width();
      o.lineBreakMode = LineBreakMode::TruncateTail;
    }
    AttributedString shown = displayText();
    TextLayout layout(shown, o);
    Size s = layout.size();
    TextRange sel = buffer_.selection();
    Rect caret = layout.caretRect(displayOffset(sel.location));
    double x = textOriginX(s.width, caret.x());
    double lineHeight = std::max(s.height, std::ceil(font.lineHeight()));
    double y = r.y() + (r.height() - lineHeight) / 2;
    if (responder && sel.length > 0) {
      Rect end = layout.caretRect(displayOffset(sel.location + sel.length));
      ctx.fillRect({x + caret.x(), y, end.x() - caret.x(), lineHeight},
                   tintColor().withAlpha(0.25));
    }
    ctx.drawText(layout, {x, y});
    if (responder && sel.length == 0) {
      double h = caret.height() > 0 ? caret.height() : lineHeight;
      ctx.fillRect({x + caret.x(), r.y() + (r.height() - h) / 2, 2, h}, tintColor());
    }
    ctx.restore();
  }

  if (clearButtonShown()) {
    Rect c = clearButtonRect();
    Point m = c.center();
    ctx.fillPath(Path::ellipse({m.x - 7.5, m.y - 7.5, 15, 15}), kClearButtonColor);
    Path cross;
    cross.moveTo({m.x - 3, m.y - 3});
    cross.lineTo({m.x + 3, m.y + 3});
    cross.moveTo({m.x + 3, m.y - 3});
    cross.lineTo({m.x - 3, m.y + 3});
    StrokeStyle s;
    s.width = 1.5;
    s.cap = LineCap::Round;
    ctx.strokePath(cross, Color::whiteColor(), s);
  }
}

void TextField::layoutSubviews() {
  Control::layoutSubviews();
  if (leftView_) {
    leftView_->setFrame(leftViewRect());
    leftView_->setHidden(!showsView(leftViewMode_));
  }
  if (rightView_) {
    rightView_->setFrame(rightViewRect());
    rightView_->setHidden(!showsView(rightViewMode_));
  }
}

Size TextField::intrinsicContentSize() const {
  double lineHeight = std::ceil(font_.lineHeight());
  std::string shown = hasText() ? displayText().string() : placeholder_;
  double width = shown.empty() ? 0 : measureText(shown, font_).width;
  double pad = borderStyle_ == TextBorderStyle::None ? 0 : kBorderPadding;
  double left = pad, right = pad;
  if (leftView_ && showsView(leftViewMode_)) left = std::max(left, leftView_->bounds().width());
  if (rightView_ && showsView(rightViewMode_))
    right = std::max(right, rightView_->bounds().width());
  if (clearButtonShown()) right += kClearButtonSize + kClearButtonMargin;
  double height = borderStyle_ == TextBorderStyle::None
                      ? lineHeight
                      : std::max(kRoundedRectHeight, lineHeight + 8);
  return {std::ceil(width + left + right), height};
}

Size TextField::sizeThatFits(Size) const {
  return intrinsicContentSize();
}

std::string TextField::accessibilityLabel() const {
  std::string explicitLabel = View::accessibilityLabel();
  if (!explicitLabel.empty()) return explicitLabel;
  if (hasText() && !secure_) return buffer_.string();
  return placeholder_;
}

// --- Touches ---

void TextField::touchesEnded(const TouchSet& touches, Event* event) {
  auto self = shared_from_this();  // actions and delegates may remove the field
  Control::touchesEnded(touches, event);
  if (!isEnabled() || touches.empty()) return;
  Point p = (*touches.begin())->locationInView(this);
  if (!bounds().contains(p)) return;
  if (clearButtonShown() && clearButtonRect().insetBy(-6, -6).contains(p)) {
    clear();
    return;
  }
  if (!isFirstResponder()) {
    becomeFirstResponder();  // the caret goes to the end, as on the platform
    return;
  }
  if (buffer_.marked() || secure_) return;
  TextLayout layout(buffer_.text(), layoutOptions(font_));
  double x = textOriginX(layout.size().width, layout.caretRect(buffer_.selection().location).x());
  size_t offset = layout.offsetAt({p.x - x, layout.size().height / 2});
  setSelectedRange({offset, 0});
}

bool TextField::gestureRecognizerShouldBegin(GestureRecognizer* recognizer) {
  // A tap on the field is the field's (its own tap recogniser wins on the platform).
  if (isOtherViewsSingleTap(recognizer, this)) return false;
  return Control::gestureRecognizerShouldBegin(recognizer);
}

// --- Editing ---

bool TextField::canBecomeFirstResponder() const {
  return isEnabled();
}

bool TextField::becomeFirstResponder() {
  if (isFirstResponder()) return true;
  if (!canBecomeFirstResponder() || !window()) return false;
  auto self = shared_from_this();
  if (auto* d = delegate_.get(); d && !d->textFieldShouldBeginEditing(this)) return false;
  Keyboard::FocusChange change;  // the previous input's end and this begin make no hide/show pair
  if (!View::becomeFirstResponder()) return false;
  editing_ = true;
  if (clearsOnBeginEditing_) buffer_.setText(AttributedString());
  buffer_.setSelection({buffer_.length(), 0});
  setNeedsLayout();
  setNeedsDisplay();
  if (auto* d = delegate_.get()) d->textFieldDidBeginEditing(this);
  sendActionsForControlEvents(ControlEvent::EditingDidBegin);
  NotificationCenter::defaultCenter().post(kTextFieldTextDidBeginEditingNotification, this);
  if (isFirstResponder()) Keyboard::shared().inputDidBeginEditing(this);
  return true;
}

bool TextField::resignFirstResponder() {
  if (!editing_) return View::resignFirstResponder();
  auto self = shared_from_this();
  if (isFirstResponder() && !View::isForcingEndEditing()) {
    if (auto* d = delegate_.get(); d && !d->textFieldShouldEndEditing(this)) return false;
  }
  buffer_.unmark();  // ending editing commits a composition in progress
  View::resignFirstResponder();
  editing_ = false;
  scrollX_ = 0;
  setNeedsLayout();
  setNeedsDisplay();
  if (auto* d = delegate_.get()) d->textFieldDidEndEditing(this);
  sendActionsForControlEvents(ControlEvent::EditingDidEnd);
  NotificationCenter::defaultCenter().post(kTextFieldTextDidEndEditingNotification, this);
  Keyboard::shared().inputDidEndEditing(this);
  return true;
}

void TextField::setSelectedRange(TextRange range) {
  buffer_.setSelection(range);
  setNeedsDisplay();
}

void TextField::textDidChangeByTyping() {
  setNeedsDisplay();
  if (superview() && !translatesAutoresizingMaskIntoConstraints()) superview()->setNeedsLayout();
  sendActionsForControlEvents(ControlEvent::EditingChanged);
  NotificationCenter::defaultCenter().post(kTextFieldTextDidChangeNotification, this);
}

void TextField::insertText(const std::string& text) {
  if (text == "\n" || text == "\r") {
    returnKeyPressed();
    return;
  }
  std::string line = oneLine(text);
  if (auto marked = buffer_.marked()) {
    // Choosing a candidate commits the composition without asking the delegate.
    buffer_.replace(*marked, line);
    textDidChangeByTyping();
    return;
  }
  TextRange range = buffer_.selection();
  if (auto* d = delegate_.get(); d && !d->textFieldShouldChangeCharactersInRange(this, range, line))
    return;
  buffer_.replace(range, line);
  textDidChangeByTyping();
}

void TextField::paste(const std::string& text) {
  if (text.empty()) return;
  buffer_.unmark();
  std::string line = oneLine(text);
  TextRange range = buffer_.selection();
  if (auto* d = delegate_.get(); d && !d->textFieldShouldChangeCharactersInRange(this, range, line))
    return;
  buffer_.replace(range, line);
  textDidChangeByTyping();
}

void TextField::deleteBackward() {
  if (buffer_.marked()) {
    setMarkedText(buffer_.markedStringLessLastCharacter());
    return;
  }
  TextRange range = buffer_.deletionRange();
  if (range.length == 0) return;
  if (auto* d = delegate_.get(); d && !d->textFieldShouldChangeCharactersInRange(this, range, ""))
    return;
  buffer_.replace(range, "");
  textDidChangeByTyping();
}

void TextField::setMarkedText(const std::string& text) {
  std::string line = oneLine(text);
  if (!buffer_.marked() && line.empty()) return;
  TextRange range = buffer_.replacementRange();
  if (auto* d = delegate_.get(); d && !d->textFieldShouldChangeCharactersInRange(this, range, line))
    return;
  buffer_.setMarked(line);
  textDidChangeByTyping();
}

void TextField::unmarkText() {
  if (!buffer_.marked()) return;
  buffer_.unmark();
  setNeedsDisplay();
}

void TextField::returnKeyPressed() {
  auto self = shared_from_this();
  if (buffer_.marked()) {  // the return key first commits the composition as typed
    unmarkText();
    return;
  }
  if (auto* d = delegate_.get(); d && !d->textFieldShouldReturn(this)) return;
  bool endsEditing = hasActions(ControlEvent::EditingDidEndOnExit);
  sendActionsForControlEvents(ControlEvent::EditingDidEndOnExit);
  if (endsEditing && isFirstResponder()) resignFirstResponder();
}

void TextField::clear() {
  auto self = shared_from_this();
  if (auto* d = delegate_.get(); d && !d->textFieldShouldClear(this)) return;
  if (!isFirstResponder()) becomeFirstResponder();
  if (!hasText()) return;
  buffer_.setText(AttributedString());
  textDidChangeByTyping();
}

void TextField::keyCommand(const std::string& key) {
  if (key == "return" || key == "enter") return returnKeyPressed();
  if (key == "backspace") return deleteBackward();
  if (buffer_.marked()) return;  // the input method owns the other keys while composing
  // One line: up and down go to its start and end.
  if (auto next = buffer_.selectionAfterKey(key == "up" ? "home" : key == "down" ? "end" : key)) {
    setSelectedRange(*next);
  } else if (key == "delete") {
    const std::string& s = buffer_.string();
    TextRange sel = buffer_.selection();
    TextRange range = sel;
    if (range.length == 0) range.length = nextGraphemeBoundary(s, sel.location) - sel.location;
    if (range.length == 0) return;
    if (auto* d = delegate_.get(); d && !d->textFieldShouldChangeCharactersInRange(this, range, ""))
      return;
    buffer_.replace(range, "");
    textDidChangeByTyping();
  }
}

}  // namespace kit
