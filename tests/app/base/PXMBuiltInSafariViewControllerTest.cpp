#include "app/base/PXMBuiltInSafariViewController.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/base/PXMBaseNavigationController.h"
#include "app/base/PXMScreenRegistry.h"
#include "app/base/UIViewController+PXMAnimation.h"
#include "app/base/UIViewController+RQStatistics.h"
#include "app/feedback/LoadingClass.h"
#include "app/feedback/PXMNoNetworkView.h"
#include "kit/core/RunLoop.h"
#include "kit/core/Text.h"
#include "kit/testing/ScriptedHttpServer.h"
#include "kit/testing/Snapshot.h"
#include "kit/ui/BarItems.h"
#include "kit/ui/Button.h"
#include "kit/ui/NavigationBar.h"
#include "kit/ui/Pasteboard.h"
#include "kit/ui/ProgressView.h"
#include "kit/web/WebView.h"
#include "records/RQDeviceShopModel.h"
#include "tests/support/FeatureScreenTest.h"
#include "tests/support/SelfStoppingPages.h"
#include "tests/support/WebPageDriver.h"
#include "util/PXMAdResourceModel.h"

namespace {

using Browser = PXMBuiltInSafariViewController;
using kit::testing::ScriptedHttpServer;

// The engine starts processes of its own: waits are generous.
constexpr double kTimeout = 60;

const char* kPage1 = R"(<!DOCTYPE html><html><head><meta charset="utf-8"><title>新品发布</title>
<style>body{margin:12px;font:18px sans-serif;background:#fff;color:#222} h1{color:#e55;font-size:26px}
a{font-size:26px}</style></head>
<body><h1>虚拟现实眼镜新品发布</h1><p>全新一代眼镜，沉浸式观影体验，轻巧舒适，适合长时间佩戴。</p>
<p><a id="bad" href="weixin://x">打开微信</a></p><p><a id="lnk" href="page2.html">查看详细参数</a></p></body></html>)";
const char* kPage2 =
    R"(<!DOCTYPE html><html><head><meta charset="utf-8"><title>详细参数</title></head>
<body><p>分辨率与视场角</p></body></html>)";

// Forwards the web view's events to the browser and records the navigation types asked.
class DelegateTap : public kit::Object, public kit::WebViewDelegate {
 public:
  explicit DelegateTap(Browser* browser) : browser_(browser) {}
  std::vector<int> types;
  int started = 0;
  int finished = 0;
  bool shouldStartLoad(kit::WebView* w, const kit::WebRequest& r,
                       kit::WebViewNavigationType type) override {
    types.push_back(int(type));
    return browser_->shouldStartLoad(w, r, type);
  }
  void didStartLoad(kit::WebView* w) override {
    ++started;
    browser_->didStartLoad(w);
  }
  void didEndLoad(kit::WebView* w, const kit::WebLoadEnd& end) override {
    if (end.finished) ++finished;
    ends.push_back(end.cause);
    browser_->didEndLoad(w, end);
    if (!end.finished && afterFailure) afterFailure(end.error);
  }
  // How each load ended.
  std::vector<kit::WebLoadEnd::Cause> ends;
  // Called after the browser heard each failure.
  std::function<void(const kit::Error&)> afterFailure;

 private:
  Browser* browser_;
};

// Records how the stack is left.
class RecordingNavigation : public PXMBaseNavigationController {
 public:
  using PXMBaseNavigationController::PXMBaseNavigationController;
  std::vector<bool> animatedPops;
  std::shared_ptr<kit::ViewController> popViewControllerAnimated(bool animated) override {
    animatedPops.push_back(animated);
    return PXMBaseNavigationController::popViewControllerAnimated(animated);
  }
};

class ArticlePage : public kit::ViewController {};

std::vector<int> leftTags(Browser& browser) {
  std::vector<int> tags;
  for (const auto& item : browser.navigationItem().leftBarButtonItems())
    tags.push_back(item->customView() ? item->customView()->tag() : -1);
  return tags;
}

kit::Button* leftButton(Browser& browser, size_t index) {
  const auto& items = browser.navigationItem().leftBarButtonItems();
  return index < items.size() ? dynamic_cast<kit::Button*>(items[index]->customView().get())
                              : nullptr;
}

class PXMBuiltInSafariViewControllerTest : public test_support::FeatureScreenTest {
 protected:
  void SetUp() override {
    FeatureScreenTest::SetUp();
    PXMScreenRegistry::shared().reset();
    server.serveFile("/index.html", kPage1, false, "text/html; charset=utf-8");
    server.serveFile("/page2.html", kPage2, false, "text/html; charset=utf-8");
    root = std::make_shared<kit::ViewController>();
    navigation = std::make_shared<RecordingNavigation>(root);
    show(navigation);
  }
  void TearDown() override {
    tap_.reset();
    browser.reset();
    navigation.reset();
    root.reset();
    kit::RunLoop::main().setTracking(false);
    FeatureScreenTest::TearDown();
  }

  // Pushes `screen` and lets the push settle; the web view's events then pass through tap_.
  void push(std::shared_ptr<Browser> screen) {
    browser = std::move(screen);
    tap_ = std::make_shared<DelegateTap>(browser.get());
    browser->webView()->setDelegate(tap_.get());
    navigation->pushViewController(browser, false);
    driver().advance(0.1);
  }
  bool waitFinished(int count) {
    return driver().runUntil([&] { return tap_->finished >= count; }, kTimeout);
  }
  // The browser's page, driven through the window.
  test_support::WebPageDriver page() { return {*browser->webView(), kTimeout, &driver()}; }
  void tapElement(const std::string& id) { ASSERT_TRUE(page().tap(id)); }
  // ArticlePage answers to the article page's name, as the real page will once registered.
  static void registerArticlePage() {
    PXMScreenRegistry::shared().registerClass<ArticlePage>();
    PXMScreenRegistry::shared().registerClass(
        PXMScreenNames::kChoseDeviceDetail,
        [](const kit::ViewController& c) { return dynamic_cast<const ArticlePage*>(&c) != nullptr; });
  }
  std::shared_ptr<PXMAdResourceModel> advert(const std::string& url) {
    auto ad = std::make_shared<PXMAdResourceModel>();
    ad->setID("7");
    ad->setTitle("新品发布");
    ad->setUrl(url);
    ad->setImg("http://127.0.0.1:9/a.png");
    return ad;
  }

