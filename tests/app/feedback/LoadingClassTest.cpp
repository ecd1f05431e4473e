// The loading object: which overlay each request makes and where, the one slot that window
// overlays, toasts and spinners share, timed toasts on the clock, the in-view overlay outside
// that slot, and the window taken once.
#include "app/feedback/LoadingClass.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "kit/testing/Snapshot.h"
#include "kit/testing/UiTest.h"
#include "kit/ui/Button.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "kit/widgets/ProgressOverlay.h"
#include "kit/ui/TableView.h"
#include "kit/ui/TableViewCell.h"

namespace {

using kit::ProgressOverlay;
using kit::ProgressOverlayMode;
// The tests step the clock by these two. An overlay is expected fully shown after one kFade, but
// gone from its view only after kFade plus one kFrame, which leaves a frame for the end of the
// fade to be handled.
constexpr double kFade = ProgressOverlay::kFadeDuration;
constexpr double kFrame = kit::testing::UIDriver::kFrame;

// Twenty rows for the list under the toast. Cells come from the table's reuse queue, so a cell
// kind must be registered as "row" before the table asks for one.
struct Rows : kit::Object, kit::TableViewDataSource {
  int numberOfRows(kit::TableView*, int) override { return 20; }
  std::shared_ptr<kit::TableViewCell> cellForRow(kit::TableView* table,
                                                 kit::IndexPath ip) override {
    auto cell = table->dequeueReusableCell("row", ip);
    cell->textLabel()->setText("第 " + std::to_string(ip.row + 1) + " 部：深海探险 VR");
    return cell;
  }
};

// Gives each test a fresh loading object and an empty view, host_, for the requests that name a
// view. host_ covers y 100 to 500 of the window, which leaves room below it for the button.
class LoadingClassTest : public kit::testing::UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    // The loading object takes its window at first use and keeps it, so one left from before would
    // hold on to another window. After the reset, the next loading() call binds to this test's
    // window.
    LoadingClass::resetForTesting();
    host_ = kit::make<kit::View>(kit::Rect{20, 100, 300, 400});
    window_->addSubview(host_);
  }
  void TearDown() override {
    LoadingClass::resetForTesting();
    UiTest::TearDown();
  }

  static LoadingClass& loading() { return LoadingClass::shared(); }
  // Looks at direct subviews only, so an overlay in host_ is not counted among the window's. The
  // result follows the order of the subviews, and the pointers own nothing: they hold only while
  // the view keeps its overlays.
  static std::vector<ProgressOverlay*> overlaysIn(const kit::View& view) {
    std::vector<ProgressOverlay*> out;
    for (const auto& sub : view.subviews())
      if (auto* overlay = dynamic_cast<ProgressOverlay*>(sub.get())) out.push_back(overlay);
    return out;
  }
  // A button under everything (below the host view), counting its taps.
  kit::Button& addButton() {
    button_ = kit::make<kit::Button>();
    button_->setTitle(std::string("下载"));
    button_->setFrame({130, 560, 120, 44});
    button_->addTarget(
        nullptr, [this](kit::Control*) { ++buttonTaps_; }, kit::ControlEvent::TouchUpInside);
    // Index 0 puts the button at the back, and its frame, y 560 to 604, lies clear of host_, which
    // ends at 500. What can keep a tap from it is an overlay over the whole window.
    window_->insertSubview(button_, 0);
    return *button_;
  }

  std::shared_ptr<kit::View> host_;
  std::shared_ptr<kit::Button> button_;
  int buttonTaps_ = 0;
};

TEST_F(LoadingClassTest, TheWindowIsTheFirstOneAtFirstUse) {
  LoadingClass& first = loading();
  EXPECT_EQ(first.window(), window_.get());
  EXPECT_EQ(&loading(), &first);
  // The instance starts with an overlay prepared for its window, not shown.
  ASSERT_NE(first.HUD(), nullptr);
  EXPECT_EQ(first.HUD()->superview(), nullptr);

  // A window made key later does not move the window overlays.
  auto later = std::make_shared<kit::Window>(kit::Rect{0, 0, 375, 667});
  later->makeKeyAndVisible();
  loading().showLoading("");
  EXPECT_EQ(loading().HUD()->superview(), window_.get());
  EXPECT_TRUE(overlaysIn(*later).empty());

  // The test hook starts over: the first window is now the one made next.
  window_.reset();
  // The reset comes after window_ is let go, so that the next loading() call finds `later` as the
  // first window.
  LoadingClass::resetForTesting();
  EXPECT_EQ(loading().window(), later.get());
}

