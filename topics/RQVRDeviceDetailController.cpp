/*
 * Shows one VR device: a web page under an image banner as the table's header, then a voting
 * section, a shop section and a comment section. A factory stores either a device or a slide-show
 * item with its category and address, and deviceID hides which of the two it was. loadData sends
 * the comment and detail requests side by side; the detail answer fills the banner and the table
 * and then starts the web page, whose height sizes the header. Callbacks that may arrive late hold
 * the page weakly and do nothing once it is gone.
 */
#include "topics/RQVRDeviceDetailController.h"

#include <algorithm>
#include <map>
#include <utility>

#include <nlohmann/json.hpp>

#include "api/facade/PXMDBToNetManager.h"
#include "api/transport/PXMNetworkTools.h"
#include "app/base/PXMBaseNavigationController.h"
#include "app/base/PXMBuiltInSafariViewController.h"
#include "app/base/PXMEmptyTableViewCell.h"
#include "app/base/PXMScreenRegistry.h"
#include "app/base/RQRoundWebView.h"
#include "app/base/UINavigationBar+Extension.h"
#include "app/base/UIViewController+PXMAnimation.h"
#include "app/base/UIViewController+RQStatistics.h"
#include "app/controls/PXMBackButton.h"
#include "app/controls/PXMDetailSectionHeaderView.h"
#include "app/feedback/LoadingClass.h"
#include "session/PXMUserAccountViewModel.h"
#include "util/NSString+PlayCount.h"
#include "util/PXMLinkPolicy.h"
#include "catalogue/PXMLinkMoreTableViewCell.h"
#include "catalogue/RQVideoHomeHeaderView.h"
#include "community/PXMAllCommentController.h"
#include "community/PXMCommunityCommentRows.h"
#include "kit/core/JsonMapper.h"
#include "kit/core/Text.h"
#include "kit/render/Image.h"
#include "kit/services/URLOpener.h"
#include "kit/ui/BarItems.h"
#include "kit/ui/Button.h"
#include "kit/ui/Label.h"
#include "kit/ui/LayoutConstraint.h"
#include "kit/ui/NavigationBar.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/ProgressView.h"
#include "kit/ui/Screen.h"
#include "kit/ui/TableViewCell.h"
#include "records/PXMCommentModel.h"
#include "records/PXMSendCommentModel.h"
#include "records/PXMSlideShowListModel.h"
#include "records/RQDeviceModel.h"
#include "records/RQDeviceShopModel.h"
#include "records/RQVRDeviceDetailModel.h"
#include "topics/RQDeviceLikeCell.h"

namespace {

using json = nlohmann::json;

// Shared by every device page of the process: how many content-size changes the header has
// followed since the last started request, and the mark of the pages' own observations.
int gAdjustmentCounter = 1;
// Only its address matters: it is the key under which the size observer is added and later
// removed.
const char kContentSizeToken = 0;

// An address of the registered factory: a path is taken relative to the API server.
std::optional<std::string> deviceDetailAddress(std::optional<std::string> url) {
  // A missing address stays missing and a full web address is returned unchanged. For a path, one
  // slash is dropped when both the base and the path bring one.
  if (!url || PXMLinkPolicy::parseWebAddress(*url, nullptr)) return url;
  std::string base = PXMNetworkTools::shareNeworTools().baseURL();
  std::string path = *url;
  if (!base.empty() && base.back() == '/' && !path.empty() && path.front() == '/') path.erase(0, 1);
  return base + path;
}

// Makes a new view per call, because a view can sit in only one place at a time and several
// sections ask for one.
std::shared_ptr<kit::View> deviceDetailEmptyView() {
  auto view = std::make_shared<kit::View>();
  view->setBackgroundColor(kit::Color::clear());
  return view;
}

}  // namespace

// --- Factories ---------------------------------------------------------------------------------