  ScriptedHttpServer server;
  std::shared_ptr<kit::ViewController> root;
  std::shared_ptr<RecordingNavigation> navigation;
  std::shared_ptr<Browser> browser;
  std::shared_ptr<DelegateTap> tap_;
};

// What each factory shows: the title, the analytics name, the back button's title and whether
// there is a share button.
TEST_F(PXMBuiltInSafariViewControllerTest, EachFactoryShowsItsTitleBackTitleAndShare) {
  auto shop = std::make_shared<RQDeviceShopModel>();
  shop->setShop_name("官方商城");
  shop->setShop_url(server.url("/index.html"));
  struct Case {
    const char* name;
    std::shared_ptr<Browser> screen;
    std::string title, pageName, backTitle;
    bool share;
  } cases[] = {
      {"advert", Browser::safariViewControllerWithAdModel(advert(server.url("/index.html"))),
       "新品发布", "新品发布", "详情", true},
      {"address", Browser::safariViewControllerWithUrlStr(server.url("/index.html")), "", "",
       "返回", false},
      {"shop", Browser::safariViewControllerWithDeviceModel(shop), "官方商城", "官方商城", "返回",
       false},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    push(c.screen);
    ASSERT_TRUE(waitFinished(1));
    driver().advance(1);
    EXPECT_EQ(browser->title(), c.title);
    EXPECT_EQ(UIViewController_RQStatistics::mobclick_name(*browser), c.pageName);
    EXPECT_EQ(leftTags(*browser), std::vector<int>{Browser::kBackButtonTag});
    ASSERT_NE(leftButton(*browser, 0), nullptr);
    EXPECT_EQ(leftButton(*browser, 0)->titleForState(kit::ControlState::Normal).value_or(""),
              c.backTitle);
    EXPECT_EQ(browser->navigationItem().rightBarButtonItem() != nullptr, c.share);
    EXPECT_EQ(browser->webView()->title(), "新品发布");
    EXPECT_FALSE(navigation->navigationBar().isTranslucent());
    if (c.share) {
      // The page with its bar, once the page's heading (red) has been drawn (the engine's
      // frames follow the display's ticks, which move with the test's clock).
      ASSERT_TRUE(driver().runUntil(
          [&] {
            driver().advance(1.0 / 60);
            auto shot = kit::testing::renderSnapshot(*browser->webView());
            kit::Rect red = kit::testing::inkBounds(
                *shot, [](const kit::Color& px) { return px.r > 0.8 && px.g < 0.5 && px.b < 0.5; });
            return !red.isEmpty();
          },
          kTimeout));
      driver().advance(0.1);
      kit::testing::writeScreenSnapshot(*window_, "app_builtin_browser");
    }
    navigation->popViewControllerAnimated(false);
    driver().advance(0.5);
  }
}

// The factory the launch advertisement opens by name reads the record's fields; an address given
// by itself opens instead.
TEST_F(PXMBuiltInSafariViewControllerTest, RegisteredFactoryReadsTheAdvertisementArgument) {
  Browser::registerScreens(PXMScreenRegistry::shared());
  PXMScreenArgs args;
  args.values[kScreenArgAdModel] =
      kit::Value::dictionary({{"id", kit::Value("3")},
                              {"title", kit::Value("活动")},
                              {"url", kit::Value("http://127.0.0.1:9/x")}});
  auto screen = madeAs<Browser>(PXMScreenNames::kBuiltInSafari, args);
  ASSERT_NE(screen, nullptr);
  ASSERT_NE(screen->adResourceModel(), nullptr);
  EXPECT_EQ(screen->adResourceModel()->title(), "活动");
  EXPECT_EQ(screen->adResourceModel()->url(), "http://127.0.0.1:9/x");
  EXPECT_EQ(screen->adResourceModel()->img(), std::nullopt);
  EXPECT_TRUE(PXMScreenRegistry::shared().isKindOfClass(*screen, PXMScreenNames::kBuiltInSafari));

  // An address of its own ("--open PXMBuiltInSafariViewController?url=...") wins.
  args.values["url"] = kit::Value("http://127.0.0.1:9/own");
  auto own = madeAs<Browser>(PXMScreenNames::kBuiltInSafari, args);
  ASSERT_NE(own, nullptr);
  EXPECT_EQ(own->urlStr(), "http://127.0.0.1:9/own");
  EXPECT_EQ(own->adResourceModel(), nullptr);
}

