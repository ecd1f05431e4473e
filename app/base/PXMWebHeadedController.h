#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/base/PXMBaseViewController.h"
#include "app/base/PXMNavProgressBar.h"
#include "app/base/PXMWebBackItems.h"
#include "kit/ui/TableView.h"
#include "kit/web/WebView.h"

class PXMCommentModel;
class PXMCommentRows;
class PXMSendCommentModel;
namespace kit {
class Button;
class ProgressView;
class Timer;
}  // namespace kit

// The base of the pages headed by a web page (the article and post page, the device page): one
// table whose header holds the page's web view at the height of its content, the comment
// section of the table (the entry row, up to ten comments or the empty row, and a header whose
// count button opens every comment), the thin loading bar along the navigation bar while the
// page loads, and the bar's "详情" (back through the page's history, then leave) with "关闭"
// once there is history. The subclass gives it the table, the header and its web view, the
// comment rows (PXMCommentRows), the comment count and the all-comments screen, and loads the
// data. Main thread only.
class PXMWebHeadedController : public PXMBaseViewController,
                               public kit::TableViewDataSource,
                               public kit::TableViewDelegate,
                               public kit::WebViewDelegate {
 public:
  static constexpr int kBackButtonTag = PXMWebBackItems::kBackButtonTag;
  static constexpr int kCloseButtonTag = PXMWebBackItems::kCloseButtonTag;
  static constexpr const char* kBackTitle = "详情";
  static constexpr const char* kCloseTitle = PXMWebBackItems::kCloseTitle;
  static constexpr const char* kBackImageName = PXMWebBackItems::kBackImageName;
  static constexpr const char* kCommentHeaderID = "commentHeaderID";
  static constexpr const char* kCommentInputFieldID = "commentInputFieldID";
  static constexpr const char* kCommentCellID = "commentCellID";
  static constexpr const char* kCommentEmptyCellID = "commentEmptyCellID";
  // The table starts under the navigation bar.
  static constexpr double kTableTop = 64;
  static constexpr double kEstimatedRowHeight = 100;
  static constexpr double kInputRowHeight = 69;
  static constexpr double kEmptyRowHeight = 200;
  static constexpr double kCommentHeaderHeight = 35;
  static constexpr double kHiddenHeight = 0.01;
  static constexpr size_t kMaxComments = 10;

  PXMWebHeadedController();
  ~PXMWebHeadedController() override;

  // --- What the subclass gives ---
  // The page's table, created on first use.
  virtual kit::TableView* tableView() = 0;
  // The table's header, which holds the web view, created on first use.
  virtual std::shared_ptr<kit::View> headView() = 0;
  // The web view in the header, created on first use.
  virtual kit::WebView* headWebView() = 0;
  // The count the comment section shows.
  virtual std::string commentCount() const = 0;
  // Pushes the screen of every comment.
  virtual void openAllComments() = 0;
  // The comment section's entry and comment rows (an entry row that carries the page's record
  // is given it by these rows).
  virtual const PXMCommentRows& commentRows() const = 0;
  // Puts the page's own items on the right of the bar (nothing by default).
  virtual void configRightBarItems() {}
  // What viewDidLoad does before the load: the page's records and statistics name.
  virtual void prepareLoad() {}

  // --- Base screen ---
  bool isHaveComment() override { return true; }
  bool isCommentting() override { return textFiledClick_; }
  std::shared_ptr<PXMSendCommentModel> baseSendCommentModel() override;

  // --- Life cycle ---
  // White, without inset adjustment; prepareLoad, loadData, the bar items and the table.
  void viewDidLoad() override;
  // The bar items again, a plain translucent bar with a grey bottom line.
  void viewWillAppear(bool animated) override;
  // The loading bar along the navigation bar.
  void viewDidAppear(bool animated) override;
  // Stops the web page and takes the bar back to how other screens have it.
  void viewWillDisappear(bool animated) override;

  // --- Bar items ---
  // Rebuilds the navigation items; nothing while canConfigNavItem() is false.
  void configNavItem();
  // Back (tag 10) walks back through the page's history while it can; otherwise, and for
  // close (tag 11), the page leaves.
  void backBarButtonClick(kit::Button* button);
  bool canConfigNavItem() const { return canConfigNavItem_; }

  // --- Table ---
  // Registers the comment section's rows and header and puts the header view on the table.
  virtual void configTableView();
  // The header view `height` high, laid on the table again (which measures it anew).
  void setHeadHeight(double height);
  // The comment section: its row count, a row, its header and a row's height.
  int commentRowCount() const;
  std::shared_ptr<kit::TableViewCell> commentCell(kit::TableView* table, kit::IndexPath indexPath);
  std::shared_ptr<kit::View> commentHeader(kit::TableView* table);
  double commentRowHeight(kit::IndexPath indexPath) const;

  // --- Web view ---
  void didStartLoad(kit::WebView* webView) override;
  // The loading bar fills and the bar items follow the page's history.
  void didFinishLoad(kit::WebView* webView) override;
  // The page stays without its web page: the no-network view offers the retry.
  void didFailLoad(kit::WebView* webView, const kit::Error& error) override;
  // A load the page replaced (the next page it asked for, the back button) or stopped (leaving
  // the screen) shows nothing of its end: the next load goes on and shows its own. Any other ends
  // the loading state, in the web page (didFinishLoad: also the page shown before, which a later
  // load that failed or brought nothing leaves as it was, with its history and buttons; a tapped
  // link that failed says so in a toast) or in the no-network view (didFailLoad). A page that
  // came of the load (one loaded in place) is shown from its top: the table scrolls there.
  void didEndLoad(kit::WebView* webView, const kit::WebLoadEnd& end) override;

  // --- Loading bar ---
  virtual kit::ProgressView* progressView();
  kit::Timer* progressTimer() const { return progress_.timer(); }
  void progressViewStartLoading();
  void progressBarStopLoading();

  // --- State ---
  const std::vector<std::shared_ptr<PXMCommentModel>>& commentArrayM() const {
    return commentArrayM_;
  }
  const std::shared_ptr<PXMSendCommentModel>& sendCommentModel() const { return sendCommentModel_; }
  int64_t pageNum() const { return pageNum_; }
  bool shouldReloadComments() const { return shouldReloadComments_; }
  bool textFiledClick() const { return textFiledClick_; }

 protected:
  std::vector<std::shared_ptr<PXMCommentModel>> commentArrayM_;
  std::shared_ptr<PXMSendCommentModel> sendCommentModel_;
  int64_t pageNum_ = 0;
  bool canConfigNavItem_ = false;
  bool shouldReloadComments_ = false;
  bool textFiledClick_ = false;
  PXMNavProgressBar progress_;
};
