/*
 * Drives a two-section table whose header is a web page and whose second section shows the
 * comments on the same record. A factory sets at most one of model_, slideModel_ and listModel_,
 * and later code picks request keys, share fields and follow-on screens by testing which one is
 * there. loadData either searches a list for the record by id, and is called again once it is
 * found, or asks for the comments and the web page side by side. The web view's delegate calls
 * then size the header and lower the loading state, which the share button waits for. Network
 * replies reach the page through weak references, so a page that has gone drops them.
 */
#include "community/PXMChoseDeviceDetailController.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <utility>

#include "api/facade/PXMDBToNetManager.h"
#include "api/transport/PXMNetworkTools.h"
#include "app/base/PXMBuiltInSafariViewController.h"
#include "app/base/PXMEmptyTableViewCell.h"
#include "app/base/PXMScreenRegistry.h"
#include "app/base/UINavigationBar+Extension.h"
#include "app/base/UIViewController+PXMAnimation.h"
#include "app/base/UIViewController+RQStatistics.h"
#include "app/controls/PXMBackButton.h"
#include "app/controls/PXMDetailSectionHeaderView.h"
#include "app/feedback/LoadingClass.h"
#include "util/NSString+PlayCount.h"
#include "util/PXMLinkPolicy.h"
#include "community/PXMAllCommentController.h"
#include "community/PXMCommendTableCell.h"
#include "community/PXMInputTableViewCell.h"
#include "community/PXMShareDeviceModel.h"
#include "community/PXMShareListModel.h"
#include "kit/core/JsonMapper.h"
#include "kit/core/Text.h"
#include "kit/render/Image.h"
#include "kit/services/PageText.h"
#include "kit/ui/BarItems.h"
#include "kit/ui/Button.h"
#include "kit/ui/Label.h"
#include "kit/ui/NavigationBar.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/ProgressView.h"
#include "kit/ui/Screen.h"
#include "records/PXMChoseDeviceModel.h"
#include "records/PXMCommentModel.h"
#include "records/PXMSendCommentModel.h"
#include "records/PXMSlideShowListModel.h"

using json = nlohmann::json;
using Page = PXMChoseDeviceDetailController;

namespace {

constexpr double kShareButtonWidth = 100;
constexpr double kBarButtonSide = 44;

// An address relative to the API server (as `--open` may give it) made absolute.
std::optional<std::string> absoluteAddress(std::optional<std::string> url) {
  // A missing address stays missing, because the factory reads that as the sign that the record
  // must be looked up. Anything that contains "://" is returned unchanged.
  if (!url || url->find("://") != std::string::npos) return url;
  std::string base = PXMNetworkTools::shareNeworTools().baseURL();
  // Drops one of two meeting slashes: a base ending in "/" joined with "/a/1" ends in "/a/1", not
  // "//a/1".
  if (!url->empty() && url->front() == '/' && !base.empty() && base.back() == '/') base.pop_back();
  return base + *url;
}

// The UTF-16 index `index` moved off the low half of a surrogate pair (to the pair's start).
size_t pairStart(const std::u16string& text, size_t index) {
  // Both bounds are needed: index 0 has no unit before it, and an index equal to the size has no
  // unit at it, so each comes back unchanged. With a pair at units 4 and 5, index 5 gives 4 and
  // index 4 stays. A low half without a high half before it is not moved.
  if (index > 0 && index < text.size() && text[index] >= 0xDC00 && text[index] <= 0xDFFF &&
      text[index - 1] >= 0xD800 && text[index - 1] <= 0xDBFF)
    return index - 1;
  return index;
}

}  // namespace

// --- Factories ------------------------------------------------------------------------------

std::shared_ptr<Page> Page::choseDeviceDetailControllerWithModel(
    std::shared_ptr<PXMChoseDeviceModel> model) {
  auto page = std::make_shared<Page>();
  // The address and the count are copied out of the record because the page changes them on its
  // own: loadComments raises comment_count_ without touching the record. A null model still gives
  // a page, with no address and the count "0".
  if (model) {
    page->post_url_ = model->post_url();
    page->comment_count_ = model->comment_count();
  }
  page->model_ = std::move(model);
  return page;
}

