/*
 * Builds a bordered or plain input box from a hint, an editable text view and a counter, and keeps
 * the text within maxWords_ UTF-16 units. showInView creates these parts, so it has to run before
 * updateCounter can. An edit is first checked and possibly refused with a message; after a change,
 * text that is still too long is cut and the counter and hint are refreshed. The end of editing
 * hands the text to a block, if one is set.
 */
#include "account/PXMTextView.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "app/feedback/LoadingClass.h"
#include "util/PXMFont.h"
#include "kit/core/Text.h"
#include "kit/ui/Label.h"
#include "kit/ui/ViewController.h"

namespace {

constexpr double kBoxHintHeight = 40;
constexpr double kBoxBorderWidth = 0.5;
const kit::Color kBoxBorderGrey = kit::Color::rgb(184, 184, 184);
const kit::Color kBoxHintGrey = kit::Color::rgb(202, 202, 206);

}  // namespace

PXMTextView::PXMTextView(const kit::Rect& frame) : kit::View(frame) {}

PXMTextView::~PXMTextView() = default;

void PXMTextView::showInView(kit::View* view) {
  if (border_) {
    layer().borderWidth = kBoxBorderWidth;
    layer().borderColor = kBoxBorderGrey;
  }
  const kit::Size size = bounds().size;
  PXMFont& fonts = PXMFont::shareFont();

  // Added before textView_ and so lies beneath it; the clear background of textView_ lets the hint
  // show through.
  placeHolderView_ = std::make_shared<kit::TextView>(kit::Rect{0, 0, size.width, kBoxHintHeight});
  placeHolderView_->setText(placeHolder_);
  placeHolderView_->setTextColor(kBoxHintGrey);
  placeHolderView_->setFont(fonts.playGameSectionTitleFont());
  placeHolderView_->setEditable(false);
  placeHolderView_->setSelectable(false);
  placeHolderView_->setUserInteractionEnabled(false);
  placeHolderView_->setBackgroundColor(kit::Color::clear());
  addSubview(placeHolderView_);

  textView_ =
      std::make_shared<kit::TextView>(kit::Rect{0, 0, size.width, size.height - kCounterHeight});
  textView_->setBackgroundColor(kit::Color::clear());
  textView_->setFont(fonts.playGameSectionTitleFont());
  textView_->setTextColor(textColor_);
  textView_->setDelegate(kit::Weak<kit::TextViewDelegate>(this));
  addSubview(textView_);

  wordsLabel_ = std::make_shared<kit::Label>(kit::Rect{
      size.width - kCounterWidth - 6, size.height - kCounterHeight, kCounterWidth, kCounterHeight});
  wordsLabel_->setBackgroundColor(kit::Color::clear());
  wordsLabel_->setTextColor(kBoxBorderGrey);
  wordsLabel_->setFont(fonts.videoDetailPlayTimeFont());
  wordsLabel_->setTextAlignment(kit::TextAlignment::Right);
  wordsLabel_->setText("0/" + std::to_string(maxWords_));
  addSubview(wordsLabel_);

  // shared_from_this needs this box to be owned by a shared_ptr already. Without a view controller
  // or a target view the parts are built but the box is not attached.
  if (viewController_.get() && view) view->addSubview(shared_from_this());
}

void PXMTextView::didEndEditing() {
  if (textView_) textView_->resignFirstResponder();
}

bool PXMTextView::becomeFirstResponder() {
  return textView_ ? textView_->becomeFirstResponder() : false;
}

const std::string& PXMTextView::text() const {
  // The method returns a reference, so the empty result needs an object that outlives the call.
  static const std::string empty;
  return textView_ ? textView_->text() : empty;
}

bool PXMTextView::textViewShouldChangeTextInRange(kit::TextView* view, kit::TextRange range,
                                                  const std::string& text) {
  const size_t current = kit::utf16Length(view->text());
  // Bounds the range by the text, as the unsigned subtraction below would wrap round if more were
  // replaced than is there.
  const size_t replaced = std::min(range.length, current);
  // With a limit of 10 and 8 units present, replacing 3 by 6 gives 8 - 3 + 6 = 11, and the edit is
  // refused.
  const size_t result = current - replaced + kit::utf16Length(text);
  if (result <= size_t(maxWords_)) return true;
  char message[96];
  std::snprintf(message, sizeof message, kTooLongFormat, maxWords_);
  LoadingClass::shared().showContent(message, 1);
  return false;
}

void PXMTextView::textViewDidChange(kit::TextView* view) {
  // The cut comes before updateCounter, so the counter shows the length that was kept.
  if (kit::utf16Length(view->text()) > size_t(maxWords_))
    view->setText(kit::utf16Prefix(view->text(), size_t(maxWords_)));
  updateCounter();
}

void PXMTextView::updateCounter() {
  const size_t length = kit::utf16Length(textView_->text());
  wordsLabel_->setText(std::to_string(length) + "/" + std::to_string(maxWords_));
  placeHolderView_->setHidden(length != 0);
}

void PXMTextView::textViewDidEndEditing(kit::TextView* view) {
  if (endEditingBlock_) endEditingBlock_(view->text());
}