std::shared_ptr<RQVRDeviceDetailController> RQVRDeviceDetailController::deviceDetailVCWithModel(
    std::shared_ptr<RQDeviceModel> model, std::optional<std::string> cateID) {
  auto page = kit::make<RQVRDeviceDetailController>();
  if (model) {
    page->post_url_ = model->url();
    // A category passed by the caller wins over the device's own.
    page->cate_id_ = cateID ? cateID : model->cate_id();
    if (model->device_name()) page->setTitle(*model->device_name());
  }
  // Moved last, as the lines above still read from `model`.
  page->deviceModel_ = std::move(model);
  return page;
}

std::shared_ptr<RQVRDeviceDetailController>
RQVRDeviceDetailController::deviceDetailVCWithSlideModel(
    std::shared_ptr<PXMSlideShowListModel> model) {
  auto page = kit::make<RQVRDeviceDetailController>();
  if (model) {
    page->post_url_ = model->post_url();
    page->cate_id_ = model->cate_id();
    if (model->title()) page->setTitle(*model->title());
  }
  page->slideModel_ = std::move(model);
  return page;
}

// Tries the arguments in a fixed order: a slide-show record, a device record, an item id, and
// finally the plain device fields. Records keep their address as it is; only addresses given as
// text go through deviceDetailAddress.
void RQVRDeviceDetailController::registerScreens(PXMScreenRegistry& registry) {
  registry.registerScreenClass<RQVRDeviceDetailController>(
      PXMScreenNames::kVRDeviceDetail,
      [](const PXMScreenArgs& args) -> std::shared_ptr<kit::ViewController> {
        // A record handed over whole: a slide-show item, or a device of a home section.
        if (auto slide = args.record<PXMSlideShowListModel>())
          return deviceDetailVCWithSlideModel(slide);
        if (auto device = args.record<RQDeviceModel>())
          return deviceDetailVCWithModel(device, device->cate_id());
        // The presence of an item id decides that the page is built on a slide-show item; without
        // it the remaining arguments describe a device.
        if (auto item = args.text(kArgItemId)) {
          auto slide = std::make_shared<PXMSlideShowListModel>();
          slide->setType("6");
          slide->setItem_id(item);
          slide->setCate_id(args.text(kArgCateId));
          slide->setTitle(args.text(kArgTitle));
          slide->setPost_url(deviceDetailAddress(args.text(kArgPostUrl)));
          return deviceDetailVCWithSlideModel(slide);
        }
        auto device = std::make_shared<RQDeviceModel>();
        device->setDevice_id(args.text(kArgId));
        device->setCate_id(args.text(kArgCateId));
        device->setDevice_name(args.text(kArgName));
        device->setUrl(deviceDetailAddress(args.text(kArgUrl)));
        // With no category passed, the factory takes the cate_id set on the device just above.
        return deviceDetailVCWithModel(device, std::nullopt);
      });
}

int RQVRDeviceDetailController::adjustmentCounter() {
  return gAdjustmentCounter;
}

RQVRDeviceDetailController::RQVRDeviceDetailController() {
  pageNum_ = 1;
  canConfigNavItem_ = true;
}

RQVRDeviceDetailController::~RQVRDeviceDetailController() {
  // Tests the member and not the accessor, which would build a web view just to tear it down.
  // Observer and delegate are taken off so that a web view still held elsewhere does not call back
  // into a destroyed page.
  if (roundWebView_) {
    roundWebView_->webView()->removeContentSizeObserver(&kContentSizeToken);
    roundWebView_->webView()->setDelegate(nullptr);
  }
  // The count belongs to the whole process, so it is put back for the next page.
  gAdjustmentCounter = 1;
}

double RQVRDeviceDetailController::screenWidth() {
  return kit::Screen::main().bounds().width();
}

// --- Views -------------------------------------------------------------------------------------

