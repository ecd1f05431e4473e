// The loading shade and the no-network view of a screen and of a single view: the states
// and their fades on the clock, the early returns, the retry, and what ending does to a toast.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/base/PXMBaseControllerProtocol.h"
#include "app/base/UIViewController+PXMAnimation.h"
#include "app/feedback/LoadingClass.h"
#include "app/feedback/PXMNoNetworkView.h"
#include "app/feedback/UIView+PXMAnimation.h"
#include "kit/testing/Snapshot.h"
#include "kit/testing/UiTest.h"
#include "kit/ui/Button.h"
#include "kit/ui/Label.h"
#include "kit/widgets/ProgressOverlay.h"
#include "kit/ui/ViewController.h"

namespace {

namespace Shade = UIViewController_PXMAnimation;
namespace ViewShade = UIView_PXMAnimation;
using kit::ProgressOverlay;
constexpr double kFade = ViewShade::kFadeSeconds;
constexpr double kFrame = kit::testing::UIDriver::kFrame;

class Screen : public kit::ViewController, public PXMBaseControllerProtocol {
 public:
  void viewDidLoad() override {
    kit::ViewController::viewDidLoad();
    auto title = kit::make<kit::Label>();
    title->setText("深海探险 VR");
    title->setFrame({20, 80, 300, 30});
    // The title also keeps the root view from ever being without subviews, which settledState
    // needs when it takes the last one.
    view()->addSubview(title);
  }
  // Only counts and shows no shade, so after a retry the no-network view stays where it is and can
  // be tapped again.
  void loadData() override { ++loads; }
  int loads = 0;
};

class LoadingShadeTest : public kit::testing::UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    // LoadingClass is shared between tests; it is reset here and in TearDown so that no shade or
    // toast is carried from one test to the next.
    LoadingClass::resetForTesting();
    screen_ = kit::make<Screen>();
    window_->setRootViewController(screen_);
    // The tests compare frames with the root's bounds, so the window is laid out before they
    // start.
    window_->layoutIfNeeded();
  }
  void TearDown() override {
    screen_.reset();
    LoadingClass::resetForTesting();
    UiTest::TearDown();
  }

  kit::View& root() { return *screen_->view(); }
  std::shared_ptr<kit::View> shade() { return Shade::animation_shadeView(*screen_); }
  std::shared_ptr<PXMNoNetworkView> noNetwork() { return Shade::animation_noNetView(*screen_); }
  // True only for a direct subview; null counts as not shown. Needed because a slot can hold a
  // view that has already left the screen.
  static bool in(const std::shared_ptr<kit::View>& view, const kit::View& parent) {
    return view && view->superview() == &parent;
  }
  // What covers the screen once every fade has ended.
  std::string settledState() {
    // One frame more than the fade, so that the step which removes a faded view has run too.
    advance(kFade + kFrame);
    const auto& top = root().subviews().back();
    if (top == shade() && LoadingClass::shared().isShowingInView(top.get())) return "loading";
    if (top == noNetwork() && top->presentationAlpha() == 1) return "failed";
    // Reached when a shade or no-network view is still attached but is not frontmost, not fully
    // opaque or has no running indicator, which none of the expected states allows.
    if (in(shade(), root()) || in(noNetwork(), root())) return "a leftover";
    return "idle";
  }

  // Lays the window out first: a view just added has not placed its button yet.
  bool tapRetry(kit::Button* retry) {
    driver().pump();
    return driver().tap(retry);
  }

  std::shared_ptr<Screen> screen_;
};

TEST_F(LoadingShadeTest, ScreenStatesFollowTheCalls) {
  struct Step {
    const char* call;
    std::string state;
  } steps[] = {
      {"end NO", "idle"},    {"show", "loading"},   {"end NO", "idle"},  {"show", "loading"},
      {"end YES", "failed"}, {"end YES", "failed"}, {"show", "loading"}, {"end YES", "failed"},
      {"end NO", "idle"},    {"end YES", "failed"}, {"show", "loading"}, {"end NO", "idle"},
  };
  int n = 0;
  // One screen goes through all the steps, so each state is the start of the next and the order
  // matters. Step 5 fails a screen that has already failed, step 8 clears it, and step 9 fails an
  // idle screen with no show before it.
  for (const auto& step : steps) {
    SCOPED_TRACE(std::to_string(n++) + ": " + step.call);
    std::string call = step.call;
    if (call == "show")
      Shade::showNetworkingLoadingAnimation(*screen_);
    else
      Shade::endNetworkingAnimationError(*screen_, call == "end YES");
    EXPECT_EQ(settledState(), step.state);
  }
}