// Both requests must give the same overlay but for its label. The button's count is kept across
// the loop: it stays 0 while either overlay is up and reaches 1 only with the tap after both are
// gone.
TEST_F(LoadingClassTest, WindowLoadingOverlayBlocksTheWindow) {
  struct Case {
    const char* name;
    std::function<void()> request;
    std::string label;
  } cases[] = {
      {"show", [] { loading().show(); }, ""},
      {"showLoading", [] { loading().showLoading("登录中"); }, "登录中"},
  };
  kit::Button& button = addButton();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.request();
    ProgressOverlay* hud = loading().HUD();
    ASSERT_NE(hud, nullptr);
    EXPECT_EQ(hud->superview(), window_.get());
    EXPECT_EQ(hud->frame(), window_->bounds());
    EXPECT_EQ(hud->labelText(), c.label);
    EXPECT_EQ(hud->mode(), ProgressOverlayMode::CustomView);
    EXPECT_EQ(hud->backgroundColor(), kit::Color::white(0.3, 0.6));
    EXPECT_EQ(hud->color(), kit::Color::clear());
    EXPECT_TRUE(hud->isSquare());
    auto* animation = dynamic_cast<kit::ImageView*>(hud->customView().get());
    ASSERT_NE(animation, nullptr);
    EXPECT_EQ(animation->animationImages().size(), 2u);
    EXPECT_EQ(animation->animationDuration(), LoadingClass::kFrameCycleSeconds);
    EXPECT_TRUE(animation->isAnimating());
    EXPECT_EQ(animation->frame().size, animation->image()->size());

    advance(kFade);
    EXPECT_EQ(hud->presentationAlpha(), 1);
    // tap() is expected to return true here although the button gets nothing, so its result does
    // not tell whether the button fired. The counter does.
    EXPECT_TRUE(driver().tap(&button));
    EXPECT_EQ(buttonTaps_, 0);
    if (!c.label.empty()) kit::testing::writeSnapshot(*window_, "loading-window-overlay");

    loading().hideLoading();
    // The slot is empty at once, while the overlay itself may stay in the window until its fade
    // ends. That is why the window's subviews are checked only after the clock has moved.
    EXPECT_EQ(loading().HUD(), nullptr);
    advance(kFade + kFrame);
    EXPECT_TRUE(overlaysIn(*window_).empty());
    loading().hideLoading();  // empty slot: nothing
  }
  EXPECT_TRUE(driver().tap(&button));
  EXPECT_EQ(buttonTaps_, 1);
}

