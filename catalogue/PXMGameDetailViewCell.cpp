/*
 * Builds and fills the introduction row, then measures and arranges it from one calculation.
 * loadFromNib creates the views and styles them, setModel pours a record into the three views, and
 * place stacks them from top to bottom. sizeThatFits runs place without moving anything and
 * layoutSubviews runs it again with frames applied, so the reported height and the drawn layout
 * follow the same arithmetic.
 */
#include "catalogue/PXMGameDetailViewCell.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "app/controls/BDWInfinityView.h"
#include "app/controls/BDWInfinityViewItem.h"
#include "util/PXMFont.h"
#include "kit/ui/Label.h"
#include "kit/ui/Screen.h"
#include "kit/ui/TextView.h"
#include "records/PXMGameAppDetailModel.h"

namespace {

constexpr double kGInfoSide = 8;
constexpr double kGInfoTop = 10;
constexpr double kGInfoGap = 10;
constexpr double kGInfoBottom = 10;
// Width over height of the screenshot carousel.
constexpr double kGInfoCarouselAspect = 16.0 / 9.0;

}  // namespace

// The constructor leaves fonts and the wrap width unset, so a cell constructed directly needs
// awakeFromNib before it is measured.
std::shared_ptr<PXMGameDetailViewCell> PXMGameDetailViewCell::loadFromNib(
    std::string reuseIdentifier) {
  auto cell = std::make_shared<PXMGameDetailViewCell>(std::move(reuseIdentifier));
  cell->awakeFromNib();
  return cell;
}

std::string PXMGameDetailViewCell::factText(const PXMGameAppDetailModel* model) {
  // The table below holds pointers into this blank record when `model` is null, so it has to live
  // until the loop ends. A null model therefore gives the six bare prefixes.
  const PXMGameAppDetailModel empty;
  const PXMGameAppDetailModel& m = model ? *model : empty;
  const std::pair<const char*, const std::optional<std::string>*> lines[] = {
      {kTypePrefix, &m.game_type()},
      {kInstallPrefix, &m.installation_requirement()},
      {kDevicePrefix, &m.device_requirements()},
      {kControlPrefix, &m.control_type()},
      {kFeaturePrefix, &m.features()},
      {kGuidePrefix, &m.guide()},
  };
  std::string text;
  for (const auto& [prefix, field] : lines) {
    // The prefix makes the text non-empty after the first pass, so six lines get five line feeds
    // even if every field is missing.
    if (!text.empty()) text += "\n";
    text += prefix;
    text += field->value_or("");
  }
  return text;
}

PXMGameDetailViewCell::PXMGameDetailViewCell(std::string reuseIdentifier)
    : kit::TableViewCell(kit::TableViewCellStyle::Default, std::move(reuseIdentifier)) {
  // The zero frame is temporary; place sets the real one during layout.
  gameLandImageIconView_ = kit::make<BDWInfinityView>(kit::Rect{0, 0, 0, 0}, kAutoScrollInterval);
  gameLandImageIconView_->setClipsToBounds(true);
  gameSummaryLabel_ = kit::make<kit::Label>();
  gameSummaryLabel_->setNumberOfLines(0);
  gameSummaryLabel_->setTextColor(kit::Color::rgb(85, 85, 85));
  gameDetailLabel_ = kit::make<kit::TextView>();
  gameDetailLabel_->setEditable(false);
  // The row grows to the full height of the facts, so the text view has nothing to scroll.
  gameDetailLabel_->setScrollEnabled(false);
  gameDetailLabel_->setTextColor(kit::Color::rgb(85, 85, 85));
  gameDetailLabel_->setBackgroundColor(kit::Color::clear());
  gameDetailLabel_->setTextContainerInset({0, 0, 0, 0});
  contentView()->addSubview(gameLandImageIconView_);
  contentView()->addSubview(gameSummaryLabel_);
  contentView()->addSubview(gameDetailLabel_);
}

PXMGameDetailViewCell::~PXMGameDetailViewCell() = default;

void PXMGameDetailViewCell::awakeFromNib() {
  gameSummaryLabel_->setPreferredMaxLayoutWidth(kit::Screen::main().bounds().width() -
                                                kSummaryInset);
  BDWInfinityView& carousel = *gameLandImageIconView_;
  carousel.setCurrentDotColor(kit::Color::orange());
  carousel.setPlaceHolder(std::string(kPlaceholderImageName));
  carousel.setAnimationDuration(kAutoScrollInterval);
  const kit::Font font = PXMFont::shareFont().videoInstroduceFont();
  gameSummaryLabel_->setFont(font);
  gameDetailLabel_->setFont(font);
  setSelectionStyle(kit::TableViewCellSelectionStyle::None);
  setUserInteractionEnabled(true);
}

// A null model clears the carousel and the description and leaves only the fact prefixes, so a
// reused row keeps nothing from its previous game.
void PXMGameDetailViewCell::setModel(std::shared_ptr<PXMGameAppDetailModel> model) {
  model_ = std::move(model);
  std::vector<std::shared_ptr<BDWInfinityViewItem>> items;
  if (model_)
    for (const std::string& url : model_->img_urls())
      items.push_back(BDWInfinityViewItem::infinityItemWith(url, url));
  gameLandImageIconView_->setDataSource(std::move(items));
  gameSummaryLabel_->setText(model_ ? model_->desc().value_or("") : "");
  gameDetailLabel_->setText(factText(model_.get()));
  setNeedsLayout();
}

// Const because it only moves the subviews and changes no member. With `width` 375, inner is 359,
// the carousel is round(359 * 9 / 16) = 202 high, and the next view starts at 10 + 202 + 10 = 222.
double PXMGameDetailViewCell::place(double width, bool apply) const {
  const double inner = std::max(0.0, width - 2 * kGInfoSide);
  double y = kGInfoTop;
  const double carouselHeight = std::round(inner / kGInfoCarouselAspect);
  if (apply) gameLandImageIconView_->setFrame({kGInfoSide, y, inner, carouselHeight});
  y += carouselHeight + kGInfoGap;
  // The preferred width caps the description even in a wider row: on a 375-wide screen a 500-wide
  // row has inner 484, but the text stays at 359. Without a positive preferred width, inner is
  // used.
  const double summaryWidth = std::min(inner, gameSummaryLabel_->preferredMaxLayoutWidth() > 0
                                                  ? gameSummaryLabel_->preferredMaxLayoutWidth()
                                                  : inner);
  const double summaryHeight =
      gameSummaryLabel_->text().empty()
          ? 0
          : std::ceil(gameSummaryLabel_->sizeThatFits({summaryWidth, 0}).height);
  if (apply) gameSummaryLabel_->setFrame({kGInfoSide, y, summaryWidth, summaryHeight});
  // An empty description takes neither height nor gap, so the facts move up to directly below the
  // carousel's gap.
  y += summaryHeight + (summaryHeight > 0 ? kGInfoGap : 0);
  const double factHeight = std::ceil(gameDetailLabel_->sizeThatFits({inner, 0}).height);
  if (apply) gameDetailLabel_->setFrame({kGInfoSide, y, inner, factHeight});
  y += factHeight + kGInfoBottom;
  return y;
}

kit::Size PXMGameDetailViewCell::sizeThatFits(kit::Size size) const {
  return {size.width, place(size.width, false)};
}

void PXMGameDetailViewCell::layoutSubviews() {
  kit::TableViewCell::layoutSubviews();
  place(contentView()->bounds().width(), true);
}
