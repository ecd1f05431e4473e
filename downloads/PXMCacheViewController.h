#pragma once

#include <memory>
#include <optional>
#include <string>

#include "app/base/PXMListPageController.h"
#include "downloads/BDWDownloadOperation.h"
#include "kit/ui/TableView.h"

class PXMScreenRegistry;

namespace kit {
class Button;
class ImageView;
class Label;
}  // namespace kit

// "我的缓存": every task of the shared downloader, in its order, one PXMCacheTableViewCell a
// row. Rows pause, resume and play; the screen plays a finished task from the download folder
// (HLS through the loopback file server, a whole file by its file URL), and in edit mode
// deletes the selected tasks with their folders. The screen keeps no list of its own: every
// count and row is read from the downloader when the table asks, so it loads nothing and shows
// no shade. Without tasks the empty state shows (and stays).
//
// Main thread only.
class PXMCacheViewController : public PXMOneAnswerListPage<BDWDownloadOperation::Ptr>,
                               public kit::TableViewDataSource,
                               public kit::TableViewDelegate {
 public:
  static constexpr const char* kTitle = "我的缓存";
  static constexpr const char* kEditTitle = "编辑";
  static constexpr const char* kDeleteTitle = "删除";
  static constexpr const char* kSelectAllTitle = "全选";
  static constexpr const char* kEmptyImageName = "cache_pic_none";
  static constexpr const char* kEmptyText = "暂无缓存视频\n缓存视频后无网也可以观看";
  static constexpr const char* kTipText =
      "iOS不支持锁屏后继续下载，敬请谅解\n为保证下载效率，同时只允许单一任务进行";
  static constexpr const char* kBrokenFileText = "文件已损坏，请重新下载";
  // Why a row's video cannot play yet, told when the row is tapped: paused (or stopped by a
  // failure), and waiting or downloading.
  static constexpr const char* kNotDownloadedText = "视频尚未缓存完成，请点击右侧按钮继续缓存";
  static constexpr const char* kDownloadingText = "视频正在缓存，缓存完成后即可观看";

  static std::shared_ptr<PXMCacheViewController> cacheVC();
  // Registers cacheVC under the screen's class name (the tab roots' menu opens it).
  static void registerScreens(PXMScreenRegistry& registry);

  PXMCacheViewController();
  ~PXMCacheViewController() override;

  void viewWillAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;
  // In edit mode: leaves edit mode and stays; otherwise the base back action.
  void backButtonClick() override;

  // The observer of the downloader's refresh notification.
  void reloadTableData();
  // Plays a finished task: a report for a play address that fails, the headset chooser first
  // when no headset is chosen, "文件已损坏，请重新下载" without an address. A task that has not
  // finished says why it cannot play (kNotDownloadedText, kDownloadingText).
  void judgePlayerOrChoseDevice(const BDWDownloadOperation::Ptr& task);
  // Presents the player on the task's local address.
  void presentPlayerViewController(const BDWDownloadOperation::Ptr& task);
  // The JSON text of the playback error report of `task`.
  std::string errorStringWithOperation(const BDWDownloadOperation::Ptr& task,
                                       const std::optional<kit::Error>& error) const;

  void handleDelEditBtnClick(kit::Button* sender);
  void handleChoseAllBtnClick(kit::Button* sender);

  // TableViewDataSource / TableViewDelegate.
  int numberOfRows(kit::TableView* tableView, int section) override;
  std::shared_ptr<kit::TableViewCell> cellForRow(kit::TableView* tableView,
                                                 kit::IndexPath indexPath) override;
  void didSelectRow(kit::TableView* tableView, kit::IndexPath indexPath) override;
  void didDeselectRow(kit::TableView* tableView, kit::IndexPath indexPath) override;

  bool isEdited() const { return isEdited_; }
  kit::Button* delEditBtn() const { return delEditBtn_.get(); }
  kit::Button* choseAllBtn() const { return choseAllBtn_.get(); }
  kit::Label* tipLabel() const { return tipLabel_; }
  kit::ImageView* emptyImageView() const { return emptyImageView_; }
  kit::Label* emptyLabel() const { return emptyLabel_; }

 protected:
  // Titles the page, registers the rows, puts the notice behind them, sets the bar buttons and
  // listens to the downloader.
  void setUpList() override;
  // Nothing to load: the rows are the downloader's, read as the table asks.
  bool loadsAtOnce() const override { return false; }
  // The picture and text of an empty list over the notice.
  std::shared_ptr<kit::View> makeEmptyView() override;

 private:
  void setupBarButtons();
  void updateDeleteButton();
  void endEditing();

  bool isEdited_ = false;
  std::shared_ptr<kit::Button> delEditBtn_;
  std::shared_ptr<kit::Button> choseAllBtn_;
  kit::Label* tipLabel_ = nullptr;
  kit::ImageView* emptyImageView_ = nullptr;
  kit::Label* emptyLabel_ = nullptr;
};
