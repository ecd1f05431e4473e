#include "community/PXMHotspotController.h"

#include <nlohmann/json.hpp>

#include <string>
#include <utility>

#include "api/facade/PXMDBToNetManager.h"
#include "app/base/PXMScreenRegistry.h"
#include "app/base/UIViewController+RQStatistics.h"
#include "community/PXMChoseDeviceDetailController.h"
#include "community/PXMHotspotCell.h"
#include "kit/core/JsonMapper.h"
#include "kit/ui/NavigationController.h"
#include "records/PXMChoseDeviceModel.h"

using json = nlohmann::json;

namespace {

std::vector<std::shared_ptr<PXMChoseDeviceModel>> articleRecords(const PXMContent& content) {
  std::vector<std::shared_ptr<PXMChoseDeviceModel>> records;
  if (!content || !content->is_array()) return records;
  for (const json& item : *content)
    if (auto record = PXMChoseDeviceModel::fromJson(item)) records.push_back(std::move(record));
  return records;
}

}  // namespace

void PXMHotspotController::registerScreens(PXMScreenRegistry& registry) {
  registry.registerScreenClass<PXMHotspotController>(
      [] { return std::make_shared<PXMHotspotController>(); });
}

PXMHotspotController::PXMHotspotController() : PXMListPageController(PXMListView::table()) {}

PXMHotspotController::~PXMHotspotController() = default;

void PXMHotspotController::setUpList() {
  UIViewController_RQStatistics::setMobclick_name(*this, std::string(kPageName));
  // The insets are the list's own (the share tab's bar and title strip above, its tab bar
  // below), not the navigation bar's.
  setAutomaticallyAdjustsScrollViewInsets(false);
  kit::TableView* table = tableView();
  table->setTableFooterView(std::make_shared<kit::View>());
  table->registerClass(
      [](const std::string& identifier) -> std::shared_ptr<kit::TableViewCell> {
        return PXMHotspotCell::loadFromNib(identifier);
      },
      PXMHotspotCell::kReuseIdentifier);
  table->setRowHeight(PXMHotspotCell::height());
  table->setContentInset({kTopInset, 0, kBottomInset, 0});
  table->setContentOffset({0, -kTopInset});
}

void PXMHotspotController::requestPage(int64_t page, Reply reply) {
  PXMDBToNetManager::getNomarlArticalList(
      json{{"cate_id", kCateId}, {"page", page}},
      [reply](PXMContent content, std::optional<kit::Error> error) {
        if (error) return reply({}, std::move(error));
        reply(articleRecords(content), std::nullopt);
      });
}

PXMHotspotController::Shows PXMHotspotController::firstLoadShows(const FirstPage& page) const {
  return page.error || page.records == 0 ? Shows::Failure : Shows::List;
}

void PXMHotspotController::viewWillAppear(bool animated) {
  PXMListPageController::viewWillAppear(animated);
  observingOffset_ = true;
}

void PXMHotspotController::viewWillDisappear(bool animated) {
  PXMListPageController::viewWillDisappear(animated);
  observingOffset_ = false;
}

void PXMHotspotController::scrollViewDidScroll(kit::ScrollView* scrollView) {
  if (!observingOffset_ || scrollView != listView()) return;
  if (scrollView->contentOffset().y < -kTopInset) scrollView->setContentOffset({0, -kTopInset});
}

// --- Table ----------------------------------------------------------------------------------

int PXMHotspotController::numberOfRows(kit::TableView*, int) {
  return int(records_.size());
}

std::shared_ptr<kit::TableViewCell> PXMHotspotController::cellForRow(kit::TableView* table,
                                                                     kit::IndexPath indexPath) {
  auto cell =
      table->dequeueReusableCell<PXMHotspotCell>(PXMHotspotCell::kReuseIdentifier, indexPath);
  cell->setChoseDeviceModel(records_[size_t(indexPath.row)]);
  return cell;
}

double PXMHotspotController::heightForRow(kit::TableView*, kit::IndexPath) {
  return PXMHotspotCell::height();
}

void PXMHotspotController::didSelectRow(kit::TableView* table, kit::IndexPath indexPath) {
  table->deselectRow(indexPath, true);
  if (size_t(indexPath.row) >= records_.size()) return;
  auto page = PXMChoseDeviceDetailController::choseDeviceDetailControllerWithModel(
      records_[size_t(indexPath.row)]);
  page->setHidesBottomBarWhenPushed(true);
  kit::ViewController* holder = this;
  // Shown as a child of the share tab, the list pushes on its parent's stack.
  if (kit::NavigationController* nav = holder->navigationController())
    nav->pushViewController(page, true);
}
