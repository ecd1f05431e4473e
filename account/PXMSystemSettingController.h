#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "app/base/PXMBaseViewController.h"
#include "kit/core/FileManager.h"
#include "kit/core/Value.h"
#include "kit/ui/TableView.h"

namespace kit {
class ActivityIndicatorView;
class Button;
class Label;
class View;
}  // namespace kit

// The "系统设置" page: the size of the app's caches with a clear button, the switch that keeps
// downloads to Wi-Fi, and "退出登录" for a logged-in user. Its row texts come from the bundle's
// list "systemSetting" (resources/CommonFloder/systemSetting.plist): an array of sections of
// one row each, every section an array of texts, element 0 the row's title and element 1 a
// caption shown above the next section; section 0 is the cache row, section 1 the Wi-Fi row.
//
// The cache size is the root cache folder (RQPathTool::rootCachePath), the remote-image cache's
// disk, the response cache's disk and what web pages stored (kit::WebView::websiteDataSize, as
// last measured: the page has it measured on a worker as it appears), shown as "%.2fM" of MB
// once that measure is in; until then, at each appearance, the row shows a spinner and no
// figure (a figure without what web pages stored, or from an earlier measure, would not be what
// the button clears). Clearing removes what web pages stored (cookies, their HTTP cache and
// storage), the root cache folder's contents (the data folder with the avatar copy and the
// downloaded glasses database, the archive store with the per-user mirror), the temporary
// folder's items, every value stored in the standard user defaults, and the image and response
// caches; the account archive and the downloads stay. No removal leaves the home's file system
// or follows a link: a folder of another file system mounted among the caches, and what it
// holds, stays. Afterwards it says "清除缓存成功" in the page's view for one second when nothing
// was left, else what it removed and how many items it could not ("清除缓存未完成：已清除
// 1.50M，3项未能清除", for two seconds, the first of them and why in the log) (the tab roots, which reload as they hear of the clearing, end
// their loading without ending it), shows the new size, posts "PXMCleanCacheNotifacation" and, for a logged-in user, fetches the
// user's mirror again. Main thread only; the removals run on a worker.
class PXMSystemSettingController : public PXMBaseViewController,
                                   public kit::TableViewDataSource,
                                   public kit::TableViewDelegate {
 public:
  static constexpr const char* kTitle = "系统设置";
  static constexpr const char* kClearTitle = "清除";
  static constexpr const char* kQuitTitle = "退出登录";
  static constexpr const char* kClearedText = "清除缓存成功";
  static constexpr const char* kPartlyClearedFormat = "清除缓存未完成：已清除%.2fM，%llu项未能清除";
  static constexpr int kPartlyClearedSeconds = 2;
  static constexpr const char* kLoggedOutText = "退出登录成功";
  static constexpr const char* kNetworkErrorText = "网络错误";
  static constexpr const char* kEmptySizeText = "0.00M";
  static constexpr const char* kListName = "systemSetting";
  static constexpr const char* kListFolder = "CommonFloder";
  static constexpr const char* kWifiOffImage = "set_btn_nor";
  static constexpr const char* kWifiOnImage = "set_btn_sel";
  static constexpr double kRowHeight = 45;
  static constexpr double kQuitHeight = 50;
  static constexpr double kLeaveDelay = 1.0;

  PXMSystemSettingController();
  ~PXMSystemSettingController() override;

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewDidAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;

  // The cache size text ("%.2fM").
  std::string getFileCache() const;
  // What the page says once a clearing ended, from what it removed and left.
  static std::string clearedText(const kit::FileManager::Removal& removal);
  // Clears the caches (see above); the clear button calls it whatever the size.
  void deleteCache();
  void clickClearButton(kit::Button* sender);
  // Inverts the switch, stores the choice and applies it to the running downloads.
  void clickWifiState(kit::Button* sender);
  // Logs out: "退出登录成功" and back to the root once the server accepted it; its message (or
  // "网络错误") when it did not, the user still logged in.
  void clickQuitButton(kit::Button* sender);

  // The row texts, read on first use (and again while the file gave none).
  const kit::Value::Array& listArr();

  kit::TableView* tableView();
  kit::View* backView();
  kit::Label* rightLabel();
  // Turns in the cache row in place of the size until this appearance's measure is in.
  kit::ActivityIndicatorView* sizeSpinner();
  // Whether the size shown is measured since the page last appeared.
  bool sizeMeasured() const { return sizeMeasured_; }
  kit::Button* clearButton();
  kit::Button* downloadButton();
  kit::Button* quitButton();

  // kit::TableViewDataSource / Delegate
  int numberOfSections(kit::TableView*) override;
  int numberOfRows(kit::TableView*, int section) override;
  std::shared_ptr<kit::TableViewCell> cellForRow(kit::TableView*,
                                                 kit::IndexPath indexPath) override;
  double heightForHeader(kit::TableView*, int section) override;
  double heightForFooter(kit::TableView*, int section) override;
  std::shared_ptr<kit::View> viewForHeader(kit::TableView*, int section) override;
  void didSelectRow(kit::TableView*, kit::IndexPath indexPath) override;

 private:
  std::shared_ptr<kit::TableView> tableView_;
  kit::Value::Array listArr_;
  bool listLoaded_ = false;
  std::shared_ptr<kit::View> backView_;
  std::shared_ptr<kit::Label> rightLabel_;
  std::shared_ptr<kit::Button> clearButton_;
  std::shared_ptr<kit::Button> downloadButton_;
  std::shared_ptr<kit::Button> quitButton_;
  bool clearing_ = false;
  std::shared_ptr<kit::ActivityIndicatorView> sizeSpinner_;
  bool sizeMeasured_ = false;
  uint64_t sizeMeasure_ = 0;  // the appearance whose measure the row waits for
  // The size, or the spinner until it is measured.
  void showCacheSize();
};
