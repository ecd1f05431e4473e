#include "shell/PXMPushManager.h"

#include <gtest/gtest.h>

#include <string>

#include <nlohmann/json.hpp>

#include "shell/PXMMainViewController.h"
#include "catalogue/PXMGameDetailController.h"
#include "catalogue/PXMSpecialLandController.h"
#include "catalogue/PXMVideoDetailController.h"
#include "community/PXMChoseDeviceDetailController.h"
#include "community/PXMShareListModel.h"
#include "kit/testing/TempDir.h"
#include "kit/ui/NavigationController.h"
#include "records/PXMChoseDeviceModel.h"
#include "records/PXMGameAppModel.h"
#include "records/PXMMovieModel.h"
#include "records/PXMSlideShowListModel.h"
#include "records/RQDeviceModel.h"
#include "records/RQTopicBrandModel.h"
#include "records/RQTopicCustomModel.h"
#include "tests/support/FeatureScreenTest.h"
#include "topics/RQBrandTemplateTwoViewController.h"
#include "topics/RQDeviceViewController.h"
#include "topics/RQTopicCustomViewController.h"
#include "topics/RQVRDeviceDetailController.h"

namespace {

// What a page factory would make, named by its kind and the record field that shows it came
// from the payload.
struct StandInPage : kit::ViewController {
  StandInPage(std::string kind, std::string detail)
      : kind(std::move(kind)), detail(std::move(detail)) {}
  std::string kind;
  std::string detail;
};

std::shared_ptr<kit::ViewController> standIn(const std::string& kind,
                                             const std::optional<std::string>& detail) {
  return std::make_shared<StandInPage>(kind, detail.value_or("<nil>"));
}

// Overwrites the slots that the push manager itself holds, which outlive a single test; TearDown
// has to put empty ones back. Each slot copies a field from the record it is given, so a match in
// a test shows that the payload went through the record and reached the right slot.
void installStandInPages() {
  PXMPushPages& pages = PXMPushManager::pages();
  pages.videoDetail = [](auto m) { return standIn("video", m->video_id()); };
  pages.gameDetail = [](auto m) { return standIn("game", m->app_id()); };
  pages.articleDetail = [](auto m) { return standIn("article", m->post_id()); };
  pages.postDetail = [](auto m) { return standIn("post", m->img_url()); };
  pages.customTopic = [](auto m) { return standIn("topic", m->topic_name()); };
  pages.brandTemplateOne = [](auto m) { return standIn("brand1", m->brand_name()); };
  pages.brandTemplateTwo = [](auto m) { return standIn("brand2", m->brand_name()); };
  // Joins both arguments into one string so that a single comparison covers them: the title 春节专题
  // with a special_type of 2 gives "春节专题/2".
  pages.specialLand = [](auto m, int64_t type) {
    return standIn("special", *m->title() + "/" + std::to_string(type));
  };
  pages.deviceZone = [] { return standIn("devices", std::nullopt); };
  // The category comes as an argument apart from the record. "own" marks that none was passed,
  // which is what the skip type 9 case expects even though its payload has a cate_id of 6.
  pages.deviceDetail = [](auto m, std::optional<std::string> cateID) {
    return standIn("device", *m->device_name() + "/" + cateID.value_or("own"));
  };
}

// The window the router looks at: the test's own.
struct WindowDelegate : kit::ApplicationDelegate {
  std::shared_ptr<kit::Window> w;
  std::shared_ptr<kit::Window> window() const override { return w; }
};

class PXMPushManagerTest : public test_support::FeatureScreenTest {
 protected:
  // The base fixture goes first because the delegate takes its window_. The slots and the delegate
  // are in place before the tab root is shown, so a test can route as soon as its body starts.
  void SetUp() override {
    FeatureScreenTest::SetUp();
    installStandInPages();
    auto delegate = std::make_shared<WindowDelegate>();
    delegate->w = window_;
    kit::Application::shared().setDelegate(delegate);
    tabs_ = PXMMainViewController::mainViewController();
    show(tabs_);
  }
  void TearDown() override {
    PXMPushManager::pages() = PXMPushPages{};
    tabs_.reset();
    FeatureScreenTest::TearDown();
  }

