/*
 * Runs a pager under a bar of category names. Three requests fill records_, specialListModels_ and
 * columModels_; firstLoadShows then decides between list and failure, and showList gives the
 * records to the bar, whose entries set the number of pages. One index runs through it all: bar
 * entry i, records_[i] and pager item i belong together. Item 0 is the column overview, while the
 * later items host a PXMVideoSortViewController from a cache. Scrolling the pager moves the bar's
 * selection, and a tap on the bar moves the pager.
 */
#include "catalogue/PXMWatchVideoViewController.h"

#include <cmath>
#include <utility>

#include <nlohmann/json.hpp>

#include "api/facade/PXMDBToNetManager.h"
#include "app/base/PXMFlowGrid.h"
#include "app/base/PXMScreenRegistry.h"
#include "app/base/UINavigationBar+Extension.h"
#include "app/base/UIViewController+RQStatistics.h"
#include "catalogue/PXMMovieColumModel.h"
#include "catalogue/PXMMovieSortModel.h"
#include "catalogue/PXMTopView.h"
#include "catalogue/PXMVideoDetailController.h"
#include "catalogue/PXMVideoSortCollectionViewCell.h"
#include "catalogue/PXMVideoSortViewController.h"
#include "catalogue/PXMWatchVideoViewCell.h"
#include "kit/core/JsonMapper.h"
#include "kit/ui/NavigationBar.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/Screen.h"
#include "records/PXMMovieModel.h"
#include "records/PXMSlideShowListModel.h"

namespace {

using json = nlohmann::json;

}  // namespace

void PXMWatchVideoViewController::registerScreens(PXMScreenRegistry& registry) {
  registry.registerScreenClass<PXMWatchVideoViewController>(
      [] { return kit::make<PXMWatchVideoViewController>(); });
}

namespace {

// The pager: one page a screen wide, side by side.
PXMFlowGrid watchVideoPager() {
  PXMFlowGrid pager = PXMFlowGrid::pager(kit::Screen::main().bounds().size);
  pager.background = kit::Color::whiteColor();
  // cellForItem dequeues with these two identifiers, so both cell classes have to be registered
  // here.
  pager.cell<PXMWatchVideoViewCell>(PXMWatchVideoViewCell::kReuseIdentifier)
      .cell<PXMVideoSortCollectionViewCell>(PXMVideoSortCollectionViewCell::kReuseIdentifier);
  return pager;
}

}  // namespace

PXMWatchVideoViewController::PXMWatchVideoViewController()
    : PXMOneAnswerListPage(PXMListView::tiles(watchVideoPager())) {}

PXMWatchVideoViewController::~PXMWatchVideoViewController() {
  // Without a loaded view there is no pager to detach. Otherwise its links to this object are cut,
  // as the pager is shared and may live longer.
  if (!isViewLoaded()) return;
  if (kit::CollectionView* pager = collectionView()) {
    pager->setDataSource({});
    pager->setDelegate({});
  }
}

PXMTopView* PXMWatchVideoViewController::topView() {
  // Created on first use, so loadView, showList and numberOfItems can ask for the bar in any order
  // and get the same one.
  if (!topView_) {
    topView_ = kit::make<PXMTopView>();
    topView_->setDelegate(kit::Weak<PXMHeaderBaseViewDelegate>(this));
  }
  return topView_.get();
}

// --- Life cycle ----------------------------------------------------------------------------

void PXMWatchVideoViewController::loadView() {
  // The base has to run first, because the bar is sized from the root view and added to it.
  PXMListPageController::loadView();
  kit::View* root = view().get();
  PXMTopView* bar = topView();
  bar->setFrame({0, kBarTop, root->bounds().width(), kBarHeight});
  bar->setAutoresizingMask(kit::Autoresizing::FlexibleWidth);
  root->addSubview(topView_);
}

void PXMWatchVideoViewController::setUpList() {
  UIViewController_RQStatistics::setMobclick_name(*this, std::string(kPageName));
}

void PXMWatchVideoViewController::viewDidLoad() {
  PXMListPageController::viewDidLoad();
  setNavigationLeftItemName(kTitle);
  // The first page sets its own top and bottom insets, so automatic ones would shift its content
  // further.
  setAutomaticallyAdjustsScrollViewInsets(false);
}