TEST_F(LoadingShadeTest, LoadingCoversTheScreenOnceEvenWhenAskedTwice) {
  Shade::showNetworkingLoadingAnimation(*screen_);
  auto first = shade();
  ASSERT_TRUE(in(first, root()));
  EXPECT_EQ(root().subviews().back(), first);
  EXPECT_EQ(first->frame(), root().bounds());
  EXPECT_EQ(first->backgroundColor(), kit::Color::rgb(239, 239, 239));
  auto overlay = ProgressOverlay::overlayForView(*first);
  ASSERT_NE(overlay, nullptr);

  // A view added on top meanwhile stays on top: the second call changes nothing.
  auto banner = kit::make<kit::View>(kit::Rect{0, 0, 375, 40});
  root().addSubview(banner);
  Shade::showNetworkingLoadingAnimation(*screen_);
  EXPECT_EQ(shade(), first);
  EXPECT_EQ(ProgressOverlay::overlayForView(*first), overlay);
  // The overlay alone; a second call that added another one would make it two.
  EXPECT_EQ(first->subviews().size(), 1u);
  EXPECT_EQ(root().subviews().back(), banner);
  banner->removeFromSuperview();

  advance(kFade);
  EXPECT_TRUE(driver().containsText(LoadingClass::kLoadingText));
  kit::testing::writeSnapshot(*window_, "loading-shade");
}

TEST_F(LoadingShadeTest, FailureCoversTheFadingShadeAndASecondEndDoesNothing) {
  // Both passes use the same screen, so the second starts from the failed state and its show has
  // to clear that first.
  for (bool secondError : {true, false}) {
    SCOPED_TRACE(secondError ? "second end YES" : "second end NO");
    Shade::showNetworkingLoadingAnimation(*screen_);
    advance(kFade);
    auto grey = shade();
    Shade::endNetworkingAnimationError(*screen_, true);
    auto failed = noNetwork();
    ASSERT_TRUE(in(failed, root()));
    EXPECT_EQ(root().subviews().back(), failed);
    EXPECT_EQ(failed->frame(), root().bounds());

    advance(kFade / 2);
    EXPECT_TRUE(in(grey, root()));
    // Halfway through the fade the alpha should be near the middle; the wide bounds leave room for
    // the curve and for frame steps.
    EXPECT_GT(grey->presentationAlpha(), 0.2);
    EXPECT_LT(grey->presentationAlpha(), 0.8);
    // Comes while the shade is still fading. It must neither start the fade again nor, when it
    // reports no error, take the no-network view away.
    Shade::endNetworkingAnimationError(*screen_, secondError);

    // Together with the first half this makes kFade plus one frame since the first end. A fade
    // started again at the half would still have about half its time left, and the shade would
    // still be attached.
    advance(kFade / 2 + kFrame);
    EXPECT_FALSE(in(grey, root()));
    EXPECT_EQ(grey->alpha(), 1);  // ready to be shown again
    EXPECT_EQ(shade(), grey);     // the slot keeps it until the next show
    EXPECT_TRUE(in(failed, root()));
    EXPECT_EQ(failed->presentationAlpha(), 1);
  }
  kit::testing::writeSnapshot(*window_, "loading-shade-no-network");

  EXPECT_TRUE(tapRetry(noNetwork()->refreshButton()));
  // One tap on retry leads to one loadData of the screen.
  EXPECT_EQ(screen_->loads, 1);
}

TEST_F(LoadingShadeTest, EndWithoutErrorFadesTheNoNetworkViewAndAFailureBringsItBack) {
  Shade::endNetworkingAnimationError(*screen_, true);  // no shade ever: shown all the same
  auto failed = noNetwork();
  ASSERT_TRUE(in(failed, root()));
  advance(kFade);

  Shade::endNetworkingAnimationError(*screen_, false);
  advance(kFade / 2);
  EXPECT_TRUE(in(failed, root()));
  EXPECT_LT(failed->presentationAlpha(), 0.8);
  advance(kFade / 2 + kFrame);
  EXPECT_FALSE(in(failed, root()));

  // The faded view is still in its slot and is used again, back at full alpha at once and without
  // fading in.
  Shade::endNetworkingAnimationError(*screen_, true);
  EXPECT_EQ(noNetwork(), failed);
  EXPECT_TRUE(in(failed, root()));
  EXPECT_EQ(failed->presentationAlpha(), 1);
}

TEST_F(LoadingShadeTest, LoadingAgainDropsTheNoNetworkViewAtOnce) {
  Shade::showNetworkingLoadingAnimation(*screen_);
  Shade::endNetworkingAnimationError(*screen_, true);
  advance(kFade + kFrame);
  auto failed = noNetwork();

  Shade::showNetworkingLoadingAnimation(*screen_);
  // The clock has not moved since the call, so the view was removed without a fade, and its slot
  // is emptied as well.
  EXPECT_FALSE(in(failed, root()));
  EXPECT_EQ(noNetwork(), nullptr);
  EXPECT_TRUE(in(shade(), root()));
  EXPECT_EQ(root().subviews().back(), shade());
}

