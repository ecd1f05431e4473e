#pragma once

// Fixture of the fly-screen screens' tests: a key window with a manual clock (ScreenTest), a tab
// root with its fly-screen button inside a navigation container, the shared fly-screen client
// listening on a free port, and a fake PC companion on loopback that announces itself, answers
// list requests from what a test puts in its lists and serves its files over HTTP.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/base/PXMBaseNavigationController.h"
#include "app/base/PXMBaseViewAndNavController.h"
#include "app/base/PXMScreenRegistry.h"
#include "app/feedback/LoadingClass.h"
#include "shell/FeatureScreens.h"
#include "downloads/FlyScreenDataManager.h"
#include "downloads/FlyScreenWire.h"
#include "downloads/PXMFlyScreenController.h"
#include "downloads/PXMFlyScreenDetailViewController.h"
#include "kit/core/RunLoop.h"
#include "kit/core/Settings.h"
#include "kit/render/Image.h"
#include "kit/testing/Barriers.h"
#include "kit/testing/TempDir.h"
#include "kit/ui/Button.h"
#include "kit/ui/NavigationController.h"
#include "tests/support/FlyScreenFakePC.h"
#include "tests/support/ScreenTest.h"

namespace fly_screen_test {

using fly_test::Entry;
using fly_test::FakeFlyPC;
using fly_test::PCLists;

inline constexpr uint16_t kAdded = 256;
inline constexpr uint16_t kCoded = 257;

// The lists of the merge example: transcoded b.mp4 and a.mp4, added a.avi, c.mkv and b.rmvb.
inline void fillMergeExample(PCLists& lists) {
  lists.set(kCoded, {{1, 0, "b.mp4", "b.mp4"}, {1, 0, "a.mp4", "a.mp4"}});
  lists.set(kAdded,
            {{1, 0, "a.avi", "a.avi"}, {1, 0, "c.mkv", "c.mkv"}, {1, 0, "b.rmvb", "b.rmvb"}});
}

// Mixed into a screen test fixture (the base must be a test_support::ScreenTest).
template <class Base>
class FlyScreenFixture : public Base {
 protected:
  void SetUp() override {
    Base::SetUp();
    if (::testing::Test::IsSkipped() || ::testing::Test::HasFatalFailure()) return;
    udpPort_ = fly_test::freeUdpPort();
    kit::Settings::shared().set(kFlyScreenUDPPortSetting, std::to_string(udpPort_));
    pc_ = std::make_unique<FakeFlyPC>();
    pc_->answerWith(lists_.rule());
    std::filesystem::create_directories(pcFolder());
    ASSERT_TRUE(pc_->serveFiles(pcFolder()));
    root_ = std::make_shared<PXMBaseViewAndNavController>();
    nav_ = std::make_shared<PXMBaseNavigationController>(root_);
    this->window_->setRootViewController(nav_);
    this->driver().pump();
  }

  void TearDown() override {
    this->closeScreens();
    // The client stops before the PC it talks to.
    FlyScreenDataManager::resetForTesting();
    kit::testing::mainQueueBarrier();
    pc_.reset();
    nav_.reset();
    root_.reset();
    Base::TearDown();
  }

  // The fly-screen screens open from the tab root whatever the base registers.
  void registerScreens(PXMScreenRegistry& registry) override {
    Base::registerScreens(registry);
    registerFeatureScreens(registry);
  }

  // What the PC's HTTP side serves.
  std::string pcFolder() const { return this->home_ + "/pc"; }

  // presented() and top() look at the tab root's stack.
  kit::NavigationController* shownStack() const override { return nav_.get(); }
  PXMFlyScreenController* pcScreen() const {
    return this->template top<PXMFlyScreenController>();
  }
  PXMFlyScreenDetailViewController* listScreen() const {
    return this->template top<PXMFlyScreenDetailViewController>();
  }

  // Taps the tab root's fly-screen button and lets the push end.
  void openPCScreen() {
    auto* button = this->driver().template findView<kit::Button>([](kit::Button& b) {
      return b.imageForState(kit::ControlState::Normal) ==
             kit::Image::named(PXMBaseViewAndNavController::kFlyScreenImageName);
    });
    ASSERT_NE(button, nullptr);
    ASSERT_TRUE(this->driver().tap(button));
    this->driver().advance(1);
    ASSERT_NE(pcScreen(), nullptr);
  }

  // The PC announces itself; returns once the screen shows it.
  void announce() {
    ASSERT_TRUE(pc_->announce(udpPort_));
    ASSERT_TRUE(kit::RunLoop::main().runUntil(
        [&] {
          return pcScreen() && pcScreen()->listSource() && !pcScreen()->listSource()->empty();
        },
        10));
  }

  // Finishes every exchange under way, however slowly the threads run: what the client's
  // queues let go is sent, the PC answers (or closes on) all it was asked, the client takes
  // the answers and hands them on to the main queue, which runs. The clock does not move.
  void settleExchanges() {
    auto client = FlyScreenDataManager::shareManager();
    client->flushQueuesForTesting();
    EXPECT_TRUE(kit::RunLoop::main().runUntil([&] { return pc_->acted() && pc_->quiet(); }, 10));
    client->flushQueuesForTesting();
    EXPECT_TRUE(kit::testing::mainQueueBarrier());
  }

  // Lets the poll go on, the clock moving in steps of 0.1 s, until `done` (at most `seconds`
  // of the clock); every step's exchanges finish before `done` is asked.
  bool pollUntil(const std::function<bool()>& done, double seconds = 10) {
    for (double t = 0; t <= seconds; t += 0.1) {
      settleExchanges();
      if (done()) return true;
      this->driver().advance(0.1);
    }
    return done();
  }

  // Connects from the PC screen to the announced PC and waits until its list shows.
  PXMFlyScreenDetailViewController* connectAndList(size_t rows) {
    announce();
    EXPECT_TRUE(this->driver().tapText(PXMFlyScreenController::kConnectTitle));
    this->driver().advance(1);
    auto* list = listScreen();
    EXPECT_NE(list, nullptr);
    if (!list) return nullptr;
    EXPECT_TRUE(pollUntil([&] { return list->tableView()->numberOfRows(0) == int(rows); }))
        << list->tableView()->numberOfRows(0) << " rows";
    return list;
  }

  uint16_t udpPort_ = 0;
  PCLists lists_;
  std::unique_ptr<FakeFlyPC> pc_;
  std::shared_ptr<PXMBaseViewAndNavController> root_;
  std::shared_ptr<PXMBaseNavigationController> nav_;
};

}  // namespace fly_screen_test