kit::TableView* RQVRDeviceDetailController::tableView() {
  // Built on first use, so it may be asked for before the view is loaded. Autoresizing is off
  // because loadView places the table by constraints.
  if (!tableView_) {
    tableView_ = kit::make<kit::TableView>(kit::Rect{}, kit::TableViewStyle::Grouped);
    tableView_->setTranslatesAutoresizingMaskIntoConstraints(false);
    tableView_->setSeparatorStyle(kit::TableViewCellSeparatorStyle::None);
    tableView_->setShowsVerticalScrollIndicator(false);
    tableView_->setDataSource(kit::Weak<kit::TableViewDataSource>(this));
    tableView_->setDelegate(kit::Weak<kit::TableViewDelegate>(this));
  }
  return tableView_.get();
}

RQRoundWebView* RQVRDeviceDetailController::roundWebView() {
  if (!roundWebView_) {
    const double w = screenWidth();
    // The starting height is the banner's alone, the screen width times the banner's scale; the
    // web content adds its own height later.
    roundWebView_ = kit::make<RQRoundWebView>(
        kit::Rect{0, 0, w, w * RQVideoHomeHeaderView::deviceDetailHeaderViewScale()});
    kit::WebView* web = roundWebView_->webView().get();
    web->setDelegate(kit::Weak<kit::WebViewDelegate>(this));
    // The observer is stored in a view this page owns, so a strong reference here would form a
    // cycle and keep the page alive.
    kit::Weak<RQVRDeviceDetailController> weak(this);
    web->addContentSizeObserver(&kContentSizeToken, [weak](double height) {
      if (auto* self = weak.get()) self->webContentHeightDidChange(height);
    });
  }
  return roundWebView_.get();
}

std::shared_ptr<kit::View> RQVRDeviceDetailController::headView() {
  // Called for its effect: it creates the member, which is then returned as a shared pointer where
  // the accessor gives a raw one.
  roundWebView();
  return roundWebView_;
}

kit::WebView* RQVRDeviceDetailController::headWebView() {
  return roundWebView()->webView().get();
}

kit::ProgressView* RQVRDeviceDetailController::progressView() {
  // The frame is computed only when the bar is first made, so later calls do not move it.
  if (!progress_.hasView()) {
    double barHeight = 0;
    if (kit::NavigationController* nav = navigationController())
      barHeight = nav->navigationBar().frame().size.height;
    // Asking for view() could load the view early, so the screen width stands in until it is
    // loaded.
    const double width = isViewLoaded() ? view()->frame().size.width : screenWidth();
    // The base class has to be named: a plain call would come back to this override with still no
    // bar and recurse without end.
    PXMWebHeadedController::progressView()->setFrame(
        {0, barHeight, width, kit::ProgressView::kHeight});
  }
  return progress_.view();
}

// The reference is weak, so this gives null before the vote cell is first shown and after it is
// gone; callers test for that.
RQDeviceLikeCell* RQVRDeviceDetailController::likeCell() const {
  return likeCell_.lock().get();
}

void RQVRDeviceDetailController::loadView() {
  PXMBaseViewController::loadView();
  // The comma expression makes sure the table exists and then passes the shared pointer, which the
  // accessor itself does not return.
  view()->addSubview(tableView_ ? tableView_ : (tableView(), tableView_));
  std::map<std::string, kit::View*> views{{"_tableView", tableView_.get()}};
  kit::LayoutConstraint::activate(
      kit::LayoutConstraint::visualFormat("H:|[_tableView]|", {}, views));
  kit::LayoutConstraint::activate(
      kit::LayoutConstraint::visualFormat("V:|-64-[_tableView]|", {}, views));
}

// --- Life cycle --------------------------------------------------------------------------------

void RQVRDeviceDetailController::prepareLoad() {
  pageNum_ = 1;
  UIViewController_RQStatistics::setMobclick_name(*this, title());
  // Copies the category and device id at this moment, so the factory must have filled them before.
  sendCommentModel_ =
      PXMSendCommentModel::commentModelWith(PXMSendCommentModel::kTypeDevice, cate_id_, deviceID());
}

