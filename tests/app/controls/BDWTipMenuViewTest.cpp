// The pop-up tip menu: its rows, where it opens and grows from, the bubble it draws, and how
// it opens, picks a row and goes away, on a 320-point key window with a manual clock.
#include "app/controls/BDWTipMenuView.h"

#include <gtest/gtest.h>

#include <any>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/controls/BDWTipMenuViewCell.h"
#include "app/controls/BDWTipMenuViewCellConfig.h"
#include "app/controls/BDWTipMenuViewConfig.h"
#include "kit/render/Font.h"
#include "kit/render/Image.h"
#include "kit/render/Path.h"
#include "kit/testing/Snapshot.h"
#include "kit/testing/UiTest.h"
#include "kit/ui/BarItems.h"
#include "kit/ui/Button.h"
#include "kit/ui/Label.h"
#include "kit/ui/TableView.h"
#include "kit/ui/Window.h"

namespace {

using kit::Color;
using kit::Point;
using kit::Rect;
using kit::Size;
using Rows = std::vector<std::pair<std::string, int64_t>>;

// The player's play-mode rows for a local video: label and video type.
const Rows kPlayerRows = {{"原片", 0},    {"3D左右", 2},  {"3D上下", 4},   {"360", 6},
                          {"360左右", 7}, {"360上下", 8}, {"180左右", 10}, {"分屏", 1}};
// Blue is the colour of a selected row's title and grey that of the others. The selection test
// tells the rows apart by these two.
const Color kRowBlue = Color::rgb(72, 219, 255);
const Color kRowGrey = Color::rgb(118, 118, 118);

// The selected title comes first in the constructor and the normal one second; left empty, it
// falls back to the normal title. The type goes into the std::any as an int64_t, so reading it
// back needs std::any_cast<int64_t> exactly.
std::shared_ptr<BDWTipMenuViewCellConfig> row(const std::string& title, int64_t type,
                                              const std::string& selectedTitle = {}) {
  return std::make_shared<BDWTipMenuViewCellConfig>(selectedTitle.empty() ? title : selectedTitle,
                                                    title, kRowBlue, kRowGrey, nullptr, nullptr,
                                                    kit::Font::systemFont(10), std::any(type));
}

// Makes new row objects on each call, so a test may change the titles of one menu's rows without
// touching another's.
std::vector<std::shared_ptr<BDWTipMenuViewCellConfig>> rowsOf(const Rows& rows) {
  std::vector<std::shared_ptr<BDWTipMenuViewCellConfig>> out;
  for (const auto& [title, type] : rows) out.push_back(row(title, type));
  return out;
}

// The player's menu: dark, a 9-point pointer, square corners, 1-point lines, 75 points wide.
std::shared_ptr<BDWTipMenuViewConfig> playerConfig(int64_t direction, int64_t selectedLine,
                                                   const Rows& rows) {
  // The last argument, selectedLine, counts rows from 1: 3 selects the row at index 2, and 0
  // selects none.
  auto config = std::make_shared<BDWTipMenuViewConfig>(
      direction, Size{9, 9}, Color::rgb(20, 20, 20), Color::rgb(29, 29, 29), 1, 0,
      Color::rgb(29, 29, 29), 1, kit::EdgeInsets{}, kit::EdgeInsets{}, selectedLine);
  config->setDataSourceArray(rowsOf(rows));
  // A width above 0 wins over both the anchor's width and the widest row, so the expected frames
  // do not hang on how wide the font draws the titles.
  config->setShowWidth(75);
  return config;
}

// A light menu with rounded corners (the tangent arcs show).
std::shared_ptr<BDWTipMenuViewConfig> roundConfig(int64_t direction, int64_t selectedLine,
                                                  const Rows& rows) {
  auto config = std::make_shared<BDWTipMenuViewConfig>(
      direction, Size{7, 8}, Color::rgb(250, 250, 250), Color::rgb(221, 221, 221), 1, 6,
      Color::rgb(200, 200, 200), 1, kit::EdgeInsets{}, kit::EdgeInsets{}, selectedLine);
  config->setDataSourceArray(rowsOf(rows));
  config->setShowWidth(90);
  return config;
}

// Opens menus on a window of its own and records what their blocks report. The menu, its overlay
// and its list are reached through static calls, so tests share them and have to reset them, while
// the picks and hides are counted in the fixture.
class BDWTipMenuViewTest : public kit::testing::UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    // The menu is static state: one left open by an earlier test would otherwise still be there
    // when this test opens its own.
    BDWTipMenuView::resetForTesting();
    // The width of 320 sets the expected edge positions: a 75-point menu pushed in from the right
    // lies at 320 - 10 - 75 = 235.
    window_ = std::make_shared<kit::Window>(Rect{0, 0, 320, 568});
    window_->setBackgroundColor(Color::rgb(48, 48, 48));
    window_->makeKeyAndVisible();
  }
  void TearDown() override {
    // The menu goes before the base class takes down its own part of the test.
    BDWTipMenuView::resetForTesting();
    UiTest::TearDown();
  }

  // A button on the window to open a menu from.
  std::shared_ptr<kit::Button> addAnchor(const Rect& frame, const std::string& title = "原片") {
    auto button = kit::Button::create();
    button->setTitle(title);
    button->setTitleColor(Color::whiteColor());
    button->titleLabel()->setFont(kit::Font::systemFont(12));
    button->layer().borderWidth = 1;
    button->layer().borderColor = kRowBlue;
    button->setFrame(frame);
    window_->addSubview(button);
    return button;
  }

  // Clock steps with the window laid out after each (the list makes its cells in layout).
  void advance(double seconds) { driver().advance(seconds); }

  // Opens and lets the opening animation end.
  void open(kit::View* anchor, std::shared_ptr<BDWTipMenuViewConfig> config, bool shadow = false) {
    // Both blocks capture the fixture, so a test that opens several menus has to clear the
    // counters between them.
    BDWTipMenuView::showFromView(
        anchor, std::move(config), shadow, true,
        [this](int64_t index, const std::shared_ptr<BDWTipMenuViewCellConfig>& picked) {
          picks_.emplace_back(index, picked);
        },
        [this] {
          ++hides_;
          // Notes whether the menu was still in a window when the hide block ran. This can only be
          // seen from inside the block, as the views are gone soon after.
          hiddenWhileShown_ =
              BDWTipMenuView::currentMenu() && BDWTipMenuView::currentMenu()->window();
        });
    // The extra 0.05 seconds put the clock past the end of the animation, so what happens at its
    // end, such as selecting the chosen line, has happened too.
    advance(BDWTipMenuView::kAnimationDuration + 0.05);
  }

  // Accepts null, since currentMenu() is null once a menu has closed.
  static bool inWindow(const kit::View* view) { return view && view->window(); }

  std::vector<std::pair<int64_t, std::shared_ptr<BDWTipMenuViewCellConfig>>> picks_;
  int hides_ = 0;
  bool hiddenWhileShown_ = false;
};

