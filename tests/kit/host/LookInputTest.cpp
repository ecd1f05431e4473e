// The desktop's look input: the right-button drag and the arrow keys, from the host's input
// handling to what the desktop motion source takes.

#include "kit/core/LookInput.h"

#include <gtest/gtest.h>

#include "kit/host/HostInput.h"
#include "kit/testing/DriverTest.h"
#include "kit/ui/Keyboard.h"
#include "kit/ui/TextField.h"
#include "kit/ui/View.h"

namespace kit {
namespace {

// Counts the touches that reach it: the look button must not touch the views.
struct TouchCounter : View {
  using View::View;
  int touches = 0;
  void touchesBegan(const TouchSet& t, Event*) override { touches += int(t.size()); }
  void touchesMoved(const TouchSet& t, Event*) override { touches += int(t.size()); }
};

class LookInputTest : public testing::DriverTest {
 protected:
  void SetUp() override {
    DriverTest::SetUp();
    LookInput::shared().reset();
    input_ = std::make_unique<HostInput>([this] { return window_.get(); });
  }
  void TearDown() override {
    input_.reset();
    LookInput::shared().reset();
    DriverTest::TearDown();
  }
  std::unique_ptr<HostInput> input_;
};

TEST_F(LookInputTest, RightDragGathersPointsUntilTakenAndTouchesNoView) {
  auto counter = make<TouchCounter>(Rect{0, 0, 375, 667});
  window_->addSubview(counter);
  input_->lookDown({100, 100});
  EXPECT_TRUE(input_->isLooking());
  EXPECT_FALSE(input_->isPointerDown());
  input_->lookMoved({130, 90});
  input_->lookMoved({160, 95});
  input_->lookUp({170, 95});
  EXPECT_FALSE(input_->isLooking());
  input_->lookMoved({400, 400});  // the button is up: no drag

  LookInput::State s = LookInput::shared().take();
  EXPECT_DOUBLE_EQ(s.dragX, 70);
  EXPECT_DOUBLE_EQ(s.dragY, -5);
  s = LookInput::shared().take();
  EXPECT_EQ(s.dragX, 0);
  EXPECT_EQ(s.dragY, 0);
  EXPECT_EQ(counter->touches, 0);
}

TEST_F(LookInputTest, ArrowsAreHeldUntilReleasedOrFocusIsLost) {
  const struct {
    std::vector<std::pair<LookInput::Arrow, bool>> keys;
    int x, y;
  } cases[] = {
      {{{LookInput::Arrow::Right, true}}, 1, 0},
      {{{LookInput::Arrow::Left, true}, {LookInput::Arrow::Up, true}}, -1, 1},
      {{{LookInput::Arrow::Left, true}, {LookInput::Arrow::Right, true}}, 0, 0},
      {{{LookInput::Arrow::Down, true}, {LookInput::Arrow::Down, false}}, 0, 0},
  };
  for (const auto& c : cases) {
    LookInput::shared().releaseAll();
    for (auto [arrow, held] : c.keys) input_->arrowKey(arrow, held);
    LookInput::State s = LookInput::shared().take();
    EXPECT_EQ(s.arrowsX, c.x);
    EXPECT_EQ(s.arrowsY, c.y);
    s = LookInput::shared().take();  // held keys stay held across takes
    EXPECT_EQ(s.arrowsX, c.x);
  }

  input_->lookDown({10, 10});
  input_->lookMoved({20, 10});
  input_->arrowKey(LookInput::Arrow::Up, true);
  input_->cancelTouches();
  EXPECT_FALSE(input_->isLooking());
  LookInput::State s = LookInput::shared().take();
  EXPECT_EQ(s.arrowsX, 0);
  EXPECT_EQ(s.arrowsY, 0);
  EXPECT_EQ(s.dragX, 0);
}

TEST_F(LookInputTest, ArrowsBelongToATextFieldBeingEdited) {
  auto field = make<TextField>(Rect{20, 100, 335, 40});
  window_->addSubview(field);
  ASSERT_TRUE(field->becomeFirstResponder());
  input_->arrowKey(LookInput::Arrow::Left, true);
  EXPECT_EQ(LookInput::shared().take().arrowsX, 0);

  // A key pressed before the field took focus is still let go.
  field->resignFirstResponder();
  input_->arrowKey(LookInput::Arrow::Left, true);
  ASSERT_TRUE(field->becomeFirstResponder());
  input_->arrowKey(LookInput::Arrow::Left, false);
  EXPECT_EQ(LookInput::shared().take().arrowsX, 0);
}

}  // namespace
}  // namespace kit
