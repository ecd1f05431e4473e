// The host's frame drawn incrementally (only what the views marked) against a full redraw of
// the same screen, and a still screen costing nothing.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "kit/host/ScreenRenderer.h"
#include "tests/kit/host/FrameRenders.h"
#include "kit/render/GraphicsContext.h"
#include "kit/render/Image.h"
#include "kit/testing/DriverTest.h"
#include "kit/ui/BarBackdrop.h"
#include "kit/ui/Button.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "kit/ui/NavigationBar.h"
#include "kit/ui/ScrollView.h"
#include "kit/ui/TabBar.h"
#include "kit/widgets/PageDotView.h"

namespace kit {
namespace {

// Counts its draws.
class CountingView : public View {
 public:
  using View::View;
  int draws = 0;
  void draw(GraphicsContext& ctx, const Rect& rect) override {
    ++draws;
    View::draw(ctx, rect);
  }
};

// Index of the first pixel that differs, or -1.
long firstDifference(const ScreenFrame& a, const ScreenFrame& b) {
  if (a.width() != b.width() || a.height() != b.height()) return 0;
  for (long i = 0; i < long(a.width()) * a.height(); ++i)
    if (a.pixels()[i] != b.pixels()[i]) return i;
  return -1;
}

class ScreenFrameTest : public testing::DriverTest {
 public:
  void SetUp() override {
    DriverTest::SetUp();
    page = make<View>(window_->bounds());
    page->setBackgroundColor(Color::whiteColor());
    window_->addSubview(page);
    title = make<Label>(Rect{20, 40, 200, 30});
    title->setText("标题 Title");
    page->addSubview(title);
    button = make<Button>(Rect{20, 80, 100, 40}, ButtonType::System);
    button->setTitle("播放");
    page->addSubview(button);
    panel = make<View>(Rect{150, 150, 150, 100});
    panel->setBackgroundColor(Color(0, 0, 0, 0.5));
    panel->layer().cornerRadius = 12;
    panel->layer().shadowOpacity = 0.5;
    panel->layer().shadowRadius = 4;
    panel->layer().shadowOffset = {0, 3};
    auto hud = make<Label>(Rect{10, 40, 130, 20});
    hud->setText("HUD");
    hud->setTextColor(Color::whiteColor());
    panel->addSubview(hud);
    page->addSubview(panel);
    mover = make<CountingView>(Rect{250, 60, 60, 60});
    mover->setBackgroundColor(Color(0.9, 0.3, 0.1, 1));
    page->addSubview(mover);
    scroll = make<ScrollView>(Rect{0, 300, 375, 200});
    scroll->setContentSize({375, 600});
    for (int i = 0; i < 10; ++i) {
      auto row = make<Label>(Rect{10, i * 60.0 + 5, 300, 50});
      row->setText("第 " + std::to_string(i + 1) + " 行 row");
      row->setBackgroundColor(i % 2 ? Color(0.9, 0.9, 1, 1) : Color(1, 0.95, 0.9, 1));
      scroll->addSubview(row);
    }
    page->addSubview(scroll);
    window_->layoutIfNeeded();
    incremental.render(window_.get(), 2);
  }

  // The incremental frame (which drew the screen before) against a full redraw now; and no
  // pixel changed outside what the render says it changed.
  void expectSameAsFullRedraw(const std::string& what) {
    window_->layoutIfNeeded();
    EXPECT_TRUE(test::rendersOnlyWhatItSaysChanged(incremental, window_.get())) << what;
    ScreenFrame full;
    full.setIncremental(false);
    full.render(window_.get(), 2);
    long at = firstDifference(incremental, full);
    EXPECT_EQ(at, -1) << what << ": first difference at pixel (" << at % full.width() << ", "
                      << at / full.width() << ")";
  }

