// The device detail page against the sandbox and its static device page: what it asks for and
// shows (pictured, while the page loads and once it has), the vote row's texts and votes (the
// login first, failures and abandoned logins put back), the shops, the links of the web page,
// comments, the loading bar on the manual clock, the header following the page, and the failed
// states.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "account/PXMLogAndRegViewController.h"
#include "api/facade/PXMDBToNetManager.h"
#include "app/base/PXMBuiltInSafariViewController.h"
#include "app/base/RQRoundWebView.h"
#include "app/controls/ImageAndTitleButton.h"
#include "app/controls/PXMDetailSectionHeaderView.h"
#include "app/feedback/LoadingClass.h"
#include "catalogue/PXMLinkMoreTableViewCell.h"
#include "catalogue/RQVideoHomeHeaderView.h"
#include "community/PXMAllCommentController.h"
#include "community/PXMInputTableViewCell.h"
#include "kit/core/Settings.h"
#include "kit/testing/ScriptedHttpServer.h"
#include "kit/testing/Snapshot.h"
#include "kit/ui/BarItems.h"
#include "kit/ui/Button.h"
#include "kit/ui/CollectionView.h"
#include "kit/ui/NavigationBar.h"
#include "kit/ui/ProgressView.h"
#include "kit/ui/TextField.h"
#include "kit/web/WebBand.h"
#include "kit/web/WebView.h"
#include "records/RQDeviceModel.h"
#include "records/RQDeviceShopModel.h"
#include "records/RQVRDeviceDetailModel.h"
#include "tests/support/SelfStoppingPages.h"
#include "tests/support/WebPageDriver.h"
#include "tests/topics/DevicePagesTestSupport.h"
#include "topics/RQDeviceLikeCell.h"
#include "topics/RQVRDeviceDetailController.h"

namespace {

using namespace device_test;
using Page = RQVRDeviceDetailController;
using kit::IndexPath;

class DeviceDetailTest : public DevicePagesTest {
 protected:
  void TearDown() override {
    page_.reset();
    DevicePagesTest::TearDown();
  }

  std::shared_ptr<RQDeviceModel> device(const std::string& id, const std::string& url,
                                        const std::string& cate = "3") {
    return RQDeviceModel::fromJson(
        {{"device_id", id}, {"device_name", "星际VR眼镜 S1"}, {"cate_id", cate}, {"url", url}});
  }
  std::string devicePage() const { return sandbox()->baseURL() + "static/devices/device-17.html"; }

  // Pushes the page for `record` and waits for its replies (not for the web page).
  Page& openDevice(std::shared_ptr<RQDeviceModel> record, std::optional<std::string> cate = "3") {
    page_ = Page::deviceDetailVCWithModel(std::move(record), std::move(cate));
    return open(page_);
  }
  kit::WebView* web() { return page_->roundWebView()->webView().get(); }
  // Until the web page has loaded (or failed) and the page has taken it in.
  bool waitForWeb() {
    bool ok = driver().runUntil([&] { return !web()->isLoading() && web()->contentHeight() > 0; },
                                kWebTimeout);
    settleLoads(0.5);
    // The engine draws its next frame once told the last is on screen, which the display link
    // does on the (manual) clock's ticks: tick until the page at the header's size is drawn.
    for (int i = 0; ok && i < 600; ++i) {
      if (pageDrawn()) break;
      const uint64_t frames = web()->frameCount();
      driver().advance(1.0 / 60);
      driver().runUntil([&] { return web()->frameCount() > frames; }, 0.05);
    }
    driver().pump();
    return ok;
  }
  // Whether the web view shows a frame of the page near its top and its bottom.
  bool pageDrawn() {
    auto shot = kit::testing::renderSnapshot(*web());
    const kit::Size size = web()->bounds().size;
    if (size.height < 20) return false;
    return kit::testing::pixelAt(*shot, {10, 10}).a > 0.5 &&
           kit::testing::pixelAt(*shot, {10, size.height - 10}).a > 0.5;
  }
  // The web page, driven through the window.
  test_support::WebPageDriver webPage() { return {*web(), kWebTimeout, &driver()}; }
  // Taps the element `id` of the web page, the table scrolled to bring it to the middle of the
  // screen (the page does not scroll itself).
  void tapElement(const std::string& id) {
    ASSERT_TRUE(webPage().tap(id, page_->tableView()));
  }
  RQDeviceLikeCell* voteRow() {
    return dynamic_cast<RQDeviceLikeCell*>(
        page_->tableView()->cellForRow(IndexPath::forRow(0, Page::kVoteSection)).get());
  }
  struct Counts {
    int64_t likes, dislikes;
    bool operator==(const Counts&) const = default;
  };
  Counts counts() {
    auto& d = page_->deviceDetailModel();
    return {d->like_count(), d->dislike_count()};
  }
  // Taps like (true) or dislike and lets the vote's reply arrive.
  void vote(bool like) {
    RQDeviceLikeCell* row = voteRow();
    ASSERT_NE(row, nullptr);
    ASSERT_TRUE(driver().tap(like ? row->goodButton() : row->badButton()));
    settleLoads(0.5);
  }
  // Leaves the presented login screen, logged in or not.
  void leaveLogin(bool loggedIn) {
    auto* login = presented<PXMLogAndRegViewController>();
    ASSERT_NE(login, nullptr);
    if (loggedIn) logIn();
    auto report = login->dismissBlock();
    ASSERT_TRUE(report);
    navigation_->dismissViewController(false);
    driver().pump();
    report(loggedIn);
    settleLoads(0.5);
  }

