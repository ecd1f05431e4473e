#include "community/PXMWelfareViewController.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <map>
#include <utility>

#include "api/facade/PXMDBToNetManager.h"
#include "app/base/PXMScreenRegistry.h"
#include "app/base/UIViewController+PXMAnimation.h"
#include "app/base/UIViewController+RQStatistics.h"
#include "app/feedback/LoadingClass.h"
#include "app/feedback/PXMRefreshHeader.h"
#include "session/PXMUserAccountViewModel.h"
#include "util/PXMTimeStamp.h"
#include "community/PXMChoseDeviceDetailController.h"
#include "community/PXMEditShareViewController.h"
#include "community/PXMPermission.h"
#include "community/PXMShareListModel.h"
#include "community/PXMWelfareTableViewCell.h"
#include "kit/core/Dispatch.h"
#include "kit/core/NotificationCenter.h"
#include "kit/core/ResetHooks.h"
#include "kit/ui/AlertController.h"
#include "kit/ui/LayoutConstraint.h"
#include "kit/ui/NavigationController.h"

using json = nlohmann::json;

namespace {

// Whether the most recent posting-ban check failed; for the whole process, as the share tab
// and the list read it through the list.
bool gPermissionCheckFailed = false;

void registerWelfareResetHook() {
  static const bool hooked = kit::registerResetHook(
      "PXMWelfareViewController", kit::ResetStage::State, [] { gPermissionCheckFailed = false; });
  (void)hooked;
}

std::vector<std::shared_ptr<PXMShareListModel>> postRecords(const PXMContent& content) {
  std::vector<std::shared_ptr<PXMShareListModel>> records;
  if (!content || !content->is_array()) return records;
  for (const json& item : *content)
    if (auto record = PXMShareListModel::fromJson(item)) records.push_back(std::move(record));
  return records;
}

std::vector<std::shared_ptr<PXMPermission>> banRecords(const PXMContent& content) {
  std::vector<std::shared_ptr<PXMPermission>> records;
  if (!content || !content->is_array()) return records;
  for (const json& item : *content)
    if (auto record = PXMPermission::fromJson(item)) records.push_back(std::move(record));
  return records;
}

// "%@" filled in order, as the platform's format does with objects.
std::string fillFormat(std::string format, std::initializer_list<std::string> values) {
  size_t from = 0;
  for (const std::string& value : values) {
    const size_t at = format.find("%@", from);
    if (at == std::string::npos) break;
    format.replace(at, 2, value);
    from = at + value.size();
  }
  return format;
}

}  // namespace

// --- Class-level ------------------------------------------------------------------------------

void PXMWelfareViewController::registerScreens(PXMScreenRegistry& registry) {
  registry.registerScreenClass<PXMWelfareViewController>([] {
    auto list = std::make_shared<PXMWelfareViewController>();
    list->setListTopInset(kAloneTopInset);
    return list;
  });
}

std::string PXMWelfareViewController::banMessage(const PXMPermission& permission) {
  const std::string days = permission.deny_days().value_or("");
  const std::string until =
      PXMTimeStamp::closeStopTimeLabelStringWithStamp(permission.start_time().value_or(""), days);
  return fillFormat(kBanFormat, {days, until});
}

std::shared_ptr<kit::AlertController> PXMWelfareViewController::banAlert(
    const PXMPermission& permission, std::function<void()> onConfirm) {
  auto alert =
      kit::AlertController::create("", banMessage(permission), kit::AlertControllerStyle::Alert);
  alert->addAction({kBanConfirmTitle, kit::AlertActionStyle::Default,
                    [onConfirm = std::move(onConfirm)](const kit::AlertAction&) {
                      if (onConfirm) onConfirm();
                    }});
  return alert;
}

bool PXMWelfareViewController::permissionCheckFailed() {
  return gPermissionCheckFailed;
}

// --- Life cycle -------------------------------------------------------------------------------

PXMWelfareViewController::PXMWelfareViewController() {
  registerWelfareResetHook();
}

PXMWelfareViewController::~PXMWelfareViewController() {
  if (observing_) kit::NotificationCenter::defaultCenter().removeObserver(this);
  if (tableView_) {
    tableView_->setDataSource(nullptr);
    tableView_->setDelegate(nullptr);
  }
}

kit::TableView* PXMWelfareViewController::tableView() {
  if (!tableView_) {
    tableView_ = std::make_shared<kit::TableView>(kit::Rect{}, kit::TableViewStyle::Plain);
    tableView_->setTranslatesAutoresizingMaskIntoConstraints(false);
    tableView_->setShowsVerticalScrollIndicator(false);
    tableView_->setScrollsToTop(true);
    tableView_->setDataSource(this);
    tableView_->setDelegate(this);
  }
  return tableView_.get();
}

