/*
 * Builds the tab's root from a title strip and a paging scroll view and keeps the two in step. The
 * scroll view is made in loadView(), the strip and then the three child pages in viewDidLoad(),
 * and the frames are worked out again at each layout pass. A tapped title scrolls the root with
 * animation, and the end of that scroll selects the title of the page reached. Pages that want to
 * open another screen call a block that ends in pushPage().
 */
#include "catalogue/RQVideoViewController.h"

#include <utility>

#include "app/base/PXMScreenRegistry.h"
#include "app/controls/BDWLandScapeView.h"
#include "app/controls/BDWLandScapeViewItemModel.h"
#include "catalogue/RQVideoFindController.h"
#include "catalogue/RQVideoTopSortController.h"
#include "kit/ui/BarItems.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/Screen.h"

void RQVideoViewController::registerScreens(PXMScreenRegistry& registry) {
  registry.registerScreenClass<RQVideoViewController>([] {
    return std::make_shared<RQVideoViewController>("视频", "video_unselected", "tab_video_sel");
  });
}

RQVideoViewController::~RQVideoViewController() = default;

void RQVideoViewController::loadView() {
  scrollView_ = kit::make<kit::ScrollView>();
  // Turns off dragging by the user; setting the offset from stripTitleTapped() still moves the
  // view.
  scrollView_->setScrollEnabled(false);
  scrollView_->setBounces(false);
  scrollView_->setPagingEnabled(true);
  scrollView_->setShowsHorizontalScrollIndicator(false);
  scrollView_->setShowsVerticalScrollIndicator(false);
  // The screen owns the scroll view, so the delegate is held weakly to avoid an ownership cycle.
  scrollView_->setDelegate(kit::Weak<kit::ScrollViewDelegate>(this));
  setView(scrollView_);
}

void RQVideoViewController::viewDidLoad() {
  PXMBaseViewAndNavController::viewDidLoad();
  setAutomaticallyAdjustsScrollViewInsets(false);
  clearNavigationLeftItem();
  removeRightHanmburger();
  configTopNavView();
  configScrollView();
}

void RQVideoViewController::viewWillAppear(bool animated) {
  PXMBaseViewAndNavController::viewWillAppear(animated);
  // The three pages are used without null tests: they exist because viewDidLoad() runs before the
  // first appearance. This also runs on the return from a pushed page.
  vrVideoViewController_->reloadUIData();
  threeDViewContrller_->reloadUIData();
  discoverViewController_->reloadUIData();
}

void RQVideoViewController::viewDidLayoutSubviews() {
  PXMBaseViewAndNavController::viewDidLayoutSubviews();
  resetScrollViewSize();
}

void RQVideoViewController::configTopNavView() {
  // A screen 375 points wide gives a strip of 240 and, below, a pill of about 80, one third of the
  // strip for the three titles.
  const double width = kit::Screen::main().bounds().width() * kStripWidthScale;
  topNavView_ = kit::make<BDWLandScapeView>(kit::Rect{0, 0, width, kStripHeight});
  BDWLandScapeView::SourceList items;
  for (const char* title : {kTitleVR, kTitle3D, kTitleFind}) {
    auto item = BDWLandScapeViewItemModel::itemModelWithImageName(std::nullopt, title);
    item->setTitleFont(kit::Font::systemFont(kTitleFontSize));
    item->setTitleSelColor(kit::Color::whiteColor());
    item->setTitleNormalColor(kit::Color::rgb(55, 55, 55));
    item->setShowSperaterLine(false);
    items.push_back(std::move(item));
  }
  topNavView_->setShowStyle(3);
  topNavView_->setLineColor(kit::Color::rgb(255, 150, 72));
  topNavView_->setCornerRadius(kPillCornerRadius);
  topNavView_->setBackRoundSize({width * 0.33333, kPillHeight});
  topNavView_->setAnimation(false);
  // The strip belongs to this screen and keeps the block, so a strong capture would keep both
  // alive for good.
  kit::Weak<RQVideoViewController> weak(this);
  topNavView_->setClickCallBackBlock([weak](BDWLandScapeView::Item, int64_t index) {
    if (auto* self = weak.get()) self->stripTitleTapped(index);
  });
  topNavView_->setSourceList(items);
  topNavView_->setSelectedIndex(0);
  navigationItem().setTitleView(topNavView_);
}