std::shared_ptr<Page> Page::choseDeviceDetailControllerWithSlideModel(
    std::shared_ptr<PXMSlideShowListModel> model) {
  // The item's own id is its item_id; comments on it are read and sent as for an article, under
  // that id.
  auto page = std::make_shared<Page>();
  if (model) {
    page->post_url_ = model->post_url();
    page->comment_count_ = model->comment_count();
  }
  page->slideModel_ = std::move(model);
  return page;
}

std::shared_ptr<Page> Page::choseDeviceDetailControllerWithShareListModel(
    std::shared_ptr<PXMShareListModel> model) {
  auto page = std::make_shared<Page>();
  if (model) {
    page->post_url_ = model->post_url();
    page->comment_count_ = model->comment_count();
  }
  page->listModel_ = std::move(model);
  return page;
}

void Page::registerScreens(PXMScreenRegistry& registry) {
  registry.registerScreenClass<Page>(
      [](const PXMScreenArgs& args) -> std::shared_ptr<kit::ViewController> {
        const auto cateId = args.text(kArgCateId).value_or(kDefaultCateId);
        const auto postUrl = absoluteAddress(args.text(kArgPostUrl));
        std::shared_ptr<Page> page;
        // An "item_id" wins over "type" and "id". This branch returns early, so lookUpPending_
        // stays false: a slide-show item without an address is not searched for.
        if (auto item = args.text(kArgItemId)) {
          auto slide = std::make_shared<PXMSlideShowListModel>();
          slide->setItem_id(item);
          slide->setCate_id(cateId);
          slide->setTitle(args.text(kArgTitle));
          slide->setPost_url(postUrl);
          slide->setImg(args.text(kArgImgUrl));
          slide->setComment_count(args.text(kArgCommentCount));
          return choseDeviceDetailControllerWithSlideModel(slide);
        }
        // A missing "type" compares unequal to the text, so it falls through to the article
        // branch, as does any other value.
        if (args.text(kArgType) == std::to_string(PXMSendCommentModel::kTypePost)) {
          auto post = std::make_shared<PXMShareListModel>();
          post->setPost_id(args.text(kArgId));
          post->setCate_id(cateId);
          post->setTitle(args.text(kArgTitle));
          post->setPost_url(postUrl);
          post->setImg_url(args.text(kArgImgUrl));
          post->setComment_count(args.text(kArgCommentCount));
          page = choseDeviceDetailControllerWithShareListModel(post);
        } else {
          auto article = std::make_shared<PXMChoseDeviceModel>();
          article->setPost_id(args.text(kArgId));
          article->setCate_id(cateId);
          article->setTitle(args.text(kArgTitle));
          article->setPost_url(postUrl);
          article->setImg_url(args.text(kArgImgUrl));
          article->setComment_count(args.text(kArgCommentCount));
          page = choseDeviceDetailControllerWithModel(article);
        }
        // Searching needs an id to compare with and makes sense only without an address; with
        // neither, the page opens on what the arguments gave.
        page->lookUpPending_ = !postUrl && args.text(kArgId).has_value();
        return page;
      });
}

Page::PXMChoseDeviceDetailController() {
  setLoading(false);
}

Page::~PXMChoseDeviceDetailController() {
  // The views hold plain pointers to this page and are themselves shared, so a superview or other
  // holder may keep them alive longer than the page. Clearing the pointers stops them from calling
  // into a destroyed object. The members are tested directly because the accessors would create
  // the views here.
  if (webView_) webView_->setDelegate(nullptr);
  if (tableView_) {
    tableView_->setDataSource(nullptr);
    tableView_->setDelegate(nullptr);
  }
}

// --- Views ----------------------------------------------------------------------------------