  // Routes from the fixture's own tab root, then advances the driver so that what the routing
  // started has moved on before the test looks at the stacks.
  void route(const nlohmann::json& payload) {
    PXMPushManager::defaultPushManager().setTabBarViewController(tabs_, payload);
    driver().advance(1);
  }
  // The index counts from 0 while payload categories count from 1, so category 2 is tab(1). The
  // cast gives null if that tab's controller is not a navigation controller, and callers use the
  // result unchecked, so every tab asked for must hold one.
  kit::NavigationController* tab(int i) {
    return dynamic_cast<kit::NavigationController*>(
        tabs_->viewControllers()[static_cast<size_t>(i)].get());
  }
  StandInPage* pushedOn(int i) { return dynamic_cast<StandInPage*>(tab(i)->topViewController()); }
  void pushDeeper(int i) {
    tab(i)->pushViewController(std::make_shared<kit::ViewController>(), false);
    driver().pump();
  }

  std::shared_ptr<PXMMainViewController> tabs_;
};

// A complete video payload: category 2 selects index 1, and both ids a video needs are there.
// Tests that need a variant change a copy.
const nlohmann::json kVideoToTab2 = {{"aps", {{"alert", "新片上线"}, {"category", 2}}},
                                     {"skip_type", 1},
                                     {"cate_id", "3"},
                                     {"video_id", "12"}};

// At a tab's first screen: the category's tab, then the page on its stack, bottom bar hidden.
TEST_F(PXMPushManagerTest, FromAFirstScreenTheTabAndThePageOpen) {
  route(kVideoToTab2);
  EXPECT_EQ(tabs_->selectedIndex(), 1);
  ASSERT_NE(pushedOn(1), nullptr);
  EXPECT_EQ(pushedOn(1)->kind, "video");
  EXPECT_EQ(pushedOn(1)->detail, "12");
  EXPECT_TRUE(pushedOn(1)->hidesBottomBarWhenPushed());
  // The first tab still has only its root, so the page went onto the newly selected tab alone.
  EXPECT_EQ(tab(0)->viewControllers().size(), 1u);
}

// Deeper in a stack or under a presented screen, nothing changes.
TEST_F(PXMPushManagerTest, DeeperOrPresentedScreensBlockTheRouting) {
  pushDeeper(0);
  route(kVideoToTab2);
  EXPECT_EQ(tabs_->selectedIndex(), 0);
  EXPECT_EQ(tab(1)->viewControllers().size(), 1u);
  EXPECT_EQ(tab(0)->viewControllers().size(), 2u);

  // Takes the first tab back to its root, so that in the second half the presented screen is the
  // only thing left to block the routing.
  tab(0)->popViewControllerAnimated(false);
  tabs_->presentViewController(std::make_shared<kit::ViewController>(), false);
  driver().pump();
  route(kVideoToTab2);
  EXPECT_EQ(tabs_->selectedIndex(), 0);
  EXPECT_EQ(tab(1)->viewControllers().size(), 1u);
  EXPECT_EQ(tab(0)->viewControllers().size(), 1u);
}

// The category's tab is selected even when it shows a deeper screen, but no page is pushed.
TEST_F(PXMPushManagerTest, OtherTabDeeperIsSelectedWithoutAPage) {
  // The current tab stays at its first screen, so the routing starts and selects the other tab.
  // The depth of that other tab is what stops the push, leaving its root and the plain controller:
  // two screens.
  pushDeeper(1);
  route(kVideoToTab2);
  EXPECT_EQ(tabs_->selectedIndex(), 1);
  EXPECT_EQ(tab(1)->viewControllers().size(), 2u);
  EXPECT_EQ(pushedOn(1), nullptr);
}

// A category outside 1..5 keeps the tab; the page still opens on the current one.
TEST_F(PXMPushManagerTest, CategoryOutOfRangeKeepsTheTab) {
  // 0 and 6 lie just outside the two ends of the range, and -1 covers a negative number.
  for (int category : {0, 6, -1}) {
    // The page pushed in the previous round would make this tab deeper than its first screen and
    // block the next routing.
    tab(0)->popToRootViewController(false);
    driver().pump();
    nlohmann::json payload = kVideoToTab2;
    payload["aps"]["category"] = category;
    route(payload);
    EXPECT_EQ(tabs_->selectedIndex(), 0) << category;
    ASSERT_NE(pushedOn(0), nullptr) << category;
    EXPECT_EQ(pushedOn(0)->kind, "video");
  }
  nlohmann::json textCategory = kVideoToTab2;
  // A category sent as text counts like a number: "3" selects index 2.
  textCategory["aps"]["category"] = "3";
  tab(0)->popToRootViewController(false);
  route(textCategory);
  EXPECT_EQ(tabs_->selectedIndex(), 2);
}

// The page of each kind, from the payload's top-level fields; a missing field opens nothing.
TEST_F(PXMPushManagerTest, EachSkipTypeBuildsItsPageFromThePayload) {
  struct Case {
    nlohmann::json payload;
    std::string kind;  // empty: no page
    std::string detail;
  };
  // No payload here has an "aps" block, so the selection stays put and every page is looked for on
  // tab 0. Complete payloads are set beside ones that lack a field, and the last three have a skip
  // type of 0, of 10 or none at all; two of those carry full video ids, so the ids alone open
  // nothing.
  const Case cases[] = {
      {{{"skip_type", 1}, {"cate_id", "3"}, {"video_id", "12"}}, "video", "12"},
      {{{"skip_type", "1"}, {"cate_id", "3"}}, "", ""},
      {{{"skip_type", 2}, {"cate_id", "5"}, {"app_id", "101"}}, "game", "101"},
      {{{"skip_type", 2}, {"app_id", "101"}}, "", ""},
      {{{"skip_type", 3},
        {"img_url", "http://127.0.0.1/a.png"},
        {"title", "评测"},
        {"post_url", "http://127.0.0.1/p"},
        {"cate_id", "7"},
        {"post_id", "88"}},
       "article",
       "88"},
      {{{"skip_type", 3},
        {"title", "评测"},
        {"post_url", "http://127.0.0.1/p"},
        {"cate_id", "7"},
        {"post_id", "88"}},
       "",
       ""},
      // The post record maps "img"; the payload's "img_url" fills it when it is empty.
      {{{"skip_type", 4},
        {"img_url", "http://127.0.0.1/u.png"},
        {"title", "分享"},
        {"post_id", "9"},
        {"post_url", "http://127.0.0.1/s"},
        {"cate_id", "4"}},
       "post",
       "http://127.0.0.1/u.png"},
      {{{"skip_type", 4},
        {"img", "http://127.0.0.1/i.png"},
        {"img_url", "http://127.0.0.1/u.png"},
        {"title", "分享"},
        {"post_id", "9"},
        {"post_url", "http://127.0.0.1/s"},
        {"cate_id", "4"}},
       "post",
       "http://127.0.0.1/i.png"},
      {{{"skip_type", 4},
        {"title", "分享"},
        {"post_id", "9"},
        {"post_url", "http://127.0.0.1/s"},
        {"cate_id", "4"}},
       "",
       ""},
      {{{"skip_type", 5}, {"topic_id", "21"}, {"topic_name", "极限运动"}}, "topic", "极限运动"},
      {{{"skip_type", 5}, {"topic_id", "21"}}, "", ""},
      {{{"skip_type", 6}, {"brand_name", "暴风"}, {"topic_id", "30"}, {"template_type", "1"}},
       "brand1",
       "暴风"},
      {{{"skip_type", 6}, {"brand_name", "暴风"}, {"topic_id", "30"}, {"template_type", "2"}},
       "brand2",
       "暴风"},
      {{{"skip_type", 6}, {"brand_name", "暴风"}, {"topic_id", "30"}, {"template_type", "3"}},
       "",
       ""},
      {{{"skip_type", 6}, {"brand_name", "暴风"}, {"topic_id", "30"}}, "", ""},
      {{{"skip_type", 7}, {"id", "5"}, {"type", "1"}, {"title", "春节专题"}, {"special_type", 2}},
       "special",
       "春节专题/2"},
      {{{"skip_type", 7}, {"id", "5"}, {"type", "1"}, {"title", "春节专题"}}, "", ""},
      {{{"skip_type", 8}}, "devices", "<nil>"},
      {{{"skip_type", 9},
        {"device_id", "2"},
        {"device_name", "VR一体机"},
        {"cate_id", "6"},
        {"url", "http://127.0.0.1/d"}},
       "device",
       "VR一体机/own"},
      {{{"skip_type", 9}, {"device_id", "2"}, {"device_name", "VR一体机"}, {"cate_id", "6"}},
       "",
       ""},
      {{{"skip_type", 0}, {"cate_id", "3"}, {"video_id", "12"}}, "", ""},
      {{{"skip_type", 10}}, "", ""},
      {{{"cate_id", "3"}, {"video_id", "12"}}, "", ""},
  };
  for (const Case& c : cases) {
    // Without this the previous case's page would block the routing, and would also be found by
    // pushedOn as if the current case had opened it.
    tab(0)->popToRootViewController(false);
    driver().pump();
    route(c.payload);
    StandInPage* page = pushedOn(0);
    if (c.kind.empty()) {
      EXPECT_EQ(page, nullptr) << c.payload.dump();
      continue;
    }
    // The page is dereferenced next, so a missing one has to end the test here; the payload is
    // printed to show which case failed.
    ASSERT_NE(page, nullptr) << c.payload.dump();
    EXPECT_EQ(page->kind, c.kind) << c.payload.dump();
    EXPECT_EQ(page->detail, c.detail) << c.payload.dump();
  }
}

// No tab root, a null payload or an empty page slot: nothing happens.
TEST_F(PXMPushManagerTest, MissingPiecesEndTheRoutingSilently) {
  // Calls the manager directly because route() would pass the fixture's own tab root.
  PXMPushManager::defaultPushManager().setTabBarViewController(nullptr, kVideoToTab2);
  EXPECT_EQ(tabs_->selectedIndex(), 0);
  route(nullptr);
  EXPECT_EQ(tabs_->selectedIndex(), 0);
  // With the slot emptied the tab is still selected, since that comes before the page is made;
  // only the push is left out.
  PXMPushManager::pages().videoDetail = nullptr;
  route(kVideoToTab2);
  EXPECT_EQ(tabs_->selectedIndex(), 1);
  EXPECT_EQ(pushedOn(1), nullptr);
}

}  // namespace

