// The screen registration of the libraries, as main and the screen fixture call it: every name
// the lower layers open a screen by, and every registered name, makes a controller of that
// class; every registered screen goes back from its drawn back arrow; and every registered
// screen, opened against the sandbox, asks for no picture that the bundle lacks and lays itself
// out without a conflict or an ambiguity.

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <typeinfo>
#include <vector>

#include "app/base/PXMBaseNavigationController.h"
#include "app/base/PXMBaseViewAndNavController.h"
#include "app/base/PXMBaseViewController.h"
#include "app/base/PXMScreenRegistry.h"
#include "util/NSObject+PXMExtend.h"
#include "kit/core/Geometry.h"
#include "kit/render/Image.h"
#include "kit/services/RemoteImageLoader.h"
#include "kit/testing/Barriers.h"
#include "kit/ui/Button.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "kit/ui/NavigationBar.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/View.h"
#include "kit/ui/ViewController.h"
#include "tests/support/FeatureScreenTest.h"

namespace {

namespace names = PXMScreenNames;

// The named screens that are not built yet: nothing registers them, and whoever opens them
// opens nothing. A screen leaves this list when its library registers it (the test below fails
// until it does), so the list only shrinks.
const std::set<std::string> kNotBuiltYet = {};
// The same for the views that lower layers place by name.
const std::set<std::string> kViewsNotBuiltYet = {};

class ScreenRegistrationTest : public test_support::FeatureScreenTest {
 protected:
  static bool isRegistered(const std::string& name) {
    auto registered = PXMScreenRegistry::shared().screenNames();
    return std::find(registered.begin(), registered.end(), name) != registered.end();
  }

  // A controller made under `name` is of that class, by the registry's class test and by its
  // own type.
  static void expectMakesItsClass(const std::string& name) {
    SCOPED_TRACE(name);
    auto& registry = PXMScreenRegistry::shared();
    auto controller = registry.make(name);
    ASSERT_NE(controller, nullptr) << "no screen registered as " << name;
    EXPECT_TRUE(registry.isKindOfClass(*controller, name)) << "no class test for " << name;
    const kit::ViewController& made = *controller;
    EXPECT_EQ(NSObject_PXMExtend::className(typeid(made)), name);
  }
};

TEST_F(ScreenRegistrationTest, EveryNamedScreenThatIsBuiltIsRegisteredAsItsClass) {
  for (const std::string name : names::kAllScreens) {
    if (kNotBuiltYet.count(name)) {
      EXPECT_FALSE(isRegistered(name))
          << name << " is registered now: take it off the list of screens not built yet";
      continue;
    }
    expectMakesItsClass(name);
  }
}

TEST_F(ScreenRegistrationTest, EveryRegisteredScreenMakesItsClass) {
  const auto registered = PXMScreenRegistry::shared().screenNames();
  // The libraries' entries register more than the names above (the headset chooser).
  EXPECT_GE(registered.size(), std::size(names::kAllScreens) - kNotBuiltYet.size());
  for (const std::string& name : registered) expectMakesItsClass(name);
}

// Arguments come from outside (`--open NAME?key=value`, a push's payload, a server record): a
// value of any kind under any key a screen reads makes the screen all the same, never an
// exception out of its factory.
TEST_F(ScreenRegistrationTest, EveryScreenIsMadeWhateverItsArgumentsHold) {
  const char* keys[] = {"id",          "type",        "page",          "photos",      "preview",
                        "count",       "section",     "kind",          "cate_id",     "cate_name",
                        "item_id",     "topic_id",    "brand_id",      "brand_name",  "title",
                        "name",        "desc",        "description",   "img",         "img_url",
                        "url",         "post_url",    "urlStrs",       "videoNames",  "video_count",
                        "playModel",   "isOnlineVideo", "start_position", "page_type", "cell_type",
                        "commentCount", "comment_count", "template_type", "isDismiss",  "adModel"};
  const std::vector<kit::Value> values = {
      kit::Value("abc"),
      kit::Value("-1"),
      kit::Value("99999999999999999999999"),
      kit::Value(std::string("1\0" "2", 3)),
      kit::Value(std::string(100000, '9')),
      kit::Value(int64_t(-1)),
      kit::Value(1e300),
      kit::Value(true),
      kit::Value(kit::Value::Array{kit::Value("x"), kit::Value(int64_t(2))}),
      kit::Value(kit::Value::Dictionary{{"id", kit::Value("x")}}),
  };
  auto& registry = PXMScreenRegistry::shared();
  for (const std::string& name : registry.screenNames()) {
    for (size_t i = 0; i < values.size(); ++i) {
      PXMScreenArgs args;
      for (const char* key : keys) args.values[key] = values[i];
      std::shared_ptr<kit::ViewController> made;
      EXPECT_NO_THROW(made = registry.make(name, args)) << name << " with value " << i;
      EXPECT_NE(made, nullptr) << name << " with value " << i;
    }
  }
}

TEST_F(ScreenRegistrationTest, EveryNamedViewThatIsBuiltIsRegistered) {
  for (const std::string name : names::kAllViews) {
    auto view = PXMScreenRegistry::shared().makeView(name, kit::Rect{0, 0, 375, 200});
    if (kViewsNotBuiltYet.count(name)) {
      EXPECT_EQ(view, nullptr) << name
                               << " is registered now: take it off the list of views not built yet";
      continue;
    }
    ASSERT_NE(view, nullptr) << "no view registered as " << name;
    const kit::View& made = *view;
    EXPECT_EQ(NSObject_PXMExtend::className(typeid(made)), name);
  }
}

// Each registered screen is opened as `--open NAME` opens it, pushed on a navigation stack (the
// player presented), in the window, with the sandbox answering and the pictures in. A picture
// asked for by name that the bundle lacks draws as nothing; a conflict or an ambiguity leaves a
// view where nobody meant it: any of them fails, with the screen that logged it.
TEST_F(ScreenRegistrationTest, EveryScreenOpensWithoutMissingPicturesOrLayoutFaults) {
  sandbox::Options options;
  options.dataDir = VRV_SANDBOX_DATA_DIR;
  options.staticDir = VRV_SANDBOX_STATIC_DIR;
  startSandbox(options);
  ASSERT_FALSE(HasFatalFailure());
  // Names reported missing by earlier tests are reported again.
  kit::Image::clearCache();

  auto settle = [this] {
    for (int i = 0; i < 3; ++i) {
      kit::testing::httpBarrier();
      driver().pump();
      driver().runUntil([] { return kit::RemoteImageLoader::shared().pendingCount() == 0; }, 10);
      kit::testing::mainQueueBarrier();
    }
    driver().advance(1);
  };

  auto& registry = PXMScreenRegistry::shared();
  for (const std::string& name : registry.screenNames()) {
    test_support::ConstraintLogWatch faults({kit::Image::kMissingImageMessage,
                                             test_support::kUnsatisfiableConstraints,
                                             test_support::kAmbiguousLayout});
    auto navigation =
        std::make_shared<PXMBaseNavigationController>(std::make_shared<PXMBaseViewController>());
    show(navigation);
    auto screen = registry.make(name);
    ASSERT_NE(screen, nullptr) << name;
    if (registry.opening(name) == PXMScreenRegistry::Opening::Present) {
      navigation->presentViewController(screen, false);
    } else {
      screen->setHidesBottomBarWhenPushed(true);
      navigation->pushViewController(screen, false);
    }
    settle();
    closeScreens();
    stopPlayer();
    for (const std::string& line : faults.lines()) ADD_FAILURE() << name << ": " << line;
  }
}

TEST_F(ScreenRegistrationTest, ThePlayerIsPresentedAndThePagesArePushed) {
  auto& registry = PXMScreenRegistry::shared();
  EXPECT_EQ(registry.opening(names::kVideoPlayer), PXMScreenRegistry::Opening::Present);
  for (const char* pushed :
       {names::kCache, names::kLocalVideo, names::kFlyScreen, names::kBuiltInSafari})
    EXPECT_EQ(registry.opening(pushed), PXMScreenRegistry::Opening::Push) << pushed;
}

// Every registered screen, pushed over a first one against the sandbox's data, goes back when
// the user taps the middle of the back arrow it draws, wherever the arrow's button lets it be
// drawn (insets pull most arrows out of their buttons' frames towards the bar's edge).
class ScreenBackArrowTest : public test_support::FeatureScreenTest {
 protected:
  void SetUp() override {
    FeatureScreenTest::SetUp();
    if (HasFatalFailure()) return;
    sandbox::Options options;
    options.dataDir = VRV_SANDBOX_DATA_DIR;
    startSandbox(options);
  }

