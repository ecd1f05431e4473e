/*
 * Runs a horizontal pager with a title strip over it, for either the VR tags or the 3D categories.
 * Setting a new type requests the list; the answer fills that type's array, which feeds both the
 * strip's titles and the pager's cells, so one index means the same entry in both. Page 0 is the
 * home cell, the others are sub-page cells. Swipes move the strip and taps on the strip move the
 * pager, with isSelectedSortItem_ keeping the two from driving each other. Pages to open travel
 * from the cells through pushVCBlock_ to the host.
 */
#include "catalogue/RQVideoTopSortController.h"

#include <utility>

#include <nlohmann/json.hpp>

#include "api/facade/PXMDBToNetManager.h"
#include "app/base/PXMFlowGrid.h"
#include "app/base/PXMScreenRegistry.h"
#include "app/base/UIViewController+PXMAnimation.h"
#include "app/controls/BDWLandScapeView.h"
#include "app/controls/BDWLandScapeViewItemModel.h"
#include "catalogue/PXMMovieSortModel.h"
#include "catalogue/PXMMovieTagsModel.h"
#include "catalogue/RQVideoHomeCell.h"
#include "catalogue/RQVideoSubpageCell.h"
#include "kit/ui/LayoutConstraint.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/Screen.h"

std::shared_ptr<RQVideoTopSortController> RQVideoTopSortController::vrVideoControllerWithType(
    int64_t type) {
  auto page = kit::make<RQVideoTopSortController>();
  // This already starts the request when the type differs from the one held, so the list can
  // arrive before the view is loaded.
  page->setType(type);
  return page;
}

void RQVideoTopSortController::registerScreens(PXMScreenRegistry& registry) {
  registry.registerScreenClass<RQVideoTopSortController>(
      [](const PXMScreenArgs& args) -> std::shared_ptr<kit::ViewController> {
        const int64_t type = args.number(kArgType, kTypeVR);
        auto page = vrVideoControllerWithType(type);
        // The page stores this block, so a strong pointer in it would be a cycle that keeps the
        // page alive. The navigation controller is looked up at each push, because the page is not
        // in one yet when it is made.
        kit::Weak<RQVideoTopSortController> weak(page.get());
        page->setPushViewControllerBlockCallBack([weak](std::shared_ptr<kit::ViewController> next) {
          auto* self = weak.get();
          if (kit::NavigationController* nav = self ? self->navigationController() : nullptr)
            nav->pushViewController(std::move(next), true);
        });
        page->setTitle(type == kType3D ? "3D大片" : "VR视频");
        return page;
      });
}

RQVideoTopSortController::RQVideoTopSortController() = default;
RQVideoTopSortController::~RQVideoTopSortController() = default;

void RQVideoTopSortController::setType(int64_t type) {
  // Without this check, setting the same type again would send another request.
  if (type == type_) return;
  type_ = type;
  loadData();
}

// --- Life cycle ------------------------------------------------------------------------------

void RQVideoTopSortController::loadView() {
  PXMBaseViewController::loadView();
  view()->setBackgroundColor(kit::Color::whiteColor());
}

void RQVideoTopSortController::viewDidLoad() {
  PXMBaseViewController::viewDidLoad();
  // The pager covers the whole view and the sub-pages have a top inset of their own, so an
  // automatic one would push their content down further.
  setAutomaticallyAdjustsScrollViewInsets(false);
  configCollectionView();
}

void RQVideoTopSortController::configTopSortView() {
  kit::View* root = view().get();
  // Runs from viewDidLoad and again for each list set while the view is loaded. The views and
  // constraints are made the first time only; the titles below are replaced each time.
  if (!topSortBackgroundView_) {
    topSortBackgroundView_ = kit::make<kit::View>();
    topSortBackgroundView_->setBackgroundColor(kit::Color::whiteColor());
    topSortBackgroundView_->setTranslatesAutoresizingMaskIntoConstraints(false);
    root->addSubview(topSortBackgroundView_);
    kit::View* band = topSortBackgroundView_.get();
    kit::LayoutConstraint::activate({
        band->leftAnchor().constraintEqualToAnchor(root->leftAnchor()),
        band->rightAnchor().constraintEqualToAnchor(root->rightAnchor()),
        band->topAnchor().constraintEqualToAnchor(root->topAnchor(), kTopBarHeight),
        band->heightAnchor().constraintEqualToAnchor(band->widthAnchor(), kStripScale, 1),
    });
    topSortView_ = kit::make<BDWLandScapeView>();
    topSortView_->setScrollEnable(true);
    topSortView_->setBackgroundColor(kit::Color::whiteColor());
    // Before the first layout root may have no width yet, which would make the items zero points
    // wide.
    const double w =
        root->bounds().width() > 0 ? root->bounds().width() : kit::Screen::main().bounds().width();
    topSortView_->setItemSize(
        {w / kTitlesShown, kit::Screen::main().bounds().width() * kStripScale});
    topSortView_->setShowStyle(1);
    topSortView_->setLineWidth(kIndicatorLineWidth);
    topSortView_->setTranslatesAutoresizingMaskIntoConstraints(false);
    band->addSubview(topSortView_);
    kit::View* strip = topSortView_.get();
    kit::LayoutConstraint::activate(kit::LayoutConstraint::edgesEqual(*strip, *band));
  }
  BDWLandScapeView::SourceList items;
  auto addTitle = [&items](const std::string& title) {
    auto item = BDWLandScapeViewItemModel::itemModelWithImageName(std::nullopt, title);
    item->setTitleFont(kit::Font::systemFont(kTitleFontSize));
    item->setTitleSelColor(kit::Color::rgb(254, 126, 0));
    item->setTitleNormalColor(kit::Color::rgb(102, 102, 102));
    item->setShowSperaterLine(false);
    items.push_back(std::move(item));
  };
  // Titles go in array order without gaps, so a title's index is also its page's index. That is
  // why an entry without a name still gets an empty title: leaving it out would send later taps to
  // the wrong page.
  if (type_ == kTypeVR)
    for (const auto& tag : vrArray_) addTitle(tag->name().value_or(""));
  if (type_ == kType3D)
    for (const auto& category : videoArray_) addTitle(category->cate_name().value_or(""));
  topSortView_->setSourceList(items);
  kit::Weak<RQVideoTopSortController> weak(this);
  topSortView_->setClickCallBackBlock([weak](BDWLandScapeView::Item, int64_t index) {
    if (auto* self = weak.get()) self->stripTitleTapped(index);
  });
  topSortView_->setNeedsLayout();
}