// Compares with a small tolerance because the frame is worked out from position, anchor point and
// size, which may round in the last digits.
void expectRectNear(const Rect& actual, const Rect& expected) {
  EXPECT_NEAR(actual.x(), expected.x(), 1e-9) << toString(actual);
  EXPECT_NEAR(actual.y(), expected.y(), 1e-9) << toString(actual);
  EXPECT_NEAR(actual.width(), expected.width(), 1e-9) << toString(actual);
  EXPECT_NEAR(actual.height(), expected.height(), 1e-9) << toString(actual);
}

// A row's size comes from its title at the button's default font, not at the row's own, so a row
// set to 30 points measures the same as one at 10.
TEST_F(BDWTipMenuViewTest, RowsAreMeasuredAtTheButtonsDefaultFont) {
  auto config = playerConfig(0, 1, {});
  auto small = row("3D左右", 2), large = row("3D左右", 2);
  large->setFont(kit::Font::systemFont(30));
  Size measured = BDWTipMenuViewCell::measureRow(*small, *config);
  EXPECT_EQ(BDWTipMenuViewCell::measureRow(*large, *config), measured);
  EXPECT_EQ(measured.height, 30);  // the default title font with 6 points above and below
  // So the shown title at its own font may be wider than the row.
  auto cell = kit::make<BDWTipMenuViewCell>();
  // Giving the cell its row sizes the button to the title at 30 points, which is what makes it
  // wider than the measured row.
  cell->setCellConfig(large);
  EXPECT_GT(cell->imgTitleBtn()->bounds().width(), measured.width);
}

