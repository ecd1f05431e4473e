/*
 * Fills a catalogue game row from a favourite record. loadFromNib constructs the row and then
 * wakes it, and setModel pushes the record's fields into the views inherited from the catalogue
 * row, using the small text helpers for size, stars and likes. A missing field is replaced by a
 * default instead of being skipped, so a reused row has its name, summary, size and likes written
 * again each time.
 */
#include "account/PXMGameCollectionTableCell.h"

#include <cstdio>
#include <utility>

#include "app/controls/PXMStarRateView.h"
#include "kit/core/Text.h"
#include "kit/render/Image.h"
#include "kit/services/ImageViewLoading.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "records/PXMCollectionModel.h"

std::shared_ptr<PXMGameCollectionTableCell> PXMGameCollectionTableCell::loadFromNib(
    std::string reuseIdentifier) {
  auto cell = std::make_shared<PXMGameCollectionTableCell>(std::move(reuseIdentifier));
  // Runs after construction because it is virtual and works on the finished object; code that
  // constructs a row directly has to make this call itself.
  cell->awakeFromNib();
  return cell;
}

std::string PXMGameCollectionTableCell::appSizeText(const std::optional<std::string>& appSize) {
  char text[64];
  // One decimal is kept, so "35.26" becomes "35.3M". snprintf bounds the text to the buffer,
  // terminator included.
  std::snprintf(text, sizeof text, "%.1f%s", kit::doubleValue(appSize.value_or("")), kSizeSuffix);
  return text;
}

double PXMGameCollectionTableCell::starFraction(const std::optional<std::string>& star) {
  // Gives the share of the stars to fill: "4.5" becomes 0.9.
  return kit::doubleValue(star.value_or("")) / 5.0;
}

std::string PXMGameCollectionTableCell::likesText(const std::optional<int64_t>& count) {
  return (count ? std::to_string(*count) : std::string("0")) + kLikeSuffix;
}

PXMGameCollectionTableCell::PXMGameCollectionTableCell(std::string reuseIdentifier)
    : PXMPalyGameTableCell(std::move(reuseIdentifier)) {}

PXMGameCollectionTableCell::~PXMGameCollectionTableCell() = default;

void PXMGameCollectionTableCell::awakeFromNib() {
  // The base set-up goes first so that the clear backgrounds and the visible line set below have
  // the last word.
  PXMPalyGameTableCell::awakeFromNib();
  setBackgroundColor(kit::Color::clear());
  contentView()->setBackgroundColor(kit::Color::clear());
  // The list has no separators of its own: each row draws its hairline.
  if (lineView()) lineView()->setHidden(false);
}

void PXMGameCollectionTableCell::setModel(std::shared_ptr<PXMCollectionModel> model) {
  model_ = std::move(model);
  // An empty record stands in for a null model, so clearing the row takes the same path as filling
  // it. The reference stays valid because model_ keeps the record alive.
  const PXMCollectionModel empty;
  const PXMCollectionModel& m = model_ ? *model_ : empty;
  auto placeholder = kit::Image::named(kPlaceholderImageName);
  // img wins over logo_url, and an empty string counts as missing. With neither, icon stays unset
  // and the placeholder is passed alone.
  std::optional<std::string> icon;
  if (m.img() && !m.img()->empty())
    icon = m.img();
  else if (m.logo_url() && !m.logo_url()->empty())
    icon = m.logo_url();
  kit::setImageWithURLOrPlaceholder(*imageIcon(), icon, placeholder);
  gameNameLabel()->setText(m.name().value_or(""));
  gameSummaryLabel()->setText(m.summary().value_or(""));
  appSizeLabel()->setText(appSizeText(m.app_size()));
  starView()->setScorePercent(starFraction(m.star()));
  downLoadTimesLabel()->setText(likesText(m.download_count()));
  setTags(m.tags().value_or(std::vector<std::shared_ptr<PXMGameTagsAppModel>>{}));
  setNeedsLayout();
}

void PXMGameCollectionTableCell::setTags(std::vector<std::shared_ptr<PXMGameTagsAppModel>> tags) {
  PXMPalyGameTableCell::setTags(std::move(tags));
  // All three labels get the border, however many tags were given.
  for (kit::Label* label : {typeLabel(), typeLabel2(), typeLabel3()})
    label->layer().borderWidth = kTagBorderWidth;
}