kit::WebView* Page::webView() {
  if (!webView_) {
    // The width comes from the screen, so the web view can be made before the page's own view
    // exists.
    const double width = kit::Screen::main().bounds().size.width;
    webView_ = std::make_shared<kit::WebView>(kit::Rect{0, 0, width, kInitialWebHeight});
    webView_->setDelegate(this);
    webView_->setAllowsInlineMediaPlayback(true);
    webView_->setScrollEnabled(false);
    webView_->setBounces(false);
    webView_->setScalesPageToFit(false);
  }
  return webView_.get();
}

std::shared_ptr<kit::View> Page::headView() {
  // Called for its effect: it fills webView_, whose shared pointer is what the table header needs,
  // while the accessor hands out only a plain pointer.
  webView();
  return webView_;
}

kit::TableView* Page::tableView() {
  if (!tableView_) {
    // Before the page's view is loaded the screen's bounds stand in for it. The table starts
    // kTableTop down and is shorter by the same amount, so its bottom edge meets that of the
    // bounds, and the flexible mask lets it follow later size changes.
    kit::Rect bounds = isViewLoaded() ? view()->bounds() : kit::Screen::main().bounds();
    tableView_ = std::make_shared<kit::TableView>(
        kit::Rect{0, kTableTop, bounds.size.width, bounds.size.height - kTableTop},
        kit::TableViewStyle::Plain);
    tableView_->setAutoresizingMask(kit::Autoresizing::FlexibleWidth |
                                    kit::Autoresizing::FlexibleHeight);
    tableView_->setDataSource(this);
    tableView_->setDelegate(this);
    tableView_->setSeparatorStyle(kit::TableViewCellSeparatorStyle::None);
    tableView_->setShowsVerticalScrollIndicator(false);
  }
  return tableView_.get();
}

// --- Life cycle -----------------------------------------------------------------------------

void Page::prepareLoad() {
  statusBarLight_ = false;
  UIViewController_RQStatistics::setMobclick_name(*this, std::string(kPageName));
  // The comma expression creates the table when there is none and then yields the shared pointer,
  // since tableView() returns a plain one.
  view()->addSubview(tableView_ ? tableView_ : (tableView(), tableView_));
  applyRecordDefaults();
}

void Page::applyRecordDefaults() {
  // Builds what the comment bar sends and what is shared from the current record. It runs once in
  // prepareLoad and again after a lookup, because the found record replaces the one these two were
  // built from. Without a record, sendCommentModel_ is left as it was.
  if (model_) {
    sendCommentModel_ = PXMSendCommentModel::commentModelWith(PXMSendCommentModel::kTypeArticle,
                                                              model_->cate_id(), model_->post_id());
  } else if (slideModel_) {
    sendCommentModel_ = PXMSendCommentModel::commentModelWith(
        PXMSendCommentModel::kTypeArticle, slideModel_->cate_id(), slideModel_->item_id());
  } else if (listModel_) {
    sendCommentModel_ = PXMSendCommentModel::commentModelWith(
        PXMSendCommentModel::kTypePost, listModel_->cate_id(), listModel_->post_id());
  }
  shareModel_ = PXMShareDeviceModel::shareDeviceModelWithTitle(
      recordTitle(), kit::Image::named(kShareIconName), recordPostUrl());
}

void Page::viewWillAppear(bool animated) {
  PXMWebHeadedController::viewWillAppear(animated);
  if (kit::NavigationController* nav = navigationController())
    nav->setNavigationBarHidden(false, animated);
}

void Page::viewWillDisappear(bool animated) {
  // The bar fills and fades before the page leaves it.
  progressBarStopLoading();
  PXMWebHeadedController::viewWillDisappear(animated);
}

// --- Loading --------------------------------------------------------------------------------