// A tapped link is a user navigation: the back and close buttons appear, back walks the page
// history (the close button goes with it), and close leaves the screen.
TEST_F(PXMBuiltInSafariViewControllerTest, LinkAddsCloseBackWalksHistoryAndClosePops) {
  push(Browser::safariViewControllerWithUrlStr(server.url("/index.html")));
  ASSERT_TRUE(waitFinished(1));
  EXPECT_TRUE(browser->isLoading()) << "the first load stays marked until the user navigates";
  tap_->types.clear();

  tapElement("lnk");
  ASSERT_TRUE(waitFinished(2));
  EXPECT_EQ(tap_->types, std::vector<int>{int(kit::WebViewNavigationType::LinkClicked)});
  EXPECT_FALSE(browser->isLoading());
  EXPECT_EQ(leftTags(*browser),
            (std::vector<int>{Browser::kBackButtonTag, Browser::kCloseButtonTag}));
  EXPECT_EQ(leftButton(*browser, 1)->titleForState(kit::ControlState::Normal), "关闭");

  ASSERT_TRUE(driver().tap(leftButton(*browser, 0)));
  ASSERT_TRUE(waitFinished(3));
  EXPECT_EQ(browser->webView()->title(), "新品发布");
  EXPECT_EQ(leftTags(*browser), std::vector<int>{Browser::kBackButtonTag});
  EXPECT_EQ(navigation->viewControllers().size(), 2u);

  tapElement("lnk");
  ASSERT_TRUE(waitFinished(4));
  ASSERT_TRUE(driver().tap(leftButton(*browser, 1)));
  driver().advance(1);
  EXPECT_EQ(navigation->viewControllers().size(), 1u);
  EXPECT_EQ(navigation->animatedPops, std::vector<bool>{true});
}

// Once the page is drawn and the loading bar has faded, the browser left alone draws nothing
// and wakes nothing, its web view included.
TEST_F(PXMBuiltInSafariViewControllerTest, ThePageAtRestDrawsNothing) {
  push(Browser::safariViewControllerWithUrlStr(server.url("/index.html")));
  ASSERT_TRUE(waitFinished(1));
  ASSERT_TRUE(driver().runUntil(
      [&] {
        driver().advance(1.0 / 60);
        return !kit::WebView::isAnyShownViewLoading();
      },
      kTimeout));
  driver().advance(1);
  driver().clearOfTicks(5);  // the status bar's clock stays as it is, the caches' trims do not come
  const kit::testing::UIDriver::Idle idle = driver().idle(5);
  EXPECT_EQ(idle.frames, 0);
  EXPECT_EQ(idle.timers, 0u);
}

// Only the web's addresses and the empty page load; a custom scheme is refused, whether
// linked from the page or given to the browser.
TEST_F(PXMBuiltInSafariViewControllerTest, OnlyHttpHttpsAndAboutBlankLoad) {
  struct Case {
    const char* url;
    bool allowed;
  } cases[] = {{"http://127.0.0.1/a", true},   {"https://127.0.0.1/a", true},
               {"about:blank", true},          {"weixin://x", false},
               {"javascript:alert(1)", false}, {"file:///etc/passwd", false},
               {"about:config", false}};
  auto screen = Browser::safariViewControllerWithUrlStr("weixin://x");
  push(screen);
  EXPECT_EQ(browser->webView()->url(), "") << "a custom scheme is not loaded";
  EXPECT_TRUE(noNetworkShown(*browser)) << "the browser opened at one shows its error view";
  for (const auto& c : cases) {
    EXPECT_EQ(browser->shouldStartLoad(browser->webView(), {c.url},
                                       kit::WebViewNavigationType::LinkClicked),
              c.allowed)
        << c.url;
  }
  navigation->popViewControllerAnimated(false);
  driver().advance(0.5);

  push(Browser::safariViewControllerWithUrlStr(server.url("/index.html")));
  ASSERT_TRUE(waitFinished(1));
  tapElement("bad");
  ASSERT_TRUE(driver().runUntil([&] { return toast() == "无法打开此链接"; }, kTimeout))
      << "a tapped link the app cannot open says so";
  EXPECT_FALSE(noNetworkShown(*browser)) << "the page stays";
  tapElement("lnk");
  ASSERT_TRUE(waitFinished(2));
  EXPECT_EQ(browser->webView()->title(), "详细参数") << "the link after the refused one loads";
}

