/*
 * Draws one game as a row: icon, name, stars, like count, size, summary and a line of tags. The
 * constructor builds the views and awakeFromNib sets the fonts, so both must have run before the
 * row is used. setParamsModel copies the record's values into the views and passes the tags to
 * setTags, which decides which tag labels are visible. Both ask for a new layout, because
 * layoutSubviews places the counts and tags by the measured width of their text.
 */
#include "catalogue/PXMPalyGameTableCell.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>

#include "app/controls/PXMStarRateView.h"
#include "util/PXMFont.h"
#include "util/UIColor+Helper.h"
#include "kit/core/Text.h"
#include "kit/render/Image.h"
#include "kit/services/ImageViewLoading.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "records/PXMGameAppModel.h"
#include "records/PXMGameTagsAppModel.h"

namespace {

constexpr double kRowSide = 12;
constexpr double kRowIconSide = 75;
// Left edge of everything beside the icon: 12 + 75 + 12 = 99.
constexpr double kRowTextLeft = kRowSide + kRowIconSide + 12;
constexpr double kRowStarWidth = 62;
constexpr double kRowStarHeight = 11;
constexpr double kRowTagHeight = 16;
constexpr double kRowTagGap = 6;
constexpr double kRowTagBorderWidth = 0.5;
constexpr double kRowTagCornerRadius = 3;
constexpr double kRowTagFontSize = 10;

std::shared_ptr<kit::Label> gameRowLabel(const kit::Color& color) {
  auto label = std::make_shared<kit::Label>();
  label->setTextColor(color);
  label->setLineBreakMode(kit::LineBreakMode::TruncateTail);
  return label;
}

std::shared_ptr<kit::Label> gameTagLabel() {
  auto label = std::make_shared<kit::Label>();
  label->setFont(kit::Font::systemFont(kRowTagFontSize));
  label->setTextAlignment(kit::TextAlignment::Center);
  label->layer().borderWidth = kRowTagBorderWidth;
  label->layer().cornerRadius = kRowTagCornerRadius;
  label->setClipsToBounds(true);
  // Starts hidden, so an unfilled tag shows no empty border; setTypeLabelProperty reveals it.
  label->setHidden(true);
  return label;
}

}  // namespace

std::shared_ptr<PXMPalyGameTableCell> PXMPalyGameTableCell::loadFromNib(
    std::string reuseIdentifier) {
  auto cell = std::make_shared<PXMPalyGameTableCell>(std::move(reuseIdentifier));
  // The constructor does not call this itself, so a cell made directly with make_shared has to be
  // awoken by its creator.
  cell->awakeFromNib();
  return cell;
}

std::string PXMPalyGameTableCell::sizeText(const std::optional<std::string>& size) {
  // Single precision on purpose: "0.95" is just below 0.95 there and shows 0.9.
  const float megabytes = static_cast<float>(kit::doubleValue(size.value_or("")));
  char text[64];
  std::snprintf(text, sizeof text, "%.1f%s", static_cast<double>(megabytes), kSizeSuffix);
  return text;
}

// Gives the share of five stars as a fraction: "4" becomes 0.8. The cast comes before the
// division, which would otherwise risk losing the fraction.
double PXMPalyGameTableCell::starPercent(const std::optional<std::string>& star) {
  return static_cast<double>(kit::integerValue(star.value_or(""))) / 5.0;
}

PXMPalyGameTableCell::PXMPalyGameTableCell(std::string reuseIdentifier)
    : kit::TableViewCell(kit::TableViewCellStyle::Default, std::move(reuseIdentifier)) {
  imageIcon_ = std::make_shared<kit::ImageView>();
  imageIcon_->setContentMode(kit::ContentMode::ScaleAspectFill);
  imageIcon_->setClipsToBounds(true);
  imageIcon_->layer().cornerRadius = 14;
  imageIcon_->setImage(kit::Image::named(kPlaceholderImageName));
  gameNameLabel_ = gameRowLabel(kit::Color::rgb(51, 51, 51));
  downLoadTimesLabel_ = gameRowLabel(kit::Color::rgb(153, 153, 153));
  appSizeLabel_ = gameRowLabel(kit::Color::rgb(153, 153, 153));
  gameSummaryLabel_ = gameRowLabel(kit::Color::rgb(127, 127, 127));
  starView_ = std::make_shared<PXMStarRateView>(kit::Rect{0, 0, kRowStarWidth, kRowStarHeight});
  starView_->setUserInteractionEnabled(false);
  typeLabel_ = gameTagLabel();
  typeLabel2_ = gameTagLabel();
  typeLabel3_ = gameTagLabel();
  lineView_ = std::make_shared<kit::View>();
  lineView_->setBackgroundColor(kit::Color::rgb(221, 221, 221));
  kit::View* content = contentView();
  for (const auto& view : std::initializer_list<std::shared_ptr<kit::View>>{
           imageIcon_, gameNameLabel_, starView_, downLoadTimesLabel_, appSizeLabel_,
           gameSummaryLabel_, typeLabel_, typeLabel2_, typeLabel3_, lineView_})
    content->addSubview(view);
}

PXMPalyGameTableCell::~PXMPalyGameTableCell() = default;

void PXMPalyGameTableCell::awakeFromNib() {
  lineHeight_ = 0.5;
  lineView_->setHidden(true);
  setSelectionStyle(kit::TableViewCellSelectionStyle::None);
  PXMFont& fonts = PXMFont::shareFont();
  gameNameLabel_->setFont(fonts.playGameGameNameFont());
  downLoadTimesLabel_->setFont(fonts.playGameDownloadTimesFont());
  gameSummaryLabel_->setFont(fonts.playGameSummaryFont());
  appSizeLabel_->setFont(fonts.playGameGameSizeFont());
}

