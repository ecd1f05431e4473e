/*
 * Drives the popup menu through simulated taps and checks what closes it, which action is sent and
 * where the bubble and its rows land. The menu is reached through static calls, so the fixture
 * sets the shared title font before each test, then dismisses the menu and resets the font
 * afterwards. Tests open a menu on the screen's view, tap by text or by point, then read back the
 * shown state, the recorded titles or the view frames.
 */
#include "kit/widgets/PopupMenu.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "kit/render/Image.h"
#include "kit/testing/TempDir.h"
#include "kit/testing/UiTest.h"
#include "kit/ui/Label.h"
#include "kit/ui/ViewController.h"

namespace kit {
namespace {

using testing::UiTest;

// A screen that answers the menu's rows.
class MenuScreen : public ViewController {
 public:
  // Titles in the order their actions arrive; an action sent twice would leave an extra entry, so
  // comparing the whole vector also checks the count.
  std::vector<std::string> chosen;
  void respondOfMenu(PopupMenuItem* item) { chosen.push_back(item->title()); }
};

// The menu of a tab root's bar: its options, and its anchor under the right end of the bar.
PopupMenuOptions barMenuOptions() {
  PopupMenuOptions o;
  o.arrowSize = 9;
  o.horizontalMargin = 12;
  o.verticalMargin = 10;
  o.itemSpacing = 25;
  o.cornerRadius = 3;
  o.dimBackground = true;
  o.menuShadow = false;
  o.separatorLines = true;
  o.separatorInsets = false;
  o.textColor = Color::black();
  o.menuBackgroundColor = Color::whiteColor();
  return o;
}
// Comes to x 331, y 19.2, 44 by 44: the bottom edge is at 63.2 and the right edge at 375, so a
// bubble that respects the edge margin has to end left of the anchor's right edge.
const Rect kBarAnchor{375 - 44, (44 + 20) * 0.3, 44, 44};

class PopupMenuTest : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    screen = std::make_shared<MenuScreen>();
    screen->view()->setBackgroundColor(Color::rgb(239, 239, 239));
    window_->setRootViewController(screen);
    window_->makeKeyAndVisible();
    driver().pump();
    PopupMenu::setTitleFont(*Font::named("HelveticaNeue", 15));
  }
  // The menu and title font outlive a single fixture, so both are put back here; otherwise an open
  // menu or the 15-point font would carry over into the next test.
  void TearDown() override {
    PopupMenu::dismissMenu();
    PopupMenu::setTitleFont(Font::systemFont(16));
    UiTest::TearDown();
  }
  // Each item gets a raw pointer to the screen, so SetUp must have run first; the fixture's shared
  // pointer keeps that target alive.
  std::vector<std::shared_ptr<PopupMenuItem>> items() {
    return {PopupMenuItem::menuItem("我的缓存", Image::named("title_search"), screen.get(),
                                    &MenuScreen::respondOfMenu),
            PopupMenuItem::menuItem("扫一扫", Image::named("title_airplay"), screen.get(),
                                    &MenuScreen::respondOfMenu)};
  }
  void open(const Rect& anchor = kBarAnchor, const PopupMenuOptions& options = barMenuOptions()) {
    PopupMenu::showMenuInView(screen->view().get(), anchor, items(), options);
    driver().pump();
  }
  // Bubble frame in window coordinates. A menu must be open, since the menu view is dereferenced.
  Rect bubble() {
    return PopupMenu::menuView()->convertRectTo(PopupMenu::menuView()->bounds(), nullptr);
  }

  std::shared_ptr<MenuScreen> screen;
};

TEST_F(PopupMenuTest, TappingARowClosesTheMenuAndSendsItsActionOnce) {
  open();
  ASSERT_TRUE(PopupMenu::isShown());
  ASSERT_TRUE(driver().tapText("我的缓存"));
  EXPECT_FALSE(PopupMenu::isShown());
  EXPECT_EQ(driver().find("扫一扫"), nullptr);
  EXPECT_EQ(screen->chosen, std::vector<std::string>{"我的缓存"});

  // Opening again shows that a menu closed by a row tap can be reused; the first title stays in
  // the record.
  open();
  ASSERT_TRUE(driver().tapText("扫一扫"));
  EXPECT_EQ(screen->chosen, (std::vector<std::string>{"我的缓存", "扫一扫"}));
}

TEST_F(PopupMenuTest, TapOnTheDimLayerClosesWithoutAction) {
  open();
  // The bubble's own margin (the arrow's strip) keeps the menu open.
  driver().tap(Point{bubble().midX(), bubble().y() + 2});
  EXPECT_TRUE(PopupMenu::isShown());
  driver().tap(Point{100, 400});
  EXPECT_FALSE(PopupMenu::isShown());
  EXPECT_TRUE(screen->chosen.empty());
  EXPECT_TRUE(screen->view()->subviews().empty()) << "the layer is gone with the menu";
}

