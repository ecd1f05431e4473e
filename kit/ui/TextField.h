#pragma once

#include <memory>
#include <optional>
#include <string>

#include "kit/render/Font.h"
#include "kit/render/Text.h"
#include "kit/ui/Control.h"
#include "kit/ui/Keyboard.h"
#include "kit/ui/TextInput.h"

namespace kit {

class Image;
class TextField;

inline constexpr const char* kTextFieldTextDidBeginEditingNotification =
    "UITextFieldTextDidBeginEditingNotification";
inline constexpr const char* kTextFieldTextDidChangeNotification =
    "UITextFieldTextDidChangeNotification";
inline constexpr const char* kTextFieldTextDidEndEditingNotification =
    "UITextFieldTextDidEndEditingNotification";

enum class TextBorderStyle { None, Line, Bezel, RoundedRect };
enum class TextFieldViewMode { Never, WhileEditing, UnlessEditing, Always };

// The text field's delegate (the platform's UITextFieldDelegate); every answer defaults to yes.
class TextFieldDelegate {
 public:
  virtual ~TextFieldDelegate() = 0;  // a protocol stays abstract (see kit::Weak)
  virtual bool textFieldShouldBeginEditing(TextField*) { return true; }
  virtual void textFieldDidBeginEditing(TextField*) {}
  virtual bool textFieldShouldEndEditing(TextField*) { return true; }
  virtual void textFieldDidEndEditing(TextField*) {}
  // Asked before typing replaces `range` (UTF-16 units of the current text) with `replacement`
  // (empty for a deletion). Asked for typed text and for updates of an input method's
  // composition; committing a composition is not asked, as on the platform.
  virtual bool textFieldShouldChangeCharactersInRange(TextField*, TextRange /*range*/,
                                                      const std::string& /*replacement*/) {
    return true;
  }
  virtual bool textFieldShouldClear(TextField*) { return true; }
  virtual bool textFieldShouldReturn(TextField*) { return true; }
};
inline TextFieldDelegate::~TextFieldDelegate() = default;

// A one-line editable text (the platform's UITextField). Tapping it makes it first responder,
// which shows the keyboard (kit::Keyboard); typing arrives through the responder's
// insertText/deleteBackward/setMarkedText from the host or a test. Every change by typing sends
// EditingChanged and posts kTextFieldTextDidChangeNotification (object: the field), including
// changes of the marked text; setting `text` from code does neither.
class TextField : public Control {
 public:
  TextField();
  explicit TextField(const Rect& frame);
  ~TextField() override;

  // --- Text ---
  const std::string& text() const { return buffer_.string(); }
  void setText(const std::string& text);
  const AttributedString& attributedText() const { return buffer_.text(); }
  void setAttributedText(const AttributedString& text);
  const std::string& placeholder() const { return placeholder_; }
  void setPlaceholder(const std::string& placeholder);
  // Drawn in 70% grey in the field's font unless its attributes say otherwise.
  const std::optional<AttributedString>& attributedPlaceholder() const {
    return attributedPlaceholder_;
  }
  void setAttributedPlaceholder(std::optional<AttributedString> placeholder);
  const Font& font() const { return font_; }
  void setFont(const Font& font);
  const Color& textColor() const { return textColor_; }
  void setTextColor(const Color& color);
  TextAlignment textAlignment() const { return alignment_; }
  void setTextAlignment(TextAlignment alignment);
  bool adjustsFontSizeToFitWidth() const { return adjustsFontSize_; }
  void setAdjustsFontSizeToFitWidth(bool adjusts);
  double minimumFontSize() const { return minimumFontSize_; }
  void setMinimumFontSize(double size);
  bool clearsOnBeginEditing() const { return clearsOnBeginEditing_; }
  void setClearsOnBeginEditing(bool clears) { clearsOnBeginEditing_ = clears; }

  // --- Appearance ---
  TextBorderStyle borderStyle() const { return borderStyle_; }
  void setBorderStyle(TextBorderStyle style);
  // Drawn stretched over the bounds (not with the rounded-rect style, as on the platform).
  const std::shared_ptr<Image>& background() const { return background_; }
  void setBackground(std::shared_ptr<Image> image);
  const std::shared_ptr<Image>& disabledBackground() const { return disabledBackground_; }
  void setDisabledBackground(std::shared_ptr<Image> image);
  const std::shared_ptr<View>& leftView() const { return leftView_; }
  void setLeftView(std::shared_ptr<View> view);
  TextFieldViewMode leftViewMode() const { return leftViewMode_; }
  void setLeftViewMode(TextFieldViewMode mode);
  const std::shared_ptr<View>& rightView() const { return rightView_; }
  void setRightView(std::shared_ptr<View> view);
  TextFieldViewMode rightViewMode() const { return rightViewMode_; }
  void setRightViewMode(TextFieldViewMode mode);
  TextFieldViewMode clearButtonMode() const { return clearButtonMode_; }
  void setClearButtonMode(TextFieldViewMode mode);
  // Draws one bullet per character.
  bool isSecureTextEntry() const { return secure_; }
  void setSecureTextEntry(bool secure);