void RQVRDeviceDetailController::viewWillDisappear(bool animated) {
  PXMWebHeadedController::viewWillDisappear(animated);
  // The bar is shared by the pages of the navigation stack, so a background image left on it would
  // show on the next page.
  if (kit::NavigationController* nav = navigationController())
    nav->navigationBar().setBackgroundImage(nullptr, kit::BarMetrics::Default);
}

// The one place that resolves the two sources: a device wins over a slide-show item, and the
// result is empty with neither. Comments, voting and the comment form use it.
std::optional<std::string> RQVRDeviceDetailController::deviceID() const {
  if (deviceModel_) return deviceModel_->device_id();
  if (slideModel_) return slideModel_->item_id();
  return std::nullopt;
}

// --- Table set-up ------------------------------------------------------------------------------

void RQVRDeviceDetailController::configTableView() {
  kit::TableView* table = tableView();
  // The vote cell comes from its own loader, so it is registered with a function; the other two
  // are registered by class.
  table->registerClass(
      [](const std::string& identifier) -> std::shared_ptr<kit::TableViewCell> {
        return RQDeviceLikeCell::loadFromNib(identifier);
      },
      kVoteCellReuseID);
  table->registerClass<PXMLinkMoreTableViewCell>(kLinkMoreCellReuseID);
  table->registerClass<kit::TableViewCell>(kPlainCellReuseID);
  PXMWebHeadedController::configTableView();
}

// --- Loading -----------------------------------------------------------------------------------

void RQVRDeviceDetailController::loadData() {
  // An update for comments alone shows no loading animation and, further down, does not load the
  // web page again.
  if (!isUpdateComment()) UIViewController_PXMAnimation::showNetworkingLoadingAnimation(*this);
  requestComments();
  kit::Weak<RQVRDeviceDetailController> weak(this);
  // By the time this runs, the new record and the banner images are already in place, so the
  // reload below shows them. On an error the table is not reloaded and the web page is not
  // started.
  loadDeviceDataSource([weak](const json*, const std::optional<kit::Error>& error) {
    auto* self = weak.get();
    if (!self) return;
    if (error) {
      UIViewController_PXMAnimation::endNetworkingAnimationError(*self, true);
      return;
    }
    self->tableView()->reloadData();
    // The models are asked only when post_url_ is missing. An address that is present but empty is
    // not replaced and takes the branch without a page.
    std::optional<std::string> address = self->post_url_;
    if (!address && self->deviceModel_) address = self->deviceModel_->url();
    if (!address && self->slideModel_) address = self->slideModel_->post_url();
    if (address && !address->empty()) {
      if (!self->isUpdateComment()) self->roundWebView()->webView()->loadRequest(*address);
    } else {
      // No page to wait for: the table shows without it.
      UIViewController_PXMAnimation::endNetworkingAnimationError(*self, false);
    }
  });
}

void RQVRDeviceDetailController::loadDeviceDataSource(
    std::function<void(const json* content, const std::optional<kit::Error>& error)> completion) {
  json keys = json::object();
  // The device branch relies on the factory having merged the category already; the slide branch
  // falls back to the item's own. With neither model the request goes out with an empty object.
  if (deviceModel_) {
    keys["cate_id"] = cate_id_.value_or("");
    keys["device_id"] = deviceModel_->device_id().value_or("");
  } else if (slideModel_) {
    keys["cate_id"] = cate_id_ ? *cate_id_ : slideModel_->cate_id().value_or("");
    keys["device_id"] = slideModel_->item_id().value_or("");
  }
  kit::Weak<RQVRDeviceDetailController> weak(this);
  PXMDBToNetManager::getDeviceDetail(keys, [weak, completion = std::move(completion)](
                                               PXMContent content,
                                               std::optional<kit::Error> error) {
    auto* self = weak.get();
    // If the page is gone, the completion is not called at all.
    if (!self) return;
    if (!error) {
      auto records = PXMListOf<RQVRDeviceDetailModel>(content);
      // A successful but empty answer clears the record; the page then has no shops and shows a
      // comment count of "0".
      self->deviceDetailModel_ = records.empty() ? nullptr : records.front();
      if (auto banner = std::dynamic_pointer_cast<RQVideoHomeHeaderView>(
              self->roundWebView()->roundHeaderView()))
        banner->setRoundImageSource(self->deviceDetailModel_
                                        ? self->deviceDetailModel_->imgs()
                                        : std::vector<std::shared_ptr<PXMSlideShowListModel>>{});
    }
    if (completion) completion(content.get(), error);
  });
}

