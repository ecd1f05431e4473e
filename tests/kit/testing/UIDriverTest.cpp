#include "kit/testing/UIDriver.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <thread>

#include "kit/core/AppFolders.h"
#include "kit/core/NotificationCenter.h"
#include "kit/core/RunLoop.h"
#include "kit/core/UserDefaults.h"
#include "kit/render/Image.h"
#include "kit/testing/DriverTest.h"
#include "kit/ui/Button.h"
#include "kit/ui/Keyboard.h"
#include "kit/ui/Label.h"
#include "kit/ui/ScrollView.h"
#include "kit/ui/Pasteboard.h"
#include "kit/ui/TextField.h"
#include "kit/ui/TextView.h"

namespace kit::testing {
namespace {

std::shared_ptr<Label> label(const std::string& text, Rect frame) {
  auto l = make<Label>(frame);
  l->setText(text);
  return l;
}

class UIDriverTest : public DriverTest {};

TEST_F(UIDriverTest, FindsFrontMostFirst) {
  auto back = label("同名", {20, 100, 200, 30});
  auto container = make<View>(Rect{0, 90, 375, 200});
  auto inner = label("同名", {20, 10, 200, 30});  // in front of `back`, inside a later sibling
  container->addSubview(inner);
  auto top = label("同名", {20, 300, 200, 30});  // the last subview: drawn last, found first
  window_->addSubview(back);
  window_->addSubview(container);
  window_->addSubview(top);
  driver().pump();

  EXPECT_EQ(driver().find("同名"), top.get());
  EXPECT_EQ(driver().findAll("同名"), (std::vector<View*>{top.get(), inner.get(), back.get()}));
  // A view's subviews come before the view itself.
  auto views = driver().visibleViews();
  auto at = [&](View* v) { return std::find(views.begin(), views.end(), v) - views.begin(); };
  EXPECT_LT(at(inner.get()), at(container.get()));
  EXPECT_EQ(views.back(), window_.get());

  EXPECT_EQ(driver().find("不在"), nullptr);
  EXPECT_TRUE(driver().containsText("同"));
  EXPECT_FALSE(driver().containsText("不在"));
  EXPECT_EQ(driver().findView<Label>([](Label& l) { return l.frame().y() == 10; }), inner.get());
  EXPECT_EQ(driver().findViews<Label>().size(), 3u);
}

TEST_F(UIDriverTest, SkipsWhatIsNotOnScreen) {
  struct Case {
    const char* name;
    std::function<void(View& label, View& parent)> hide;
  };
  const Case cases[] = {
      {"hidden", [](View& l, View&) { l.setHidden(true); }},
      {"transparent", [](View& l, View&) { l.setAlpha(0.005); }},
      {"hidden parent", [](View&, View& p) { p.setHidden(true); }},
      {"transparent parent", [](View&, View& p) { p.setAlpha(0); }},
      {"off screen", [](View& l, View&) { l.setFrame({400, 10, 100, 30}); }},
      {"below the screen", [](View& l, View&) { l.setFrame({10, 700, 100, 30}); }},
      {"clipped by its parent", [](View& l, View& p) {
         p.setClipsToBounds(true);
         l.setFrame({10, 250, 100, 30});
       }},
      {"out of the window", [](View& l, View&) { l.removeFromSuperview(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto parent = make<View>(Rect{0, 100, 375, 200});
    auto hidden = label("看不见", {10, 10, 100, 30});
    auto shown = label("看得见", {10, 50, 100, 30});
    parent->addSubview(hidden);
    parent->addSubview(shown);
    window_->addSubview(parent);
    driver().pump();
    ASSERT_EQ(driver().find("看不见"), hidden.get());
    c.hide(*hidden, *parent);
    driver().pump();
    EXPECT_EQ(driver().find("看不见"), nullptr);
    EXPECT_FALSE(driver().isVisible(hidden.get()));
    EXPECT_FALSE(driver().tap(hidden.get()));
    parent->removeFromSuperview();
  }
}

TEST_F(UIDriverTest, VisibleRectIsThePartOnScreen) {
  auto clip = make<View>(Rect{0, 100, 200, 100});
  clip->setClipsToBounds(true);
  auto wide = label("宽", {100, 20, 400, 40});
  clip->addSubview(wide);
  window_->addSubview(clip);
  driver().pump();
  EXPECT_EQ(driver().visibleRect(wide.get()), std::optional<Rect>(Rect{100, 120, 100, 40}));
}

TEST_F(UIDriverTest, TapsReachControlsAndGestures) {
  auto button = make<Button>(Rect{100, 200, 175, 44});
  button->setTitle("确定");
  int taps = 0;
  button->addTarget(nullptr, [&](Control*) { ++taps; }, ControlEvent::TouchUpInside);
  window_->addSubview(button);
  driver().pump();
  EXPECT_TRUE(driver().tapText("确定"));
  EXPECT_EQ(taps, 1);
  EXPECT_FALSE(driver().tapText("取消"));
  EXPECT_EQ(taps, 1);

  // A control covered by an opaque view is not reached through it.
  auto cover = make<View>(Rect{0, 180, 375, 100});
  cover->setBackgroundColor(Color::whiteColor());
  window_->addSubview(cover);
  driver().tap(button->center());
  EXPECT_EQ(taps, 1);
  cover->removeFromSuperview();

  auto pad = make<View>(Rect{0, 300, 375, 300});
  window_->addSubview(pad);
  int doubles = 0, longs = 0, lefts = 0;
  auto doubleTap = std::make_shared<TapGestureRecognizer>();
  doubleTap->numberOfTapsRequired = 2;
  doubleTap->addTarget([&](GestureRecognizer&) { ++doubles; });
  pad->addGestureRecognizer(doubleTap);
  auto longPress = std::make_shared<LongPressGestureRecognizer>();
  longPress->addTarget([&](GestureRecognizer& g) { longs += g.state() == GestureState::Began; });
  pad->addGestureRecognizer(longPress);
  auto swipe = std::make_shared<SwipeGestureRecognizer>();
  swipe->direction = SwipeLeft;
  swipe->addTarget([&](GestureRecognizer&) { ++lefts; });
  pad->addGestureRecognizer(swipe);

  driver().doubleTap({187, 450});
  EXPECT_EQ(doubles, 1);
  driver().advance(1);
  driver().longPress({187, 450}, 0.8);
  EXPECT_EQ(longs, 1);
  driver().swipe({300, 450}, SwipeLeft, 150);
  EXPECT_EQ(lefts, 1);
  driver().swipe({100, 450}, SwipeRight, 150);
  EXPECT_EQ(lefts, 1);
}

TEST_F(UIDriverTest, PinchSpreadsTwoFingers) {
  auto pad = make<View>(Rect{0, 0, 375, 667});
  window_->addSubview(pad);
  auto pinch = std::make_shared<PinchGestureRecognizer>();
  double scale = 0;
  pinch->addTarget([&](GestureRecognizer& g) { scale = static_cast<PinchGestureRecognizer&>(g).scale(); });
  pad->addGestureRecognizer(pinch);
  driver().pinch({187, 333}, 100, 250);
  EXPECT_NEAR(scale, 2.5, 0.01);
  driver().pinch({187, 333}, 200, 100);
  EXPECT_NEAR(scale, 0.5, 0.01);
}

// Several fingers at once: a tap recogniser that needs fifteen taps of three fingers fires on the
// fifteenth such tap only; taps with fewer fingers never make it fire.
TEST_F(UIDriverTest, MultiFingerTapsCountTapsAndTouches) {
  auto pad = make<View>(Rect{0, 0, 375, 667});
  window_->addSubview(pad);
  auto taps = std::make_shared<TapGestureRecognizer>();
  taps->numberOfTapsRequired = 15;
  taps->numberOfTouchesRequired = 3;
  int fired = 0;
  taps->addTarget([&](GestureRecognizer& g) {
    if (g.state() == GestureState::Ended) ++fired;
  });
  pad->addGestureRecognizer(taps);
  struct Case {
    int taps;
    int fingers;
    int fired;
  };
  for (const Case& c : {Case{14, 3, 0}, Case{15, 3, 1}, Case{15, 1, 0}, Case{15, 2, 0},
                        Case{16, 3, 1}}) {
    SCOPED_TRACE(std::to_string(c.taps) + " taps of " + std::to_string(c.fingers));
    fired = 0;
    for (int i = 0; i < c.taps; ++i) {
      driver().tap({187, 333}, c.fingers);
      driver().advance(0.1);
    }
    driver().advance(TapGestureRecognizer::kMaxTapInterval + 0.1);  // the series ends
    EXPECT_EQ(fired, c.fired);
  }
}

TEST_F(UIDriverTest, DragScrollsAndTheContentGlidesOn) {
  auto scroll = make<ScrollView>(Rect{0, 0, 375, 667});
  scroll->setContentSize({375, 5000});
  window_->addSubview(scroll);
  driver().pump();
  driver().drag({187, 500}, {187, 200}, 0.3, 12);
  double afterDrag = scroll->contentOffset().y;
  EXPECT_NEAR(afterDrag, 300, 12);
  driver().advance(5);
  EXPECT_GT(scroll->contentOffset().y, afterDrag + 100);  // a flick of 1000 pt/s glides on
  EXPECT_LE(scroll->contentOffset().y, scroll->maximumContentOffset().y);
  EXPECT_FALSE(scroll->isDecelerating());

  // A drag that holds still before lifting stays where it was left.
  driver().touch(1, TouchPhase::Began, {187, 200});
  for (int i = 1; i <= 10; ++i) {
    driver().advance(0.03);
    driver().touch(1, TouchPhase::Moved, {187, 200.0 + 20 * i});
  }
  driver().advance(0.2);
  driver().touch(1, TouchPhase::Ended, {187, 400});
  double rest = scroll->contentOffset().y;
  driver().advance(1);
  EXPECT_DOUBLE_EQ(scroll->contentOffset().y, rest);
}

struct ChangeLog : Object {
  std::vector<std::string> texts;
};

TEST_F(UIDriverTest, TypesIntoTheFirstResponderOneCharacterAtATime) {
  auto field = make<TextField>(Rect{20, 100, 335, 40});
  field->setPlaceholder("昵称");
  window_->addSubview(field);
  driver().pump();
  EXPECT_FALSE(driver().type("x"));  // nobody to type into

  ASSERT_TRUE(driver().tapText("昵称"));
  EXPECT_TRUE(field->isFirstResponder());
  EXPECT_EQ(driver().firstResponder(), field.get());
  driver().advance(Keyboard::kAnimationDuration + 0.05);
  EXPECT_TRUE(Keyboard::shared().isVisible());

  ChangeLog notified, edited;
  NotificationCenter::defaultCenter().addObserver(&notified, kTextFieldTextDidChangeNotification, field.get(),
                                                  [&](const Notification&) { notified.texts.push_back(field->text()); });
  field->addTarget(&edited, [&](Control*) { edited.texts.push_back(field->text()); }, ControlEvent::EditingChanged);

  ASSERT_TRUE(driver().type("ab你😀"));
  EXPECT_EQ(field->text(), "ab你😀");
  const std::vector<std::string> steps{"a", "ab", "ab你", "ab你😀"};
  EXPECT_EQ(notified.texts, steps);
  EXPECT_EQ(edited.texts, steps);

  ASSERT_TRUE(driver().backspace(2));
  EXPECT_EQ(field->text(), "ab");
  ASSERT_TRUE(driver().compose("hao"));
  EXPECT_EQ(field->text(), "abhao");
  EXPECT_TRUE(field->markedTextRange().has_value());
  ASSERT_TRUE(driver().commit("好"));
  EXPECT_EQ(field->text(), "ab好");
  EXPECT_FALSE(field->markedTextRange().has_value());

  int endedOnExit = 0;
  field->addTarget(nullptr, [&](Control*) { ++endedOnExit; }, ControlEvent::EditingDidEndOnExit);
  ASSERT_TRUE(driver().pressReturn());
  EXPECT_EQ(endedOnExit, 1);
  EXPECT_FALSE(field->isFirstResponder());  // someone listens to end-on-exit: editing ends
  driver().advance(Keyboard::kAnimationDuration + 0.05);
  EXPECT_FALSE(Keyboard::shared().isVisible());
}

// Records what each field and text view is asked before a change, and may refuse it.
struct ChangeAsks : Object, TextFieldDelegate, TextViewDelegate {
  std::vector<std::string> asks;  // "location,length:replacement"
  bool allow = true;
  bool textFieldShouldChangeCharactersInRange(TextField*, TextRange range, const std::string& text) override {
    asks.push_back(std::to_string(range.location) + "," + std::to_string(range.length) + ":" + text);
    return allow;
  }
  bool textViewShouldChangeTextInRange(TextView*, TextRange range, const std::string& text) override {
    asks.push_back(std::to_string(range.location) + "," + std::to_string(range.length) + ":" + text);
    return allow;
  }
};

// A paste is one replacement of the selection, asked once, taken from the general pasteboard;
// a refused paste leaves the text. Fields flatten line breaks, text views keep them.
TEST_F(UIDriverTest, PasteReplacesTheSelectionInOneAskedEdit) {
  auto field = make<TextField>(Rect{20, 100, 335, 40});
  auto view = make<TextView>(Rect{20, 160, 335, 120});
  window_->addSubview(field);
  window_->addSubview(view);
  ChangeAsks asks;
  field->setDelegate(&asks);
  view->setDelegate(&asks);
  EXPECT_FALSE(driver().paste("x"));  // nobody to paste into

  struct Case {
    Responder* input;
    std::string pasted, expectedAsk, expectedText;
  };
  field->setText("ab😀cd");
  view->setText("ab😀cd");
  const Case cases[] = {
      {field.get(), "链接\n密码", "2,2:链接 密码", "ab链接 密码cd"},
      {view.get(), "链接\n密码", "2,2:链接\n密码", "ab链接\n密码cd"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expectedAsk);
    asks.asks.clear();
    ASSERT_TRUE(c.input->becomeFirstResponder());
    if (c.input == field.get()) field->setSelectedRange({2, 2});  // the emoji
    else view->setSelectedRange({2, 2});
    ASSERT_TRUE(driver().paste(c.pasted));
    EXPECT_EQ(Pasteboard::general().string(), c.pasted);
    EXPECT_EQ(asks.asks, std::vector<std::string>{c.expectedAsk});
    const std::string& text = c.input == field.get() ? field->text() : view->text();
    EXPECT_EQ(text, c.expectedText);
  }

  asks.allow = false;
  asks.asks.clear();
  ASSERT_TRUE(field->becomeFirstResponder());
  ASSERT_TRUE(driver().paste("不要"));
  EXPECT_EQ(asks.asks.size(), 1u);
  EXPECT_EQ(field->text(), "ab链接 密码cd");
}

TEST_F(UIDriverTest, SnapshotAndDumpShowTheScreen) {
  auto title = label("标题", {20, 100, 200, 30});
  auto box = make<View>(Rect{0, 400, 375, 100});
  box->setBackgroundColor(Color::rgb(0, 128, 0));
  window_->addSubview(title);
  window_->addSubview(box);
  auto gone = label("隐藏的", {20, 150, 200, 30});
  gone->setHidden(true);
  window_->addSubview(gone);
  driver().pump();

  auto image = driver().snapshot();
  ASSERT_TRUE(image);
  EXPECT_EQ(image->pixelWidth(), 750);
  Color c = image->pixel(375, 900);
  EXPECT_NEAR(c.g, 128 / 255.0, 0.02);
  std::string path = home_ + "/shot.png";
  ASSERT_TRUE(driver().writeSnapshot(path));
  EXPECT_EQ(Image::fromFile(path)->pixelHeight(), 1334);

  std::string dump = driver().dump();
  EXPECT_NE(dump.find("kit::Window"), std::string::npos) << dump;
  EXPECT_NE(dump.find("  kit::Label {{20, 100}, {200, 30}} \"标题\""), std::string::npos) << dump;
  EXPECT_NE(dump.find("kit::View {{0, 400}, {375, 100}}"), std::string::npos) << dump;
  EXPECT_EQ(dump.find("隐藏的"), std::string::npos) << dump;
}

TEST_F(UIDriverTest, PumpComesToRestWhenAnAnimationEndsBetweenFrames) {
  // 18 frames of 1/60 s add up to a hair less than 0.3 s: the animation's end is due within
  // the run loop's tolerance, and must then finish instead of firing its timer again and again.
  auto box = make<View>(Rect{0, 0, 100, 100});
  window_->addSubview(box);
  View::animate(0.3, [&] { box->setAlpha(0.5); });
  for (int i = 0; i < 18; ++i) clock_->advance(1.0 / 60);
  int turns = 0;
  while (RunLoop::main().runOnce(0) && turns < 100) ++turns;
  EXPECT_LT(turns, 5);
  EXPECT_FALSE(box->isAnimating());
}

// A repeating timer fires once for every advance by its interval, whatever the interval's
// relation to a frame, wherever it was started, and the clock moves by exactly what was asked.
TEST_F(UIDriverTest, EachAdvanceByATimersIntervalFiresItOnce) {
  struct Case {
    const char* what;
    double interval;
    double startAfter;  // clock time moved before the timer starts
  };
  const Case cases[] = {
      {"a frame in single precision", double(1.0f / 60.0f), 0},
      {"a frame in single precision, started between frames", double(1.0f / 60.0f), 0.005},
      {"a frame", UIDriver::kFrame, 0},
      {"a tenth of a second", 0.1, 0.003},
      {"a little less than a frame", 1.0 / 61, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    driver().advance(c.startAfter);
    int fired = 0;
    auto timer =
        Timer::create(clock_->now() + c.interval, c.interval, true, [&](Timer&) { ++fired; });
    RunLoop::main().addTimer(timer, RunLoopMode::Common);
    for (int i = 1; i <= 40; ++i) {
      const double before = clock_->now();
      driver().advance(c.interval);
      EXPECT_NEAR(clock_->now() - before, c.interval, 1e-12) << "advance " << i;
      ASSERT_EQ(fired, i) << "advance " << i;
    }
    timer->invalidate();
  }
}

TEST_F(UIDriverTest, RunUntilWaitsForOtherThreads) {
  auto status = label("加载中", {20, 100, 200, 30});
  window_->addSubview(status);
  std::thread worker([status] {
    RunLoop::main().post([status] { status->setText("完成"); });
  });
  EXPECT_TRUE(driver().runUntil([&] { return driver().find("完成") != nullptr; }, 5));
  worker.join();
  EXPECT_FALSE(driver().runUntil([] { return false; }, 0.05));
}

TEST_F(UIDriverTest, FixtureGivesEachTestAFreshHome) {
  EXPECT_EQ(AppFolders::home(), home_);
  EXPECT_TRUE(std::filesystem::is_directory(AppFolders::preferences()));
  EXPECT_FALSE(UserDefaults::standard().objectForKey("UIDriverTest.mark").has_value());
  UserDefaults::standard().setBool("UIDriverTest.mark", true);
  EXPECT_EQ(&kit::clock(), clock_.get());
  EXPECT_TRUE(window_->isKeyWindow());
}

// A stretch of the clock with the screen left alone counts what the window host would draw and
// the timers that fire: nothing for a still screen, a frame a refresh and a timer for a moving
// one, one frame for the status bar's clock turning to the next minute, and none in a stretch
// kept clear of that turn.
TEST_F(UIDriverTest, IdleCountsTheFramesAndTimersOfAStretchAlone) {
  auto page = make<View>(window_->bounds());
  page->setBackgroundColor(Color::whiteColor());
  window_->addSubview(page);
  auto moving = make<View>(Rect{20, 100, 40, 40});
  moving->setBackgroundColor(Color::orange());
  page->addSubview(moving);
  const UIDriver::Idle still = driver().idle(1);
  EXPECT_EQ(still.frames, 0);
  EXPECT_EQ(still.timers, 0u);

  auto tick = Timer::scheduled(0.25, true, [&](Timer&) { moving->setCenter(moving->center() + Point{1, 0}); });
  const UIDriver::Idle ticking = driver().idle(1);
  EXPECT_EQ(ticking.frames, 4);
  EXPECT_EQ(ticking.timers, 4u);
  tick->invalidate();

  const double toMinute = 60 - std::fmod(clock_->wallTime(), 60);
  const UIDriver::Idle minute = driver().idle(toMinute + 0.5);
  EXPECT_EQ(minute.frames, 1);
  EXPECT_EQ(minute.timers, 0u);

  // A stretch kept clear of the next turn sees none, however near it starts.
  driver().advance(60 - std::fmod(clock_->wallTime(), 60) - 2);
  driver().clearOfTheMinute(5);
  EXPECT_EQ(driver().idle(5).frames, 0);

  // A stretch kept clear of the ticks sees neither the minute's turn nor a slow housekeeping
  // timer (two, of other phases), but still every timer quicker than the stretch.
  for (const double minuteIn : {1.0, 30.0}) {
    SCOPED_TRACE(minuteIn);
    driver().advance(60 - std::fmod(clock_->wallTime(), 60) - (60 - minuteIn));
    int slowFired = 0;
    // Due in 3 and in 4.5 seconds, each every 10.
    auto trim = Timer::create(clock_->now() + 3, 10, true, [&](Timer&) { ++slowFired; });
    RunLoop::main().addTimer(trim, RunLoopMode::Common);
    auto other = Timer::create(clock_->now() + 4.5, 10, true, [&](Timer&) { ++slowFired; });
    RunLoop::main().addTimer(other, RunLoopMode::Common);
    driver().clearOfTicks(5);
    const int firedBefore = slowFired;
    EXPECT_EQ(driver().idle(5).timers, 0u);
    EXPECT_EQ(slowFired, firedBefore);
    auto quick = Timer::scheduled(1, true, [](Timer&) {});
    driver().clearOfTicks(5);
    EXPECT_EQ(driver().idle(5).timers, 5u) << "a timer quicker than the stretch is the screen's";
    quick->invalidate();
    trim->invalidate();
    other->invalidate();
  }
}

}  // namespace
}  // namespace kit::testing
