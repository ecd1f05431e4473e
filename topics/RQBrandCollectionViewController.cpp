#include "topics/RQBrandCollectionViewController.h"

#include <algorithm>
#include <utility>

#include "app/base/PXMFlowGrid.h"
#include "app/base/UINavigationBar+Extension.h"
#include "app/base/UIViewController+RQStatistics.h"
#include "catalogue/PXMBrandSessionHeaderView.h"
#include "catalogue/RQBrandCollectionViewCell.h"
#include "kit/core/RunLoop.h"
#include "kit/render/Image.h"
#include "kit/ui/BarItems.h"
#include "kit/ui/NavigationBar.h"
#include "kit/ui/NavigationController.h"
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
    : PXMListPageController(brandGroupsGrid(), {}, paging) {}

RQBrandCollectionViewController::~RQBrandCollectionViewController() = default;

void RQBrandCollectionViewController::setUpList() {
  UIViewController_RQStatistics::setMobclick_name(*this, std::string(kPageName));
  setAutomaticallyAdjustsScrollViewInsets(false);
  configCollectionView();
  configNavBar();
}

void RQBrandCollectionViewController::viewWillAppear(bool animated) {
  PXMBaseViewController::viewWillAppear(animated);
  resetNavBar();
}

void RQBrandCollectionViewController::viewDidAppear(bool animated) {
  PXMBaseViewController::viewDidAppear(animated);
  resetNavBar();
}

void RQBrandCollectionViewController::viewWillDisappear(bool animated) {
  PXMBaseViewController::viewWillDisappear(animated);
  kit::NavigationController* nav = navigationController();
  if (!nav) return;
  kit::NavigationBar& bar = nav->navigationBar();
  UINavigationBar_Extension::setEt_backGroundColor(bar, kit::Color::clear());
  UINavigationBar_Extension::setEt_statusBarBackColor(bar, kit::Color::clear());
  UINavigationBar_Extension::setEt_bootomLineColor(bar, kit::Color::clear());
}

void RQBrandCollectionViewController::configNavBar() {
  auto item = kit::BarButtonItem::withImage(kit::Image::named(kBackImageName),
                                            kit::BarButtonItemStyle::Plain);
  item->setImageInsets({0, -10, 0, 0});
  kit::Weak<RQBrandCollectionViewController> weak(this);
  item->setAction([weak](kit::BarButtonItem*) {
    if (auto* self = weak.get()) self->backButtonClick();
  });
  navigationItem().setLeftBarButtonItem(item);
}

void RQBrandCollectionViewController::configCollectionView() {
  kit::CollectionView* grid = collectionView();
  grid->setBackgroundColor(kit::Color::white(242.0 / 255, 1));
  grid->registerSupplementaryClass<PXMBrandSessionHeaderView>(
      kit::kCollectionElementKindSectionHeader, kSessionHeaderReuseID);
  grid->registerClass<RQBrandCollectionViewCell>(kCellReuseID);
}

void RQBrandCollectionViewController::resetNavBar() {
  kit::NavigationController* nav = navigationController();
  const double a = collectionView()->contentOffset().y / kResetFadeDistance;
  if (nav) {
    kit::NavigationBar& bar = nav->navigationBar();
    if (auto line = UINavigationBar_Extension::et_bootomLineView(bar))
      line->setBackgroundColor(kit::Color::clear());
    UINavigationBar_Extension::setEt_backGroundColor(bar, std::nullopt);
  }
  collectionView()->reloadData();
  paintBar(a);
  if (nav) {
    kit::NavigationBar& bar = nav->navigationBar();
    if (auto line = UINavigationBar_Extension::et_bootomLineView(bar))
      line->setBackgroundColor(kit::Color::clear());
    bar.setBackgroundImage(kit::Image::named(PXMBaseViewController::kBarImageName),
                           kit::BarMetrics::Default);
  }
}

void RQBrandCollectionViewController::paintBar(double a) {
  if (kit::NavigationController* nav = navigationController()) {
    kit::NavigationBar& bar = nav->navigationBar();
    UINavigationBar_Extension::setEt_backGroundColor(bar, kit::Color::white(std::min(a, 0.96), a));
    UINavigationBar_Extension::setEt_statusBarBackColor(bar,
                                                        kit::Color::white(std::min(a, 0.96), a));
    UINavigationBar_Extension::setEt_bootomLineColor(bar, kit::Color::white(std::min(a, 0.79), a));
    UINavigationBar_Extension::setTitleTextColor(bar, kit::Color::white(0.96 - a, 1),
                                                 kit::Font::systemFont(17));
    tintBackItem(kit::Color::white(0.96 - a, 1));
  }
}

void RQBrandCollectionViewController::tintBackItem(const kit::Color& color) {
  auto left = navigationItem().leftBarButtonItem();
  if (!left) return;
  left->setTintColor(color);
  if (const auto& button = left->customView()) button->setTintColor(color);
}

void RQBrandCollectionViewController::changeNavBarColorWithOffsetY(double y) {
  if (isLoading()) return;
  kit::View* zoom = needZoomView();
  const double range = (zoom ? zoom->bounds().height() : 0) - kBarHeight;
  double a = 0;
  if (y > 0) a = range >= y ? std::min(y / range, 1.0) : 1.0;
  paintBar(a);
  isStateBar_ = a >= kDarkStatusBarRatio;
  setNeedsStatusBarAppearanceUpdate();
}

void RQBrandCollectionViewController::scrollViewDidScroll(kit::ScrollView* scrollView) {
  if (!scrollView) return;
  const double y = scrollView->contentOffset().y;
  changeNavBarColorWithOffsetY(y);
  kit::View* zoom = needZoomView();
  if (y < 0) {
    if (!zoom) return;
    if (gBrandZoomHeight <= 0) gBrandZoomHeight = zoom->bounds().height();
    if (gBrandZoomHeight <= 0) return;
    const double s = 1 - y / gBrandZoomHeight;
    zoom->setTransform(kit::AffineTransform::translation(0, y * 0.5).scaled(s, s));
  } else {
    gBrandZoomHeight = 0;
    if (zoom) zoom->setTransform(kit::AffineTransform::identity());
  }
}

// --- Forwarding --------------------------------------------------------------------------------

std::shared_ptr<kit::CollectionReusableView>
RQBrandCollectionViewController::brandCollectionViewViewForSupplementaryElementOfKind(
    kit::CollectionView*, const std::string&, kit::IndexPath) {
  return kit::make<kit::CollectionReusableView>();
}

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
