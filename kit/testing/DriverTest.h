#pragma once

// A GoogleTest fixture for driving screens: include it from tests only.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "kit/core/AppFolders.h"
#include "kit/core/Clock.h"
#include "kit/core/NotificationCenter.h"
#include "kit/core/RunLoop.h"
#include "kit/core/UserDefaults.h"
#include "kit/testing/UIDriver.h"
#include "kit/ui/Animation.h"
#include "kit/ui/Application.h"
#include "kit/ui/Keyboard.h"
#include "kit/ui/Screen.h"
#include "kit/ui/ViewController.h"
#include "kit/ui/Window.h"

namespace kit::testing {

// A key window the size of the screen, a manual clock, a fresh home folder (removed
// afterwards) with fresh user defaults, the keyboard down, and a UIDriver over them. TearDown
// clears the run loop, the notification centre, the keyboard and the application.
class DriverTest : public ::testing::Test {
 protected:
  void SetUp() override {
    clock_ = std::make_shared<ManualClock>();
    setClock(clock_);
    std::string pattern = (std::filesystem::temp_directory_path() / "vrv-test-home-XXXXXX").string();
    const char* made = mkdtemp(pattern.data());
    ASSERT_NE(made, nullptr) << "mkdtemp failed";
    home_ = made;
    AppFolders::setHome(home_);
    UserDefaults::resetAll();
    Keyboard::shared().reset();
    window_ = std::make_shared<Window>(Screen::main().bounds());
    window_->makeKeyAndVisible();
    driver_ = std::make_unique<UIDriver>(window_, clock_);
  }

  void TearDown() override {
    if (window_) window_->cancelAllTouches();
    driver_.reset();
    window_.reset();
    resetSharedUiState();
    UserDefaults::resetAll();
    AppFolders::setHome("");
    if (!home_.empty()) {
      std::error_code ignored;
      std::filesystem::remove_all(home_, ignored);
    }
    setClock(nullptr);
  }

  // Shows `controller` as the window's root and lets it settle.
  void show(const std::shared_ptr<ViewController>& controller) {
    window_->setRootViewController(controller);
    driver_->pump();
  }

  UIDriver& driver() { return *driver_; }

  std::shared_ptr<ManualClock> clock_;
  std::shared_ptr<Window> window_;
  std::unique_ptr<UIDriver> driver_;
  std::string home_;
};

}  // namespace kit::testing