TEST_F(BDWTipMenuViewTest, MenuFramesAndGrowthPointsOnA320PointWindow) {
  // The menu is centred on the anchor if it fits: 160 - 37.5 = 122.5. If it would cross an edge it
  // is moved to 10 points from that edge: an anchor centred at 300 would end at 337.5, so x
  // becomes 235. A menu that starts at exactly 0 fits and stays centred. The growth point's x is
  // 0.5 when centred, 0 when moved in from the left and 1 from the right; its y is 1 above the
  // anchor and 0 below.
  const Rows three = {{"原片", 0}, {"3D左右", 2}, {"分屏", 1}};  // measured 30 high each
  struct Case {
    const char* name;
    int64_t direction;
    Rect anchor;
    double triangleHeight;
    double showWidth;
    bool widthEqualFromView;
    bool autoAdjustWidth;
    Rect frame;
    Point growth;
  } cases[] = {
      // Above the anchor: height 3 × 30 + 9 = 99 at y − 99.
      {"up, centred", 0, {140, 400, 40, 30}, 9, 75, false, true, {122.5, 301, 75, 99}, {0.5, 1}},
      {"up, left edge", 0, {10, 400, 20, 30}, 9, 75, false, true, {10, 301, 75, 99}, {0, 1}},
      {"up, right edge", 0, {290, 400, 20, 30}, 9, 75, false, true, {235, 301, 75, 99}, {1, 1}},
      {"up, centre exactly half",
       0,
       {27.5, 400, 20, 30},
       9,
       75,
       false,
       true,
       {0, 301, 75, 99},
       {0.5, 1}},
      {"up, left of the margin",
       0,
       {0, 400, 10, 30},
       9,
       75,
       false,
       true,
       {10, 301, 75, 99},
       {0, 1}},
      // Below: the pointer's tip one pointer height under the anchor.
      {"down, centred", 2, {140, 100, 40, 30}, 9, 75, false, true, {122.5, 139, 75, 99}, {0.5, 0}},
      {"down, left edge", 2, {10, 100, 20, 30}, 9, 75, false, true, {10, 139, 75, 99}, {0, 0}},
      {"down, right edge", 2, {290, 100, 20, 30}, 9, 75, false, true, {235, 139, 75, 99}, {1, 0}},
      {"down, no pointer",
       2,
       {140, 100, 40, 30},
       0,
       75,
       false,
       true,
       {122.5, 130, 75, 90},
       {0.5, 0}},
      // Width rules: showWidth over the anchor's width over the widest row.
      {"fixed width wins",
       2,
       {100, 100, 120, 30},
       0,
       75,
       true,
       true,
       {122.5, 130, 75, 90},
       {0.5, 0}},
      {"anchor's width", 2, {100, 100, 120, 30}, 0, 0, true, true, {100, 130, 120, 90}, {0.5, 0}},
      // Unmeasured rows: only the pointer is tall.
      {"rows not measured",
       0,
       {140, 400, 40, 30},
       9,
       75,
       false,
       false,
       {122.5, 391, 75, 9},
       {0.5, 1}},
      // Side directions: at the window's origin, growing from a side (or the middle).
      {"direction 1", 1, {140, 400, 40, 30}, 9, 75, false, true, {0, 0, 75, 99}, {1, 0.5}},
      {"direction 3", 3, {140, 400, 40, 30}, 9, 75, false, true, {0, 0, 75, 99}, {0, 0.5}},
      {"direction 7", 7, {140, 400, 40, 30}, 9, 75, false, true, {0, 0, 75, 99}, {0.5, 0.5}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto anchor = addAnchor(c.anchor);
    auto config = playerConfig(c.direction, 1, three);
    // A height of 0 takes away both the pointer and the gap: below an anchor that ends at 130 the
    // menu starts at 130 instead of 139, and is 90 high instead of 99.
    config->setTriangleSize({9, c.triangleHeight});
    config->setShowWidth(c.showWidth);
    config->setWidthEqualFromView(c.widthEqualFromView);
    // With this off the rows add nothing to the height, so three rows and a 9-point pointer give a
    // menu 9 high.
    config->setAutoAdjustWidth(c.autoAdjustWidth);
    open(anchor.get(), config);
    BDWTipMenuView* menu = BDWTipMenuView::currentMenu();
    // Stops the test here when no menu opened, as the lines below use the pointer.
    ASSERT_NE(menu, nullptr);
    // The growth point is the anchor point; the position compensates it, so the frame is
    // where the placement put it.
    expectRectNear(menu->frame(), c.frame);
    EXPECT_EQ(menu->anchorPoint(), c.growth);
    // The frame worked out from the anchor's rectangle and the config alone has to agree with that
    // of the opened menu.
    expectRectNear(BDWTipMenuView::countMenuScreenRectUse(c.anchor, *config), c.frame);
    EXPECT_EQ(BDWTipMenuView::anchorX(), c.anchor.x());
    EXPECT_EQ(BDWTipMenuView::anchorWidth(), c.anchor.width());
    // Clears the menu at once, without a closing animation, so that the next case opens a new one.
    // With a menu still open, showFromView would close it rather than open another.
    BDWTipMenuView::resetForTesting();
    anchor->removeFromSuperview();
  }
}

// The eight rows make a menu 8 × 30 + 9 = 249 high. Its anchor is near the right edge, so the
// frame is (235, 151, 75, 249) and the growth point is its bottom-right corner at (310, 400).
TEST_F(BDWTipMenuViewTest, TheMenuGrowsFromItsGrowthPointAndShrinksBackTowardsIt) {
  auto anchor = addAnchor({290, 400, 20, 30});
  BDWTipMenuView::showFromView(anchor.get(), playerConfig(0, 1, kPlayerRows), true, true, nullptr,
                               nullptr);
  BDWTipMenuView* menu = BDWTipMenuView::currentMenu();
  ASSERT_NE(menu, nullptr);
  // Half-way through the opening the drawn menu is smaller, its bottom-right corner (the
  // growth point (1, 1)) already in place; the overlay fades in.
  advance(0.1);
  // The rectangle is the menu as seen from its anchor point, with the bottom-right corner at zero.
  // The transform scales it about that corner, and adding the position brings it to window
  // coordinates.
  Rect drawn = menu->presentationTransform()
                   .apply(Rect{-75, -249, 75, 249})
                   .offsetBy(menu->position().x, menu->position().y);
  EXPECT_LT(drawn.width(), 75);
  EXPECT_GT(drawn.width(), 1);
  // Scaling about the growth point leaves that point where it is, so the corner stays at 235 + 75
  // = 310 and 151 + 249 = 400 at every moment of the animation.
  EXPECT_NEAR(drawn.maxX(), 310, 1e-6);
  EXPECT_NEAR(drawn.maxY(), 400, 1e-6);
  EXPECT_GT(BDWTipMenuView::overlay()->presentationAlpha(), 0);
  EXPECT_LT(BDWTipMenuView::overlay()->presentationAlpha(), 1);
  advance(0.15);
  // After 0.25 seconds in all the opening is over and the menu is drawn at full size, with no
  // transform left.
  EXPECT_EQ(menu->presentationTransform(), kit::AffineTransform{});

  // Closing plays the growth backwards about the same corner, so the same rectangle and the same
  // two edges serve again.
  BDWTipMenuView::hidenMenuView();
  advance(0.1);
  drawn = menu->presentationTransform()
              .apply(Rect{-75, -249, 75, 249})
              .offsetBy(menu->position().x, menu->position().y);
  EXPECT_LT(drawn.width(), 75);
  EXPECT_NEAR(drawn.maxX(), 310, 1e-6);
  EXPECT_NEAR(drawn.maxY(), 400, 1e-6);
}

TEST_F(BDWTipMenuViewTest, TheListLiesInsideTheOutlineAndOffThePointer) {
  const Rows three = {{"原片", 0}, {"3D左右", 2}, {"分屏", 1}};
  // The list is the menu less the pointer's height and less the line width on each side. For a
  // line of 2.5 below the anchor: x 2.5, y 9 + 2.5 = 11.5, width 75 - 5 = 70, height 99 - 9 - 5 =
  // 85.
  struct Case {
    int64_t direction;
    double lineWidth;
    Rect list;  // in the 75 × 99 menu, rows 3 × 30 high, 9-point pointer
  } cases[] = {
      {0, 1, {1, 1, 73, 88}},  // the last row loses its bottom 2 points
      {2, 1, {1, 10, 73, 88}},
      {0, 0, {0, 0, 75, 90}},
      {2, 2.5, {2.5, 11.5, 70, 85}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.direction) + " / " + std::to_string(c.lineWidth));
    auto config = playerConfig(c.direction, 1, three);
    config->setCircleLineWidth(c.lineWidth);
    config->setCircleAngle(5);
    auto anchor = addAnchor({140, 250, 40, 30});
    open(anchor.get(), config);
    kit::TableView* list = BDWTipMenuView::list();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->superview(), BDWTipMenuView::currentMenu());
    expectRectNear(list->frame(), c.list);
    // The same frame has to come from the bounds and config alone, without an open menu.
    expectRectNear(BDWTipMenuView::listFrameForBounds({0, 0, 75, 99}, *config), c.list);
    EXPECT_FALSE(list->isScrollEnabled());
    EXPECT_EQ(list->separatorStyle(), kit::TableViewCellSeparatorStyle::None);
    EXPECT_EQ(list->layer().cornerRadius, 5);
    // The rows keep their full 3 × 30 = 90 points even where the list is only 85 or 88 high: the
    // last row is cut off, not squeezed.
    EXPECT_EQ(list->rectForRow(kit::IndexPath::forRow(2, 0)).maxY(), 90);
    BDWTipMenuView::resetForTesting();
    anchor->removeFromSuperview();
  }
}

