/*
 * Shows a feed of dated video groups, one grid section for each group. The base class drives the
 * paging: it calls requestPage(), and the records that come back go to showFirstPage() or
 * showNextPage(), which also move the cursor `time_` to the last group. Grid callbacks read
 * `records_` and check their indexes against it before use. Cells are dequeued empty and get their
 * content in willDisplayCell(). Taps leave through `pushVCBlock_`, so the page does not depend on
 * where it is hosted.
 */
#include "catalogue/RQVideoFindController.h"

#include <utility>

#include <nlohmann/json.hpp>

#include "api/facade/PXMDBToNetManager.h"
#include "app/base/PXMFlowGrid.h"
#include "app/base/PXMScreenRegistry.h"
#include "app/feedback/PXMRefreshFooter.h"
#include "catalogue/PXMVideoDetailController.h"
#include "catalogue/RQFindMovieModel.h"
#include "catalogue/RQFindSectionFooterView.h"
#include "catalogue/RQFindViewCell.h"
#include "kit/core/JsonMapper.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/Screen.h"
#include "records/PXMMovieModel.h"

void RQVideoFindController::registerScreens(PXMScreenRegistry& registry) {
  registry.registerScreenClass<RQVideoFindController>(
      [] {
        auto page = kit::make<RQVideoFindController>();
        // The page owns this block, so a strong reference to the page inside it would form a cycle
        // and neither would be freed. The navigation controller is looked up at the tap, since the
        // page is on no stack yet while it is being made.
        kit::Weak<RQVideoFindController> weak(page.get());
        page->setPushViewControllerBlockCallBack([weak](std::shared_ptr<kit::ViewController> next) {
          auto* self = weak.get();
          if (kit::NavigationController* nav = self ? self->navigationController() : nullptr)
            nav->pushViewController(std::move(next), true);
        });
        page->setTitle(kTitle);
        return page;
      });
}

RQVideoFindController::RQVideoFindController()
    : PXMListPageController([] {
        PXMListView list = PXMListView::tiles(
            PXMFlowGrid{
                .direction = kit::CollectionViewScrollDirection::Vertical,
                .lineSpacing = kLineSpacing,
                .itemSpacing = kItemSpacing,
                .background = kit::Color::rgb(242, 242, 242),
                .contentInset = kit::EdgeInsets{kTopInset, 0,
                                                kBottomInset + PXMRefreshFooter::kFooterHeight, 0},
                .showsVerticalIndicator = false}
                .cell<RQFindViewCell>(RQFindViewCell::kReuseIdentifier)
                .supplementary<RQFindSectionFooterView>(kit::kCollectionElementKindSectionHeader,
                                                        RQFindSectionFooterView::kReuseIdentifier));
        list.topGap = kGridTop;
        return list;
      }()) {}
RQVideoFindController::~RQVideoFindController() = default;

void RQVideoFindController::setUpList() {
  setAutomaticallyAdjustsScrollViewInsets(false);
  time_ = 0;
}

void RQVideoFindController::viewWillAppear(bool animated) {
  PXMListPageController::viewWillAppear(animated);
  collectionView()->reloadData();
}

void RQVideoFindController::reloadUIData() {
  collectionView()->reloadData();
}

// The page number only tells the first page from the others; the position in the feed comes from
// `time_` alone. Without the reset a repeated first page would start from the old cursor. The
// answer's closure captures the reply but not the page, and an error is passed on with no records.
void RQVideoFindController::requestPage(int64_t page, Reply reply) {
  if (page == 1) time_ = 0;
  PXMDBToNetManager::getVideoFindList(
      {{"time", time_}},
      [reply = std::move(reply)](PXMContent content, std::optional<kit::Error> error) {
        if (error) return reply({}, std::move(error));
        reply(PXMListOf<RQFindMovieModel>(content), std::nullopt);
      });
}

void RQVideoFindController::showFirstPage(Records records) {
  records_ = std::move(records);
  time_ = records_.empty() ? 0 : records_.back()->time();
}

// The base call comes first because the cursor is read from `records_`, which must already end
// with the new groups. `records_` must not be empty here, since back() has no check of its own.
void RQVideoFindController::showNextPage(Records records, int64_t page) {
  PXMListPageController::showNextPage(std::move(records), page);
  time_ = records_.back()->time();
}

void RQVideoFindController::firstLoadEnded(Shows shows) {
  // The feed ends only at an empty further page: after an empty first page the footer asks
  // again, from time 0.
  if (shows == Shows::Empty) paging().reopen();
}

// --- Grid ----------------------------------------------------------------------------------

