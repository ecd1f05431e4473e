#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kit/render/Font.h"
#include "kit/render/Text.h"
#include "kit/ui/View.h"

namespace kit {

// A read-only text (the platform's UILabel): plain text with one font and colour, or an
// attributed text; one line by default, truncated at the tail. The text is drawn vertically
// centred in the bounds and cut to `numberOfLines` and to the lines that fit the height.
// Labels do not take touches unless told to.
class Label : public View {
 public:
  Label();
  explicit Label(const Rect& frame);
  ~Label() override;

  // Setting the text drops any attributed text.
  const std::string& text() const { return text_; }
  void setText(const std::string& text);
  // The attributed text as set, or the plain text with the label's font and colour.
  AttributedString attributedText() const;
  bool hasAttributedText() const { return attributed_.has_value(); }
  void setAttributedText(std::optional<AttributedString> text);

  // Font, colour and alignment apply to the whole text, attributed text included.
  const Font& font() const { return font_; }
  void setFont(const Font& font);
  const Color& textColor() const { return textColor_; }
  void setTextColor(const Color& color);
  TextAlignment textAlignment() const { return alignment_; }
  void setTextAlignment(TextAlignment alignment);
  // 0: as many lines as the text needs.
  int numberOfLines() const { return numberOfLines_; }
  void setNumberOfLines(int lines);
  LineBreakMode lineBreakMode() const { return lineBreakMode_; }
  void setLineBreakMode(LineBreakMode mode);

  // Shrinks the font (down to minimumScaleFactor × its size) so that the text fits the
  // bounds; a factor of 0 means the font never shrinks.
  bool adjustsFontSizeToFitWidth() const { return adjustsFontSize_; }
  void setAdjustsFontSizeToFitWidth(bool adjusts);
  double minimumScaleFactor() const { return minimumScaleFactor_; }
  void setMinimumScaleFactor(double factor);

  bool isHighlighted() const { return highlighted_; }
  void setHighlighted(bool highlighted);
  const std::optional<Color>& highlightedTextColor() const { return highlightedTextColor_; }
  void setHighlightedTextColor(std::optional<Color> color);
  // A disabled label draws its text grey.
  bool isEnabled() const { return enabled_; }
  void setEnabled(bool enabled);

  const std::optional<Color>& shadowColor() const { return shadowColor_; }
  void setShadowColor(std::optional<Color> color);
  Size shadowOffset() const { return shadowOffset_; }
  void setShadowOffset(Size offset);

  // The width at which a multi-line label wraps for its intrinsic size (0: its own width).
  double preferredMaxLayoutWidth() const { return preferredMaxLayoutWidth_; }
  void setPreferredMaxLayoutWidth(double width);

  // Wraps at size.width (0: unlimited) unless the label is one line; the height given is
  // not a limit. Rounded up to whole points.
  Size sizeThatFits(Size size) const override;
  Size intrinsicContentSize() const override;
  // A label of several lines without a preferred width asks for the width of its text on
  // unwrapped lines and wraps at the width layout gives it: its height is measured there.
  bool intrinsicHeightDependsOnWidth() const override;
  Size intrinsicContentSizeForWidth(double width) const override;
  // The rectangle the text takes within `bounds`, limited to `lines` lines (0: no limit),
  // at the top-left of the bounds (the platform's textRectForBounds:limitedToNumberOfLines:).
  virtual Rect textRectForBounds(const Rect& bounds, int lines) const;
  // Draws the text in `rect`, vertically centred (the platform's drawTextInRect:).
  virtual void drawTextInRect(GraphicsContext& context, const Rect& rect);
  // The font actually drawn with (smaller than font() while it shrinks to fit).
  Font effectiveFont() const;

  void draw(GraphicsContext& context, const Rect& rect) override;
  std::string accessibilityLabel() const override;

  static Color disabledTextColor() { return Color::rgb(142, 142, 147); }

 protected:
  void boundsSizeDidChange(Size old) override;
  Rect drawingExtent(const Rect& bounds) const override;

 private:
  void changed(bool affectsSize);
  const AttributedString& layoutText() const;
  AttributedString drawnText(const std::optional<Color>& overrideColor) const;
  TextLayoutOptions layoutOptions(const Font& font, double maxWidth, double maxHeight,
                                  int lines) const;
  double fittingFontSize(Size box) const;

  std::string text_;
  std::optional<AttributedString> attributed_;
  // The plain text as an attributed string without attributes, made once per text (a long
  // text is not converted again for each layout).
  mutable std::optional<AttributedString> plain_;
  Font font_ = Font::systemFont(17);
  Color textColor_ = Color::black();
  TextAlignment alignment_ = TextAlignment::Natural;
  int numberOfLines_ = 1;
  LineBreakMode lineBreakMode_ = LineBreakMode::TruncateTail;
  bool adjustsFontSize_ = false;
  double minimumScaleFactor_ = 0;
  bool highlighted_ = false;
  std::optional<Color> highlightedTextColor_;
  bool enabled_ = true;
  std::optional<Color> shadowColor_;
  Size shadowOffset_{0, -1};
  double preferredMaxLayoutWidth_ = 0;
  // The shrunk font size for the current bounds (0: not computed yet).
  mutable double fittedSize_ = 0;
  // Layouts are costly to make; text measured for layout and the text last drawn are kept
  // until something that changes them is set.
  struct Measured {
    double width, height;
    int lines;
    Size size;
  };
  mutable std::vector<Measured> measured_;
  struct Drawn {
    Rect rect;
    std::optional<Color> color;
    double fontSize = 0;
    std::unique_ptr<TextLayout> layout;
    std::unique_ptr<TextLayout> shadow;
  };
  Drawn drawn_;
};

}  // namespace kit