  std::shared_ptr<Page> page_;
};

TEST_F(DeviceDetailTest, ShowsBannerWebPageVotesShopsAndCommentsAndIsPictured) {
  page_ = Page::deviceDetailVCWithModel(device("17", devicePage()), "3");
  if (!navigation_) showStack();
  navigation_->pushViewController(page_, true);
  settleTransition(0.1);
  settleLoads(0.5);
  // The bar along the navigation bar while the page loads is checked on a page that never
  // arrives (TheLoadingBarCreepsOnTheManualClockWhileThePageLoads): this one is served at once,
  // and may have loaded before any check could look at the bar.
  ASSERT_TRUE(waitForWeb());
  auto details = paramsOf("device/detail");
  ASSERT_EQ(details.size(), 1u);
  EXPECT_EQ(details[0]["cate_id"], "3");
  EXPECT_EQ(details[0]["device_id"], "17");
  auto lists = paramsOf("comment/list");
  ASSERT_EQ(lists.size(), 1u);
  EXPECT_EQ(lists[0]["type"], "5");
  EXPECT_EQ(lists[0]["cate_id"], "3");
  EXPECT_EQ(lists[0]["item_id"], "17");
  EXPECT_EQ(lists[0]["page"], 1);
  EXPECT_EQ(page_->title(), "星际VR眼镜 S1");
  EXPECT_FALSE(shadeShown(*page_));

  // The header: the banner of the device's pictures over the whole web page.
  RQRoundWebView* header = page_->roundWebView();
  EXPECT_EQ(page_->tableView()->tableHeaderView(), header);
  auto* banner = dynamic_cast<RQVideoHomeHeaderView*>(header->roundHeaderView().get());
  ASSERT_NE(banner, nullptr);
  EXPECT_EQ(banner->roundImageSource().size(), 2u);
  EXPECT_NEAR(banner->frame().height(), 375 * 209.0 / 375, 1e-6);
  EXPECT_GT(web()->contentHeight(), 900);
  EXPECT_NEAR(header->frame().height(), web()->contentHeight() + 209, 1.01);
  EXPECT_EQ(web()->title(), "星际VR眼镜 S1");
  kit::ProgressView* bar = page_->progressView();
  EXPECT_TRUE(bar->isHidden() || bar->progress() == 1);

  kit::testing::writeScreenSnapshot(*window_, "device_detail");

  // The vote row, the shops and the comments.
  kit::TableView* table = page_->tableView();
  ASSERT_EQ(table->numberOfSections(), 3);
  EXPECT_EQ(table->numberOfRows(Page::kCommentSection), 11);
  table->scrollToRow(IndexPath::forRow(0, Page::kVoteSection), kit::TableViewScrollPosition::Top,
                     false);
  settleLoads(0.5);
  RQDeviceLikeCell* row = voteRow();
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(row->totalCountLabel()->text(), "已有4人参与");
  EXPECT_EQ(row->scaleLabel()->text(), "3:1");
  EXPECT_DOUBLE_EQ(row->progressView()->progress(), 0.75);
  EXPECT_EQ(row->evaluateType(), 0) << "logged out: no vote";
  EXPECT_TRUE(driver().containsText("已有4人参与"));
  EXPECT_TRUE(driver().containsText("推荐店铺"));
  EXPECT_TRUE(driver().containsText("官方旗舰店"));
  auto* shopHeader =
      dynamic_cast<PXMDetailSectionHeaderView*>(table->headerViewForSection(Page::kShopSection));
  ASSERT_NE(shopHeader, nullptr);
  EXPECT_FALSE(driver().isVisible(shopHeader->commentCountButton())) << "no count over the shops";
  auto* commentHeader =
      dynamic_cast<PXMDetailSectionHeaderView*>(table->headerViewForSection(Page::kCommentSection));
  ASSERT_NE(commentHeader, nullptr);
  EXPECT_TRUE(driver().isVisible(commentHeader->commentCountButton()));
  EXPECT_TRUE(driver().containsText("1.3万条评论"));
  kit::testing::writeScreenSnapshot(*window_, "device_detail_votes");
  table->scrollToRow(IndexPath::forRow(10, Page::kCommentSection),
                     kit::TableViewScrollPosition::Bottom, false);
  settleLoads(0.5);
  EXPECT_TRUE(driver().containsText("瞳距调节很顺滑，和朋友轮流用都合适。"));
  EXPECT_FALSE(driver().containsText("客服回复很快，物流也快。")) << "ten comments at most";
  kit::testing::writeScreenSnapshot(*window_, "device_detail_comments");
}

// A long web page heads the page whole (the header is as high as the page and the banner) and
// shows to its end: the engine draws the band of it on screen, no higher than a few screens,
// which the table's scrolling moves; the vote row and the comments follow the page's end.
TEST_F(DeviceDetailTest, ALongWebPageShowsToItsEndAndTheRowsUnderIt) {
  openDevice(device("17", sandbox()->baseURL() + "static/devices/device-17-long.html?px=30000"));
  ASSERT_TRUE(driver().runUntil([&] { return !web()->isLoading() && web()->contentHeight() > 0; }, kWebTimeout));
  settleLoads(0.5);
  const double height = web()->contentHeight();
  EXPECT_GT(height, 30000);
  RQRoundWebView* header = page_->roundWebView();
  EXPECT_NEAR(header->frame().height(), height + header->roundHeaderView()->frame().height(), 1.01);
  EXPECT_LE(std::stod(webPage().eval("String(window.innerHeight)")),
            kit::WebView::bandHeight() + kit::WebBand::kMarkStrip)
      << "the engine's view is no higher than its band";

  // The page's paragraphs have a coloured edge at their left, each its own.
  kit::TableView* table = page_->tableView();
  auto shows = [&](double y) { return webPage().scrolledShows(*table, {2, y}, test_support::WebPageDriver::isVivid); };
  EXPECT_TRUE(shows(100)) << "the page's top";
  EXPECT_TRUE(shows(height / 2)) << "its middle";
  EXPECT_TRUE(shows(height - 150)) << "its end";
  kit::testing::writeScreenSnapshot(*window_, "device_detail_long_page_end");

  table->scrollToRow(IndexPath::forRow(0, Page::kVoteSection), kit::TableViewScrollPosition::Top, false);
  settleLoads(0.5);
  EXPECT_TRUE(driver().containsText("已有4人参与"));
  table->scrollToRow(IndexPath::forRow(10, Page::kCommentSection), kit::TableViewScrollPosition::Bottom, false);
  settleLoads(0.5);
  EXPECT_TRUE(driver().containsText("瞳距调节很顺滑，和朋友轮流用都合适。"));
}

TEST_F(DeviceDetailTest, VoteTextsAndRatio) {
  struct Case {
    int64_t likes, dislikes;
    const char* total;
    const char* scale;
    double ratio;
  };
  const Case cases[] = {
      {3, 1, "已有4人参与", "3:1", 0.75},
      {12000, 0, "已有1.2万人参与", "1.2万:0", 1.0},
      {0, 0, "已有0人参与", "0:0", 0.0},
      {9999, 1, "已有1.0万人参与", "9999:1", 0.9999},
  };
  auto row = RQDeviceLikeCell::loadFromNib("DeviceSpotCellID");
  EXPECT_DOUBLE_EQ(row->progressView()->transform().d, 2) << "the bar twice as high";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.total);
    auto record = std::make_shared<RQVRDeviceDetailModel>();
    record->setLike_count(c.likes);
    record->setDislike_count(c.dislikes);
    row->setModel(record);
    EXPECT_EQ(row->totalCountLabel()->text(), c.total);
    EXPECT_EQ(row->scaleLabel()->text(), c.scale);
    EXPECT_NEAR(row->progressView()->progress(), c.ratio, 1e-6);
  }
  for (int64_t type : {0, 1, 2, 3}) {
    row->setEvaluateType(type);
    EXPECT_EQ(row->goodButton()->isSelected(), type == 1);
    EXPECT_EQ(row->badButton()->isSelected(), type == 2);
  }
}

