/*
 * Loads and shows a paged list of posts whose rows carry edit, ban and delete actions. Full loads
 * go through requestPage, alongFirstPage and firstLoadShows, while pullDown fetches page 1 itself
 * and swaps the rows in only on success. The posts live in records_ and are handed to the cells in
 * willDisplayCell; the cells' buttons come back through moderate. The posting bans live in
 * perssionArr_, with permissionGeneration_ telling apart answers meant for an earlier user, and
 * the failed-check flag is shared by the whole process. Callbacks hold the controller weakly,
 * since it may be gone when an answer arrives.
 */
#include "community/PXMWelfareViewController.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <string>
#include <utility>

#include "api/facade/PXMDBToNetManager.h"
#include "app/base/PXMScreenRegistry.h"
#include "app/base/UIViewController+RQStatistics.h"
#include "app/feedback/LoadingClass.h"
#include "app/feedback/PXMRefreshHeader.h"
#include "community/PXMChoseDeviceDetailController.h"
#include "community/PXMEditShareViewController.h"
#include "community/PXMPermission.h"
#include "community/PXMShareListModel.h"
#include "community/PXMWelfareTableViewCell.h"
#include "kit/core/NotificationCenter.h"
#include "kit/core/ResetHooks.h"
#include "kit/ui/AlertController.h"
#include "kit/ui/NavigationController.h"
#include "session/PXMUserAccountViewModel.h"
#include "util/PXMTimeStamp.h"

using json = nlohmann::json;

namespace {

// Whether the most recent posting-ban check failed; for the whole process, as the share tab
// and the list read it through the list.
bool gPermissionCheckFailed = false;

void registerWelfareResetHook() {
  // The static local makes the registration run once per process, however many lists are
  // constructed.
  static const bool hooked = kit::registerResetHook(
      "PXMWelfareViewController", kit::ResetStage::State, [] { gPermissionCheckFailed = false; });
  (void)hooked;
}

// Missing or non-array content gives an empty list, and items that fromJson turns down are
// skipped. The result can therefore be shorter than the page the server sent, and it holds no null
// pointers, which the row code relies on when it dereferences records.
std::vector<std::shared_ptr<PXMShareListModel>> postRecords(const PXMContent& content) {
  std::vector<std::shared_ptr<PXMShareListModel>> records;
  if (!content || !content->is_array()) return records;
  for (const json& item : *content)
    if (auto record = PXMShareListModel::fromJson(item)) records.push_back(std::move(record));
  return records;
}

// Keeps the server's order, which matters because haveSpeakPermission looks at the first ban only.
std::vector<std::shared_ptr<PXMPermission>> banRecords(const PXMContent& content) {
  std::vector<std::shared_ptr<PXMPermission>> records;
  if (!content || !content->is_array()) return records;
  for (const json& item : *content)
    if (auto record = PXMPermission::fromJson(item)) records.push_back(std::move(record));
  return records;
}

// "%@" filled in order, as the platform's format does with objects.
std::string fillFormat(std::string format, std::initializer_list<std::string> values) {
  // The search resumes after the text just inserted, so a "%@" inside a value is not filled again.
  // With "%@天\n%@" and the values "7" and "x", the first hit is at 0, from becomes 1, and the
  // second search finds the remaining placeholder.
  size_t from = 0;
  for (const std::string& value : values) {
    const size_t at = format.find("%@", from);
    // Surplus values are dropped here; surplus placeholders stay in the text as they are.
    if (at == std::string::npos) break;
    format.replace(at, 2, value);
    from = at + value.size();
  }
  return format;
}

// Plain rows on the list's grey.
PXMListView welfareListView() {
  PXMListView list = PXMListView::table();
  list.background = kit::Color::rgb(242, 242, 242);
  return list;
}

}  // namespace

// --- Class-level ------------------------------------------------------------------------------

void PXMWelfareViewController::registerScreens(PXMScreenRegistry& registry) {
  registry.registerScreenClass<PXMWelfareViewController>([] {
    auto list = std::make_shared<PXMWelfareViewController>();
    // The default inset is the one for the share tab, so the smaller one must be set before the
    // view loads and setUpList reads it.
    list->setListTopInset(kAloneTopInset);
    return list;
  });
}

