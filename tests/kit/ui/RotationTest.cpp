/*
 * Checks how a window, its view controllers and the device agree on an interface orientation. Each
 * window test installs a root controller whose rotation answers are chosen by the test, then
 * either presents another controller over it or sets the device orientation, and reads the outcome
 * from the shared screen, the window's frame and the sizes the controllers recorded. The screen
 * and the device are process-wide objects, so several tests turn the device back to portrait
 * between table rows to give the next row a known start. Two further groups cover where device
 * orientation comes from: a filter that turns gravity readings into an orientation, and motion
 * sources run on the test clock while device notifications are being generated.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

#include "kit/testing/UiTest.h"
#include "kit/host/ScreenRenderer.h"
#include "kit/render/Image.h"
#include "kit/core/NotificationCenter.h"
#include "kit/motion/MotionManager.h"
#include "kit/motion/SyntheticMotionSource.h"
#include "kit/ui/Device.h"
#include "kit/ui/Keyboard.h"
#include "kit/ui/NavigationBar.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/Screen.h"
#include "kit/ui/TabBar.h"
#include "kit/ui/TabBarController.h"
#include "kit/ui/TextField.h"
#include "kit/ui/View.h"
#include "kit/ui/ViewController.h"

namespace kit {
namespace {

using testing::UiTest;

// Sizes are in points. The landscape size is the portrait one with its sides swapped, which is
// what a quarter turn must produce for the screen, the window and the root view alike.
const Size kPortrait{375, 667};
const Size kLandscape{667, 375};

// A screen with chosen rotation answers that records the sizes it was told about, and whether
// its own views had been laid out at the new size when the coordinator's blocks ran.
struct Rotating : ViewController {
  // The defaults describe a controller that autorotates and prefers portrait, so a test that
  // passes just a mask varies nothing else.
  Rotating(unsigned mask, InterfaceOrientation preferred = InterfaceOrientation::Portrait,
           bool autorotate = true)
      : mask(mask), preferred(preferred), autorotate(autorotate) {}
  // The three answers are plain public fields read again at each query. A test can therefore
  // change the mask while the controller is on screen, and the next rotation decision sees the new
  // value.
  unsigned mask;
  InterfaceOrientation preferred;
  bool autorotate;
  // One entry is added per size-change call, so the vector's length also shows how many times the
  // controller was told.
  std::vector<Size> transitions;
  std::vector<Size> sizesAlongside;
  // Counts finished transitions. It should match the number of entries in transitions once the
  // animations have run out.
  int completions = 0;
  unsigned supportedInterfaceOrientations() const override { return mask; }
  InterfaceOrientation preferredInterfaceOrientationForPresentation() const override {
    return preferred;
  }
  bool shouldAutorotate() const override { return autorotate; }
  // The size argument is recorded at once, while the view's own size is read later, inside the
  // alongside block. Comparing the two vectors shows that the view had reached the announced size
  // by the time that block ran. Both blocks hold a bare this pointer, so the controller has to
  // outlive the transition.
  void viewWillTransitionToSize(Size size, TransitionCoordinator& coordinator) override {
    ViewController::viewWillTransitionToSize(size, coordinator);
    transitions.push_back(size);
    coordinator.animateAlongsideTransition(
        [this] { sizesAlongside.push_back(view()->bounds().size); }, [this] { ++completions; });
  }
};

// Adds a visible key window to the base fixture, and short helpers for installing a root and
// reading the orientation.
class RotationTest : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    window_->makeKeyAndVisible();
  }
  // Layout is forced here so that frames can be checked right after the call, without waiting for
  // a later layout pass.
  void show(const std::shared_ptr<ViewController>& root) {
    window_->setRootViewController(root);
    window_->layoutIfNeeded();
  }
  static InterfaceOrientation interface() { return Screen::main().interfaceOrientation(); }
};

// The numbers matter beyond naming: a mask is 1 shifted left by the orientation's value. Portrait
// is 1, giving 2, and LandscapeRight is 3, giving 8. Landscape is 8 + 16 = 24, and leaving upside
// down (4) out of 30 gives 26.
TEST_F(RotationTest, OrientationValuesAreThePlatforms) {
  EXPECT_EQ(int(InterfaceOrientation::Portrait), 1);
  EXPECT_EQ(int(InterfaceOrientation::LandscapeRight), 3);
  EXPECT_EQ(int(InterfaceOrientation::LandscapeLeft), 4);
  EXPECT_EQ(maskOf(InterfaceOrientation::Portrait), 2u);
  EXPECT_EQ(maskOf(InterfaceOrientation::LandscapeLeft), 16u);
  EXPECT_EQ(maskOf(InterfaceOrientation::LandscapeRight), 8u);
  EXPECT_EQ(unsigned(InterfaceOrientationMask::Landscape), 24u);
  EXPECT_EQ(unsigned(InterfaceOrientationMask::All), 30u);
  EXPECT_EQ(unsigned(InterfaceOrientationMask::AllButUpsideDown), 26u);
  // The device's landscape sides are the interface's the other way round.
  const struct {
    // The sides swap by name but keep the same number: device LandscapeLeft and interface
    // LandscapeRight are both 3. Flat and unknown positions have no interface counterpart and map
    // to Unknown.
    DeviceOrientation device;
    int value;
    InterfaceOrientation interface;
  } devices[] = {
      {DeviceOrientation::Portrait, 1, InterfaceOrientation::Portrait},
      {DeviceOrientation::PortraitUpsideDown, 2, InterfaceOrientation::PortraitUpsideDown},
      {DeviceOrientation::LandscapeLeft, 3, InterfaceOrientation::LandscapeRight},
      {DeviceOrientation::LandscapeRight, 4, InterfaceOrientation::LandscapeLeft},
      {DeviceOrientation::FaceUp, 5, InterfaceOrientation::Unknown},
      {DeviceOrientation::Unknown, 0, InterfaceOrientation::Unknown},
  };
  for (const auto& d : devices) {
    EXPECT_EQ(int(d.device), d.value);
    EXPECT_EQ(interfaceOrientationFor(d.device), d.interface) << d.value;
  }
}

// A landscape screen presented full screen over a portrait tab turns everything on screen, and
// its dismissal turns it back, with and without the slide.
TEST_F(RotationTest, LandscapePresentationTurnsTheInterfaceAndDismissalTurnsItBack) {
  // Both passes build fresh controllers, so the recorded transitions start empty and the same
  // expectations hold with and without animation.
  for (bool animated : {false, true}) {
    SCOPED_TRACE(animated);
    auto page = std::make_shared<Rotating>(InterfaceOrientationMask::Portrait);
    auto other = std::make_shared<Rotating>(InterfaceOrientationMask::Portrait);
    auto nav = std::make_shared<NavigationController>(page);
    auto tabs = std::make_shared<TabBarController>();
    // The second tab's page exists but is off screen, which lets the test tell controllers that
    // are notified from those that merely belong to the tab controller.
    tabs->setViewControllers({nav, std::make_shared<NavigationController>(other)});
    show(tabs);
    ASSERT_EQ(window_->frame().size, kPortrait);

    auto player = std::make_shared<Rotating>(InterfaceOrientationMask::Landscape,
                                             InterfaceOrientation::LandscapeRight);
    page->presentViewController(player, animated);
    // The extra tenth of a second carries the clock past the end of the slide, so completion
    // blocks have run before anything is checked.
    advance(ViewController::kPresentDuration + 0.1);
    ASSERT_EQ(page->presentedViewController(), player.get());
    EXPECT_EQ(interface(), InterfaceOrientation::LandscapeRight);
    EXPECT_EQ(Screen::main().bounds().size, kLandscape);
    EXPECT_EQ(window_->frame(), (Rect{0, 0, 667, 375}));
    EXPECT_EQ(tabs->view()->frame(), (Rect{0, 0, 667, 375}));
    EXPECT_EQ(player->view()->frame(), (Rect{0, 0, 667, 375}));
    // The tab on screen heard of it once, before its view had the new size; the bars follow
    // (no status bar in landscape). The presented screen came in at its size and heard nothing.
    EXPECT_EQ(page->transitions, std::vector<Size>{kLandscape});
    EXPECT_EQ(page->sizesAlongside, std::vector<Size>{kLandscape});
    EXPECT_EQ(page->completions, 1);
    EXPECT_TRUE(other->transitions.empty());
    EXPECT_TRUE(player->transitions.empty());
    // The tab bar stays 49 points high against the bottom edge: 375 - 49 = 326 here, and 667 - 49
    // = 618 once the screen is upright again. The navigation bar starts at 0 in landscape, and at
    // 20 in portrait, below the status bar.
    EXPECT_EQ(tabs->tabBar().frame(), (Rect{0, 326, 667, 49}));
    EXPECT_EQ(nav->navigationBar().frame(), (Rect{0, 0, 667, 44}));
    EXPECT_EQ(page->view()->frame().size, kLandscape);

    player->dismissViewController(animated);
    advance(ViewController::kPresentDuration + 0.1);
    EXPECT_EQ(page->presentedViewController(), nullptr);
    EXPECT_EQ(interface(), InterfaceOrientation::Portrait);
    EXPECT_EQ(window_->frame(), (Rect{0, 0, 375, 667}));
    EXPECT_EQ(tabs->view()->frame(), (Rect{0, 0, 375, 667}));
    // After the dismissal the presenter's view must be a direct child of the window again, not
    // merely have the right frame.
    EXPECT_EQ(tabs->view()->superview(), window_.get());
    EXPECT_EQ(page->transitions, (std::vector<Size>{kLandscape, kPortrait}));
    EXPECT_TRUE(player->transitions.empty());
    EXPECT_EQ(tabs->tabBar().frame(), (Rect{0, 618, 375, 49}));
    EXPECT_EQ(nav->navigationBar().frame(), (Rect{0, 20, 375, 44}));

    // The other tab was not on screen: it takes the current size when it is shown.
    tabs->setSelectedIndex(1);
    EXPECT_EQ(other->view()->frame().size, kPortrait);
    // Takes the tab controller out of the window before this pass's controllers go out of scope,
    // so the next pass starts without a root.
    window_->setRootViewController(nullptr);
  }
}

TEST_F(RotationTest, PresentationKeepsAnOrientationThePresentedScreenAllows) {
  // Each row pairs the presented controller's mask and preference with the resulting orientation,
  // starting from portrait. In the first row the mask is 26, which includes portrait's bit 2, so
  // the current orientation wins over the preference for LandscapeRight. In the second the mask is
  // 16, portrait is excluded, and the preferred LandscapeLeft is taken. In the third the
  // preference itself is outside 24, so the lowest allowed value, 3, is used.
  const struct {
    unsigned mask;
    InterfaceOrientation preferred;
    InterfaceOrientation expected;
  } cases[] = {
      {InterfaceOrientationMask::AllButUpsideDown, InterfaceOrientation::LandscapeRight,
       InterfaceOrientation::Portrait},
      {InterfaceOrientationMask::LandscapeLeft, InterfaceOrientation::LandscapeLeft,
       InterfaceOrientation::LandscapeLeft},
      // A preference outside the mask: the first orientation allowed.
      {InterfaceOrientationMask::Landscape, InterfaceOrientation::Portrait,
       InterfaceOrientation::LandscapeRight},
      // Nothing allowed: nothing turns.
      {0, InterfaceOrientation::LandscapeRight, InterfaceOrientation::Portrait},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mask);
    auto root = std::make_shared<Rotating>(InterfaceOrientationMask::Portrait);
    show(root);
    root->presentViewController(std::make_shared<Rotating>(c.mask, c.preferred), false);
    EXPECT_EQ(interface(), c.expected);
    // The root allows portrait alone, so dismissal has to bring portrait back whichever way the
    // row turned. This also resets the screen for the next row.
    root->dismissViewController(false);
    EXPECT_EQ(interface(), InterfaceOrientation::Portrait);
  }
}

// Only what covers the screen decides: an overlay over a portrait screen does not turn it.
TEST_F(RotationTest, OverlayPresentationsDoNotDecide) {
  auto root = std::make_shared<Rotating>(InterfaceOrientationMask::Portrait);
  show(root);
  auto overlay = std::make_shared<Rotating>(InterfaceOrientationMask::Landscape,
                                            InterfaceOrientation::LandscapeRight);
  // The style is set before presenting because the orientation is settled during the presentation,
  // which here is not animated and is checked straight afterwards.
  overlay->setModalPresentationStyle(ModalPresentationStyle::OverFullScreen);
  root->presentViewController(overlay, false);
  EXPECT_EQ(interface(), InterfaceOrientation::Portrait);
  EXPECT_EQ(window_->orientationController(), root.get());
  // This device side maps to interface LandscapeRight, which the overlay's mask would allow. The
  // interface stays upright because the covered root is the one asked, and its mask holds portrait
  // alone.
  Device::current().setOrientation(DeviceOrientation::LandscapeLeft);
  EXPECT_EQ(interface(), InterfaceOrientation::Portrait);
}

TEST_F(RotationTest, DeviceRotationFollowsTheTopControllersAnswers) {
  // A turn needs both a true autorotate answer and a mask containing the mapped orientation. The
  // first two rows each fail one of these conditions, and the last two give a position that is not
  // in the mask or has no interface orientation at all.
  const struct {
    const char* name;
    unsigned mask;
    bool autorotate;
    DeviceOrientation device;
    InterfaceOrientation expected;
  } cases[] = {
      {"portrait only", InterfaceOrientationMask::Portrait, true, DeviceOrientation::LandscapeLeft,
       InterfaceOrientation::Portrait},
      {"refuses to autorotate", InterfaceOrientationMask::AllButUpsideDown, false,
       DeviceOrientation::LandscapeLeft, InterfaceOrientation::Portrait},
      {"allows landscape", InterfaceOrientationMask::AllButUpsideDown, true,
       DeviceOrientation::LandscapeLeft, InterfaceOrientation::LandscapeRight},
      {"allows the other side", InterfaceOrientationMask::AllButUpsideDown, true,
       DeviceOrientation::LandscapeRight, InterfaceOrientation::LandscapeLeft},
      {"not upside down", InterfaceOrientationMask::AllButUpsideDown, true,
       DeviceOrientation::PortraitUpsideDown, InterfaceOrientation::Portrait},
      {"lying flat", InterfaceOrientationMask::AllButUpsideDown, true, DeviceOrientation::FaceUp,
       InterfaceOrientation::Portrait},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto root = std::make_shared<Rotating>(c.mask, InterfaceOrientation::Portrait, c.autorotate);
    show(root);
    Device::current().setOrientation(c.device);
    EXPECT_EQ(interface(), c.expected);
    // Each row begins in portrait, so any other expected result means exactly one size change, and
    // portrait means none.
    bool turned = c.expected != InterfaceOrientation::Portrait;
    EXPECT_EQ(root->transitions.size(), turned ? 1u : 0u);
    EXPECT_EQ(window_->frame().size, turned ? kLandscape : kPortrait);
    EXPECT_EQ(root->view()->frame().size, turned ? kLandscape : kPortrait);
    // The transition count is checked before this line because turning back would add a second
    // entry for the rows that rotated. Rows that never left portrait pass the following checks
    // without moving.
    Device::current().setOrientation(DeviceOrientation::Portrait);
    EXPECT_EQ(interface(), InterfaceOrientation::Portrait);
    EXPECT_EQ(root->view()->frame().size, kPortrait);
  }
}

// A screen that forces its orientation through the device (as a panorama player turns to
// landscape right): the device is set, and the platform asked to look again.
TEST_F(RotationTest, AttemptRotationTurnsToTheDeviceWhereNowAllowed) {
  auto root = std::make_shared<Rotating>(InterfaceOrientationMask::Portrait);
  show(root);
  // The device turns while the root still refuses landscape, so device and interface now disagree.
  // That mismatch is what the later attempt has to resolve.
  Device::current().setOrientation(DeviceOrientation::LandscapeLeft);
  EXPECT_EQ(interface(), InterfaceOrientation::Portrait);
  root->mask = InterfaceOrientationMask::LandscapeRight;
  // Asks again using the orientation the device already has, with no new device change. Device
  // LandscapeLeft maps to interface LandscapeRight, whose bit 8 is now in the mask, so the
  // interface turns and the root hears of a single change.
  ViewController::attemptRotationToDeviceOrientation();
  EXPECT_EQ(interface(), InterfaceOrientation::LandscapeRight);
  EXPECT_EQ(root->transitions, std::vector<Size>{kLandscape});
}

// A panorama player presented over a portrait list: in landscape it follows the device between
// the two landscape sides (mask 24); locked to landscape right (mask 8, still answering that
// it autorotates) it sets the device there and asks for the rotation. The status bar is gone
// and the screen's picture is landscape while it shows; both come back when it closes.
TEST_F(RotationTest, LandscapePlayerFollowsTheDeviceAndLocksToLandscapeRight) {
  auto list = std::make_shared<Rotating>(InterfaceOrientationMask::Portrait);
  show(list);
  auto player = std::make_shared<Rotating>(InterfaceOrientationMask::Landscape,
                                           InterfaceOrientation::LandscapeRight);
  // Checks the screen, the window, the status bar and the rendered picture together, so that none
  // of them can lag behind the others. Pictures have two pixels per point: 667 by 375 points
  // becomes 1334 by 750 pixels.
  auto screenIs = [&](Size points, bool statusBar) {
    EXPECT_EQ(Screen::main().bounds().size, points);
    EXPECT_EQ(window_->frame().size, points);
    EXPECT_EQ(statusBarAppearance(*window_).hidden, !statusBar);
    auto picture = driver().snapshot();
    EXPECT_EQ(picture->pixelWidth(), int(points.width * 2));
    EXPECT_EQ(picture->pixelHeight(), int(points.height * 2));
  };
  list->presentViewController(player, false);
  driver().pump();
  EXPECT_EQ(interface(), InterfaceOrientation::LandscapeRight);
  screenIs(kLandscape, false);

  // The steps run in order on one presented player, and each starts from the orientation the
  // previous one left. Holding the device upright keeps LandscapeLeft because portrait is not in
  // mask 24. In the last step the device maps to LandscapeLeft, bit 16, which mask 8 excludes, so
  // the locked side stays.
  const struct {
    const char* step;
    unsigned mask;
    DeviceOrientation device;
    InterfaceOrientation expected;
  } steps[] = {
      {"turned the other way", InterfaceOrientationMask::Landscape, DeviceOrientation::LandscapeRight,
       InterfaceOrientation::LandscapeLeft},
      {"held upright: portrait is not allowed", InterfaceOrientationMask::Landscape,
       DeviceOrientation::Portrait, InterfaceOrientation::LandscapeLeft},
      {"turned back", InterfaceOrientationMask::Landscape, DeviceOrientation::LandscapeRight,
       InterfaceOrientation::LandscapeLeft},
      // The lock: the device is set to landscape left (3) and the platform asked again.
      {"locked", InterfaceOrientationMask::LandscapeRight, DeviceOrientation::LandscapeLeft,
       InterfaceOrientation::LandscapeRight},
      {"locked, turned", InterfaceOrientationMask::LandscapeRight, DeviceOrientation::LandscapeRight,
       InterfaceOrientation::LandscapeRight},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(s.step);
    // The mask has to change before the device does, since setting the orientation may already
    // turn the interface according to the controller's answers. The explicit attempt afterwards
    // covers a step where the device reports no change.
    player->mask = s.mask;
    Device::current().setOrientation(s.device);
    ViewController::attemptRotationToDeviceOrientation();
    driver().pump();
    EXPECT_EQ(interface(), s.expected);
    // Moving between the two landscape sides leaves the size as it was, so the player's view and
    // the picture must stay landscape throughout.
    EXPECT_EQ(player->view()->frame().size, kLandscape);
    screenIs(kLandscape, false);
  }

  // The device is still on its LandscapeRight side at this point. Portrait returns because the
  // list underneath allows nothing else, not because the device was turned back.
  player->dismissViewController(false);
  driver().pump();
  EXPECT_EQ(interface(), InterfaceOrientation::Portrait);
  EXPECT_EQ(list->view()->frame().size, kPortrait);
  screenIs(kPortrait, true);
}

TEST_F(RotationTest, TabRootAnswersFromItsSelectedTab) {
  // The two pages differ in all three answers, so a reply taken from the wrong tab shows up in
  // each of the checks below.
  auto portrait = std::make_shared<Rotating>(InterfaceOrientationMask::Portrait,
                                             InterfaceOrientation::Portrait, false);
  auto free = std::make_shared<Rotating>(InterfaceOrientationMask::AllButUpsideDown,
                                         InterfaceOrientation::LandscapeLeft, true);
  auto tabs = std::make_shared<TabBarController>();
  // Each page sits inside a navigation controller, so an answer has to pass through two
  // containers: from the selected tab's navigation controller to its page.
  tabs->setViewControllers({std::make_shared<NavigationController>(portrait),
                            std::make_shared<NavigationController>(free)});
  show(tabs);
  // In the second row the preference is LandscapeLeft, yet the device turn ends in LandscapeRight.
  // The preference matters when presenting; a device turn follows the side the device is on,
  // provided the mask allows it.
  const struct {
    int tab;
    unsigned mask;
    InterfaceOrientation preferred;
    bool autorotate;
    InterfaceOrientation afterDeviceTurns;
  } cases[] = {
      {0, InterfaceOrientationMask::Portrait, InterfaceOrientation::Portrait, false,
       InterfaceOrientation::Portrait},
      {1, InterfaceOrientationMask::AllButUpsideDown, InterfaceOrientation::LandscapeLeft, true,
       InterfaceOrientation::LandscapeRight},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tab);
    tabs->setSelectedIndex(c.tab);
    EXPECT_EQ(tabs->supportedInterfaceOrientations(), c.mask);
    EXPECT_EQ(tabs->preferredInterfaceOrientationForPresentation(), c.preferred);
    EXPECT_EQ(tabs->shouldAutorotate(), c.autorotate);
    Device::current().setOrientation(DeviceOrientation::LandscapeLeft);
    EXPECT_EQ(interface(), c.afterDeviceTurns);
    // Compared with the screen's current bounds instead of a fixed size, because the first row
    // stays in portrait and the second turns.
    EXPECT_EQ(tabs->view()->frame().size, Screen::main().bounds().size);
    // Puts the device upright so that the next row's setOrientation is a real change. Setting the
    // same orientation twice would not count as one.
    Device::current().setOrientation(DeviceOrientation::Portrait);
  }
}

// A keyboard that is up moves to the bottom of the turned screen and says so.
TEST_F(RotationTest, ShownKeyboardFollowsTheRotation) {
  auto root = std::make_shared<Rotating>(InterfaceOrientationMask::AllButUpsideDown);
  show(root);
  auto field = make<TextField>(Rect{20, 100, 300, 40});
  root->view()->addSubview(field);
  ASSERT_TRUE(field->becomeFirstResponder());
  // Lets the keyboard finish sliding in, so the rotation below acts on a keyboard at rest.
  advance(Keyboard::kAnimationDuration + 0.05);
  std::vector<Rect> ends;
  // The observer is added after the keyboard has come up, so frames announced while it was first
  // appearing are not collected. What remains in the vector is the rotation's own announcement.
  NotificationCenter::defaultCenter().addObserver(
      nullptr, kKeyboardWillChangeFrameNotification, nullptr, [&](const Notification& n) {
        if (auto* end = n.info<Rect>(kKeyboardFrameEndUserInfoKey)) ends.push_back(*end);
      });
  Device::current().setOrientation(DeviceOrientation::LandscapeLeft);
  // The keyboard keeps its height of 216 and takes the full new width: its top is at 375 - 216 =
  // 159.
  EXPECT_EQ(Keyboard::shared().frame(), (Rect{0, 159, 667, 216}));
  EXPECT_EQ(ends, std::vector<Rect>{(Rect{0, 159, 667, 216})});
  field->resignFirstResponder();
  advance(Keyboard::kAnimationDuration + 0.05);
  // A hidden keyboard is repositioned too. It rests just below the visible area, so in portrait
  // its top equals the screen height of 667, ready to slide up from there.
  Device::current().setOrientation(DeviceOrientation::Portrait);
  EXPECT_EQ(Keyboard::shared().frame(), (Rect{0, 667, 375, 216}));
}

TEST_F(RotationTest, OrientationNotificationsOnlyWhileGenerating) {
  int posted = 0;
  NotificationCenter::defaultCenter().addObserver(nullptr, kDeviceOrientationDidChangeNotification,
                                                  nullptr, [&](const Notification&) { ++posted; });
  Device& device = Device::current();
  // The orientation does change here, but nobody has asked for notifications yet, so nothing is
  // posted.
  device.setOrientation(DeviceOrientation::LandscapeLeft);
  EXPECT_EQ(posted, 0);
  // Begin and end calls are counted. After two begins, the first end leaves generation running and
  // the second stops it, so each begin must be matched by its own end.
  device.beginGeneratingDeviceOrientationNotifications();
  device.beginGeneratingDeviceOrientationNotifications();
  device.setOrientation(DeviceOrientation::Portrait);
  device.setOrientation(DeviceOrientation::Portrait);  // no change, no notification
  EXPECT_EQ(posted, 1);
  device.endGeneratingDeviceOrientationNotifications();
  EXPECT_TRUE(device.isGeneratingDeviceOrientationNotifications());  // counted
  device.endGeneratingDeviceOrientationNotifications();
  // A real change again, made after the count has dropped to zero, so the total stays at 1.
  device.setOrientation(DeviceOrientation::LandscapeRight);
  EXPECT_EQ(posted, 1);
}

TEST(GravityOrientationTest, ASideMustBeClearlyDownToChange) {
  // The sine and cosine of 45 degrees, used to put gravity exactly between two edges of the
  // device.
  const double s = std::sqrt(0.5);
  // The order of the readings is part of the test, because the filter remembers its last answer.
  // The same 45 degree reading gives Portrait after portrait and LandscapeLeft after landscape. At
  // (-0.8, -0.6), about 53 degrees from upright, the side has won clearly enough to switch.
  // Negative y means upright and negative z means face up.
  const struct {
    double x, y, z;
    DeviceOrientation expected;
  } readings[] = {
      {0, 0.5, 0, DeviceOrientation::PortraitUpsideDown},  // only the direction counts
      {0, -1, 0, DeviceOrientation::Portrait},
      {-s, -s, 0, DeviceOrientation::Portrait},  // at 45 degrees the last side holds
      {-0.8, -0.6, 0, DeviceOrientation::LandscapeLeft},
      {-s, -s, 0, DeviceOrientation::LandscapeLeft},  // and back at 45: still landscape
      {0.9, 0.1, 0.2, DeviceOrientation::LandscapeRight},
      {0, 0, 0.05, DeviceOrientation::LandscapeRight},  // no gravity to speak of (falling)
      {0.1, -0.1, -0.98, DeviceOrientation::FaceUp},
      {0, 0.2, 0.97, DeviceOrientation::FaceDown},
  };
  // One filter instance serves the whole sequence. It reports Unknown until it has been given a
  // reading.
  GravityOrientation filter;
  EXPECT_EQ(filter.current(), DeviceOrientation::Unknown);
  for (const auto& r : readings)
    EXPECT_EQ(filter.update(r.x, r.y, r.z), r.expected) << r.x << "," << r.y << "," << r.z;
}

// With a source that stands for a phone in the hand, the device follows its gravity while
// notifications are generated: turned from portrait to landscape, the interface goes along.
TEST_F(RotationTest, DeviceFollowsTheMotionSourcesGravityWhileGenerating) {
  // The script holds still for 0.2 s, makes a quarter turn over 1 s, then holds still for another
  // second. The steps below are chosen against this timeline.
  MotionScript script;
  script.start =
      MotionQuaternion::fromRotationVector({std::numbers::pi / 2, 0, 0});  // upright, portrait
  script.still(0.2).turn({0, 0, std::numbers::pi / 2}, 1).still(1);        // top to the left
  // The factory is shared by the whole process and must be in place before notifications begin, so
  // that generation starts on the scripted source. The lambda keeps its own copy of the script.
  MotionManager::setDefaultSourceFactory(
      [script] { return std::make_shared<SyntheticMotionSource>(script); });
  auto root = std::make_shared<Rotating>(InterfaceOrientationMask::AllButUpsideDown);
  show(root);
  int posted = 0;
  NotificationCenter::defaultCenter().addObserver(nullptr, kDeviceOrientationDidChangeNotification,
                                                  nullptr, [&](const Notification&) { ++posted; });
  Device& device = Device::current();
  // Starting from Unknown makes the sensor's first Portrait reading count as a change. It is set
  // before generation begins, so this assignment itself posts nothing.
  device.setOrientation(DeviceOrientation::Unknown);
  device.beginGeneratingDeviceOrientationNotifications();
  // The order is needed: the clock moves first so that samples fall due, then they are delivered,
  // then the main run loop is drained so that any work queued by them is done before the checks. A
  // failed ASSERT inside this lambda leaves the lambda, not the test.
  auto step = [&](double seconds) {
    clock_->advance(seconds);
    ASSERT_TRUE(MotionManager::deliverAllDue());
    RunLoop::main().drain();
  };
  step(0.1);
  EXPECT_EQ(device.orientation(), DeviceOrientation::Portrait);
  // The clock is now at 0.5 s, which is 0.3 s into the 1 s quarter turn: 0.3 * 90 = 27 degrees,
  // not enough to leave portrait.
  step(0.4);  // 27 degrees into the turn
  EXPECT_EQ(device.orientation(), DeviceOrientation::Portrait);
  // At 1.5 s the turn, which ended at 1.2 s, is complete.
  step(1.0);
  EXPECT_EQ(device.orientation(), DeviceOrientation::LandscapeLeft);
  // One notification for Unknown to Portrait and one for Portrait to LandscapeLeft. The readings
  // in between that confirmed the current side posted nothing.
  EXPECT_EQ(posted, 2);
  EXPECT_EQ(interface(), InterfaceOrientation::LandscapeRight);
  EXPECT_EQ(root->transitions, std::vector<Size>{kLandscape});

  // Stopped: the sensor no longer moves the device.
  device.endGeneratingDeviceOrientationNotifications();
  // The scripted phone has ended up in landscape, so the upright value set by hand would be
  // overwritten if samples still reached the device.
  device.setOrientation(DeviceOrientation::Portrait);
  step(1.0);
  EXPECT_EQ(device.orientation(), DeviceOrientation::Portrait);
  // Clears the shared factory so that later tests do not pick up this script.
  MotionManager::setDefaultSourceFactory(nullptr);
}

// The still phone (it lies in landscape) and the desktop's look input say nothing about how
// the phone is held.
TEST_F(RotationTest, StillAndDesktopSourcesLeaveTheDeviceAlone) {
  MotionManager::setDefaultSourceFactory([] { return std::make_shared<StillMotionSource>(); });
  Device& device = Device::current();
  device.beginGeneratingDeviceOrientationNotifications();
  // Notifications are on and time has passed, as in the scripted test, so the unchanged Portrait
  // comes from the kind of source and not from generation being off.
  clock_->advance(1);
  ASSERT_TRUE(MotionManager::deliverAllDue());
  RunLoop::main().drain();
  EXPECT_EQ(device.orientation(), DeviceOrientation::Portrait);
  device.endGeneratingDeviceOrientationNotifications();
  MotionManager::setDefaultSourceFactory(nullptr);
}

}  // namespace
}  // namespace kit