// One element of a path, as a test writes it.
struct Command {
  // For a move or a line, p is the end point. For an arc, p is the corner that is rounded off,
  // towards is the point that gives the direction after the corner, and radius is the arc's own.
  kit::Path::Op op;
  Point p;
  Point towards = {};
  double radius = 0;
};

void expectCommands(const kit::Path& path, const std::vector<Command>& expected) {
  // A different count ends this helper before the loop could read past the shorter list. It does
  // not end the test that called it.
  ASSERT_EQ(path.elements().size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(i);
    const auto& e = path.elements()[i];
    EXPECT_EQ(e.op, expected[i].op);
    // Closing a path has no point of its own, so there is nothing more to compare.
    if (e.op == kit::Path::Op::Close) continue;
    EXPECT_EQ(e.p[0], expected[i].p);
    if (e.op == kit::Path::Op::ArcTo) {
      EXPECT_EQ(e.p[1], expected[i].towards);
      EXPECT_EQ(e.radius, expected[i].radius);
    }
  }
}

TEST_F(BDWTipMenuViewTest, TheBubblesOutlineForEachDirection) {
  using Op = kit::Path::Op;
  // A 90 × 98 menu (three rows and an 8-point pointer 7 points wide each side, corners of 6);
  // the anchor's middle at x 160 puts the tip 45 points into the menu at x 115.
  const Rows three = {{"原片", 0}, {"3D左右", 2}, {"分屏", 1}};
  // The height is 3 × 30 + 8 = 98. With these numbers the upward menu's outline starts at its tip
  // (45, 98), goes to the pointer's foot (52, 90), along to (84, 90), and round the corner (90,
  // 90) up to (90, 84).
  const double W = 90, H = 98, tw = 7, th = 8, r = 6, t = 45;
  struct Case {
    int64_t direction;
    std::vector<Command> commands;
  } cases[] = {
      {0,
       {{Op::Move, {t, H}},
        {Op::Line, {t + tw, H - th}},
        {Op::Line, {W - r, H - th}},
        {Op::ArcTo, {W, H - th}, {W, H - th - r}, r},
        {Op::Line, {W, r}},
        {Op::ArcTo, {W, 0}, {W - r, 0}, r},
        {Op::Line, {r, 0}},
        {Op::ArcTo, {0, 0}, {0, r}, r},
        {Op::Line, {0, H - th - r}},
        {Op::ArcTo, {0, H - th}, {r, H - th}, r},
        {Op::Line, {t - tw, H - th}},
        {Op::Line, {t, H}},
        {Op::Close, {}}}},
      {2,
       {{Op::Move, {t, 0}},
        {Op::Line, {t + tw, th}},
        {Op::Line, {W - r, th}},
        {Op::ArcTo, {W, th}, {W, th + r}, r},
        {Op::Line, {W, H - r}},
        {Op::ArcTo, {W, H}, {W - r, H}, r},
        {Op::Line, {r, H}},
        {Op::ArcTo, {0, H}, {0, H - r}, r},
        {Op::Line, {0, th + r}},
        {Op::ArcTo, {0, th}, {r, th}, r},
        {Op::Line, {t - tw, th}},
        {Op::Line, {t, 0}},
        {Op::Close, {}}}},
      {1, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.direction);
    auto anchor = addAnchor({140, 250, 40, 30});
    open(anchor.get(), roundConfig(c.direction, 0, three));
    BDWTipMenuView* menu = BDWTipMenuView::currentMenu();
    ASSERT_NE(menu, nullptr);
    // Above the anchor the menu starts at 250 - 98 = 152, below it at 250 + 30 + 8 = 288.
    // Direction 1 is left out because it opens at the window's origin and has no outline.
    if (c.direction != 1)
      expectRectNear(menu->frame(), {115, c.direction == 0 ? 152.0 : 288.0, W, H});
    expectCommands(menu->bubblePath(), c.commands);

    // Drawn (scale 2): the fill inside, the outline on top, the corners cut off, nothing
    // beside the pointer.
    auto image = kit::testing::renderSnapshot(*menu);
    // Pixels are half points, so tipY lies 2 points from the tip, where the pointer reaches 7 × 2
    // / 8 = 1.75 points to each side. bodyY falls inside the middle row, away from the separators.
    int tipY = c.direction == 0 ? int(2 * H) - 4 : 4, bodyY = c.direction == 0 ? 80 : 120;
    if (c.direction == 1) {
      EXPECT_LT(image->pixel(int(2 * t), int(2 * H) - 4).a, 0.02);  // no bubble under the list
    } else {
      EXPECT_GT(image->pixel(int(2 * t), tipY).a, 0.9);
      // This is 3 points beyond the pointer's foot, at 55 points, level with the tip, where the
      // window has to show through.
      EXPECT_LT(image->pixel(int(2 * (t + tw + 3)), tipY).a, 0.02);
      EXPECT_NEAR(image->pixel(10, bodyY).r, 250 / 255.0, 0.02);  // a row's background
      EXPECT_NEAR(image->pixel(0, bodyY).r, 200 / 255.0, 0.03);   // the outline's inner half
      // Picks the rounded corner on the side away from the pointer: the top one for a menu above
      // its anchor, the bottom one for a menu below.
      int cornerY = c.direction == 0 ? 0 : int(2 * H) - 1;
      EXPECT_LT(image->pixel(0, cornerY).a, 0.3);
    }
    BDWTipMenuView::resetForTesting();
    anchor->removeFromSuperview();
  }
}

