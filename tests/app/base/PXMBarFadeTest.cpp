// The list-page base's fading bar (PXMListBarLook::fade): the bar's colours and the status bar
// as the list scrolls over its header or over a distance, how the bar appears and what it leaves
// for the next page, and the stretching header picture.

#include "app/base/PXMBarFade.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "app/base/PXMListPageController.h"
#include "app/base/UINavigationBar+Extension.h"
#include "kit/core/Geometry.h"
#include "kit/render/Image.h"
#include "kit/testing/Snapshot.h"
#include "kit/ui/BarItems.h"
#include "kit/ui/NavigationBar.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/TableView.h"
#include "kit/ui/ViewController.h"
#include "tests/support/FeatureScreenTest.h"

namespace {

using Fade = PXMBarFade;

// A list without records under a header 264 points high (the bar fades over 200 points), with a
// back item of its own.
class Faded : public PXMOneAnswerListPage<int>,
              public kit::TableViewDataSource,
              public kit::TableViewDelegate {
 public:
  static constexpr double kHeaderHeight = 264;

  explicit Faded(Fade fade) : PXMOneAnswerListPage(PXMListView::table(), {.fade = fade}) {}

  int numberOfRows(kit::TableView*, int) override { return 0; }
  std::shared_ptr<kit::TableViewCell> cellForRow(kit::TableView*, kit::IndexPath) override {
    return nullptr;
  }
  kit::BarButtonItem* backItem() { return navigationItem().leftBarButtonItem().get(); }
  void paintAgain() { paintFadingBarAsAppearing(); }

  // The page that has no header yet.
  bool withHeader = true;

 protected:
  void setUpList() override {
    tableView()->setTableHeaderView(kit::make<kit::View>(kit::Rect{0, 0, 375, kHeaderHeight}));
    navigationItem().setLeftBarButtonItem(kit::BarButtonItem::withTitle("返回"));
  }
  std::optional<double> fadeHeaderHeight() override {
    if (!withHeader) return std::nullopt;
    return tableView()->tableHeaderView()->bounds().height();
  }
};

// The special pages' fade: over 130 points, offsets above -20 only, unbounded.
Fade overDistance(Fade::Appears appears = Fade::Appears::ClearAtTop) {
  return {.colors = Fade::Colors::Ramp,
          .distance = 130,
          .start = -20,
          .appears = appears,
          .appearDistance = 130,
          .leaves = Fade::Leaves::Restored};
}

class PXMBarFadeTest : public test_support::FeatureScreenTest {
 protected:
  // The bar's background, strip and line views, as the app installs them.
  void SetUp() override {
    FeatureScreenTest::SetUp();
    UINavigationBar_Extension::load();
  }
  Faded& open(Fade fade) {
    page_ = kit::make<Faded>(fade);
    push(page_);
    return *page_;
  }
  kit::NavigationBar& bar() { return navigation_->navigationBar(); }
  std::optional<kit::Color> background() {
    return UINavigationBar_Extension::et_backGroundColor(bar());
  }
  void scrollTo(double y) {
    page_->tableView()->setContentOffset({0, y});
    driver().pump();
  }
  bool dark() const { return page_->preferredStatusBarStyle() == kit::StatusBarStyle::Default; }

