/*
 * Draws a grey band with a date over a thin line. The line and label are created once in setupUI,
 * and layoutSubviews places both from the current size; setting a date only asks for a new pass.
 */
#include "catalogue/RQFindSectionFooterView.h"

#include <utility>

#include "kit/ui/Label.h"
#include "kit/ui/Layer.h"
#include "kit/ui/Screen.h"

namespace {

const kit::Color kBandGrey = kit::Color::rgb(242, 242, 242);

// Example: at 375 by 42 the line is 375 - 202 = 173 wide, at x 101 and y 20.75. A band narrower
// than 202, such as one without a size yet, gets width 0 instead of a negative one.
kit::Rect hairlineFrame(kit::Size size) {
  const double width = size.width - 2 * RQFindSectionFooterView::kLineInset;
  return {RQFindSectionFooterView::kLineInset,
          (size.height - RQFindSectionFooterView::kLineHeight) / 2, width > 0 ? width : 0,
          RQFindSectionFooterView::kLineHeight};
}

}  // namespace

kit::Size RQFindSectionFooterView::footerRefrieSize() {
  return {kit::Screen::main().bounds().width(), kHeight};
}

RQFindSectionFooterView::RQFindSectionFooterView() {
  setupUI();
}

RQFindSectionFooterView::RQFindSectionFooterView(const kit::Rect& frame)
    : kit::CollectionReusableView(frame) {
  setupUI();
}

RQFindSectionFooterView::~RQFindSectionFooterView() = default;

void RQFindSectionFooterView::setupUI() {
  setBackgroundColor(kBandGrey);
  lineLayer_ = std::make_shared<kit::Layer>();
  lineLayer_->backgroundColor = kit::Color::rgb(221, 221, 221);
  lineLayer_->frame = hairlineFrame(bounds().size);
  // Added before the label so that the label's background covers the line.
  layer().addSublayer(lineLayer_);

  dateLabel_ = kit::make<kit::Label>();
  dateLabel_->setBackgroundColor(kBandGrey);
  dateLabel_->setTextColor(kit::Color::rgb(127, 127, 127));
  dateLabel_->setFont(kit::Font::systemFont(13));
  dateLabel_->setTextAlignment(kit::TextAlignment::Center);
  addSubview(dateLabel_);
}

void RQFindSectionFooterView::setDateString(std::string date) {
  dateString_ = std::move(date);
  dateLabel_->setText(dateString_);
  dateLabel_->sizeToFit();
  // sizeToFit leaves out the padding and the centring, which the next layout pass adds.
  setNeedsLayout();
}

void RQFindSectionFooterView::layoutSubviews() {
  kit::CollectionReusableView::layoutSubviews();
  const kit::Size size = bounds().size;
  // A reused header may have been made before it had its size: the line follows the size.
  lineLayer_->frame = hairlineFrame(size);
  // Measured from the text, never from the label's current frame, so a second pass is the same.
  const kit::Size fitted = dateLabel_->sizeThatFits({0, 0});
  // The padding leaves 10 points of grey on each side of the text: a date 80 wide gets a label of
  // 100, at x 137.5 in a band of 375.
  const double width = fitted.width + kLabelPadding;
  dateLabel_->setFrame(
      {(size.width - width) / 2, (size.height - fitted.height) / 2, width, fitted.height});
}