// The slots the libraries fill: a notification of a video opens its detail page, which asks
// for the notification's ids.
class PXMPushManagerPagesTest : public PXMPushManagerTest {
 protected:
  void SetUp() override {
    PXMPushManagerTest::SetUp();
    if (HasFatalFailure()) return;
    sandbox::Options options;
    options.dataDir = root_ / "data";
    options.staticDir = root_ / "static";
    startSandbox(options);
    if (HasFatalFailure()) return;
    sandbox()->setReply("video/detail",
                        sandbox::Reply::envelope(1, {{{"video_id", "12"}, {"cate_id", "3"}, {"name", "推送的视频"}}}));
    sandbox()->setReply("comment/list", sandbox::Reply::envelope(1));
    PXMPushManager::installPages();
  }
  // A member of the fixture, so it exists until after TearDown has run and the sandbox's
  // directories stay valid for the whole test.
  kit::testing::TempDir root_{"vrv-push-pages"};
};

TEST_F(PXMPushManagerPagesTest, AVideoNotificationOpensItsDetailPage) {
  route(kVideoToTab2);
  auto* page = topAs<PXMVideoDetailController>(*tab(1));
  ASSERT_NE(page, nullptr);
  EXPECT_TRUE(page->hidesBottomBarWhenPushed());
  EXPECT_EQ(page->cate_id(), "3");
  EXPECT_EQ(page->video_id(), "12");
  ASSERT_TRUE(driver().runUntil([&] { return !page->isLoading(); }, 10));
  auto requests = sandbox()->requests();
  // Starts as false, so a page that sent no detail request fails the test, just as one that asked
  // for other ids does.
  bool asked = false;
  for (const auto& r : requests)
    if (r.path == "video/detail" && r.params)
      asked = (*r.params)["video_id"] == "12" && (*r.params)["cate_id"] == "3";
  EXPECT_TRUE(asked);
  driver().advance(1);
  // The name stands only in the scripted reply, not in the payload, so seeing it shows that the
  // reply reached the screen.
  EXPECT_TRUE(driver().containsText("推送的视频"));
}