void PXMWelfareViewController::loadView() {
  kit::ViewController::loadView();
  tableView();
  view()->addSubview(tableView_);
  std::map<std::string, kit::View*> views{{"_tableView", tableView_.get()}};
  kit::LayoutConstraint::activate(
      kit::LayoutConstraint::visualFormat("H:|[_tableView]|", {}, views));
  kit::LayoutConstraint::activate(
      kit::LayoutConstraint::visualFormat("V:|[_tableView]|", {}, views));
}

void PXMWelfareViewController::viewDidLoad() {
  PXMBaseViewAndNavController::viewDidLoad();
  // The list keeps its own insets (the share tab's bar and title strip above, its tab bar
  // below), also when it is opened on its own.
  setAutomaticallyAdjustsScrollViewInsets(false);
  UIViewController_RQStatistics::setMobclick_name(*this, std::string(kPageName));
  paging_.setPageIndex(1);
  configeTableView();
  prepareForRefresh();
  prepareHeaderRefresh();
  loadData();
  if (!observing_) {
    observing_ = true;
    kit::Weak<PXMWelfareViewController> weak(this);
    auto& center = kit::NotificationCenter::defaultCenter();
    center.addObserver(this, PXMEditShareViewController::kShareSuccessNotification, nullptr,
                       [weak](const kit::Notification&) {
                         if (auto* self = weak.get()) self->refreshTableViewLoad();
                       });
    center.addObserver(this, kPXMUserHeadImageResetNotifaction, nullptr,
                       [weak](const kit::Notification&) {
                         if (auto* self = weak.get()) self->userDidChange();
                       });
  }
}

void PXMWelfareViewController::viewWillAppear(bool animated) {
  kit::ViewController* parent = parentViewController();
  if (parent && !dynamic_cast<kit::NavigationController*>(parent))
    kit::ViewController::viewWillAppear(animated);
  else
    PXMBaseViewAndNavController::viewWillAppear(animated);
}

void PXMWelfareViewController::configeTableView() {
  kit::TableView* table = tableView();
  table->setBackgroundColor(kit::Color::rgb(242, 242, 242));
  table->registerClass(
      [](const std::string& identifier) -> std::shared_ptr<kit::TableViewCell> {
        return PXMWelfareTableViewCell::loadFromNib(identifier);
      },
      PXMWelfareTableViewCell::kReuseIdentifier);
  table->setSeparatorStyle(kit::TableViewCellSeparatorStyle::None);
  table->setShowsHorizontalScrollIndicator(false);
  table->setContentInset({topInset_, 0, kBottomInset, 0});
  table->setContentOffset({0, -topInset_});
}

void PXMWelfareViewController::prepareForRefresh() {
  kit::Weak<PXMWelfareViewController> weak(this);
  paging_.request = [](int64_t page, auto reply) {
    PXMDBToNetManager::shareList(json{{"page", page}},
                                 [reply](PXMContent content, std::optional<kit::Error> error) {
                                   if (error) return reply({}, std::move(error));
                                   reply(postRecords(content), std::nullopt);
                                 });
  };
  paging_.append = [weak](auto records, int64_t page) {
    PXMWelfareViewController* self = weak.get();
    if (!self) return;
    for (auto& record : records) self->shareLists_.push_back(std::move(record));
    self->setShareListModelPage(page);
    self->tableView()->reloadData();
  };
  paging_.installFooter(*tableView());
}

void PXMWelfareViewController::prepareHeaderRefresh() {
  kit::Weak<PXMWelfareViewController> weak(this);
  tableView()->setRefreshHeader(PXMRefreshHeader::headerWithRefreshingBlock([weak] {
    if (auto* self = weak.get()) self->pullDown();
  }));
}

void PXMWelfareViewController::refreshTableViewLoad() {
  if (auto& header = tableView()->refreshHeader()) header->beginRefreshing();
}

void PXMWelfareViewController::userDidChange() {
  // The bans and the failed check were the previous user's.
  perssionArr_.clear();
  gPermissionCheckFailed = false;
  ++permissionGeneration_;
  if (PXMUserAccountViewModel::shareUserAccount().isUserLogin()) checkPermission(nullptr);
  refreshTableViewLoad();
}

// --- Loading ----------------------------------------------------------------------------------

void PXMWelfareViewController::setShareListModelPage(int64_t page) {
  for (auto& record : shareLists_) record->setPage(page);
}

