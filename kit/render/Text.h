#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kit/core/Geometry.h"
#include "kit/render/Color.h"
#include "kit/render/Font.h"

namespace kit {

class Image;
class GraphicsContext;

enum class TextAlignment { Left, Center, Right, Justified, Natural };
enum class LineBreakMode { WordWrap, CharWrap, Clip, TruncateHead, TruncateTail, TruncateMiddle };

struct ParagraphStyle {
  TextAlignment alignment = TextAlignment::Natural;
  LineBreakMode lineBreakMode = LineBreakMode::WordWrap;
  double lineSpacing = 0;        // extra space between lines
  double paragraphSpacing = 0;   // extra space after a paragraph
  double firstLineHeadIndent = 0;
  double headIndent = 0;
  double minimumLineHeight = 0;
  double maximumLineHeight = 0;
  bool operator==(const ParagraphStyle&) const = default;
};

// An image inside a text (the platform's NSTextAttachment): drawn in `bounds`, whose origin y
// is measured from the baseline upwards; a zero bounds size means the image's own size.
struct TextAttachment {
  std::shared_ptr<const Image> image;
  Rect bounds;
};

// Attributes of a run; unset fields fall back to the drawing view's defaults.
struct TextAttributes {
  std::optional<Font> font;
  std::optional<Color> foregroundColor;
  std::optional<Color> backgroundColor;
  std::optional<ParagraphStyle> paragraphStyle;
  std::optional<double> kern;
  std::optional<double> baselineOffset;
  std::optional<bool> underline;
  std::optional<bool> strikethrough;
  std::optional<Color> underlineColor;
  std::shared_ptr<TextAttachment> attachment;  // only on the U+FFFC character that stands for it
  std::optional<std::string> link;

  // Fields set in `other` override those here.
  void merge(const TextAttributes& other);
  bool operator==(const TextAttributes&) const = default;
};

// Text with attributes on ranges. Locations and lengths count UTF-16 units, as the platform's
// NSRange does; the text itself is kept in UTF-8.
class AttributedString {
 public:
  struct Range {
    size_t location = 0, length = 0;
    bool operator==(const Range&) const = default;
  };
  struct Run {
    Range range;
    TextAttributes attributes;
    bool operator==(const Run&) const = default;
  };

  AttributedString() = default;
  explicit AttributedString(std::string text, TextAttributes attributes = {});
  // A one-character string (U+FFFC) standing for an inline image.
  static AttributedString withAttachment(std::shared_ptr<TextAttachment> attachment);

  const std::string& string() const { return text_; }
  size_t length() const { return length16_; }  // UTF-16 units
  bool empty() const { return text_.empty(); }

  void append(const AttributedString& other);
  void append(const std::string& text, const TextAttributes& attributes = {});
  void insert(const AttributedString& other, size_t location);
  void replace(Range range, const std::string& text);  // the new text takes the attributes at range start
  // Merges the set fields of `attributes` into the range; `setAttributes` replaces them.
  void addAttributes(const TextAttributes& attributes, Range range);
  void setAttributes(const TextAttributes& attributes, Range range);
  TextAttributes attributesAt(size_t location) const;
  AttributedString substring(Range range) const;

  // Maximal runs of equal attributes covering the whole text, in order.
  const std::vector<Run>& runs() const { return runs_; }
  bool operator==(const AttributedString&) const = default;

 private:
  void normalize();
  std::string text_;
  size_t length16_ = 0;
  std::vector<Run> runs_;
};

// How a text is laid out: the box it must fit and the defaults for unset attributes.
struct TextLayoutOptions {
  double maxWidth = 0;   // 0: no limit (one line per paragraph)
  double maxHeight = 0;  // 0: no limit
  int numberOfLines = 0; // 0: no limit
  LineBreakMode lineBreakMode = LineBreakMode::WordWrap;  // used where no paragraph style says
  TextAlignment alignment = TextAlignment::Natural;       // used where no paragraph style says
  // Laid out as a string is drawn (not as a label shows it): with a truncating line break mode
  // every paragraph keeps to one line, cut where the width ends, instead of wrapping.
  bool stringDrawing = false;
  // Lays out all of the text, also what the box cannot show (an editor, whose caret may go
  // anywhere in it). Otherwise the text is first cut to cutToLayoutBound.
  bool wholeText = false;
  Font font = Font::systemFont(17);
  Color color = Color::black();
};

// A laid-out text (Pango underneath): its size, lines, caret geometry, and drawing. Each
// paragraph (text up to a line break) takes the paragraph style of its first character, as on
// the platform: its alignment, line spacing and indents; `paragraphSpacing` is added below a
// paragraph that another one follows. May be made, queried and drawn on any thread.
class TextLayout {
 public:
  TextLayout(const AttributedString& text, const TextLayoutOptions& options);
  TextLayout(const std::string& text, const TextLayoutOptions& options);
  ~TextLayout();
  TextLayout(TextLayout&&) noexcept;
  TextLayout& operator=(TextLayout&&) noexcept;

  // The size used, in points, rounded up as the platform's sizeThatFits is (ceil).
  Size size() const;
  int lineCount() const;
  double firstBaseline() const;
  // Caret rectangle (2 points wide, line high) before the UTF-16 offset; nearest UTF-16
  // offset to a point. Offsets inside a surrogate pair count as the pair's start.
  Rect caretRect(size_t offset16) const;
  size_t offsetAt(Point p) const;
  bool isTruncated() const;

  // Draws with the layout's top-left corner at `origin`; the width given in the options
  // (or the natural width) is the box that alignment works in.
  void draw(GraphicsContext& context, Point origin) const;

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

// The part of `text` that a layout with `options` can show, all a TextLayout shapes: the
// clusters that its lines can hold and two lines more, bounded as if the narrowest characters
// of the smallest font filled the width (the widest screen without one) and as many lines as
// the line limit, the height, or the tallest drawing allow. Where a paragraph is cut, its end
// stays too when lines are truncated at the head or middle. Never cuts inside a grapheme
// cluster; a text within the bound comes back as it is. What the layout draws and measures
// is the same for the text and for the cut.
AttributedString cutToLayoutBound(const AttributedString& text, const TextLayoutOptions& options);
// Characters (code points) that every TextLayout so far handed to the shaper: a hook for
// tests and benchmarks that check that layout work stays bounded.
uint64_t shapedCharacterCount();

// Convenience: the size of a text with one font, wrapped at maxWidth (0: unlimited).
Size measureText(const std::string& text, const Font& font, double maxWidth = 0, int numberOfLines = 0);
// Characters of `text` that no installed font can draw (empty when every glyph is there).
std::u32string missingGlyphs(const std::string& text, const Font& font);

}  // namespace kit
