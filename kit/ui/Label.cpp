#include "kit/ui/Label.h"

#include <algorithm>
#include <cmath>

#include "kit/core/MainThread.h"
#include "kit/render/GraphicsContext.h"
#include "kit/ui/Screen.h"

namespace kit {

namespace {

bool isOneLineClip(int lines, LineBreakMode mode) {
  return lines == 1 && mode == LineBreakMode::Clip;
}

}  // namespace

Label::Label() : Label(Rect{}) {}

Label::Label(const Rect& frame) : View(frame) {
  setUserInteractionEnabled(false);
  setOpaque(false);
  setContentMode(ContentMode::Redraw);
}

Label::~Label() = default;

void Label::changed(bool affectsSize) {
  // Where the old text was drawn (it may lie beyond the bounds), before it is forgotten.
  if (drawn_.layout) setNeedsDisplay();
  fittedSize_ = 0;
  measured_.clear();
  drawn_.layout.reset();
  drawn_.shadow.reset();
  if (affectsSize) invalidateIntrinsicContentSize();
  setNeedsDisplay();
}

void Label::boundsSizeDidChange(Size) {
  fittedSize_ = 0;
  drawn_.layout.reset();
  drawn_.shadow.reset();
}

void Label::setText(const std::string& text) {
  KIT_ASSERT_MAIN_THREAD();
  if (text == text_ && !attributed_) return;
  text_ = text;
  attributed_.reset();
  plain_.reset();
  changed(true);
}

AttributedString Label::attributedText() const {
  if (attributed_) return *attributed_;
  TextAttributes a;
  a.font = font_;
  a.foregroundColor = textColor_;
  return AttributedString(text_, a);
}

void Label::setAttributedText(std::optional<AttributedString> text) {
  KIT_ASSERT_MAIN_THREAD();
  if (text == attributed_) return;
  attributed_ = std::move(text);
  text_ = attributed_ ? attributed_->string() : std::string();
  plain_.reset();
  changed(true);
}

void Label::setFont(const Font& font) {
  KIT_ASSERT_MAIN_THREAD();
  if (font == font_ && !attributed_) return;
  font_ = font;
  if (attributed_ && !attributed_->empty()) {
    TextAttributes a;
    a.font = font;
    attributed_->addAttributes(a, {0, attributed_->length()});
  }
  changed(true);
}

void Label::setTextColor(const Color& color) {
  KIT_ASSERT_MAIN_THREAD();
  if (color == textColor_ && !attributed_) return;
  textColor_ = color;
  if (attributed_ && !attributed_->empty()) {
    TextAttributes a;
    a.foregroundColor = color;
    attributed_->addAttributes(a, {0, attributed_->length()});
  }
  changed(false);
}

void Label::setTextAlignment(TextAlignment alignment) {
  alignment_ = alignment;
  if (attributed_) {
    // A paragraph style in the attributed text would otherwise keep its own alignment.
    AttributedString updated = *attributed_;
    for (const auto& run : attributed_->runs()) {
      if (!run.attributes.paragraphStyle) continue;
      TextAttributes a;
      a.paragraphStyle = *run.attributes.paragraphStyle;
      a.paragraphStyle->alignment = alignment;
      updated.addAttributes(a, run.range);
    }
    attributed_ = std::move(updated);
  }
  changed(false);
}

void Label::setNumberOfLines(int lines) {
  numberOfLines_ = std::max(0, lines);
  changed(true);
}

void Label::setLineBreakMode(LineBreakMode mode) {
  lineBreakMode_ = mode;
  changed(true);
}

void Label::setAdjustsFontSizeToFitWidth(bool adjusts) {
  adjustsFontSize_ = adjusts;
  changed(false);
}

void Label::setMinimumScaleFactor(double factor) {
  minimumScaleFactor_ = std::clamp(factor, 0.0, 1.0);
  changed(false);
}

void Label::setHighlighted(bool highlighted) {
  if (highlighted == highlighted_) return;
  highlighted_ = highlighted;
  changed(false);
}

void Label::setHighlightedTextColor(std::optional<Color> color) {
  highlightedTextColor_ = std::move(color);
  changed(false);
}

void Label::setEnabled(bool enabled) {
  if (enabled == enabled_) return;
  enabled_ = enabled;
  changed(false);
}

void Label::setShadowColor(std::optional<Color> color) {
  if (color == shadowColor_) return;
  shadowColor_ = std::move(color);
  changed(false);
}

void Label::setShadowOffset(Size offset) {
  if (offset == shadowOffset_) return;
  shadowOffset_ = offset;
  changed(false);
}

void Label::setPreferredMaxLayoutWidth(double width) {
  preferredMaxLayoutWidth_ = std::max(0.0, width);
  changed(true);
}

TextLayoutOptions Label::layoutOptions(const Font& font, double maxWidth, double maxHeight,
                                       int lines) const {
  TextLayoutOptions o;
  o.font = font;
  o.maxWidth = maxWidth;
  o.maxHeight = maxHeight;
  o.numberOfLines = lines;
  o.lineBreakMode = lineBreakMode_;
  o.alignment = alignment_ == TextAlignment::Natural ? TextAlignment::Left : alignment_;
  o.color = textColor_;
  return o;
}

const AttributedString& Label::layoutText() const {
  if (attributed_) return *attributed_;
  if (!plain_) plain_ = AttributedString(text_);
  return *plain_;
}

AttributedString Label::drawnText(const std::optional<Color>& overrideColor) const {
  AttributedString s = layoutText();
  if (overrideColor && !s.empty()) {
    TextAttributes a;
    a.foregroundColor = *overrideColor;
    s.addAttributes(a, {0, s.length()});
  }
  return s;
}

Size Label::sizeThatFits(Size size) const {
  if (text_.empty()) return {0, 0};
  // One line never wraps: its size is the whole line (what sizeToFit widens the label to).
  double width = (numberOfLines_ == 1 || size.width <= 0) ? 0 : size.width;
  return textRectForBounds(Rect{0, 0, width, 0}, numberOfLines_).size;
}

Size Label::intrinsicContentSize() const {
  if (text_.empty()) return {0, 0};
  double width = 0;
  if (numberOfLines_ != 1)
    width = preferredMaxLayoutWidth_ > 0 ? preferredMaxLayoutWidth_ : bounds().width();
  return sizeThatFits({width, 0});
}

bool Label::intrinsicHeightDependsOnWidth() const {
  return numberOfLines_ != 1 && preferredMaxLayoutWidth_ <= 0;
}

Size Label::intrinsicContentSizeForWidth(double width) const {
  if (!intrinsicHeightDependsOnWidth()) return intrinsicContentSize();
  // The width the label asks for is that of its text unwrapped, whatever width it had before:
  // constraints then narrow it where it cannot have that much, and the height follows the
  // width it got. Asking for the width it had would keep a label that grew from a short text
  // as narrow as that text.
  Size natural = sizeThatFits({0, 0});
  if (width <= 0 || width >= natural.width) return natural;
  return {natural.width, sizeThatFits({width, 0}).height};
}

Rect Label::textRectForBounds(const Rect& bounds, int lines) const {
  if (text_.empty()) return {bounds.origin, {0, 0}};
  double maxWidth = std::max(0.0, bounds.width());
  double maxHeight = std::max(0.0, bounds.height());
  for (const auto& m : measured_)
    if (m.width == maxWidth && m.height == maxHeight && m.lines == lines)
      return {bounds.origin, m.size};
  const TextLayoutOptions options = layoutOptions(font_, maxWidth, maxHeight, lines);
  // A plain text goes to the layout as it is, which cuts a long one before giving it attributes.
  const TextLayout layout = attributed_ ? TextLayout(*attributed_, options) : TextLayout(text_, options);
  Size s = layout.size();
  if (maxWidth > 0) s.width = std::min(s.width, std::ceil(maxWidth));
  if (measured_.size() >= 8) measured_.erase(measured_.begin());
  measured_.push_back({maxWidth, maxHeight, lines, s});
  return {bounds.origin, s};
}

double Label::fittingFontSize(Size box) const {
  const double full = font_.pointSize();
  if (!adjustsFontSize_ || minimumScaleFactor_ <= 0 || minimumScaleFactor_ >= 1 || text_.empty() ||
      box.width <= 0)
    return full;
  const double smallest = full * minimumScaleFactor_;
  const AttributedString base = drawnText(std::nullopt);
  auto textAt = [&](double size) {
    if (!attributed_) return base;
    // Every run's own font shrinks by the same factor.
    AttributedString s = base;
    double factor = size / full;
    for (const auto& run : base.runs()) {
      TextAttributes a;
      a.font =
          (run.attributes.font ? *run.attributes.font : font_)
              .withSize((run.attributes.font ? run.attributes.font->pointSize() : full) * factor);
      s.addAttributes(a, run.range);
    }
    return s;
  };
  auto fits = [&](double size) {
    Font f = font_.withSize(size);
    if (numberOfLines_ == 1) {
      TextLayout one(textAt(size), layoutOptions(f, 0, 0, 1));
      return one.size().width <= std::ceil(box.width);
    }
    TextLayout many(textAt(size), layoutOptions(f, box.width, 0, 0));
    int lines = many.lineCount();
    return (numberOfLines_ == 0 || lines <= numberOfLines_) &&
           (box.height <= 0 || many.size().height <= box.height);
  };
  if (fits(full)) return full;
  double size = full;
  if (numberOfLines_ == 1) {
    // Width is nearly proportional to the size: start from the proportional guess.
    TextLayout one(textAt(full), layoutOptions(font_, 0, 0, 1));
    double w = one.size().width;
    if (w > 0) size = std::floor(full * box.width / w * 2) / 2;
  }
  size = std::clamp(size, smallest, full);
  while (size > smallest && !fits(size)) size = std::max(smallest, size - 0.5);
  return size;
}

Font Label::effectiveFont() const {
  if (!adjustsFontSize_) return font_;
  if (fittedSize_ <= 0) fittedSize_ = fittingFontSize(bounds().size);
  return font_.withSize(fittedSize_);
}

void Label::draw(GraphicsContext& context, const Rect& rect) {
  drawTextInRect(context, rect);
}

void Label::drawTextInRect(GraphicsContext& context, const Rect& rect) {
  if (text_.empty() || rect.width() <= 0) return;
  std::optional<Color> color;
  if (!enabled_)
    color = disabledTextColor();
  else if (highlighted_ && highlightedTextColor_)
    color = *highlightedTextColor_;
  if (adjustsFontSize_ && fittedSize_ <= 0) fittedSize_ = fittingFontSize(rect.size);
  const double fontSize = adjustsFontSize_ ? fittedSize_ : font_.pointSize();
  const bool clipOneLine = isOneLineClip(numberOfLines_, lineBreakMode_);
  const bool shadowed = shadowColor_ && !shadowColor_->isClear();

  if (!drawn_.layout || drawn_.rect.size != rect.size || drawn_.color != color ||
      drawn_.fontSize != fontSize) {
    Font font = font_;
    // The label's own text unless a colour, a shrunk size or a shadow changes it. A plain
    // text is drawn in the colour of the options instead (the same as a colour over all of
    // it), with no attributed copy of it.
    std::optional<AttributedString> changedText;
    if (attributed_ && (color || shadowed || fontSize < font_.pointSize()))
      changedText = drawnText(color);
    if (fontSize < font_.pointSize()) {
      // Shrunk to fit: every font of the text shrinks by the same factor.
      double factor = fontSize / font_.pointSize();
      font = font_.withSize(fontSize);
      if (attributed_) {
        AttributedString scaled = *changedText;
        for (const auto& run : changedText->runs()) {
          if (!run.attributes.font) continue;
          TextAttributes a;
          a.font = run.attributes.font->withSize(run.attributes.font->pointSize() * factor);
          scaled.addAttributes(a, run.range);
        }
        changedText = std::move(scaled);
      }
    }
    TextLayoutOptions options =
        layoutOptions(font, clipOneLine ? 0 : rect.width(), rect.height(), numberOfLines_);
    if (color) options.color = *color;
    if (!attributed_)
      drawn_.layout = std::make_unique<TextLayout>(text_, options);
    else
      drawn_.layout = std::make_unique<TextLayout>(changedText ? *changedText : *attributed_, options);
    drawn_.shadow.reset();
    if (shadowed) {
      TextLayoutOptions shadowOptions = options;
      shadowOptions.color = *shadowColor_;
      if (!attributed_) {
        drawn_.shadow = std::make_unique<TextLayout>(text_, shadowOptions);
      } else {
        AttributedString shadow = std::move(*changedText);
        if (!shadow.empty()) {
          TextAttributes a;
          a.foregroundColor = *shadowColor_;
          shadow.addAttributes(a, {0, shadow.length()});
        }
        drawn_.shadow = std::make_unique<TextLayout>(shadow, shadowOptions);
      }
    }
    drawn_.rect = rect;
    drawn_.color = color;
    drawn_.fontSize = fontSize;
  }

  Size size = drawn_.layout->size();
  Point origin{rect.x(), roundToPixel(rect.y() + (rect.height() - size.height) / 2)};
  if (clipOneLine) {
    // Laid out unwrapped: place the line by the alignment and cut it at the edges.
    double free = rect.width() - size.width;
    if (alignment_ == TextAlignment::Center)
      origin.x += roundToPixel(free / 2);
    else if (alignment_ == TextAlignment::Right)
      origin.x += free;
    context.save();
    context.clipToRect(rect);
  }
  if (drawn_.shadow)
    drawn_.shadow->draw(context, {origin.x + shadowOffset_.width, origin.y + shadowOffset_.height});
  drawn_.layout->draw(context, origin);
  if (clipOneLine) context.restore();
}

Rect Label::drawingExtent(const Rect& bounds) const {
  // The text is centred vertically on the bounds: lines taller than the frame spill out above
  // and below it (cut at the sides when one line is clipped).
  Size ink;
  if (drawn_.layout && drawn_.rect.size == bounds.size) {
    ink = drawn_.layout->size();
  } else if (!text_.empty() && bounds.width() > 0) {
    const bool clipOneLine = isOneLineClip(numberOfLines_, lineBreakMode_);
    ink = textRectForBounds(Rect{0, 0, clipOneLine ? 0 : bounds.width(), bounds.height()},
                            numberOfLines_)
              .size;
  }
  if (ink.height <= bounds.height()) return bounds;
  const double over = std::ceil((ink.height - bounds.height()) / 2) + 1;
  return bounds.insetBy(0, -over);
}

std::string Label::accessibilityLabel() const {
  std::string explicitLabel = View::accessibilityLabel();
  return explicitLabel.empty() ? text_ : explicitLabel;
}

}  // namespace kit