void RQVideoTopSortController::configCollectionView() {
  // The strip has to exist before the last step here, which brings its band to the front; the
  // pager, added later and as large as the view, would otherwise cover it.
  configTopSortView();
  kit::View* root = view().get();
  collectionView_ = PXMFlowGrid{.direction = kit::CollectionViewScrollDirection::Horizontal,
                                .lineSpacing = 0,
                                .itemSpacing = 0,
                                .sectionInset = kit::EdgeInsets{},
                                .dataSource = this,
                                .delegate = this,
                                .background = kit::Color::whiteColor(),
                                .showsVerticalIndicator = false,
                                .showsHorizontalIndicator = false,
                                .bounces = false,
                                .pagingEnabled = true,
                                .constrained = true}
                        .cell<RQVideoHomeCell>(RQVideoHomeCell::kReuseIdentifier)
                        .cell<RQVideoSubpageCell>(RQVideoSubpageCell::kReuseIdentifier)
                        .make(&flowLayout_);
  root->addSubview(collectionView_);
  kit::View* pager = collectionView_.get();
  kit::LayoutConstraint::activate(kit::LayoutConstraint::edgesEqual(*pager, *root));
  // The pager runs under the strip.
  root->bringSubviewToFront(topSortBackgroundView_.get());
}

// --- Loading ---------------------------------------------------------------------------------

void RQVideoTopSortController::loadData() {
  UIViewController_PXMAnimation::showNetworkingLoadingAnimation(*this);
  kit::Weak<RQVideoTopSortController> weak(this);
  PXMDBToNetManager::getVideoSort(
      nlohmann::json{{"cate_id", 0}}, [weak](PXMContent content, std::optional<kit::Error> error) {
        auto* self = weak.get();
        if (!self) return;
        // A failure leaves both arrays, and so the strip and the pager, as they were.
        if (error) {
          UIViewController_PXMAnimation::endNetworkingAnimationError(*self, true);
          return;
        }
        const nlohmann::json list = content ? *content : nlohmann::json();
        // The type is read when the answer arrives, not when the list was asked for, so after a
        // switch in between the list is parsed for the type now set. The request is the same for
        // both types.
        if (self->type_ == kTypeVR) {
          auto tags = PXMMovieSortModel::analysisSortArrayOnlyVR(list);
          // A list without the VR category (renumbered, or not sent) has no VR tags, but the
          // page keeps its first title and page, the video home.
          if (tags.empty()) tags = PXMMovieTagsModel::analysisTagsArray(nlohmann::json());
          self->setVrArray(std::move(tags));
        }
        if (self->type_ == kType3D)
          self->setVideoArray(PXMMovieSortModel::analysisSortArrayWithOutVR(list));
        UIViewController_PXMAnimation::endNetworkingAnimationError(*self, false);
        // The setters have refilled the strip by now, and reloading in the same callback keeps the
        // number of pages equal to the number of titles. Before viewDidLoad there is no pager to
        // reload.
        if (self->collectionView_) self->collectionView_->reloadData();
      });
}

void RQVideoTopSortController::setVrArray(std::vector<std::shared_ptr<PXMMovieTagsModel>> list) {
  vrArray_ = std::move(list);
  // Asking for view() would load it too early, so until then the list is only stored and
  // viewDidLoad builds the strip from it. The pager is left to the caller to reload.
  if (isViewLoaded()) configTopSortView();
}

void RQVideoTopSortController::setVideoArray(std::vector<std::shared_ptr<PXMMovieSortModel>> list) {
  videoArray_ = std::move(list);
  if (isViewLoaded()) configTopSortView();
}