// A game notification opens the game page for its ids; a special notification opens the
// special landing page with the notification's "special_type" as the show type of its requests.
TEST_F(PXMPushManagerPagesTest, GameAndSpecialNotificationsOpenTheirPages) {
  sandbox()->setReply("game/detail-2",
                      sandbox::Reply::envelope(1, {{{"app_id", "101"}, {"cate_id", "2"}, {"name", "推送的游戏"}}}));
  sandbox()->setReply("game/related-list-2", sandbox::Reply::envelope(1));
  route({{"skip_type", 2}, {"cate_id", "2"}, {"app_id", "101"}, {"name", "星际猎手VR"}});
  auto* game = topAs<PXMGameDetailController>(*tab(0));
  ASSERT_NE(game, nullptr);
  EXPECT_TRUE(game->hidesBottomBarWhenPushed());
  ASSERT_TRUE(driver().runUntil([&] { return !game->isLoading(); }, 10));
  bool asked = false;
  for (const auto& r : sandbox()->requests())
    if (r.path == "game/detail-2" && r.params)
      asked = (*r.params)["app_id"] == "101" && (*r.params)["cate_id"] == "2";
  EXPECT_TRUE(asked);
  // Back to the first screen, otherwise the game page would block the special notification. The
  // game pointer must not be used after this.
  tab(0)->popToRootViewController(false);
  driver().pump();

  sandbox()->setReply("slideshow-item-list", sandbox::Reply::envelope(1));
  // "type" is "1" and "special_type" is "2", so taking the wrong field would show. The text "2"
  // arrives as the number 2, both in the page's type and in the request's show_type.
  route({{"skip_type", 7}, {"id", "8"}, {"type", "1"}, {"title", "周末精选"}, {"special_type", "2"}});
  auto* special = topAs<PXMSpecialLandController>(*tab(0));
  ASSERT_NE(special, nullptr);
  EXPECT_EQ(special->type(), 2);
  EXPECT_EQ(special->title(), "周末精选");
  // Waits until the request has been recorded, so the loop after it has at least one to check.
  ASSERT_TRUE(driver().runUntil(
      [&] {
        for (const auto& r : sandbox()->requests())
          if (r.path == "slideshow-item-list" && r.params) return true;
        return false;
      },
      10));
  for (const auto& r : sandbox()->requests())
    if (r.path == "slideshow-item-list" && r.params) {
      EXPECT_EQ((*r.params)["id"], "8");
      EXPECT_EQ((*r.params)["show_type"], 2);
    }
}

