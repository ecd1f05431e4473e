#include "community/PXMHotspotController.h"

#include <nlohmann/json.hpp>

#include <map>
#include <utility>

#include "api/facade/PXMDBToNetManager.h"
#include "app/base/PXMScreenRegistry.h"
#include "app/base/UIViewController+PXMAnimation.h"
#include "app/base/UIViewController+RQStatistics.h"
#include "community/PXMHotspotCell.h"
#include "records/PXMChoseDeviceModel.h"
#include "community/PXMChoseDeviceDetailController.h"
#include "community/PXMHotspotCell.h"
#include "kit/core/JsonMapper.h"
#include "kit/ui/LayoutConstraint.h"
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

PXMHotspotController::PXMHotspotController() = default;

PXMHotspotController::~PXMHotspotController() {
  if (tableView_) {
    tableView_->setDataSource(nullptr);
    tableView_->setDelegate(nullptr);
  }
}

kit::TableView* PXMHotspotController::tableView() {
  if (!tableView_) {
    tableView_ = std::make_shared<kit::TableView>(kit::Rect{}, kit::TableViewStyle::Plain);
    tableView_->setTranslatesAutoresizingMaskIntoConstraints(false);
    tableView_->setDataSource(this);
    tableView_->setDelegate(this);
  }
  return tableView_.get();
}

void PXMHotspotController::loadView() {
  kit::ViewController::loadView();
  view()->addSubview(tableView_ ? tableView_ : (tableView(), tableView_));
  std::map<std::string, kit::View*> views{{"_tableView", tableView_.get()}};
  kit::LayoutConstraint::activate(
      kit::LayoutConstraint::visualFormat("H:|[_tableView]|", {}, views));
  kit::LayoutConstraint::activate(
      kit::LayoutConstraint::visualFormat("V:|[_tableView]|", {}, views));
}

void PXMHotspotController::viewDidLoad() {
  kit::ViewController::viewDidLoad();
  UIViewController_RQStatistics::setMobclick_name(*this, std::string(kPageName));
  // The insets are the list's own (the share tab's bar and title strip above, its tab bar
  // below), not the navigation bar's.
  setAutomaticallyAdjustsScrollViewInsets(false);
  paging_.setPageIndex(1);
  registerHotspotNib();
  loadData();
}

void PXMHotspotController::registerHotspotNib() {
  kit::TableView* table = tableView();
  table->setTableFooterView(std::make_shared<kit::View>());
  table->registerClass(
      [](const std::string& identifier) -> std::shared_ptr<kit::TableViewCell> {
        return PXMHotspotCell::loadFromNib(identifier);
      },
      PXMHotspotCell::kReuseIdentifier);
  table->setRowHeight(PXMHotspotCell::height());
  table->setShowsVerticalScrollIndicator(false);
  table->setSeparatorStyle(kit::TableViewCellSeparatorStyle::None);
  table->setContentInset({kTopInset, 0, kBottomInset, 0});
  table->setContentOffset({0, -kTopInset});
  prepareForRefresh();
}

void PXMHotspotController::prepareForRefresh() {
  kit::Weak<PXMHotspotController> weak(this);
  paging_.request = [](int64_t page, auto reply) {
    PXMDBToNetManager::getNomarlArticalList(
        json{{"cate_id", kCateId}, {"page", page}},
        [reply](PXMContent content, std::optional<kit::Error> error) {
          if (error) return reply({}, std::move(error));
          reply(articleRecords(content), std::nullopt);
        });
  };
  paging_.append = [weak](auto records, int64_t) {
    PXMHotspotController* self = weak.get();
    if (!self) return;
    for (auto& record : records) self->nomarlArticalModels_.push_back(std::move(record));
    self->tableView()->reloadData();
  };
  paging_.installFooter(*tableView());
}

void PXMHotspotController::viewWillAppear(bool animated) {
  kit::ViewController::viewWillAppear(animated);
  observingOffset_ = true;
}

void PXMHotspotController::viewWillDisappear(bool animated) {
  kit::ViewController::viewWillDisappear(animated);
  observingOffset_ = false;
}

void PXMHotspotController::scrollViewDidScroll(kit::ScrollView* scrollView) {
  if (!observingOffset_ || scrollView != tableView_.get()) return;
  if (scrollView->contentOffset().y < -kTopInset) scrollView->setContentOffset({0, -kTopInset});
}

// --- Loading --------------------------------------------------------------------------------

void PXMHotspotController::loadData() {
  UIViewController_PXMAnimation::showNetworkingLoadingAnimation(*this);
  tableView()->setTableHeaderView(nullptr);
  kit::Weak<PXMHotspotController> weak(this);
  paging_.loadFirstPage([weak](auto records, std::optional<kit::Error> error) {
    PXMHotspotController* self = weak.get();
    if (!self) return;
    self->nomarlArticalModels_.clear();
    if (!error && !records.empty()) self->nomarlArticalModels_ = std::move(records);
    if (!self->nomarlArticalModels_.empty()) {
      UIViewController_PXMAnimation::endNetworkingAnimationError(*self, false);
      self->tableView()->reloadData();
    } else {
      self->tableView()->reloadData();
      UIViewController_PXMAnimation::endNetworkingAnimationError(*self, true);
    }
  });
}

// --- Table ----------------------------------------------------------------------------------

int PXMHotspotController::numberOfRows(kit::TableView*, int) {
  return int(nomarlArticalModels_.size());
}

std::shared_ptr<kit::TableViewCell> PXMHotspotController::cellForRow(kit::TableView* table,
                                                                     kit::IndexPath indexPath) {
  auto cell =
      table->dequeueReusableCell<PXMHotspotCell>(PXMHotspotCell::kReuseIdentifier, indexPath);
  cell->setChoseDeviceModel(nomarlArticalModels_[size_t(indexPath.row)]);
  return cell;
}

double PXMHotspotController::heightForRow(kit::TableView*, kit::IndexPath) {
  return PXMHotspotCell::height();
}

void PXMHotspotController::didSelectRow(kit::TableView* table, kit::IndexPath indexPath) {
  table->deselectRow(indexPath, true);
  if (size_t(indexPath.row) >= nomarlArticalModels_.size()) return;
  auto page = PXMChoseDeviceDetailController::choseDeviceDetailControllerWithModel(
      nomarlArticalModels_[size_t(indexPath.row)]);
  page->setHidesBottomBarWhenPushed(true);
  kit::ViewController* holder = this;
  // Shown as a child of the share tab, the list pushes on its parent's stack.
  if (kit::NavigationController* nav = holder->navigationController())
    nav->pushViewController(page, true);
}