// The number of days serves twice: as the first placeholder's text and, with the start time, to
// work out the unblock line for the second. Absent fields are passed on as empty strings.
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
                      // haveSpeakPermission passes no callback, so an empty function has to be
                      // accepted here.
                      if (onConfirm) onConfirm();
                    }});
  return alert;
}

bool PXMWelfareViewController::permissionCheckFailed() {
  return gPermissionCheckFailed;
}

// --- Life cycle -------------------------------------------------------------------------------

PXMWelfareViewController::PXMWelfareViewController() : PXMListPageController(welfareListView()) {
  registerWelfareResetHook();
}

PXMWelfareViewController::~PXMWelfareViewController() {
  // Observers are added in setUpList, so a list whose view never loaded has nothing to remove.
  if (observing_) kit::NotificationCenter::defaultCenter().removeObserver(this);
}

void PXMWelfareViewController::setUpList() {
  // The list keeps its own insets (the share tab's bar and title strip above, its tab bar
  // below), also when it is opened on its own.
  setAutomaticallyAdjustsScrollViewInsets(false);
  UIViewController_RQStatistics::setMobclick_name(*this, std::string(kPageName));
  kit::TableView* table = tableView();
  table->setScrollsToTop(true);
  table->setShowsHorizontalScrollIndicator(false);
  table->registerClass(
      [](const std::string& identifier) -> std::shared_ptr<kit::TableViewCell> {
        return PXMWelfareTableViewCell::loadFromNib(identifier);
      },
      PXMWelfareTableViewCell::kReuseIdentifier);
  // The inset and the offset belong together: an inset of 104 needs an offset of -104 for the
  // first row to start just below the bars instead of under them.
  table->setContentInset({topInset_, 0, kBottomInset, 0});
  table->setContentOffset({0, -topInset_});
  // The controller's table keeps these blocks, so a strong reference in them would form a cycle
  // and keep the list alive.
  kit::Weak<PXMWelfareViewController> weak(this);
  table->setRefreshHeader(PXMRefreshHeader::headerWithRefreshingBlock([weak] {
    if (auto* self = weak.get()) self->pullDown();
  }));
  // Guards against registering twice if the set-up runs again; each notification would otherwise
  // start its refresh more than once.
  if (!observing_) {
    observing_ = true;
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
  // A parent that is not a navigation controller means the list is embedded, as in the share tab.
  // The base page's appearance step is then skipped and the plain view controller's one is called
  // directly, so the list does not repaint a bar that its parent manages.
  kit::ViewController* parent = parentViewController();
  if (parent && !dynamic_cast<kit::NavigationController*>(parent))
    kit::ViewController::viewWillAppear(animated);
  else
    PXMListPageController::viewWillAppear(animated);
}

void PXMWelfareViewController::refreshTableViewLoad() {
  // Without a header this does nothing. With one, the refresh ends up in pullDown through the
  // block given to the header in setUpList.
  if (auto& header = tableView()->refreshHeader()) header->beginRefreshing();
}

void PXMWelfareViewController::userDidChange() {
  // The bans and the failed check were the previous user's.
  perssionArr_.clear();
  gPermissionCheckFailed = false;
  // Has to come before checkPermission, which captures the new number. A check sent under
  // generation 0 that answers after this step finds 1 and leaves the new user's bans alone.
  ++permissionGeneration_;
  // With nobody logged in there are no bans to fetch; the cleared list and flag simply stand.
  if (PXMUserAccountViewModel::shareUserAccount().isUserLogin()) checkPermission(nullptr);
  refreshTableViewLoad();
}

// --- Loading ----------------------------------------------------------------------------------

void PXMWelfareViewController::setShareListModelPage(int64_t page) {
  for (auto& record : records_) record->setPage(page);
}

void PXMWelfareViewController::requestPage(int64_t page, Reply reply) {
  PXMDBToNetManager::shareList(json{{"page", page}},
                               [reply](PXMContent content, std::optional<kit::Error> error) {
                                 // An error is passed on with no records, so the page logic can
                                 // tell a failed request from a page that came back empty.
                                 if (error) return reply({}, std::move(error));
                                 reply(postRecords(content), std::nullopt);
                               });
}

std::vector<PXMWelfareViewController::Along> PXMWelfareViewController::alongFirstPage() {
  if (!PXMUserAccountViewModel::shareUserAccount().isUserLogin()) {
    // Nothing was checked for nobody: an earlier user's failure does not count.
    gPermissionCheckFailed = false;
    return {};
  }
  kit::Weak<PXMWelfareViewController> weak(this);
  // The step must call done on both paths. If the list is gone there is nothing to check, but
  // whoever waits for this step still needs its answer.
  return {[weak](std::function<void()> done) {
    if (auto* self = weak.get())
      self->checkPermission(std::move(done));
    else
      done();
  }};
}

PXMWelfareViewController::Shows PXMWelfareViewController::firstLoadShows(
    const FirstPage& page) const {
  // All three conditions are needed: two posts on page 1 with a failed ban check still give
  // Failure, and so does a successful answer without posts.
  const bool shown = !page.error && page.records > 0 && !gPermissionCheckFailed;
  return shown ? Shows::List : Shows::Failure;
}

void PXMWelfareViewController::showFirstPage(Records records) {
  // Replaces the rows, where showNextPage leaves the adding of rows to the base class.
  records_ = std::move(records);
  setShareListModelPage(1);
}

void PXMWelfareViewController::showNextPage(Records records, int64_t page) {
  PXMListPageController::showNextPage(std::move(records), page);
  setShareListModelPage(page);
}

void PXMWelfareViewController::checkPermission(std::function<void()> done) {
  kit::Weak<PXMWelfareViewController> weak(this);
  // Remembers which user the request was sent for; compared with the current number when the
  // answer arrives.
  const uint64_t generation = permissionGeneration_;
  PXMDBToNetManager::checkSharePermissionCompletion(
      [weak, generation, done = std::move(done)](PXMContent content,
                                                 std::optional<kit::Error> error) {
        PXMWelfareViewController* self = weak.get();
        if (self && generation == self->permissionGeneration_) {
          // Old bans go whatever the answer. After an error the list stays empty and the flag
          // alone records that the check failed.
          self->perssionArr_.clear();
          gPermissionCheckFailed = bool(error);
          if (!error) self->perssionArr_ = banRecords(content);
        }
        // Called also for a dropped answer or a list that is gone, because a full load may be
        // waiting for it.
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
                                 // The spinner is stopped before the answer is judged, so a failed
                                 // or empty refresh does not leave it turning.
                                 if (auto& header = self->tableView()->refreshHeader())
                                   header->endRefreshing();
                                 auto records = postRecords(content);
                                 // On an error or an empty page the old rows and the page counter
                                 // both stay as they were.
                                 if (error || records.empty()) return;
                                 self->records_ = std::move(records);
                                 // The new rows are stamped and in place before the table reloads,
                                 // as the reload asks for counts and heights straight from
                                 // records_.
                                 self->setShareListModelPage(1);
                                 self->tableView()->reloadData();
                                 self->paging().firstPageArrived(true);
                               });
}

// --- Table ------------------------------------------------------------------------------------

int PXMWelfareViewController::numberOfRows(kit::TableView*, int) {
  return int(records_.size());
}

double PXMWelfareViewController::heightForRow(kit::TableView*, kit::IndexPath indexPath) {
  // The table may ask about a row that has just been removed. The cast turns a negative row into a
  // huge number, so this one test covers both ends of the range.
  if (size_t(indexPath.row) >= records_.size()) return PXMWelfareTableViewCell::height();
  const PXMShareListModel& post = *records_[size_t(indexPath.row)];
  // The height depends on the title and on whether the post is closed, so a change to either needs
  // a reload of the row.
  return PXMWelfareTableViewCell::heightForTitle(post.title().value_or(""),
                                                 PXMWelfareTableViewCell::isClosed(post));
}

std::shared_ptr<kit::TableViewCell> PXMWelfareViewController::cellForRow(kit::TableView* table,
                                                                         kit::IndexPath indexPath) {
  auto cell = table->dequeueReusableCell<PXMWelfareTableViewCell>(
      PXMWelfareTableViewCell::kReuseIdentifier, indexPath);
  kit::Weak<PXMWelfareViewController> weak(this);
  // Set on each dequeue, since a reused cell may come from any earlier row. The block passes the
  // cell itself, and the post is read from it when a button is tapped.
  cell->setEditButtonBlock([weak](PXMWelfareTableViewCell* row, int tag) {
    if (auto* self = weak.get()) self->moderate(row, tag);
  });
  return cell;
}

void PXMWelfareViewController::willDisplayCell(kit::TableView*, kit::TableViewCell* cell,
                                               kit::IndexPath indexPath) {
  auto* row = dynamic_cast<PXMWelfareTableViewCell*>(cell);
  if (!row || size_t(indexPath.row) >= records_.size()) return;
  // The post is bound here and not in cellForRow, so a cell has its model only once it is about to
  // be displayed.
  row->setShareListModel(records_[size_t(indexPath.row)]);
}

void PXMWelfareViewController::didSelectRow(kit::TableView* table, kit::IndexPath indexPath) {
  if (size_t(indexPath.row) >= records_.size()) return;
  const auto& record = records_[size_t(indexPath.row)];
  // Closed posts stop here, before anything is pushed.
  if (PXMWelfareTableViewCell::isClosed(*record)) return;
  table->deselectRow(indexPath, true);
  pushHidingBottomBar(
      PXMChoseDeviceDetailController::choseDeviceDetailControllerWithShareListModel(record));
}

void PXMWelfareViewController::pushHidingBottomBar(std::shared_ptr<kit::ViewController> screen) {
  if (!screen) return;
  // Must be set before the push, which is when the bar's visibility is decided.
  screen->setHidesBottomBarWhenPushed(true);
  // Shown as a child of the share tab, the list pushes on its parent's stack.
  if (kit::NavigationController* nav = navigationController())
    nav->pushViewController(screen, true);
}

// --- Moderation -------------------------------------------------------------------------------

void PXMWelfareViewController::moderate(PXMWelfareTableViewCell* cell, int tag) {
  switch (tag) {
    case PXMWelfareTableViewCell::kEditTag:
      // Only editing is held back by the user's own posting ban; closing and deleting go on to
      // their dialogs without that test.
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
  // No ban on record means the user may post. Otherwise the first record alone supplies the
  // alert's text, and the alert has no follow-up action.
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
  // Builds one handler per duration, so the three buttons differ only in the number they send: 7,
  // 30 or kForeverDays. Both references are weak because the sheet can outlast the list or the
  // row; denyDays returns at once for a null cell.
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
  // The post is held here and not looked up again through the cell, which may show another post by
  // the time the server answers.
  std::shared_ptr<PXMShareListModel> record = cell->shareListModel();
  json keys{{"id", record->post_id().value_or("")},
            {"deny_days", days},
            {"share_user_id", record->user_id().value_or("")}};
  kit::Weak<PXMWelfareViewController> weak(this);
  PXMDBToNetManager::denyUserDays(
      keys, [weak, record](PXMContent, std::optional<kit::Error> error) {
        LoadingClass::shared().showContent(error ? kBanFailedText : kBanDoneText, 1);
        // The row goes only after the server has confirmed the ban; on failure the list is
        // unchanged and the message is all the user sees.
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
         // If the list has gone before the user confirms, no request is sent. Once it is sent, the
         // result message appears even if the list goes away meanwhile.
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
  // Compares pointers, not post ids. If a refresh has replaced the rows since the request was
  // sent, the old record is not found, nothing is erased, and the reload just redraws the current
  // rows.
  auto at = std::find(records_.begin(), records_.end(), record);
  if (at != records_.end()) records_.erase(at);
  tableView()->reloadData();
}
