#pragma once

#include <functional>
#include <memory>
#include <string>

#include "kit/core/Object.h"
#include "kit/ui/TextView.h"
#include "kit/ui/View.h"

namespace kit {
class Label;
class ViewController;
}  // namespace kit

// A multi-line text box with a hint while it is empty and a "n/500" counter in its lower right
// corner. It holds at most `maxWords` characters (UTF-16 units): an edit (typing, a composition
// or a paste) whose result would be longer is refused as a whole, with a toast that names the
// limit ("输入内容不能大于500个字符"). The owner receives the text
// when editing ends. Build it with showInView() once its properties are set. Main thread only.
class PXMTextView : public kit::View, public kit::TextViewDelegate {
 public:
  static constexpr const char* kDefaultPlaceHolder = "为方便解决问题，请附上您使用的VR眼睛";
  static constexpr int kDefaultMaxWords = 500;
  // The toast of a refused edit, with `maxWords` in place of %d.
  static constexpr const char* kTooLongFormat = "输入内容不能大于%d个字符";
  static constexpr double kCounterWidth = 50;
  static constexpr double kCounterHeight = 20;

  explicit PXMTextView(const kit::Rect& frame);
  ~PXMTextView() override;

  bool border() const { return border_; }
  void setBorder(bool border) { border_ = border; }
  int maxWords() const { return maxWords_; }
  void setMaxWords(int maxWords) { maxWords_ = maxWords; }
  const std::string& placeHolder() const { return placeHolder_; }
  void setPlaceHolder(std::string text) { placeHolder_ = std::move(text); }
  const kit::Color& textColor() const { return textColor_; }
  void setTextColor(const kit::Color& color) { textColor_ = color; }
  kit::ViewController* viewController() const { return viewController_.get(); }
  void setViewController(kit::Weak<kit::ViewController> owner) {
    viewController_ = std::move(owner);
  }
  void setEndEditingBlock(std::function<void(const std::string&)> block) {
    endEditingBlock_ = std::move(block);
  }

  // Builds the hint, the text view and the counter, and adds the box to `view` when it has an
  // owner.
  void showInView(kit::View* view);
  // Ends editing of the text view (the owner then has the text).
  void didEndEditing();
  bool becomeFirstResponder() override;

  const std::string& text() const;
  kit::TextView* placeHolderView() const { return placeHolderView_.get(); }
  kit::TextView* textView() const { return textView_.get(); }
  kit::Label* wordsLabel() const { return wordsLabel_.get(); }

  // kit::TextViewDelegate
  bool textViewShouldChangeTextInRange(kit::TextView* view, kit::TextRange range,
                                       const std::string& text) override;
  void textViewDidChange(kit::TextView* view) override;
  void textViewDidEndEditing(kit::TextView* view) override;

 private:
  void updateCounter();

  bool border_ = true;
  int maxWords_ = kDefaultMaxWords;
  std::string placeHolder_ = kDefaultPlaceHolder;
  kit::Color textColor_ = kit::Color::black();
  kit::Weak<kit::ViewController> viewController_;
  std::function<void(const std::string&)> endEditingBlock_;
  std::shared_ptr<kit::TextView> placeHolderView_;
  std::shared_ptr<kit::TextView> textView_;
  std::shared_ptr<kit::Label> wordsLabel_;
};
