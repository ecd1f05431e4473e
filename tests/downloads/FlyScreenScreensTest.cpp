// The fly-screen PC screen and the list screen of one PC, driven as a user drives them, against
// a fake PC companion on loopback: discovery and connect, the merged list, the list-type timer,
// greyed files, leaving by every way (after which the PC hears nothing more), and a failed link.
// Playing from the list is in FlyScreenPlayTest.cpp.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "FlyScreenSupport.h"
#include "app/base/PXMBuiltInSafariViewController.h"
#include "app/base/UIViewController+PXMAnimation.h"
#include "app/controls/PXMBackButton.h"
#include "downloads/DeFlyScreenData.h"
#include "downloads/FlayScreenModel.h"
#include "downloads/FlyUDPData.h"
#include "downloads/PXMFlyScreenTableViewCell.h"
#include "kit/core/Text.h"
#include "kit/host/ScreenRenderer.h"
#include "kit/render/Text.h"
#include "kit/testing/Snapshot.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "kit/ui/NavigationBar.h"
#include "kit/ui/TableView.h"
#include "tests/support/FeatureScreenTest.h"

namespace {

using namespace fly_screen_test;

class FlyScreenScreensTest : public FlyScreenFixture<test_support::FeatureScreenTest> {
 protected:
  std::vector<std::string> rowNames(PXMFlyScreenDetailViewController& list) {
    std::vector<std::string> names;
    for (const auto& row : list.dataSources()) names.push_back(row->name().value_or(""));
    return names;
  }
  PXMFlyScreenTableViewCell* row(PXMFlyScreenDetailViewController& list, int index) {
    return dynamic_cast<PXMFlyScreenTableViewCell*>(
        list.tableView()->cellForRow(kit::IndexPath{0, index}).get());
  }
  // A drag from the left edge across most of the screen: the container's interactive pop.
  void edgeSwipe() {
    driver().touch(1, kit::TouchPhase::Began, {5, 300});
    for (int i = 1; i <= 6; ++i) {
      clock_->advance(0.016);
      driver().touch(1, kit::TouchPhase::Moved, {5 + 245.0 * i / 6, 300});
    }
    clock_->advance(0.3);
    driver().touch(1, kit::TouchPhase::Ended, {250, 300});
    settleTransition(0.5);
  }
};

// One PC answers: the count line with its digit in orange, the PC's address, an enabled
// "连接"; connecting opens the list of that PC.
TEST_F(FlyScreenScreensTest, APCFoundIsShownAndConnectOpensItsList) {
  openPCScreen();
  PXMFlyScreenController* screen = pcScreen();
  EXPECT_EQ(screen->navigationItem().title(), "开启飞屏");
  EXPECT_EQ(screen->tipLabel()->text(), "未检索到夸洛助手，请开启...");
  EXPECT_FALSE(screen->connectBtn()->isEnabled());

  announce();
  const kit::AttributedString count = screen->hostCountLabel()->attributedText();
  EXPECT_EQ(count.string(), "已检索到 1 夸洛助手");
  const size_t digit = kit::utf16Length("已检索到 ");
  EXPECT_EQ(count.attributesAt(digit).foregroundColor, kit::Color::orange());
  EXPECT_NE(count.attributesAt(0).foregroundColor, kit::Color::orange());
  EXPECT_NE(count.attributesAt(digit + 2).foregroundColor, kit::Color::orange());
  EXPECT_EQ(screen->tipLabel()->text(), "电脑IP:");
  EXPECT_EQ(screen->ipLabel()->text(), "127.0.0.1");
  EXPECT_FALSE(screen->downIcon()->isHidden());
  EXPECT_TRUE(screen->connectBtn()->isEnabled());
  EXPECT_EQ(screen->connectBtn()->titleForState(kit::ControlState::Normal), "连接");
  kit::testing::writeScreenSnapshot(*window_, "fly_screen_pc_found");

  // The arrow opens the drop-down list of addresses, a row tap closes it again.
  ASSERT_TRUE(driver().tap(screen->expansionButton()));
  driver().advance(0.5);
  EXPECT_DOUBLE_EQ(screen->tableView()->frame().height(), PXMFlyScreenController::kRowHeight);
  ASSERT_TRUE(driver().tap(screen->tableView()->cellForRow({0, 0}).get()));
  driver().advance(0.5);
  EXPECT_DOUBLE_EQ(screen->tableView()->frame().height(), 0);

  fillMergeExample(lists_);
  ASSERT_TRUE(driver().tapText("连接"));
  settleTransition(0.5);
  PXMFlyScreenDetailViewController* list = listScreen();
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->udpData()->address(), "127.0.0.1");
  EXPECT_EQ(list->currentServerAddress(), "http://127.0.0.1:" + std::to_string(pc_->httpPort()));
  ASSERT_TRUE(pollUntil([&] { return list->tableView()->numberOfRows(0) == 5; }));
  EXPECT_GE(pc_->connections(), 1);
}

