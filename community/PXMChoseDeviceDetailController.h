#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/base/PXMWebHeadedController.h"
#include "community/PXMCommunityCommentRows.h"

class PXMChoseDeviceModel;
class PXMCommentModel;
class PXMInputTableViewCell;
class PXMScreenRegistry;
class PXMShareDeviceModel;
class PXMShareListModel;
class PXMSlideShowListModel;
namespace kit {
class Button;
struct PageTextOptions;
}  // namespace kit

// The article and post page: an article, a slide-show item that leads to an article, or a user
// post, on the web-headed page base: the item's web page is the table's header, at its full
// height (the table scrolls, the page does not); below it the comment section. The navigation
// bar has the base's "详情" and "关闭" and the share button.
//
// Links: a clicked link to another web site opens the in-app browser; a link into the API
// server loads here; other schemes do nothing (PXMLinkPolicy). Sharing waits for the first
// load to end, then fetches the page's text off the main thread and opens the share panel.
// The comment count rises by one for each comment sent, from this page's comment bar or from
// the all-comments screen opened here. Main thread only.
class PXMChoseDeviceDetailController : public PXMWebHeadedController {
 public:
  static constexpr const char* kPageName = "设备详情";
  static constexpr const char* kShareImageName = "hot_btn_share";
  static constexpr const char* kPostShareImageName = "hot_btn_share-1";
  static constexpr const char* kShareIconName = "AppIcon";
  static constexpr double kInitialWebHeight = 10;
  static constexpr double kTopSectionFooterHeight = 10;
  static constexpr int kTopSection = 0;
  static constexpr int kCommentSection = 1;
  // The share text: a paragraph up to this long is taken whole; a longer one is cut here.
  static constexpr size_t kShareTextLimit = 100;
  // A first line longer than this is the share text by itself.
  static constexpr size_t kShareTextLineLimit = 20;

  // Arguments of the registered factory (`./run --open PXMChoseDeviceDetailController?id=…`):
  // the record's "id" (an article's or post's post_id) and "type" (3 article, the default; 4
  // user post), or a slide-show item's "item_id"; "cate_id", "title", "post_url", "img_url" and
  // "comment_count" fill the record. Without "post_url" the page finds the record by its id in
  // the hot-article list (or the posts list) before it loads.
  static constexpr const char* kArgId = "id";
  static constexpr const char* kArgType = "type";
  static constexpr const char* kArgItemId = "item_id";
  static constexpr const char* kArgCateId = "cate_id";
  static constexpr const char* kArgTitle = "title";
  static constexpr const char* kArgPostUrl = "post_url";
  static constexpr const char* kArgImgUrl = "img_url";
  static constexpr const char* kArgCommentCount = "comment_count";
  static constexpr const char* kDefaultCateId = "5";
  // How many list pages the lookup by id reads at most.
  static constexpr int64_t kLookupPages = 10;

  static std::shared_ptr<PXMChoseDeviceDetailController> choseDeviceDetailControllerWithModel(
      std::shared_ptr<PXMChoseDeviceModel> model);
  static std::shared_ptr<PXMChoseDeviceDetailController> choseDeviceDetailControllerWithSlideModel(
      std::shared_ptr<PXMSlideShowListModel> model);
  static std::shared_ptr<PXMChoseDeviceDetailController>
  choseDeviceDetailControllerWithShareListModel(std::shared_ptr<PXMShareListModel> model);

  // Registers the factory (arguments above) and the class test under the class name.
  static void registerScreens(PXMScreenRegistry& registry);

  PXMChoseDeviceDetailController();
  ~PXMChoseDeviceDetailController() override;

  const std::shared_ptr<PXMChoseDeviceModel>& model() const { return model_; }
  const std::shared_ptr<PXMSlideShowListModel>& slideModel() const { return slideModel_; }
  const std::shared_ptr<PXMShareListModel>& listModel() const { return listModel_; }
  const std::optional<std::string>& post_url() const { return post_url_; }
  const std::string& comment_count() const { return comment_count_; }
  const std::shared_ptr<PXMShareDeviceModel>& shareModel() const { return shareModel_; }
  bool statusBarLight() const { return statusBarLight_; }
  // True from a share tap until the share panel opens.
  bool isFetchingShareText() const { return fetchingShareText_; }

  // Views, created on first use.
  kit::WebView* webView();
  kit::TableView* tableView() override;

