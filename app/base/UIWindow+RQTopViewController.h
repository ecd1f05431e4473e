#pragma once

namespace kit {
class ViewController;
class Window;
}  // namespace kit

// Which controller the user sees on top of a window's controller tree: the push router opens a
// notification's page from it. Main thread only.
namespace UIWindow_RQTopViewController {

// The top controller under the window's root controller; null when the window has no root.
kit::ViewController* topViewController(const kit::Window& window);

// The top controller under `controller`: a tab bar controller is followed into its selected
// controller and a navigation controller into its visible one before anything they present is
// looked at; then what `controller` presents; the video tab root ends the search at itself;
// otherwise the first direct subview of its view that is a child controller's root view leads
// on, and with none of these it is `controller` itself. Null for a null controller.
kit::ViewController* topViewControllerWithRootViewController(kit::ViewController* controller);

}  // namespace UIWindow_RQTopViewController