TEST_F(DeviceDetailTest, VotesCountAtOnceAndAChangeOfMindMovesOneVote) {
  logIn();  // no votes of this user known yet
  openDevice(device("17", ""));
  ASSERT_EQ(counts(), (Counts{3, 1}));

  vote(true);
  auto sent = paramsOf("device/like");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0]["cate_id"], "3");
  EXPECT_EQ(sent[0]["device_id"], "17");
  EXPECT_EQ(sent[0]["type"], 1);
  EXPECT_EQ(counts(), (Counts{4, 1}));
  EXPECT_EQ(toast(page_->view().get()), "感谢评论");
  EXPECT_EQ(voteRow()->evaluateType(), 1);
  EXPECT_EQ(voteRow()->scaleLabel()->text(), "4:1");
  // The service fetched the user's votes again: the like is known now.
  ASSERT_TRUE(
      driver().runUntil([] { return PXMDBToNetManager::deviceGoodOrBadWithDeviceID("17") == 1; }));

  // The selected button again: nothing counted, nothing sent.
  vote(true);
  EXPECT_EQ(paramsOf("device/like").size(), 1u);
  EXPECT_EQ(counts(), (Counts{4, 1}));

  // A dislike after the like moves one vote.
  driver().advance(2);
  vote(false);
  EXPECT_EQ(paramsOf("device/like").size(), 2u);
  EXPECT_EQ(paramsOf("device/like").back()["type"], 2);
  EXPECT_EQ(counts(), (Counts{3, 2}));
  EXPECT_EQ(voteRow()->evaluateType(), 2);
  EXPECT_EQ(voteRow()->totalCountLabel()->text(), "已有5人参与");

  // Never below 0.
  page_->deviceDetailModel()->setLike_count(0);
  vote(true);
  page_->deviceDetailModel()->setDislike_count(0);
  vote(false);
  EXPECT_EQ(counts(), (Counts{0, 1}));
}