void PXMWatchVideoViewController::viewWillAppear(bool animated) {
  PXMListPageController::viewWillAppear(animated);
  // The navigation bar belongs to the navigation controller, not to this page, so its line is
  // styled again at each appearance.
  if (kit::NavigationController* nav = navigationController())
    if (auto line = UINavigationBar_Extension::et_bootomLineView(nav->navigationBar())) {
      line->setBackgroundColor(kit::Color::rgb(221, 221, 221));
      line->setAlpha(1.0);
    }
}

// --- Loading -------------------------------------------------------------------------------

std::vector<PXMWatchVideoViewController::Along> PXMWatchVideoViewController::alongFirstPage() {
  // The callbacks hold the page weakly, so it can be destroyed while requests run. Each one calls
  // done() outside that check, so whoever waits for the three is told even then, and also after an
  // error.
  kit::Weak<PXMWatchVideoViewController> weak(this);
  Along sorts = [weak](std::function<void()> done) {
    PXMDBToNetManager::getVideoSort(
        json{{"cate_id", 0}}, [weak, done](PXMContent content, std::optional<kit::Error> error) {
          if (auto* self = weak.get()) {
            // Cleared before the error test, so a failed request leaves no old records behind and
            // firstLoadShows sees an empty list.
            self->records_.clear();
            if (!error)
              self->records_ =
                  PXMMovieSortModel::analysisSortArray(content ? *content : json::array());
          }
          done();
        });
  };
  // This request and the next ignore the error they are given; firstLoadShows judges them by
  // whether their lists have entries.
  Along slides = [weak](std::function<void()> done) {
    PXMDBToNetManager::getSlideShowList(
        json{{"show_type", "2"}, {"page_type", "2"}, {"show_item", "1"}},
        [weak, done](PXMContent content, std::optional<kit::Error>) {
          if (auto* self = weak.get())
            self->specialListModels_ = PXMListOf<PXMSlideShowListModel>(content);
          done();
        });
  };
  Along columns = [weak](std::function<void()> done) {
    PXMDBToNetManager::getMovieHomePageList(
        [weak, done](PXMContent content, std::optional<std::string>) {
          if (auto* self = weak.get())
            self->columModels_ = PXMListOf<PXMMovieColumModel>(content);
          done();
        });
  };
  // Each request writes a different member, so the answers may arrive in any order.
  return {std::move(sorts), std::move(slides), std::move(columns)};
}

// Reads the members rather than the argument, so it is meaningful once all three requests have
// finished. One empty list is enough to fail: categories and columns without a single slide still
// show the failure state.
PXMWatchVideoViewController::Shows PXMWatchVideoViewController::firstLoadShows(
    const FirstPage&) const {
  const bool complete =
      !records_.empty() && !columModels_.empty() && !specialListModels_.empty();
  return complete ? Shows::List : Shows::Failure;
}

void PXMWatchVideoViewController::showList() {
  PXMListPageController::showList();
  // numberOfItems reads the count back from the bar, so the number of pages follows what is set
  // here.
  topView()->setTopViewArr(records_);
}

// --- Pager ---------------------------------------------------------------------------------

int PXMWatchVideoViewController::numberOfItems(kit::CollectionView*, int) {
  return int(topView()->topViewArr().size());
}

std::shared_ptr<PXMVideoSortViewController>
PXMWatchVideoViewController::initializeContentViewControllerForIndex(int64_t index) {
  // The sign is tested before the cast, which would otherwise turn -1 into a huge index. Callers
  // must expect null.
  if (index < 0 || size_t(index) >= records_.size()) return nullptr;
  auto page = kit::make<PXMVideoSortViewController>();
  page->setSortModel(records_[size_t(index)]);
  return page;
}

std::shared_ptr<PXMVideoSortViewController>
PXMWatchVideoViewController::cachedViewControllerAtIndex(int64_t index) {
  const std::string key = "cell_" + std::to_string(index);
  auto it = cachedViewController_.find(key);
  if (it != cachedViewController_.end()) return it->second;
  auto page = initializeContentViewControllerForIndex(index);
  // Null is not stored, so an index that is out of range now is tried again on a later call.
  if (page) cachedViewController_[key] = page;
  return page;
}

