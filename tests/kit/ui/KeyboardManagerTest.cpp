/*
 * Checks that the keyboard manager keeps the edited field visible by moving a screen, its
 * container or an enclosing scroll view, and that it undoes the move when editing ends. Tests call
 * showScreen() to build and show a form, move the focus between fields, then compare positions on
 * screen with the keyboard's top edge. Frames take their final values at once while the
 * presentation slides, so positions can be checked without waiting. The manager is shared, so its
 * switches are set before every test and changed afterwards by tests that need other values.
 */
#include "kit/ui/KeyboardManager.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <typeindex>

#include "kit/render/Image.h"
#include "kit/testing/TempDir.h"
#include "kit/testing/UiTest.h"
#include "kit/ui/Button.h"
#include "kit/ui/Keyboard.h"
#include "kit/ui/Label.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/ScrollView.h"
#include "kit/ui/TextField.h"
#include "kit/ui/ViewController.h"

namespace kit {
namespace {

using testing::UiTest;

// The keyboard's top on the 375x667 test screen.
constexpr double kKeyboardTop = 667 - 216;

// Separate classes give the exemption test distinct type ids, with one derived from the other so
// that a match on the exact class can be told from a match on a base.
class FormScreen : public ViewController {};
class ExemptScreen : public FormScreen {};

// A screen with a field low enough for the keyboard to cover it, one high up, and a button
// beside the low field.
class KeyboardManagerTest : public UiTest {
 protected:
  // Both switches are turned on here because the manager is reached through a shared accessor and
  // tests below turn them off.
  void SetUp() override {
    UiTest::SetUp();
    manager().setEnabled(true);
    manager().setShouldResignOnTouchOutside(true);
  }
  static KeyboardManager& manager() { return KeyboardManager::sharedManager(); }

  // Builds new views on every call, so one test can show several screens in turn. It does not
  // clear `navigation`: before going from a contained screen to a bare one, the caller must reset
  // it, or liftable() would go on measuring the old container.
  template <class Screen = FormScreen>
  void showScreen(bool inNavigation = false) {
    screen = std::make_shared<Screen>();
    View& view = *screen->view();
    view.setBackgroundColor(Color::rgb(239, 239, 239));
    lowField = make<TextField>(Rect{20, 560, 240, 34});
    highField = make<TextField>(Rect{20, 200, 240, 34});
    for (auto& f : {lowField, highField}) {
      f->setBorderStyle(TextBorderStyle::RoundedRect);
      f->setBackgroundColor(Color::whiteColor());
    }
    lowField->setPlaceholder("写下你的评论");
    highField->setPlaceholder("标题");
    button = make<Button>(Rect{275, 560, 80, 34});
    button->setTitle("发送");
    button->setTitleColor(Color::rgb(127, 127, 127));
    button->addTarget(
        nullptr, [this](Control*) { ++taps; }, ControlEvent::TouchUpInside);
    view.addSubview(lowField);
    view.addSubview(highField);
    view.addSubview(button);
    if (inNavigation) {
      navigation = std::make_shared<NavigationController>(screen);
      window_->setRootViewController(navigation);
    } else {
      window_->setRootViewController(screen);
    }
    window_->makeKeyAndVisible();
    // Positions are read straight after this call, so layout has to be settled before a test notes
    // where a field is.
    window_->layoutIfNeeded();
  }
  // The view that moves: the screen's, or its container's.
  View& liftable() { return navigation ? *navigation->view() : *screen->view(); }
  // A lifted view has a negative y, so the sign is turned: a frame at y -153 is a lift of 153.
  double lift() { return -liftable().frame().y(); }
  // What the lifted field's bottom edge is on screen.
  double lowFieldBottom() { return lowField->convertRectTo(lowField->bounds(), nullptr).maxY(); }