TEST_F(PopupMenuTest, ItemOfAGoneTargetSendsNothing) {
  auto other = std::make_shared<MenuScreen>();
  PopupMenu::showMenuInView(
      screen->view().get(), kBarAnchor,
      {PopupMenuItem::menuItem("观看历史", nullptr, other.get(), &MenuScreen::respondOfMenu)},
      barMenuOptions());
  driver().pump();
  // Drops the test's own reference while the menu is still open, so the tap below meets an item
  // whose target has gone.
  other.reset();
  ASSERT_TRUE(driver().tapText("观看历史"));
  EXPECT_FALSE(PopupMenu::isShown());
}

TEST_F(PopupMenuTest, BubblePointsAtTheAnchorAndKeepsInsideTheView) {
  struct Case {
    const char* name;
    Rect anchor;
    bool below;
  };
  const Case cases[] = {
      {"under the bar's right end", kBarAnchor, true},
      {"near the bottom", {20, 600, 44, 44}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    open(c.anchor);
    Rect b = bubble();
    EXPECT_GE(b.x(), PopupMenu::kEdgeMargin);
    EXPECT_LE(b.maxX(), 375 - PopupMenu::kEdgeMargin);
    if (c.below)
      EXPECT_DOUBLE_EQ(b.y(), c.anchor.maxY());
    else
      EXPECT_DOUBLE_EQ(b.maxY(), c.anchor.y());
    // Rows: as wide as the bubble, stacked on its body, the arrow's strip on the anchor's side.
    auto& rows = PopupMenu::menuView()->subviews();
    // Separator lines are switched on in these options, so a count of two also requires that they
    // are not direct subviews of the bubble.
    ASSERT_EQ(rows.size(), 2u);
    // With an arrow size of 9, rows start at 9 when the bubble is below the anchor; above it they
    // start at 0 and end 9 short of its height.
    EXPECT_DOUBLE_EQ(rows[0]->frame().y(), c.below ? 9 : 0);
    EXPECT_DOUBLE_EQ(rows[1]->frame().y(), rows[0]->frame().maxY());
    EXPECT_DOUBLE_EQ(rows[1]->frame().maxY() + (c.below ? 0 : 9), b.height());
    EXPECT_DOUBLE_EQ(rows[0]->frame().width(), b.width());
    // Clears the shared menu so the next case opens from a closed state.
    PopupMenu::dismissMenu();
  }
}

TEST_F(PopupMenuTest, RowsUseTheClassFontAndTheOptions) {
  PopupMenuOptions options = barMenuOptions();
  options.textColor = Color::rgb(84, 84, 84);
  options.dimBackground = false;
  open(kBarAnchor, options);
  auto* title = dynamic_cast<Label*>(driver().find("我的缓存"));
  ASSERT_NE(title, nullptr);
  // The size set in SetUp, not the 16 points that TearDown restores.
  EXPECT_DOUBLE_EQ(title->font().pointSize(), 15);
  EXPECT_EQ(title->textColor(), Color::rgb(84, 84, 84));
  // Without the dim the layer is clear but still closes the menu.
  View* layer = PopupMenu::menuView()->superview();
  // The colour is optional, so its presence is asserted before its alpha is read.
  ASSERT_TRUE(layer->backgroundColor());
  EXPECT_EQ(layer->backgroundColor()->a, 0);
  driver().tap(Point{100, 400});
  EXPECT_FALSE(PopupMenu::isShown());

  // Rows: image column, the spacing, then the title, with the margins around.
  open();
  View* row = PopupMenu::menuView()->subviews()[0].get();
  auto* label = dynamic_cast<Label*>(driver().find("我的缓存"));
  ASSERT_NE(label, nullptr);
  double imageWidth = Image::named("title_search")->size().width;
  EXPECT_DOUBLE_EQ(label->frame().x(), 12 + imageWidth + 25);
  EXPECT_DOUBLE_EQ(
      row->frame().height(),
      std::max(Image::named("title_search")->size().height, label->frame().height()) + 2 * 10);
}

TEST_F(PopupMenuTest, OpenMenuPicture) {
  open();
  auto image = driver().snapshot();
  testing::TempDir dir;
  // With the variable set, the picture is written to that directory instead of the temporary one;
  // only the success of the write is checked, not the pixels.
  const char* keep = std::getenv("VRV_SNAPSHOT_DIR");
  std::string path = (keep ? std::string(keep) : dir.path()) + "/popup-menu-open.png";
  EXPECT_TRUE(image->writePNG(path)) << path;
}

}  // namespace
}  // namespace kit