TEST_F(DeviceDetailTest, LoggedOutTheVoteWaitsForTheLoginAndAnAbandonedLoginTakesItBack) {
  openDevice(device("17", ""));
  vote(true);
  ASSERT_NE(presented<PXMLogAndRegViewController>(), nullptr);
  EXPECT_TRUE(presented<PXMLogAndRegViewController>()->isDismiss());
  EXPECT_TRUE(paramsOf("device/like").empty());
  leaveLogin(false);
  EXPECT_EQ(counts(), (Counts{3, 1})) << "the vote that did not happen is taken out";
  EXPECT_EQ(voteRow()->evaluateType(), 0);
  EXPECT_EQ(voteRow()->totalCountLabel()->text(), "已有4人参与");
  EXPECT_TRUE(paramsOf("device/like").empty());

  vote(false);
  leaveLogin(true);
  auto sent = paramsOf("device/like");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0]["type"], 2);
  EXPECT_EQ(counts(), (Counts{3, 2}));
  EXPECT_EQ(voteRow()->evaluateType(), 2);
}

TEST_F(DeviceDetailTest, AFailingVoteShowsWhyAndPutsTheCountsBack) {
  logIn();
  openDevice(device("19", ""));  // the sandbox refuses votes on device 19
  const Counts before = counts();
  vote(true);
  ASSERT_EQ(paramsOf("device/like").size(), 1u);
  EXPECT_EQ(toast(page_->view().get()), "已经点赞");
  EXPECT_EQ(counts(), before);
  EXPECT_EQ(voteRow()->evaluateType(), 0);
  EXPECT_FALSE(voteRow()->goodButton()->isSelected());
}