// Picking a row runs only the selection block, a tap outside or a second opening runs only the
// hide block, and closing in code with false runs neither. In each case the menu and overlay leave
// after the same closing animation.
TEST_F(BDWTipMenuViewTest, HowTheMenuGoesAwayDecidesWhichBlocksRun) {
  struct Case {
    const char* cause;
    std::function<void()> act;
    size_t picks;
    int hides;
  } cases[] = {
      {"tap on a row", [this] { ASSERT_TRUE(driver().tapText("360左右")); }, 1, 0},
      {"tap on the overlay",
       [this] {
         // The menu covers y 251 to 500 here, so a tap at y 60 lands on the overlay.
         driver().tap(Point{160, 60});
       },
       0, 1},
      {"opening again",
       [this] {
         // Opening while a menu is shown closes that menu and opens no other. The new blocks would
         // leave a pick of -1 or add 100 to the hides, so the expected single hide shows that only
         // the first menu's block ran.
         BDWTipMenuView::showFromView(
             window_->subviews().front().get(), playerConfig(2, 1, kPlayerRows), true, true,
             [this](int64_t, const std::shared_ptr<BDWTipMenuViewCellConfig>&) {
               picks_.emplace_back(-1, nullptr);
             },
             [this] { hides_ += 100; });
       },
       0, 1},
      {"closed in code without the hide block",
       [] { BDWTipMenuView::hidenMenuViewWithHiddenCallBack(false); }, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.cause);
    picks_.clear();
    hides_ = 0;
    hiddenWhileShown_ = false;
    auto anchor = addAnchor({140, 500, 40, 30});
    open(anchor.get(), playerConfig(0, 1, kPlayerRows), true);
    // Holding both views keeps them alive after they are taken off the window, so the checks below
    // can still ask them where they are.
    auto menu = BDWTipMenuView::currentMenu()->shared<BDWTipMenuView>();
    auto overlay = BDWTipMenuView::overlay()->shared();

    c.act();
    // The selection block runs at the tap, with the row's index and its own value.
    ASSERT_EQ(picks_.size(), c.picks);
    if (c.picks) {
      // The index counts from 0: this title is the fifth of the player's rows, and its video type
      // is 7.
      EXPECT_EQ(picks_[0].first, 4);
      ASSERT_NE(picks_[0].second, nullptr);
      EXPECT_EQ(std::any_cast<int64_t>(picks_[0].second->custumPara()), 7);
      EXPECT_EQ(picks_[0].second->normalTitle(), "360左右");
    }
    // Nothing more until the closing animation has run; the views stay meanwhile.
    advance(BDWTipMenuView::kAnimationDuration - 0.05);
    // The clock is 0.05 seconds short of the animation's end here, and 0.05 past it after the next
    // step.
    EXPECT_EQ(hides_, 0);
    EXPECT_TRUE(inWindow(menu.get()));
    EXPECT_TRUE(inWindow(overlay.get()));
    advance(0.1);
    EXPECT_EQ(hides_, c.hides);
    EXPECT_EQ(hiddenWhileShown_, c.hides > 0);  // the hide block ran before the views left
    EXPECT_FALSE(inWindow(menu.get()));
    EXPECT_FALSE(inWindow(overlay.get()));
    EXPECT_EQ(BDWTipMenuView::currentMenu(), nullptr);
    EXPECT_EQ(BDWTipMenuView::overlay(), nullptr);
    // No menu is left open, and nothing runs later.
    advance(1);
    EXPECT_EQ(picks_.size(), c.picks);
    EXPECT_EQ(hides_, c.hides);
    // Only the anchor is left on the window, so neither the menu nor its overlay stayed behind.
    EXPECT_EQ(window_->subviews().size(), 1u);
    anchor->removeFromSuperview();
  }
}