void Page::loadData() {
  setLoading(true);
  if (!isUpdateComment()) UIViewController_PXMAnimation::showNetworkingLoadingAnimation(*this);
  // Nothing else is requested while the record is unknown. lookUpRecord clears the flag and calls
  // loadData again, which then passes this test.
  if (lookUpPending_) {
    lookUpRecord(1);
    return;
  }
  loadComments();
  std::optional<std::string> url = post_url_;
  if (!url && model_) url = model_->post_url();
  // After a comment was sent only the comments are fetched again and the web page stays as it is.
  // A missing or empty address also skips the web request, but not the comments.
  if (url && !url->empty() && !isUpdateComment()) webView()->loadRequest(*url);
}

void Page::lookUpRecord(int64_t pageIndex) {
  // Reads the list one page at a time: each reply is scanned, and the next page is asked for only
  // when this one came back without error, had items and did not hold the id. An error, an empty
  // page or the last allowed page ends the search.
  kit::Weak<Page> weak(this);
  auto found = [weak](PXMContent content, std::optional<kit::Error> error, int64_t pageIndex) {
    Page* self = weak.get();
    // The flag is tested as well as the page, because two searches can overlap when loadData runs
    // twice. Once one has found the record, late replies of the other must not replace it or load
    // again.
    if (!self || !self->lookUpPending_) return;
    const bool empty = !content || !content->is_array() || content->empty();
    if (!error && !empty) {
      // The flag is set only on pages made with model_ or listModel_, so without model_ the other
      // one is there to read.
      const std::string wanted = self->model_ ? self->model_->post_id().value_or("")
                                              : self->listModel_->post_id().value_or("");
      for (const json& item : *content) {
        // Only a post_id that is a JSON string can match. Items that are not objects, lack the key
        // or hold a number are passed over, as reading them as text would throw.
        const json* id = item.is_object() && item.contains("post_id") ? &item["post_id"] : nullptr;
        if (!id || !id->is_string() || id->get<std::string>() != wanted) continue;
        if (self->model_) {
          // The list's record takes the place of the one made from the arguments, so a title or
          // count given there is dropped along with it.
          self->model_ = PXMChoseDeviceModel::fromJson(item);
          self->post_url_ = self->model_->post_url();
          self->comment_count_ = self->model_->comment_count();
        } else {
          self->listModel_ = PXMShareListModel::fromJson(item);
          self->post_url_ = self->listModel_->post_url();
          self->comment_count_ = self->listModel_->comment_count();
        }
        // Must come before loadData, which would otherwise start the search again from page 1.
        self->lookUpPending_ = false;
        self->applyRecordDefaults();
        self->configNavItem();
        self->loadData();
        return;
      }
      // With a limit of 10, the reply for page 9 asks for page 10, and the reply for page 10 falls
      // through to the error state.
      if (pageIndex < kLookupPages) {
        self->lookUpRecord(pageIndex + 1);
        return;
      }
    }
    UIViewController_PXMAnimation::endNetworkingAnimationError(*self, true);
  };
  const json params = {{"cate_id", kDefaultCateId}, {"page", pageIndex}};
  auto completion = [found, pageIndex](PXMContent content, std::optional<kit::Error> error) {
    found(std::move(content), std::move(error), pageIndex);
  };
  if (listModel_) {
    PXMDBToNetManager::shareList(params, completion);
  } else {
    PXMDBToNetManager::getNomarlArticalList(params, completion);
  }
}

void Page::reloadComments() {
  // loadComments takes this over at once and sets it back to 0. Two comments sent in quick
  // succession therefore make two requests that raise the count by one each, not one that raises
  // it by two.
  ++pendingCountRaises_;
  loadComments();
}