// The screen changes only with the number of PCs: an expired PC replaced by a new one leaves
// it as it was; a new count keeps the chosen address while a PC has it (else the first PC is
// chosen) and opens the drop-down list again when the arrow left it open.
TEST_F(FlyScreenScreensTest, TheScreenFollowsTheNumberOfPCs) {
  openPCScreen();
  PXMFlyScreenController* screen = pcScreen();
  auto client = FlyScreenDataManager::shareManager();
  // A datagram from `address` announcing itself, handled by the client and the screen, then
  // the client's pause (0.5 s) passed. The first flush lets the socket queue pick up the
  // receive that the end of the last pause asked for, the second hands on the datagram.
  auto hear = [&](const std::string& address) {
    ASSERT_TRUE(fly_test::sendDatagram(address, udpPort_, fly_test::datagram(address, 8080, 9090)));
    client->flushQueuesForTesting();
    client->flushQueuesForTesting();
    ASSERT_TRUE(kit::testing::mainQueueBarrier());
    driver().advance(0.6);  // past the pause, whatever the rounding of frame steps
  };
  auto shown = [&] {
    std::vector<std::string> out;
    for (auto& pc : *screen->listSource()) out.push_back(pc->address());
    std::sort(out.begin(), out.end());
    return out;
  };
  auto count = [&] { return screen->hostCountLabel()->text(); };
  hear("127.0.0.2");
  hear("127.0.0.3");
  EXPECT_EQ(count(), "已检索到 2 夸洛助手");
  ASSERT_TRUE(screen->listSource());
  EXPECT_EQ(shown(), (std::vector<std::string>{"127.0.0.2", "127.0.0.3"}));
  const std::string chosen = screen->ipLabel()->text();
  EXPECT_EQ(screen->currentSelectedServer()->address(), chosen);

  // Open the list, pick the other PC: the list closes, the arrow stays selected.
  ASSERT_TRUE(driver().tap(screen->expansionButton()));
  driver().advance(0.5);
  EXPECT_DOUBLE_EQ(screen->tableView()->frame().height(), 2 * PXMFlyScreenController::kRowHeight);
  const int other = (*screen->listSource())[0]->address() == chosen ? 1 : 0;
  const std::string picked = (*screen->listSource())[size_t(other)]->address();
  ASSERT_TRUE(driver().tap(screen->tableView()->cellForRow({0, other}).get()));
  driver().advance(0.5);
  EXPECT_EQ(screen->ipLabel()->text(), picked);
  EXPECT_DOUBLE_EQ(screen->tableView()->frame().height(), 0);
  EXPECT_TRUE(screen->isExpansion());

  // The other PC keeps announcing; the picked one falls silent and expires as a third PC
  // comes.
  const std::string silent = picked;
  const std::string talking = silent == "127.0.0.2" ? "127.0.0.3" : "127.0.0.2";
  driver().advance(14);
  hear(talking);
  driver().advance(10);
  hear("127.0.0.4");
  EXPECT_EQ(screen->hostCountLabel()->text(), "已检索到 2 夸洛助手");
  EXPECT_EQ(screen->ipLabel()->text(), silent) << "an unchanged count changes nothing";
  EXPECT_EQ(shown(), (std::vector<std::string>{"127.0.0.2", "127.0.0.3"}));

  // A new count: the silent PC is gone, so the first PC of the new list is chosen; the list
  // opens again to the new height.
  hear("127.0.0.5");
  EXPECT_EQ(count(), "已检索到 3 夸洛助手");
  EXPECT_EQ(screen->ipLabel()->text(), (*screen->listSource())[0]->address());
  EXPECT_NE(screen->ipLabel()->text(), silent);
  driver().advance(0.5);
  EXPECT_DOUBLE_EQ(screen->tableView()->frame().height(), 3 * PXMFlyScreenController::kRowHeight);

  // The chosen PC stays chosen across the next count change while it is listed.
  const std::string kept = screen->ipLabel()->text();
  hear("127.0.0.6");
  EXPECT_EQ(count(), "已检索到 4 夸洛助手");
  EXPECT_EQ(screen->ipLabel()->text(), kept);
}