  ScreenFrame incremental;
  std::shared_ptr<View> page;
  std::shared_ptr<Label> title;
  std::shared_ptr<Button> button;
  std::shared_ptr<View> panel;
  std::shared_ptr<CountingView> mover;
  std::shared_ptr<ScrollView> scroll;
};

TEST_F(ScreenFrameTest, IncrementalFramesEqualAFullRedraw) {
  struct Case {
    const char* name;
    std::function<void(ScreenFrameTest&)> change;
    int animationSteps = 0;  // frames of a quarter second each after the change
  };
  const std::vector<Case> cases = {
      {"label text", [](ScreenFrameTest& t) { t.title->setText("另一个标题, longer than before"); }},
      {"view moved", [](ScreenFrameTest& t) { t.mover->setFrame({40, 200, 80, 50}); }},
      {"view hidden", [](ScreenFrameTest& t) { t.panel->setHidden(true); }},
      {"view shown again", [](ScreenFrameTest& t) { t.panel->setHidden(false); }},
      {"alpha", [](ScreenFrameTest& t) { t.panel->setAlpha(0.4); }},
      {"subview removed", [](ScreenFrameTest& t) { t.button->removeFromSuperview(); }},
      {"subview added over others", [](ScreenFrameTest& t) {
         auto badge = make<View>(Rect{280, 140, 40, 40});
         badge->setBackgroundColor(Color(0, 0.6, 0.2, 0.7));
         t.page->addSubview(badge);
       }},
      {"transform", [](ScreenFrameTest& t) { t.mover->setTransform(AffineTransform::rotation(0.4)); }},
      {"scroll", [](ScreenFrameTest& t) { t.scroll->setContentOffset({0, 90}); }},
      {"label growing from no height with its text centred",
       [](ScreenFrameTest& t) {
         t.title->setFrame({20, 40, 200, 0});
         t.expectSameAsFullRedraw("label without height");
         View::animate(1.0, [&] { t.title->setFrame({20, 40, 200, 30}); });
       },
       5},
      {"animation frames to the end",
       [](ScreenFrameTest& t) {
         View::animate(1.0, [&] {
           t.mover->setCenter({300, 420});
           t.panel->setAlpha(0.2);
         });
       },
       5},
  };
  for (const Case& c : cases) {
    c.change(*this);
    expectSameAsFullRedraw(c.name);
    for (int step = 1; step <= c.animationSteps; ++step) {
      driver().advance(0.25);
      expectSameAsFullRedraw(std::string(c.name) + ", step " + std::to_string(step));
    }
  }
}

// The status bar's clock turning to the next minute draws the strip under it again, with
// everything that draws there: also views whose frames lie elsewhere but that draw into the
// strip (a bar's background reaching behind the status bar, a picture hanging out of a view
// that does not clip, a bar's own view above it).
TEST_F(ScreenFrameTest, TheClocksMinuteRedrawsWhatLiesUnderTheStatusBar) {
  auto picture = [](Rect frame) {
    auto ctx = GraphicsContext::bitmap({40, 40}, 2);
    ctx->fillRect({0, 0, 40, 40}, Color(0.2, 0.5, 0.9, 1));
    ctx->fillRect({0, 0, 20, 20}, Color(0.95, 0.6, 0.1, 1));
    auto view = make<ImageView>(frame);
    view->setImage(ctx->makeImage());
    return view;
  };
  struct Case {
    const char* name;
    std::function<std::shared_ptr<View>()> make;
  };
  const std::vector<Case> cases = {
      {"a picture at the top of the page", [&] { return picture({0, 0, 375, 160}); }},
      {"a picture hanging above its view",
       [&]() -> std::shared_ptr<View> {
         auto header = make<View>(Rect{0, 64, 375, 200});
         header->addSubview(picture({0, -64, 375, 160}));
         return header;
       }},
      {"an opaque bar's background behind the status bar",
       [&]() -> std::shared_ptr<View> {
         auto bar = make<NavigationBar>(Rect{0, 20, 375, 44});
         bar->setBarTintColor(Color(0.9, 0.2, 0.3, 1));
         bar->setTranslucent(false);
         return bar;
       }},
      {"a view above a bar, in the strip",
       [&]() -> std::shared_ptr<View> {
         auto bar = make<NavigationBar>(Rect{0, 20, 375, 44});
         auto strip = make<View>(Rect{0, -20, 375, 20});
         strip->setBackgroundColor(Color(0.1, 0.7, 0.3, 1));
         bar->addSubview(strip);
         return bar;
       }},
      {"a translucent bar over a picture",
       [&]() -> std::shared_ptr<View> {
         auto holder = make<View>(Rect{0, 0, 375, 200});
         holder->addSubview(picture({0, 0, 375, 160}));
         holder->addSubview(make<NavigationBar>(Rect{0, 20, 375, 44}));
         return holder;
       }},
  };
  for (const Case& c : cases) {
    auto view = c.make();
    page->addSubview(view);
    // Drawn with what adding it leaves to draw, until the screen is still.
    for (int i = 0; i < 3; ++i) {
      window_->layoutIfNeeded();
      incremental.render(window_.get(), 2);
      driver().advance(0.5);
    }
    ASSERT_FALSE(incremental.needsRender(window_.get())) << c.name;
    driver().advance(60);  // the clock shows the next minute
    EXPECT_TRUE(incremental.needsRender(window_.get())) << c.name;
    expectSameAsFullRedraw(c.name);
    view->removeFromSuperview();
  }
}

// Content moving under a translucent bar, a navigation bar's or a tab bar's: the bar blurs it
// again as a whole, so the frame drawn in part equals a full redraw.
TEST_F(ScreenFrameTest, ScrollingUnderATranslucentBarEqualsAFullRedraw) {
  struct Case {
    const char* name;
    std::function<std::shared_ptr<View>(bool& blurs)> make;
  };
  const Case cases[] = {
      {"navigation bar",
       [](bool& blurs) {
         auto bar = make<NavigationBar>(Rect{0, 280, 375, 44});
         blurs = bar->blursBackdrop();
         return bar;
       }},
      {"tab bar",
       [](bool& blurs) {
         auto bar = make<TabBar>(Rect{0, 280, 375, 49});
         blurs = bar->blursBackdrop();
         return bar;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    scroll->setContentOffset({0, 0});
    bool blurs = false;
    auto bar = c.make(blurs);
    ASSERT_TRUE(blurs);
    page->addSubview(bar);
    window_->layoutIfNeeded();
    incremental.render(window_.get(), 2);
    for (double y : {30.0, 75.0, 140.0}) {
      scroll->setContentOffset({0, y});
      expectSameAsFullRedraw("offset " + std::to_string(y));
    }
    bar->removeFromSuperview();
  }
}

// A white dot that turns orange and grows on a spring when its page becomes current.
class BannerDot : public PageDotView {
 public:
  explicit BannerDot(const Rect& frame) : PageDotView(frame) {
    setBackgroundColor(Color::whiteColor());
    layer().cornerRadius = frame.width() / 2;
    layer().borderWidth = 2;
    layer().borderColor = Color::whiteColor();
  }
  void changeActivityState(bool active) override {
    View::animateWithSpring(1.0, 0, 0.5, active ? -20 : 0, AnimationOption::CurveLinear, [&] {
      setBackgroundColor(active ? Color::orange() : Color::whiteColor());
      setTransform(active ? AffineTransform::scale(1.4, 1.4) : AffineTransform::identity());
    });
  }
};

// A banner's page dots in a row of no size, centred on the row's origin near the banner's
// bottom edge. A page change marks only the two dots that change; for pages 2 and 5 of five
// that area misses the row's origin (the middle dot), and the row must be drawn there all the
// same: otherwise the banner is drawn over both dots and the page shows three dots, none of
// them current. Frame by frame of the dots' springs, page after page and round to the first.
TEST_F(ScreenFrameTest, PageDotsInARowOfNoSizeAreDrawnWhereOnlyTheyChange) {
  constexpr int kPages = 5;
  constexpr double kBannerTop = 64, kBannerHeight = 167, kRowY = kBannerHeight - 8;
  auto banner = make<View>(Rect{0, kBannerTop, 375, kBannerHeight});
  banner->setBackgroundColor(Color(0.2, 0.3, 0.5, 1));
  page->addSubview(banner);
  auto row = make<View>(Rect{375 / 2.0, kRowY, 0, 0});
  banner->addSubview(row);
  std::vector<std::shared_ptr<PageDotView>> dots;
  for (int i = 0; i < kPages; ++i) {
    dots.push_back(make<BannerDot>(Rect{i * 16.0 - 36, -4, 8, 8}));
    row->addSubview(dots.back());
  }
  dots[0]->changeActivityState(true);
  driver().advance(1.1);
  expectSameAsFullRedraw("page 1");

  // The incremental frame's colour at the centre of dot `i`.
  auto centreOf = [&](int i) {
    const Point c = dots[size_t(i)]->convertPointTo(dots[size_t(i)]->bounds().center(), nullptr);
    const uint32_t p =
        incremental.pixels()[size_t(std::lround(c.y * 2)) * size_t(incremental.width()) +
                             size_t(std::lround(c.x * 2))];
    return Color::rgb(int((p >> 16) & 0xFF), int((p >> 8) & 0xFF), int(p & 0xFF));
  };
  for (int step = 1; step <= kPages; ++step) {
    const int from = (step - 1) % kPages, to = step % kPages;
    const std::string name = "page " + std::to_string(to + 1);
    dots[size_t(from)]->changeActivityState(false);
    dots[size_t(to)]->changeActivityState(true);
    for (int frame = 1; frame <= 6; ++frame) {
      driver().advance(0.2);
      expectSameAsFullRedraw(name + ", frame " + std::to_string(frame));
    }
    for (int i = 0; i < kPages; ++i) {
      const Color c = centreOf(i);
      if (i == to)
        EXPECT_TRUE(c.r > 0.9 && c.b < 0.3) << name << ": dot " << i + 1 << " is not current";
      else
        EXPECT_GT(c.r + c.g + c.b, 2.7) << name << ": dot " << i + 1 << " is not drawn";
    }
  }
}

// A frosted bar is blurred again only when what lies under its background changes. A banner
// right under it that moves its pictures inside its clip, a view of the bar's own hanging below
// its background (a loading bar) that changes inside itself, a button changing further down:
// none of them is drawn into the bar's background, and it is not blurred again for them (the
// bar may draw its line over them). The frame still equals a full redraw.
TEST_F(ScreenFrameTest, ChangesBesideAFrostedBarLeaveItsBackdropAlone) {
  auto bar = make<NavigationBar>(Rect{0, 20, 375, 44});
  ASSERT_TRUE(bar->blursBackdrop());
  auto hanging = make<View>(Rect{0, 44, 375, 2});
  hanging->setClipsToBounds(true);
  auto progress = make<View>(Rect{0, 0, 100, 2});
  progress->setBackgroundColor(Color(1, 0.5, 0, 1));
  hanging->addSubview(progress);
  bar->addSubview(hanging);
  auto banner = make<View>(Rect{0, 64, 375, 200});
  banner->setClipsToBounds(true);
  auto pictures = make<View>(Rect{0, -30, 750, 260});  // larger than the banner, both ways
  pictures->setBackgroundColor(Color(0.2, 0.4, 0.8, 1));
  auto second = make<View>(Rect{375, 0, 375, 260});
  second->setBackgroundColor(Color(0.8, 0.3, 0.4, 1));
  pictures->addSubview(second);
  banner->addSubview(pictures);
  page->addSubview(banner);
  page->addSubview(bar);
  for (int i = 0; i < 2; ++i) {  // what the bar's first layout leaves to draw
    driver().advance(0.5);
    incremental.render(window_.get(), 2);
  }

  // The blurs of the incremental frame (a full redraw blurs every bar, as it draws everything).
  auto blursIn = [&](const std::function<void()>& change) {
    change();
    window_->layoutIfNeeded();
    const uint64_t before = BarBackdrop::blurs();
    incremental.render(window_.get(), 2);
    return BarBackdrop::blurs() - before;
  };
  const std::pair<const char*, std::function<void()>> changes[] = {
      {"the banner's pictures move", [&] { pictures->setFrame({-200, -30, 750, 260}); }},
      {"the bar's own loading bar fills", [&] { progress->setFrame({0, 0, 300, 2}); }},
      {"a button below changes", [&] { button->setTitle("暂停"); }},
  };
  for (const auto& [what, change] : changes) {
    SCOPED_TRACE(what);
    EXPECT_EQ(blursIn(change), 0u);
    expectSameAsFullRedraw(what);
  }
  // What moves under the bar's background blurs it again.
  EXPECT_EQ(blursIn([&] { scroll->setFrame({0, 10, 375, 200}); }), 1u);
  expectSameAsFullRedraw("the list under the bar");
}

// An animation has a frame drawn only when what it shows changes: not while it waits for its
// delay; a movement, and a fade however small (a thousandth of opacity can still tip a blended
// pixel), are drawn at every refresh, and the end is drawn as it is.
TEST_F(ScreenFrameTest, AnAnimationDrawsOnlyTheFramesThatChangeWhatItShows) {
  struct Case {
    const char* what;
    double delay;
    std::function<void()> change;
    bool drawnEveryRefresh;
  };
  const Case cases[] = {
      {"waiting for its delay", 0.5, [&] { mover->setAlpha(0.3); }, false},
      {"a fade of a thousandth", 0, [&] { mover->setAlpha(mover->alpha() - 0.001); }, true},
      {"a move of 40 points", 0, [&] { mover->setCenter(mover->center() + Point{40, 0}); }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    driver().advance(0.1);
    incremental.render(window_.get(), 2);
    View::animate(c.delay > 0 ? c.delay + 0.2 : 0.5, c.delay, AnimationOption::CurveLinear, c.change);
    // The frame the animation begins with, then a stretch of refreshes.
    driver().advance(testing::UIDriver::kFrame);
    incremental.render(window_.get(), 2);
    int frames = 0;
    for (int i = 0; i < 20; ++i) {
      driver().advance(testing::UIDriver::kFrame);
      if (incremental.needsRender(window_.get())) ++frames;
      incremental.render(window_.get(), 2);
    }
    EXPECT_EQ(frames, c.drawnEveryRefresh ? 20 : 0);
    driver().advance(1);
    EXPECT_FALSE(Animator::hasRunningAnimations());
    expectSameAsFullRedraw(std::string(c.what) + ", at its end");
  }
}

TEST_F(ScreenFrameTest, AStillScreenDrawsNothing) {
  window_->layoutIfNeeded();
  incremental.render(window_.get(), 2);
  const uint64_t draws = incremental.treeDraws();
  const int moverDraws = mover->draws;
  // Layout with nothing moved, time passing, run-loop turns: nothing to draw.
  window_->setNeedsLayout();
  window_->layoutIfNeeded();
  driver().advance(1);
  EXPECT_FALSE(incremental.needsRender(window_.get()));
  incremental.render(window_.get(), 2);
  EXPECT_EQ(incremental.treeDraws(), draws);
  EXPECT_EQ(mover->draws, moverDraws);

  // A change far from the counting view draws the tree again, but not that view.
  title->setText("changed");
  EXPECT_TRUE(incremental.needsRender(window_.get()));
  incremental.render(window_.get(), 2);
  EXPECT_EQ(incremental.treeDraws(), draws + 1);
  EXPECT_EQ(mover->draws, moverDraws);
}

}  // namespace
}  // namespace kit
