#pragma once

#include <memory>

#include "app/base/PXMForwardedAppearance.h"
#include "kit/ui/GestureRecognizer.h"
#include "kit/ui/NavigationController.h"

// The navigation container of every tab and of every modally presented stack. A right swipe
// anywhere pops the top screen; `forbiddenPop` refuses pops while a screen must not be left;
// the bar fades with the edge-swipe back gesture; status-bar and orientation questions go to
// the screen on top.
class PXMBaseNavigationController : public PXMForwardedAppearance<kit::NavigationController>,
                                    public kit::GestureRecognizerDelegate,
                                    public kit::NavigationControllerDelegate {
 public:
  explicit PXMBaseNavigationController(std::shared_ptr<kit::ViewController> root);

  void viewDidLoad() override;
  // Second action of the edge-swipe back recogniser: the bar's alpha follows the finger.
  void popInteractiveMoved(kit::GestureRecognizer* recognizer);
  void pushViewController(const std::shared_ptr<kit::ViewController>& controller, bool animated) override;
  // Refused (null) while forbiddenPop; otherwise always animated.
  std::shared_ptr<kit::ViewController> popViewControllerAnimated(bool animated) override;
  void didShowViewController(kit::NavigationController* nav, kit::ViewController* vc, bool animated) override;


  bool forbiddenPop() const { return forbiddenPop_; }
  void setForbiddenPop(bool forbidden) { forbiddenPop_ = forbidden; }
  kit::PanGestureRecognizer* popRecognizer() const { return popRecognizer_.get(); }
  void setPopRecognizer(kit::PanGestureRecognizer* recognizer) { popRecognizer_.reset(recognizer); }

  // The right-swipe recogniser added to the container's view.
  kit::SwipeGestureRecognizer* swipeRecognizer() const { return swipe_.get(); }

 protected:
  kit::ViewController* answeringChild() const override { return topViewController(); }

 private:
  bool forbiddenPop_ = false;
  kit::Weak<kit::PanGestureRecognizer> popRecognizer_;
  std::shared_ptr<kit::SwipeGestureRecognizer> swipe_;
};
