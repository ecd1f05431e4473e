#pragma once

namespace kit {
class Button;
class Label;
class View;
}  // namespace kit

// The layout that the full-size state views (empty lists, failed loads) share: on the screens'
// light grey, a picture a little above the middle, a centred text under it and a bordered
// orange button under the text.
namespace PXMStateLayout {

// Adds the three views to `host` and places them by constraints. Without a picture the
// picture keeps the pictures' usual size (150 x 120).
void layOut(kit::View& host, kit::View& picture, kit::View& text, kit::View& button);
// The text's look: 14 pt grey, centred.
void styleText(kit::Label& text);
// The button's look: orange title of 15 pt, rounded corners, an orange border of `border`.
void styleButton(kit::Button& button, double border);

}  // namespace PXMStateLayout
