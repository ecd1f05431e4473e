/*
 * Stacks a picture carousel over a fixed row of icons and reports taps on either to one weakly
 * held delegate. Banner records are filtered into shownRecords_, which runs parallel to the
 * carousel's items, so a tapped position can be turned back into its record. The icon row is a
 * collection view that uses this object as data source and delegate and reads specialListSource_
 * directly. Constraints set the carousel's height from what the row leaves.
 */
#include "catalogue/PXMHandPickHeaderView.h"

#include <string>
#include <utility>

#include "app/base/PXMFlowGrid.h"
#include "app/controls/BDWInfinityView.h"
#include "app/controls/BDWInfinityViewItem.h"
#include "util/CoBaseUtils.h"
#include "catalogue/PXMHeaderViewButtonCell.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/LayoutConstraint.h"
#include "kit/ui/Screen.h"
#include "records/PXMSlideShowListModel.h"

namespace {

// The carousel's height over the screen's width.
constexpr double kCarouselAspect = 2.25;

bool smallPhone() {
  return CoBaseUtils::isiPhone5() || CoBaseUtils::isiPhone4();
}

}  // namespace

// On a 375-point screen this is 166.67 + 84, about 250.67 points.
double PXMHandPickHeaderView::height() {
  return kit::Screen::main().bounds().width() / kCarouselAspect + kIconRowHeight;
}

// The margin is the sum of both side insets (18 = 2 * 9, 10 = 2 * 5). Change it together with
// iconRowInset, or the five icons no longer fill the width exactly.
double PXMHandPickHeaderView::iconRowMargin() {
  return smallPhone() ? 10 : 18;
}
double PXMHandPickHeaderView::iconRowInset() {
  return smallPhone() ? 5 : 9;
}

PXMHandPickHeaderView::PXMHandPickHeaderView()
    : kit::CollectionReusableView(kit::Rect{0, 0, kit::Screen::main().bounds().width(), height()}) {
  const double screenWidth = kit::Screen::main().bounds().width();
  unlimitedPalyView_ = kit::make<BDWInfinityView>(
      kit::Rect{0, 0, screenWidth, screenWidth / kCarouselAspect}, kAdvanceInterval);
  unlimitedPalyView_->setPlaceHolder(std::string(kPlaceholderImageName));
  unlimitedPalyView_->setCurrentDotColor(kit::Color::orange());
  // The carousel shows its pictures through three image views, so each one needs the same fill and
  // clipping.
  for (kit::ImageView* page :
       {unlimitedPalyView_->leftImageView(), unlimitedPalyView_->currentImageView(),
        unlimitedPalyView_->rightImageView()}) {
    page->setContentMode(kit::ContentMode::ScaleAspectFill);
    page->setClipsToBounds(true);
  }
  // The carousel keeps this callback, so it captures the header weakly: a strong capture would
  // form a cycle, and a plain pointer could dangle.
  kit::Weak<PXMHandPickHeaderView> weak(this);
  unlimitedPalyView_->setClickCallBackBlock(
      [weak](const std::shared_ptr<BDWInfinityViewItem>&, int64_t index) {
        if (auto* self = weak.get()) self->onPictureTap(index);
      });

  buttonsView_ = PXMFlowGrid{.lineSpacing = 0,
                             .itemSpacing = 0,
                             .dataSource = this,
                             .delegate = this,
                             .background = kit::Color::whiteColor(),
                             .showsVerticalIndicator = false,
                             .showsHorizontalIndicator = false,
                             .scrollEnabled = false}
                     .cell(
                         [](const std::string&) -> std::shared_ptr<kit::CollectionViewCell> {
                           return PXMHeaderViewButtonCell::loadFromNib();
                         },
                         PXMHeaderViewButtonCell::kReuseIdentifier)
                     .make(&buttonsFlowLayout_);

  // The carousel fills the width over the row, which takes the remaining 84 points.
  for (auto* view : {static_cast<kit::View*>(unlimitedPalyView_.get()),
                     static_cast<kit::View*>(buttonsView_.get())}) {
    // Otherwise the constraints derived from the views' frames would conflict with the ones
    // activated below.
    view->setTranslatesAutoresizingMaskIntoConstraints(false);
  }
  addSubview(unlimitedPalyView_);
  addSubview(buttonsView_);
  using A = kit::LayoutAttribute;
  using kit::LayoutConstraint;
  const auto eq = kit::LayoutRelation::Equal;
  unlimitedPlayViewWidthConstant_ =
      LayoutConstraint::make(unlimitedPalyView_.get(), A::Width, eq, this, A::Width, 1, 0);
  // The carousel has no height constraint of its own. Its bottom meets the row's top, and the row
  // is 84 points high and pinned to the header's bottom, so the carousel gets the header's height
  // less 84.
  LayoutConstraint::activate({
      LayoutConstraint::make(unlimitedPalyView_.get(), A::Top, eq, this, A::Top, 1, 0),
      LayoutConstraint::make(unlimitedPalyView_.get(), A::Left, eq, this, A::Left, 1, 0),
      unlimitedPlayViewWidthConstant_,
      LayoutConstraint::make(buttonsView_.get(), A::Top, eq, unlimitedPalyView_.get(), A::Bottom, 1,
                             0),
      LayoutConstraint::make(buttonsView_.get(), A::Left, eq, this, A::Left, 1, 0),
      LayoutConstraint::make(buttonsView_.get(), A::Right, eq, this, A::Right, 1, 0),
      LayoutConstraint::make(buttonsView_.get(), A::Bottom, eq, this, A::Bottom, 1, 0),
      LayoutConstraint::make(buttonsView_.get(), A::Height, eq, nullptr, A::NotAnAttribute, 1,
                             kIconRowHeight),
  });
}