// Notifications of an article (skip type 3) and of a user post (4) open the article page with
// a record made from the payload.
TEST_F(PXMPushManagerPagesTest, ArticleAndPostNotificationsOpenTheArticlePage) {
  const nlohmann::json article = {{"aps", {{"category", 2}}},  {"skip_type", 3},
                                  {"post_id", "211"},          {"cate_id", "5"},
                                  {"title", "晕动症自救指南"}, {"post_url", "about:blank"},
                                  {"img_url", "about:blank"},  {"comment_count", "25"}};
  const nlohmann::json post = {{"aps", {{"category", 2}}}, {"skip_type", 4},
                               {"post_id", "88"},          {"cate_id", "5"},
                               {"title", "十部3D电影"},    {"post_url", "about:blank"},
                               {"img_url", "about:blank"}};
  route(article);
  auto* page = topAs<PXMChoseDeviceDetailController>(*tab(1));
  ASSERT_NE(page, nullptr);
  EXPECT_TRUE(page->hidesBottomBarWhenPushed());
  ASSERT_NE(page->model(), nullptr);
  EXPECT_EQ(page->model()->post_id(), "211");
  EXPECT_EQ(page->model()->title(), "晕动症自救指南");
  EXPECT_EQ(page->comment_count(), "25");
  // Articles and posts share one page class: an article fills model() and leaves listModel() null,
  // and a post does the reverse.
  EXPECT_EQ(page->listModel(), nullptr);
  tab(1)->popViewControllerAnimated(false);
  driver().advance(1);

  route(post);
  page = topAs<PXMChoseDeviceDetailController>(*tab(1));
  ASSERT_NE(page, nullptr);
  ASSERT_NE(page->listModel(), nullptr);
  EXPECT_EQ(page->listModel()->post_id(), "88");
  // The payload has no "img", so this value comes from its "img_url".
  EXPECT_EQ(page->listModel()->img_url(), "about:blank");
  EXPECT_EQ(page->model(), nullptr);
  driver().advance(1);
}