void RQVRDeviceDetailController::reloadComments() {
  // One comment was sent: count it once, whatever the list reloads bring.
  if (deviceDetailModel_) {
    const std::string count = deviceDetailModel_->comment_count();
    // "12" becomes "13"; an empty text or one that is not a number stays as it is, since adding to
    // it would destroy what it says.
    if (!count.empty() && NSString_PlayCount::isNumber(count))
      deviceDetailModel_->setComment_count(std::to_string(kit::integerValue(count) + 1));
  }
  requestComments();
}

// Fetches the first page and replaces the list with it. Without a category or a model the keys
// stay empty, yet the request is still sent.
void RQVRDeviceDetailController::requestComments() {
  json keys = json::object();
  if (cate_id_ && (deviceModel_ || slideModel_)) {
    keys = json{
        {"type", "5"}, {"cate_id", *cate_id_}, {"item_id", deviceID().value_or("")}, {"page", 1}};
  }
  kit::Weak<RQVRDeviceDetailController> weak(this);
  PXMDBToNetManager::getCommonList(
      keys, [weak](PXMContent content, std::optional<kit::Error> error) {
        auto* self = weak.get();
        if (!self) return;
        // After a failure the earlier comments stay, and the table is reloaded with them.
        if (!error)
          self->commentArrayM_ = PXMListOf<PXMCommentModel>(content);
        kit::TableView* table = self->tableView();
        // A first load refreshes the whole table. Later updates touch just the comment section, so
        // the vote and shop cells are not rebuilt.
        if (!self->isUpdateComment() && !self->shouldReloadComments_) {
          table->reloadData();
        } else if (table->numberOfSections() > kCommentSection) {
          table->reloadSections({kCommentSection}, kit::TableViewRowAnimation::None);
        } else {
          table->reloadData();
        }
      });
}

// --- Sections ----------------------------------------------------------------------------------

bool RQVRDeviceDetailController::hasShops() const {
  return deviceDetailModel_ && !deviceDetailModel_->shops().empty();
}

int RQVRDeviceDetailController::numberOfSections(kit::TableView*) {
  // The shop section is kept even without shops and collapsed by its heights, so the section
  // numbers stay the same for the comment reload.
  return 3;
}

int RQVRDeviceDetailController::numberOfRows(kit::TableView*, int section) {
  return section == kCommentSection ? commentRowCount() : 1;
}