TEST_F(DeviceDetailTest, ShopsOpenTheBrowserOrTheSystem) {
  openDevice(device("17", ""));
  auto* row = dynamic_cast<PXMLinkMoreTableViewCell*>(
      page_->tableView()->cellForRow(IndexPath::forRow(0, Page::kShopSection)).get());
  ASSERT_NE(row, nullptr);
  ASSERT_EQ(row->deviceShopModels().size(), 2u);
  const std::string shopURL = sandbox()->baseURL() + "static/download.html";

  row->didSelectItem(row->collectionView(), IndexPath::forItem(0, 0));  // browser type 1
  driver().advance(kit::NavigationController::kTransitionDuration + 0.1);
  auto* browser = top<PXMBuiltInSafariViewController>();
  ASSERT_NE(browser, nullptr);
  ASSERT_NE(browser->shopModel(), nullptr);
  EXPECT_EQ(browser->shopModel()->shop_url(), shopURL);
  EXPECT_EQ(browser->title(), "官方旗舰店");
  popTo(page_.get());

  row->didSelectItem(row->collectionView(), IndexPath::forItem(1, 0));  // browser type 2
  driver().pump();
  EXPECT_EQ(top<Page>(), page_.get());
  EXPECT_EQ(opener_->opened, std::vector<std::string>{shopURL});

  // Any other browser type, or a shop address that is not a web address, does nothing.
  auto other = RQDeviceShopModel::fromJson({{"shop_url", shopURL}, {"browser_type", 3}});
  auto custom = RQDeviceShopModel::fromJson({{"shop_url", "taobao://item/1"}, {"browser_type", 2}});
  row->setDeviceShopModels({other, custom});
  for (int item : {0, 1}) row->didSelectItem(row->collectionView(), IndexPath::forItem(item, 0));
  driver().pump();
  EXPECT_EQ(top<Page>(), page_.get());
  EXPECT_EQ(opener_->opened.size(), 1u);
}

TEST_F(DeviceDetailTest, AForeignLinkOpensTheBrowserAndALinkOnTheServerLoadsInPlace) {
  openDevice(device("17", devicePage()));
  ASSERT_TRUE(waitForWeb());
  EXPECT_EQ(page_->navigationItem().leftBarButtonItems().size(), 1u);

  // The shop link leaves the API server: the browser, pushed without animation.
  tapElement("shop");
  ASSERT_TRUE(driver().runUntil([&] { return top<PXMBuiltInSafariViewController>() != nullptr; },
                                kWebTimeout));
  auto* browser = top<PXMBuiltInSafariViewController>();
  ASSERT_TRUE(browser->urlStr());
  EXPECT_NE(browser->urlStr()->find("/static/devices/shop-17.html"), std::string::npos);
  EXPECT_EQ(browser->urlStr()->rfind(sandbox()->baseURL(), 0), std::string::npos) << "another host";
  EXPECT_FALSE(navigation_->isTransitioning()) << "no animation";
  // Its back comes straight back here.
  browser->popViewController();
  driver().pump();
  ASSERT_EQ(top<Page>(), page_.get());
  driver().advance(0.5);

  // The specs link stays on the server: it loads in the page, which then offers "关闭".
  if (web()->isLoading() || web()->url() != devicePage()) {
    web()->loadRequest(devicePage());
    ASSERT_TRUE(waitForWeb());
  }
  const size_t pushed = navigation_->viewControllers().size();
  tapElement("specs");
  ASSERT_TRUE(driver().runUntil(
      [&] { return web()->title() == "星际VR眼镜 S1 完整参数" && !web()->isLoading(); },
      kWebTimeout));
  settleLoads(0.5);
  EXPECT_EQ(navigation_->viewControllers().size(), pushed);
  const auto& items = page_->navigationItem().leftBarButtonItems();
  ASSERT_EQ(items.size(), 2u);
  auto* close = dynamic_cast<kit::Button*>(items[1]->customView().get());
  ASSERT_NE(close, nullptr);
  EXPECT_EQ(close->titleForState(kit::ControlState::Normal), "关闭");
  EXPECT_EQ(close->tag(), Page::kCloseButtonTag);
  // Back walks the page's history; close leaves.
  page_->backBarButtonClick(dynamic_cast<kit::Button*>(items[0]->customView().get()));
  ASSERT_TRUE(driver().runUntil(
      [&] { return web()->title() == "星际VR眼镜 S1" && !web()->isLoading(); }, kWebTimeout));
  EXPECT_EQ(top<Page>(), page_.get());
}

