/*
 * Turns an identifier into a newly built account screen and pushes it on the caller's navigation
 * stack. Nothing is cached, so each call yields a screen with its own state.
 */
#include "account/PXMLogAndRegStoryboard.h"

#include "account/PXMFindPWDAndBindPhoneController.h"
#include "account/PXMLogAndRegViewController.h"
#include "account/PXMRegisterViewController.h"
#include "kit/ui/NavigationController.h"

namespace PXMLogAndRegStoryboard {

std::shared_ptr<kit::ViewController> instantiateInitialViewController() {
  return std::make_shared<PXMLogAndRegViewController>();
}

std::shared_ptr<kit::ViewController> instantiateViewControllerWithIdentifier(
    const std::string& identifier) {
  if (identifier == kRegisterID) return std::make_shared<PXMRegisterViewController>();
  if (identifier == kForgetAndBandingID)
    return std::make_shared<PXMFindPWDAndBindPhoneController>();
  return nullptr;
}

void pushScene(kit::ViewController& source, const std::string& identifier) {
  kit::NavigationController* nav = source.navigationController();
  auto next = instantiateViewControllerWithIdentifier(identifier);
  // An unknown identifier gives null and ends here just like a missing stack. The bottom-bar flag
  // is set before the push so that the transition already honours it.
  if (!nav || !next) return;
  next->setHidesBottomBarWhenPushed(true);
  nav->pushViewController(next, true);
}

}  // namespace PXMLogAndRegStoryboard