  // --- Web-headed page ---
  std::shared_ptr<kit::View> headView() override;
  kit::WebView* headWebView() override { return webView(); }
  std::string commentCount() const override { return comment_count_; }
  // This library's rows; the entry row is given the page's record (configCommentInput).
  const PXMCommentRows& commentRows() const override { return commentRows_; }
  // Gives the entry row the page's record: the article, else the slide-show item, else the
  // post.
  void configCommentInput(PXMInputTableViewCell& cell);
  // The share button.
  void configRightBarItems() override;
  void prepareLoad() override;

  // --- Base screen ---
  // A comment was sent (from the bar or the all-comments screen): the count rises by one once
  // the first page of comments has come back, which this reloads.
  void reloadComments() override;
  // Comments and, unless a comment was sent here before, the web page (with the shade).
  void loadData() override;
  kit::StatusBarStyle preferredStatusBarStyle() const override {
    return statusBarLight_ ? kit::StatusBarStyle::LightContent : kit::StatusBarStyle::Default;
  }

  void viewWillAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;

  // Nothing while the page loads or a share text is fetched; otherwise fetches the text and
  // opens the share panel with the record's title, the text, its post_url and its picture.
  void handleShareButtonClick(kit::Button* button);
  // The share text of the record's page, fetched and extracted off the main thread:
  // `completion` runs on the main queue with the text (empty when the page could not be
  // fetched in time or is over the size cap), or at once with nullopt when no record has a
  // post_url. `options` bound the fetch.
  void getDetailText(std::function<void(std::optional<std::string>)> completion);
  void getDetailText(std::function<void(std::optional<std::string>)> completion,
                     const kit::PageTextOptions& options);
  // The share text from a page's plain text s: s itself without a line break; else s after its
  // first line (r, the last character when nothing follows the break); r itself when it has at
  // most 100 characters or no further break; r's first line when that is longer than 20
  // characters; else what follows r's first line up to character 100 of r. Characters are
  // UTF-16 units; a cut never splits a surrogate pair.
  static std::string detailTextFromPageText(const std::string& pageText);

  // --- kit::TableViewDataSource / kit::TableViewDelegate ---
  int numberOfSections(kit::TableView*) override { return 2; }
  int numberOfRows(kit::TableView*, int section) override;
  std::shared_ptr<kit::TableViewCell> cellForRow(kit::TableView* table,
                                                 kit::IndexPath indexPath) override;
  std::shared_ptr<kit::View> viewForHeader(kit::TableView* table, int section) override;
  double heightForHeader(kit::TableView*, int section) override;
  double heightForFooter(kit::TableView*, int section) override;
  double heightForRow(kit::TableView*, kit::IndexPath indexPath) override;

  // --- kit::WebViewDelegate ---
  bool shouldStartLoad(kit::WebView* webView, const kit::WebRequest& request,
                       kit::WebViewNavigationType type) override;
  void didStartLoad(kit::WebView* webView) override;
  void didFinishLoad(kit::WebView* webView) override;

  void openAllComments() override;

 private:
  // The first page of comments; raises the count by the comments sent since the last reply.
  void loadComments();
  // Opened by name without an address: finds the record in its list, then loads.
  void lookUpRecord(int64_t page);
  void applyRecordDefaults();
  std::optional<std::string> recordTitle() const;
  std::optional<std::string> recordPostUrl() const;
  std::optional<std::string> recordImage() const;

  std::shared_ptr<PXMChoseDeviceModel> model_;
  std::shared_ptr<PXMSlideShowListModel> slideModel_;
  std::shared_ptr<PXMShareListModel> listModel_;
  std::optional<std::string> post_url_;
  std::string comment_count_ = "0";
  std::shared_ptr<kit::WebView> webView_;
  std::shared_ptr<kit::TableView> tableView_;
  std::shared_ptr<PXMShareDeviceModel> shareModel_;
  bool statusBarLight_ = false;
  bool fetchingShareText_ = false;
  // The web page has shown: no later load of it (the page's own, a tapped link's) covers it.
  bool webPageShown_ = false;
  // Comments sent since the last first page was asked for; each raises the count once.
  int pendingCountRaises_ = 0;
  // Set by the factory that opens the page by a record's id alone.
  bool lookUpPending_ = false;
  PXMCommunityCommentRows commentRows_{
      [this](PXMInputTableViewCell& cell) { configCommentInput(cell); }};
};