void Page::loadComments() {
  json params = json::object();
  // Fills the request for the first page of comments; an absent category or id is left out instead
  // of being sent empty.
  auto keys = [&](const char* type, const std::optional<std::string>& cate,
                  const std::optional<std::string>& item) {
    params = {{"type", type}, {"page", 1}};
    if (cate) params["cate_id"] = *cate;
    if (item) params["item_id"] = *item;
  };
  if (model_) {
    keys("3", model_->cate_id(), model_->post_id());
  } else if (slideModel_) {
    keys("3", slideModel_->cate_id(), slideModel_->item_id());
  } else if (listModel_) {
    keys("4", listModel_->cate_id(), listModel_->post_id());
  }
  // The comments sent so far are counted by this reply, whatever it brings.
  const int raises = std::exchange(pendingCountRaises_, 0);
  kit::Weak<Page> weak(this);
  PXMDBToNetManager::getCommonList(
      params, [weak, raises](PXMContent content, std::optional<kit::Error> error) {
        Page* self = weak.get();
        if (!self) return;
        // On an error the earlier comments stay in the table.
        if (!error) self->commentArrayM_ = PXMListOf<PXMCommentModel>(content);
        // The raise is added to the count as it stands when the reply arrives, so overlapping
        // replies add up: "12" with one raise becomes "13". Text that isNumber turns down is left
        // unchanged.
        if (raises > 0 && NSString_PlayCount::isNumber(self->comment_count_)) {
          self->comment_count_ = std::to_string(kit::integerValue(self->comment_count_) + raises);
        }
        // Tests the member, not tableView(), which would create a table just to reload it. Only
        // the comment section is reloaded.
        if (self->tableView_ && self->isViewLoaded())
          self->tableView_->reloadSections({kCommentSection}, kit::TableViewRowAnimation::None);
      });
}

// --- Table ----------------------------------------------------------------------------------

int Page::numberOfRows(kit::TableView*, int section) {
  // The top section has no rows, so cells and row heights are asked for comment rows alone and can
  // be passed straight on.
  return section == kCommentSection ? commentRowCount() : 0;
}

std::shared_ptr<kit::TableViewCell> Page::cellForRow(kit::TableView* table,
                                                     kit::IndexPath indexPath) {
  return commentCell(table, indexPath);
}

void Page::configCommentInput(PXMInputTableViewCell& cell) {
  // Called back by commentRows_ when it sets up the entry row. Without a record the cell is left
  // untouched.
  if (model_) {
    cell.setChoseDeviceModel(model_);
  } else if (slideModel_) {
    cell.setSlideModel(slideModel_);
  } else if (listModel_) {
    cell.setShareListModel(listModel_);
  }
}

std::shared_ptr<kit::View> Page::viewForHeader(kit::TableView* table, int section) {
  return section == kCommentSection ? commentHeader(table) : nullptr;
}

double Page::heightForHeader(kit::TableView*, int section) {
  return section == kCommentSection ? kCommentHeaderHeight : kHiddenHeight;
}

double Page::heightForFooter(kit::TableView*, int section) {
  // The top section shows nothing but this footer, a gap of 10 points between the web page and the
  // comments.
  return section == kTopSection ? kTopSectionFooterHeight : kHiddenHeight;
}

double Page::heightForRow(kit::TableView*, kit::IndexPath indexPath) {
  return commentRowHeight(indexPath);
}

void Page::openAllComments() {
  std::shared_ptr<PXMAllCommentController> all;
  if (model_) {
    all = PXMAllCommentController::allCommentControllerWithModel(model_);
  } else if (slideModel_) {
    all = PXMAllCommentController::allCommentControllerWithSlideModel(slideModel_);
  } else if (listModel_) {
    all = PXMAllCommentController::allCommentControllerWithShareListModel(listModel_);
  } else {
    return;
  }
  // The all-comments screen lives shorter than the page under it on the stack; the block holds
  // the page strongly as long as that screen keeps it.
  auto self = std::static_pointer_cast<Page>(shared_from_this());
  all->setReloadCommentBlock([self] { self->reloadComments(); });
  // Passes the page's own count, which includes the raises so far, not the one stored in the
  // record.
  all->setCommentCount(comment_count_);
  all->setHidesBottomBarWhenPushed(true);
  if (kit::NavigationController* nav = navigationController()) nav->pushViewController(all, true);
}

// --- Web view -------------------------------------------------------------------------------

