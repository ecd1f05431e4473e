#pragma once

#include "app/base/PXMBaseControllerProtocol.h"
#include "kit/ui/ViewController.h"

// The base of every pushed or presented screen: grey background, a translucent bar with a grey
// title and a "back" button, the back behaviour (dismiss a presented stack, else pop), portrait
// only, and the flags screens set while loading and after commenting. Screens with a comment
// bar answer the protocol's hooks; keyboard avoidance is switched on for every other screen and
// a comment screen only exempts its own class.
class PXMBaseViewController : public kit::ViewController, public PXMBaseControllerProtocol {
 public:
  static constexpr const char* kBackImageName = "back";
  static constexpr const char* kBarImageName = "translucent";

  PXMBaseViewController() = default;

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewDidAppear(bool animated) override;

  // Ends editing, then dismisses the presented stack when the screen was presented (or lies in
  // a presented stack) or `isDismiss` is set; otherwise pops.
  void backButtonClick() override;

  // YES after a comment was sent (reset only when the view loads).
  bool isUpdateComment() const { return updateComment_; }
  void setUpdateComment(bool value) { updateComment_ = value; }
  bool isDismiss() const { return isDismiss_; }
  void setIsDismiss(bool value) { isDismiss_ = value; }
  bool isLoading() const { return loading_; }
  void setLoading(bool value) { loading_ = value; }
  bool canPresent() const { return canPresent_; }
  void setCanPresent(bool value) { canPresent_ = value; }

  unsigned supportedInterfaceOrientations() const override {
    return kit::InterfaceOrientationMask::Portrait;
  }
  kit::InterfaceOrientation preferredInterfaceOrientationForPresentation() const override {
    return kit::InterfaceOrientation::Portrait;
  }
  bool shouldAutorotate() const override { return false; }

 private:
  bool updateComment_ = false;
  bool isDismiss_ = false;
  bool loading_ = false;
  bool canPresent_ = false;
};