void RQVideoTopSortController::reloadUIData() {
  if (collectionView_) collectionView_->reloadData();
}

// --- Strip and pager in step -----------------------------------------------------------------

void RQVideoTopSortController::stripTitleTapped(int64_t index) {
  // Set before the jump, because scrollToItem moves the offset and scrollViewDidScroll would then
  // shift the strip as if the user were swiping. scrollCameToRest clears it.
  isSelectedSortItem_ = true;
  if (!collectionView_ || index < 0 || index >= pageCount()) return;
  collectionView_->scrollToItem(kit::IndexPath::forItem(int(index), 0),
                                kit::CollectionViewScrollPosition::CenteredHorizontally, false);
}

void RQVideoTopSortController::scrollViewDidScroll(kit::ScrollView* scrollView) {
  if (isSelectedSortItem_ || !topSortView_) return;
  const double width = scrollView->contentSize().width;
  // The strip gets the offset as a share of the whole content: on the second of four 375-point
  // pages that is 375 / 1500 = 0.25. An empty pager has no width to divide by.
  if (width != 0) topSortView_->offsetWithScale(scrollView->contentOffset().x / width);
}

void RQVideoTopSortController::scrollViewDidEndDecelerating(kit::ScrollView* scrollView) {
  scrollCameToRest(scrollView);
}

void RQVideoTopSortController::scrollViewDidEndScrollingAnimation(kit::ScrollView* scrollView) {
  scrollCameToRest(scrollView);
}

void RQVideoTopSortController::scrollCameToRest(kit::ScrollView* scrollView) {
  const double pageWidth = scrollView->bounds().width();
  if (scrollView->contentSize().width != 0 && pageWidth > 0 && topSortView_) {
    // With 375-point pages an offset of 750 gives index 2. This relies on pages as wide as the
    // pager with no spacing between them, as sizeForItem and configCollectionView arrange.
    const int64_t index = int64_t(scrollView->contentOffset().x / pageWidth);
    topSortView_->selectedItemAtIndex(index);
  }
  isSelectedSortItem_ = false;
}

// --- Pager -----------------------------------------------------------------------------------

int RQVideoTopSortController::pageCount() const {
  if (type_ == kTypeVR) return int(vrArray_.size());
  if (type_ == kType3D) return int(videoArray_.size());
  return 0;
}

int RQVideoTopSortController::numberOfItems(kit::CollectionView*, int) {
  return pageCount();
}

std::shared_ptr<kit::CollectionViewCell> RQVideoTopSortController::cellForItem(
    kit::CollectionView* collectionView, kit::IndexPath indexPath) {
  kit::Weak<RQVideoTopSortController> weak(this);
  auto forward = [weak](std::shared_ptr<kit::ViewController> page) {
    auto* self = weak.get();
    // The block is read when a page is pushed, not when the cell is made, so one set later is used
    // too.
    if (self && self->pushVCBlock_) {
      auto block = self->pushVCBlock_;
      block(std::move(page));
    }
  };
  const size_t item = size_t(indexPath.item());
  // Entry 0 of the array supplies only a title here; the home cell gets the type but no model. The
  // other items therefore use their own number as the array index, with no shift.
  if (item == 0) {
    auto cell = collectionView->dequeueReusableCell<RQVideoHomeCell>(
        RQVideoHomeCell::kReuseIdentifier, indexPath);
    cell->setCellType(type_);
    cell->setPushVCCallBackBlock(forward);
    cell->willDisPlay();
    return cell;
  }
  auto cell = collectionView->dequeueReusableCell<RQVideoSubpageCell>(
      RQVideoSubpageCell::kReuseIdentifier, indexPath);
  cell->setCellType(type_);
  cell->setPushVCCallBackBlock(forward);
  if (type_ == kTypeVR && item < vrArray_.size()) cell->setModel(vrArray_[item]);
  if (type_ == kType3D && item < videoArray_.size()) cell->setModel(videoArray_[item]);
  // Called last, once the type, block and model are set, since a reused cell still carries those
  // of its earlier page. didEndDisplayingCell is the counterpart.
  cell->willDisPlay();
  return cell;
}

void RQVideoTopSortController::didEndDisplayingCell(kit::CollectionView*,
                                                    kit::CollectionViewCell* cell, kit::IndexPath) {
  // The pager has two kinds of cell; a cast to the wrong one gives null and is skipped.
  if (auto* home = dynamic_cast<RQVideoHomeCell*>(cell)) home->endDisplay();
  if (auto* page = dynamic_cast<RQVideoSubpageCell*>(cell)) page->endDisplay();
}

kit::Size RQVideoTopSortController::sizeForItem(kit::CollectionView* collectionView,
                                                kit::CollectionViewLayout*, kit::IndexPath) {
  // configCollectionView sets the insets and the line spacing to zero, so a page is exactly as
  // large as the pager. flowLayout_ is filled there as well, by make(), and must be set before a
  // size is asked for.
  const kit::EdgeInsets inset = flowLayout_->sectionInset();
  return {collectionView->bounds().width(), collectionView->bounds().height() - inset.top -
                                                inset.bottom - flowLayout_->minimumLineSpacing()};
}
