#pragma once

#include <memory>
#include <optional>

#include "kit/render/Color.h"
#include "kit/render/Font.h"

namespace kit {
class Image;
class NavigationBar;
class View;
}  // namespace kit

// Paints every navigation bar of the application. On its first layout (or first move to a
// superview) each bar gets three transparent views: a background view over its bounds, a
// 20-point strip above it (behind the status bar) and a 0.5-point line along its lower edge.
// Screens colour them from their appearance callbacks. The colours and images last given are
// kept on the bar and read back by the getters; a setter whose view does not exist yet only
// stores its value.
namespace UINavigationBar_Extension {

// Installs the bar hook (once per process): updateFrame runs before every layout pass of a
// bar and before it moves to a superview.
void load();

// Creates the three views, or re-frames the background view and the strip while they are at
// most 1 point high; the bottom line is never re-framed.
void updateFrame(kit::NavigationBar& bar);

void setEt_backGroundColor(kit::NavigationBar& bar, std::optional<kit::Color> color);
void setEt_backGroundImage(kit::NavigationBar& bar, std::shared_ptr<const kit::Image> image);
void setEt_statusBarBackColor(kit::NavigationBar& bar, std::optional<kit::Color> color);
void setEt_statusBarAndNavBarColor(kit::NavigationBar& bar, std::optional<kit::Color> color);
void setEt_statusBarAndNavBarImage(kit::NavigationBar& bar, std::shared_ptr<const kit::Image> image);
// Nullopt leaves the line without colour.
void setEt_bootomLineColor(kit::NavigationBar& bar, std::optional<kit::Color> color);
// The bar's title attributes: exactly the font and the foreground colour.
void setTitleTextColor(kit::NavigationBar& bar, const kit::Color& color, const kit::Font& font);

std::shared_ptr<kit::View> backGroundView(kit::NavigationBar& bar);
void setBackGroundView(kit::NavigationBar& bar, std::shared_ptr<kit::View> view);
std::shared_ptr<kit::View> statusBackView(kit::NavigationBar& bar);
void setStatusBackView(kit::NavigationBar& bar, std::shared_ptr<kit::View> view);
std::shared_ptr<kit::View> et_bootomLineView(kit::NavigationBar& bar);
void setEt_bootomLineView(kit::NavigationBar& bar, std::shared_ptr<kit::View> view);

std::optional<kit::Color> et_backGroundColor(kit::NavigationBar& bar);
std::shared_ptr<const kit::Image> et_backGroundImage(kit::NavigationBar& bar);
std::optional<kit::Color> et_statusBarBackColor(kit::NavigationBar& bar);
std::optional<kit::Color> et_statusBarAndNavBarColor(kit::NavigationBar& bar);
std::shared_ptr<const kit::Image> et_statusBarAndNavBarImage(kit::NavigationBar& bar);
std::optional<kit::Color> et_bootomLineColor(kit::NavigationBar& bar);

}  // namespace UINavigationBar_Extension
