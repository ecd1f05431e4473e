#pragma once

#include <memory>
#include <string>

namespace kit {
class ViewController;
}

// Makes the three account screens by identifier: the login screen (the first one, without an
// identifier), the registration screen "registerID" and the password-recovery screen
// "forgetAndBandingSB". Each screen builds its own views, field tags, delegates and actions in
// its loadView; pushScene is how the login screen's "注册" and "忘记密码" open the other two.
namespace PXMLogAndRegStoryboard {

inline constexpr const char* kName = "PXMLogAndRegViewController";
inline constexpr const char* kRegisterID = "registerID";
inline constexpr const char* kForgetAndBandingID = "forgetAndBandingSB";

// A new login screen.
std::shared_ptr<kit::ViewController> instantiateInitialViewController();
// A new screen of `identifier`; null for any other identifier.
std::shared_ptr<kit::ViewController> instantiateViewControllerWithIdentifier(
    const std::string& identifier);
// Pushes a new screen of `identifier` onto the navigation stack of `source`, animated, with
// the bottom bar hidden; nothing when `source` has no navigation stack.
void pushScene(kit::ViewController& source, const std::string& identifier);

}  // namespace PXMLogAndRegStoryboard