TEST_F(BDWTipMenuViewTest, ClosingWhenNothingIsShownChangesNothing) {
  auto anchor = addAnchor({140, 500, 40, 30});
  BDWTipMenuView::hidenMenuView();
  EXPECT_EQ(window_->subviews().size(), 1u);
  // A menu opened right after is not closed by the closing that found nothing.
  open(anchor.get(), playerConfig(0, 1, kPlayerRows));
  // Long enough for a closing left over from the first call to have run and taken this menu with
  // it.
  advance(1);
  ASSERT_NE(BDWTipMenuView::currentMenu(), nullptr);
  EXPECT_TRUE(inWindow(BDWTipMenuView::currentMenu()));
  EXPECT_EQ(hides_, 0);
  // Two closings of one menu: the hide block runs once.
  BDWTipMenuView::hidenMenuView();
  // The second call comes while the first closing is still running and must not add a second run
  // of the hide block.
  BDWTipMenuView::hidenMenuView();
  advance(0.5);
  EXPECT_EQ(hides_, 1);
  EXPECT_EQ(BDWTipMenuView::currentMenu(), nullptr);
}

TEST_F(BDWTipMenuViewTest, TheSelectedLineIsSelectedOnceTheMenuHasOpened) {
  const Rows four = {{"原片", 0}, {"3D左右", 2}, {"3D上下", 4}, {"分屏", 1}};
  struct Case {
    int64_t selectedLine;
    int selectedRow;  // -1: none
  } cases[] = {{3, 2}, {1, 0}, {4, 3}, {0, -1}, {5, -1}, {-2, -1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.selectedLine);
    auto config = playerConfig(0, c.selectedLine, four);
    // The selected title differs: only the selected row shows it.
    for (auto& r : config->dataSourceArray()) r->setSelectedTitle(r->normalTitle() + " ✓");
    auto anchor = addAnchor({140, 500, 40, 30});
    // Opens the menu directly because open() would run the animation to its end, and the moment
    // before the selection has to be seen too.
    BDWTipMenuView::showFromView(anchor.get(), config, false, true, nullptr, nullptr);
    advance(0.1);
    // Still inside the opening animation: the list has no selected row yet, whatever the config
    // asks for.
    EXPECT_FALSE(BDWTipMenuView::list()->indexPathForSelectedRow().has_value());
    advance(0.15);
    auto selected = BDWTipMenuView::list()->indexPathForSelectedRow();
    EXPECT_EQ(selected.has_value(), c.selectedRow >= 0);
    for (int i = 0; i < 4; ++i) {
      auto cell = std::dynamic_pointer_cast<BDWTipMenuViewCell>(
          BDWTipMenuView::list()->cellForRow(kit::IndexPath::forRow(i, 0)));
      ASSERT_NE(cell, nullptr);
      // When no row is expected, selectedRow is -1 and matches no index, so all four rows are
      // checked for the normal title and the grey colour.
      bool on = i == c.selectedRow;
      EXPECT_EQ(cell->imgTitleBtn()->isSelected(), on) << i;
      EXPECT_EQ(cell->imgTitleBtn()->currentTitle(), four[size_t(i)].first + (on ? " ✓" : "")) << i;
      EXPECT_EQ(cell->imgTitleBtn()->currentTitleColor(), on ? kRowBlue : kRowGrey) << i;
    }
    BDWTipMenuView::resetForTesting();
    anchor->removeFromSuperview();
  }
}