// The help button of both screens pushes the in-app browser on the FAQ page of the app's web
// host (the setting web.baseURL).
TEST_F(FlyScreenScreensTest, TheHelpPageIsOnTheWebHost) {
  kit::Settings::shared().set("web.baseURL", "http://127.0.0.1:9");
  fillMergeExample(lists_);
  openPCScreen();
  for (const char* screenName : {"PC screen", "list screen"}) {
    SCOPED_TRACE(screenName);
    if (std::string(screenName) == "list screen") {
      ASSERT_NE(connectAndList(5), nullptr);
    }
    kit::ViewController* from = top();
    from->navigationItem().rightBarButtonItem()->trigger();
    settleTransition(0.5);
    auto* browser = topAs<PXMBuiltInSafariViewController>(*nav_);
    ASSERT_NE(browser, nullptr);
    EXPECT_EQ(browser->urlStr(), "http://127.0.0.1:9/statics/html/zurodi_faq.html");
    EXPECT_EQ(browser->navigationItem().title(), "常见问题解答");
    EXPECT_TRUE(browser->hidesBottomBarWhenPushed());
    nav_->popViewControllerAnimated(false);
    settleTransition(0.5);
    EXPECT_EQ(top(), from);
  }
}

// Both lists merged: each transcoded file followed by the added files of its base name, the
// rest of the added files last; the badge marks the transcoded rows only.
TEST_F(FlyScreenScreensTest, TheListMergesBothListTypes) {
  // The PC has thumbnails of the transcoded files.
  std::filesystem::create_directories(pcFolder() + "/image");
  for (const char* name : {"b.mp4", "a.mp4"})
    ASSERT_TRUE(
        kit::Image::named("banner_sample_1")->writePNG(pcFolder() + "/image/" + name + ".jpg"));
  lists_.set(kCoded, {{1, 1, "b.mp4", "b.mp4"}, {1, 1, "a.mp4", "a.mp4"}});
  lists_.set(kAdded,
             {{1, 0, "a.avi", "a.avi"}, {1, 0, "c.mkv", "c.mkv"}, {1, 1, "b.rmvb", "b.rmvb"}});
  openPCScreen();
  PXMFlyScreenDetailViewController* list = connectAndList(5);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(rowNames(*list),
            (std::vector<std::string>{"b.mp4", "b.rmvb", "a.mp4", "a.avi", "c.mkv"}));
  EXPECT_FALSE(list->tableView()->isHidden());
  const bool badges[] = {true, false, true, false, false};
  for (int i = 0; i < 5; ++i) {
    PXMFlyScreenTableViewCell* cell = row(*list, i);
    ASSERT_NE(cell, nullptr) << i;
    EXPECT_EQ(!cell->codedIcon()->isHidden(), badges[i]) << i;
    EXPECT_EQ(cell->nameLabel()->text(), rowNames(*list)[size_t(i)]);
  }
  // Thumbnails come from the PC; one it does not have shows the placeholder once its load
  // has failed, a file without a thumbnail shows it at once.
  const auto placeholder = kit::Image::named("flyscreen_pic_notloaded");
  auto thumbnail = [&](int index) {
    auto image = row(*list, index)->iconView()->image();
    return image && image != placeholder;
  };
  EXPECT_EQ(row(*list, 3)->iconView()->image(), placeholder);
  ASSERT_TRUE(kit::RunLoop::main().runUntil(
      [&] {
        return thumbnail(0) && thumbnail(2) && row(*list, 1)->iconView()->image() == placeholder;
      },
      10));
  driver().advance(0.5);  // the loading shade fades out
  kit::testing::writeScreenSnapshot(*window_, "fly_screen_list");

  // The PC makes the missing thumbnail; the next list asks for it again despite the failure.
  ASSERT_TRUE(kit::Image::named("banner_sample_2")->writePNG(pcFolder() + "/image/b.rmvb.jpg"));
  lists_.set(kAdded,
             {{1, 0, "a.avi", "a.avi"}, {1, 0, "c.mkv", "c.mkv"}, {1, 1, "b.rmvb", "b.rmvb"}});
  const uint32_t stamp = list->addedFlyscreenData()->timestamp();
  ASSERT_TRUE(pollUntil([&] { return list->addedFlyscreenData()->timestamp() != stamp; }));
  ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return thumbnail(1); }, 10));
}

