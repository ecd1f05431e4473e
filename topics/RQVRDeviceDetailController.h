#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "app/base/PXMBaseViewController.h"
#include "app/base/PXMNavProgressBar.h"
#include "kit/core/Error.h"
#include "kit/ui/TableView.h"
#include "kit/web/WebView.h"

class PXMCommentModel;
class PXMScreenRegistry;
class PXMSendCommentModel;
class PXMSlideShowListModel;
class RQDeviceLikeCell;
class RQDeviceModel;
class RQDeviceShopModel;
class RQRoundWebView;
class RQVRDeviceDetailModel;
namespace kit {
class Button;
class ProgressView;
class Timer;
}  // namespace kit

// The detail page of one VR headset, in one scrolling table: at the top the banner of the
// device's pictures with the device's web page under it (the table's header, which grows with
// the page), then the vote row (like or dislike, how many took part and the ratio), the shops
// that sell it ("推荐店铺") and the first ten comments under "评论" with the comment-entry row. A
// loading bar along the navigation bar follows the web page's loading. Links in the page that
// leave the API server open in the in-app browser (pushed without animation, whose back comes
// straight back here); links on the server load in place and bring a "关闭" button.
//
// Made by two factories: from a device record (of a category's tiles, a home section or a
// notification) or from a banner item of kind 6, whose item id is the device id.
class RQVRDeviceDetailController : public PXMBaseViewController,
                                   public kit::TableViewDataSource,
                                   public kit::TableViewDelegate,
                                   public kit::WebViewDelegate {
 public:
  static constexpr const char* kVoteCellReuseID = "DeviceSpotCellID";
  static constexpr const char* kLinkMoreCellReuseID = "RQDetailLinkMoreCellReuseID";
  static constexpr const char* kCommentInputReuseID = "commentInputFieldID";
  static constexpr const char* kCommentCellReuseID = "commentCellID";
  static constexpr const char* kCommentEmptyReuseID = "commentEmptyCellID";
  static constexpr const char* kPlainCellReuseID = "TableViewCellID";
  static constexpr const char* kHeaderReuseID = "commentHeaderID";
  static constexpr const char* kBackTitle = "详情";
  static constexpr const char* kCloseTitle = "关闭";
  static constexpr const char* kBackImageName = "game_placeholder_btn_back";
  static constexpr const char* kThanksText = "感谢评论";
  static constexpr int kBackButtonTag = 10;
  static constexpr int kCloseButtonTag = 11;
  static constexpr size_t kMaxComments = 10;
  // The table starts under the navigation bar.
  static constexpr double kTableTop = 64;
  static constexpr double kSectionHeaderHeight = 35;
  static constexpr double kSectionFooterHeight = 8;
  static constexpr double kHiddenHeight = 0.01;
  static constexpr double kInputRowHeight = 69;
  static constexpr double kEmptyRowHeight = 200;
  // Content-size changes the header follows after each started request.
  static constexpr int kMaxHeaderAdjustments = 4;
  // Arguments of the registered factory: the device's "id" with its "cate_id", "name" and web
  // page "url" (a path is taken relative to the API server), or a banner's "item_id" with its
  // "cate_id", "title" and "post_url".
  static constexpr const char* kArgId = "id";
  static constexpr const char* kArgCateId = "cate_id";
  static constexpr const char* kArgName = "name";
  static constexpr const char* kArgUrl = "url";
  static constexpr const char* kArgItemId = "item_id";
  static constexpr const char* kArgTitle = "title";
  static constexpr const char* kArgPostUrl = "post_url";

  // Table sections.
  enum Section { kVoteSection = 0, kShopSection = 1, kCommentSection = 2 };

  // `cateID` when given, else the record's own category.
  static std::shared_ptr<RQVRDeviceDetailController> deviceDetailVCWithModel(
      std::shared_ptr<RQDeviceModel> model, std::optional<std::string> cateID);
  static std::shared_ptr<RQVRDeviceDetailController> deviceDetailVCWithSlideModel(
      std::shared_ptr<PXMSlideShowListModel> model);
  // Registers the factory under PXMScreenNames::kVRDeviceDetail (a handed-over
  // PXMSlideShowListModel or RQDeviceModel record, else the arguments above) and the class
  // test the in-app browser asks.
  static void registerScreens(PXMScreenRegistry& registry);

  // The shared content-size adjustment counter of every device page (1 after each started
  // request; the header follows the page while it is below 5).
  static int adjustmentCounter();

  RQVRDeviceDetailController();
  ~RQVRDeviceDetailController() override;

  void loadView() override;
  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewDidAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;

  // --- Base screen hooks ---
  bool isHaveComment() override { return true; }
  bool isCommentting() override { return textFiledClick_; }
  std::shared_ptr<PXMSendCommentModel> baseSendCommentModel() override;
  // Comments, detail and web page (the no-network view's retry too).
  void loadData() override;
  // A comment was sent (by this page's bar, or on the all-comments screen): the count goes up
  // by one and the comments load again.
  void reloadComments() override;

  void configNavItem();
  void backBarButtonClick(kit::Button* button);
  void configTableView();
  // "device/detail"; `completion` gets the content and the error.
  void loadDeviceDataSource(
      std::function<void(const nlohmann::json* content, const std::optional<kit::Error>& error)>
          completion);
  // The vote callback of the vote row: now when logged in, else after the login screen.
  void voteWithType(int64_t type);
  // A change of the web page's height (the observed content size).
  void webContentHeightDidChange(double height);

  // --- kit::TableViewDataSource / kit::TableViewDelegate ---
  int numberOfSections(kit::TableView*) override;
  int numberOfRows(kit::TableView*, int section) override;
  std::shared_ptr<kit::TableViewCell> cellForRow(kit::TableView*,
                                                 kit::IndexPath indexPath) override;
  double heightForRow(kit::TableView* tableView, kit::IndexPath indexPath) override;
  double heightForHeader(kit::TableView* tableView, int section) override;
  double heightForFooter(kit::TableView* tableView, int section) override;
  std::shared_ptr<kit::View> viewForHeader(kit::TableView*, int section) override;
  std::shared_ptr<kit::View> viewForFooter(kit::TableView*, int section) override;

  // --- kit::WebViewDelegate ---
  bool shouldStartLoad(kit::WebView* webView, const kit::WebRequest& request,
                       kit::WebViewNavigationType type) override;
  void didStartLoad(kit::WebView* webView) override;
  void didFinishLoad(kit::WebView* webView) override;
  void didFailLoad(kit::WebView* webView, const kit::Error& error) override;

  void progressViewStartLoading();
  void progressBarStopLoading();

  // --- State ---
  const std::shared_ptr<RQDeviceModel>& deviceModel() const { return deviceModel_; }
  const std::shared_ptr<PXMSlideShowListModel>& slideModel() const { return slideModel_; }
  const std::optional<std::string>& cate_id() const { return cate_id_; }
  const std::optional<std::string>& post_url() const { return post_url_; }
  // The device id of the requests: the record's device_id, or the banner's item_id.
  std::optional<std::string> deviceID() const;
  const std::shared_ptr<RQVRDeviceDetailModel>& deviceDetailModel() const {
    return deviceDetailModel_;
  }
  const std::vector<std::shared_ptr<PXMCommentModel>>& commentArrayM() const {
    return commentArrayM_;
  }
  const std::shared_ptr<PXMSendCommentModel>& sendCommentModel() const { return sendCommentModel_; }
  bool shouldReloadComments() const { return shouldReloadComments_; }
  bool isCanConfigNavItem() const { return canConfigNavItem_; }
  kit::TableView* tableView();
  RQRoundWebView* roundWebView();
  kit::ProgressView* progressView();
  kit::Timer* progressTimer() const { return progress_.timer(); }
  // The vote row on screen, or null.
  RQDeviceLikeCell* likeCell() const;

 private:
  void didStartLoading();
  void didFinishLoading();
  // Asks for the first page of comments.
  void requestComments();
  // "device/like" for `type`; a failure puts `record`'s counts back to `likes` and `dislikes`.
  void voteAction(int64_t type, std::shared_ptr<RQVRDeviceDetailModel> record, int64_t likes,
                  int64_t dislikes);
  // The vote row's selection (and counts) back to what the mirror says.
  void restoreVote(const std::shared_ptr<RQVRDeviceDetailModel>& record, int64_t likes,
                   int64_t dislikes);
  void openShop(const std::shared_ptr<RQDeviceShopModel>& shop);
  void openAllComments();
  void pushPage(std::shared_ptr<kit::ViewController> page, bool animated);
  bool hasShops() const;
  static double screenWidth();

  std::shared_ptr<RQDeviceModel> deviceModel_;
  std::shared_ptr<PXMSlideShowListModel> slideModel_;
  std::optional<std::string> cate_id_;
  std::optional<std::string> post_url_;
  std::shared_ptr<RQVRDeviceDetailModel> deviceDetailModel_;
  std::vector<std::shared_ptr<PXMCommentModel>> commentArrayM_;
  std::shared_ptr<PXMSendCommentModel> sendCommentModel_;
  int64_t pageNum_ = 1;
  bool shouldReloadComments_ = false;
  bool textFiledClick_ = false;
  bool canConfigNavItem_ = true;
  std::shared_ptr<kit::TableView> tableView_;
  std::shared_ptr<RQRoundWebView> roundWebView_;
  PXMNavProgressBar progress_;
  std::weak_ptr<RQDeviceLikeCell> likeCell_;
};
