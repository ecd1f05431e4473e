#pragma once

#include <memory>

#include "kit/testing/UiTest.h"
#include "kit/ui/Screen.h"
#include "kit/ui/Window.h"

namespace bars_test {

// A landscape phone screen (667 x 375 points), as the player is shown, turned back to
// portrait afterwards.
class LandscapeTest : public kit::testing::UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    kit::Screen::main().setInterfaceOrientation(kit::InterfaceOrientation::LandscapeRight);
    window_ = std::make_shared<kit::Window>(kit::Rect{0, 0, 667, 375});
  }
  void TearDown() override {
    UiTest::TearDown();
    kit::Screen::main().setInterfaceOrientation(kit::InterfaceOrientation::Portrait);
  }
};

}  // namespace bars_test