  // --- Keyboard traits (stored for the host's keyboard) ---
  KeyboardType keyboardType() const { return keyboardType_; }
  void setKeyboardType(KeyboardType type) { keyboardType_ = type; }
  ReturnKeyType returnKeyType() const { return returnKeyType_; }
  void setReturnKeyType(ReturnKeyType type) { returnKeyType_ = type; }
  TextAutocapitalizationType autocapitalizationType() const { return autocapitalization_; }
  void setAutocapitalizationType(TextAutocapitalizationType type) { autocapitalization_ = type; }
  TextAutocorrectionType autocorrectionType() const { return autocorrection_; }
  void setAutocorrectionType(TextAutocorrectionType type) { autocorrection_ = type; }
  bool enablesReturnKeyAutomatically() const { return enablesReturnKeyAutomatically_; }
  void setEnablesReturnKeyAutomatically(bool v) { enablesReturnKeyAutomatically_ = v; }
  const TextInputMode& textInputMode() const { return Keyboard::shared().currentInputMode(); }

  // --- Editing ---
  TextFieldDelegate* delegate() const { return delegate_.get(); }
  void setDelegate(Weak<TextFieldDelegate> delegate) { delegate_ = std::move(delegate); }
  bool isEditing() const { return editing_; }
  // The caret is a selection of length 0; offsets in UTF-16 units.
  TextRange selectedRange() const { return buffer_.selection(); }
  void setSelectedRange(TextRange range);
  // The input method's composition in the text (null when not composing).
  std::optional<TextRange> markedTextRange() const { return buffer_.marked(); }
  // The return key: asks the delegate, sends EditingDidEndOnExit, and ends editing when some
  // target listens to that event (as the platform does).
  void returnKeyPressed();
  // The clear button's action: asks the delegate, then empties the field as typing would.
  void clear();

  // Responder
  bool canBecomeFirstResponder() const override;
  bool becomeFirstResponder() override;
  bool resignFirstResponder() override;
  bool hasText() const override { return !buffer_.string().empty(); }
  void insertText(const std::string& text) override;
  void deleteBackward() override;
  void setMarkedText(const std::string& text) override;
  void unmarkText() override;
  // Line breaks become spaces, as for typed text.
  void paste(const std::string& text) override;
  // "return"/"enter", "left", "right", "home", "end", "delete" (forward), "selectall".
  void keyCommand(const std::string& key) override;

  // --- Geometry (the platform's ...RectForBounds:) ---
  Rect borderRect() const { return bounds(); }
  Rect textRect() const;
  Rect placeholderRect() const { return textRect(); }
  Rect editingRect() const { return textRect(); }
  Rect clearButtonRect() const;
  Rect leftViewRect() const;
  Rect rightViewRect() const;
  // The caret in the field's coordinates (empty when not editing).
  Rect caretRect() const;

  // View
  void draw(GraphicsContext& context, const Rect& rect) override;
  void layoutSubviews() override;
  Size sizeThatFits(Size size) const override;
  Size intrinsicContentSize() const override;
  std::string accessibilityLabel() const override;
  void touchesEnded(const TouchSet& touches, Event* event) override;
  bool gestureRecognizerShouldBegin(GestureRecognizer* recognizer) override;

 private:
  bool showsView(TextFieldViewMode mode) const;
  bool clearButtonShown() const;
  // Text as drawn: bullets for secure entry, the composition underlined.
  AttributedString displayText() const;
  size_t displayOffset(size_t offset16) const;
  Font drawingFont(double width) const;
  TextLayoutOptions layoutOptions(const Font& font) const;
  // Where the text starts (x) given its width, keeping the caret in view while editing.
  double textOriginX(double textWidth, double caretX) const;
  void textDidChangeByTyping();
  void selectionDidChange();

  TextEditBuffer buffer_;
  std::string placeholder_;
  std::optional<AttributedString> attributedPlaceholder_;
  Font font_ = Font::systemFont(17);
  Color textColor_ = Color::black();
  TextAlignment alignment_ = TextAlignment::Natural;
  bool adjustsFontSize_ = false;
  double minimumFontSize_ = 0;
  bool clearsOnBeginEditing_ = false;
  TextBorderStyle borderStyle_ = TextBorderStyle::None;
  std::shared_ptr<Image> background_;
  std::shared_ptr<Image> disabledBackground_;
  std::shared_ptr<View> leftView_;
  std::shared_ptr<View> rightView_;
  TextFieldViewMode leftViewMode_ = TextFieldViewMode::Never;
  TextFieldViewMode rightViewMode_ = TextFieldViewMode::Never;
  TextFieldViewMode clearButtonMode_ = TextFieldViewMode::Never;
  bool secure_ = false;
  KeyboardType keyboardType_ = KeyboardType::Default;
  ReturnKeyType returnKeyType_ = ReturnKeyType::Default;
  TextAutocapitalizationType autocapitalization_ = TextAutocapitalizationType::Sentences;
  TextAutocorrectionType autocorrection_ = TextAutocorrectionType::Default;
  bool enablesReturnKeyAutomatically_ = false;
  Weak<TextFieldDelegate> delegate_;
  bool editing_ = false;
  mutable double scrollX_ = 0;  // horizontal scroll of a text wider than the field while editing
};

}  // namespace kit