void PXMWelfareViewController::loadData() {
  UIViewController_PXMAnimation::showNetworkingLoadingAnimation(*this);
  paging_.restart();
  auto group = kit::DispatchGroup::create();
  kit::Weak<PXMWelfareViewController> weak(this);
  group->enter();
  const int64_t page = paging_.pageIndex();
  PXMDBToNetManager::shareList(
      json{{"page", page}},
      [weak, group, page](PXMContent content, std::optional<kit::Error> error) {
        if (auto* self = weak.get()) {
          self->shareLists_.clear();
          auto records = postRecords(content);
          if (!error && !records.empty()) {
            self->shareLists_ = std::move(records);
            self->setShareListModelPage(page);
            self->paging_.advance();
          }
        }
        group->leave();
      });
  if (PXMUserAccountViewModel::shareUserAccount().isUserLogin()) {
    group->enter();
    checkPermission([group] { group->leave(); });
  } else {
    // Nothing was checked for nobody: an earlier user's failure does not count.
    gPermissionCheckFailed = false;
  }
  group->notify([weak] {
    PXMWelfareViewController* self = weak.get();
    if (!self) return;
    const bool shown = !self->shareLists_.empty() && !gPermissionCheckFailed;
    UIViewController_PXMAnimation::endNetworkingAnimationError(*self, !shown);
    if (shown) {
      self->paging_.reopen();
      self->tableView()->reloadData();
    }
  });
}

void PXMWelfareViewController::checkPermission(std::function<void()> done) {
  kit::Weak<PXMWelfareViewController> weak(this);
  const uint64_t generation = permissionGeneration_;
  PXMDBToNetManager::checkSharePermissionCompletion(
      [weak, generation, done = std::move(done)](PXMContent content,
                                                 std::optional<kit::Error> error) {
        PXMWelfareViewController* self = weak.get();
        if (self && generation == self->permissionGeneration_) {
          self->perssionArr_.clear();
          gPermissionCheckFailed = bool(error);
          if (!error) self->perssionArr_ = banRecords(content);
        }
        if (done) done();
      });
}

void PXMWelfareViewController::pullDown() {
  // The page counter moves only when page 1 has arrived: after a failed pull-down the footer
  // goes on from the rows still shown instead of appending page 1 again.
  kit::Weak<PXMWelfareViewController> weak(this);
  PXMDBToNetManager::shareList(json{{"page", 1}},
                               [weak](PXMContent content, std::optional<kit::Error> error) {
                                 PXMWelfareViewController* self = weak.get();
                                 if (!self) return;
                                 if (auto& header = self->tableView()->refreshHeader())
                                   header->endRefreshing();
                                 auto records = postRecords(content);
                                 if (error || records.empty()) return;
                                 self->shareLists_ = std::move(records);
                                 self->setShareListModelPage(1);
                                 self->tableView()->reloadData();
                                 self->paging_.firstPageArrived(true);
                               });
}

// --- Table ------------------------------------------------------------------------------------

int PXMWelfareViewController::numberOfRows(kit::TableView*, int) {
  return int(shareLists_.size());
}

double PXMWelfareViewController::heightForRow(kit::TableView*, kit::IndexPath indexPath) {
  if (size_t(indexPath.row) >= shareLists_.size()) return PXMWelfareTableViewCell::height();
  const PXMShareListModel& post = *shareLists_[size_t(indexPath.row)];
  return PXMWelfareTableViewCell::heightForTitle(post.title().value_or(""),
                                                 PXMWelfareTableViewCell::isClosed(post));
}

std::shared_ptr<kit::TableViewCell> PXMWelfareViewController::cellForRow(kit::TableView* table,
                                                                         kit::IndexPath indexPath) {
  auto cell = table->dequeueReusableCell<PXMWelfareTableViewCell>(
      PXMWelfareTableViewCell::kReuseIdentifier, indexPath);
  kit::Weak<PXMWelfareViewController> weak(this);
  cell->setEditButtonBlock([weak](PXMWelfareTableViewCell* row, int tag) {
    if (auto* self = weak.get()) self->moderate(row, tag);
  });
  return cell;
}

void PXMWelfareViewController::willDisplayCell(kit::TableView*, kit::TableViewCell* cell,
                                               kit::IndexPath indexPath) {
  auto* row = dynamic_cast<PXMWelfareTableViewCell*>(cell);
  if (!row || size_t(indexPath.row) >= shareLists_.size()) return;
  row->setShareListModel(shareLists_[size_t(indexPath.row)]);
}

void PXMWelfareViewController::didSelectRow(kit::TableView* table, kit::IndexPath indexPath) {
  if (size_t(indexPath.row) >= shareLists_.size()) return;
  const auto& record = shareLists_[size_t(indexPath.row)];
  if (PXMWelfareTableViewCell::isClosed(*record)) return;
  table->deselectRow(indexPath, true);
  pushHidingBottomBar(
      PXMChoseDeviceDetailController::choseDeviceDetailControllerWithShareListModel(record));
}