bool Page::shouldStartLoad(kit::WebView*, const kit::WebRequest& request,
                           kit::WebViewNavigationType type) {
  // Only a link the user clicked may leave for the in-app browser; every other navigation to a
  // web address (a redirect, a script, the page's own loads) stays here.
  using PXMLinkPolicy::LinkAction;
  // Starts from refusal, so a navigation that neither branch below accepts, such as a script
  // opening an address that is not a web address, does nothing.
  LinkAction action = LinkAction::Refuse;
  if (type == kit::WebViewNavigationType::LinkClicked) {
    action =
        PXMLinkPolicy::actionForLink(request.url, PXMNetworkTools::shareNeworTools().baseURL());
  } else if (PXMLinkPolicy::parseWebAddress(request.url, nullptr)) {
    action = LinkAction::LoadInPlace;
  }
  switch (action) {
    case LinkAction::LoadInPlace:
      return true;
    case LinkAction::Refuse:
      return false;
    case LinkAction::OpenInBrowser: {
      auto browser = PXMBuiltInSafariViewController::safariViewControllerWithUrlStr(request.url);
      browser->setHidesBottomBarWhenPushed(true);
      if (kit::NavigationController* nav = navigationController())
        nav->pushViewController(browser, false);
      // The browser screen has taken the address; returning true would load it in this page as
      // well.
      return false;
    }
  }
  return false;
}

void Page::didStartLoad(kit::WebView* web) {
  // A page never measures shorter than the view that shows it: the next page is laid out in a
  // view as short as a fresh one, so that a shorter page loaded in place gives a shorter header.
  kit::Rect frame = web->frame();
  // After a page 2400 points high the frame goes back to 10 before a page of 600 is laid out. Left
  // at 2400, the new page would measure 2400 and leave 1800 blank points above the comments. The
  // first load already starts at 10 and needs no change.
  if (frame.size.height != kInitialWebHeight) {
    frame.size.height = kInitialWebHeight;
    web->setFrame(frame);
  }
  PXMWebHeadedController::didStartLoad(web);
  // The cover stands over the page until it first shows; once it has, the page's later loads (a
  // refresh, a script's, a link's) go on under the loading bar alone.
  if (!webPageShown_) UIViewController_PXMAnimation::showNetworkingLoadingAnimation(*this);
}

void Page::didFinishLoad(kit::WebView* web) {
  // Set once and not cleared again. The height below has a floor of 10, so a page that measures 0
  // still gets a header of 10, while one of 2400 gets 2400.
  webPageShown_ = true;
  // The whole article becomes the table's header.
  setHeadHeight(std::max(web->contentHeight(), kInitialWebHeight));
  PXMWebHeadedController::didFinishLoad(web);
  tableView()->reloadSections({kCommentSection}, kit::TableViewRowAnimation::None);
  // From here on a tap on the share button is accepted.
  setLoading(false);
}

// --- Bar items ------------------------------------------------------------------------------

void Page::configRightBarItems() {
  auto share = kit::make<kit::Button>(kit::Rect{0, 0, kShareButtonWidth, kBarButtonSide});
  share->setImage(kit::Image::named(listModel_ ? kPostShareImageName : kShareImageName),
                  kit::ControlState::Normal);
  // Puts the picture at the outer end of the 100 point wide button; the empty part to its left
  // still takes taps.
  share->setContentHorizontalAlignment(kit::ContentHorizontalAlignment::Right);
  share->addTarget(this, &Page::handleShareButtonClick, kit::ControlEvent::TouchUpInside);
  navigationItem().setRightBarButtonItem(kit::BarButtonItem::withCustomView(share));
}

// --- Share ----------------------------------------------------------------------------------

std::optional<std::string> Page::recordTitle() const {
  if (model_) return model_->title();
  if (slideModel_) return slideModel_->title();
  if (listModel_) return listModel_->title();
  return std::nullopt;
}

std::optional<std::string> Page::recordPostUrl() const {
  if (model_) return model_->post_url();
  if (slideModel_) return slideModel_->post_url();
  if (listModel_) return listModel_->post_url();
  return std::nullopt;
}