// The end of the loading takes its shade down, and leaves a toast shown meanwhile its second.
TEST_F(LoadingShadeTest, EndingLeavesAToastItsTime) {
  Shade::showNetworkingLoadingAnimation(*screen_);
  LoadingClass::shared().showContent("网络错误", 1);
  // Held by the test so that its superview can still be asked after the toast has been taken down.
  auto toast = LoadingClass::shared().HUD()->shared<ProgressOverlay>();
  advance(kFade);
  Shade::endNetworkingAnimationError(*screen_, false);
  advance(kFade + kFrame);  // well before its second is up
  EXPECT_FALSE(in(shade(), root()));
  EXPECT_NE(toast->superview(), nullptr);
  EXPECT_EQ(toast->presentationAlpha(), 1);
  // With the two fades before it, more than the toast's one second has now passed since it was
  // shown.
  advance(1);
  EXPECT_EQ(toast->superview(), nullptr);
}

TEST_F(LoadingShadeTest, RetryHoldsTheScreenWeakly) {
  Shade::endNetworkingAnimationError(*screen_, true);
  EXPECT_TRUE(tapRetry(noNetwork()->refreshButton()));
  // The second tap works because the retry itself does not remove the view.
  EXPECT_TRUE(tapRetry(noNetwork()->refreshButton()));
  EXPECT_EQ(screen_->loads, 2);

  auto failed = noNetwork();
  // The window and screen_ both hold the screen, so both must let go before it can be destroyed;
  // failed keeps only the no-network view.
  window_->setRootViewController(nullptr);
  kit::Weak<Screen> gone(screen_.get());
  screen_.reset();
  EXPECT_EQ(gone.get(), nullptr);  // the view in its slot did not keep it
  // With the screen gone the retry has nothing to call; the test passes here by getting through.
  failed->refreshButtonClick(nullptr);

  // A controller that does not take part in the base protocol gets a retry that does nothing.
  auto plain = kit::make<kit::ViewController>();
  Shade::endNetworkingAnimationError(*plain, true);
  Shade::animation_noNetView(*plain)->refreshButtonClick(nullptr);
}

TEST_F(LoadingShadeTest, ViewShadeEndsAtOnceAndItsRetryRunsTheBlock) {
  auto part = kit::make<kit::View>(kit::Rect{0, 200, 375, 300});
  root().addSubview(part);

  ViewShade::showLoadingAnimation(*part);
  auto first = ViewShade::animation_shadeView(*part);
  ViewShade::showLoadingAnimation(*part);  // no early return: a new shade, the old one gone
  auto second = ViewShade::animation_shadeView(*part);
  EXPECT_NE(first, second);
  EXPECT_FALSE(in(first, *part));
  ASSERT_TRUE(in(second, *part));
  EXPECT_EQ(second->frame(), part->bounds());
  EXPECT_TRUE(LoadingClass::shared().isShowingInView(second.get()));

  ViewShade::hiddenLoadingAnimationError(*part, false, [] {});
  EXPECT_FALSE(in(second, *part));  // no fade
  // Unlike a screen's shade, which stays in its slot after the fade, a view's shade leaves the
  // slot at once.
  EXPECT_EQ(ViewShade::animation_shadeView(*part), nullptr);
  EXPECT_EQ(ViewShade::animation_noNetworkView(*part), nullptr);

  int retries = 0;
  ViewShade::showLoadingAnimation(*part);
  // A new load and its failure: the shade goes and the no-network view takes its place, filling
  // the part and not the whole screen.
  ViewShade::hiddenLoadingAnimationError(*part, true, [&retries] { ++retries; });
  EXPECT_EQ(ViewShade::animation_shadeView(*part), nullptr);
  auto failed = ViewShade::animation_noNetworkView(*part);
  ASSERT_TRUE(in(failed, *part));
  EXPECT_EQ(failed->frame(), part->bounds());
  EXPECT_TRUE(tapRetry(failed->refreshButton()));
  EXPECT_EQ(retries, 1);

  // Each failure brings a new view; an empty block gives a retry that does nothing.
  ViewShade::hiddenLoadingAnimationError(*part, true, nullptr);
  EXPECT_NE(ViewShade::animation_noNetworkView(*part), failed);
  EXPECT_FALSE(in(failed, *part));
  EXPECT_TRUE(tapRetry(ViewShade::animation_noNetworkView(*part)->refreshButton()));
  // Still 1: the new view did not take over the block of the earlier failure.
  EXPECT_EQ(retries, 1);
}

}  // namespace