  // The middle of what the bar's back control draws, in the window: its arrow, or its title
  // when it has no picture; nothing when the bar shows no back control.
  static std::optional<kit::Point> drawnBackArrow(kit::NavigationController& nav) {
    kit::NavigationBar& bar = nav.navigationBar();
    if (bar.isHidden() || bar.alpha() < 0.01) return std::nullopt;
    kit::View* control = bar.backButton();
    if (!control && !bar.leftItemViews().empty()) control = bar.leftItemViews().front();
    auto* button = dynamic_cast<kit::Button*>(control);
    if (!button) return std::nullopt;
    kit::View* drawn = nullptr;
    if (button->imageView() && button->imageView()->image()) drawn = button->imageView();
    else if (button->titleLabel() && !button->titleLabel()->text().empty()) drawn = button->titleLabel();
    if (!drawn || drawn->bounds().isEmpty()) return std::nullopt;
    return drawn->convertPointTo(drawn->bounds().center(), nullptr);
  }
};

TEST_F(ScreenBackArrowTest, EveryRegisteredScreenGoesBackFromTheMiddleOfItsArrow) {
  ASSERT_FALSE(HasFatalFailure());
  auto& registry = PXMScreenRegistry::shared();
  std::vector<std::string> tested;
  for (const std::string& name : registry.screenNames()) {
    if (registry.opening(name) != PXMScreenRegistry::Opening::Push) continue;  // the player
    SCOPED_TRACE(name);
    auto first = std::make_shared<kit::ViewController>();
    auto nav = std::make_shared<PXMBaseNavigationController>(first);
    show(nav);
    auto screen = registry.make(name);
    ASSERT_NE(screen, nullptr);
    nav->pushViewController(screen, false);
    settleTransition(0.5);
    if (nav->topViewController() != screen.get()) continue;  // it went on by itself
    // A tab root's left item is its logo, not a way back.
    if (dynamic_cast<PXMBaseViewAndNavController*>(screen.get())) continue;
    std::optional<kit::Point> arrow = drawnBackArrow(*nav);
    if (!arrow) continue;  // a screen that hides its bar: no arrow to tap
    driver().tap(*arrow);
    settleTransition(0.5);
    EXPECT_EQ(nav->viewControllers().size(), 1u) << "the tap at (" << arrow->x << ", " << arrow->y
                                                 << ") went nowhere";
    tested.push_back(name);
    closeScreens();
  }
  // Nearly every screen that is not a tab root has an arrow: the loop above must not have
  // skipped them by mistake.
  EXPECT_GE(tested.size(), 30u) << tested.size() << " screens tested";
}

}  // namespace
