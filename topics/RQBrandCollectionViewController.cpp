/*
 * Sets up the collection and its navigation bar, stretches the banner during a pull and passes the
 * grid's questions on to the subclass. setUpList registers the reusable views and installs the
 * back item; each appearance reloads the grid, and resetNavBar then repaints the bar. The zoom
 * view comes from needZoomView, which may return null, so both the fade and the stretch check for
 * it. The captured height is shared by the pages of this kind and lives from the first event of a
 * pull until the offset is back at zero or above.
 */
#include "topics/RQBrandCollectionViewController.h"

#include <utility>

#include "app/base/PXMBarFade.h"
#include "app/base/PXMFlowGrid.h"
#include "app/base/UIViewController+RQStatistics.h"
#include "catalogue/PXMBrandSessionHeaderView.h"
#include "catalogue/RQBrandCollectionViewCell.h"
#include "kit/core/RunLoop.h"
#include "kit/render/Image.h"
#include "kit/ui/BarItems.h"
#include "records/RQTopicGroupModel.h"

namespace {

// The captured resting height of the zoom view, one for every template-two page.
double gBrandZoomHeight = 0;

// Tiles that touch, with the vertical scroll indicator.
PXMListView brandGroupsGrid() {
  PXMFlowGrid grid = PXMFlowGrid::touchingTiles();
  grid.showsVerticalIndicator.reset();
  return PXMListView::tiles(std::move(grid));
}

}  // namespace

double RQBrandCollectionViewController::capturedZoomHeight() {
  return gBrandZoomHeight;
}

RQBrandCollectionViewController::RQBrandCollectionViewController(PXMPaging::Options paging)
    : PXMListPageController(
          brandGroupsGrid(),
          {.fade = PXMBarFade{.colors = PXMBarFade::Colors::Ramp,
                              .appears = PXMBarFade::Appears::AtDistance,
                              .appearDistance = kResetFadeDistance,
                              .barPicture = PXMBaseViewController::kBarImageName}},
          paging) {}

RQBrandCollectionViewController::~RQBrandCollectionViewController() = default;

// configCollectionView is virtual, so a subclass's registrations are made here too, before the
// grid can dequeue a view. With automatic insets off, the content begins under the see-through bar
// and rests at offset 0, which the sign test in scrollViewDidScroll relies on.
void RQBrandCollectionViewController::setUpList() {
  UIViewController_RQStatistics::setMobclick_name(*this, std::string(kPageName));
  setAutomaticallyAdjustsScrollViewInsets(false);
  configCollectionView();
  configNavBar();
}

void RQBrandCollectionViewController::viewWillAppear(bool animated) {
  PXMListPageController::viewWillAppear(animated);
  collectionView()->reloadData();
}

// The call names PXMBaseViewController directly, so a viewDidAppear of a class in between would
// not run. resetNavBar comes last and sets the bar for the present offset.
void RQBrandCollectionViewController::viewDidAppear(bool animated) {
  PXMBaseViewController::viewDidAppear(animated);
  resetNavBar();
}

void RQBrandCollectionViewController::configNavBar() {
  auto item = kit::BarButtonItem::withImage(kit::Image::named(kBackImageName),
                                            kit::BarButtonItemStyle::Plain);
  item->setImageInsets({0, -10, 0, 0});
  // The page holds the item and the item holds this action, so a strong capture would keep the
  // page alive through its own back button.
  kit::Weak<RQBrandCollectionViewController> weak(this);
  item->setAction([weak](kit::BarButtonItem*) {
    if (auto* self = weak.get()) self->backButtonClick();
  });
  navigationItem().setLeftBarButtonItem(item);
}

// The reuse identifiers registered here are the ones a subclass must use when it dequeues group
// headers and tiles. An override has to call this version or register them itself.
void RQBrandCollectionViewController::configCollectionView() {
  kit::CollectionView* grid = collectionView();
  grid->setBackgroundColor(kit::Color::white(242.0 / 255, 1));
  grid->registerSupplementaryClass<PXMBrandSessionHeaderView>(
      kit::kCollectionElementKindSectionHeader, kSessionHeaderReuseID);
  grid->registerClass<RQBrandCollectionViewCell>(kCellReuseID);
}