// Every slot request hides the overlay before it, whatever both are and wherever they are.
TEST_F(LoadingClassTest, EachSlotRequestReplacesTheOverlayBeforeIt) {
  // `inView` and `mode` are what is expected of the overlay that `run` leaves in the slot: host_
  // or the window as its parent, and how it is drawn.
  struct Request {
    const char* name;
    std::function<void(kit::View&)> run;
    bool inView;
    ProgressOverlayMode mode;
  };
  const Request requests[] = {
      {"loading", [](kit::View&) { loading().showLoading("请稍候"); }, false,
       ProgressOverlayMode::CustomView},
      {"toast", [](kit::View&) { loading().showContent("网络错误", 5); }, false,
       ProgressOverlayMode::Text},
      {"toast in view", [](kit::View& v) { loading().showContent("收藏成功", 5, &v); }, true,
       ProgressOverlayMode::Text},
      {"spinner", [](kit::View&) { loading().showWaitingCircle(); }, false,
       ProgressOverlayMode::Indeterminate},
      {"spinner in view", [](kit::View& v) { loading().showWaitingCircleInView(&v); }, true,
       ProgressOverlayMode::Indeterminate},
  };
  // Five requests in each place give 5 x 5 = 25 ordered pairs, each request following itself among
  // them. The toasts ask for 5 seconds so that the second request takes them away, not their own
  // time.
  for (const auto& first : requests) {
    for (const auto& second : requests) {
      SCOPED_TRACE(std::string(first.name) + " then " + second.name);
      first.run(*host_);
      advance(kFade);
      // A shared handle keeps the replaced overlay alive after it has left its view. Its superview
      // can then still be read, and the new overlay cannot turn up at the same address and spoil
      // the comparison below.
      auto before = loading().HUD()->shared<ProgressOverlay>();
      EXPECT_EQ(before->superview(), first.inView ? host_.get() : window_.get());
      EXPECT_EQ(before->presentationAlpha(), 1);

      second.run(*host_);
      ProgressOverlay* after = loading().HUD();
      ASSERT_NE(after, before.get());
      EXPECT_EQ(after->superview(), second.inView ? host_.get() : window_.get());
      EXPECT_EQ(after->mode(), second.mode);
      advance(kFade + kFrame);
      EXPECT_EQ(before->superview(), nullptr);  // faded out and gone
      EXPECT_EQ(after->presentationAlpha(), 1);
      // The second overlay may be in either parent, so both are counted. The sum also catches an
      // overlay left over from the pair before.
      EXPECT_EQ(overlaysIn(*window_).size() + overlaysIn(*host_).size(), 1u);

      // This clears a loading overlay or a spinner before the next pair. A 5 second toast stays on
      // screen through it, and the next pair's first request has to take that one away.
      loading().hideLoading();
      advance(kFade + kFrame);
    }
  }
}

TEST_F(LoadingClassTest, ToastsAndSpinnersLetTouchesThrough) {
  kit::Button& button = addButton();
  const std::function<void()> requests[] = {
      [] { loading().showContent("网络错误", 1); },
      [] { loading().showWaitingCircle(); },
  };
  for (const auto& request : requests) {
    request();
    // Half a fade in, the overlay is partly transparent; the second half brings it to full. A tap
    // must pass at both points, so touches may not depend on how far the fade has come.
    advance(kFade / 2);  // mid-fade as well as shown
    EXPECT_TRUE(driver().tap(&button));
    advance(kFade / 2);
    EXPECT_TRUE(driver().tap(&button));
    loading().hideLoading();
  }
  // Two requests with two taps each: 2 x 2 = 4.
  EXPECT_EQ(buttonTaps_, 4);
}

TEST_F(LoadingClassTest, ToastsLeaveAfterTheirTime) {
  struct Case {
    int seconds;
    bool inView;
  } cases[] = {{1, false}, {1, true}, {0, false}, {3, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.seconds) + (c.inView ? " s in a view" : " s on the window"));
    if (c.inView)
      loading().showContent("网络错误", c.seconds, host_.get());
    else
      loading().showContent("网络错误", c.seconds);
    auto toast = loading().HUD()->shared<ProgressOverlay>();
    kit::View* host = c.inView ? host_.get() : window_.get();
    EXPECT_EQ(toast->superview(), host);
    EXPECT_EQ(toast->labelText(), "网络错误");
    EXPECT_EQ(toast->mode(), ProgressOverlayMode::Text);
    EXPECT_FALSE(toast->isUserInteractionEnabled());

    // A toast of 0 seconds has no moment at which it must be fully shown, so only the longer ones
    // are checked one frame before their time is up.
    if (c.seconds > 0) {
      advance(c.seconds - kFrame);
      EXPECT_EQ(toast->presentationAlpha(), 1);
    }
    // One frame reaches the end of the toast's time, kFade covers the fade, and the last frame
    // lets the removal happen. For 1 second the clock then stands at 1 + kFade + kFrame.
    advance(kFrame + kFade + kFrame);
    EXPECT_EQ(toast->superview(), nullptr);
    // The slot keeps the hidden toast until the next request; hiding it again shows nothing.
    EXPECT_EQ(loading().HUD(), toast.get());
    loading().hideLoading();
    EXPECT_EQ(toast->superview(), nullptr);
  }
}

