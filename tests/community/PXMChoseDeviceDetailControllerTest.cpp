// The article and post page against the sandbox and its static article pages: the page as the
// table's header with the comment section under it, the share button and its text, what links
// do, the comment count after comments sent here and from the all-comments screen, a failed
// page load, and the page opened by name.

#include "community/PXMChoseDeviceDetailController.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "account/PXMLogAndRegViewController.h"
#include "app/base/PXMBaseNavigationController.h"
#include "app/base/PXMBuiltInSafariViewController.h"
#include "app/base/PXMScreenRegistry.h"
#include "app/base/UIViewController+PXMAnimation.h"
#include "app/controls/PXMDetailSectionHeaderView.h"
#include "app/feedback/LoadingClass.h"
#include "community/PXMAllCommentController.h"
#include "community/PXMInputTableViewCell.h"
#include "community/PXMShareDeviceModel.h"
#include "community/PXMShareListModel.h"
#include "kit/core/Text.h"
#include "kit/render/Image.h"
#include "kit/services/PageText.h"
#include "kit/testing/ScriptedHttpServer.h"
#include "kit/testing/Snapshot.h"
#include "kit/ui/BarItems.h"
#include "kit/ui/Button.h"
#include "kit/ui/Keyboard.h"
#include "kit/ui/NavigationBar.h"
#include "kit/ui/ProgressView.h"
#include "kit/ui/TextField.h"
#include "kit/web/WebBand.h"
#include "records/PXMChoseDeviceModel.h"
#include "records/PXMSendCommentModel.h"
#include "tests/community/CommunityScreenSupport.h"
#include "tests/support/SelfStoppingPages.h"
#include "tests/support/WebPageDriver.h"
#include "tools/api-sandbox/ApiSandbox.h"

namespace {

using community_test::CommunityScreenTest;
using kit::testing::ScriptedHttpServer;
using Page = PXMChoseDeviceDetailController;

// The web engine runs in processes of its own: waits are generous.
constexpr double kWebTimeout = 60;

// The long paragraph of static/articles/vr-links.html.
const char* kLinksParagraph =
    "瞳距调好之后，先从画面静止、节奏缓慢的风景片开始，每次观看十分钟左右就摘下头显休息一会儿。"
    "感觉头晕时立刻停止，坐下来看看远处，不要强撑。多数人适应一周后，晕动症状会明显减轻，之后就可"
    "以尝试节奏更快的内容了。";

std::string firstUnits(const std::string& text, size_t units) {
  return kit::fromUtf16(kit::toUtf16(text).substr(0, units));
}

// Records how screens are pushed.
class RecordingNavigation : public PXMBaseNavigationController {
 public:
  using PXMBaseNavigationController::PXMBaseNavigationController;
  std::vector<std::pair<std::shared_ptr<kit::ViewController>, bool>> pushes;
  void pushViewController(const std::shared_ptr<kit::ViewController>& controller,
                          bool animated) override {
    pushes.emplace_back(controller, animated);
    PXMBaseNavigationController::pushViewController(controller, animated);
  }
};

class ArticlePageTest : public CommunityScreenTest {
 protected:
  void SetUp() override {
    CommunityScreenTest::SetUp();
    if (HasFatalFailure()) return;
    first_ = std::make_shared<PXMBaseViewController>();
    navigation_ = std::make_shared<RecordingNavigation>(first_);
    show(navigation_);
    PXMScreenRegistry::shared().setSharePanel(
        [this](const kit::ShareItem& item, kit::ShareCompletion, kit::ViewController*) {
          shared_.push_back(item);
        });
  }
  void TearDown() override {
    page_.reset();
    navigation_.reset();
    CommunityScreenTest::TearDown();
  }

  std::string staticURL(const std::string& path) { return sandbox()->baseURL() + "static/" + path; }

  std::shared_ptr<PXMChoseDeviceModel> article(const std::string& id, const std::string& page,
                                               const std::string& count) {
    auto model = std::make_shared<PXMChoseDeviceModel>();
    model->setPost_id(id);
    model->setCate_id("5");
    model->setTitle("晕动症自救指南：第一次戴VR不再头晕");
    model->setPost_url(staticURL("articles/" + page));
    model->setImg_url(staticURL("posters/banner-1.png"));
    model->setComment_count(count);
    return model;
  }
  std::shared_ptr<PXMShareListModel> post88() {
    auto post = std::make_shared<PXMShareListModel>();
    post->setPost_id("88");
    post->setCate_id("5");
    post->setTitle("【资源】十部必看的3D电影合集");
    post->setPost_url(staticURL("posts/88.html"));
    post->setImg_url(staticURL("posters/banner-1.png"));
    post->setComment_count("10523");
    return post;
  }