PXMHandPickHeaderView::~PXMHandPickHeaderView() = default;

void PXMHandPickHeaderView::setRoundImageSource(
    std::vector<std::shared_ptr<PXMSlideShowListModel>> records) {
  roundImageSource_ = std::move(records);
  // Rebuilt with the items on each call; the two lists must keep the same length and order, as
  // onPictureTap indexes one with a position from the other.
  shownRecords_.clear();
  std::vector<std::shared_ptr<BDWInfinityViewItem>> items;
  for (const auto& record : roundImageSource_) {
    // For records A, B without a picture, and C, shownRecords_ becomes A, C, and a tap at position
    // 1 reports C.
    if (!record || !record->img() || record->img()->empty()) continue;
    shownRecords_.push_back(record);
    items.push_back(BDWInfinityViewItem::infinityItemWith(*record->img(), record));
  }
  // The carousel measures its pages when it gets the list: lay it out at the header's size
  // first.
  layoutIfNeeded();
  unlimitedPalyView_->setDataSource(std::move(items));
}

void PXMHandPickHeaderView::setSpecialListSource(
    std::vector<std::shared_ptr<PXMSlideShowListModel>> records) {
  specialListSource_ = std::move(records);
  buttonsView_->reloadData();
}

void PXMHandPickHeaderView::onPictureTap(int64_t index) {
  auto* delegate = delegate_.get();
  // The sign is tested before the cast to size_t, which would turn a negative index into a huge
  // one.
  if (!delegate || index < 0 || index >= int64_t(shownRecords_.size())) return;
  delegate->didSelectedRoundItem(this, shownRecords_[size_t(index)], index);
}

// --- Icon row ---

int PXMHandPickHeaderView::numberOfItems(kit::CollectionView*, int) {
  return int(specialListSource_.size());
}

std::shared_ptr<kit::CollectionViewCell> PXMHandPickHeaderView::cellForItem(
    kit::CollectionView* collectionView, kit::IndexPath indexPath) {
  auto cell = collectionView->dequeueReusableCell<PXMHeaderViewButtonCell>(
      PXMHeaderViewButtonCell::kReuseIdentifier, indexPath);
  const size_t item = size_t(indexPath.item());
  // An index past the end gives the cell a null model, which blanks it, instead of reading outside
  // the list.
  cell->setModel(item < specialListSource_.size() ? specialListSource_[item] : nullptr);
  return cell;
}

void PXMHandPickHeaderView::didSelectItem(kit::CollectionView* collectionView,
                                          kit::IndexPath indexPath) {
  // Deselecting comes before the checks, so the icon does not stay selected when there is no
  // delegate to tell.
  collectionView->deselectItem(indexPath, true);
  const size_t item = size_t(indexPath.item());
  auto* delegate = delegate_.get();
  if (!delegate || item >= specialListSource_.size()) return;
  delegate->didSelectedSpecialItem(this, specialListSource_[item], int64_t(item));
}

kit::Size PXMHandPickHeaderView::sizeForItem(kit::CollectionView*, kit::CollectionViewLayout*,
                                             kit::IndexPath) {
  // On a 375-point screen with margin 18 each icon is (375 - 18) / 5 = 71.4 points wide; five of
  // them plus two insets of 9 make 375 again. This relies on the item spacing being 0.
  const double w = (kit::Screen::main().bounds().width() - iconRowMargin()) / kIconsPerRow;
  return {w, kIconRowHeight};
}

kit::EdgeInsets PXMHandPickHeaderView::insetForSection(kit::CollectionView*,
                                                       kit::CollectionViewLayout*, int) {
  // The order is top, left, bottom, right, so only the sides are inset and the icons keep the
  // row's full height.
  const double side = iconRowInset();
  return {0, side, 0, side};
}