  std::shared_ptr<ViewController> screen;
  // Null while the screen is shown bare; liftable() decides by this.
  std::shared_ptr<NavigationController> navigation;
  std::shared_ptr<TextField> lowField, highField;
  std::shared_ptr<Button> button;
  int taps = 0;
};

TEST_F(KeyboardManagerTest, CoveredFieldLiftsItsScreenTenPointsAboveTheKeyboardAndComesBack) {
  for (bool inNavigation : {false, true}) {
    SCOPED_TRACE(inNavigation ? "in a navigation container" : "bare screen");
    navigation.reset();
    showScreen(inNavigation);
    // Read before focus, because a container may place the screen's content elsewhere than a bare
    // window does. On the bare screen it is 560 + 34 = 594.
    double bottom = lowFieldBottom();
    ASSERT_TRUE(lowField->becomeFirstResponder());
    EXPECT_DOUBLE_EQ(lowFieldBottom(), kKeyboardTop - KeyboardManager::kDefaultKeyboardDistance);
    // On the bare screen this is 594 + 10 - 451 = 153, which leaves the field's bottom at 441.
    EXPECT_DOUBLE_EQ(lift(), bottom + 10 - kKeyboardTop);
    EXPECT_EQ(manager().liftedView(), &liftable());
    // The frame is already at its lifted place, while the presented centre is still lower on
    // screen and catches up during the animation.
    EXPECT_GT(liftable().presentationCenter().y, liftable().center().y)
        << "slides with the keyboard";
    advance(Keyboard::kAnimationDuration);
    EXPECT_NEAR(liftable().presentationCenter().y, liftable().center().y, 0.01);

    // Taken in one of the two passes only, as the file name is fixed. The picture goes to the
    // directory named by the environment variable if it is set, else to a temporary one.
    if (!inNavigation) {
      auto image = driver().snapshot();
      testing::TempDir dir;
      const char* keep = std::getenv("VRV_SNAPSHOT_DIR");
      std::string path = (keep ? std::string(keep) : dir.path()) + "/keyboard-lifted-screen.png";
      EXPECT_TRUE(image->writePNG(path)) << path;
    }

    ASSERT_TRUE(lowField->resignFirstResponder());
    EXPECT_DOUBLE_EQ(lift(), 0);
    EXPECT_EQ(manager().liftedView(), nullptr);
    // Lets the way down finish, so the next pass does not begin in the middle of a slide.
    advance(Keyboard::kAnimationDuration);
  }
}

TEST_F(KeyboardManagerTest, FieldAboveTheKeyboardAndFocusMovesAdjustTheLift) {
  showScreen();
  // The field ends at y 234, well above the 441 that the keyboard and its margin leave free.
  ASSERT_TRUE(highField->becomeFirstResponder());
  EXPECT_DOUBLE_EQ(lift(), 0) << "a field the keyboard leaves clear moves nothing";
  EXPECT_EQ(manager().liftedView(), nullptr);

  ASSERT_TRUE(lowField->becomeFirstResponder());
  EXPECT_DOUBLE_EQ(lowFieldBottom(), kKeyboardTop - 10);
  // Back to the high field with the keyboard still up: the screen goes down as far as it can
  // while that field stays clear, i.e. all the way.
  ASSERT_TRUE(highField->becomeFirstResponder());
  EXPECT_TRUE(Keyboard::shared().isVisible());
  EXPECT_DOUBLE_EQ(lift(), 0);
}

TEST_F(KeyboardManagerTest, FieldInAScrollViewScrollsItsContentInstead) {
  showScreen();
  auto scroll = make<ScrollView>(Rect{0, 300, 375, 367});
  // The content is exactly as tall as the view, so by itself it has no room to scroll; the offset
  // checked below needs an added inset.
  scroll->setContentSize({375, 367});
  auto field = make<TextField>(Rect{20, 330, 200, 30});  // 630..660 on screen
  scroll->addSubview(field);
  screen->view()->addSubview(scroll);
  window_->layoutIfNeeded();

  ASSERT_TRUE(field->becomeFirstResponder());
  EXPECT_DOUBLE_EQ(lift(), 0) << "the screen stays";
  EXPECT_EQ(manager().liftedView(), scroll.get());
  // 660 + 10 - 451 = 219: the distance the whole screen would have been lifted is scrolled
  // instead.
  EXPECT_DOUBLE_EQ(scroll->contentOffset().y, 660 + 10 - kKeyboardTop);
  EXPECT_DOUBLE_EQ(field->convertRectTo(field->bounds(), nullptr).maxY(), kKeyboardTop - 10);
  EXPECT_GE(scroll->maximumContentOffset().y, scroll->contentOffset().y)
      << "the inset lets it rest there";

  ASSERT_TRUE(field->resignFirstResponder());
  EXPECT_DOUBLE_EQ(scroll->contentOffset().y, 0);
  // The inset must go as well as the offset, or the form would keep empty scrolling room after
  // editing.
  EXPECT_EQ(scroll->contentInset(), EdgeInsets{});
}

// Screens exempt themselves by their own class: a base class in the set exempts nothing.
TEST_F(KeyboardManagerTest, ExemptScreenClassesAreNotLifted) {
  struct Case {
    const char* name;
    std::type_index exempt;
    bool exemptScreen;  // show an ExemptScreen (else a FormScreen)
    bool lifted;
  };
  const Case cases[] = {
      {"its own class", typeid(ExemptScreen), true, false},
      {"another class", typeid(ExemptScreen), false, true},
      {"its base class", typeid(FormScreen), true, true},
      {"its container's class", typeid(NavigationController), false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Assigning replaces the whole set, so an exemption from one case does not carry over into the
    // next.
    manager().disabledDistanceHandlingClasses() = {c.exempt};
    // Three of the cases show a bare screen, and a container left from an earlier case would be
    // measured in its place.
    navigation.reset();
    bool inNavigation = c.exempt == std::type_index(typeid(NavigationController));
    if (c.exemptScreen)
      showScreen<ExemptScreen>(inNavigation);
    else
      showScreen<FormScreen>(inNavigation);
    ASSERT_TRUE(lowField->becomeFirstResponder());
    EXPECT_EQ(lift() > 0, c.lifted);
    // Ends editing before the next screen is built, so that each case starts with nothing lifted.
    ASSERT_TRUE(lowField->resignFirstResponder());
    EXPECT_DOUBLE_EQ(lift(), 0);
  }
}

// One tap has to do two things: end the editing, which lowers the screen, and still count as a
// press on the button that was under the finger when it landed.
TEST_F(KeyboardManagerTest, TapOutsideEndsEditingAndStillReachesTheButton) {
  showScreen();
  ASSERT_TRUE(lowField->becomeFirstResponder());
  ASSERT_GT(lift(), 0);
  advance(Keyboard::kAnimationDuration);
  // The button moved up with the screen; the tap lands where it is now.
  Point onButton = button->convertRectTo(button->bounds(), nullptr).center();
  // The button's centre rests at y 577 and is at 424 after the lift of 153, so its unlifted frame
  // would give the wrong point.
  tapAt(onButton);
  EXPECT_EQ(taps, 1);
  EXPECT_FALSE(lowField->isFirstResponder());
  EXPECT_FALSE(Keyboard::shared().isVisible());
  EXPECT_DOUBLE_EQ(lift(), 0);
  advance(Keyboard::kAnimationDuration);

  // A tap on another field moves the focus there instead; a drag ends nothing.
  ASSERT_TRUE(lowField->becomeFirstResponder());
  tapAt(highField->convertRectTo(highField->bounds(), nullptr).center());
  EXPECT_TRUE(highField->isFirstResponder());
  // Starts at y 300, between the high field (200 to 234) and the low one (560 to 594), so it
  // begins outside the edited field and only its being a drag keeps the focus.
  dragFrom({180, 300}, {180, 200});
  EXPECT_TRUE(highField->isFirstResponder());
}

TEST_F(KeyboardManagerTest, DisabledManagerLiftsNothingAndKeepsEditingOnTapsOutside) {
  manager().setEnabled(false);
  showScreen();
  ASSERT_TRUE(lowField->becomeFirstResponder());
  EXPECT_DOUBLE_EQ(lift(), 0);
  // Nothing was lifted, so the button's own frame gives its place on screen.
  tapAt(button->frame().center());
  EXPECT_EQ(taps, 1);
  // Resigning on outside touches is still switched on from SetUp(); disabling the manager
  // overrides it.
  EXPECT_TRUE(lowField->isFirstResponder());

  // Turned on while the keyboard is up, it lifts at once; turned off, it puts the screen back.
  manager().setEnabled(true);
  EXPECT_DOUBLE_EQ(lowFieldBottom(), kKeyboardTop - 10);
  // The field is still being edited here, so the screen comes back because of the switch, not
  // because the focus ended.
  manager().setEnabled(false);
  EXPECT_DOUBLE_EQ(lift(), 0);
}

TEST_F(KeyboardManagerTest, TouchOutsideIsOffUnlessAsked) {
  manager().setShouldResignOnTouchOutside(false);
  showScreen();
  ASSERT_TRUE(lowField->becomeFirstResponder());
  // No wait for the slide is needed, since the converted bounds already give the button's lifted
  // place.
  tapAt(button->convertRectTo(button->bounds(), nullptr).center());
  EXPECT_EQ(taps, 1);
  EXPECT_TRUE(lowField->isFirstResponder());
  // The two switches are independent: with only this one off, the lift stays as long as the field
  // is edited.
  EXPECT_GT(lift(), 0);
}

}  // namespace
}  // namespace kit