// Leaving the browser: back to an article or device detail page below it without animation,
// one screen back with animation otherwise.
TEST_F(PXMBuiltInSafariViewControllerTest, ClosingReturnsToAnArticlePageWithoutAnimation) {
  registerArticlePage();
  struct Case {
    const char* name;
    bool articleBelow;
    bool deeper;  // the article page is not the root
    size_t remaining;
    std::vector<bool> animatedPops;
  } cases[] = {
      {"article page at index 1", true, true, 2, {}},
      {"article page is the root", true, false, 1, {true}},
      {"plain page below", false, true, 2, {true}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto first = c.articleBelow && !c.deeper
                     ? std::shared_ptr<kit::ViewController>(std::make_shared<ArticlePage>())
                     : std::make_shared<kit::ViewController>();
    navigation = std::make_shared<RecordingNavigation>(first);
    show(navigation);
    if (c.deeper) {
      navigation->pushViewController(
          c.articleBelow ? std::shared_ptr<kit::ViewController>(std::make_shared<ArticlePage>())
                         : std::make_shared<kit::ViewController>(),
          false);
    }
    push(Browser::safariViewControllerWithUrlStr("about:blank"));
    browser->popViewController();
    driver().advance(1);
    EXPECT_EQ(navigation->viewControllers().size(), c.remaining);
    EXPECT_EQ(navigation->animatedPops, c.animatedPops);
  }
}

// The bar creeps forward on ticks of the progress timer (also while a scroll view is dragged),
// fast at first and slowly above 0.75, never reaching 0.95 while the page loads; when the load
// ends it fills and fades out after 0.3 s over 0.3 s.
TEST_F(PXMBuiltInSafariViewControllerTest, ProgressCreepsBelowTheCeilingThenFillsAndFades) {
  // The creep is followed for 50 s of clock time: the load may take longer than a load may.
  const double timeLimit = kit::WebView::loadTimeout();
  kit::WebView::setLoadTimeout(120);
  struct Restore {
    double seconds;
    ~Restore() { kit::WebView::setLoadTimeout(seconds); }
  } restore{timeLimit};
  server.setDefault("GET", "/slow.html", kit::testing::ScriptedReply::stall());
  push(Browser::safariViewControllerWithUrlStr(server.url("/slow.html")));
  // The engine reports the start of the load on its own: the server can see the request and
  // the view count as loading before that report restarts the bar.
  ASSERT_TRUE(driver().runUntil(
      [&] {
        return server.requestCount() >= 1 && browser->webView()->isLoading() && tap_->started >= 1;
      },
      kTimeout));
  ASSERT_NE(browser->progressTimer(), nullptr);
  EXPECT_FLOAT_EQ(browser->progressTimer()->timeInterval(), 1.0f / 60.0f);
  kit::ProgressView* bar = browser->progressView();
  EXPECT_EQ(bar->superview(), &navigation->navigationBar());
  double p0 = bar->progress();

  kit::RunLoop::main().setTracking(true);
  driver().advance(Browser::kProgressInterval);
  kit::RunLoop::main().setTracking(false);
  EXPECT_NEAR(bar->progress() - p0, 0.005 / (p0 + 0.2), 1e-6) << "one tick in the tracking mode";

  double last = bar->progress();
  bool slowStepSeen = false;
  for (int tick = 0; tick < 3000; ++tick) {
    driver().clock().advance(Browser::kProgressInterval);
    kit::RunLoop::main().drain();
    double now = bar->progress();
    ASSERT_LT(now, Browser::kProgressCeiling + 0.0006) << "tick " << tick;
    ASSERT_GE(now, last);
    if (last >= 0.75 && now > last) {
      EXPECT_NEAR(now - last, 0.0005, 1e-6);
      slowStepSeen = true;
    }
    last = now;
  }
  EXPECT_TRUE(slowStepSeen);
  EXPECT_GT(last, 0.94);

  browser->didFinishLoad(browser->webView());
  EXPECT_EQ(bar->progress(), 1.0);
  EXPECT_EQ(browser->progressTimer(), nullptr);
  driver().advance(0.28);
  EXPECT_NEAR(bar->presentationAlpha(), 1.0, 1e-6) << "the fade waits 0.3 s";
  driver().advance(0.17);
  EXPECT_GT(bar->presentationAlpha(), 0.05);
  EXPECT_LT(bar->presentationAlpha(), 0.95);
  driver().advance(0.2);
  EXPECT_TRUE(bar->isHidden());
  server.stop();
}

// The share text of a page: its first line (the page's title) dropped; of a long text, a long
// first line alone, or else what follows a short first line up to character 100.
TEST(PXMBuiltInSafariShareText, FollowsTheLineRules) {
  auto chinese = [](size_t n) {
    std::string s;
    for (size_t i = 0; i < n; ++i) s += "字";
    return s;
  };
  struct Case {
    const char* name;
    std::string page;
    std::string expected;
  } cases[] = {
      {"first line dropped", "网页标题\n正文第一段\n第二段", "正文第一段\n第二段"},
      {"no line feed keeps the last character", "只有一行", "行"},
      {"a line feed at the end keeps the last character", "标题\n", "\n"},
      {"empty", "", ""},
      {"long text, first line over 20 characters", "标题\n" + chinese(21) + "\n" + chinese(100),
       chinese(21)},
      {"long text, first line of 20 characters is cut at 100",
       "标题\n" + chinese(20) + "\n" + chinese(100), chinese(100 - 21)},
      {"long text without a second line feed is kept", "标题\n" + chinese(150), chinese(150)},
      {"text of 100 characters is kept", "标题\n" + chinese(10) + "\n" + chinese(89),
       chinese(10) + "\n" + chinese(89)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Browser::detailTextFromPageText(c.page), c.expected) << c.name;
  }
}

// Share: nothing during the first load; after a user navigation the page's text is fetched
// off the main thread and the panel opens once with it (taps meanwhile ignored); a page that
// cannot be fetched shares no text; the default panel's "复制链接" copies the address.
TEST_F(PXMBuiltInSafariViewControllerTest, ShareOpensThePanelWithThePagesText) {
  server.serveFile(
      "/share.html",
      "<html><head><meta charset=\"utf-8\"><title>t</title></head><body><h1>新品发布</h1>"
      "<p>沉浸式观影体验</p></body></html>",
      false, "text/html; charset=utf-8");
  std::vector<kit::ShareItem> shared;
  PXMScreenRegistry::shared().setSharePanel(
      [&](const kit::ShareItem& item, kit::ShareCompletion, kit::ViewController* presenter) {
        EXPECT_EQ(presenter, browser.get());
        shared.push_back(item);
      });
  push(Browser::safariViewControllerWithAdModel(advert(server.url("/index.html"))));
  ASSERT_TRUE(waitFinished(1));
  browser->handleShareButtonClick(nullptr);
  EXPECT_FALSE(browser->isFetchingShareText()) << "no share during the first load";

  tapElement("lnk");
  ASSERT_TRUE(waitFinished(2));
  browser->adResourceModel()->setUrl(server.url("/share.html"));
  browser->handleShareButtonClick(nullptr);
  EXPECT_TRUE(browser->isFetchingShareText());
  browser->handleShareButtonClick(nullptr);
  ASSERT_TRUE(driver().runUntil([&] { return !shared.empty(); }, kTimeout));
  driver().pump();
  ASSERT_EQ(shared.size(), 1u);
  EXPECT_EQ(shared[0].title, "新品发布");
  EXPECT_EQ(shared[0].text, "沉浸式观影体验");
  EXPECT_EQ(shared[0].url, server.url("/share.html"));
  EXPECT_EQ(shared[0].imageURL, "http://127.0.0.1:9/a.png");

  browser->adResourceModel()->setUrl(server.url("/missing.html"));
  browser->handleShareButtonClick(nullptr);
  ASSERT_TRUE(driver().runUntil([&] { return shared.size() == 2; }, kTimeout));
  EXPECT_EQ(shared[1].text, "");

  // The share sheet stands in for the panel.
  PXMScreenRegistry::shared().setSharePanel(nullptr);
  browser->adResourceModel()->setUrl(server.url("/share.html"));
  kit::Pasteboard::general().setString("before");
  browser->handleShareButtonClick(nullptr);
  ASSERT_TRUE(
      driver().runUntil([&] { return browser->presentedViewController() != nullptr; }, kTimeout));
  driver().advance(0.5);
  ASSERT_TRUE(driver().tapText("复制链接")) << driver().dump();
  driver().advance(0.5);
  EXPECT_EQ(kit::Pasteboard::general().string(), server.url("/share.html"));
}

// A failed load ends the shade with the no-network view and stops the bar, and the view stays:
// a dropped connection, and a closed port, which fails at once.
TEST_F(PXMBuiltInSafariViewControllerTest, FailedLoadShowsTheNoNetworkViewAndStopsTheBar) {
  std::string closed;
  {
    ScriptedHttpServer gone;
    closed = gone.url("/advert.html");
  }
  server.setDefault("GET", "/gone.html", kit::testing::ScriptedReply::drop());
  for (const std::string& url : {server.url("/gone.html"), closed}) {
    SCOPED_TRACE(url);
    push(Browser::safariViewControllerWithAdModel(advert(url)));
    ASSERT_TRUE(driver().runUntil([&] { return noNetworkShown(*browser); }, kTimeout));
    EXPECT_EQ(browser->progressTimer(), nullptr);
    EXPECT_EQ(browser->progressView()->progress(), 1.0);
    EXPECT_FALSE(browser->isCanConfigNavItem());
    driver().advance(1);
    EXPECT_TRUE(browser->progressView()->isHidden());
    EXPECT_TRUE(noNetworkShown(*browser)) << driver().dump();
    EXPECT_FALSE(browser->webView()->isShowingLoadingIndicator());
    EXPECT_FALSE(LoadingClass::shared().isShowingInView(
        UIViewController_PXMAnimation::animation_shadeView(*browser).get()));
    navigation->popViewControllerAnimated(false);
    driver().advance(0.1);
  }
}

// A page whose own script stops its load (window.stop()), while it comes or once it has come,
// ends the browser's loading: the page shows, without the loading shade, the running bar or the
// no-network view.
TEST_F(PXMBuiltInSafariViewControllerTest, APageThatStopsItsOwnLoadShowsWithoutTheLoadingShade) {
  for (const std::string& path : test_support::serveSelfStoppingPages(server)) {
    SCOPED_TRACE(path);
    push(Browser::safariViewControllerWithAdModel(advert(server.url(path))));
    ASSERT_TRUE(driver().runUntil(
        [&] {
          return !browser->webView()->isLoading() && !browser->progressTimer() &&
                 !driver().containsText(LoadingClass::kLoadingText);
        },
        kTimeout))
        << driver().dump();
    EXPECT_EQ(tap_->ends, std::vector<kit::WebLoadEnd::Cause>{kit::WebLoadEnd::Cause::PageStopped});
    EXPECT_FALSE(noNetworkShown(*browser));
    EXPECT_EQ(page().eval(test_support::kReadShownText), test_support::kShownBeforeTheStop);
    navigation->popViewControllerAnimated(false);
    driver().advance(0.1);
  }
}

// A page whose script goes on to another address while it loads (that address answering only
// later) shows: its load ends in what it shows, and the shade does not come back over it for the
// next one.
TEST_F(PXMBuiltInSafariViewControllerTest, APageThatGoesOnWhileItLoadsShowsWithoutTheShade) {
  struct Limit {
    double usual = kit::WebView::loadTimeout();
    ~Limit() { kit::WebView::setLoadTimeout(usual); }
  } limit;
  // Long enough that a load that waited for the next address would not end within the test.
  kit::WebView::setLoadTimeout(10 * kTimeout);
  server.setDefault("GET", "/later.html", kit::testing::ScriptedReply::stall());
  server.setDefault("GET", "/held.png", kit::testing::ScriptedReply::stall());
  // Its picture never comes: the page has not finished loading when its script goes on.
  server.serveFile("/going.html",
                   "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>t</title></head><body>"
                   "<p id=\"p\">广告正文</p><img src=\"held.png\"><script>setTimeout(function(){"
                   "location.href='later.html';},0);</script></body></html>",
                   false, "text/html; charset=utf-8");
  push(Browser::safariViewControllerWithAdModel(advert(server.url("/going.html"))));
  const auto asked = [&] {
    const auto all = server.requests();
    return std::any_of(all.begin(), all.end(), [](const auto& r) { return r.path == "/later.html"; });
  };
  ASSERT_TRUE(driver().runUntil(
      [&] { return asked() && browser->progressTimer() && !driver().containsText(LoadingClass::kLoadingText); },
      kTimeout))
      << driver().dump();
  EXPECT_EQ(page().eval("document.getElementById('p').textContent"), "广告正文");
  driver().pump();
  EXPECT_FALSE(driver().containsText(LoadingClass::kLoadingText)) << driver().dump();
  EXPECT_FALSE(noNetworkShown(*browser));
  EXPECT_EQ(tap_->ends, std::vector<kit::WebLoadEnd::Cause>{kit::WebLoadEnd::Cause::PageStopped});
}

// A load left for the next one is no failure: a tapped link whose page has not come yet, left
// with the back button (the browser's next ask: it ends as cancelled) or with another link (the
// page's own next load: it ends in the page shown), and the browser shows no no-network view over
// the page shown while the next load goes on, nor after it.
TEST_F(PXMBuiltInSafariViewControllerTest, LoadLeftForTheNextShowsNoFailure) {
  server.serveFile("/first.html",
                   R"(<html><body><a id="next" href="second.html" style="font-size:40px">next</a>
</body></html>)",
                   false, "text/html; charset=utf-8");
  server.serveFile("/second.html",
                   R"(<html><head><title>second</title></head><body>
<a id="slow" href="slow.html" style="font-size:40px">slow</a><br>
<a id="other" href="first.html" style="font-size:40px">first</a></body></html>)",
                   false, "text/html; charset=utf-8");
  // The page of the link never comes.
  server.setDefault("GET", "/slow.html", kit::testing::ScriptedReply::stall());
  struct Case {
    const char* name;
    std::function<void()> leave;
    kit::WebLoadEnd::Cause linkEnd;  // how the link's load ended
  };
  const std::vector<Case> cases{
      {"back button", [&] { ASSERT_TRUE(driver().tap(leftButton(*browser, 0))); },
       kit::WebLoadEnd::Cause::NextAsk},
      {"another link", [&] { tapElement("other"); }, kit::WebLoadEnd::Cause::PageStopped},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    push(Browser::safariViewControllerWithUrlStr(server.url("/first.html")));
    ASSERT_TRUE(waitFinished(1));
    tapElement("next");
    ASSERT_TRUE(waitFinished(2));
    ASSERT_EQ(browser->webView()->title(), "second");
    // Whether each failure was a cancellation, and whether the no-network view showed after it.
    std::vector<std::pair<bool, bool>> failures;
    tap_->afterFailure = [&](const kit::Error& e) {
      failures.emplace_back(kit::WebView::isCancellation(e), noNetworkShown(*browser));
    };
    const int started = tap_->started;
    tapElement("slow");
    ASSERT_TRUE(driver().runUntil([&] { return tap_->started > started; }, kTimeout));
    const size_t ends = tap_->ends.size();
    c.leave();
    // The link's load ended, then the next page's.
    ASSERT_TRUE(driver().runUntil([&] { return tap_->ends.size() >= ends + 2; }, kTimeout));
    driver().advance(0.5);
    EXPECT_EQ(tap_->ends[ends], c.linkEnd);
    EXPECT_EQ(tap_->ends.back(), kit::WebLoadEnd::Cause::Finished);
    EXPECT_EQ(failures.size(), c.linkEnd == kit::WebLoadEnd::Cause::NextAsk ? 1u : 0u);
    for (const auto& [cancellation, shown] : failures) {
      EXPECT_TRUE(cancellation);
      EXPECT_FALSE(shown) << "no failure shown while the next load goes on";
    }
    EXPECT_FALSE(noNetworkShown(*browser)) << driver().dump();
    EXPECT_EQ(browser->webView()->url(), server.url("/first.html"));
    tap_->afterFailure = nullptr;
    navigation->popViewControllerAnimated(false);
    driver().advance(0.1);
  }
}

