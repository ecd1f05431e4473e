#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/base/PXMListPageController.h"
#include "kit/ui/TableView.h"

class PXMPermission;
class PXMScreenRegistry;
class PXMShareListModel;
class PXMWelfareTableViewCell;

namespace kit {
class AlertController;
}

// "福利", the first page of the share tab: the users' posts of category 5, page after page,
// with pull-down refresh and pull-up loading. A full load (set-up, and the retry of the
// no-network view) also fetches the logged-in user's posting bans, which the share tab's
// "+我要分享" and the rows' edit buttons read. The rows carry the moderation: the poster edits
// an own post, a moderator bans another poster (action sheet "封号") or deletes the post
// ("删帖"); the server decides whether either is allowed. A row opens the post page; a closed
// post opens nothing.
//
// The bans belong to the user who is logged in: when the user changes
// ("PXMUserHeadImageResetNotifaction") they and the failed-check flag are cleared and fetched
// again for the new user, besides the pull-down that both notifications start. Main thread
// only.
class PXMWelfareViewController
    : public PXMListPageController<std::shared_ptr<PXMShareListModel>, PXMBaseViewAndNavController>,
      public kit::TableViewDataSource,
      public kit::TableViewDelegate {
 public:
  static constexpr const char* kPageName = "福利";
  static constexpr double kTopInset = 104;
  // Opened on its own, without the share tab's title strip: under the navigation bar only.
  static constexpr double kAloneTopInset = 64;
  static constexpr double kBottomInset = 49;
  static constexpr const char* kBanSheetTitle = "封号";
  static constexpr const char* kSevenDaysTitle = "7天";
  static constexpr const char* kThirtyDaysTitle = "30天";
  static constexpr const char* kForeverTitle = "永久";
  static constexpr const char* kCancelTitle = "取消";
  static constexpr int kForeverDays = 36500;
  static constexpr const char* kBanDoneText = "封贴成功";
  static constexpr const char* kBanFailedText = "封贴失败";
  static constexpr const char* kDeleteTitle = "删帖";
  static constexpr const char* kDeleteMessage = "是否删除该帖？";
  static constexpr const char* kConfirmTitle = "确认";
  static constexpr const char* kDeleteDoneText = "删贴成功";
  static constexpr const char* kDeleteFailedText = "删贴失败";
  static constexpr const char* kBanFormat =
      "经过用户举报核实,您的发贴涉及严重违规\n系统已自动封停发帖权限%@天\n%@";
  static constexpr const char* kBanConfirmTitle = "是";

  // Registers the list under its class name (no arguments).
  static void registerScreens(PXMScreenRegistry& registry);

  // The posting-ban alert for `permission`: no title, the ban's days and unblock time, one
  // button "是" that runs `onConfirm` (may be empty).
  static std::string banMessage(const PXMPermission& permission);
  static std::shared_ptr<kit::AlertController> banAlert(const PXMPermission& permission,
                                                        std::function<void()> onConfirm);
  // Whether the last posting-ban check of a full load failed (process-wide).
  static bool permissionCheckFailed();

  PXMWelfareViewController();
  ~PXMWelfareViewController() override;

  // Before the view loads: the list's top inset (kTopInset in the share tab).
  void setListTopInset(double inset) { topInset_ = inset; }
  const std::vector<std::shared_ptr<PXMPermission>>& perssionArr() const { return perssionArr_; }
  const std::vector<std::shared_ptr<PXMShareListModel>>& shareLists() const { return records(); }
  int64_t welfarePageNum() const { return pageIndex(); }

  // In the share tab the bar is the tab's to paint; opened alone the list paints it itself.
  void viewWillAppear(bool animated) override;

  // Starts the table's pull-down refresh as if the user had pulled.
  void refreshTableViewLoad();
  void setShareListModelPage(int64_t page);

  // --- kit::TableViewDataSource / kit::TableViewDelegate ---
  int numberOfRows(kit::TableView*, int section) override;
  double heightForRow(kit::TableView*, kit::IndexPath indexPath) override;
  std::shared_ptr<kit::TableViewCell> cellForRow(kit::TableView* table,
                                                 kit::IndexPath indexPath) override;
  void willDisplayCell(kit::TableView*, kit::TableViewCell* cell,
                       kit::IndexPath indexPath) override;
  void didSelectRow(kit::TableView* table, kit::IndexPath indexPath) override;

  // True when the user may post; otherwise shows the ban alert and answers false.
  bool haveSpeakPermission();
  void showDeleteAlert(PXMWelfareTableViewCell* cell);
  void showBottomSheetView(PXMWelfareTableViewCell* cell);
  void denyDays(int days, PXMWelfareTableViewCell* cell);

 protected:
  // The rows, the list's own insets, the pull-down refresh and the notifications it follows.
  void setUpList() override;
  // Page `page` of the posts (page 1 also with the full load: set-up and the no-network view's
  // retry).
  void requestPage(int64_t page, Reply reply) override;
  // For a logged-in user the posting bans come with page 1.
  std::vector<Along> alongFirstPage() override;
  // The list shows only with posts on page 1 and the bans checked.
  Shows firstLoadShows(const FirstPage& page) const override;
  // The posts remember the page they came with.
  void showFirstPage(Records records) override;
  void showNextPage(Records records, int64_t page) override;

 private:
  void moderate(PXMWelfareTableViewCell* cell, int tag);
  void openEditor(const std::shared_ptr<PXMShareListModel>& model);
  void pullDown();
  // Fetches the bans of the logged-in user (no loading shade, no no-network view).
  void checkPermission(std::function<void()> done);
  void userDidChange();
  void removeRecord(const std::shared_ptr<PXMShareListModel>& record);
  void pushHidingBottomBar(std::shared_ptr<kit::ViewController> screen);

  std::vector<std::shared_ptr<PXMPermission>> perssionArr_;
  double topInset_ = kTopInset;
  bool observing_ = false;
  // Answers of a ban check made for an earlier user are dropped.
  uint64_t permissionGeneration_ = 0;
};
