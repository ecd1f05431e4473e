#include "player/PXMUserGuide.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "util/CoBaseUtils.h"
#include "kit/core/AppFolders.h"
#include "kit/core/Bundle.h"
#include "kit/core/UserDefaults.h"
#include "kit/render/Image.h"
#include "kit/testing/Snapshot.h"
#include "kit/testing/TempDir.h"
#include "kit/testing/UiTest.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Screen.h"
#include "kit/ui/Window.h"

namespace {

using kit::Point;

// The guide over a landscape 667x375 window, as the player shows it, with fresh user defaults
// in a home of its own.
class UserGuideTest : public kit::testing::UiTest {
 protected:
  static constexpr double kW = 667, kH = 375;

  void SetUp() override {
    UiTest::SetUp();
    kit::AppFolders::setHome(home_.path());
    kit::UserDefaults::resetAll();
    window_ = std::make_shared<kit::Window>(kit::Rect{0, 0, kW, kH});
  }
  void TearDown() override {
    kit::Screen::main().setInterfaceOrientation(kit::InterfaceOrientation::Portrait);
    kit::Bundle::main().setInfoOverride(std::nullopt);
    kit::UserDefaults::resetAll();
    kit::AppFolders::setHome("");
    UiTest::TearDown();
  }

  std::shared_ptr<PXMUserGuide> showGuide() {
    auto guide = PXMUserGuide::userGuide();
    guide->setFrame(window_->bounds());
    window_->addSubview(guide);
    driver().pump();
    return guide;
  }
  static void goToPage(PXMUserGuide& guide, int page) {
    guide.scrollView()->setContentOffset(Point{(page - 1) * kW, 0});
  }
  static int pageOf(PXMUserGuide& guide) {
    double ox = guide.scrollView()->contentOffset().x;
    EXPECT_DOUBLE_EQ(ox / kW, double(int(ox / kW))) << "between pages";
    return int(ox / kW) + 1;
  }
  void setBundleVersion(const std::string& version) {
    kit::Bundle::main().setInfoOverride(
        kit::Value::Dictionary{{kit::kBundleShortVersionKey, version}});
  }

  kit::testing::TempDir home_;
};

// Whichever way round the screen reports its bounds, a page takes the longer side as its width.
TEST_F(UserGuideTest, PagesLieSideBySideOnTheScreensLongerSide) {
  for (auto orientation :
       {kit::InterfaceOrientation::Portrait, kit::InterfaceOrientation::LandscapeRight}) {
    SCOPED_TRACE(int(orientation));
    kit::Screen::main().setInterfaceOrientation(orientation);
    auto guide = showGuide();
    kit::ScrollView* area = guide->scrollView();
    EXPECT_EQ(area->frame(), guide->bounds());
    EXPECT_TRUE(area->isPagingEnabled());
    EXPECT_EQ(area->contentSize(), (kit::Size{3 * kW, kH}));
    std::vector<kit::ImageView*> pages;
    for (auto& v : area->subviews())
      if (auto* page = dynamic_cast<kit::ImageView*>(v.get())) pages.push_back(page);
    ASSERT_EQ(pages.size(), 3u);
    const char* names[] = {"player_help_pic01", "player_help_pic02", "player_help_pic03"};
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(pages[i]->frame(), (kit::Rect{i * kW, 0, kW, kH}));
      ASSERT_NE(pages[i]->image(), nullptr) << names[i];
      EXPECT_EQ(pages[i]->image(), kit::Image::named(names[i]));
    }
    guide->removeFromSuperview();
  }
}