std::shared_ptr<kit::TableViewCell> RQVRDeviceDetailController::cellForRow(
    kit::TableView* table, kit::IndexPath indexPath) {
  kit::Weak<RQVRDeviceDetailController> weak(this);
  if (indexPath.section == kVoteSection) {
    auto cell = table->dequeueReusableCell<RQDeviceLikeCell>(kVoteCellReuseID, indexPath);
    cell->setModel(deviceDetailModel_);
    // Shows the vote already stored for this device, so a reused cell does not keep the mark of an
    // earlier state.
    cell->setEvaluateType(PXMDBToNetManager::deviceGoodOrBadWithDeviceID(
        deviceDetailModel_ ? deviceDetailModel_->device_id() : std::nullopt));
    kit::Weak<RQDeviceLikeCell> weakCell(cell.get());
    cell->setClickButtonCallBack(
        [weak, weakCell](const std::shared_ptr<RQVRDeviceDetailModel>&, int64_t type) {
          if (auto* self = weak.get()) self->voteWithType(type);
        });
    // Remembered weakly so that the answer to a vote can reach the cell without keeping it alive.
    likeCell_ = cell;
    return cell;
  }
  if (indexPath.section == kShopSection) {
    auto cell =
        table->dequeueReusableCell<PXMLinkMoreTableViewCell>(kLinkMoreCellReuseID, indexPath);
    cell->setType(PXMLinkMoreTableViewCell::kTypeShops);
    cell->setDeviceShopModels(deviceDetailModel_
                                  ? deviceDetailModel_->shops()
                                  : std::vector<std::shared_ptr<RQDeviceShopModel>>{});
    cell->setCallBlock([weak](const std::any& record) {
      auto* self = weak.get();
      // The pointer form of any_cast gives null for a record of another type instead of throwing.
      auto* shop = std::any_cast<std::shared_ptr<RQDeviceShopModel>>(&record);
      if (self && shop) self->openShop(*shop);
    });
    // Set both ways, because a cell hidden earlier may be reused once there are shops.
    cell->setHidden(!hasShops());
    return cell;
  }
  if (indexPath.section == kCommentSection) return commentCell(table, indexPath);
  return table->dequeueReusableCell(kPlainCellReuseID, indexPath);
}

std::shared_ptr<kit::View> RQVRDeviceDetailController::viewForHeader(kit::TableView* table,
                                                                     int section) {
  if (section == kVoteSection || (section == kShopSection && !hasShops()))
    return deviceDetailEmptyView();
  if (section == kCommentSection) {
    auto header = commentHeader(table);
    return header ? header : deviceDetailEmptyView();
  }
  auto header =
      table->dequeueReusableHeaderFooterView<PXMDetailSectionHeaderView>(kCommentHeaderID);
  if (!header) return deviceDetailEmptyView();
  // Headers are reused, so what an earlier use left behind is overwritten: visibility, count, type
  // and callback.
  header->setHidden(false);
  // The count first: the type then hides its button.
  header->setCommentCount(commentCount());
  header->setSectionType(PXMDetailSectionHeaderView::kTypeShop);
  kit::Weak<RQVRDeviceDetailController> weak(this);
  header->setAllCommentBtnClickcallBack([weak] {
    if (auto* self = weak.get()) self->openAllComments();
  });
  return header;
}

std::shared_ptr<kit::View> RQVRDeviceDetailController::viewForFooter(kit::TableView*, int) {
  return deviceDetailEmptyView();
}

double RQVRDeviceDetailController::heightForRow(kit::TableView*, kit::IndexPath indexPath) {
  // Zero height folds away the one row that numberOfRows still reports for an empty shop section.
  if (indexPath.section == kShopSection && !hasShops()) return 0;
  if (indexPath.section == kCommentSection) return commentRowHeight(indexPath);
  return kit::TableView::automaticDimension;
}

double RQVRDeviceDetailController::heightForHeader(kit::TableView*, int section) {
  // The same test as in viewForHeader, so a section with an empty header view also gets the hidden
  // height.
  if (section == kVoteSection || (section == kShopSection && !hasShops())) return kHiddenHeight;
  return kSectionHeaderHeight;
}

double RQVRDeviceDetailController::heightForFooter(kit::TableView*, int section) {
  if (section == kVoteSection) return kSectionFooterHeight;
  // The gap below the shops disappears with them; otherwise it would add to the gap below the vote
  // section.
  if (section == kShopSection) return hasShops() ? kSectionFooterHeight : kHiddenHeight;
  return kHiddenHeight;
}

// --- Voting ------------------------------------------------------------------------------------