void RQVideoViewController::configScrollView() {
  kit::Weak<RQVideoViewController> weak(this);
  // One block serves the three pages. This screen owns them and they hold the block, hence the
  // weak capture.
  auto push = [weak](std::shared_ptr<kit::ViewController> page) {
    if (auto* self = weak.get()) self->pushPage(std::move(page));
  };
  vrVideoViewController_ =
      RQVideoTopSortController::vrVideoControllerWithType(RQVideoTopSortController::kTypeVR);
  threeDViewContrller_ =
      RQVideoTopSortController::vrVideoControllerWithType(RQVideoTopSortController::kType3D);
  discoverViewController_ = kit::make<RQVideoFindController>();
  vrVideoViewController_->setPushViewControllerBlockCallBack(push);
  threeDViewContrller_->setPushViewControllerBlockCallBack(push);
  discoverViewController_->setPushViewControllerBlockCallBack(push);
  const std::shared_ptr<kit::ViewController> pages[] = {
      vrVideoViewController_, threeDViewContrller_, discoverViewController_};
  // The containment order matters: the page becomes a child first, then its view is added, and
  // then it is told that the move is complete.
  for (const auto& page : pages) {
    addChildViewController(page);
    scrollView_->addSubview(page->view());
    page->didMoveToParentViewController(this);
  }
  // Half of each strip lies over either page, so the page shown has 10 points of it at its edge.
  shadeView1_ = kit::make<kit::View>();
  shadeView2_ = kit::make<kit::View>();
  // The seam strips are added after the pages, which puts them on top, where they receive touches
  // before the pages do.
  for (const auto& seam : {shadeView1_, shadeView2_}) {
    seam->setBackgroundColor(kit::Color::clear());
    scrollView_->addSubview(seam);
  }
  resetScrollViewSize();
}

void RQVideoViewController::resetScrollViewSize() {
  // A layout pass can come before configScrollView(). The discovery page is the last of the three
  // to be made, so when it is set the other two are as well.
  if (!scrollView_ || !discoverViewController_) return;
  const kit::Size size = scrollView_->bounds().size;
  const double w = size.width, h = size.height;
  // With a width of 375 the content is 1125 wide, the pages start at 0, 375 and 750, and the seam
  // strips at 365 and 740.
  const kit::Size content{kPageCount * w, h};
  if (scrollView_->contentSize() != content) scrollView_->setContentSize(content);
  vrVideoViewController_->view()->setFrame({0, 0, w, h});
  threeDViewContrller_->view()->setFrame({w, 0, w, h});
  discoverViewController_->view()->setFrame({2 * w, 0, w, h});
  shadeView1_->setFrame({w - kSeamWidth / 2, 0, kSeamWidth, h});
  shadeView2_->setFrame({2 * w - kSeamWidth / 2, 0, kSeamWidth, h});
}

int64_t RQVideoViewController::currentIndex() const {
  // A view without a width yet counts as page 0, which also avoids a division by zero.
  const double w = scrollView_ ? scrollView_->bounds().width() : 0;
  return w > 0 ? int64_t(scrollView_->contentOffset().x / w) : 0;
}

void RQVideoViewController::stripTitleTapped(int64_t index) {
  if (!scrollView_) return;
  // Title 2 at a width of 375 goes to x 750; the vertical offset is kept as it is.
  const kit::Point target{double(index) * scrollView_->bounds().width(),
                          scrollView_->contentOffset().y};
  // The strip also runs this block when a scroll comes to rest on the page already shown.
  if (target == scrollView_->contentOffset()) return;
  scrollView_->setContentOffset(target, true);
}

// An animated offset change, such as the one a tapped title starts, ends here; the deceleration
// callback below covers a scroll that slows down by itself.
void RQVideoViewController::scrollViewDidEndScrollingAnimation(kit::ScrollView* scrollView) {
  scrollCameToRest(scrollView);
}

void RQVideoViewController::scrollViewDidEndDecelerating(kit::ScrollView* scrollView) {
  scrollCameToRest(scrollView);
}

void RQVideoViewController::scrollCameToRest(kit::ScrollView* scrollView) {
  const double w = scrollView->bounds().width();
  // Without content or width there is no page to work out, and without the strip no title to
  // select.
  if (scrollView->contentSize().width == 0 || w <= 0 || !topNavView_) return;
  topNavView_->selectedItemAtIndex(int64_t(scrollView->contentOffset().x / w));
}

void RQVideoViewController::pushPage(std::shared_ptr<kit::ViewController> page) {
  // A null page, or a screen outside a navigation controller, makes the request end without a
  // push.
  if (!page) return;
  if (kit::NavigationController* nav = navigationController())
    nav->pushViewController(std::move(page), true);
}
