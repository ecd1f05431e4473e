#pragma once

#include <functional>
#include <string>

namespace kit {
class Button;
class ViewController;
class WebView;
}  // namespace kit

// The left items of the bar over a web page, which the in-app browser and the pages headed by a
// web view (article, device) share: a back button (arrow and title) and, once the page has
// history to walk back through, a "关闭" button beside it; grey 17-point titles in 44-point
// frames. A tap on back walks back through the page's history while it can; otherwise, and a tap
// on close, the screen leaves. Main thread only.
namespace PXMWebBackItems {

inline constexpr int kBackButtonTag = 10;
inline constexpr int kCloseButtonTag = 11;
inline constexpr const char* kCloseTitle = "关闭";
inline constexpr const char* kBackImageName = "game_placeholder_btn_back";

// Sets `controller`'s left bar items: back titled `backTitle`, and close when `web` can go back.
// A tap on either calls `tapped` with its button while `controller` lives.
void setItems(kit::ViewController& controller, const kit::WebView& web,
              const std::string& backTitle, std::function<void(kit::Button*)> tapped);

// Follows a tap on `button`: the back button goes one page back in `web` while it can (true);
// otherwise, and for close, the screen should leave (false).
bool walkBack(kit::WebView& web, const kit::Button* button);

}  // namespace PXMWebBackItems