void RQVRDeviceDetailController::voteWithType(int64_t type) {
  RQDeviceLikeCell* cell = likeCell();
  // Holds on to the record being voted on: if a reload replaces deviceDetailModel_ meanwhile, an
  // undo still reaches the right one.
  const auto record = deviceDetailModel_;
  const int64_t likes = cell ? cell->likesBeforeVote() : (record ? record->like_count() : 0);
  const int64_t dislikes =
      cell ? cell->dislikesBeforeVote() : (record ? record->dislike_count() : 0);
  if (PXMUserAccountViewModel::shareUserAccount().isUserLogin()) {
    voteAction(type, record, likes, dislikes);
    return;
  }
  PXMScreenArgs args;
  args.values[kScreenArgIsDismiss] = true;
  kit::Weak<RQVRDeviceDetailController> weak(this);
  args.done = [weak, type, record, likes, dislikes](bool loggedIn) {
    auto* self = weak.get();
    if (!self) return;
    // Leaving the login without success counts as no vote, so the old counts are put back.
    if (loggedIn)
      self->voteAction(type, record, likes, dislikes);
    else
      self->restoreVote(record, likes, dislikes);
  };
  auto login = PXMScreenRegistry::shared().make(PXMScreenNames::kLogAndReg, args);
  if (!login) return;
  login->setHidesBottomBarWhenPushed(true);
  presentViewController(std::make_shared<PXMBaseNavigationController>(login), true);
}

void RQVRDeviceDetailController::voteAction(int64_t type,
                                            std::shared_ptr<RQVRDeviceDetailModel> record,
                                            int64_t likes, int64_t dislikes) {
  json keys = json::object();
  // The type is sent exactly as the cell gave it; without a category the keys stay empty.
  if (cate_id_)
    keys = json{{"cate_id", *cate_id_}, {"device_id", deviceID().value_or("")}, {"type", type}};
  kit::Weak<RQVRDeviceDetailController> weak(this);
  PXMDBToNetManager::setLikeDevice(
      keys, [weak, type, record, likes, dislikes](PXMContent, std::optional<kit::Error> error) {
        auto* self = weak.get();
        if (!self) return;
        // The error text is shown for a second and the vote is undone in both the record and the
        // cell.
        if (error) {
          LoadingClass::shared().showContent(error->message, 1, self->view().get());
          self->restoreVote(record, likes, dislikes);
          return;
        }
        LoadingClass::shared().showContent(kThanksText, 1, self->view().get());
        // Only the mark is set here; the counts in the record stay as they are.
        if (RQDeviceLikeCell* cell = self->likeCell()) cell->setEvaluateType(type);
      });
}

void RQVRDeviceDetailController::restoreVote(const std::shared_ptr<RQVRDeviceDetailModel>& record,
                                             int64_t likes, int64_t dislikes) {
  // The vote did not happen: its counts come out again.
  if (record) {
    record->setLike_count(likes);
    record->setDislike_count(dislikes);
  }
  // The mark goes back to the stored vote, not to none, so an earlier vote for the device shows
  // again.
  if (RQDeviceLikeCell* cell = likeCell())
    cell->setEvaluateType(PXMDBToNetManager::deviceGoodOrBadWithDeviceID(
        record ? record->device_id() : std::nullopt));
}

// --- Shops and comments ------------------------------------------------------------------------

void RQVRDeviceDetailController::openShop(const std::shared_ptr<RQDeviceShopModel>& shop) {
  if (!shop) return;
  // Type 1 opens the shop in the in-app browser and type 2 in the system's; with other values the
  // tap does nothing.
  switch (shop->browser_type()) {
    case 1:
      pushPage(PXMBuiltInSafariViewController::safariViewControllerWithDeviceModel(shop), true);
      break;
    case 2: {
      const std::string url = shop->shop_url().value_or("");
      // The link policy has to agree before the system is asked whether it can open the address; a
      // missing address arrives here as an empty text.
      if (!PXMLinkPolicy::mayOpenWithSystem(url)) break;
      auto opener = kit::URLOpener::current();
      if (opener->canOpenURL(url)) opener->openURL(url);
      break;
    }
    default:
      break;
  }
}

