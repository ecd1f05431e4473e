#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "kit/render/Text.h"

namespace kit {

class GestureRecognizer;
class View;

// A range of text in UTF-16 units (the platform's NSRange).
using TextRange = AttributedString::Range;

// Stored by text inputs for the host's keyboard; the platform's values, in its order.
enum class KeyboardType {
  Default,
  ASCIICapable,
  NumbersAndPunctuation,
  URL,
  NumberPad,
  PhonePad,
  NamePhonePad,
  EmailAddress,
  DecimalPad,
  Twitter,
  WebSearch
};
enum class ReturnKeyType {
  Default,
  Go,
  Google,
  Join,
  Next,
  Route,
  Search,
  Send,
  Yahoo,
  Done,
  EmergencyCall,
  Continue
};
enum class TextAutocapitalizationType { None, Words, Sentences, AllCharacters };
enum class TextAutocorrectionType { Default, No, Yes };

// User-perceived characters (extended grapheme clusters: an emoji with its modifiers, a flag,
// a letter with its combining marks). Offsets are UTF-16 units.
size_t previousGraphemeBoundary(std::string_view text, size_t offset16);
size_t nextGraphemeBoundary(std::string_view text, size_t offset16);
size_t graphemeCount(std::string_view text);

// A one-finger single tap recogniser of another view (an ancestor's, say). A text input keeps
// such taps for itself, as its own tap recogniser wins on the platform.
bool isOtherViewsSingleTap(const GestureRecognizer* recognizer, const View* input);

// The editing state that the text field and the text view share: the text (including any
// marked text, as the platform's text property does), the selection, and the marked range of
// an input method's composition. Ranges are kept inside the text and never split a surrogate
// pair.
class TextEditBuffer {
 public:
  const AttributedString& text() const { return text_; }
  const std::string& string() const { return text_.string(); }
  size_t length() const { return text_.length(); }
  // Replaces everything; the caret goes to the end and any composition is dropped.
  void setText(AttributedString text);

  TextRange selection() const { return selection_; }
  void setSelection(TextRange range);
  const std::optional<TextRange>& marked() const { return marked_; }
  std::string markedString() const;
  // What a backspace leaves of a composition: the marked text less its last character.
  std::string markedStringLessLastCharacter() const;
  void unmark() { marked_.reset(); }

  // What typing replaces: the marked text while composing, else the selection.
  TextRange replacementRange() const { return marked_ ? *marked_ : selection_; }
  // What a backspace removes outside a composition: the selection, or the character (whole
  // grapheme) before the caret; empty at the start.
  TextRange deletionRange() const;
  // Replaces `range` with `text` and puts the caret after the new text; drops the marked range.
  void replace(TextRange range, const std::string& text);
  // Replaces the marked text (or the selection) with `text` and marks it; an empty `text`
  // ends the composition.
  void setMarked(const std::string& text);
  // Applies attributes to all of the text (the font or colour of the whole input changed).
  void addAttributes(const TextAttributes& attributes);
  // The input's font (colour) applies to all of its text: written into the attributes when
  // some run carries a font (colour) of its own; text without any takes the input's when drawn.
  void applyInputFont(const Font& font);
  void applyInputColor(const Color& color);

  // The text as an input draws it: the composition underlined.
  AttributedString displayText() const;
  // Where a caret key moves the selection: "left" and "right" collapse a selection to its
  // start or end, else move by a whole character; "home", "end", "selectall". Nothing for
  // other keys.
  std::optional<TextRange> selectionAfterKey(std::string_view key) const;

 private:
  TextRange clamp(TextRange range) const;
  AttributedString text_;
  TextRange selection_;
  std::optional<TextRange> marked_;
};

}  // namespace kit
