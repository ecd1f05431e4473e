#pragma once

#include <memory>
#include <string>

namespace kit {
class ViewController;
}

// The layout file "PXMLogAndRegViewController": the login screen is its initial scene, the
// registration screen the scene "registerID" and the password-recovery screen the scene
// "forgetAndBandingSB". Each scene's views, with the outlets, field tags, delegate links and
// actions the file connects, are built by the loadView of the scene's controller; the file's
// one segue, the login scene's "忘记密码" button, pushes the recovery scene.
namespace PXMLogAndRegStoryboard {

inline constexpr const char* kName = "PXMLogAndRegViewController";
inline constexpr const char* kRegisterID = "registerID";
inline constexpr const char* kForgetAndBandingID = "forgetAndBandingSB";

// A new login screen.
std::shared_ptr<kit::ViewController> instantiateInitialViewController();
// A new screen of the scene `identifier`; null for an identifier the file does not have.
std::shared_ptr<kit::ViewController> instantiateViewControllerWithIdentifier(
    const std::string& identifier);
// The segue: pushes a new screen of the scene `identifier` onto the navigation stack of
// `source`, animated, with the bottom bar hidden.
void pushScene(kit::ViewController& source, const std::string& identifier);

}  // namespace PXMLogAndRegStoryboard