// A link the web page's script clicks by itself, with no tap, pushes no screen however often it
// clicks: it is the page's own navigation, and loads in the page.
TEST_F(DeviceDetailTest, ALinkThePagesScriptClicksPushesNoScreen) {
  kit::testing::ScriptedHttpServer server, other;
  other.serveFile("/away.html",
                  "<html><head><meta charset=\"utf-8\"><title>别处</title></head><body>别处</body></html>",
                  false, "text/html; charset=utf-8");
  server.serveFile("/clicking.html",
                   "<html><head><meta charset=\"utf-8\"><title>点击</title></head><body>"
                   "<a id=\"away\" href=\"" + other.url("/away.html") + "\">别处</a><script>var n=0;"
                   "var t=setInterval(function(){document.getElementById('away').click();if(++n>=5)clearInterval(t);},100);"
                   "</script></body></html>",
                   false, "text/html; charset=utf-8");
  openDevice(device("17", server.url("clicking.html")));
  const size_t screens = navigation_->viewControllers().size();
  ASSERT_TRUE(driver().runUntil(
      [&] {
        return (web()->title() == "别处" && !web()->isLoading()) || navigation_->viewControllers().size() > screens;
      },
      kWebTimeout));
  settleLoads(0.5);
  EXPECT_EQ(navigation_->viewControllers().size(), screens);
  EXPECT_EQ(web()->title(), "别处");
}

TEST_F(DeviceDetailTest, TheLoadingBarCreepsOnTheManualClockWhileThePageLoads) {
  kit::testing::ScriptedHttpServer server;
  server.setDefault("GET", "/slow.html", kit::testing::ScriptedReply::stall());
  openDevice(device("17", server.url("slow.html")));
  ASSERT_TRUE(
      driver().runUntil([&] { return web()->isLoading() && page_->progressTimer(); }, kWebTimeout));
  kit::ProgressView* bar = page_->progressView();
  // While the web page loads: the bar along the navigation bar.
  for (int i = 0; i < 30; ++i) driver().advance(1.0 / 60);
  EXPECT_EQ(bar->superview(), &navigation_->navigationBar());
  EXPECT_FALSE(bar->isHidden());
  EXPECT_GT(bar->progress(), 0.3);
  EXPECT_NEAR(bar->frame().minY(), navigation_->navigationBar().frame().height(), 1e-9);
  kit::testing::writeScreenSnapshot(*window_, "device_detail_loading");
  struct Mark {
    int tick;
    double below, atLeast;
  };
  const Mark marks[] = {{85, 0.75, 0.70}, {86, 1.0, 0.75}, {480, 0.95, 0.94}, {481, 1.0, 0.95}};
  // The bar may have moved a little before the first mark while the engine started the load.
  bar->setProgress(0);
  int ticks = 0;
  for (const Mark& mark : marks) {
    for (; ticks < mark.tick; ++ticks) {
      clock_->advance(PXMNavProgressBar::kProgressInterval);
      kit::RunLoop::main().drain();
    }
    EXPECT_LT(bar->progress(), mark.below) << mark.tick;
    EXPECT_GE(bar->progress(), mark.atLeast) << mark.tick;
  }
  web()->stopLoading();
}

// Once its web page is drawn and the loading bar has faded, the page left alone draws nothing
// and wakes nothing, its web view included; its banner's turning, frozen here, is all it moves.
TEST_F(DeviceDetailTest, ThePageAtRestDrawsNothing) {
  kit::Settings::shared().set("motion.frozen", "1");
  openDevice(device("17", devicePage()));
  ASSERT_TRUE(waitForWeb());
  settleLoads(2);  // the banner's dots settle on their first page
  // The engine's last pictures of the page, settled (they follow the display's ticks).
  ASSERT_TRUE(driver().runUntil(
      [&] {
        driver().advance(1.0 / 60);
        return !kit::WebView::isAnyShownViewLoading();
      },
      kWebTimeout));
  settleLoads(1);  // what the page's height brought into view (the comments' pictures)
  driver().clearOfTicks(5);  // the status bar's clock stays as it is, the caches' trims do not come
  const kit::testing::UIDriver::Idle idle = driver().idle(5);
  EXPECT_EQ(idle.frames, 0);
  EXPECT_EQ(idle.timers, 0u);
  kit::Settings::shared().set("motion.frozen", std::nullopt);
}