// The shade and the bar follow the page's own load: after the page has loaded, a frame it adds
// (once or over time), a navigation its beforeunload handler keeps from beginning, and its own
// navigation answered with nothing (204) leave no cover over the page, nor a running bar; the
// page is not covered even for a moment (no shade is made again).
TEST_F(PXMBuiltInSafariViewControllerTest, AFrameOrANavigationThatNeverBeginsLeavesNoCover) {
  server.serveFile("/framing.html", R"html(<!DOCTYPE html><html><head><meta charset="utf-8"><title>框架页</title>
</head><body><p id="shown" style="font-size:40px">正文</p><script>
window.framesLoaded=0;
function addFrame(){var f=document.createElement('iframe');f.src='page2.html';
  f.onload=function(){window.framesLoaded++;};document.body.appendChild(f);}
window.onbeforeunload=function(e){if(!window.keep)return;e.preventDefault();e.returnValue='留下';return '留下';};
</script></body></html>)html",
                   false, "text/html; charset=utf-8");
  server.setDefault("GET", "/empty", kit::testing::ScriptedReply::text(204, "", "text/html"));
  struct Case {
    const char* name;
    std::function<void()> act;  // returns once what it began has come to rest
  };
  const std::vector<Case> cases{
      {"a frame added after the load",
       [&] {
         page().eval("addFrame()");
         ASSERT_TRUE(driver().runUntil([&] { return page().eval("String(framesLoaded)") == "1"; }, kTimeout));
       }},
      {"frames added over time",
       [&] {
         for (int n = 1; n <= 3; ++n) {
           page().eval("addFrame()");
           ASSERT_TRUE(driver().runUntil(
               [&] { return page().eval("String(framesLoaded)") == std::to_string(n); }, kTimeout));
         }
       }},
      {"a navigation the page's beforeunload handler keeps from beginning",
       [&] {
         tapElement("shown");  // a handler may keep the page only after the user has touched it
         page().eval("window.keep=true");
         const size_t asked = tap_->types.size();
         page().eval("location.href='page2.html'");
         ASSERT_TRUE(driver().runUntil([&] { return tap_->types.size() > asked; }, kTimeout));
         EXPECT_EQ(page().eval("document.title"), "框架页");
       }},
      {"the page's own navigation answered with nothing",
       [&] {
         const size_t ends = tap_->ends.size();
         page().eval("location.href='empty'");
         ASSERT_TRUE(driver().runUntil([&] { return tap_->ends.size() > ends; }, kTimeout));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    push(Browser::safariViewControllerWithUrlStr(server.url("/framing.html")));
    ASSERT_TRUE(waitFinished(1));
    ASSERT_TRUE(driver().runUntil([&] { return !driver().containsText(LoadingClass::kLoadingText); }, kTimeout));
    const auto shade = UIViewController_PXMAnimation::animation_shadeView(*browser);
    c.act();
    driver().advance(1);
    EXPECT_EQ(UIViewController_PXMAnimation::animation_shadeView(*browser), shade)
        << "the page was covered again";
    EXPECT_FALSE(driver().containsText(LoadingClass::kLoadingText)) << driver().dump();
    EXPECT_FALSE(LoadingClass::shared().isShowingInView(
        UIViewController_PXMAnimation::animation_shadeView(*browser).get()));
    EXPECT_EQ(browser->progressTimer(), nullptr) << "the bar is not running";
    EXPECT_FALSE(noNetworkShown(*browser));
    EXPECT_EQ(page().eval("document.title"), "框架页");
    navigation->popViewControllerAnimated(false);
    driver().advance(0.1);
  }
}

// A link that fails, or whose answer has nothing to show (an empty answer, whatever its status; a
// body its length promised that never came; a file; a page's HTML served as a picture), or that
// leads where no page is opened (a file of the machine, a page made of the address's own text),
// leaves the page shown as it was, with its history and its back and close buttons, and says so
// in a short toast.
TEST_F(PXMBuiltInSafariViewControllerTest, ALinkThatFailsLeavesThePageItsHistoryAndItsButtons) {
  std::string closed;
  {
    ScriptedHttpServer gone;
    closed = gone.url("/gone.html");
  }
  server.setDefault("GET", "/empty", kit::testing::ScriptedReply::text(204, "", "text/html"));
  server.serveFile("/file.bin", "data", false, "application/octet-stream");
  server.serveFile("/links.html",
                   "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>链接</title>"
                   "<style>a{display:block;font-size:40px;margin:20px 0}</style></head><body>"
                   "<a id=\"closed\" href=\"" + closed + "\">关闭的端口</a><a id=\"empty\" href=\"empty\">空白</a>"
                   "<a id=\"error\" href=\"error\">空的错误</a>"
                   "<a id=\"file\" href=\"file.bin\">文件</a><a id=\"cut\" href=\"cut\">断开</a>"
                   "<a id=\"png\" href=\"png\">假图</a><a id=\"local\" href=\"file:///etc/hostname\">本机文件</a>"
                   "<a id=\"data\" href=\"data:text/html,<b>x</b>\">文字页</a></body></html>",
                   false, "text/html; charset=utf-8");
  server.serveFile("/start.html",
                   "<html><body><a id=\"next\" href=\"links.html\" style=\"font-size:40px\">next</a></body></html>",
                   false, "text/html; charset=utf-8");
  struct Case {
    const char* link;
    const char* toast;
  };
  server.setDefault("GET", "/error", kit::testing::ScriptedReply::text(500, "", "text/html"));
  auto cut = kit::testing::ScriptedReply::text(200, "<html><body>" + std::string(4000, 'x') + "</body></html>", "text/html");
  cut.action = kit::testing::ScriptedReply::Action::Drop;
  cut.partialBody = 0;
  server.setDefault("GET", "/cut", cut);
  server.setDefault("GET", "/png", kit::testing::ScriptedReply::text(200, "<html><body>页</body></html>", "image/png"));
  for (const Case& c : {Case{"closed", "无法打开此链接"}, Case{"empty", "无法打开此链接"}, Case{"error", "无法打开此链接"},
                        Case{"file", "无法打开此链接"}, Case{"cut", "无法打开此链接"}, Case{"png", "无法打开此链接"},
                        Case{"local", "无法打开此链接"}, Case{"data", "无法打开此链接"}}) {
    SCOPED_TRACE(c.link);
    push(Browser::safariViewControllerWithUrlStr(server.url("/start.html")));
    ASSERT_TRUE(waitFinished(1));
    tapElement("next");
    ASSERT_TRUE(waitFinished(2));
    driver().advance(1);
    const size_t ends = tap_->ends.size();
    tapElement(c.link);
    ASSERT_TRUE(driver().runUntil([&] { return tap_->ends.size() > ends; }, kTimeout));
    driver().pump();
    EXPECT_EQ(toast(), c.toast);
    // An empty page the engine made of what came gives way to the page shown before.
    ASSERT_TRUE(driver().runUntil(
        [&] {
          return browser->webView()->url() == server.url("/links.html") && browser->webView()->title() == "链接" &&
                 !browser->webView()->isLoading();
        },
        kTimeout));
    driver().advance(1);
    EXPECT_FALSE(noNetworkShown(*browser)) << driver().dump();
    EXPECT_FALSE(driver().containsText(LoadingClass::kLoadingText));
    EXPECT_EQ(browser->progressTimer(), nullptr);
    EXPECT_EQ(browser->webView()->url(), server.url("/links.html"));
    EXPECT_EQ(page().eval("document.title"), "链接");
    EXPECT_TRUE(browser->isCanConfigNavItem());
    EXPECT_EQ(leftTags(*browser), (std::vector<int>{Browser::kBackButtonTag, Browser::kCloseButtonTag}));
    // The page's history: back walks to the page before.
    ASSERT_TRUE(driver().tap(leftButton(*browser, 0)));
    ASSERT_TRUE(driver().runUntil(
        [&] { return browser->webView()->url() == server.url("/start.html") && !browser->webView()->isLoading(); },
        kTimeout));
    navigation->popViewControllerAnimated(false);
    driver().advance(2);
  }
}

// A browser whose first address answers with nothing it can show (a file) does not blame the
// network: it leaves, and a short toast on the screen below says that the address cannot be
// opened.
TEST_F(PXMBuiltInSafariViewControllerTest, AFirstAddressWithNothingToShowClosesTheBrowserWithAToast) {
  server.serveFile("/file.bin", "data", false, "application/octet-stream");
  navigation->pushViewController(std::make_shared<kit::ViewController>(), false);
  driver().advance(0.1);
  push(Browser::safariViewControllerWithAdModel(advert(server.url("/file.bin"))));
  ASSERT_EQ(navigation->viewControllers().size(), 3u);
  ASSERT_TRUE(driver().runUntil([&] { return navigation->viewControllers().size() == 2; }, kTimeout))
      << driver().dump();
  driver().pump();
  EXPECT_EQ(toast(), "无法打开此链接");
  EXPECT_FALSE(driver().containsText(PXMNoNetworkView::kMessage)) << driver().dump();
}

}  // namespace

