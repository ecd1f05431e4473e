#pragma once

#include <memory>

#include "kit/ui/Application.h"

namespace kit {
class Window;
}

// The application's delegate: owns the one window and runs the start-up sequence.
class PXMAppDelegate : public kit::ApplicationDelegate {
 public:
  bool didFinishLaunching(const LaunchOptions& options) override;
  void willTerminate() override;
  // Frees the memory part of the remote-image cache (the files stay).
  void didReceiveMemoryWarning() override;
  std::shared_ptr<kit::Window> window() const override { return window_; }

  // App-wide bar appearance (toolbar background and tint, tab bar tint).
  void setupSettingUnit();
  // Makes a freshly built tab root the window's root.
  void changeRootViewController();

 private:
  std::shared_ptr<kit::Window> window_;
};