std::optional<std::string> Page::recordImage() const {
  if (model_) return model_->img_url();
  if (slideModel_) return slideModel_->img();
  if (listModel_) return listModel_->img_url();
  return std::nullopt;
}

void Page::handleShareButtonClick(kit::Button*) {
  if (isLoading() || fetchingShareText_) return;
  if (!model_ && !slideModel_ && !listModel_) return;
  // Set before the call, since getDetailText runs its completion at once when there is no address.
  // Set afterwards, the flag would stay up and the button would ignore further taps. While it is
  // up, a second tap cannot open a second panel.
  fetchingShareText_ = true;
  kit::Weak<Page> weak(this);
  getDetailText([weak](std::optional<std::string> text) {
    Page* self = weak.get();
    if (!self) return;
    self->fetchingShareText_ = false;
    // Fields the record lacks go to the panel as empty strings, as does a text that could not be
    // had.
    kit::ShareItem item{self->recordTitle().value_or(""), text.value_or(""),
                        self->recordPostUrl().value_or(""), self->recordImage().value_or("")};
    PXMScreenRegistry::shared().sharePanel()(
        item,
        [](bool, std::optional<std::string> message) {
          // A result without a message, whether shared or not, shows nothing.
          if (message) LoadingClass::shared().showContent(*message, 1);
        },
        self);
  });
}

void Page::getDetailText(std::function<void(std::optional<std::string>)> completion) {
  getDetailText(std::move(completion), kit::PageTextOptions{});
}

void Page::getDetailText(std::function<void(std::optional<std::string>)> completion,
                         const kit::PageTextOptions& options) {
  std::optional<std::string> url;
  // The record and its address are tested together, so the address is unset both when there is no
  // record and when the record has none.
  if (model_ && model_->post_url()) {
    url = model_->post_url();
  } else if (slideModel_ && slideModel_->post_url()) {
    url = slideModel_->post_url();
  } else if (listModel_ && listModel_->post_url()) {
    url = listModel_->post_url();
  }
  if (!url) {
    completion(std::nullopt);
    return;
  }
  kit::fetchPageText(
      *url,
      [completion = std::move(completion)](std::optional<std::string> text,
                                           std::optional<kit::Error>) {
        completion(text ? detailTextFromPageText(*text) : std::string());
      },
      options);
}

std::string Page::detailTextFromPageText(const std::string& pageText) {
  // Lengths and cuts are counted in UTF-16 units, not in the bytes of the input.
  const std::u16string s = kit::toUtf16(pageText);
  const size_t firstBreak = s.find(u'\n');
  // Text without a break is returned whole, even when it is longer than the limit.
  if (firstBreak == std::u16string::npos) return pageText;
  size_t start = firstBreak + 1;
  // When the only break is the last unit, start would be the size itself. For "Title" and a break,
  // size 6, start goes from 6 back to 5 and the result is the break alone.
  if (start >= s.size()) start = s.size() - 1;
  const std::u16string r = s.substr(pairStart(s, start));
  if (r.size() <= kShareTextLimit) return kit::fromUtf16(r);
  const size_t lineEnd = r.find(u'\n');
  // A single long line is not cut at 100; the limit applies only to the last case below.
  if (lineEnd == std::u16string::npos) return kit::fromUtf16(r);
  // A first line of 30 units is returned as those 30, and one of 300 as all 300. A line of exactly
  // 20 goes on to the cut below.
  if (lineEnd > kShareTextLineLimit) return kit::fromUtf16(r.substr(0, lineEnd));
  // Here r has more than 100 units and its first line at most 20, so end is 100, or 99 when unit
  // 100 is the low half of a pair. It lies beyond lineEnd + 1, at most 21, so the subtraction
  // below cannot wrap. A first line of 8 units gives units 9 to 99, 91 in all.
  const size_t end = pairStart(r, kShareTextLimit);
  return kit::fromUtf16(r.substr(lineEnd + 1, end - (lineEnd + 1)));
}
