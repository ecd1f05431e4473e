#pragma once

#include <optional>
#include <string>

namespace kit {
class ViewController;
}  // namespace kit

// Page-view statistics for every screen, with no code in the screens: once loaded, every
// controller that will appear begins a page of the analytics client (kit::Analytics) and
// every controller that will disappear ends it. The same hooks end text editing in a screen
// that goes off screen (before the screen's own viewWillDisappear, so a screen that stops
// listening to the keyboard there still hears it go down), and after the video player has
// gone they make the next screen turn to the device's orientation where it allows it and
// lay itself out, so that a portrait screen comes back upright after landscape playback.
//
// The hooks are kit::ViewController's appearance observers, which run before each
// controller's own viewWillAppear / viewDidAppear / viewWillDisappear. Main thread only.
namespace UIViewController_RQStatistics {

// Installs the three hooks, once per process; the app calls it at launch before the first
// screen is shown. Later calls do nothing.
void load();

// The page name a screen sets for analytics (detail pages: what they show); nullopt unless set.
std::optional<std::string> mobclick_name(kit::ViewController& controller);
void setMobclick_name(kit::ViewController& controller, std::optional<std::string> name);

// The name a controller's pages are logged under: its title when one was set (an empty title
// counts), else its mobclick_name, else its class name.
std::string pageName(kit::ViewController& controller);

// What the hooks do, in this order, before the controller's own callback of the same moment:
// - will appear: begins the page (not for navigation controllers: their screens log their
//   own pages);
// - will disappear: remembers whether the controller is the video player, ends editing in
//   its view (the first responder resigns, the keyboard goes down) and ends the page (not
//   for navigation controllers);
// - did appear: when the controller that disappeared last was the video player, turns the
//   interface to the device where the top screens allow it, lays the view out at once and
//   forgets the player.
void rq_viewWillAppear(kit::ViewController& controller, bool animated);
void rq_viewWillDisAppear(kit::ViewController& controller, bool animated);
void rq_viewDidAppear(kit::ViewController& controller, bool animated);

}  // namespace UIViewController_RQStatistics