// Prepares the page after the one being shown: item 0 builds page 1, and with five records item 4
// builds nothing, as 5 is out of range.
void PXMWatchVideoViewController::loadVideoSortViewWithIndexPath(kit::IndexPath indexPath) {
  const int64_t next = indexPath.item() + 1;
  if (next >= 0 && size_t(next) < records_.size()) cachedViewControllerAtIndex(next);
}

void PXMWatchVideoViewController::pushVideoDetail(std::shared_ptr<kit::ViewController> page) {
  kit::NavigationController* nav = navigationController();
  if (!page || !nav) return;
  // Must be set before the push, which is when the flag is read.
  page->setHidesBottomBarWhenPushed(true);
  nav->pushViewController(std::move(page), true);
}

std::shared_ptr<kit::CollectionViewCell> PXMWatchVideoViewController::cellForItem(
    kit::CollectionView* view, kit::IndexPath indexPath) {
  loadVideoSortViewWithIndexPath(indexPath);
  kit::Weak<PXMWatchVideoViewController> weak(this);
  // Held weakly because the controller keeps the cached pages and they keep this callback; a
  // strong reference would form a cycle.
  auto openVideo = [weak](std::shared_ptr<PXMMovieModel> video) {
    if (auto* self = weak.get())
      self->pushVideoDetail(PXMVideoDetailController::videoDetailVCWithModel(std::move(video)));
  };
  // The first item shows the columns, so records_[0] gives the bar its entry but no sort page is
  // built for it here.
  if (indexPath.item() == 0) {
    auto cell = view->dequeueReusableCell<PXMWatchVideoViewCell>(
        PXMWatchVideoViewCell::kReuseIdentifier, indexPath);
    cell->setWatchDataSource(columModels_, specialListModels_);
    cell->setVideoDetailVCWithMovieModel(openVideo);
    cell->setVideoDetailVCWithSlideModel([weak](std::shared_ptr<PXMSlideShowListModel> slide) {
      if (auto* self = weak.get())
        self->pushVideoDetail(
            PXMVideoDetailController::videoDetailVCWithSlideModel(std::move(slide)));
    });
    return cell;
  }
  auto cell = view->dequeueReusableCell<PXMVideoSortCollectionViewCell>(
      PXMVideoSortCollectionViewCell::kReuseIdentifier, indexPath);
  // Usually prepared already by the item before it; after a jump from the bar it may be built now.
  auto page = cachedViewControllerAtIndex(indexPath.item());
  if (page) {
    page->setSuperCollectionView(kit::Weak<kit::CollectionView>(collectionView()));
    page->setVideoDetailVCWithMovieModel(openVideo);
    addChildViewController(page);
    cell->setSortVC(page);
  }
  return cell;
}

void PXMWatchVideoViewController::scrollViewDidScroll(kit::ScrollView* scrollView) {
  // Other scroll views may report here too, and their offsets say nothing about the page.
  if (!scrollView || scrollView != collectionView()) return;
  const double width = scrollView->bounds().width();
  if (width <= 0) return;
  // Rounds to the nearest page, so the bar switches halfway: at a width of 375, offset 187 gives
  // page 0 and 188 gives page 1. Pulling left past the start, say to -200, gives -1, which the
  // range test below drops.
  const int64_t page = int64_t(std::floor(scrollView->contentOffset().x / width + 0.5));
  PXMTopView* bar = topView();
  if (page < 0 || size_t(page) >= bar->itemNames().size()) return;
  bar->collectionView()->scrollToItem(kit::IndexPath::forItem(int(page), 0),
                                      kit::CollectionViewScrollPosition::CenteredHorizontally,
                                      true);
  bar->setSelectedIndex(page);
}

void PXMWatchVideoViewController::clickHeaderViewItemState(int64_t state, const PXMHeaderEntry&,
                                                           int64_t itemIndex) {
  if (state != 0) return;
  kit::CollectionView* pager = collectionView();
  pager->setScrollEnabled(true);
  // Jumps without animation, so the pager does not travel through the pages in between.
  pager->scrollToItem(kit::IndexPath::forItem(int(itemIndex), 0),
                      kit::CollectionViewScrollPosition::Left, false);
}
