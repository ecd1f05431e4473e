/*
 * Renders a test window to an image and checks its pixels against what the renderer's queries say
 * about the status bar, running animations and the soft keyboard. A test typically builds
 * controllers or views, shows them through the fixture, takes a snapshot and counts or compares
 * pixels in a band of rows. Snapshots are at scale 2 unless a test asks otherwise, so pixel
 * coordinates are twice the points and rows 0 to 40 are the 20-point status bar. Time moves when a
 * test advances the clock or the driver. Application, Device and Keyboard are shared objects, so
 * settings made on them reach beyond the controllers of one test.
 */
#include "kit/host/ScreenRenderer.h"

#include <gtest/gtest.h>

#include <limits>

#include "kit/render/Image.h"
#include "kit/testing/DriverTest.h"
#include "kit/ui/Application.h"
#include "kit/ui/Device.h"
#include "kit/ui/Animation.h"
#include "kit/ui/Keyboard.h"
#include "kit/ui/Layer.h"
#include "kit/ui/Screen.h"
#include "kit/ui/TextField.h"

namespace kit {
namespace {

// The weights add up to 1, so white gives 1 and black 0, and the thresholds below can be read as
// fractions of full white.
double luminance(const Color& c) { return 0.2126 * c.r + 0.7152 * c.g + 0.0722 * c.b; }

// Pixels in rows [y0, y1) darker / brighter than a threshold.
int countPixels(const Image& image, int y0, int y1, const std::function<bool(const Color&)>& pred) {
  int n = 0;
  for (int y = y0; y < y1; ++y)
    for (int x = 0; x < image.pixelWidth(); ++x)
      if (pred(image.pixel(x, y))) ++n;
  return n;
}
// Between this limit and the one for bright lies a band from 0.3 to 0.7 that counts as neither, so
// half-covered edge pixels of glyphs don't tip a count either way.
bool dark(const Color& c) { return luminance(c) < 0.3; }
bool bright(const Color& c) { return luminance(c) > 0.7; }

// Compares exactly, with no tolerance, over half-open pixel ranges. A negative x1 means the full
// width of a, so b must be at least as wide.
bool sameRows(const Image& a, const Image& b, int y0, int y1, int x0 = 0, int x1 = -1) {
  if (x1 < 0) x1 = a.pixelWidth();
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x)
      if (!(a.pixel(x, y) == b.pixel(x, y))) return false;
  return true;
}

// A controller whose status-bar answers are set by the test.
struct BarController : ViewController {
  bool hidden = false;
  StatusBarStyle style = StatusBarStyle::Default;
  // Both pointers are plain and own nothing: the test must keep the child alive for as long as the
  // root may be asked.
  ViewController* handsHiddenTo = nullptr;
  ViewController* handsStyleTo = nullptr;
  // Read once, when the view loads, so a test that wants another colour sets it before show().
  std::optional<Color> background = Color::whiteColor();
  void viewDidLoad() override { view()->setBackgroundColor(background); }
  bool prefersStatusBarHidden() const override { return hidden; }
  StatusBarStyle preferredStatusBarStyle() const override { return style; }
  ViewController* childViewControllerForStatusBarHidden() const override { return handsHiddenTo; }
  ViewController* childViewControllerForStatusBarStyle() const override { return handsStyleTo; }
};

class ScreenRendererTest : public testing::DriverTest {};

TEST_F(ScreenRendererTest, SnapshotIsTheScreenAtScaleTwoWithTheStatusBarOnTop) {
  show(std::make_shared<BarController>());
  auto image = driver().snapshot();
  ASSERT_TRUE(image);
  // 750 by 1334 pixels is a screen of 375 by 667 points at scale 2.
  EXPECT_EQ(image->pixelWidth(), 750);
  EXPECT_EQ(image->pixelHeight(), 1334);
  // Dark content (signal, carrier, time, battery) in the top 20 points, nothing below.
  EXPECT_GT(countPixels(*image, 0, 40, dark), 300);
  EXPECT_EQ(countPixels(*image, 40, 1334, dark), 0);
  // Both ends and the middle of the bar have something drawn.
  auto darkIn = [&](int x0, int x1) {
    for (int y = 0; y < 40; ++y)
      for (int x = x0; x < x1; ++x)
        if (dark(image->pixel(x, y))) return true;
    return false;
  };
  EXPECT_TRUE(darkIn(0, 120));
  EXPECT_TRUE(darkIn(330, 420));
  EXPECT_TRUE(darkIn(650, 750));
}

TEST_F(ScreenRendererTest, StatusBarFollowsTheDecisiveController) {
  struct Case {
    const char* name;
    bool appHidden;
    bool rootHidden;
    bool childHidden;
    bool rootHandsDown;
    bool expectHidden;
  };
  // The last two rows are the telling ones: a child that hides has no say until the root hands
  // down, and once it does, the root's own wish to hide is overruled by a child that shows.
  const Case cases[] = {
      {"shown by default", false, false, false, false, false},
      {"application switch", true, false, false, false, true},
      {"root prefers hidden", false, true, false, false, true},
      {"container hands the question to a child that hides", false, false, true, true, true},
      {"child's wish is ignored unless handed down", false, false, true, false, false},
      {"container hands down to a child that shows it", false, true, false, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Set in every round, including to false, so the row that turns the application switch on
    // doesn't leak into the rows after it.
    Application::shared().setStatusBarHidden(c.appHidden);
    auto root = std::make_shared<BarController>();
    auto child = std::make_shared<BarController>();
    root->hidden = c.rootHidden;
    child->hidden = c.childHidden;
    root->addChildViewController(child);
    if (c.rootHandsDown) root->handsHiddenTo = child.get();
    show(root);
    EXPECT_EQ(statusBarAppearance(*window_).hidden, c.expectHidden);
    auto image = driver().snapshot();
    // The background is white, so no dark pixel in the bar's rows means no bar was drawn; picture
    // and query must agree in both directions.
    EXPECT_EQ(countPixels(*image, 0, 40, dark) == 0, c.expectHidden);
    window_->setRootViewController(nullptr);
  }
}

TEST_F(ScreenRendererTest, PresentedControllerDecides) {
  auto root = std::make_shared<BarController>();
  show(root);
  auto player = std::make_shared<BarController>();
  player->hidden = true;
  root->presentViewController(player, false);
  driver().pump();
  EXPECT_TRUE(statusBarAppearance(*window_).hidden);
  EXPECT_EQ(countPixels(*driver().snapshot(), 0, 40, dark), 0);
  player->dismissViewController(false);
  driver().advance(0.5);
  EXPECT_FALSE(statusBarAppearance(*window_).hidden);
}

TEST_F(ScreenRendererTest, LightContentDrawsWhiteOverDarkBars) {
  auto root = std::make_shared<BarController>();
  // Must come before show(), because the view takes its background when it loads.
  root->background = Color::black();
  auto child = std::make_shared<BarController>();
  child->style = StatusBarStyle::LightContent;
  root->addChildViewController(child);
  show(root);
  EXPECT_EQ(countPixels(*driver().snapshot(), 0, 40, bright), 0);  // black on black
  // Changed after the screen is already up and with no further call to announce it: the next query
  // and the next snapshot both ask the controllers afresh.
  root->handsStyleTo = child.get();
  EXPECT_EQ(statusBarAppearance(*window_).style, StatusBarStyle::LightContent);
  auto image = driver().snapshot();
  EXPECT_GT(countPixels(*image, 0, 40, bright), 300);
  EXPECT_EQ(countPixels(*image, 40, 1334, bright), 0);
}

TEST_F(ScreenRendererTest, TimeChangesWithTheMinuteAndTheSpinnerTurns) {
  show(std::make_shared<BarController>());
  // The manual clock starts 40 s into a minute.
  auto first = driver().snapshot();
  // 40 s plus 10 s is second 50, still the same minute, so the bar must come out identical.
  clock_->advance(10);
  auto sameMinute = driver().snapshot();
  EXPECT_TRUE(sameRows(*first, *sameMinute, 0, 40));
  // Second 50 plus 60 s is second 110, which crosses exactly one minute boundary; the columns
  // compared next are the middle of the 750-pixel bar, where the time stands.
  clock_->advance(60);
  auto nextMinute = driver().snapshot();
  EXPECT_FALSE(sameRows(*first, *nextMinute, 0, 40, 300, 450));
  EXPECT_TRUE(sameRows(*first, *nextMinute, 0, 40, 0, 200));  // carrier and signal stay

  Application::shared().setNetworkActivityIndicatorVisible(true);
  auto spinning = driver().snapshot();
  EXPECT_FALSE(sameRows(*nextMinute, *spinning, 0, 40));
  // The clock goes from second 110 to 110.25, inside one minute, so a difference in the bar comes
  // from the spinner and not from the time.
  clock_->advance(0.25);
  EXPECT_FALSE(sameRows(*spinning, *driver().snapshot(), 0, 40));
}

// The host sleeps until the status bar changes by itself: the answer is the moment its picture
// changes, the clock's next minute or the spinner's next step, and never while it is hidden.
TEST_F(ScreenRendererTest, TheStatusBarSaysWhenItChangesNext) {
  auto page = std::make_shared<BarController>();
  show(page);
  struct Case {
    const char* what;
    bool spinner, hidden;
    double longest;  // the answer is at most this (+inf: exactly)
  };
  // The hidden row keeps the spinner on, to show that hiding outweighs a running spinner.
  const Case cases[] = {
      {"the clock alone", false, false, 60},
      {"with the spinner", true, false, 1.0 / 12},
      {"hidden", true, true, std::numeric_limits<double>::infinity()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    page->hidden = c.hidden;
    Application::shared().setNetworkActivityIndicatorVisible(c.spinner);
    ScreenFrame frame;
    frame.render(window_.get(), 2);
    // The first answer may be any part of a period; later rounds begin 1 ms after a change and so
    // see nearly a whole one, about 59.999 s for the clock alone.
    for (int round = 0; round < 3; ++round) {
      const double in = statusBarChangesIn(window_.get());
      if (c.hidden) {
        EXPECT_EQ(in, c.longest);
        // 90 s is longer than a minute, so at least one minute change passes unseen.
        clock_->advance(90);
        EXPECT_FALSE(frame.needsRender(window_.get()));
        continue;
      }
      // Keeps the step below positive: the clock is moved to 1 ms before the announced moment and
      // then to 1 ms after it.
      ASSERT_GT(in, 0.002);
      EXPECT_LE(in, c.longest);
      clock_->advance(in - 0.001);
      EXPECT_FALSE(frame.needsRender(window_.get())) << "changed before it said";
      clock_->advance(0.002);
      EXPECT_TRUE(frame.needsRender(window_.get())) << "unchanged when it said";
      // Makes the changed picture the new baseline; without it needsRender would still be true at
      // the next round's early check.
      frame.render(window_.get(), 2);
    }
  }
  // The application object is shared, so the spinner is switched off for whatever runs next.
  Application::shared().setNetworkActivityIndicatorVisible(false);
}

// Only what can be seen keeps the host looking at the screen at every refresh: an animation of
// a view, or of a view's layer, outside the window, hidden, under a hidden view or clipped away
// entirely draws nothing, and the host sleeps through it.
TEST_F(ScreenRendererTest, OnlyAnimationsThatCanBeSeenKeepTheHostLooking) {
  show(std::make_shared<BarController>());
  struct Case {
    const char* where;
    std::function<void(const std::shared_ptr<View>& holder, const std::shared_ptr<View>& view)> place;
    bool seen;
  };
  const Case cases[] = {
      {"on screen", [](auto&, auto&) {}, true},
      {"outside any window", [](auto& holder, auto&) { holder->removeFromSuperview(); }, false},
      {"hidden", [](auto&, auto& view) { view->setHidden(true); }, false},
      {"under a hidden view", [](auto& holder, auto&) { holder->setHidden(true); }, false},
      {"clipped away",
       [](auto& holder, auto& view) {
         holder->setClipsToBounds(true);
         // The holder is 200 points high, so a view starting at 300 lies wholly outside it. In the
         // window that is y 400, still on the screen, which leaves clipping as the sole reason it
         // can't be seen.
         view->setFrame({0, 300, 40, 40});
       },
       false},
  };
  for (bool layer : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(layer ? "a layer's animation, " : "a view's animation, ") + c.where);
      auto holder = make<View>(Rect{20, 100, 200, 200});
      auto view = make<View>(Rect{10, 10, 40, 40});
      view->setBackgroundColor(Color::orange());
      holder->addSubview(view);
      window_->addSubview(holder);
      // Runs before the animation starts, so the change of place isn't itself animated.
      c.place(holder, view);
      if (layer) {
        auto turn = BasicAnimation::make("transform.rotation.z", 0, 6.28, 1);
        // Repeats without end, and the clock isn't advanced before the check, so a false answer
        // can't come from the animation having finished.
        turn->repeatCount = std::numeric_limits<double>::infinity();
        view->layer().addAnimation(turn, "turn");
      } else {
        View::animate(1, [&] { view->setAlpha(0.2); });
      }
      EXPECT_EQ(isScreenAnimating(), c.seen);
      // isScreenAnimating() takes no view, so an animation left over from one case could answer
      // for the next. Both kinds are cleared whichever was started.
      view->layer().removeAllAnimations();
      Animator::forget(view.get());
      holder->removeFromSuperview();
    }
  }
}

TEST_F(ScreenRendererTest, KeyboardPanelIsDrawnWhileTheKeyboardIsUp) {
  show(std::make_shared<BarController>());
  auto field = make<TextField>(Rect{20, 100, 335, 40});
  window_->addSubview(field);
  driver().pump();
  ASSERT_TRUE(field->becomeFirstResponder());
  // Goes 0.05 s past the slide, so the panel is at rest when its frame is read.
  driver().advance(Keyboard::kAnimationDuration + 0.05);
  ASSERT_TRUE(Keyboard::shared().isVisible());
  Rect panel = Keyboard::shared().frame();
  EXPECT_EQ(visibleKeyboardFrame(), std::optional<Rect>(panel));

  auto image = driver().snapshot();
  auto keys = softKeyboardKeys(panel);
  ASSERT_GE(keys.size(), 30u);
  const SoftKey& q = keys[0];
  const SoftKey& w = keys[1];
  EXPECT_EQ(q.label, "Q");
  EXPECT_EQ(q.text, "q");
  // Pixels at scale 2: the middle of the gap between Q and W, in points, times two.
  Color gap = image->pixel(int(q.frame.maxX() + w.frame.minX()), int(q.frame.midY() * 2));
  // The tolerance of 0.02 is about 5 steps out of 255, so the panel's grey, near 0.82, can't be
  // taken for the white of a key cap.
  EXPECT_NEAR(gap.r, 210 / 255.0, 0.02);
  // Three points in from the corner keeps the sample off the cap's edge and away from its middle.
  Color cap = image->pixel(int((q.frame.x() + 3) * 2), int((q.frame.y() + 3) * 2));
  EXPECT_NEAR(cap.r, 1.0, 0.02);
  EXPECT_TRUE(softKeyAt(panel, q.frame.center()).has_value());
  EXPECT_EQ(softKeyAt(panel, q.frame.center())->label, "Q");
  // The return key is titled for the field: a plain one breaks lines, a sending one sends.
  auto returnTitle = [&] {
    for (const SoftKey& k : softKeyboardKeys(panel))
      if (k.kind == SoftKey::Kind::Return) return k.label;
    return std::string();
  };
  EXPECT_EQ(returnTitle(), "换行");
  field->setReturnKeyType(ReturnKeyType::Send);
  EXPECT_EQ(returnTitle(), "发送");
  field->setReturnKeyType(ReturnKeyType::Search);
  EXPECT_EQ(returnTitle(), "搜索");

  // Once it has slid away, the app shows again there.
  field->resignFirstResponder();
  driver().advance(Keyboard::kAnimationDuration + 0.05);
  EXPECT_FALSE(visibleKeyboardFrame().has_value());
  // Uses the key's frame from when the panel was up; that spot must now show the controller's
  // white background.
  Color after = driver().snapshot()->pixel(int(q.frame.midX() * 2), int(q.frame.midY() * 2));
  EXPECT_NEAR(after.r, 1.0, 0.02);
}

TEST_F(ScreenRendererTest, SnapshotFollowsTheDeviceScreen) {
  // This model has a screen of 320 by 568 points, hence 640 by 1136 pixels at the default scale
  // and a width of 320 at scale 1.
  ASSERT_TRUE(Device::current().setModelIdentifier("iPhone5,2"));
  auto image = snapshotScreen(*window_);
  EXPECT_EQ(image->pixelWidth(), 640);
  EXPECT_EQ(image->pixelHeight(), 1136);
  EXPECT_EQ(snapshotScreen(*window_, 1)->pixelWidth(), 320);
  // Puts back the 375 by 667 point model, since the current device is shared and the first test
  // counts on that size.
  ASSERT_TRUE(Device::current().setModelIdentifier("iPhone7,2"));
}

}  // namespace
}  // namespace kit