// A toast is a message of its own time: the end of a loading meanwhile (another screen's, which
// hides the loading overlay as its reload ends) leaves it on screen until its time is up, while
// the loading overlay and the spinner go.
TEST_F(LoadingClassTest, AToastStaysItsWholeTimeWhateverLoadingEndsMeanwhile) {
  struct Case {
    const char* name;
    std::function<void(kit::View&)> show;
    // True for the overlays that hideLoading() and hide() take away, false for the toasts, which
    // must outlast both calls.
    bool leavesAtOnce;
  };
  const Case cases[] = {
      {"toast", [](kit::View&) { loading().showContent("清除缓存成功", 1); }, false},
      {"toast in view", [](kit::View& v) { loading().showContent("清除缓存成功", 1, &v); }, false},
      {"spinner", [](kit::View&) { loading().showWaitingCircle(); }, true},
      {"loading", [](kit::View&) { loading().showLoading(""); }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.show(*host_);
    auto overlay = loading().HUD()->shared<ProgressOverlay>();
    advance(kFade);
    loading().hideLoading();
    loading().hide();
    advance(kFade + kFrame);
    if (c.leavesAtOnce) {
      EXPECT_EQ(overlay->superview(), nullptr);
      continue;
    }
    EXPECT_NE(overlay->superview(), nullptr);
    // The clock has moved 2 * kFade + kFrame since the request, so this step brings it to 1 - 2 *
    // kFrame, two frames before the toast's second is up.
    advance(1 - 2 * kFade - 3 * kFrame);
    EXPECT_EQ(overlay->presentationAlpha(), 1) << "gone before its second";
    // From two frames before the second, this goes to 1 + kFade + 2 * kFrame, past the fade and
    // with frames to spare for the removal.
    advance(2 * kFrame + kFade + 2 * kFrame);
    EXPECT_EQ(overlay->superview(), nullptr) << "still there after its second";
  }
}

TEST_F(LoadingClassTest, ToastOverAList) {
  Rows rows;
  auto table = kit::make<kit::TableView>(window_->bounds());
  table->registerClass(
      [](const std::string& id) {
        return kit::make<kit::TableViewCell>(kit::TableViewCellStyle::Default, id);
      },
      "row");
  table->setDataSource(&rows);
  window_->addSubview(table);
  loading().showContent("收藏成功", 1);
  advance(kFade);
  kit::testing::writeSnapshot(*window_, "loading-toast-over-list");

  // A tap through the toast selects the row under it.
  int selected = -1;
  struct Delegate : kit::Object, kit::TableViewDelegate {
    int* row;
    explicit Delegate(int* r) : row(r) {}
    void didSelectRow(kit::TableView*, kit::IndexPath ip) override { *row = ip.row; }
  } delegate(&selected);
  table->setDelegate(&delegate);
  // Lets pending layout run first, since the tap point below is worked out from the toast's box.
  driver().pump();
  ProgressOverlay* toast = loading().HUD();
  kit::Rect box = toast->convertRectTo(toast->boxFrame(), nullptr);
  driver().tap(kit::Point{box.midX(), box.midY()});
  // The table starts at the top of the window and is not scrolled, so the row is the tap's y
  // divided by the row height, rounded down. With rows of 44 points and a tap at y 333.5, 333.5 /
  // 44 = 7.58 gives row 7.
  EXPECT_EQ(selected, int(box.midY() / table->rowHeight()));
}

TEST_F(LoadingClassTest, InViewOverlayStaysOutsideTheSlot) {
  EXPECT_FALSE(loading().isShowingInView(host_.get()));
  loading().hideInView(host_.get());  // none: nothing
  loading().showInView(host_.get());
  auto overlays = overlaysIn(*host_);
  ASSERT_EQ(overlays.size(), 1u);
  ProgressOverlay* overlay = overlays[0];
  // The slot is left as it was: showInView() does not hand its overlay to HUD(), so callers reach
  // it only through the view.
  EXPECT_NE(loading().HUD(), overlay);
  EXPECT_TRUE(loading().isShowingInView(host_.get()));
  EXPECT_EQ(overlay->frame(), host_->bounds());
  EXPECT_EQ(overlay->backgroundColor(), kit::Color::clear());
  EXPECT_EQ(overlay->color(), kit::Color::clear());
  EXPECT_EQ(overlay->mode(), ProgressOverlayMode::CustomView);
  EXPECT_TRUE(overlay->isUserInteractionEnabled());

  // The animation centred above the orange text, 10 points apart.
  kit::View* content = overlay->customView().get();
  ASSERT_NE(content, nullptr);
  ASSERT_EQ(content->subviews().size(), 2u);
  auto* animation = dynamic_cast<kit::ImageView*>(content->subviews()[0].get());
  auto* label = dynamic_cast<kit::Label*>(content->subviews()[1].get());
  // Stops the test here if either cast failed, because the lines below dereference both.
  ASSERT_TRUE(animation && label);
  EXPECT_EQ(label->text(), LoadingClass::kLoadingText);
  EXPECT_EQ(label->textColor(), kit::Color::rgb(255, 159, 56));
  EXPECT_EQ(label->font().pointSize(), LoadingClass::kInViewFontSize);
  EXPECT_TRUE(animation->isAnimating());
  const kit::Rect a = animation->frame(), l = label->frame(), c = content->frame();
  EXPECT_EQ(a.y(), 0);
  EXPECT_EQ(l.y(), a.height() + 10);
  // The content is as wide as its wider part, and the narrower one is centred in it. A picture of
  // 60 x 40 over a text of 100 x 20 would give 100 x 70, with the text at y 50 and both middles at
  // x 50.
  EXPECT_EQ(c.width(), std::max(a.width(), l.width()));
  EXPECT_EQ(c.height(), a.height() + 10 + l.height());
  EXPECT_DOUBLE_EQ(a.midX(), c.width() / 2);
  EXPECT_DOUBLE_EQ(l.midX(), c.width() / 2);

  // A slot request neither hides nor replaces it.
  loading().showContent("网络错误", 1);
  loading().hideLoading();
  // Long enough for a fade to finish, so an overlay wrongly hidden by the calls above would show
  // it by now.
  advance(kFade + kFrame);
  EXPECT_EQ(overlay->superview(), host_.get());
  EXPECT_EQ(overlay->presentationAlpha(), 1);

  // Hiding it: it counts while it fades, and leaves the view at the end.
  loading().hideInView(host_.get());
  advance(kFade / 2);
  EXPECT_TRUE(loading().isShowingInView(host_.get()));
  advance(kFade / 2 + kFrame);
  EXPECT_FALSE(loading().isShowingInView(host_.get()));
}

TEST_F(LoadingClassTest, ShowInViewTwiceHidesTheFirstAndKeepsItThere) {
  loading().showInView(host_.get());
  advance(kFade);
  loading().showInView(host_.get());
  advance(kFade + kFrame);
  auto overlays = overlaysIn(*host_);
  ASSERT_EQ(overlays.size(), 2u);
  // Subview order puts the older overlay first. The second show has faded it to 0 without removing
  // it, unlike a replaced overlay in the slot, which leaves its view.
  EXPECT_EQ(overlays[0]->presentationAlpha(), 0);
  EXPECT_EQ(overlays[1]->presentationAlpha(), 1);

  // hideInView takes the last one only; the hidden first stays, transparent.
  loading().hideInView(host_.get());
  advance(kFade + kFrame);
  overlays = overlaysIn(*host_);
  ASSERT_EQ(overlays.size(), 1u);
  EXPECT_EQ(overlays[0]->presentationAlpha(), 0);
  // The answer goes by an overlay being in the view, not by its being visible, so the transparent
  // one left behind still counts.
  EXPECT_TRUE(loading().isShowingInView(host_.get()));
}

}  // namespace
