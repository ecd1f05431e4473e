/*
 * Shows one category's devices as a paged two-column grid. The opener supplies the category and a
 * start position, either directly or through the registered factory. The base class calls
 * setUpList and requestPage, and the grid methods draw from records_, the list those replies feed.
 * Cells are filled just before display, not when they are dequeued. The category may be null, so
 * its readers here test it first.
 */
#include "topics/RQDeviceListViewController.h"

#include <utility>

#include <nlohmann/json.hpp>

#include "api/facade/PXMDBToNetManager.h"
#include "app/base/PXMScreenRegistry.h"
#include "app/base/UIViewController+RQStatistics.h"
#include "kit/core/JsonMapper.h"
#include "kit/ui/CollectionView.h"
#include "kit/ui/NavigationController.h"
#include "records/RQDeviceModel.h"
#include "records/RQVRDeviceListModel.h"
#include "topics/RQDeviceViewCell.h"
#include "topics/RQVRDeviceDetailController.h"

namespace {

using json = nlohmann::json;

const kit::Color kDeviceListBackground = kit::Color::rgb(242, 242, 242);
const kit::Color kDeviceListBarLine = kit::Color::rgb(203, 203, 203);

// Square tiles two a row that touch, 6 points under the bar.
PXMListView deviceListView() {
  PXMFlowGrid grid = PXMFlowGrid::touchingTiles();
  grid.background = kDeviceListBackground;
  PXMListView list = PXMListView::tiles(std::move(grid));
  list.topGap = RQDeviceListViewController::kTopGap;
  return list;
}

}  // namespace

std::shared_ptr<RQDeviceListViewController> RQDeviceListViewController::deviceListVCWithModel(
    std::shared_ptr<RQVRDeviceListModel> model, int64_t startPosition) {
  return kit::make<RQDeviceListViewController>(std::move(model), startPosition);
}

void RQDeviceListViewController::registerScreens(PXMScreenRegistry& registry) {
  registry.registerScreenClass<RQDeviceListViewController>(
      [](const PXMScreenArgs& args) -> std::shared_ptr<kit::ViewController> {
        // The category made here carries just an id and a name, which is enough for the title, the
        // requests and the detail pages. Without a start position argument, 0 is passed as the
        // fallback.
        auto category = std::make_shared<RQVRDeviceListModel>();
        category->setCate_id(args.text(kArgId));
        category->setCate_name(args.text(kArgCateName));
        return deviceListVCWithModel(category, args.number(kArgStartPosition, 0));
      });
}

RQDeviceListViewController::RQDeviceListViewController(std::shared_ptr<RQVRDeviceListModel> model,
                                                       int64_t startPosition)
    : PXMListPageController(deviceListView(),
                            {.picture = kNavImageName, .bottomLine = kDeviceListBarLine},
                            // An empty first page still moves on: the next pull asks for page 2.
                            {.emptyFirstPageEnds = false}),
      deviceModel_(std::move(model)),
      startPosition_(startPosition) {}

RQDeviceListViewController::~RQDeviceListViewController() = default;

void RQDeviceListViewController::setUpList() {
  // A missing name leaves the page's title untouched, while the statistics name is still set, to
  // an empty optional.
  const std::optional<std::string> title = deviceModel_ ? deviceModel_->cate_name() : std::nullopt;
  if (title) setTitle(*title);
  UIViewController_RQStatistics::setMobclick_name(*this, title);
  // The identifier has to be the one cellForItem dequeues with.
  collectionView()->registerClass<RQDeviceViewCell>(RQDeviceViewCell::kReuseIdentifier);
}

// The start position stays the same for every page; only the page number moves. Opened from a zone
// section with 4 devices, pages 1 and 2 both send start_position 4. A missing category or id is
// sent as an empty cate_id.
void RQDeviceListViewController::requestPage(int64_t page, Reply reply) {
  std::optional<std::string> cateID = deviceModel_ ? deviceModel_->cate_id() : std::nullopt;
  PXMDBToNetManager::getDeviceLists(
      json{{"cate_id", cateID.value_or("")}, {"page", page}, {"start_position", startPosition_}},
      [reply](PXMContent content, std::optional<kit::Error> error) {
        // Either path calls reply exactly once, a failure with an empty list and the error.
        if (error) return reply({}, std::move(error));
        reply(PXMListOf<RQDeviceModel>(content), std::nullopt);
      });
}

// --- Grid --------------------------------------------------------------------------------------

int RQDeviceListViewController::numberOfItems(kit::CollectionView*, int) {
  return int(records_.size());
}

std::shared_ptr<kit::CollectionViewCell> RQDeviceListViewController::cellForItem(
    kit::CollectionView* collectionView, kit::IndexPath indexPath) {
  return collectionView->dequeueReusableCell<RQDeviceViewCell>(RQDeviceViewCell::kReuseIdentifier,
                                                               indexPath);
}

void RQDeviceListViewController::willDisplayCell(kit::CollectionView*,
                                                 kit::CollectionViewCell* cell,
                                                 kit::IndexPath indexPath) {
  auto* tile = dynamic_cast<RQDeviceViewCell*>(cell);
  // The cast to size_t turns a negative index into a huge one, so this one comparison rejects both
  // ends of the range.
  if (!tile || size_t(indexPath.item()) >= records_.size()) return;
  // The type goes first: setDeviceModel builds the text with a font chosen by the type, and does
  // not rebuild it when given the same record again.
  tile->setDeviceCellType(RQDeviceViewCell::kTypeTwoARow);
  tile->setDeviceModel(records_[size_t(indexPath.item())]);
}

void RQDeviceListViewController::didSelectItem(kit::CollectionView* collectionView,
                                               kit::IndexPath indexPath) {
  // Deselecting before the range check clears the highlight even when no page opens.
  collectionView->deselectItem(indexPath, true);
  if (size_t(indexPath.item()) >= records_.size()) return;
  auto page = RQVRDeviceDetailController::deviceDetailVCWithModel(
      records_[size_t(indexPath.item())], deviceModel_ ? deviceModel_->cate_id() : std::nullopt);
  page->setHidesBottomBarWhenPushed(true);
  if (kit::NavigationController* nav = navigationController()) nav->pushViewController(page, true);
}

kit::Size RQDeviceListViewController::sizeForItem(kit::CollectionView* collectionView,
                                                  kit::CollectionViewLayout*, kit::IndexPath) {
  // The scale of a two-a-row tile is 1, so a grid 375 points wide gets tiles of 187.5 by 187.5.
  const double half = collectionView->bounds().width() / 2;
  return {half, half * RQDeviceViewCell::getDeviceCellScale(RQDeviceViewCell::kTypeTwoARow)};
}

void RQDeviceListViewController::scrollViewDidScroll(kit::ScrollView* scrollView) {
  // Pulling down makes the offset negative: at -80 it is put back to -64. The comparison is
  // strict, so if setting the offset calls this method again, -64 passes and the calls end.
  if (scrollView->contentOffset().y < -kPullLimit) scrollView->setContentOffset({0, -kPullLimit});
}
