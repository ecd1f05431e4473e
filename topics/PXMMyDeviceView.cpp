/*
 * Lays out a white strip of three labels: a fixed caption with the device name right after it, and
 * a line of advice beneath. The constructor builds the labels without setting fonts, so the owner
 * supplies them. A changed name only requests layout, and layoutSubviews then measures the caption
 * to find where the name begins.
 */
#include "topics/PXMMyDeviceView.h"

#include <algorithm>

#include "kit/render/Color.h"
#include "kit/ui/Label.h"

namespace {

const kit::Color kTitleColor = kit::Color::rgb(55, 55, 55);
const kit::Color kNameColor = kit::Color::rgb(254, 126, 0);
const kit::Color kSummaryColor = kit::Color::rgb(153, 153, 153);

}  // namespace

std::shared_ptr<PXMMyDeviceView> PXMMyDeviceView::deviceHeaderView() {
  return std::make_shared<PXMMyDeviceView>();
}

// The header's layout: a white strip with the two lines of the current headset and the
// advice, left-aligned at the grid's margin.
PXMMyDeviceView::PXMMyDeviceView() {
  setBackgroundColor(kit::Color::white(1));
  currentDeviceLabel_ = kit::make<kit::Label>();
  currentDeviceLabel_->setText(kCurrentDeviceText);
  currentDeviceLabel_->setTextColor(kTitleColor);
  deviceLabel_ = kit::make<kit::Label>();
  deviceLabel_->setTextColor(kNameColor);
  summaryLabel_ = kit::make<kit::Label>();
  summaryLabel_->setText(kSummaryText);
  summaryLabel_->setTextColor(kSummaryColor);
  summaryLabel_->setAdjustsFontSizeToFitWidth(true);
  summaryLabel_->setMinimumScaleFactor(0.8);
  addSubview(currentDeviceLabel_);
  addSubview(deviceLabel_);
  addSubview(summaryLabel_);
}

PXMMyDeviceView::~PXMMyDeviceView() = default;

void PXMMyDeviceView::setDeviceName(const std::string& name) {
  if (name == deviceName_) return;
  deviceName_ = name;
  deviceLabel_->setText(name);
  setNeedsLayout();
}

void PXMMyDeviceView::layoutSubviews() {
  kit::View::layoutSubviews();
  const kit::Rect b = bounds();
  const double width = std::max(0.0, b.size.width - 2 * kSideMargin);
  // Two lines, the first a little above the middle, the second below it.
  const double lineHeight = b.size.height / 2 - 4;
  // The caption takes its measured width, capped at the strip's, and the name gets the rest, so
  // neither width goes negative. In a strip 375 wide, width is 327; a caption measuring 90 puts
  // the name at x = 114 with 237 left for it.
  const double titleWidth =
      std::min(width, currentDeviceLabel_->sizeThatFits({width, lineHeight}).width);
  currentDeviceLabel_->setFrame({kSideMargin, 6, titleWidth, lineHeight});
  deviceLabel_->setFrame({kSideMargin + titleWidth, 6, width - titleWidth, lineHeight});
  summaryLabel_->setFrame({kSideMargin, 6 + lineHeight, width, lineHeight});
}
