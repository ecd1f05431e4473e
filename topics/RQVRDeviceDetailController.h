#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "app/base/PXMWebHeadedController.h"
#include "kit/core/Error.h"

class PXMScreenRegistry;
class PXMSlideShowListModel;
class RQDeviceLikeCell;
class RQDeviceModel;
class RQDeviceShopModel;
class RQRoundWebView;
class RQVRDeviceDetailModel;
namespace kit {
class Button;
}  // namespace kit

// The detail page of one VR headset, on the web-headed page base, in one scrolling table: at the
// top the banner of the device's pictures with the device's web page under it (the table's
// header, which grows with the page), then the vote row (like or dislike, how many took part
// and the ratio), the shops that sell it ("推荐店铺") and the base's comment section under "评论".
// Links in the page that leave the API server open in the in-app browser (pushed without
// animation, whose back comes straight back here); links on the server load in place and bring
// the base's "关闭".
//
// Made by two factories: from a device record (of a category's tiles, a home section or a
// notification) or from a banner item of kind 6, whose item id is the device id.
class RQVRDeviceDetailController : public PXMWebHeadedController {
 public:
  static constexpr const char* kVoteCellReuseID = "DeviceSpotCellID";
  static constexpr const char* kLinkMoreCellReuseID = "RQDetailLinkMoreCellReuseID";
  static constexpr const char* kPlainCellReuseID = "TableViewCellID";
  static constexpr const char* kThanksText = "感谢评论";
  static constexpr double kSectionHeaderHeight = kCommentHeaderHeight;
  static constexpr double kSectionFooterHeight = 8;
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
  void viewWillDisappear(bool animated) override;

  // --- Web-headed page ---
  void prepareLoad() override;
  std::shared_ptr<kit::View> headView() override;
  kit::WebView* headWebView() override;
  std::string commentCount() const override;
  const PXMCommentRows& commentRows() const override;
  void openAllComments() override;
  // Registers the vote, shop and plain rows, then the base's.
  void configTableView() override;
  // The bar's frame under the navigation bar.
  kit::ProgressView* progressView() override;

  // --- Base screen hooks ---
  // Comments, detail and web page (the no-network view's retry too).
  void loadData() override;
  // A comment was sent (by this page's bar, or on the all-comments screen): the count goes up
  // by one and the comments load again.
  void reloadComments() override;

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
  void didFinishLoad(kit::WebView* webView) override;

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
  bool isCanConfigNavItem() const { return canConfigNavItem_; }
  kit::TableView* tableView() override;
  RQRoundWebView* roundWebView();
  // The vote row on screen, or null.
  RQDeviceLikeCell* likeCell() const;

 private:
  // Asks for the first page of comments.
  void requestComments();
  // "device/like" for `type`; a failure puts `record`'s counts back to `likes` and `dislikes`.
  void voteAction(int64_t type, std::shared_ptr<RQVRDeviceDetailModel> record, int64_t likes,
                  int64_t dislikes);
  // The vote row's selection (and counts) back to what the mirror says.
  void restoreVote(const std::shared_ptr<RQVRDeviceDetailModel>& record, int64_t likes,
                   int64_t dislikes);
  void openShop(const std::shared_ptr<RQDeviceShopModel>& shop);
  void pushPage(std::shared_ptr<kit::ViewController> page, bool animated);
  bool hasShops() const;
  static double screenWidth();

  std::shared_ptr<RQDeviceModel> deviceModel_;
  std::shared_ptr<PXMSlideShowListModel> slideModel_;
  std::optional<std::string> cate_id_;
  std::optional<std::string> post_url_;
  std::shared_ptr<RQVRDeviceDetailModel> deviceDetailModel_;
  std::shared_ptr<kit::TableView> tableView_;
  std::shared_ptr<RQRoundWebView> roundWebView_;
  std::weak_ptr<RQDeviceLikeCell> likeCell_;
};