TEST_F(BDWTipMenuViewTest, ARowTapWithoutASelectionBlockOnlySelectsTheRow) {
  auto anchor = addAnchor({140, 500, 40, 30});
  BDWTipMenuView::showFromView(anchor.get(), playerConfig(0, 1, kPlayerRows), false, true, nullptr,
                               [this] { ++hides_; });
  advance(0.3);
  ASSERT_TRUE(driver().tapText("180左右"));
  // Longer than a closing animation takes, so a menu that was going away would be gone by now.
  advance(0.5);
  ASSERT_NE(BDWTipMenuView::currentMenu(), nullptr);
  EXPECT_TRUE(inWindow(BDWTipMenuView::currentMenu()));
  EXPECT_EQ(BDWTipMenuView::list()->indexPathForSelectedRow(), kit::IndexPath::forRow(6, 0));
  EXPECT_EQ(hides_, 0);
}

TEST_F(BDWTipMenuViewTest, RowCellsKeepTheMenusBackgroundAndDrawTheirSeparator) {
  struct Case {
    double lineWidth;
  } cases[] = {{1}, {0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.lineWidth);
    auto config = playerConfig(2, 2, {{"原片", 0}, {"3D左右", 2}, {"分屏", 1}});
    config->setSpearateLineWidth(c.lineWidth);
    config->setSpearateLineColor(Color::red());
    auto anchor = addAnchor({140, 100, 40, 30});
    open(anchor.get(), config);
    for (int i = 0; i < 3; ++i) {
      auto cell = std::dynamic_pointer_cast<BDWTipMenuViewCell>(
          BDWTipMenuView::list()->cellForRow(kit::IndexPath::forRow(i, 0)));
      ASSERT_NE(cell, nullptr);
      // The separator is in the button, on the row's bottom edge, the last row's too.
      EXPECT_EQ(cell->lineView()->superview(), cell->imgTitleBtn());
      // The row is 30 high, so a 1-point line lies at y 29, and a line of 0 width has no height at
      // y 30. The width is the menu's 75 less the outline's 1 point on each side.
      expectRectNear(cell->lineView()->frame(), {0, 30 - c.lineWidth, 73, c.lineWidth});
      EXPECT_EQ(cell->lineView()->backgroundColor(), Color::red());
      // The button takes no touches itself, which leaves a tap on the title to the row.
      EXPECT_FALSE(cell->imgTitleBtn()->isUserInteractionEnabled());
      // A selected row shows the menu's background, not the grey of a selection.
      auto image = kit::testing::renderSnapshot(*cell);
      Color corner = image->pixel(4, 4);
      EXPECT_NEAR(corner.r, 20 / 255.0, 0.02) << i;
      EXPECT_NEAR(corner.g, 20 / 255.0, 0.02) << i;
      // At scale 2 the row is 60 pixels high, so pixel 59 is the last one and lies in the
      // separator. Without a line it shows the menu's background instead.
      Color bottom = image->pixel(70, 59);
      EXPECT_NEAR(bottom.r, c.lineWidth > 0 ? 1 : 20 / 255.0, 0.02) << i;
    }
    BDWTipMenuView::resetForTesting();
    anchor->removeFromSuperview();
  }
}

