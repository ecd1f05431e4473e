#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "app/base/PXMBaseViewController.h"
#include "kit/core/Error.h"
#include "kit/ui/TableView.h"

class IntputWordsModel;
class PXMCollectionModel;
class PXMCommentRows;
class PXMGameAppModel;
class PXMMovieHistoryModel;
class PXMMovieModel;
class PXMSendCollectionModel;
class PXMSendCommentModel;
class PXMSlideShowListModel;
class RQDownloadModel;
namespace kit {
class Button;
class Image;
class ImageView;
class Label;
}  // namespace kit

// The base of the pages that show one catalogue item in detail (the video, game and topic
// video pages). It gives them one frame:
//
// - a grouped table whose header (from the subclass) lies on a blurred picture, which grows
//   when the table is pulled down;
// - the same blurred picture laid into the navigation bar, clear at the top of the page and
//   fading in as the table scrolls up (opaque once it has scrolled half the header's height);
// - the deleted-or-missing state ("啊哦~你访问的页面被删除或不存在哦~" under "video_pic_none");
// - the favourite toggle (login first), the download start with the Wi-Fi-only question (the
//   page hands the record to the download queue), and a back action that leaves a run of pages
//   of the same class in one step;
// - the base screen's comment bar, posting to `sendCommentModel`.
//
// - the load of the detail together with its comments (and whatever else the page shows) and
//   the one decision when every reply is in: the deleted state for status 31, the no-network
//   view (whose retry loads again) for any other failure of the detail, else the table.
//
// The subclass fills the hooks below, and gives the comment rows (PXMCommentRows); the table's
// data source and delegate only forward to the detail* hooks. Main thread only.
class PXMDetailController : public PXMBaseViewController,
                            public kit::TableViewDataSource,
                            public kit::TableViewDelegate {
 public:
  static constexpr const char* kDeletedImageName = "video_pic_none";
  static constexpr const char* kDeletedText = "啊哦~你访问的页面被删除或不存在哦~";
  static constexpr double kDeletedTextSize = 15;
  static constexpr double kDeletedTextGap = 10;
  static constexpr const char* kBlurFolder = "gameBluerImage";
  static constexpr const char* kBlurNameFormat = "detail_bg%02d";
  static constexpr int kBlurImageCount = 5;
  static constexpr double kBlurRadius = 30;
  static constexpr double kBlurSaturation = 0.8;
  static constexpr double kDefaultHeaderScale = 25.0 / 13.0;
  // How far the bar picture reaches above the bar (the status bar).
  static constexpr double kStatusBarHeight = 20;
  // resetBlurImageViewAlpha: the bar picture is opaque from this offset on.
  static constexpr double kOpaqueOffset = 64;

  static constexpr const char* kNetworkErrorText = "网络错误";
  static constexpr const char* kEnshrineAddedText = "收藏成功";
  static constexpr const char* kEnshrineRemovedText = "删除收藏成功";
  static constexpr const char* kNotWifiDownloadText = "您当前处于非wifi环境\n是否继续下载";
  static constexpr const char* kYesTitle = "是";
  static constexpr const char* kNoTitle = "否";
  static constexpr const char* kDownloadAddedText = "成功添加至我的缓存列表";
  static constexpr const char* kDownloadFailedText = "添加下载失败";

  // The shared cells' reuse identifiers. The base registers all but the link-more row, which
  // the pages that show it register.
  static constexpr const char* kCommentCellReuseID = "RQDetailControllerCommentCellReuseID";
  static constexpr const char* kLinkMoreCellReuseID = "RQDetailLinkMoreCellReuseID";
  static constexpr const char* kSectionHeaderReuseID = "RQDetailControllerSessionHeaderReuseID";
  static constexpr const char* kCommentInputCellReuseID = "RQDetailCommentInputCellReuseID";
  static constexpr const char* kEmptyCommentCellReuseID = "RQDetailEmptyCommentCellReuseID";

  // A server reply as the facade hands it over.
  using DetailReply =
      std::function<void(std::shared_ptr<const nlohmann::json>, std::optional<kit::Error>)>;
  // One request of the page's load: `send` asks the server and calls the reply it is given
  // once; `take` takes that reply into the page (it runs only while the page lives).
  struct DetailRequest {
    std::function<void(DetailReply)> send;
    DetailReply take;
  };
  // What loadDetail sends: the detail first, then the rest in order; the comment section is
  // the one reloaded alone while a comment is being sent.
  struct DetailLoad {
    DetailRequest detail;
    std::vector<DetailRequest> others;
    int commentSection = 2;
  };

  PXMDetailController();
  ~PXMDetailController() override;

  // --- Hooks ---
  bool isCommentting() override { return true; }
  bool isHaveComment() override { return true; }
  // Whether setBlurImage resizes its picture to the header's size first.
  virtual bool blureImageShouldResize() { return true; }
  // Builds the bar buttons, once, when the view has loaded.
  virtual void configNavBar() {}
  // Header width / header height.
  virtual double tableViewheaderViewScale() { return kDefaultHeaderScale; }
  // The subclass's header; none gives an empty header without a picture.
  virtual std::shared_ptr<kit::View> tableViewHeaderView() { return nullptr; }
  // Whether one of the five background pictures is blurred in at load.
  virtual bool useDefaultBlurImage() { return true; }
  // A view that grows together with the header picture.
  virtual kit::View* otherZoomView() { return nullptr; }
  // Registers the shared cells; subclasses call it first.
  virtual void registerCellForTableView();
  // The comment section's entry and comment rows, which registerCellForTableView registers.
  virtual const PXMCommentRows& commentRows() const = 0;
  // Builds sendCommentModel and collectionModel.
  virtual void configCommentEnshrineModel() {}
  virtual int detailNumberOfSectionsInTableView(kit::TableView*) { return 0; }
  virtual int detailTableViewNumberOfRowsInSection(kit::TableView*, int) { return 0; }
  virtual std::shared_ptr<kit::TableViewCell> detailTableViewCellForRowAtIndexPath(kit::TableView*,
                                                                                   kit::IndexPath) {
    return nullptr;
  }
  virtual std::shared_ptr<kit::View> detailTableViewViewForHeaderInSection(kit::TableView*, int) {
    return nullptr;
  }
  virtual double detailTableViewHeightForHeaderInSection(kit::TableView*, int) { return 0; }
  virtual double detailTableViewHeightForFooterInSection(kit::TableView*, int) { return 0; }
  virtual double detailTableViewHeightForRowAtIndexPath(kit::TableView*, kit::IndexPath) {
    return 0;
  }
  std::shared_ptr<PXMSendCommentModel> baseSendCommentModel() override { return sendCommentModel_; }
  // The favourite type the page sends ("1" a video, "2" a game); none sends nothing.
  virtual std::optional<std::string> enshrineType() const { return std::nullopt; }
  // Whether the detail's reply gave the page its record (loadDetail's decision).
  virtual bool hasDetailRecord() const { return false; }

  // --- Life cycle ---
  void loadView() override;
  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewDidAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;
  kit::StatusBarStyle preferredStatusBarStyle() const override {
    return kit::StatusBarStyle::LightContent;
  }
  bool prefersStatusBarHidden() const override { return false; }

  // --- Loading ---
  // The page is loading: the loading shade, unless a comment is being sent.
  void beginDetailLoad();
  // beginDetailLoad, then every request of `load` at once. When all have replied: without a
  // detail record, the deleted state after status 31 from the detail, else the no-network
  // view; with one, the shade goes and the table reloads (the comment section alone while a
  // comment is being sent).
  void loadDetail(DetailLoad load);
  // The shade goes and the deleted state shows.
  void endDetailLoadAsDeleted();

  // --- Operations for subclasses and actions ---
  // Shows `image` blurred behind the header and in the bar (not kept).
  void setBlurImage(const std::shared_ptr<kit::Image>& image);
  bool isCode31Error() const { return code31Error_; }
  void setCode31Error(bool code31Error);
  // The favourite toggle with the favourite button.
  virtual void enshrine(kit::Button* button);
  // The download start with the Wi-Fi-only question; set downloadModel first.
  virtual void download(kit::Button* button);
  // Hands downloadModel to the downloader without asking.
  void startDownload(kit::Button* button);
  // Hands `record` (with a name) to the download queue; whether the queue took it. Nothing is
  // taken by default.
  virtual bool handOverDownload(const std::shared_ptr<RQDownloadModel>& record);
  // Leaves every page of this exact class on top of the stack; the base screen's back when
  // nothing else would be left.
  void backButtonClick() override;
  void changeNavBarColorWithOffsetY(double y);
  void resetBlurImageViewAlpha();
  // The page failed: deleted or missing, or the no-network view covers it. No header picture
  // is under the bar then: the bar shows its picture under the failed page's veil.
  bool showsFailure() const override;
  std::shared_ptr<const kit::Image> failureBarPicture() const override;

  // --- Table: forwarded to the hooks ---
  int numberOfSections(kit::TableView* table) override {
    return detailNumberOfSectionsInTableView(table);
  }
  int numberOfRows(kit::TableView* table, int section) override {
    return detailTableViewNumberOfRowsInSection(table, section);
  }
  std::shared_ptr<kit::TableViewCell> cellForRow(kit::TableView* table,
                                                 kit::IndexPath indexPath) override {
    return detailTableViewCellForRowAtIndexPath(table, indexPath);
  }
  std::shared_ptr<kit::View> viewForHeader(kit::TableView* table, int section) override {
    return detailTableViewViewForHeaderInSection(table, section);
  }
  double heightForHeader(kit::TableView* table, int section) override {
    return detailTableViewHeightForHeaderInSection(table, section);
  }
  double heightForFooter(kit::TableView* table, int section) override {
    return detailTableViewHeightForFooterInSection(table, section);
  }
  double heightForRow(kit::TableView* table, kit::IndexPath indexPath) override {
    return detailTableViewHeightForRowAtIndexPath(table, indexPath);
  }
  void scrollViewDidScroll(kit::ScrollView* scrollView) override;

  // --- Records (exactly one source record is set by a subclass's factory) ---
  const std::shared_ptr<PXMSlideShowListModel>& slideModel() const { return slideModel_; }
  void setSlideModel(std::shared_ptr<PXMSlideShowListModel> model) {
    slideModel_ = std::move(model);
  }
  const std::shared_ptr<IntputWordsModel>& inputWordModel() const { return inputWordModel_; }
  void setInputWordModel(std::shared_ptr<IntputWordsModel> model) {
    inputWordModel_ = std::move(model);
  }
  const std::shared_ptr<PXMMovieModel>& movieModel() const { return movieModel_; }
  void setMovieModel(std::shared_ptr<PXMMovieModel> model) { movieModel_ = std::move(model); }
  const std::shared_ptr<PXMMovieHistoryModel>& historyModel() const { return historyModel_; }
  void setHistoryModel(std::shared_ptr<PXMMovieHistoryModel> model) {
    historyModel_ = std::move(model);
  }
  const std::shared_ptr<PXMCollectionModel>& enshrineModel() const { return enshrineModel_; }
  void setEnshrineModel(std::shared_ptr<PXMCollectionModel> model) {
    enshrineModel_ = std::move(model);
  }
  const std::shared_ptr<PXMGameAppModel>& gameAppModel() const { return gameAppModel_; }
  void setGameAppModel(std::shared_ptr<PXMGameAppModel> model) { gameAppModel_ = std::move(model); }
  const std::shared_ptr<PXMCollectionModel>& collectModel() const { return collectModel_; }
  void setCollectModel(std::shared_ptr<PXMCollectionModel> model) {
    collectModel_ = std::move(model);
  }
  const std::shared_ptr<PXMSendCommentModel>& sendCommentModel() const { return sendCommentModel_; }
  void setSendCommentModel(std::shared_ptr<PXMSendCommentModel> model) {
    sendCommentModel_ = std::move(model);
  }
  const std::shared_ptr<PXMSendCollectionModel>& collectionModel() const {
    return collectionModel_;
  }
  void setCollectionModel(std::shared_ptr<PXMSendCollectionModel> model) {
    collectionModel_ = std::move(model);
  }
  const std::shared_ptr<RQDownloadModel>& downloadModel() const { return downloadModel_; }
  void setDownloadModel(std::shared_ptr<RQDownloadModel> model) {
    downloadModel_ = std::move(model);
  }

  // --- Views ---
  kit::TableView* tableView() const { return tableView_.get(); }
  kit::View* tableHeadView() const { return tableHeadView_.get(); }
  kit::ImageView* blurImageView() const { return blurImageView_.get(); }
  kit::ImageView* headBlurImageIcon() const { return headBlurImageIcon_.get(); }
  kit::ImageView* errorImageView() const { return errorImageView_.get(); }
  kit::Label* errorTipLabel() const { return errorTipLabel_.get(); }
  // The top of the header picture in the header (its pinned top).
  double tableHeaderBackgroundImageTopCons() const { return headerImageTop_; }

 private:
  void buildTableHeadView();
  void configBlurEffect();
  void placeErrorViews();
  // Steps 3 to 6 of the favourite toggle, once the user is logged in.
  void enshrineLoggedIn(kit::Weak<kit::Button> button);
  void layInBarImage();

  std::shared_ptr<PXMSlideShowListModel> slideModel_;
  std::shared_ptr<IntputWordsModel> inputWordModel_;
  std::shared_ptr<PXMSendCommentModel> sendCommentModel_;
  std::shared_ptr<PXMSendCollectionModel> collectionModel_;
  std::shared_ptr<RQDownloadModel> downloadModel_;
  std::shared_ptr<PXMMovieModel> movieModel_;
  std::shared_ptr<PXMMovieHistoryModel> historyModel_;
  std::shared_ptr<PXMCollectionModel> enshrineModel_;
  std::shared_ptr<PXMGameAppModel> gameAppModel_;
  std::shared_ptr<PXMCollectionModel> collectModel_;

  std::shared_ptr<kit::TableView> tableView_;
  bool code31Error_ = false;
  std::shared_ptr<kit::ImageView> errorImageView_;
  std::shared_ptr<kit::Label> errorTipLabel_;
  std::shared_ptr<kit::View> tableHeadView_;
  std::shared_ptr<kit::ImageView> blurImageView_;
  std::shared_ptr<kit::ImageView> headBlurImageIcon_;
  double headerImageTop_ = 0;
};