// The merge rule over names: base names are cut at the first ".", compared exactly; a name
// without "." is its own base name; missing lists merge as empty.
TEST(FlyScreenMergeTest, TranscodedFilesLeadTheirAddedTwins) {
  auto list = [](uint16_t cmd, std::vector<std::string> names) {
    auto data = std::make_shared<DeFlyScreenData>();
    std::vector<std::shared_ptr<FlayScreenModel>> entries;
    for (auto& name : names) {
      auto entry = std::make_shared<FlayScreenModel>();
      entry->setName(name);
      entry->setCmd(cmd);
      entries.push_back(entry);
    }
    data->setDataList(entries);
    return data;
  };
  struct Case {
    const char* what;
    std::vector<std::string> coded, added, rows;
    bool noAdded = false;
  };
  const Case cases[] = {
      {"the example",
       {"b.mp4", "a.mp4"},
       {"a.avi", "c.mkv", "b.rmvb"},
       {"b.mp4", "b.rmvb", "a.mp4", "a.avi", "c.mkv"}},
      {"names without a dot", {"x"}, {"y", "x"}, {"x", "x", "y"}},
      {"case matters", {"A.mp4"}, {"a.avi"}, {"A.mp4", "a.avi"}},
      {"cut at the first dot", {"a.b.mp4"}, {"a.avi", "a.b.avi"}, {"a.b.mp4", "a.avi", "a.b.avi"}},
      {"several twins keep their order",
       {"v.mp4"},
       {"v.avi", "w.avi", "v.mkv"},
       {"v.mp4", "v.avi", "v.mkv", "w.avi"}},
      {"no added list", {"b.mp4", "a.mp4"}, {}, {"b.mp4", "a.mp4"}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto rows = PXMFlyScreenDetailViewController::mergedRows(
        c.noAdded ? nullptr : list(256, c.added), list(257, c.coded));
    std::vector<std::string> names;
    for (auto& r : rows) names.push_back(r->name().value_or(""));
    EXPECT_EQ(names, c.rows);
  }
  EXPECT_TRUE(PXMFlyScreenDetailViewController::mergedRows(nullptr, nullptr).empty());
}

// The list type alternates every second, starting with the transcoded list at once; the PC is
// asked for both types.
TEST_F(FlyScreenScreensTest, TheListTypeAlternatesEverySecond) {
  fillMergeExample(lists_);
  openPCScreen();
  PXMFlyScreenDetailViewController* list = connectAndList(5);
  ASSERT_NE(list, nullptr);
  auto client = FlyScreenDataManager::shareManager();
  std::vector<int16_t> types;
  for (int i = 0; i < 4; ++i) {
    types.push_back(client->type());
    EXPECT_EQ(list->requestType(), client->type());
    settleExchanges();
    driver().advance(1.0);
  }
  EXPECT_TRUE(types == (std::vector<int16_t>{256, 257, 256, 257}) ||
              types == (std::vector<int16_t>{257, 256, 257, 256}));
  bool asked256 = false, asked257 = false;
  for (auto& request : pc_->requests()) {
    asked256 |= request.type == 256;
    asked257 |= request.type == 257;
  }
  EXPECT_TRUE(asked256 && asked257);
}

// Before both types have come the screen keeps loading with no rows; both lists empty show the
// empty prompt; a later list with files shows the table again. A greyed (not alive) file only
// toasts "内容未找到".
TEST_F(FlyScreenScreensTest, EmptyListsAndGreyedFiles) {
  lists_.set(kAdded, {});
  openPCScreen();
  announce();
  ASSERT_TRUE(driver().tapText("连接"));
  settleTransition(0.5);
  PXMFlyScreenDetailViewController* list = listScreen();
  ASSERT_NE(list, nullptr);
  ASSERT_TRUE(pollUntil([&] { return list->addedFlyscreenData() != nullptr; }));
  EXPECT_EQ(list->tableView()->numberOfRows(0), 0);
  EXPECT_TRUE(UIViewController_PXMAnimation::animation_shadeView(*list) != nullptr &&
              UIViewController_PXMAnimation::animation_shadeView(*list)->superview());

  lists_.set(kCoded, {});
  ASSERT_TRUE(pollUntil([&] { return list->codedFlyScreenData() != nullptr; }));
  driver().advance(0.5);
  EXPECT_TRUE(list->tableView()->isHidden());
  EXPECT_TRUE(driver().isVisible(driver().find("请在电脑客户端上添加视频")));

  lists_.set(kCoded, {{0, 0, "gone.mp4", "gone.mp4"}, {1, 0, "here.mp4", "here.mp4"}});
  ASSERT_TRUE(pollUntil([&] { return list->tableView()->numberOfRows(0) == 2; }));
  EXPECT_FALSE(list->tableView()->isHidden());
  PXMFlyScreenTableViewCell* greyed = row(*list, 0);
  ASSERT_NE(greyed, nullptr);
  EXPECT_EQ(greyed->iconView()->image(), kit::Image::named("flyscreen_pic_failure"));
  EXPECT_EQ(greyed->nameLabel()->textColor(), kit::Color::white(127 / 255.0));
  EXPECT_EQ(row(*list, 1)->nameLabel()->textColor(), kit::Color::white(55 / 255.0));

  ASSERT_TRUE(driver().tap(greyed));
  EXPECT_TRUE(driver().containsText("内容未找到"));
  EXPECT_EQ(nav_->presentedViewController(), nullptr);
  EXPECT_EQ(listScreen(), list);

  // The files gone again: the list gives way to the empty picture.
  lists_.set(kCoded, {});
  ASSERT_TRUE(pollUntil([&] { return list->tableView()->isHidden(); }));
  EXPECT_TRUE(driver().isVisible(driver().find("请在电脑客户端上添加视频")));
}

// Leaving the list by the back button or by an edge swipe stops the timer and the poll: the
// PC hears no further request, however long the clock runs.
TEST_F(FlyScreenScreensTest, EveryWayOutEndsThePoll) {
  const char* ways[] = {"back button", "edge swipe"};
  fillMergeExample(lists_);
  openPCScreen();
  for (const char* way : ways) {
    SCOPED_TRACE(way);
    PXMFlyScreenDetailViewController* list = connectAndList(5);
    ASSERT_NE(list, nullptr);
    std::weak_ptr<kit::ViewController> alive = nav_->viewControllers().back();
    if (std::string(way) == "back button")
      list->navigationItem().leftBarButtonItem()->trigger();
    else
      edgeSwipe();
    settleTransition(0.5);
    ASSERT_NE(pcScreen(), nullptr);
    const size_t asked = pc_->requests().size();
    pollUntil([] { return false; }, 5);
    EXPECT_EQ(pc_->requests().size(), asked);
    // The PC's thread sees the end of the link when its read returns, which on a busy machine
    // can come after the poll above has run out.
    EXPECT_TRUE(kit::RunLoop::main().runUntil([&] { return pc_->peerClosed(); }, 10));
    EXPECT_TRUE(alive.expired()) << "nothing keeps the list screen";
  }
}

// The PC screen leaves a clear bar behind it; the tab root it goes back to, by the back arrow or
// an edge swipe, frosts its bar again: red content under the bar and the status bar shows as the
// bar's white over the red, not as the red itself.
TEST_F(FlyScreenScreensTest, TheTabRootsBarIsFrostedAgainAfterThePCScreen) {
  root_->view()->setBackgroundColor(kit::Color::rgb(255, 0, 0));
  kit::NavigationBar& bar = nav_->navigationBar();
  auto expectFrosted = [&] {
    EXPECT_TRUE(bar.blursBackdrop());
    auto shot = kit::testing::renderSnapshot(*window_, 2);
    for (double y : {5.0, 40.0}) {
      const kit::Color c = kit::testing::pixelAt(*shot, {300, y});
      EXPECT_GT(c.g, 0.6) << "y " << y << ": the bar's white over the red, not the red itself";
      EXPECT_GT(c.r, 0.9) << "y " << y;
    }
  };
  {
    SCOPED_TRACE("before");
    expectFrosted();
  }
  const char* ways[] = {"back arrow", "edge swipe"};
  for (const char* way : ways) {
    SCOPED_TRACE(way);
    openPCScreen();
    settleTransition(0.5);
    EXPECT_FALSE(bar.blursBackdrop()) << "the PC screen's bar is its picture";
    if (std::string(way) == "back arrow") {
      ASSERT_FALSE(bar.leftItemViews().empty());
      ASSERT_TRUE(driver().tap(bar.leftItemViews().front()));
    } else {
      edgeSwipe();
    }
    settleTransition(0.5);
    ASSERT_EQ(top(), root_.get());
    expectFrosted();
  }
}

// A link that fails sends the user back to the PC screen, which then offers "重新连接" with the
// disconnected picture, also once the PC is found again.
TEST_F(FlyScreenScreensTest, AFailedLinkShowsReconnectOnReturn) {
  openPCScreen();
  // The PC announces a list port where nothing listens.
  const uint16_t closedPort = fly_test::freeUdpPort();
  ASSERT_TRUE(fly_test::sendDatagram("127.0.0.1", udpPort_,
                                     fly_test::datagram("127.0.0.1", 8080, closedPort)));
  ASSERT_TRUE(kit::RunLoop::main().runUntil(
      [&] { return pcScreen()->listSource() && !pcScreen()->listSource()->empty(); }, 10));
  ASSERT_TRUE(driver().tapText("连接"));
  ASSERT_TRUE(pollUntil([&] { return pcScreen() != nullptr; }));
  settleTransition(0.5);
  PXMFlyScreenController* screen = pcScreen();
  EXPECT_TRUE(FlyScreenDataManager::shareManager()->isServerBreak());
  EXPECT_EQ(screen->connectBtn()->titleForState(kit::ControlState::Normal), "重新连接");
  EXPECT_EQ(screen->tipIconView()->image(), kit::Image::named("flyscreen_pic_disconnected"));

  announce();
  EXPECT_EQ(screen->connectBtn()->titleForState(kit::ControlState::Normal), "重新连接");
  EXPECT_TRUE(screen->connectBtn()->isEnabled());
}

}  // namespace