  // Pushes `page` and waits for its web page and its first comments.
  void open(std::shared_ptr<Page> page, bool waitForLoad = true) {
    page_ = std::move(page);
    const size_t lists = requestsOf("comment/list").size();
    push(page_);
    ASSERT_TRUE(waitForRequests("comment/list", lists + 1));
    if (waitForLoad) {
      ASSERT_TRUE(waitLoaded());
    }
  }
  bool waitLoaded() {
    const bool done = driver().runUntil(
        [&] { return !page_->isLoading() && !page_->webView()->isLoading(); }, kWebTimeout);
    settleTransition();
    return done;
  }
  // Waits until the engine has drawn the page, then lets a few more display ticks pass for its
  // pictures (the engine's frames follow the display's ticks, which move with the clock).
  void waitDrawn() {
    EXPECT_TRUE(driver().runUntil(
        [&] {
          driver().advance(1.0 / 60);
          return page_->webView()->frameCount() > 0;
        },
        kWebTimeout));
    const uint64_t drawn = page_->webView()->frameCount();
    int ticks = 0;
    driver().runUntil(
        [&] {
          driver().advance(1.0 / 60);
          return ++ticks >= 60 && page_->webView()->frameCount() > drawn;
        },
        5);
    driver().advance(0.5);
  }
  // The article's page, driven through the window.
  test_support::WebPageDriver webPage() { return {*page_->webView(), kWebTimeout, &driver()}; }
  std::string eval(const std::string& script) { return webPage().eval(script); }
  // Taps the element `id` of the page, the table scrolled to bring it into view.
  void tapElement(const std::string& id) {
    ASSERT_TRUE(webPage().tap(id, page_->tableView()));
    driver().pump();
  }
  std::vector<int> leftTags() {
    std::vector<int> tags;
    for (const auto& item : page_->navigationItem().leftBarButtonItems())
      tags.push_back(item->customView() ? item->customView()->tag() : -1);
    return tags;
  }
  kit::Button* barButton(bool right, size_t index = 0) {
    if (right) {
      auto item = page_->navigationItem().rightBarButtonItem();
      return item ? dynamic_cast<kit::Button*>(item->customView().get()) : nullptr;
    }
    const auto& items = page_->navigationItem().leftBarButtonItems();
    return index < items.size() ? dynamic_cast<kit::Button*>(items[index]->customView().get())
                                : nullptr;
  }
  PXMInputTableViewCell* inputRow() {
    return dynamic_cast<PXMInputTableViewCell*>(
        page_->tableView()->cellForRow(kit::IndexPath{Page::kCommentSection, 0}).get());
  }
  PXMDetailSectionHeaderView* commentHeader() {
    return dynamic_cast<PXMDetailSectionHeaderView*>(
        page_->tableView()->headerViewForSection(Page::kCommentSection));
  }
  // Shows the comment section on screen.
  void scrollToComments() {
    kit::TableView* table = page_->tableView();
    table->setContentOffset({0, page_->webView()->frame().height() - 100}, false);
    driver().pump();
  }
  // Writes a comment in the comment bar (the user logged in) and sends it.
  void sendComment(PXMBaseViewController& screen, const std::function<kit::TextField*()>& field,
                   const std::string& text) {
    // The row is looked up again after the list has settled (a late reload makes a new one).
    settleTransition();
    ASSERT_TRUE(driver().tap(field()));
    settleTransition();
    ASSERT_TRUE(screen.inputTextFiled() && screen.inputTextFiled()->isFirstResponder())
        << "field first responder " << field()->isFirstResponder() << " clicked "
        << page_->textFiledClick() << " keyboard " << kit::Keyboard::shared().isVisible();
    driver().type(text);
    const size_t sent = requestsOf("comment/add").size();
    const size_t lists = requestsOf("comment/list").size();
    ASSERT_TRUE(driver().tapText(PXMBaseViewController::kSendTitle));
    ASSERT_TRUE(waitForRequests("comment/add", sent + 1));
    ASSERT_TRUE(waitForRequests("comment/list", lists + 1));
    settleTransition();
  }