// Left up to 30 % of the width goes back from pages 2 and 3, right from 60 % goes forward from
// pages 1 and 2, the middle does nothing before the last page.
TEST_F(UserGuideTest, TapsTurnPagesByWhereTheyFall) {
  auto guide = showGuide();
  struct Row {
    int page;
    double at;
    int expected;
  };
  const Row rows[] = {
      {1, 0.30, 1}, {1, 0.45, 1}, {1, 0.60, 2}, {2, 0.30, 1}, {2, 0.45, 2},
      {2, 0.60, 3}, {3, 0.30, 2}, {3, 0.60, 3}, {2, 0.31, 2}, {2, 0.59, 2},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << "page " << row.page << " at " << row.at);
    goToPage(*guide, row.page);
    driver().tap(Point{row.at * kW, 200});
    driver().advance(0.5);
    EXPECT_EQ(pageOf(*guide), row.expected);
    EXPECT_DOUBLE_EQ(guide->scrollView()->contentOffset().y, 0);
    EXPECT_EQ(guide->superview(), window_.get());
  }
  EXPECT_FALSE(kit::UserDefaults::standard().boolForKey(PXMUserGuide::kShowedKey));
}

TEST_F(UserGuideTest, TheMiddleOfTheLastPageClosesTheGuide) {
  for (bool withCompletion : {true, false}) {
    SCOPED_TRACE(withCompletion);
    kit::UserDefaults::standard().setBool(PXMUserGuide::kShowedKey, false);
    int calls = 0;
    std::weak_ptr<PXMUserGuide> weak;
    {
      auto guide = showGuide();
      weak = guide;
      if (withCompletion) guide->setCompletionCallBackBlock([&calls] { ++calls; });
      // Forward twice by taps, then the middle.
      driver().tap(Point{0.8 * kW, 200});
      driver().advance(0.5);
      driver().tap(Point{0.8 * kW, 200});
      driver().advance(0.5);
      ASSERT_EQ(pageOf(*guide), 3);
    }
    driver().tap(Point{0.45 * kW, 200});
    EXPECT_TRUE(kit::UserDefaults::standard().boolForKey(PXMUserGuide::kShowedKey));
    EXPECT_TRUE(weak.expired()) << "still held by its window";
    driver().tap(Point{0.45 * kW, 200});
    EXPECT_EQ(calls, withCompletion ? 1 : 0);
  }
}

// The first-launch question is shared with the start-up sequence and answered yes once per
// version: after an update the guide counts as unseen only for the one who asks first.
TEST_F(UserGuideTest, IsShowedAfterAnUpdateDependsOnWhoAsksFirst) {
  struct Row {
    const char* what;
    bool seen;
    bool startUpAskedFirst;
    bool first, second;
  };
  const Row rows[] = {
      {"seen, the player asks first", true, false, false, true},
      {"seen, start-up asked first", true, true, true, true},
      {"never closed", false, false, false, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    kit::UserDefaults::resetAll();
    setBundleVersion("2.3.0");
    ASSERT_TRUE(CoBaseUtils::isFirstLaunching());  // the earlier version's launch
    setBundleVersion("2.4.0");
    kit::UserDefaults::standard().setBool(PXMUserGuide::kShowedKey, row.seen);
    if (row.startUpAskedFirst) {
      ASSERT_TRUE(CoBaseUtils::isFirstLaunching());
    }
    auto guide = PXMUserGuide::userGuide();
    EXPECT_EQ(guide->isShowed(), row.first);
    EXPECT_EQ(guide->isShowed(), row.second);
  }
  // Without the flag the question is not asked: start-up still sees the new version.
  EXPECT_TRUE(CoBaseUtils::isFirstLaunching());
}

// The three pages at 667x375, scale 2, for a person to look at.
TEST_F(UserGuideTest, SnapshotOfTheThreePages) {
  kit::Screen::main().setInterfaceOrientation(kit::InterfaceOrientation::LandscapeRight);
  auto guide = showGuide();
  for (int page = 1; page <= 3; ++page) {
    goToPage(*guide, page);
    auto image = kit::testing::renderSnapshot(*guide, 2);
    ASSERT_NE(image, nullptr);
    // The picture fills the page: no clear corner shows through.
    for (Point p : {Point{2, 2}, Point{kW - 2, kH - 2}}) {
      EXPECT_GT(kit::testing::pixelAt(*image, p).a, 0.99) << page;
    }
    kit::testing::writeSnapshot(*guide, "player_user_guide_page" + std::to_string(page), 2);
  }
}

}  // namespace
