#pragma once

#include <functional>

namespace kit {
struct WebLoadEnd;
}  // namespace kit

// How the screens over a web page (the in-app browser, the pages headed by a web view) take the
// end of a load of their page: the page, the failed state with its retry, or nothing (the next
// load goes on). A later load that failed, or brought nothing to show, leaves the page shown as it
// was, with its history and its bar's buttons; where the user's tap began it and it failed or
// brought nothing to show (a file, an empty answer, a body that never came, a picture as the page),
// or led nowhere the view goes (another scheme, a file: or data: link), a short toast says that
// the address cannot be opened. Main thread only.
namespace PXMWebPageEnds {

// The toast of a tapped address that cannot be opened.
inline constexpr const char* kCannotOpenText = "无法打开此链接";

// Takes `end` as the screens do: nothing for a load its owner replaced or stopped (the next load
// goes on, or the screen leaves); `showPage` (the screen's finish) for the page, the one the load
// brought or the one shown before, which stays; `showFailure` when the view has no page to show.
// A load the user's tap began that failed with the page kept, or whose answer had nothing to show
// (WebLoadEnd::nothingToShow), is then told in the toast kCannotOpenText on the window, unless the
// screen itself refused where it led.
void take(const kit::WebLoadEnd& end, const std::function<void()>& showPage,
          const std::function<void()>& showFailure);

// Whether the address of a load that failed answered with nothing the view shows (a file, an
// empty answer): no page, though the network is fine.
bool answeredNoPage(const kit::WebLoadEnd& end);

}  // namespace PXMWebPageEnds