void RQBrandCollectionViewController::resetNavBar() {
  collectionView()->reloadData();
  paintFadingBarAsAppearing();
}

// Without a zoom view the height is 0, which differs from the empty answer given during loading.
// The bounds are read because the stretch is a transform and leaves them alone, so a pull does not
// alter the fading distance.
std::optional<double> RQBrandCollectionViewController::fadeHeaderHeight() {
  if (isLoading()) return std::nullopt;
  kit::View* zoom = needZoomView();
  return zoom ? zoom->bounds().height() : 0.0;
}

// A negative offset means the page is pulled down below its top. The transform is worked out from
// the offset and the one captured height: with 200 captured, the events at -40 and -60 both use
// 200.
void RQBrandCollectionViewController::scrollViewDidScroll(kit::ScrollView* scrollView) {
  if (!scrollView) return;
  const double y = scrollView->contentOffset().y;
  kit::View* zoom = needZoomView();
  if (y < 0) {
    if (!zoom) return;
    if (gBrandZoomHeight <= 0) gBrandZoomHeight = zoom->bounds().height();
    // A zoom view that has not been laid out has no height to scale from, so it is left as it is
    // and the next event tries again.
    if (gBrandZoomHeight <= 0) return;
    zoom->setTransform(PXMStretchyHeader::transform(y, gBrandZoomHeight));
  } else {
    // Back at the top or scrolled up: forgetting the height makes the next pull measure afresh,
    // and the identity transform removes what is left of the stretch.
    gBrandZoomHeight = 0;
    if (zoom) zoom->setTransform(kit::AffineTransform::identity());
  }
}

// --- Forwarding --------------------------------------------------------------------------------

std::shared_ptr<kit::CollectionReusableView>
RQBrandCollectionViewController::brandCollectionViewViewForSupplementaryElementOfKind(
    kit::CollectionView*, const std::string&, kit::IndexPath) {
  // The default is an empty view rather than null, so a subclass without headers still answers
  // with a view.
  return kit::make<kit::CollectionReusableView>();
}

// From here on the grid's callbacks pass their arguments to the matching hook, leaving out the
// layout object. Override the hooks rather than these, so that the grid and direct callers of a
// hook get the same answer.
int RQBrandCollectionViewController::numberOfSections(kit::CollectionView* view) {
  return brandNumberOfSectionsInCollectionView(view);
}

int RQBrandCollectionViewController::numberOfItems(kit::CollectionView* view, int section) {
  return brandCollectionViewNumberOfItemsInSection(view, section);
}

std::shared_ptr<kit::CollectionViewCell> RQBrandCollectionViewController::cellForItem(
    kit::CollectionView* view, kit::IndexPath indexPath) {
  return brandCollectionViewCellForItemAtIndexPath(view, indexPath);
}

std::shared_ptr<kit::CollectionReusableView>
RQBrandCollectionViewController::viewForSupplementaryElement(kit::CollectionView* view,
                                                             const std::string& kind,
                                                             kit::IndexPath indexPath) {
  return brandCollectionViewViewForSupplementaryElementOfKind(view, kind, indexPath);
}

void RQBrandCollectionViewController::willDisplayCell(kit::CollectionView* view,
                                                      kit::CollectionViewCell* cell,
                                                      kit::IndexPath indexPath) {
  brandCollectionViewWillDisplayCell(view, cell, indexPath);
}

kit::Size RQBrandCollectionViewController::sizeForItem(kit::CollectionView* view,
                                                       kit::CollectionViewLayout*,
                                                       kit::IndexPath indexPath) {
  return brandCollectionViewSizeForItemAtIndexPath(view, indexPath);
}

// Leaves 8 points under the tiles of a group and nothing under section 0. The sides stay at 0, so
// tiles can use the full width.
kit::EdgeInsets RQBrandCollectionViewController::insetForSection(kit::CollectionView*,
                                                                 kit::CollectionViewLayout*,
                                                                 int section) {
  return {0, 0, section == 0 ? 0.0 : 8.0, 0};
}

kit::Size RQBrandCollectionViewController::referenceSizeForHeader(kit::CollectionView* view,
                                                                  kit::CollectionViewLayout*,
                                                                  int section) {
  return brandCollectionViewReferenceSizeForHeaderInSection(view, section);
}