// A first address whose answer is empty, whatever its status (a server's 500 with no body), or
// whose body its length promised never came, shows the error view and its retry: no blank page.
TEST_F(PXMBuiltInSafariViewControllerTest, AFirstAddressThatAnswersNothingShowsTheErrorView) {
  server.setDefault("GET", "/empty", kit::testing::ScriptedReply::text(500, "", "text/html"));
  auto cut = kit::testing::ScriptedReply::text(200, "<html><body>" + std::string(4000, 'x') + "</body></html>", "text/html");
  cut.action = kit::testing::ScriptedReply::Action::Drop;
  cut.partialBody = 0;
  server.setDefault("GET", "/cut", cut);
  for (const char* path : {"/empty", "/cut"}) {
    SCOPED_TRACE(path);
    push(Browser::safariViewControllerWithUrlStr(server.url(path)));
    ASSERT_TRUE(driver().runUntil([&] { return noNetworkShown(*browser); }, kTimeout)) << driver().dump();
    EXPECT_EQ(navigation->topViewController(), browser.get()) << "the browser stays, with its retry";
    EXPECT_TRUE(driver().containsText(PXMNoNetworkView::kRetryTitle));
    navigation->popViewControllerAnimated(false);
    driver().advance(0.5);
  }
}

// The browser asks for no credentials: an address that answers 401 asking for them shows that
// answer's own page at once, as its page.
TEST_F(PXMBuiltInSafariViewControllerTest, AnAddressAskingForCredentialsShowsItsOwnPageAtOnce) {
  auto auth = kit::testing::ScriptedReply::text(
      401, "<html><head><meta charset=\"utf-8\"><title>需要登录</title></head><body>请先登录</body></html>", "text/html");
  auth.headers.push_back({"WWW-Authenticate", "Basic realm=\"shop\""});
  server.setDefault("GET", "/auth", auth);
  const auto asked = std::chrono::steady_clock::now();
  push(Browser::safariViewControllerWithUrlStr(server.url("/auth")));
  ASSERT_TRUE(waitFinished(1));
  EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - asked).count(),
            kit::WebView::loadTimeout() / 2)
      << "not at the load's limit";
  EXPECT_EQ(browser->webView()->title(), "需要登录");
  EXPECT_FALSE(noNetworkShown(*browser));
  driver().advance(1);
  EXPECT_FALSE(driver().containsText(LoadingClass::kLoadingText));
}