bool RQVideoFindController::isLargeItem(kit::IndexPath indexPath) const {
  // The cast turns a negative section into a huge number, so the one comparison covers both ends
  // of the range.
  const size_t section = size_t(indexPath.section);
  if (section >= records_.size()) return false;
  // With 5 videos, item 0 takes a full row and items 1 to 4 fill two rows of two; with 4 videos
  // every tile is small. The odd tile out thus never leaves a gap in the last row.
  return indexPath.item() == 0 && records_[section]->videos().size() % 2 == 1;
}

int RQVideoFindController::numberOfSections(kit::CollectionView*) {
  return int(records_.size());
}

int RQVideoFindController::numberOfItems(kit::CollectionView*, int section) {
  if (section < 0 || size_t(section) >= records_.size()) return 0;
  return int(records_[size_t(section)]->videos().size());
}

std::shared_ptr<kit::CollectionViewCell> RQVideoFindController::cellForItem(
    kit::CollectionView* collectionView, kit::IndexPath indexPath) {
  return collectionView->dequeueReusableCell<RQFindViewCell>(RQFindViewCell::kReuseIdentifier,
                                                             indexPath);
}

void RQVideoFindController::willDisplayCell(kit::CollectionView*, kit::CollectionViewCell* cell,
                                            kit::IndexPath indexPath) {
  auto* tile = dynamic_cast<RQFindViewCell*>(cell);
  const size_t section = size_t(indexPath.section), item = size_t(indexPath.item());
  if (!tile || section >= records_.size()) return;
  const auto& videos = records_[section]->videos();
  if (item >= videos.size()) return;
  // Cells are reused, so the type is set on every display: one that last served as a large tile
  // may come back for a small place. It uses the same test as sizeForItem(), which keeps the
  // cell's look and its frame in step.
  tile->setType(isLargeItem(indexPath) ? RQFindViewCell::kTypeLarge : RQFindViewCell::kTypeSmall);
  tile->setModel(videos[item]);
}

void RQVideoFindController::didSelectItem(kit::CollectionView*, kit::IndexPath indexPath) {
  const size_t section = size_t(indexPath.section), item = size_t(indexPath.item());
  if (section >= records_.size() || !pushVCBlock_) return;
  const auto& videos = records_[section]->videos();
  if (item >= videos.size()) return;
  auto page = PXMVideoDetailController::videoDetailVCWithModel(videos[item]);
  page->setHidesBottomBarWhenPushed(true);
  // The local copy keeps the function alive until the call returns, even if the push leads to the
  // member being replaced.
  auto block = pushVCBlock_;
  block(std::move(page));
}

std::shared_ptr<kit::CollectionReusableView> RQVideoFindController::viewForSupplementaryElement(
    kit::CollectionView* collectionView, const std::string& kind, kit::IndexPath indexPath) {
  if (kind != kit::kCollectionElementKindSectionHeader) return nullptr;
  auto header = collectionView->dequeueReusableSupplementaryView<RQFindSectionFooterView>(
      kind, RQFindSectionFooterView::kReuseIdentifier, indexPath);
  const size_t section = size_t(indexPath.section);
  // A group without a date sets an empty string, which also replaces the text a reused header had
  // from another group.
  if (section < records_.size()) header->setDateString(records_[section]->date().value_or(""));
  return header;
}

kit::Size RQVideoFindController::sizeForItem(kit::CollectionView*, kit::CollectionViewLayout*,
                                             kit::IndexPath indexPath) {
  const double s = kit::Screen::main().bounds().width();
  if (isLargeItem(indexPath))
    return {s, s * RQFindViewCell::cellScaleOfType(RQFindViewCell::kTypeLarge)};
  // The one point taken off is the gap between the two columns: on a screen 375 wide each tile is
  // (375 - 1) / 2 = 187, and 187 + 1 + 187 fills the row. A wider tile would push the second one
  // to the next row.
  const double w = (s - 1) / 2;
  return {w, w * RQFindViewCell::cellScaleOfType(RQFindViewCell::kTypeSmall)};
}

kit::Size RQVideoFindController::referenceSizeForHeader(kit::CollectionView*,
                                                        kit::CollectionViewLayout*, int section) {
  // An empty size leaves the first group without a date header, so only the later groups are set
  // apart by one.
  if (section == 0) return {};
  return RQFindSectionFooterView::footerRefrieSize();
}

void RQVideoFindController::scrollViewDidScroll(kit::ScrollView* scrollView) {
  // No pull-down refresh: the grid stops at its top inset.
  if (scrollView->contentOffset().y < -kTopInset) scrollView->setContentOffset({0, -kTopInset});
}
