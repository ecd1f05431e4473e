/*
 * Logs page views and tidies up between screens from a single appearance observer that load
 * registers for controllers at large. The observer hands each event to one of three handlers,
 * which other code can also call directly. The begin and end handlers both take the log name from
 * pageName, so the two calls agree as long as title and stored name stay the same. The disappear
 * and appear handlers are linked by one process-wide flag, which is why they belong on the main
 * thread.
 */
#include "app/base/UIViewController+RQStatistics.h"

#include <any>
#include <mutex>
#include <typeinfo>
#include <utility>

#include "app/base/PXMScreenRegistry.h"
#include "util/NSObject+PXMExtend.h"
#include "kit/services/Analytics.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/View.h"
#include "kit/ui/ViewController.h"

namespace UIViewController_RQStatistics {

namespace {

// Only the address of this variable matters, as a key unique in the process; its value is not
// read.
char kMobclickName;

// Whether the controller that disappeared last was the video player; overwritten by every
// controller that disappears, read by the next one that appears.
bool gLastDisappearedWasPlayer = false;

bool isNavigationController(const kit::ViewController& controller) {
  return dynamic_cast<const kit::NavigationController*>(&controller) != nullptr;
}

}  // namespace

void load() {
  static std::once_flag once;
  // A second registration would run the handlers twice for one event and so log each page twice.
  std::call_once(once, [] {
    kit::ViewController::addAppearanceObserver(
        [](kit::ViewController& controller, kit::AppearanceEvent event, bool animated) {
          switch (event) {
            case kit::AppearanceEvent::WillAppear:
              rq_viewWillAppear(controller, animated);
              break;
            case kit::AppearanceEvent::WillDisappear:
              rq_viewWillDisAppear(controller, animated);
              break;
            case kit::AppearanceEvent::DidAppear:
              rq_viewDidAppear(controller, animated);
              break;
            case kit::AppearanceEvent::DidDisappear:
              break;
          }
        });
  });
}

std::optional<std::string> mobclick_name(kit::ViewController& controller) {
  // The pointer form of any_cast gives null on an empty or differently typed value, so such a
  // value reads as nullopt instead of throwing.
  if (std::any* value = controller.associatedObject(&kMobclickName))
    if (auto* name = std::any_cast<std::string>(value)) return *name;
  return std::nullopt;
}

void setMobclick_name(kit::ViewController& controller, std::optional<std::string> name) {
  // Setting nullopt stores an empty std::any, which mobclick_name reads back as unset.
  controller.setAssociatedObject(&kMobclickName, name ? std::any(std::move(*name)) : std::any());
}

std::string pageName(kit::ViewController& controller) {
  if (controller.hasTitle()) return controller.title();
  if (auto name = mobclick_name(controller)) return *name;
  // typeid of a reference to a polymorphic object gives its dynamic type, so a subclass logs its
  // own name.
  return NSObject_PXMExtend::className(typeid(controller));
}

void rq_viewWillAppear(kit::ViewController& controller, bool) {
  if (!isNavigationController(controller))
    kit::Analytics::current()->beginLogPageView(pageName(controller));
}

void rq_viewWillDisAppear(kit::ViewController& controller, bool) {
  gLastDisappearedWasPlayer =
      PXMScreenRegistry::shared().isKindOfClass(controller, PXMScreenNames::kVideoPlayer);
  if (controller.isViewLoaded()) controller.view()->endEditing(true);
  if (!isNavigationController(controller))
    kit::Analytics::current()->endLogPageView(pageName(controller));
}

void rq_viewDidAppear(kit::ViewController& controller, bool) {
  if (!gLastDisappearedWasPlayer) return;
  // Rotation is attempted before the forced layout, so that the layout works with whatever bounds
  // the rotation leaves.
  kit::ViewController::attemptRotationToDeviceOrientation();
  if (controller.isViewLoaded()) {
    controller.view()->setNeedsLayout();
    controller.view()->layoutIfNeeded();
  }
  gLastDisappearedWasPlayer = false;
}

}  // namespace UIViewController_RQStatistics