// The error view stands in the same place for every failure: also for an address the browser
// cannot open, which fails before the screen is placed under its bar.
TEST_F(PXMBuiltInSafariViewControllerTest, TheErrorViewStandsInOnePlaceForEveryFailure) {
  std::string closed;
  {
    ScriptedHttpServer gone;
    closed = gone.url("/gone.html");
  }
  server.setDefault("GET", "/empty", kit::testing::ScriptedReply::text(500, "", "text/html"));
  std::vector<kit::Rect> places;
  for (const std::string& url : {closed, std::string("weixin://dl/x"), std::string("foo:bar"), server.url("/empty")}) {
    SCOPED_TRACE(url);
    push(Browser::safariViewControllerWithUrlStr(url));
    ASSERT_TRUE(driver().runUntil([&] { return noNetworkShown(*browser); }, kTimeout)) << driver().dump();
    driver().advance(1);
    kit::Button* retry = noNetworkViewOf(*browser)->refreshButton();
    places.push_back(retry->convertRectTo(retry->bounds(), nullptr));
    EXPECT_TRUE(driver().isVisible(retry));
    navigation->popViewControllerAnimated(false);
    driver().advance(0.5);
  }
  for (const kit::Rect& place : places)
    EXPECT_EQ(place, places.front()) << place.origin.y << " against " << places.front().origin.y;
}

