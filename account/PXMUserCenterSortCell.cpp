/*
 * Fills one table row with a horizontal grid whose cells split the screen width equally.
 * setSourceArr() stores the items, and both the cell count and the item width set in
 * layoutSubviews() are taken from that one array. The grid and its flow layout are made together
 * on first access and then kept as members. A tap travels back through didSelectItem() to the
 * module block, carrying the dictionary of the tapped item.
 */
#include "account/PXMUserCenterSortCell.h"

#include "account/PXMCollectionCell.h"
#include "app/base/PXMFlowGrid.h"
#include "kit/ui/CollectionViewFlowLayout.h"
#include "kit/ui/LayoutConstraint.h"
#include "kit/ui/Screen.h"

namespace {

constexpr double kSortHeightRatio = 0.224;

}  // namespace

// The grid pinned to the content view's four edges, with the shortcut cells registered.
PXMUserCenterSortCell::PXMUserCenterSortCell(const std::string& reuseIdentifier)
    : kit::TableViewCell(kit::TableViewCellStyle::Default, reuseIdentifier) {
  // The icons inside take the taps, so the row itself shows no highlight.
  setSelectionStyle(kit::TableViewCellSelectionStyle::None);
  // This first call creates the grid; the lines below use the member directly and need it to be
  // set.
  kit::CollectionView* grid = collectionView();
  collectionView_->setTranslatesAutoresizingMaskIntoConstraints(false);
  contentView()->addSubview(collectionView_);
  kit::View* content = contentView();
  kit::LayoutConstraint::activate(kit::LayoutConstraint::edgesEqual(*grid, *content));
  grid->registerClass<PXMCollectionCell>(PXMCollectionCell::kIdentifier);
}

PXMUserCenterSortCell::~PXMUserCenterSortCell() = default;

double PXMUserCenterSortCell::height() {
  return kit::Screen::main().bounds().size.width * kSortHeightRatio;
}

kit::CollectionViewFlowLayout* PXMUserCenterSortCell::flowLayout() {
  // Called for its side effect: flowLayout_ stays null until the grid has been built.
  collectionView();
  return flowLayout_.get();
}

kit::CollectionView* PXMUserCenterSortCell::collectionView() {
  if (!collectionView_) {
    collectionView_ = PXMFlowGrid{.direction = kit::CollectionViewScrollDirection::Horizontal,
                                  .lineSpacing = 0,
                                  .itemSpacing = 0,
                                  .sectionInset = kit::EdgeInsets{},
                                  .dataSource = this,
                                  .delegate = this,
                                  .background = kit::Color::whiteColor(),
                                  .showsVerticalIndicator = false,
                                  .showsHorizontalIndicator = false,
                                  .bounces = false}
                          .make(&flowLayout_);
  }
  return collectionView_.get();
}

void PXMUserCenterSortCell::setSourceArr(const kit::Value::Array& items) {
  sourceArr_ = items;
  // The item width depends on the item count, so a new array needs a new layout pass as well as
  // the reload.
  setNeedsLayout();
  collectionView()->reloadData();
}

void PXMUserCenterSortCell::layoutSubviews() {
  kit::TableViewCell::layoutSubviews();
  // Without items the division below would be by zero; the layout keeps its earlier item size.
  if (sourceArr_.empty()) return;
  const double width = kit::Screen::main().bounds().size.width;
  // On a screen 375 points wide, four items give cells of 93.75 × 84.
  flowLayout()->setItemSize({width / double(sourceArr_.size()), width * kSortHeightRatio});
}

int PXMUserCenterSortCell::numberOfItems(kit::CollectionView*, int) {
  return int(sourceArr_.size());
}

std::shared_ptr<kit::CollectionViewCell> PXMUserCenterSortCell::cellForItem(
    kit::CollectionView* view, kit::IndexPath indexPath) {
  auto cell =
      view->dequeueReusableCell<PXMCollectionCell>(PXMCollectionCell::kIdentifier, indexPath);
  // An index outside the array leaves the dequeued cell as it is; the cast turns a negative index
  // into a huge one, so it fails the test too.
  if (size_t(indexPath.item()) < sourceArr_.size())
    cell->setDict(sourceArr_[size_t(indexPath.item())].asDictionary());
  return cell;
}

void PXMUserCenterSortCell::didSelectItem(kit::CollectionView*, kit::IndexPath indexPath) {
  // Calling an empty std::function would throw, so a tap before the block is set does nothing.
  if (!moduleBlock_ || sourceArr_.empty() || size_t(indexPath.item()) >= sourceArr_.size()) return;
  moduleBlock_(sourceArr_[size_t(indexPath.item())].asDictionary());
}