void PXMPalyGameTableCell::setParamsModel(std::shared_ptr<PXMGameAppModel> model) {
  // Compares pointers, so a record changed in place and set again is not redrawn. Null always goes
  // on, which blanks the cell.
  if (model == paramsModel_ && model) return;
  paramsModel_ = std::move(model);
  // An empty record stands in for null, so the same lines below also clear what a reused cell
  // showed before.
  const PXMGameAppModel empty;
  const PXMGameAppModel& m = paramsModel_ ? *paramsModel_ : empty;
  auto placeholder = kit::Image::named(kPlaceholderImageName);
  kit::setImageWithURLOrPlaceholder(*imageIcon_, m.logo_url(), placeholder);
  gameNameLabel_->setText(m.name().value_or(""));
  downLoadTimesLabel_->setText(m.download_count() + kLikeSuffix);
  appSizeLabel_->setText(sizeText(m.app_size()));
  gameSummaryLabel_->setText(m.summary().value_or(""));
  starView_->setScorePercent(starPercent(m.star()));
  setTags(m.tags());
  setNeedsLayout();
}

void PXMPalyGameTableCell::setTags(std::vector<std::shared_ptr<PXMGameTagsAppModel>> tags) {
  // The lists are compared by the pointers they hold, not by tag content. tagsSet_ lets the first
  // call through even if its list is equal to the untouched tags_.
  if (tagsSet_ && tags == tags_) return;
  tagsSet_ = true;
  tags_ = std::move(tags);
  kit::Label* labels[] = {typeLabel_.get(), typeLabel2_.get(), typeLabel3_.get()};
  for (kit::Label* label : labels) label->setHidden(false);
  // A list longer than kMaxTags shows no tags at all rather than its first few. The loop below
  // indexes labels up to kMaxTags, so that constant must not exceed the three labels here.
  const size_t shown = tags_.size() <= kMaxTags ? tags_.size() : 0;
  for (size_t i = 0; i < kMaxTags; ++i) {
    // A null entry hides its own label only; layoutSubviews then closes the gap.
    if (i < shown && tags_[i])
      setTypeLabelProperty(*labels[i], *tags_[i]);
    else
      labels[i]->setHidden(true);
  }
  setNeedsLayout();
}

void PXMPalyGameTableCell::setTypeLabelProperty(kit::Label& label, const PXMGameTagsAppModel& tag) {
  // The spaces on both sides count in the measured width and so keep the text off the border.
  label.setText(" " + tag.name().value_or("") + " ");
  // When the text gives no colour, both the text and the border fall back to the same grey.
  const std::optional<kit::Color> color =
      UIColor_Helper::colorWithHexString(tag.color().value_or(""));
  label.setTextColor(color.value_or(kit::Color::rgb(127, 127, 127)));
  label.layer().borderColor = color.value_or(kit::Color::rgb(127, 127, 127));
  label.setHidden(false);
}

void PXMPalyGameTableCell::layoutSubviews() {
  kit::TableViewCell::layoutSubviews();
  const kit::Rect b = contentView()->bounds();
  // For a width of 375 this is 375 - 99 - 12 = 264; the bound of 0 keeps a very narrow cell from
  // getting a negative width.
  const double textWidth = std::max(0.0, b.width() - kRowTextLeft - kRowSide);
  imageIcon_->setFrame({kRowSide, (b.height() - kRowIconSide) / 2, kRowIconSide, kRowIconSide});
  // The tops are fixed: the name takes 13 to 33, the counts 36 to 52, the summary 57 to 74 and the
  // tags 79 to 95, so the content needs a height of at least 95. Only the icon and the line follow
  // the cell's height.
  gameNameLabel_->setFrame({kRowTextLeft, 13, textWidth, 20});
  starView_->setFrame({kRowTextLeft, 39, kRowStarWidth, kRowStarHeight});
  const double countLeft = kRowTextLeft + kRowStarWidth + 8;
  // Rounded up so that a fractional text width does not cut off the last character. The size label
  // gets what remains: with a count 50 wide it starts at 169 + 50 + 8 = 227 and, in a cell of 375,
  // is 136 wide.
  const double countWidth = std::ceil(downLoadTimesLabel_->sizeThatFits({0, 0}).width);
  downLoadTimesLabel_->setFrame({countLeft, 36, countWidth, 16});
  const double sizeLeft = countLeft + countWidth + 8;
  appSizeLabel_->setFrame({sizeLeft, 36, std::max(0.0, b.width() - sizeLeft - kRowSide), 16});
  gameSummaryLabel_->setFrame({kRowTextLeft, 57, textWidth, 17});
  // Visible tags run from left to right: widths of 40 and 30 put them at 99 and 145, and a third
  // would start at 181. A hidden label gets a frame but does not move x.
  double x = kRowTextLeft;
  for (kit::Label* label : {typeLabel_.get(), typeLabel2_.get(), typeLabel3_.get()}) {
    const double w = std::ceil(label->sizeThatFits({0, 0}).width);
    label->setFrame({x, 79, w, kRowTagHeight});
    if (!label->isHidden()) x += w + kRowTagGap;
  }
  // Lies along the bottom edge with the height set in awakeFromNib, which also hides it; until
  // that is changed, the line takes a frame but is not drawn.
  lineView_->setFrame({0, b.height() - lineHeight_, b.width(), lineHeight_});
}