TEST_F(BDWTipMenuViewTest, BarButtonItemsAnchorByTheirCustomViewOrAtTheOrigin) {
  const Rows three = {{"原片", 0}, {"3D左右", 2}, {"分屏", 1}};
  // Without a custom view: as a zero-sized anchor at the window's origin.
  auto plain = kit::BarButtonItem::withTitle("模式");
  BDWTipMenuView::showFromView(plain.get(), playerConfig(2, 1, three), false, true, nullptr,
                               nullptr);
  advance(0.3);
  ASSERT_NE(BDWTipMenuView::currentMenu(), nullptr);
  // An empty rectangle at the origin puts the menu's left edge at -37.5, so it is moved to 10. Its
  // y is just the pointer's height, 9.
  expectRectNear(BDWTipMenuView::currentMenu()->frame(), {10, 9, 75, 99});
  EXPECT_EQ(BDWTipMenuView::currentMenu()->anchorPoint(), (Point{0, 0}));
  BDWTipMenuView::resetForTesting();

  // With one: its frame converted from its superview to the window.
  auto bar = kit::make<kit::View>(Rect{0, 20, 320, 44});
  window_->addSubview(bar);
  auto custom = kit::make<kit::View>(Rect{270, 7, 40, 30});
  // The view's frame is in the bar's coordinates: y 7 in a bar at y 20 is 27 in the window.
  bar->addSubview(custom);
  auto item = kit::BarButtonItem::withCustomView(custom);
  BDWTipMenuView::showFromView(item.get(), playerConfig(2, 1, three), false, true, nullptr,
                               nullptr);
  advance(0.3);
  ASSERT_NE(BDWTipMenuView::currentMenu(), nullptr);
  EXPECT_EQ(BDWTipMenuView::anchorX(), 270);
  // The view ends at 27 + 30 = 57 and the pointer adds 9, which gives 66. Its middle at 290 would
  // take the menu to 327.5, past the window's edge, so x becomes 235.
  expectRectNear(BDWTipMenuView::currentMenu()->frame(), {235, 66, 75, 99});
}

TEST_F(BDWTipMenuViewTest, Snapshots) {
  struct Case {
    const char* name;
    bool shadow;
    Rect anchor;
    std::shared_ptr<BDWTipMenuViewConfig> config;
    // The frames follow the same rules as above. The dimmed menu below its anchor, for one, has 4
    // × 30 + 8 = 128 points of height, starting at 80 + 30 + 8 = 118.
    Rect frame;
  } cases[] = {
      {"tipmenu_up_selected",
       false,
       {130, 500, 60, 30},
       playerConfig(0, 3, kPlayerRows),
       {122.5, 500 - 249, 75, 249}},
      {"tipmenu_down_dimmed",
       true,
       {120, 80, 80, 30},
       roundConfig(2, 2, {{"2D", 0}, {"3D左右", 2}, {"3D上下", 4}, {"全景360", 6}}),
       {115, 118, 90, 128}},
      {"tipmenu_up_left_edge_dimmed",
       true,
       {5, 500, 30, 30},
       roundConfig(0, 1, {{"2D", 0}, {"3D左右", 2}, {"全景360", 6}}),
       {10, 402, 90, 98}},
      {"tipmenu_down_right_edge",
       false,
       {285, 80, 30, 30},
       roundConfig(2, 3, {{"2D", 0}, {"3D左右", 2}, {"全景360", 6}}),
       {220, 118, 90, 98}},
      {"tipmenu_down_right_edge_player",
       false,
       {280, 60, 40, 30},
       playerConfig(2, 0, kPlayerRows),
       {235, 99, 75, 249}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto anchor = addAnchor(c.anchor, "模式");
    open(anchor.get(), c.config, c.shadow);
    ASSERT_NE(BDWTipMenuView::currentMenu(), nullptr);
    expectRectNear(BDWTipMenuView::currentMenu()->frame(), c.frame);
    // The overlay is there with or without the shadow; only its colour changes.
    EXPECT_EQ(BDWTipMenuView::overlay()->backgroundColor(),
              c.shadow ? BDWTipMenuView::shadowColor() : Color::clear());
    // Each of the cases has a row with this title, so the check makes sure the rows are on screen
    // before the picture is taken.
    EXPECT_TRUE(driver().containsText("3D左右"));
    // Takes the whole window, so that the anchor, the dimming and the menu's place among them are
    // in the picture.
    kit::testing::writeSnapshot(*window_, c.name);
    BDWTipMenuView::resetForTesting();
    anchor->removeFromSuperview();
  }
}

}  // namespace