// A presented browser is dismissed; it returns at once (no animation) to an article or device
// detail page that presented it, and with the usual animation to any other screen. The
// presenting controller is the root-most one of the presenter's stack, so an article page
// counts only where it is that root (inside a navigation container the container presents).
TEST_F(PXMBuiltInSafariViewControllerTest, PresentedBrowserDismissesWithoutAnimationOverArticlePages) {
  registerArticlePage();
  struct Case {
    const char* name;
    bool articlePresents;
    bool inNavigation;
    bool goneAtOnce;
  } cases[] = {
      {"presented by an article page", true, false, true},
      {"presented by a plain page", false, false, false},
      {"presented from an article page inside a navigation container", true, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto presenter = c.articlePresents ? std::shared_ptr<kit::ViewController>(std::make_shared<ArticlePage>())
                                       : std::make_shared<kit::ViewController>();
    navigation = std::make_shared<RecordingNavigation>(std::make_shared<kit::ViewController>());
    if (c.inNavigation) {
      navigation->pushViewController(presenter, false);
      show(navigation);
    } else {
      show(presenter);
    }
    browser = Browser::safariViewControllerWithUrlStr("about:blank");
    presenter->presentViewController(browser, false);
    driver().advance(0.1);
    ASSERT_EQ(presenter->presentedViewController(), browser.get());

    browser->popViewController();
    EXPECT_EQ(presenter->presentedViewController() == nullptr, c.goneAtOnce);
    driver().advance(1);
    EXPECT_EQ(presenter->presentedViewController(), nullptr);
    EXPECT_TRUE(navigation->animatedPops.empty()) << "a presented browser never pops";
  }
}
