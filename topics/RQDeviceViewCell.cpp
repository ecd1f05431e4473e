/*
 * Draws one device as a picture over two lines of text, edged by two separator lines. The
 * constructor builds the views once and layoutSubviews gives them their frames from the current
 * bounds. A grid then sets the tile type and after it the record, because the text's fonts depend
 * on the type. Tiles are reused, so setting the record already shown does no work.
 */
#include "topics/RQDeviceViewCell.h"

#include <utility>

#include "util/PXMFont.h"
#include "kit/render/Image.h"
#include "kit/services/ImageViewLoading.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "kit/ui/Layer.h"
#include "records/RQDeviceModel.h"

namespace {

const kit::Color kDeviceTextDark = kit::Color::rgb(55, 55, 55);
const kit::Color kDeviceTextGrey = kit::Color::rgb(127, 127, 127);
const kit::Color kDeviceSeparator = kit::Color::rgb(221, 221, 221);

}  // namespace

double RQDeviceViewCell::getDeviceCellScale(uint64_t type) {
  // A three-a-row tile 125.5 points wide is 140 high. The decimal points matter: integer division
  // of 280 by 251 would give 1.
  return type == kTypeThreeARow ? 280.0 / 251.0 : 1.0;
}

RQDeviceViewCell::RQDeviceViewCell() : RQDeviceViewCell(kit::Rect{}) {}

RQDeviceViewCell::RQDeviceViewCell(const kit::Rect& frame) : kit::CollectionViewCell(frame) {
  setupUI();
}

RQDeviceViewCell::~RQDeviceViewCell() = default;

void RQDeviceViewCell::setupUI() {
  setBackgroundColor(kit::Color::whiteColor());
  auto selected = std::make_shared<kit::View>(bounds());
  selected->setBackgroundColor(kDeviceSeparator);
  setSelectedBackgroundView(selected);

  backImageView_ = std::make_shared<kit::ImageView>();
  backImageView_->setContentMode(kit::ContentMode::ScaleAspectFill);
  // Aspect fill lets a picture of another shape spill over its frame, so the overflow is cut off
  // here.
  backImageView_->setClipsToBounds(true);
  contentView()->addSubview(backImageView_);

  summaryLabel_ = std::make_shared<kit::Label>();
  summaryLabel_->setTextAlignment(kit::TextAlignment::Center);
  summaryLabel_->setNumberOfLines(2);
  summaryLabel_->setLineBreakMode(kit::LineBreakMode::TruncateTail);
  summaryLabel_->setTextColor(kDeviceTextDark);
  contentView()->addSubview(summaryLabel_);

  // The separators lie over the picture and the text, along the right and bottom edges: a
  // view's own layers are drawn under its subviews, so they go on a see-through view on top.
  separatorHost_ = std::make_shared<kit::View>();
  // The host covers the whole tile, so it must let touches through to what lies beneath.
  separatorHost_->setUserInteractionEnabled(false);
  separatorHost_->setBackgroundColor(kit::Color::clear());
  addSubview(separatorHost_);
  for (auto* line : {&rightLine_, &bottomLine_}) {
    *line = std::make_shared<kit::Layer>();
    (*line)->backgroundColor = kDeviceSeparator;
    separatorHost_->layer().addSublayer(*line);
  }
}

void RQDeviceViewCell::layoutSubviews() {
  kit::CollectionViewCell::layoutSubviews();
  const double w = bounds().width(), h = bounds().height();
  const double imageHeight = kImageRatio * w;
  backImageView_->setFrame({0, 0, w, imageHeight});
  // In a tile of 200 by 200 the picture takes 150 and the text 48, leaving 2 points free at the
  // bottom. The lower bound of 0 keeps the height from going negative in a tile too low for that,
  // such as one with an empty frame.
  summaryLabel_->setFrame({0, imageHeight, w, std::max(0.0, h - imageHeight - 2)});
  separatorHost_->setFrame(bounds());
  // Keeps the lines on top even if another subview has been placed above them since the last
  // layout.
  bringSubviewToFront(separatorHost_.get());
  bottomLine_->frame = {0, h - kSeparatorWidth, w, kSeparatorWidth};
  rightLine_->frame = {w - kSeparatorWidth, 0, kSeparatorWidth, h};
  separatorHost_->setNeedsDisplay();
}

void RQDeviceViewCell::setDeviceCellType(uint64_t type) {
  // Text already built is not made again here, so the type has to be set before the record.
  deviceCellType_ = type;
  if (type == kTypeTwoARow || type == kTypeThreeARow)
    summaryLabel_->setFont(PXMFont::shareFont().userCenterSmallSettingFont());
}

void RQDeviceViewCell::setDeviceModel(std::shared_ptr<RQDeviceModel> model) {
  // Records are compared by pointer, so changing the fields of the record on show and setting it
  // again does not redraw the tile.
  if (model == deviceModel_) return;
  deviceModel_ = std::move(model);
  if (!deviceModel_) return;
  kit::setImageWithURLOrPlaceholder(*backImageView_, deviceModel_->img(),
                                    kit::Image::named(kPlaceholderImageName));
  summaryLabel_->setAttributedText(
      attributeString(deviceModel_->summary(), deviceModel_->device_name()));
}

kit::AttributedString RQDeviceViewCell::attributeString(
    const std::optional<std::string>& summary, const std::optional<std::string>& deviceName) const {
  // A missing value shows as an empty line: the text always has its two lines.
  const std::string first = summary.value_or("");
  kit::AttributedString text(first + "\n" + deviceName.value_or(""));
  kit::ParagraphStyle paragraph;
  paragraph.alignment = kit::TextAlignment::Center;
  paragraph.lineSpacing = kLineSpacing;
  paragraph.lineBreakMode = kit::LineBreakMode::TruncateTail;
  kit::TextAttributes whole;
  whole.paragraphStyle = paragraph;
  whole.foregroundColor = kDeviceTextGrey;
  // The whole text gets the grey first and the first line is then painted over it; in the reverse
  // order the grey would cover the dark colour.
  text.addAttributes(whole, {0, text.length()});
  kit::TextAttributes firstLine;
  firstLine.foregroundColor = kDeviceTextDark;
  if (deviceCellType_ == kTypeTwoARow)
    firstLine.font = PXMFont::shareFont().gameDetailCommentInPutFiledFont();
  // The length is measured as the attributed string counts it, which need not be the byte count of
  // the std::string. For "VR" the range is {0, 2}, so the line break and the name stay grey; an
  // empty summary gives an empty range.
  const size_t firstLength = kit::AttributedString(first).length();
  text.addAttributes(firstLine, {0, firstLength});
  return text;
}