const PXMCommentRows& RQVRDeviceDetailController::commentRows() const {
  return PXMCommunityCommentRows::shared();
}

// A text and not a number, with "0" standing in until the record has arrived.
std::string RQVRDeviceDetailController::commentCount() const {
  return deviceDetailModel_ ? deviceDetailModel_->comment_count() : "0";
}

void RQVRDeviceDetailController::openAllComments() {
  if (!deviceDetailModel_) return;
  auto all = PXMAllCommentController::allCommentControllerWithDeviceModel(deviceDetailModel_);
  kit::Weak<RQVRDeviceDetailController> weak(this);
  // Called by the comment list, which may outlive this page, hence the weak reference. It raises
  // the count by one and fetches the comments again.
  all->setReloadCommentBlock([weak] {
    if (auto* self = weak.get()) self->reloadComments();
  });
  all->setCommentCount(deviceDetailModel_->comment_count());
  pushPage(all, true);
}

void RQVRDeviceDetailController::pushPage(std::shared_ptr<kit::ViewController> page,
                                          bool animated) {
  // The factories' result is passed in directly, so null is accepted and ignored. Without a
  // navigation controller the page is not shown.
  if (!page) return;
  page->setHidesBottomBarWhenPushed(true);
  if (kit::NavigationController* nav = navigationController())
    nav->pushViewController(page, animated);
}

// --- Web page ----------------------------------------------------------------------------------

bool RQVRDeviceDetailController::shouldStartLoad(kit::WebView*, const kit::WebRequest& request,
                                                 kit::WebViewNavigationType type) {
  // Any request, even one refused below, gives the header a new allowance of size changes.
  gAdjustmentCounter = 1;
  // Only tapped links go through the link policy; the page's own loadRequest and other navigation
  // pass.
  if (type != kit::WebViewNavigationType::LinkClicked) return true;
  switch (PXMLinkPolicy::actionForLink(request.url, PXMNetworkTools::shareNeworTools().baseURL())) {
    case PXMLinkPolicy::LinkAction::LoadInPlace:
      return true;
    case PXMLinkPolicy::LinkAction::OpenInBrowser:
      // The link opens on a page of its own, and false keeps the web view on the device page.
      pushPage(PXMBuiltInSafariViewController::safariViewControllerWithUrlStr(request.url), false);
      return false;
    case PXMLinkPolicy::LinkAction::Refuse:
      return false;
  }
  // Reached only for a value outside the three cases; the load is then refused.
  return false;
}

void RQVRDeviceDetailController::didFinishLoad(kit::WebView* webView) {
  // The banner and the whole page: the header.
  setHeadHeight(webView->contentHeight() +
                view()->frame().size.width * RQVideoHomeHeaderView::deviceDetailHeaderViewScale() +
                1);
  // The header height is set first, so the base class does its part with the full height in place.
  PXMWebHeadedController::didFinishLoad(webView);
}

void RQVRDeviceDetailController::webContentHeightDidChange(double height) {
  // Counting from 1, the values 1 to 4 let four changes through; the fifth and later ones are
  // ignored until a request resets the count. This bounds the work for content that keeps changing
  // its height, and ends the jumps to the top.
  if (gAdjustmentCounter >= 5) return;
  ++gAdjustmentCounter;
  // Here the banner's real frame is added, where didFinishLoad computes its height from the view's
  // width.
  setHeadHeight(height + roundWebView()->roundHeaderView()->frame().size.height);
  // The header has just changed its size, so the table goes back to the top, where the banner is
  // in view.
  tableView()->setContentOffset({0, 0});
}
