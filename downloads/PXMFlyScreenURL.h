#pragma once

#include <string>

namespace kit {
class ViewController;
}

// The fly-screen help page on the app's web host, and addresses on a PC companion's HTTP
// server. The names in its lists are the PC's text: each
// goes into an address as one path segment, percent-encoded, so that a space, a "?" or a "/"
// in a name can neither break the address nor reach another path.
namespace PXMFlyScreenURL {

// The setting naming the app's web host.
inline constexpr const char* kWebBaseURLSetting = "web.baseURL";
inline constexpr const char* kFaqPath = "statics/html/zurodi_faq.html";
// The help page: kFaqPath on the web host.
std::string faqURL();
inline constexpr const char* kFaqTitle = "常见问题解答";
// Pushes the in-app browser on the help page, titled kFaqTitle and without the bottom bar, on
// `from`'s navigation stack (nothing without one).
void pushFaqPage(kit::ViewController& from);

// `text` as one path segment (UTF-8 bytes outside the unreserved and sub-delimiter characters
// of a path, and "/", percent-encoded).
std::string pathSegment(const std::string& text);
// The file's address: "<server>/<fileName>".
std::string fileURL(const std::string& serverAddress, const std::string& fileName);

}  // namespace PXMFlyScreenURL
