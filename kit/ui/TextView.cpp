#include "kit/ui/TextView.h"

#include <algorithm>
#include <cmath>

#include "kit/core/NotificationCenter.h"
#include "kit/core/Text.h"
#include "kit/render/GraphicsContext.h"
#include "kit/ui/Touch.h"
#include "kit/ui/Window.h"

namespace kit {

class TextView::PanDelegate : public Object, public GestureRecognizerDelegate {
 public:
  explicit PanDelegate(TextView* owner) : owner_(owner) {}
  bool gestureRecognizerShouldBegin(GestureRecognizer*) override {
    return owner_->scrollEnabled_ && owner_->maxOffsetY() > 0;
  }

 private:
  TextView* owner_;
};

namespace {

std::string normalizeLineBreaks(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r') {
      out += '\n';
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

}  // namespace

TextView::TextView() : TextView(Rect{}) {}

TextView::TextView(const Rect& frame) : View(frame) {
  setBackgroundColor(Color::whiteColor());
  setClipsToBounds(true);
  panDelegate_ = std::make_unique<PanDelegate>(this);
  pan_ = std::make_shared<PanGestureRecognizer>();
  pan_->addTarget(this, &TextView::handlePan);
  pan_->setDelegate(panDelegate_.get());
  addGestureRecognizer(pan_);
}

TextView::~TextView() {
  Keyboard::shared().inputDestroyed(this);
}

// --- Text ---

void TextView::setText(const std::string& text) {
  setAttributedText(AttributedString(normalizeLineBreaks(text)));
}

void TextView::setAttributedText(const AttributedString& text) {
  buffer_.setText(text);
  invalidateLayout();
  // A shorter text may end above the offset the old one was scrolled to: the view would show
  // nothing until dragged.
  if (contentOffset().y > 0) {
    const double y = std::min(contentOffset().y, maxOffsetY());
    if (y != contentOffset().y) setContentOffset({contentOffset().x, y});
  }
}

void TextView::setFont(const Font& font) {
  font_ = font;
  buffer_.applyInputFont(font);
  invalidateLayout();
}

void TextView::setTextColor(const Color& color) {
  textColor_ = color;
  buffer_.applyInputColor(color);
  invalidateLayout();
}

void TextView::setTextAlignment(TextAlignment alignment) {
  alignment_ = alignment;
  invalidateLayout();
}

void TextView::setEditable(bool editable) {
  editable_ = editable;
  if (!editable && isFirstResponder()) resignFirstResponder();
}

void TextView::setTextContainerInset(const EdgeInsets& inset) {
  inset_ = inset;
  invalidateLayout();
}

void TextView::setScrollEnabled(bool enabled) {
  scrollEnabled_ = enabled;
  if (superview() && !translatesAutoresizingMaskIntoConstraints()) superview()->setNeedsLayout();
}

// --- Layout of the text ---

double TextView::layoutWidth(double boundsWidth) const {
  return std::max(1.0, boundsWidth - inset_.left - inset_.right - 2 * kLineFragmentPadding);
}

void TextView::invalidateLayout() {
  layout_.reset();
  setNeedsDisplay();
  if (!scrollEnabled_ && superview() && !translatesAutoresizingMaskIntoConstraints())
    superview()->setNeedsLayout();
}

const TextLayout& TextView::layout() const {
  double width = layoutWidth(bounds().width());
  if (!layout_ || layoutWidth_ != width) {
    layout_ = std::make_unique<TextLayout>(buffer_.text(), layoutOptions(width));
    layoutWidth_ = width;
  }
  return *layout_;
}

TextLayoutOptions TextView::layoutOptions(double width) const {
  TextLayoutOptions o;
  o.font = font_;
  o.color = textColor_;
  o.maxWidth = width;
  o.alignment = alignment_ == TextAlignment::Natural ? TextAlignment::Left : alignment_;
  o.lineBreakMode = LineBreakMode::WordWrap;
  o.wholeText = true;  // the text scrolls and the caret goes anywhere in it
  return o;
}

void TextView::boundsSizeDidChange(Size old) {
  View::boundsSizeDidChange(old);
  setNeedsDisplay();  // the text wraps at the new width (the cache notices the width)
}

Size TextView::contentSize() const {
  double textHeight = std::max(layout().size().height, std::ceil(font_.lineHeight()));
  return {bounds().width(), std::ceil(inset_.top + textHeight + inset_.bottom)};
}

Size TextView::sizeThatFits(Size size) const {
  TextLayoutOptions o;
  o.font = font_;
  o.maxWidth = layoutWidth(size.width);
  o.wholeText = true;
  double textHeight =
      std::max(TextLayout(buffer_.text(), o).size().height, std::ceil(font_.lineHeight()));
  return {size.width, std::ceil(inset_.top + textHeight + inset_.bottom)};
}

Size TextView::intrinsicContentSize() const {
  if (scrollEnabled_) return {-1, -1};
  return {-1, contentSize().height};
}

Rect TextView::caretRectFor(size_t offset16) const {
  Rect c = layout().caretRect(offset16);
  double height = c.height() > 0 ? c.height() : std::ceil(font_.lineHeight());
  Point o = textOrigin();
  return {o.x + c.x(), o.y + c.y(), 2, height};
}

Rect TextView::caretRect() const {
  TextRange sel = buffer_.selection();
  return caretRectFor(sel.location + sel.length);
}

// --- Scrolling ---

double TextView::maxOffsetY() const {
  return std::max(0.0, contentSize().height - bounds().height());
}

void TextView::setContentOffset(Point offset, bool animated) {
  Rect b = bounds();
  if (b.origin == offset) return;
  if (animated) {
    View::animate(0.3, [this, b, offset] { setBounds(Rect{offset, b.size}); });
  } else {
    setBounds(Rect{offset, b.size});
  }
}

void TextView::scrollRangeToVisible(TextRange range) {
  if (bounds().height() <= 0) return;
  Rect caret = caretRectFor(range.location + range.length);
  double y = contentOffset().y, h = bounds().height();
  double bottom = caret.maxY() + inset_.bottom;
  if (bottom > y + h) y = bottom - h;
  if (caret.minY() < y) y = caret.minY() - inset_.top;
  y = std::clamp(y, 0.0, maxOffsetY());
  setContentOffset({contentOffset().x, y});
}

void TextView::handlePan(PanGestureRecognizer* pan) {
  switch (pan->state()) {
    case GestureState::Began:
      panStartY_ = contentOffset().y;
      [[fallthrough]];
    case GestureState::Changed:
    case GestureState::Ended: {
      double y = std::clamp(panStartY_ - pan->translationInView(this).y, 0.0, maxOffsetY());
      setContentOffset({contentOffset().x, y});
      break;
    }
    default:
      break;
  }
}

// --- Drawing ---

void TextView::draw(GraphicsContext& ctx, const Rect&) {
  Point o = textOrigin();
  bool responder = isFirstResponder();
  TextRange sel = buffer_.selection();
  if (responder && sel.length > 0) {
    // The selection, line by line.
    Color fill = tintColor().withAlpha(0.25);
    Rect a = caretRectFor(sel.location), b = caretRectFor(sel.location + sel.length);
    double left = o.x, right = o.x + layoutWidth(bounds().width());
    if (std::abs(a.y() - b.y()) < 1) {
      ctx.fillRect({a.x(), a.y(), b.x() - a.x(), a.height()}, fill);
    } else {
      ctx.fillRect({a.x(), a.y(), right - a.x(), a.height()}, fill);
      if (b.y() > a.maxY()) ctx.fillRect({left, a.maxY(), right - left, b.y() - a.maxY()}, fill);
      ctx.fillRect({left, b.y(), b.x() - left, b.height()}, fill);
    }
  }
  if (buffer_.marked()) {
    // The composition is drawn underlined.
    ctx.drawText(TextLayout(buffer_.displayText(), layoutOptions(layoutWidth(bounds().width()))),
                 o);
  } else if (!buffer_.text().empty()) {
    ctx.drawText(layout(), o);
  }
  if (responder && sel.length == 0) {
    Rect c = caretRectFor(sel.location);
    ctx.fillRect(c, tintColor());
  }
}

std::string TextView::accessibilityLabel() const {
  std::string explicitLabel = View::accessibilityLabel();
  return explicitLabel.empty() ? buffer_.string() : explicitLabel;
}

// --- Touches ---

void TextView::touchesBegan(const TouchSet& touches, Event* event) {
  if (!editable_ && !selectable_) View::touchesBegan(touches, event);
}

void TextView::touchesMoved(const TouchSet& touches, Event* event) {
  if (!editable_ && !selectable_) View::touchesMoved(touches, event);
}

void TextView::touchesCancelled(const TouchSet& touches, Event* event) {
  if (!editable_ && !selectable_) View::touchesCancelled(touches, event);
}

void TextView::touchesEnded(const TouchSet& touches, Event* event) {
  if (!editable_ && !selectable_) return View::touchesEnded(touches, event);
  if (!editable_ || touches.empty()) return;
  auto self = shared_from_this();
  Point p = (*touches.begin())->locationInView(this);
  if (!bounds().contains(p)) return;
  if (!isFirstResponder() && !becomeFirstResponder()) return;
  if (buffer_.marked()) return;
  Point o = textOrigin();
  size_t offset = layout().offsetAt({p.x - o.x, p.y - o.y});
  TextRange before = buffer_.selection();
  buffer_.setSelection({offset, 0});
  setNeedsDisplay();
  if (!(buffer_.selection() == before))
    if (auto* d = delegate_.get()) d->textViewDidChangeSelection(this);
}

bool TextView::gestureRecognizerShouldBegin(GestureRecognizer* recognizer) {
  // A tap on an editable text view places the caret; an ancestor's tap does not take it.
  if (editable_ && isOtherViewsSingleTap(recognizer, this)) return false;
  return View::gestureRecognizerShouldBegin(recognizer);
}

// --- Editing ---

bool TextView::becomeFirstResponder() {
  if (isFirstResponder()) return true;
  if (!canBecomeFirstResponder() || !window()) return false;
  auto self = shared_from_this();
  if (auto* d = delegate_.get(); d && !d->textViewShouldBeginEditing(this)) return false;
  Keyboard::FocusChange change;
  if (!View::becomeFirstResponder()) return false;
  editing_ = true;
  setNeedsDisplay();
  if (auto* d = delegate_.get()) d->textViewDidBeginEditing(this);
  NotificationCenter::defaultCenter().post(kTextViewTextDidBeginEditingNotification, this);
  if (isFirstResponder()) Keyboard::shared().inputDidBeginEditing(this);
  return true;
}

bool TextView::resignFirstResponder() {
  if (!editing_) return View::resignFirstResponder();
  auto self = shared_from_this();
  if (isFirstResponder() && !View::isForcingEndEditing()) {
    if (auto* d = delegate_.get(); d && !d->textViewShouldEndEditing(this)) return false;
  }
  buffer_.unmark();
  View::resignFirstResponder();
  editing_ = false;
  setNeedsDisplay();
  if (auto* d = delegate_.get()) d->textViewDidEndEditing(this);
  NotificationCenter::defaultCenter().post(kTextViewTextDidEndEditingNotification, this);
  Keyboard::shared().inputDidEndEditing(this);
  return true;
}

void TextView::setSelectedRange(TextRange range) {
  buffer_.setSelection(range);
  setNeedsDisplay();
}

void TextView::textDidChangeByTyping() {
  invalidateLayout();
  if (auto* d = delegate_.get()) d->textViewDidChangeSelection(this);
  if (auto* d = delegate_.get()) d->textViewDidChange(this);
  NotificationCenter::defaultCenter().post(kTextViewTextDidChangeNotification, this);
  // The caret comes into view once the delegate and the observers have had the change: they
  // may cut the text (a paste past a limit), and the view then shows where the caret is in
  // what is left, without laying out the text that was cut.
  scrollRangeToVisible(buffer_.selection());
}

void TextView::replaceByTyping(TextRange range, const std::string& text) {
  if (auto* d = delegate_.get(); d && !d->textViewShouldChangeTextInRange(this, range, text))
    return;
  buffer_.replace(range, text);
  textDidChangeByTyping();
}

void TextView::insertText(const std::string& text) {
  if (!editable_) return;
  std::string t = normalizeLineBreaks(text);
  if (auto marked = buffer_.marked()) {
    // Choosing a candidate commits the composition without asking the delegate.
    buffer_.replace(*marked, t);
    textDidChangeByTyping();
    return;
  }
  replaceByTyping(buffer_.selection(), t);
}

void TextView::paste(const std::string& text) {
  if (!editable_ || text.empty()) return;
  buffer_.unmark();
  replaceByTyping(buffer_.selection(), normalizeLineBreaks(text));
}

void TextView::deleteBackward() {
  if (!editable_) return;
  if (buffer_.marked()) {
    setMarkedText(buffer_.markedStringLessLastCharacter());
    return;
  }
  TextRange range = buffer_.deletionRange();
  if (range.length > 0) replaceByTyping(range, "");
}

void TextView::setMarkedText(const std::string& text) {
  if (!editable_ || (!buffer_.marked() && text.empty())) return;
  std::string t = normalizeLineBreaks(text);
  if (auto* d = delegate_.get();
      d && !d->textViewShouldChangeTextInRange(this, buffer_.replacementRange(), t))
    return;
  buffer_.setMarked(t);
  textDidChangeByTyping();
}

void TextView::unmarkText() {
  if (!buffer_.marked()) return;
  buffer_.unmark();
  setNeedsDisplay();
}

void TextView::keyCommand(const std::string& key) {
  if (key == "return" || key == "enter") {
    if (buffer_.marked()) return unmarkText();  // the return key commits a composition as typed
    return insertText("\n");
  }
  if (key == "backspace") return deleteBackward();
  if (buffer_.marked()) return;
  auto next = buffer_.selectionAfterKey(key);
  if (!next || *next == buffer_.selection()) return;
  buffer_.setSelection(*next);
  setNeedsDisplay();
  scrollRangeToVisible(buffer_.selection());
  if (auto* d = delegate_.get()) d->textViewDidChangeSelection(this);
}

}  // namespace kit