// Notifications of the device zone and of a device open those pages; a device notification
// carries no category of its own, so the page takes the record's.
TEST_F(PXMPushManagerPagesTest, DeviceNotificationsOpenTheZoneAndTheDetailPage) {
  route({{"aps", {{"category", 1}}}, {"skip_type", 8}});
  auto* zone = topAs<RQDeviceViewController>(*tab(0));
  ASSERT_NE(zone, nullptr);
  EXPECT_TRUE(zone->hidesBottomBarWhenPushed());
  tab(0)->popToRootViewController(false);
  driver().advance(1);

  route({{"aps", {{"category", 1}}},
         {"skip_type", 9},
         {"device_id", "17"},
         {"device_name", "星际VR眼镜 S1"},
         {"cate_id", "3"},
         {"url", "http://127.0.0.1:9/device-17.html"}});
  auto* device = topAs<RQVRDeviceDetailController>(*tab(0));
  ASSERT_NE(device, nullptr);
  // The factory is given no separate category, so this "3" can only have come through the record's
  // cate_id.
  EXPECT_EQ(device->cate_id(), "3");
  EXPECT_EQ(device->deviceModel()->device_id(), "17");
  EXPECT_EQ(device->post_url(), "http://127.0.0.1:9/device-17.html");
  EXPECT_EQ(device->title(), "星际VR眼镜 S1");
}

// Topic notifications: kind 5 the custom topic page, kind 6 the brand page of its template (one
// or two); a third template opens nothing.
TEST_F(PXMPushManagerPagesTest, TopicNotificationsOpenTheTopicAndBrandPages) {
  route({{"aps", {{"category", 1}}}, {"skip_type", 5}, {"topic_id", "7"}, {"topic_name", "跟着VR去旅行"}});
  auto* custom = topAs<RQTopicCustomViewController>(*tab(0));
  ASSERT_NE(custom, nullptr);
  EXPECT_EQ(custom->brandType(), 5);
  EXPECT_EQ(custom->title(), "跟着VR去旅行");
  EXPECT_TRUE(custom->hidesBottomBarWhenPushed());
  tab(0)->popToRootViewController(false);
  driver().advance(1);

  route({{"aps", {{"category", 1}}}, {"skip_type", 6}, {"topic_id", "21"}, {"brand_name", "星际VR"},
         {"template_type", "1"}});
  auto* one = topAs<RQTopicCustomViewController>(*tab(0));
  ASSERT_NE(one, nullptr);
  // Template one uses the same class as the custom topic page, so the brand type tells them apart:
  // 1 here, 5 for the custom topic.
  EXPECT_EQ(one->brandType(), 1);
  EXPECT_EQ(one->brandModel()->topic_id(), "21");
  tab(0)->popToRootViewController(false);
  driver().advance(1);

  route({{"aps", {{"category", 1}}}, {"skip_type", 6}, {"topic_id", "22"}, {"brand_name", "极光影像"},
         {"template_type", "2"}});
  auto* two = topAs<RQBrandTemplateTwoViewController>(*tab(0));
  ASSERT_NE(two, nullptr);
  EXPECT_EQ(two->title(), "极光影像");
  tab(0)->popToRootViewController(false);
  driver().advance(1);

  route({{"aps", {{"category", 1}}}, {"skip_type", 6}, {"topic_id", "23"}, {"brand_name", "海底两万里"},
         {"template_type", "3"}});
  // The stack was popped to its root before this routing, so a size of 1 means that nothing was
  // pushed.
  EXPECT_EQ(tab(0)->viewControllers().size(), 1u);
}