namespace {

using namespace fly_screen_test;

class FlyScreenBackTest : public FlyScreenFixture<test_support::FeatureScreenTest> {
 protected:
  // The bar's middle line in the window.
  double barMiddle() const {
    const kit::NavigationBar& bar = nav_->navigationBar();
    return bar.convertPointTo({0, bar.bounds().midY()}, nullptr).y;
  }
  // Where the left item of the bar draws its arrow, in the window.
  kit::Rect drawnArrow() const {
    auto views = nav_->navigationBar().leftItemViews();
    EXPECT_FALSE(views.empty());
    auto* button = views.empty() ? nullptr : dynamic_cast<kit::Button*>(views.front());
    EXPECT_NE(button, nullptr);
    if (!button) return {};
    kit::ImageView* arrow = button->imageView();
    return arrow->convertRectTo(arrow->bounds(), nullptr);
  }
};

// The back arrows of the PC screen, of the PC's list (a base screen) and of the in-app browser
// answer taps wherever they are drawn, the left margin of the bar included, and over 44 points
// at least.
TEST_F(FlyScreenBackTest, BackArrowsAnswerWhereTheyAreDrawn) {
  fillMergeExample(lists_);
  openPCScreen();
  enum class Screen { PC, List, Browser };
  struct Case {
    const char* what;
    Screen screen;
  };
  const Case cases[] = {
      {"PC screen", Screen::PC}, {"list of the PC", Screen::List}, {"help page", Screen::Browser}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.screen == Screen::List) {
      ASSERT_NE(connectAndList(5), nullptr);
      settleTransition(0.5);
    } else if (c.screen == Screen::Browser) {
      kit::Settings::shared().set("web.baseURL", "http://127.0.0.1:9");
      pcScreen()->faqBlack();
      settleTransition(0.5);
      ASSERT_NE(topAs<PXMBuiltInSafariViewController>(*nav_), nullptr);
    }
    const kit::Rect arrow = drawnArrow();
    ASSERT_FALSE(arrow.isEmpty());
    // The arrow's left edge, the bar's item margin just before the item's frame, the arrow's
    // middle.
    const double xs[] = {arrow.minX() + 0.5, 15.5, arrow.midX()};
    for (double x : xs) {
      SCOPED_TRACE(x);
      // Held weakly: the tap frees it, and a new screen may then be made at its address.
      const std::weak_ptr<kit::ViewController> from = nav_->viewControllers().back();
      const size_t depth = nav_->viewControllers().size();
      driver().tap({x, barMiddle()});
      settleTransition(0.5);
      ASSERT_EQ(nav_->viewControllers().size(), depth - 1) << "the tap went nowhere";
      // Back where the tap left: open the same screen again.
      if (c.screen == Screen::PC) {
        openPCScreen();
      } else if (c.screen == Screen::List) {
        ASSERT_NE(connectAndList(5), nullptr);
        settleTransition(0.5);
      } else {
        pcScreen()->faqBlack();
        settleTransition(0.5);
      }
      ASSERT_NE(top(), from.lock().get());
    }
    // However narrow, the control takes at least 44 x 44 points.
    auto* back = dynamic_cast<PXMBackButton*>(nav_->navigationBar().leftItemViews().front());
    ASSERT_NE(back, nullptr);
    EXPECT_GE(back->touchArea().width(), PXMBackButton::kMinimumTouchSide);
    EXPECT_GE(back->touchArea().height(), PXMBackButton::kMinimumTouchSide);
    nav_->popToRootViewController(false);
    settleTransition(0.5);
    openPCScreen();
  }
}

