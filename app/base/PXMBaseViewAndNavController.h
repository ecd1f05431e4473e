#pragma once

#include <string>

#include "app/base/PXMBaseControllerProtocol.h"
#include "kit/ui/ViewController.h"

// The base of the screens at the root of a tab: it makes the tab bar item from a title and two
// bundle image names and paints the root's navigation bar plainly. Portrait only.
class PXMBaseViewAndNavController : public kit::ViewController, public PXMBaseControllerProtocol {
 public:
  // The tab bar item gets `title`, the image named `toolBarImageName` and the selected image
  // named `selectedImageName`.
  PXMBaseViewAndNavController(const std::string& title, const std::string& toolBarImageName,
                              const std::string& selectedImageName);
  PXMBaseViewAndNavController() = default;

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;

  kit::StatusBarStyle preferredStatusBarStyle() const override { return kit::StatusBarStyle::Default; }
  unsigned supportedInterfaceOrientations() const override { return kit::InterfaceOrientationMask::Portrait; }
  kit::InterfaceOrientation preferredInterfaceOrientationForPresentation() const override {
    return kit::InterfaceOrientation::Portrait;
  }
  bool shouldAutorotate() const override { return false; }
  bool prefersStatusBarHidden() const override { return false; }
};