TEST_F(DeviceDetailTest, TheHeaderFollowsThePageFourTimesPerStartedRequest) {
  openDevice(device("17", ""));
  RQRoundWebView* header = page_->roundWebView();
  const double banner = header->roundHeaderView()->frame().height();
  kit::WebRequest request{devicePage()};
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    EXPECT_TRUE(page_->shouldStartLoad(web(), request, kit::WebViewNavigationType::Other));
    EXPECT_EQ(Page::adjustmentCounter(), 1);
    std::vector<double> heights;
    for (int i = 1; i <= 6; ++i) {
      page_->tableView()->setContentOffset({0, 120});
      page_->webContentHeightDidChange(1000 + 100 * i + round);
      heights.push_back(header->frame().height());
      if (i <= 4) {
        EXPECT_EQ(page_->tableView()->contentOffset().y, 0) << "back to the top";
      }
    }
    EXPECT_EQ(heights, (std::vector<double>{banner + 1100 + round, banner + 1200 + round,
                                            banner + 1300 + round, banner + 1400 + round,
                                            banner + 1400 + round, banner + 1400 + round}));
    EXPECT_EQ(page_->tableView()->tableHeaderView(), header);
  }
}

TEST_F(DeviceDetailTest, CommentsNeedALoginAndEachSentCommentCountsOnce) {
  auto detailWith = [](const char* count) {
    return sandbox::Reply::envelope(1, json::array({{{"cate_id", "3"},
                                                     {"device_id", "17"},
                                                     {"like_count", 3},
                                                     {"dislike_count", 1},
                                                     {"comment_count", count}}}));
  };
  sandbox()->setReply("device/detail", detailWith("7"));
  openDevice(device("17", ""));
  ASSERT_EQ(page_->deviceDetailModel()->comment_count(), "7");
  // Logged out: the entry row's field brings the login screen instead of the bar.
  page_->tableView()->scrollToRow(IndexPath::forRow(0, Page::kCommentSection),
                                  kit::TableViewScrollPosition::Top, false);
  driver().pump();
  auto* entry = dynamic_cast<PXMInputTableViewCell*>(
      page_->tableView()->cellForRow(IndexPath::forRow(0, Page::kCommentSection)).get());
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->commentCount(), "7");
  ASSERT_TRUE(driver().tap(entry));
  driver().advance(1);
  ASSERT_NE(presented<PXMLogAndRegViewController>(), nullptr);
  navigation_->dismissViewController(false);
  driver().pump();
  page_->view()->endEditing(true);
  driver().advance(0.5);

  // Each comment sent adds one; reloads add nothing.
  logIn();
  ASSERT_TRUE(driver().tap(entry));
  driver().advance(0.5);
  ASSERT_TRUE(page_->inputTextFiled()->isFirstResponder());
  page_->inputTextFiled()->insertText("戴着很舒服");
  ASSERT_TRUE(driver().tap(page_->sendButton()));
  settleLoads(0.5);
  auto sent = paramsOf("comment/add");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0]["type"], 5);
  EXPECT_EQ(sent[0]["cate_id"], "3");
  EXPECT_EQ(sent[0]["item_id"], "17");
  EXPECT_EQ(sent[0]["page"], 1);
  EXPECT_EQ(page_->deviceDetailModel()->comment_count(), "8");

  // The page loaded again (its retry): the server's count, nothing added.
  sandbox()->setReply("device/detail", detailWith("8"));
  page_->loadData();
  EXPECT_TRUE(driver().runUntil([&] { return paramsOf("device/detail").size() == 2; }, 10));
  settleLoads(0.5);
  EXPECT_EQ(page_->deviceDetailModel()->comment_count(), "8");

  // "N条评论" opens every comment; a comment sent there counts once here too.
  page_->tableView()->scrollToRow(IndexPath::forRow(0, Page::kCommentSection),
                                  kit::TableViewScrollPosition::Middle, false);
  driver().pump();
  ASSERT_TRUE(driver().tapText("8条评论"));
  driver().advance(1);
  auto* all = top<PXMAllCommentController>();
  ASSERT_NE(all, nullptr);
  EXPECT_EQ(all->deviceModel(), page_->deviceDetailModel());
  EXPECT_EQ(all->commentCount(), "8");
  auto reload = all->commentBlock();
  ASSERT_TRUE(reload);
  reload();
  settleLoads(0.5);
  EXPECT_EQ(page_->deviceDetailModel()->comment_count(), "9");
}