// While nothing answers, the empty address row shows nothing, its underline neither; it
// shows once a PC is found.
TEST_F(FlyScreenScreensTest, TheAddressRowShowsOnlyWithAPC) {
  openPCScreen();
  driver().advance(1);
  PXMFlyScreenController* screen = pcScreen();
  auto visibleParts = [&] {
    int shown = 0;
    for (const auto& part : screen->ipTipView()->subviews())
      shown += driver().isVisible(part.get());
    return shown;
  };
  EXPECT_EQ(visibleParts(), 0) << "searching";
  announce();
  driver().pump();
  EXPECT_TRUE(driver().isVisible(screen->ipLabel()));
  EXPECT_GE(visibleParts(), 3) << "address, arrow and underline";
}

// A link that breaks while the address list is open, before the PC's list came or while it
// shows: once the PC is found again, its count is shown once, as one label, wholly on screen,
// and the window's frames (drawn where something changed) hold no trace of where it was.
TEST_F(FlyScreenScreensTest, TheCountShowsOnceAfterABrokenLinkWithTheListOpen) {
  const bool listShows[] = {false, true};
  for (bool shows : listShows) {
    SCOPED_TRACE(shows ? "the PC breaks the link while its list shows" : "the link never opens");
    nav_->popToRootViewController(false);
    settleTransition(0.5);
    openPCScreen();
    const uint16_t listPort = shows ? pc_->port() : fly_test::freeUdpPort();
    auto hearPC = [&] {
      ASSERT_TRUE(fly_test::sendDatagram(
          "127.0.0.1", udpPort_,
          fly_test::datagram("127.0.0.1", uint32_t(pc_->httpPort()), listPort)));
      ASSERT_TRUE(kit::RunLoop::main().runUntil(
          [&] {
            return pcScreen() && pcScreen()->listSource() && !pcScreen()->listSource()->empty();
          },
          10));
    };
    // The host draws only what changed since its last frame: draw the screen the same way,
    // frame by frame, to compare with a full redraw at the end.
    auto incremental = std::make_shared<kit::ScreenFrame>();
    driver().setAfterPump([incremental, this] { incremental->render(window_.get(), 2); });
    fillMergeExample(lists_);
    hearPC();
    ASSERT_TRUE(driver().tap(pcScreen()->expansionButton()));
    driver().advance(0.5);
    ASSERT_TRUE(driver().tapText("连接"));
    if (shows) {
      settleTransition(0.5);
      ASSERT_NE(listScreen(), nullptr);
      ASSERT_TRUE(pollUntil([&] { return listScreen()->tableView()->numberOfRows(0) == 5; }));
      pc_->closeConnection();
    }
    ASSERT_TRUE(pollUntil([&] { return pcScreen() != nullptr; }));
    settleTransition(0.5);
    hearPC();
    driver().advance(1);
    PXMFlyScreenController* screen = pcScreen();
    ASSERT_NE(screen, nullptr);
    kit::testing::writeScreenSnapshot(
        *window_, shows ? "fly_screen_found_again_after_list" : "fly_screen_found_again");
    EXPECT_EQ(driver().findAll("已检索到 1 夸洛助手").size(), 1u);
    EXPECT_EQ(driver().visibleRect(screen->hostCountLabel()),
              screen->hostCountLabel()->convertRectTo(screen->hostCountLabel()->bounds(), nullptr));
    driver().setAfterPump(nullptr);
    kit::ScreenFrame full;
    full.setIncremental(false);
    full.render(window_.get(), 2);
    ASSERT_EQ(incremental->width(), full.width());
    ASSERT_EQ(incremental->height(), full.height());
    long differing = 0, firstAt = -1;
    for (long i = 0; i < long(full.width()) * full.height(); ++i) {
      if (incremental->pixels()[i] == full.pixels()[i]) continue;
      if (firstAt < 0) firstAt = i;
      ++differing;
    }
    EXPECT_EQ(differing, 0) << "the frame drawn by changes differs from a full redraw, first at ("
                            << firstAt % full.width() << ", " << firstAt / full.width() << ")";
  }
}

}  // namespace
