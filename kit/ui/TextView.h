#pragma once

#include <memory>
#include <optional>
#include <string>

#include "kit/render/Font.h"
#include "kit/render/Text.h"
#include "kit/ui/GestureRecognizer.h"
#include "kit/ui/Keyboard.h"
#include "kit/ui/TextInput.h"
#include "kit/ui/View.h"

namespace kit {

class TextView;
class PanGestureRecognizer;

inline constexpr const char* kTextViewTextDidBeginEditingNotification =
    "UITextViewTextDidBeginEditingNotification";
inline constexpr const char* kTextViewTextDidChangeNotification =
    "UITextViewTextDidChangeNotification";
inline constexpr const char* kTextViewTextDidEndEditingNotification =
    "UITextViewTextDidEndEditingNotification";

// The text view's delegate (the platform's UITextViewDelegate); every answer defaults to yes.
class TextViewDelegate {
 public:
  virtual ~TextViewDelegate() = 0;  // a protocol stays abstract (see kit::Weak)
  virtual bool textViewShouldBeginEditing(TextView*) { return true; }
  virtual bool textViewShouldEndEditing(TextView*) { return true; }
  virtual void textViewDidBeginEditing(TextView*) {}
  virtual void textViewDidEndEditing(TextView*) {}
  // Asked before typing replaces `range` (UTF-16 units) with `text` ("\n" for the return
  // key, empty for a deletion, the composition while an input method composes).
  virtual bool textViewShouldChangeTextInRange(TextView*, TextRange /*range*/,
                                               const std::string& /*text*/) {
    return true;
  }
  // After every change by typing (not after setting the text from code).
  virtual void textViewDidChange(TextView*) {}
  virtual void textViewDidChangeSelection(TextView*) {}
};
inline TextViewDelegate::~TextViewDelegate() = default;

// Multi-line editable text that scrolls vertically inside its bounds (the platform's
// UITextView): the bounds origin is the content offset. Tapping it begins editing (showing
// the keyboard) with the caret where the finger was; typing scrolls the caret into view. Like
// the platform, it has no placeholder: screens put a label over it.
class TextView : public View {
 public:
  TextView();
  explicit TextView(const Rect& frame);
  ~TextView() override;

  // --- Text ---
  const std::string& text() const { return buffer_.string(); }
  void setText(const std::string& text);
  const AttributedString& attributedText() const { return buffer_.text(); }
  void setAttributedText(const AttributedString& text);
  const Font& font() const { return font_; }
  void setFont(const Font& font);
  const Color& textColor() const { return textColor_; }
  void setTextColor(const Color& color);
  TextAlignment textAlignment() const { return alignment_; }
  void setTextAlignment(TextAlignment alignment);
  bool isEditable() const { return editable_; }
  void setEditable(bool editable);
  bool isSelectable() const { return selectable_; }
  void setSelectable(bool selectable) { selectable_ = selectable; }
  // Space between the bounds and the text; the text also keeps lineFragmentPadding from the
  // sides, as the platform's text container does.
  const EdgeInsets& textContainerInset() const { return inset_; }
  void setTextContainerInset(const EdgeInsets& inset);
  static constexpr double kLineFragmentPadding = 5;

  // --- Keyboard traits ---
  KeyboardType keyboardType() const { return keyboardType_; }
  void setKeyboardType(KeyboardType type) { keyboardType_ = type; }
  ReturnKeyType returnKeyType() const { return returnKeyType_; }
  void setReturnKeyType(ReturnKeyType type) { returnKeyType_ = type; }
  const TextInputMode& textInputMode() const { return Keyboard::shared().currentInputMode(); }

  // --- Editing ---
  TextViewDelegate* delegate() const { return delegate_.get(); }
  void setDelegate(Weak<TextViewDelegate> delegate) { delegate_ = std::move(delegate); }
  bool isEditing() const { return editing_; }
  TextRange selectedRange() const { return buffer_.selection(); }
  void setSelectedRange(TextRange range);
  std::optional<TextRange> markedTextRange() const { return buffer_.marked(); }
  // The caret (or the selection's end) in the view's bounds coordinates.
  Rect caretRect() const;

  // --- Scrolling ---
  Size contentSize() const;
  Point contentOffset() const { return bounds().origin; }
  void setContentOffset(Point offset, bool animated = false);
  bool isScrollEnabled() const { return scrollEnabled_; }
  void setScrollEnabled(bool enabled);
  // Scrolls the least distance that shows the range's end (the caret).
  void scrollRangeToVisible(TextRange range);

  // Responder
  bool canBecomeFirstResponder() const override { return editable_; }
  bool becomeFirstResponder() override;
  bool resignFirstResponder() override;
  bool hasText() const override { return !buffer_.string().empty(); }
  void insertText(const std::string& text) override;
  void deleteBackward() override;
  void setMarkedText(const std::string& text) override;
  void unmarkText() override;
  // Line breaks are kept (normalised to "\n"), as for typed text.
  void paste(const std::string& text) override;
  // "return"/"enter" type a line break; "left", "right", "home", "end", "selectall".
  void keyCommand(const std::string& key) override;

  // View
  void draw(GraphicsContext& context, const Rect& rect) override;
  Size sizeThatFits(Size size) const override;
  // None while scrolling is on; the text's height when it is off (the view grows with it).
  Size intrinsicContentSize() const override;
  std::string accessibilityLabel() const override;
  void touchesBegan(const TouchSet& touches, Event* event) override;
  void touchesMoved(const TouchSet& touches, Event* event) override;
  void touchesEnded(const TouchSet& touches, Event* event) override;
  void touchesCancelled(const TouchSet& touches, Event* event) override;
  bool gestureRecognizerShouldBegin(GestureRecognizer* recognizer) override;

 protected:
  void boundsSizeDidChange(Size old) override;

 private:
  // Lets the view's own pan begin only when there is something to scroll.
  class PanDelegate;
  double layoutWidth(double boundsWidth) const;
  // The text wrapped at `width`, in the view's font, colour and alignment.
  TextLayoutOptions layoutOptions(double width) const;
  // The laid-out text for the current width (cached until the text, font or width change).
  const TextLayout& layout() const;
  void invalidateLayout();
  Point textOrigin() const { return {inset_.left + kLineFragmentPadding, inset_.top}; }
  Rect caretRectFor(size_t offset16) const;
  double maxOffsetY() const;
  void handlePan(PanGestureRecognizer* pan);
  void textDidChangeByTyping();
  void replaceByTyping(TextRange range, const std::string& text);

  TextEditBuffer buffer_;
  Font font_ = Font::systemFont(12);
  Color textColor_ = Color::black();
  TextAlignment alignment_ = TextAlignment::Natural;
  bool editable_ = true;
  bool selectable_ = true;
  EdgeInsets inset_{8, 0, 8, 0};
  KeyboardType keyboardType_ = KeyboardType::Default;
  ReturnKeyType returnKeyType_ = ReturnKeyType::Default;
  Weak<TextViewDelegate> delegate_;
  bool editing_ = false;
  bool scrollEnabled_ = true;
  std::shared_ptr<PanGestureRecognizer> pan_;
  std::unique_ptr<PanDelegate> panDelegate_;
  double panStartY_ = 0;
  mutable std::unique_ptr<TextLayout> layout_;
  mutable double layoutWidth_ = -1;
};

}  // namespace kit