// A device page whose own script stops its load (window.stop()), while it comes or once it has
// come, ends the screen's loading: the page shows, without the loading cover, the running bar or
// the no-network view.
TEST_F(DeviceDetailTest, AWebPageThatStopsItsOwnLoadShowsWithoutTheLoadingCover) {
  kit::testing::ScriptedHttpServer server;
  for (const std::string& path : test_support::serveSelfStoppingPages(server)) {
    SCOPED_TRACE(path);
    openDevice(device("17", server.url(path)));
    ASSERT_TRUE(driver().runUntil(
        [&] {
          return !web()->isLoading() && !page_->progressTimer() &&
                 !driver().containsText(LoadingClass::kLoadingText);
        },
        kWebTimeout))
        << driver().dump();
    EXPECT_FALSE(noNetworkShown(*page_));
    EXPECT_EQ(webPage().eval(test_support::kReadShownText), test_support::kShownBeforeTheStop);
    popTo(first_.get());
  }
}

TEST_F(DeviceDetailTest, FailuresShowTheNoNetworkViewAndAPageWithoutAddressShowsTheTable) {
  // The detail dropped: the no-network view; its retry asks for comments, detail and page.
  sandbox()->script("device/detail", {sandbox::Reply::drop()});
  openDevice(device("17", devicePage()));
  ASSERT_TRUE(noNetworkShown(*page_));
  EXPECT_EQ(web()->url(), "") << "no page before the detail";
  const size_t comments = paramsOf("comment/list").size();
  ASSERT_TRUE(tapRetry(*page_));
  settleLoads(0.5);
  EXPECT_EQ(paramsOf("device/detail").size(), 2u);
  EXPECT_EQ(paramsOf("comment/list").size(), comments + 1);
  ASSERT_TRUE(waitForWeb());
  EXPECT_FALSE(noNetworkShown(*page_));
  EXPECT_NE(page_->deviceDetailModel(), nullptr);

  // A web page that cannot load: the no-network view. Its server goes away only once the page
  // has appeared (an appearance allows the bar items again, so a failure before it would be
  // undone by it).
  {
    kit::testing::ScriptedHttpServer gone;
    gone.setDefault("GET", "/device.html", kit::testing::ScriptedReply::stall());
    popTo(first_.get());
    openDevice(device("17", gone.url("device.html")));
    ASSERT_TRUE(page_->isCanConfigNavItem());
  }
  ASSERT_TRUE(driver().runUntil([&] { return noNetworkShown(*page_); }, kWebTimeout));
  EXPECT_FALSE(page_->isCanConfigNavItem());

  // No address at all: the shade ends and the table shows without the web page.
  popTo(first_.get());
  openDevice(device("34", ""), "4");
  EXPECT_FALSE(shadeShown(*page_));
  EXPECT_FALSE(noNetworkShown(*page_));
  EXPECT_EQ(web()->url(), "");
  EXPECT_EQ(voteRow()->totalCountLabel()->text(), "已有1.2万人参与");
  EXPECT_EQ(voteRow()->scaleLabel()->text(), "1.2万:0");
  EXPECT_TRUE(driver().containsText("已有1.2万人参与"));
  EXPECT_FALSE(driver().containsText("推荐店铺")) << "no shops";
  EXPECT_DOUBLE_EQ(
      page_->heightForRow(page_->tableView(), IndexPath::forRow(0, Page::kShopSection)), 0);
  EXPECT_DOUBLE_EQ(page_->heightForHeader(page_->tableView(), Page::kShopSection), 0.01);
  EXPECT_DOUBLE_EQ(page_->heightForFooter(page_->tableView(), Page::kShopSection), 0.01);
}

}  // namespace
