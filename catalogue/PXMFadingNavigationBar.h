#pragma once

namespace kit {
struct Color;
class ViewController;
}  // namespace kit

// The navigation bar of the special pages, which lie under a clear bar that fades in to white
// as their table scrolls up: background and status-bar strip white at min(r, 0.96) with alpha
// r, the bottom line white at min(r, 0.79) with alpha r, title and back arrow at white level
// 0.96 − r (title in the system font of 17 points), for the ratio r of the offset to the fade
// distance. Nothing happens for a page outside a navigation stack.
namespace PXMFadingNavigationBar {

// Colours the bar of `page` for ratio `r`; `clearLineView` also clears the bottom line view's
// own background (when the page appears).
void apply(kit::ViewController& page, double r, bool clearLineView);
// Gives the bar back to the next page: back tint RGB 84, 84, 84, clear background, line and
// strip, white title in the system font of 17 points, the line view's background clear.
void restore(kit::ViewController& page);
// The back item's tint (and its button's).
void tintBackItem(kit::ViewController& page, const kit::Color& color);

}  // namespace PXMFadingNavigationBar