  std::shared_ptr<RecordingNavigation> navigation_;
  std::shared_ptr<Page> page_;
  std::vector<kit::ShareItem> shared_;
};

// An article: its page as the header at its full height, the input row with the count, the
// first ten of its 25 comments, the header's count button, the orange share icon; the loading
// bar sits on the navigation bar, fills and fades. A post gets the other share icon and asks
// for its own comments; an article without comments shows the empty row.
TEST_F(ArticlePageTest, ShowsThePageAsHeaderAboveTheCommentSection) {
  logOut();
  open(Page::choseDeviceDetailControllerWithModel(article("211", "vr-links.html", "25")));
  const nlohmann::json keys = requestsOf("comment/list")[0].params.value_or(nlohmann::json());
  EXPECT_EQ(keys["type"], "3");
  EXPECT_EQ(keys["cate_id"], "5");
  EXPECT_EQ(keys["item_id"], "211");
  EXPECT_EQ(keys["page"], 1);
  EXPECT_EQ(page_->sendCommentModel()->type(), PXMSendCommentModel::kTypeArticle);
  EXPECT_EQ(page_->shareModel()->title(), "晕动症自救指南：第一次戴VR不再头晕");
  EXPECT_EQ(page_->shareModel()->shareUrlStr(), staticURL("articles/vr-links.html"));

  EXPECT_EQ(page_->tableView()->tableHeaderView(), page_->webView());
  EXPECT_GT(page_->webView()->frame().height(), 400);
  EXPECT_DOUBLE_EQ(page_->webView()->frame().height(), page_->webView()->contentHeight());
  EXPECT_EQ(page_->tableView()->frame(), (kit::Rect{0, 64, 375, 667 - 64}));
  EXPECT_EQ(page_->commentArrayM().size(), 25u);
  EXPECT_EQ(page_->tableView()->numberOfRows(Page::kCommentSection), 11);
  EXPECT_EQ(page_->tableView()->numberOfRows(Page::kTopSection), 0);
  EXPECT_EQ(leftTags(), std::vector<int>{Page::kBackButtonTag});
  ASSERT_NE(barButton(true), nullptr);
  EXPECT_EQ(barButton(true)->imageForState(kit::ControlState::Normal),
            kit::Image::named(Page::kShareImageName));
  EXPECT_EQ(barButton(false)->titleForState(kit::ControlState::Normal), "详情");

  driver().advance(1);
  kit::ProgressView* bar = page_->progressView();
  EXPECT_EQ(bar->superview(), static_cast<kit::View*>(&navigation_->navigationBar()));
  EXPECT_EQ(page_->progressTimer(), nullptr);
  EXPECT_EQ(bar->progress(), 1.0);
  EXPECT_TRUE(bar->isHidden()) << "faded out after the load";

  waitDrawn();
  kit::testing::writeScreenSnapshot(*window_, "article-page");
  scrollToComments();
  ASSERT_NE(inputRow(), nullptr);
  EXPECT_EQ(inputRow()->inputTextField()->placeholder(), "  已有25条评论,快来评论吧！");
  EXPECT_DOUBLE_EQ(inputRow()->frame().height(), Page::kInputRowHeight);
  ASSERT_NE(commentHeader(), nullptr);
  EXPECT_EQ(commentHeader()->commentCount(), "25");
  EXPECT_TRUE(driver().containsText("25条评论"));
  driver().advance(1);
  kit::testing::writeScreenSnapshot(*window_, "article-page-comments");

  // The header's button opens every comment of the article.
  const size_t lists = requestsOf("comment/list").size();
  commentHeader()->commentBtnClick();
  settleTransition();
  auto* all = topAs<PXMAllCommentController>(*navigation_);
  ASSERT_NE(all, nullptr);
  EXPECT_EQ(all->choseDetailModel(), page_->model());
  EXPECT_EQ(all->commentCount(), "25");
  ASSERT_TRUE(waitForRequests("comment/list", lists + 1));
  navigation_->popViewControllerAnimated(false);
  settleTransition();

  navigation_->popViewControllerAnimated(false);
  settleTransition();
  open(Page::choseDeviceDetailControllerWithShareListModel(post88()));
  const nlohmann::json postKeys =
      requestsOf("comment/list").back().params.value_or(nlohmann::json());
  EXPECT_EQ(postKeys["type"], "4");
  EXPECT_EQ(postKeys["item_id"], "88");
  EXPECT_EQ(barButton(true)->imageForState(kit::ControlState::Normal),
            kit::Image::named(Page::kPostShareImageName));
  EXPECT_EQ(page_->comment_count(), "1.1万");
  EXPECT_EQ(page_->commentArrayM().size(), 4u);
  waitDrawn();
  kit::testing::writeScreenSnapshot(*window_, "post-page");

  navigation_->popViewControllerAnimated(false);
  settleTransition();
  open(Page::choseDeviceDetailControllerWithModel(article("215", "panorama.html", "0")));
  EXPECT_TRUE(page_->commentArrayM().empty());
  EXPECT_EQ(page_->tableView()->numberOfRows(Page::kCommentSection), 2);
  scrollToComments();
  EXPECT_EQ(inputRow()->inputTextField()->placeholder(), "  已有0条评论,快来评论吧！");
  auto* empty = page_->tableView()->cellForRow(kit::IndexPath{Page::kCommentSection, 1}).get();
  ASSERT_NE(empty, nullptr);
  EXPECT_DOUBLE_EQ(empty->frame().height(), Page::kEmptyRowHeight);
}

// Once its web page is drawn and the loading bar has faded, the article left alone draws
// nothing and wakes nothing, its web view included.
// A long article heads the page whole (as high as the page) and shows to its end, the engine
// drawing the band of it on screen; the comment section follows its end.
TEST_F(ArticlePageTest, ALongArticleShowsToItsEndAndTheCommentsUnderIt) {
  auto record = article("211", "vr-links.html", "25");
  record->setPost_url(staticURL("devices/device-17-long.html?px=12000"));
  open(Page::choseDeviceDetailControllerWithModel(record));
  kit::WebView* web = page_->webView();
  const double height = web->contentHeight();
  EXPECT_GT(height, 12000);
  EXPECT_DOUBLE_EQ(web->frame().height(), height);
  EXPECT_LE(std::stod(eval("String(window.innerHeight)")),
            kit::WebView::bandHeight() + kit::WebBand::kMarkStrip)
      << "the engine's view is no higher than its band";
  auto shows = [&](double y) {
    return webPage().scrolledShows(*page_->tableView(), {2, y}, test_support::WebPageDriver::isVivid);
  };
  EXPECT_TRUE(shows(100)) << "the page's top";
  EXPECT_TRUE(shows(height - 150)) << "its end";
  scrollToComments();
  ASSERT_NE(commentHeader(), nullptr);
  EXPECT_TRUE(driver().isVisible(commentHeader()));
  EXPECT_TRUE(driver().containsText("25条评论"));
}

TEST_F(ArticlePageTest, ThePageAtRestDrawsNothing) {
  open(Page::choseDeviceDetailControllerWithModel(article("211", "vr-links.html", "25")));
  waitDrawn();
  ASSERT_TRUE(driver().runUntil(
      [&] {
        driver().advance(1.0 / 60);
        return !kit::WebView::isAnyShownViewLoading();
      },
      kWebTimeout));
  settleLoads(1);
  driver().clearOfTicks(5);  // the status bar's clock stays as it is, the caches' trims do not come
  const kit::testing::UIDriver::Idle idle = driver().idle(5);
  EXPECT_EQ(idle.frames, 0);
  EXPECT_EQ(idle.timers, 0u);
}

// Share: nothing while the page loads; afterwards the page's text is fetched off the main thread
// (taps meanwhile ignored) and the panel opens once with the record's title, the text, the
// page's address and the picture.
TEST_F(ArticlePageTest, ShareWaitsForTheLoadThenOpensThePanelWithThePagesText) {
  // The page's first reply is held until the taps while loading are done, and the text fetch's
  // until the tap during the fetch is done (a fetch answered at once could end inside the tap).
  std::ifstream file(VRV_SANDBOX_STATIC_DIR "/articles/vr-links.html", std::ios::binary);
  const std::string html{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  ASSERT_FALSE(html.empty());
  ScriptedHttpServer web;
  auto held = kit::testing::ScriptedReply::text(200, html, "text/html; charset=utf-8");
  held.action = kit::testing::ScriptedReply::Action::Stall;
  held.partialBody = 0;
  held.gate = std::make_shared<kit::testing::ReplyGate>();
  web.enqueue("GET", "/vr-links.html", held);
  auto fetch = held;
  fetch.gate = std::make_shared<kit::testing::ReplyGate>();
  web.enqueue("GET", "/vr-links.html", fetch);
  web.serveFile("/vr-links.html", html, false, "text/html; charset=utf-8");
  auto model = article("211", "vr-links.html", "25");
  model->setPost_url(web.url("/vr-links.html"));

  open(Page::choseDeviceDetailControllerWithModel(model), false);
  ASSERT_TRUE(page_->isLoading());
  ASSERT_TRUE(driver().tap(barButton(true)));
  EXPECT_FALSE(page_->isFetchingShareText());
  held.gate->open();
  ASSERT_TRUE(waitLoaded());
  EXPECT_TRUE(shared_.empty());

  ASSERT_TRUE(driver().tap(barButton(true)));
  EXPECT_TRUE(page_->isFetchingShareText());
  page_->handleShareButtonClick(nullptr);
  fetch.gate->open();
  ASSERT_TRUE(driver().runUntil([&] { return !shared_.empty(); }, 10));
  driver().pump();
  ASSERT_EQ(shared_.size(), 1u);
  EXPECT_FALSE(page_->isFetchingShareText());
  EXPECT_EQ(shared_[0].title, "晕动症自救指南：第一次戴VR不再头晕");
  // A 9-character first paragraph: the text after it up to character 100.
  EXPECT_EQ(shared_[0].text, firstUnits(kLinksParagraph, 90));
  EXPECT_EQ(shared_[0].url, web.url("/vr-links.html"));
  EXPECT_EQ(shared_[0].imageURL, staticURL("posters/banner-1.png"));
}

// A clicked link to another site pushes the in-app browser without animation, whose close comes
// back here at once; a mailto link does nothing and a javascript link runs its script in the
// page, as in any browser; a link into the API server loads here, shown from its top, and brings
// "关闭"; "详情" walks back through the page, then leaves.
TEST_F(ArticlePageTest, LinksOpenTheBrowserLoadInPlaceOrDoNothing) {
  ScriptedHttpServer other;
  other.serveFile(
      "/news.html",
      "<html><head><meta charset=\"utf-8\"><title>外站</title></head><body>外站报道</body>"
      "</html>",
      false, "text/html; charset=utf-8");
  open(Page::choseDeviceDetailControllerWithModel(article("211", "vr-links.html", "25")));
  const std::string articleURL = staticURL("articles/vr-links.html");
  const double articleHeight = page_->webView()->frame().height();
  EXPECT_EQ(eval("document.getElementById('foreign').href='" + other.url("/news.html") + "';1"),
            "1");
  const size_t pushes = navigation_->pushes.size();

  tapElement("foreign");
  ASSERT_TRUE(driver().runUntil([&] { return navigation_->pushes.size() > pushes; }, kWebTimeout));
  auto* browser = screenAs<PXMBuiltInSafariViewController>(navigation_->pushes.back().first.get(),
                                                           "the pushed screen");
  ASSERT_NE(browser, nullptr);
  EXPECT_FALSE(navigation_->pushes.back().second) << "pushed without animation";
  EXPECT_EQ(browser->urlStr(), other.url("/news.html"));
  settleTransition();
  EXPECT_EQ(page_->webView()->url(), articleURL) << "the article stays";
  browser->popViewController();
  settleTransition();
  EXPECT_EQ(navigation_->topViewController(), page_.get());

  for (const char* id : {"mail", "script"}) {
    tapElement(id);
    driver().advance(0.5);
    EXPECT_TRUE(kit::testing::httpBarrier());
    driver().pump();
    EXPECT_EQ(page_->webView()->url(), articleURL) << id;
    EXPECT_EQ(navigation_->topViewController(), page_.get()) << id;
  }
  EXPECT_TRUE(driver().runUntil([&] { return eval("document.title") == "x"; }, kWebTimeout))
      << "the javascript: link ran";
  EXPECT_EQ(leftTags(), std::vector<int>{Page::kBackButtonTag});

  // The list scrolled down the article: the page loaded in place is shown from its top.
  page_->tableView()->setContentOffset({0, 200}, false);
  driver().pump();
  tapElement("inside");
  EXPECT_GT(page_->tableView()->contentOffset().y, 0);
  ASSERT_TRUE(driver().runUntil(
      [&] {
        return page_->webView()->url() == staticURL("articles/vr-guide.html") &&
               !page_->webView()->isLoading();
      },
      kWebTimeout));
  settleTransition();
  EXPECT_EQ(navigation_->topViewController(), page_.get());
  EXPECT_EQ(page_->tableView()->contentOffset().y, -page_->tableView()->contentInset().top);
  // The header takes the height of the page loaded in place, shorter than the article: no gap
  // is left between its end and the comments.
  const double pageHeight =
      std::stod(eval("String(document.documentElement.getBoundingClientRect().height)"));
  EXPECT_LT(page_->webView()->frame().height(), articleHeight);
  EXPECT_NEAR(page_->webView()->frame().height(), pageHeight, 1);
  EXPECT_EQ(leftTags(), (std::vector<int>{Page::kBackButtonTag, Page::kCloseButtonTag}));
  EXPECT_TRUE(driver().containsText("关闭"));

  ASSERT_TRUE(driver().tap(barButton(false, 0)));
  ASSERT_TRUE(driver().runUntil(
      [&] { return page_->webView()->url() == articleURL && !page_->webView()->isLoading(); },
      kWebTimeout));
  settleTransition();
  EXPECT_EQ(leftTags(), std::vector<int>{Page::kBackButtonTag});
  EXPECT_EQ(navigation_->viewControllers().size(), 2u);
  ASSERT_TRUE(driver().tap(barButton(false, 0)));
  settleTransition();
  EXPECT_EQ(navigation_->viewControllers().size(), 1u);
}

// A link the article's script clicks by itself, with no tap, pushes no browser however often it
// clicks: it is the page's own navigation, and loads in the page.
TEST_F(ArticlePageTest, ALinkThePagesScriptClicksPushesNoScreen) {
  ScriptedHttpServer other;
  other.serveFile("/news.html",
                  "<html><head><meta charset=\"utf-8\"><title>外站</title></head><body>外站报道</body></html>",
                  false, "text/html; charset=utf-8");
  open(Page::choseDeviceDetailControllerWithModel(article("211", "vr-links.html", "25")));
  const size_t pushes = navigation_->pushes.size();
  EXPECT_EQ(eval("var a=document.getElementById('foreign');a.href='" + other.url("/news.html") +
                 "';var n=0;var t=setInterval(function(){a.click();if(++n>=5)clearInterval(t);},100);1"),
            "1");
  ASSERT_TRUE(driver().runUntil(
      [&] {
        return (page_->webView()->title() == "外站" && !page_->webView()->isLoading()) ||
               navigation_->pushes.size() > pushes;
      },
      kWebTimeout));
  settleTransition();
  EXPECT_EQ(navigation_->pushes.size(), pushes);
  EXPECT_EQ(navigation_->topViewController(), page_.get());
  EXPECT_EQ(page_->webView()->url(), other.url("/news.html"));
}

// The input row while logged out presents the login screen. A comment sent here raises the
// count once; one sent from the all-comments screen opened here raises it once more; coming
// back without commenting changes nothing.
TEST_F(ArticlePageTest, EachCommentSentRaisesTheCountOnce) {
  logOut();
  open(Page::choseDeviceDetailControllerWithModel(article("211", "vr-links.html", "25")));
  scrollToComments();
  ASSERT_NE(inputRow(), nullptr);
  ASSERT_TRUE(driver().tap(inputRow()->inputTextField()));
  settleTransition();
  EXPECT_NE(presentedTopAs<PXMLogAndRegViewController>(*page_), nullptr);
  page_->dismissViewController(false);
  settleTransition();
  kit::Keyboard::shared().reset();
  driver().pump();
  EXPECT_TRUE(requestsOf("comment/add").empty());

  logInWithAvatar();
  scrollToComments();
  sendComment(
      *page_,
      [&] {
        scrollToComments();
        return inputRow()->inputTextField();
      },
      "调瞳距真的有用");
  const nlohmann::json sent = requestsOf("comment/add")[0].params.value_or(nlohmann::json());
  EXPECT_EQ(sent["type"], 3);
  EXPECT_EQ(sent["star"], 0);
  EXPECT_EQ(sent["item_id"], "211");
  EXPECT_EQ(sent["page"], 0);
  EXPECT_EQ(page_->comment_count(), "26");
  scrollToComments();
  EXPECT_EQ(inputRow()->inputTextField()->placeholder(), "  已有26条评论,快来评论吧！");
  EXPECT_EQ(commentHeader()->commentCount(), "26");

  // Into the all-comments screen and back without a comment: the count stays.
  commentHeader()->commentBtnClick();
  settleTransition();
  auto* all = topAs<PXMAllCommentController>(*navigation_);
  ASSERT_NE(all, nullptr);
  ASSERT_TRUE(waitForRequests("comment/list", requestsOf("comment/list").size()));
  navigation_->popViewControllerAnimated(false);
  settleTransition();
  EXPECT_EQ(page_->comment_count(), "26");

  commentHeader()->commentBtnClick();
  settleTransition();
  all = topAs<PXMAllCommentController>(*navigation_);
  ASSERT_NE(all, nullptr);
  // The loading shade takes every touch until the first page of comments has come back and
  // the shade has faded out (on the clock).
  ASSERT_TRUE(driver().runUntil(
      [&] {
        driver().advance(0.05);
        auto shade = UIViewController_PXMAnimation::animation_shadeView(*all);
        return !shade || !shade->superview();
      },
      10));
  settleTransition();
  sendComment(
      *all, [&] { return all->inputTextField(); }, "收藏了");
  ASSERT_TRUE(driver().runUntil([&] { return page_->comment_count() == "27"; }, 10));
  driver().advance(1);
  EXPECT_EQ(page_->comment_count(), "27");
  navigation_->popViewControllerAnimated(false);
  settleTransition();
  EXPECT_EQ(page_->comment_count(), "27");
  EXPECT_EQ(commentHeader()->commentCount(), "27");
}

// A page that cannot load: the no-network view covers the page; its retry loads comments and
// page again; neither the failure, the retry nor the success raises the count.
TEST_F(ArticlePageTest, FailedLoadShowsTheNoNetworkViewAndRetryReloadsBoth) {
  ScriptedHttpServer web;
  web.enqueue("GET", "/flaky.html", kit::testing::ScriptedReply::drop());
  web.serveFile("/flaky.html",
                "<html><head><meta charset=\"utf-8\"><title>t</title></head><body><h1>标题</h1>"
                "<p>恢复之后的正文</p></body></html>",
                false, "text/html; charset=utf-8");
  auto model = article("211", "vr-links.html", "25");
  model->setPost_url(web.url("/flaky.html"));
  open(Page::choseDeviceDetailControllerWithModel(model), false);
  ASSERT_TRUE(driver().runUntil([&] { return noNetworkShown(*page_); }, kWebTimeout));
  settleTransition();
  EXPECT_TRUE(page_->isLoading()) << "sharing stays off";
  // Whether the bar items may be rebuilt after the failure depends on whether the page had
  // appeared first (its appearance allows them again), which the engine's timing decides.
  EXPECT_EQ(page_->comment_count(), "25");
  kit::testing::writeScreenSnapshot(*window_, "article-page-failed");

  ASSERT_TRUE(tapRetry(*page_));
  ASSERT_TRUE(waitForRequests("comment/list", 2));
  ASSERT_TRUE(waitLoaded());
  EXPECT_FALSE(noNetworkShown(*page_));
  EXPECT_EQ(eval("document.body.innerText.indexOf('恢复之后的正文') >= 0"), "true");
  EXPECT_EQ(page_->comment_count(), "25");
  EXPECT_EQ(requestsOf("comment/list").size(), 2u);
}

// A hostile page never leaves the article loading: one whose HTML stops half-way with the
// connection held, or drips a byte a second, ends in the no-network view with its "重新加载"
// once the time a load may take is up (real time, here a short one: the screen tests' manual
// clock has no part in it); one that redirects to a local file or an app's scheme at once.
TEST_F(ArticlePageTest, AHostilePageEndsInTheFailedStateWithItsRetry) {
  // The pages that time out have a short limit; the redirects fail at once, and keep the usual
  // one (on a busy machine the engine may send a request more than a short limit after taking
  // its load).
  struct Limit {
    const double usual = kit::WebView::loadTimeout();
    ~Limit() { kit::WebView::setLoadTimeout(usual); }
  } limit;
  ScriptedHttpServer web;
  const std::string html = "<html><head><meta charset=\"utf-8\"><title>t</title></head><body>" +
                           std::string(300, ' ') + "<p>正文</p></body></html>";
  kit::testing::ScriptedReply held = kit::testing::ScriptedReply::text(200, html, "text/html; charset=utf-8");
  held.action = kit::testing::ScriptedReply::Action::Stall;
  held.partialBody = html.size() / 2;
  kit::testing::ScriptedReply drip = kit::testing::ScriptedReply::text(200, html, "text/html; charset=utf-8");
  drip.bytesPerSecond = 1;
  web.setDefault("GET", "/held.html", held);
  web.setDefault("GET", "/drip.html", drip);
  web.setDefault("GET", "/passwd.html", kit::testing::ScriptedReply::redirect(302, "file:///etc/passwd"));
  web.setDefault("GET", "/app.html", kit::testing::ScriptedReply::redirect(302, "weixin://dl/x"));
  struct Case {
    const char* path;
    bool timesOut;
  };
  const Case cases[] = {{"/held.html", true}, {"/drip.html", true}, {"/passwd.html", false}, {"/app.html", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    kit::WebView::setLoadTimeout(c.timesOut ? 3 : limit.usual);
    auto model = article("211", "vr-links.html", "25");
    model->setPost_url(web.url(c.path));
    const size_t asked = web.requestCount();
    const auto opened = std::chrono::steady_clock::now();
    open(Page::choseDeviceDetailControllerWithModel(model), false);
    ASSERT_TRUE(driver().runUntil([&] { return web.requestCount() > asked; }, kWebTimeout));
    ASSERT_TRUE(driver().runUntil([&] { return noNetworkShown(*page_); }, kWebTimeout));
    if (c.timesOut) {
      EXPECT_GE(std::chrono::duration<double>(std::chrono::steady_clock::now() - opened).count(),
                kit::WebView::loadTimeout())
          << "failed before its time";
    }
    EXPECT_FALSE(page_->webView()->isLoading());
    EXPECT_TRUE(driver().containsText(PXMNoNetworkView::kRetryTitle)) << "the retry is on screen";
    navigation_->popViewControllerAnimated(false);
    settleTransition();
  }
}

// An article page whose own script stops its load (window.stop()), while it comes or once it has
// come, ends the screen's loading: the page shows, without the loading cover, the running bar or
// the no-network view.
TEST_F(ArticlePageTest, AWebPageThatStopsItsOwnLoadShowsWithoutTheLoadingCover) {
  ScriptedHttpServer web;
  for (const std::string& path : test_support::serveSelfStoppingPages(web)) {
    SCOPED_TRACE(path);
    auto model = article("211", "vr-links.html", "25");
    model->setPost_url(web.url(path));
    open(Page::choseDeviceDetailControllerWithModel(model), false);
    ASSERT_TRUE(driver().runUntil(
        [&] {
          return !page_->webView()->isLoading() && !page_->progressTimer() &&
                 !driver().containsText(LoadingClass::kLoadingText);
        },
        kWebTimeout))
        << driver().dump();
    EXPECT_FALSE(noNetworkShown(*page_));
    EXPECT_EQ(eval(test_support::kReadShownText), test_support::kShownBeforeTheStop);
    navigation_->popViewControllerAnimated(false);
    settleTransition();
  }
}

// Once the article has shown, no cover comes over it again: a page whose script goes on to another
// address (that answers only later), during its own load or once it has loaded, shows, and the
// next load goes on under the loading bar alone.
TEST_F(ArticlePageTest, APageThatShowedIsNeverCoveredAgain) {
  struct Limit {
    double usual = kit::WebView::loadTimeout();
    ~Limit() { kit::WebView::setLoadTimeout(usual); }
  } limit;
  // Long enough that a load that waited for the next address would not end within the test.
  kit::WebView::setLoadTimeout(10 * kWebTimeout);
  ScriptedHttpServer web;
  web.setDefault("GET", "/later.html", kit::testing::ScriptedReply::stall());
  web.setDefault("GET", "/held.png", kit::testing::ScriptedReply::stall());
  // Its picture never comes: the page has not finished loading when its script goes on.
  web.serveFile("/during.html",
                "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>t</title></head><body>"
                "<p id=\"p\">文章正文</p><img src=\"held.png\"><script>setTimeout(function(){"
                "location.href='later.html';},0);</script></body></html>",
                false, "text/html; charset=utf-8");
  web.serveFile("/after.html",
                "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>t</title></head><body>"
                "<p id=\"p\">文章正文</p><script>window.onload=function(){setTimeout(function(){"
                "location.href='later.html';},0);};</script></body></html>",
                false, "text/html; charset=utf-8");
  for (const char* path : {"/during.html", "/after.html"}) {
    SCOPED_TRACE(path);
    web.clearRequests();
    auto model = article("212", "vr-links.html", "3");
    model->setPost_url(web.url(path));
    open(Page::choseDeviceDetailControllerWithModel(model), false);
    const auto asked = [&] {
      const auto all = web.requests();
      return std::any_of(all.begin(), all.end(), [](const auto& r) { return r.path == "/later.html"; });
    };
    // The next load has begun (the engine sent its request, and the page heard of its start: the
    // bar runs) while the article's text is shown.
    ASSERT_TRUE(driver().runUntil(
        [&] { return asked() && page_->progressTimer() && !driver().containsText(LoadingClass::kLoadingText); },
        kWebTimeout))
        << driver().dump();
    EXPECT_EQ(eval("document.getElementById('p').textContent"), "文章正文");
    driver().pump();
    EXPECT_FALSE(driver().containsText(LoadingClass::kLoadingText)) << driver().dump();
    EXPECT_FALSE(noNetworkShown(*page_));
    navigation_->popViewControllerAnimated(false);
    settleTransition();
  }
}

// Opened by name with the record's id alone, the page finds the record in its list (an
// article in the hot-article list, on its second page too; a post in the posts list).
TEST_F(ArticlePageTest, OpensByNameWithTheRecordsId) {
  struct Case {
    const char* name;
    PXMScreenArgs args;
    std::string postUrl, count, commentType;
  } cases[] = {
      {"article", {{{"id", kit::Value(int64_t(211))}}}, "articles/vr-links.html", "25", "3"},
      {"article on page 2", {{{"id", kit::Value("240")}}}, "articles/vr-links.html", "33", "3"},
      {"post",
       {{{"id", kit::Value("88")}, {"type", kit::Value(int64_t(4))}}},
       "posts/88.html",
       "1.1万",
       "4"},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto page = madeAs<Page>("PXMChoseDeviceDetailController", c.args);
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(
        PXMScreenRegistry::shared().isKindOfClass(*page, PXMScreenNames::kChoseDeviceDetail));
    page_ = page;
    push(page_);
    ASSERT_TRUE(driver().runUntil(
        [&] { return page_->post_url() && !page_->isLoading() && !page_->webView()->isLoading(); },
        kWebTimeout));
    settleTransition();
    EXPECT_EQ(page_->post_url(), staticURL(c.postUrl));
    EXPECT_EQ(page_->comment_count(), c.count);
    EXPECT_EQ(page_->sendCommentModel()->type(), std::stoi(c.commentType));
    EXPECT_EQ(requestsOf("comment/list").back().params.value_or(nlohmann::json())["type"],
              c.commentType);
    navigation_->popViewControllerAnimated(false);
    settleTransition();
  }
}

// The share text from a page's plain text.
TEST(ArticlePageShareText, FollowsTheLineRules) {
  auto chars = [](size_t n, const char* unit = "字") {
    std::string s;
    for (size_t i = 0; i < n; ++i) s += unit;
    return s;
  };
  struct Case {
    const char* name;
    std::string page;
    std::string expected;
  } cases[] = {
      {"a title line and a paragraph of at most 100", "标题\n" + chars(100), chars(100)},
      {"no line break: the whole text", "只有一行", "只有一行"},
      {"a trailing line break only: the break", "标题\n", "\n"},
      {"a 30-character second line", "标题\n" + chars(30) + "\n" + chars(120), chars(30)},
      {"a 21-character second line", "标题\n" + chars(21) + "\n" + chars(120), chars(21)},
      {"a 10-character second line: the 89 after it", "标题\n" + chars(10) + "\n" + chars(120),
       chars(89)},
      {"a 20-character second line: the 79 after it", "标题\n" + chars(20) + "\n" + chars(120),
       chars(79)},
      {"over 100 without a further break", "标题\n" + chars(150), chars(150)},
      {"empty", "", ""},
      // A cut at 100 that would split a pair of UTF-16 units keeps the pair out.
      {"no split surrogate pair", "标题\n" + chars(10) + "\n" + chars(88) + chars(5, "😀"),
       chars(88)},
  };
  for (const Case& c : cases) EXPECT_EQ(Page::detailTextFromPageText(c.page), c.expected) << c.name;
}

// The share text of real pages, fetched: each rule on a static page of the sandbox; a page over
// the fetch's 2 MB cap and a server that never answers give the empty text.
TEST_F(ArticlePageTest, ShareTextOfFetchedPages) {
  ScriptedHttpServer web;
  web.serveFile(
      "/huge.html",
      "<html><body><h1>大</h1><p>" + std::string(5 * 1024 * 1024, 'a') + "</p></body></html>",
      false, "text/html; charset=utf-8");
  web.setDefault("GET", "/silent.html", kit::testing::ScriptedReply::stall());
  struct Case {
    std::string url;
    double timeout;
    size_t length;  // UTF-16 units of the share text, which has no line break
  } cases[] = {
      {staticURL("articles/share/title-paragraph.html"), 10, 60},  // the paragraph
      {staticURL("articles/share/one-line.html"), 10, 40},         // the whole text
      {staticURL("articles/share/second-line-30.html"), 10, 30},   // the long second line
      {staticURL("articles/share/second-line-10.html"), 10, 89},   // after the short one
      {web.url("/huge.html"), 10, 0},                              // over the 2 MB cap
      {web.url("/silent.html"), 0.5, 0},                           // no answer in time
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    auto model = article("1", "x.html", "0");
    model->setPost_url(c.url);
    auto page = Page::choseDeviceDetailControllerWithModel(model);
    std::optional<std::string> result;
    bool done = false;
    kit::PageTextOptions options;
    options.timeout = c.timeout;
    page->getDetailText(
        [&](std::optional<std::string> text) {
          result = std::move(text);
          done = true;
        },
        options);
    ASSERT_TRUE(driver().runUntil([&] { return done; }, 30));
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(kit::utf16Length(*result), c.length);
    EXPECT_EQ(result->find('\n'), std::string::npos);
  }
  // No record with an address: nullopt at once.
  auto none = Page::choseDeviceDetailControllerWithModel(std::make_shared<PXMChoseDeviceModel>());
  bool called = false;
  none->getDetailText([&](std::optional<std::string> text) {
    called = true;
    EXPECT_FALSE(text.has_value());
  });
  EXPECT_TRUE(called);
}

}  // namespace
