#pragma once

#include <string>

namespace kit {
class View;
class ViewController;
}  // namespace kit

// Where a controller stands: whether it presents or was presented, whether its view is really
// seen on the key window, and whether its chain of ancestors lets it present freely. Detail
// pages hold back their automatic full-screen play while they present something. Main thread
// only.
namespace UIViewController_RQControllerUnits {

// A new text on every call, whatever the controller: "0", "1", "2", ... from one process-wide
// counter kept in memory.
std::string rq_identifier(kit::ViewController& controller);

// Stored on the controller; true until set otherwise.
void setAllowsArbitraryPresenting(kit::ViewController& controller, bool allows);
bool allowsArbitraryPresenting(kit::ViewController& controller);
// False when the controller or any ancestor (its parent, or else the controller that presented
// it, and so on up) does not allow arbitrary presenting.
bool arbitraryPresentingEnabled(kit::ViewController& controller);

// Whether the controller currently presents another one.
bool isPresenting(const kit::ViewController& controller);
// Whether the controller's view is in the key window with no full-screen view over it: at each
// level from the view up, a later sibling that covers the whole screen, takes touches and is
// not transparent hides it (hidden siblings still count).
bool isShowing(kit::ViewController& controller);
// Whether a sibling in front of `view` covers the whole main screen, takes touches and has an
// alpha above 0.
bool hasFullScreenViewAboveView(const kit::ViewController& controller, const kit::View& view);
// Whether the controller, its navigation container or its tab bar controller was presented.
bool isPresented(const kit::ViewController& controller);

// Sets the identifier counter back to 0 (tests).
void resetIdentifierForTesting();

}  // namespace UIViewController_RQControllerUnits