  std::shared_ptr<Faded> page_;
};

// The colours of both palettes over the header and over a distance: clear at the top, half way
// at half the range; the status bar turns dark from 0.6 on. A pull above the start of a distance
// fade leaves the bar as it was.
TEST_F(PXMBarFadeTest, TheBarsColoursAndTheStatusBarFollowTheOffset) {
  struct Case {
    const char* name;
    Fade fade;
    double y;
    // The ratio (nullopt: the bar as it was), the background's and the line's colours.
    std::optional<double> r;
    kit::Color background;
    kit::Color line;
    bool dark;
  };
  using kit::Color;
  const Fade header{};
  const Case cases[] = {
      {"header, top", header, 0, 0, Color::white(0.96, 0), Color::white(0.76, 0), false},
      {"header, half", header, 100, 0.5, Color::white(0.96, 0.5), Color::white(0.76, 0.5), false},
      {"header, 0.6", header, 120, 0.6, Color::white(0.96, 0.6), Color::white(0.76, 0.6), true},
      {"distance, half", overDistance(), 65, 0.5, Color::white(0.5, 0.5), Color::white(0.5, 0.5),
       false},
      {"distance, above its start", overDistance(), -30, std::nullopt, {}, {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Faded& page = open(c.fade);
    scrollTo(10);
    const auto before = background();
    scrollTo(c.y);
    if (!c.r) {
      EXPECT_EQ(background(), before);
    } else {
      EXPECT_EQ(background(), c.background);
      EXPECT_EQ(UINavigationBar_Extension::et_statusBarBackColor(bar()), c.background);
      EXPECT_EQ(UINavigationBar_Extension::et_bootomLineColor(bar()), c.line);
      EXPECT_EQ(bar().titleColor(), Color::white(0.96 - *c.r, 1));
      ASSERT_NE(page.backItem(), nullptr);
      EXPECT_EQ(page.backItem()->tintColor(), Color::white(0.96 - *c.r, 1));
      EXPECT_EQ(page.fadedBarIsDark(), c.dark);
      EXPECT_EQ(dark(), c.dark);
    }
    navigation_->popToViewController(first_.get(), false);
    driver().pump();
  }
}

// Past either end of the fade (scrolled beyond the header or the distance, pulled above the top,
// appearing beyond the appear distance) the bar stays as at that end: opaque at most, clear at
// least, the title and back item black at the darkest; the bar on screen shows that colour.
TEST_F(PXMBarFadeTest, PastTheFadeTheBarStaysAsAtItsEnd) {
  struct Case {
    const char* name;
    Fade fade;
    double y;
    bool appearing;  // painted as the page appears at `y`, not by a scroll to it
    kit::Color background;
    kit::Color line;
    double titleGrey;
    bool dark;
  };
  using kit::Color;
  const Fade header{};
  const Fade appearsAtDistance{.appears = Fade::Appears::AtDistance, .appearDistance = 130};
  const Case cases[] = {
      {"header, past", header, 500, false, Color::white(0.96, 1), Color::white(0.76, 1), 0, true},
      {"header, pulled", header, -80, false, Color::white(0.96, 0), Color::white(0.76, 0), 0.96,
       false},
      {"distance, twice past", overDistance(), 260, false, Color::white(0.96, 1),
       Color::white(0.79, 1), 0, true},
      {"distance, far past", overDistance(), 1300, false, Color::white(0.96, 1),
       Color::white(0.79, 1), 0, true},
      {"distance, pulled short of its start", overDistance(), -10, false, Color::white(0, 0),
       Color::white(0, 0), 0.96, false},
      {"appearing past its distance", appearsAtDistance, 390, true, Color::white(0.96, 1),
       Color::white(0.76, 1), 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Faded& page = open(c.fade);
    if (c.appearing) {
      page.tableView()->setContentOffset({0, c.y});
      page.paintAgain();
      driver().pump();
    } else {
      scrollTo(10);
      scrollTo(c.y);
    }
    EXPECT_EQ(background(), c.background);
    EXPECT_EQ(UINavigationBar_Extension::et_statusBarBackColor(bar()), c.background);
    EXPECT_EQ(UINavigationBar_Extension::et_bootomLineColor(bar()), c.line);
    EXPECT_EQ(bar().titleColor(), Color::white(c.titleGrey, 1));
    ASSERT_NE(page.backItem(), nullptr);
    EXPECT_EQ(page.backItem()->tintColor(), Color::white(c.titleGrey, 1));
    EXPECT_EQ(page.fadedBarIsDark(), c.dark);
    if (c.background.a == 1) {
      // An opaque bar shows its colour whatever lies under it.
      auto shot = kit::testing::renderSnapshot(*window_);
      const Color drawn = kit::testing::pixelAt(*shot, {250, 42});
      EXPECT_NEAR(drawn.r, c.background.r, 1.0 / 255);
      EXPECT_NEAR(drawn.a, 1, 1.0 / 255);
    }
    navigation_->popToViewController(first_.get(), false);
    driver().pump();
  }
}

// A header fade without a header leaves the bar as it is while the list scrolls.
TEST_F(PXMBarFadeTest, WithoutAHeaderScrollingLeavesTheBar) {
  Faded& page = open({});
  scrollTo(100);
  const auto before = background();
  page.withHeader = false;
  scrollTo(150);
  EXPECT_EQ(background(), before);
}

// How the bar appears: as the offset makes it, at offset / appearDistance with the line view
// clear and the status bar as it was, or clear with a white title at the top; each with the
// bar's picture when one is given.
TEST_F(PXMBarFadeTest, HowTheBarAppears) {
  {
    SCOPED_TRACE("as scrolled");
    Fade fade{.barPicture = "translucent"};
    Faded& page = open(fade);
    EXPECT_EQ(background(), kit::Color::white(0.96, 0));
    EXPECT_NE(bar().backgroundImage(kit::BarMetrics::Default), nullptr);
    page.tableView()->setContentOffset({0, 150});
    page.paintAgain();
    EXPECT_EQ(background(), kit::Color::white(0.96, 0.75));
    EXPECT_TRUE(page.fadedBarIsDark());
    navigation_->popToViewController(first_.get(), false);
    driver().pump();
  }
  {
    SCOPED_TRACE("at a distance");
    Fade fade{.appears = Fade::Appears::AtDistance, .appearDistance = 130};
    Faded& page = open(fade);
    page.tableView()->setContentOffset({0, 300});
    EXPECT_TRUE(page.fadedBarIsDark());
    page.tableView()->setContentOffset({0, 65});
    EXPECT_FALSE(page.fadedBarIsDark());
    page.tableView()->setContentOffset({0, 100});
    page.paintAgain();
    EXPECT_NEAR(background()->a, 100.0 / 130, 1e-9);
    EXPECT_EQ(UINavigationBar_Extension::et_bootomLineColor(bar()),
              kit::Color::white(0.76, 100.0 / 130));
    auto lineView = UINavigationBar_Extension::et_bootomLineView(bar());
    ASSERT_NE(lineView, nullptr);
    EXPECT_EQ(lineView->backgroundColor(), kit::Color::clear());
    EXPECT_FALSE(page.fadedBarIsDark()) << "the status bar stays as the last scroll left it";
    navigation_->popToViewController(first_.get(), false);
    driver().pump();
  }
  {
    SCOPED_TRACE("clear at the top");
    Faded& page = open(overDistance());
    EXPECT_EQ(background(), kit::Color::clear());
    EXPECT_EQ(UINavigationBar_Extension::et_statusBarBackColor(bar()), kit::Color::clear());
    EXPECT_EQ(bar().titleColor(), kit::Color::whiteColor());
    page.tableView()->setContentOffset({0, 104});
    page.paintAgain();
    EXPECT_EQ(background(), kit::Color::white(0.8, 0.8));
    EXPECT_TRUE(page.fadedBarIsDark());
  }
}

// What the page leaves for the next one, a scroll behind it that paints nothing, and the fade
// taken back as the page comes back.
TEST_F(PXMBarFadeTest, TheBarIsLeftForTheNextPageAndTakenBackOnReturn) {
  for (Fade::Leaves leaves : {Fade::Leaves::Clear, Fade::Leaves::Restored}) {
    const bool restored = leaves == Fade::Leaves::Restored;
    SCOPED_TRACE(restored ? "restored" : "clear");
    Faded& page = open({.leaves = leaves});
    scrollTo(300);
    ASSERT_TRUE(dark());
    const kit::Color title = bar().titleColor();

    // A next page that paints nothing of its own.
    push(kit::make<kit::ViewController>());
    EXPECT_EQ(background(), kit::Color::clear());
    EXPECT_EQ(UINavigationBar_Extension::et_statusBarBackColor(bar()), kit::Color::clear());
    EXPECT_EQ(UINavigationBar_Extension::et_bootomLineColor(bar()), kit::Color::clear());
    EXPECT_EQ(bar().titleColor(), restored ? kit::Color::whiteColor() : title);
    EXPECT_EQ(page.backItem()->tintColor(),
              restored ? kit::Color::rgb(84, 84, 84) : kit::Color::white(0, 1));
    page.tableView()->setContentOffset({0, 100});
    EXPECT_EQ(background(), kit::Color::clear()) << "a page behind paints nothing";

    navigation_->popToViewController(page_.get(), false);
    driver().pump();
    EXPECT_EQ(background(), kit::Color::white(0.96, 0.5));
    EXPECT_FALSE(dark());
    scrollTo(250);
    EXPECT_TRUE(dark());
    navigation_->popToViewController(first_.get(), false);
    driver().pump();
  }
}

// The header's picture on a pull: grown by 1 − y / height and moved by half the offset; none
// once scrolled down or for a picture without height.
TEST(PXMStretchyHeaderTest, APullGrowsAndMovesThePicture) {
  const kit::AffineTransform pulled = PXMStretchyHeader::transform(-50, 200);
  EXPECT_DOUBLE_EQ(pulled.a, 1.25);
  EXPECT_DOUBLE_EQ(pulled.d, 1.25);
  EXPECT_DOUBLE_EQ(pulled.tx, 0);
  EXPECT_DOUBLE_EQ(pulled.ty, -25);
  EXPECT_TRUE(PXMStretchyHeader::transform(0, 200).isIdentity());
  EXPECT_TRUE(PXMStretchyHeader::transform(30, 200).isIdentity());
  EXPECT_TRUE(PXMStretchyHeader::transform(-50, 0).isIdentity());
}

}  // namespace