void PXMWelfareViewController::pushHidingBottomBar(std::shared_ptr<kit::ViewController> screen) {
  if (!screen) return;
  screen->setHidesBottomBarWhenPushed(true);
  // Shown as a child of the share tab, the list pushes on its parent's stack.
  if (kit::NavigationController* nav = navigationController())
    nav->pushViewController(screen, true);
}

// --- Moderation -------------------------------------------------------------------------------

void PXMWelfareViewController::moderate(PXMWelfareTableViewCell* cell, int tag) {
  switch (tag) {
    case PXMWelfareTableViewCell::kEditTag:
      if (cell && haveSpeakPermission()) openEditor(cell->shareListModel());
      break;
    case PXMWelfareTableViewCell::kCloseTag:
      showBottomSheetView(cell);
      break;
    case PXMWelfareTableViewCell::kDeleteTag:
      showDeleteAlert(cell);
      break;
    default:
      break;
  }
}

void PXMWelfareViewController::openEditor(const std::shared_ptr<PXMShareListModel>& model) {
  auto editor = std::make_shared<PXMEditShareViewController>();
  editor->setShareListModel(model);
  pushHidingBottomBar(editor);
}

bool PXMWelfareViewController::haveSpeakPermission() {
  if (perssionArr_.empty() || !perssionArr_.front()) return true;
  presentViewController(banAlert(*perssionArr_.front(), nullptr), true);
  return false;
}

void PXMWelfareViewController::showBottomSheetView(PXMWelfareTableViewCell* cell) {
  if (!cell) return;
  auto sheet =
      kit::AlertController::create(kBanSheetTitle, "", kit::AlertControllerStyle::ActionSheet);
  kit::Weak<PXMWelfareViewController> weak(this);
  kit::Weak<PXMWelfareTableViewCell> row(cell);
  auto choice = [weak, row](int days) {
    return [weak, row, days](const kit::AlertAction&) {
      if (auto* self = weak.get()) self->denyDays(days, row.get());
    };
  };
  sheet->addAction({kSevenDaysTitle, kit::AlertActionStyle::Default, choice(7)});
  sheet->addAction({kThirtyDaysTitle, kit::AlertActionStyle::Default, choice(30)});
  sheet->addAction({kForeverTitle, kit::AlertActionStyle::Destructive, choice(kForeverDays)});
  sheet->addAction({kCancelTitle, kit::AlertActionStyle::Cancel, nullptr});
  presentViewController(sheet, true);
}

void PXMWelfareViewController::denyDays(int days, PXMWelfareTableViewCell* cell) {
  if (!cell || !cell->shareListModel()) return;
  std::shared_ptr<PXMShareListModel> record = cell->shareListModel();
  json keys{{"id", record->post_id().value_or("")},
            {"deny_days", days},
            {"share_user_id", record->user_id().value_or("")}};
  kit::Weak<PXMWelfareViewController> weak(this);
  PXMDBToNetManager::denyUserDays(
      keys, [weak, record](PXMContent, std::optional<kit::Error> error) {
        LoadingClass::shared().showContent(error ? kBanFailedText : kBanDoneText, 1);
        if (error) return;
        if (auto* self = weak.get()) self->removeRecord(record);
      });
}

void PXMWelfareViewController::showDeleteAlert(PXMWelfareTableViewCell* cell) {
  if (!cell || !cell->shareListModel()) return;
  std::shared_ptr<PXMShareListModel> record = cell->shareListModel();
  auto alert =
      kit::AlertController::create(kDeleteTitle, kDeleteMessage, kit::AlertControllerStyle::Alert);
  kit::Weak<PXMWelfareViewController> weak(this);
  alert->addAction(
      {kConfirmTitle, kit::AlertActionStyle::Default, [weak, record](const kit::AlertAction&) {
         if (!weak.get()) return;
         PXMDBToNetManager::deleteShareContent(
             json{{"id", record->post_id().value_or("")}},
             [weak, record](PXMContent, std::optional<kit::Error> error) {
               LoadingClass::shared().showContent(error ? kDeleteFailedText : kDeleteDoneText, 1);
               if (error) return;
               if (auto* self = weak.get()) self->removeRecord(record);
             });
       }});
  alert->addAction({kCancelTitle, kit::AlertActionStyle::Cancel, nullptr});
  presentViewController(alert, true);
}

void PXMWelfareViewController::removeRecord(const std::shared_ptr<PXMShareListModel>& record) {
  auto at = std::find(shareLists_.begin(), shareLists_.end(), record);
  if (at != shareLists_.end()) shareLists_.erase(at);
  tableView()->reloadData();
}
