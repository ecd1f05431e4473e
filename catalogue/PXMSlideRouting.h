#pragma once

#include <cstdint>
#include <memory>
#include <string>

class PXMSlideShowListModel;

// Where a tapped banner, special entry or featured row leads. The four catalogue screens that
// show such entries share one rule set and differ in a few points (which records count as
// naming no item, what happens to kind 6, the list type of the special landing page, and which
// kinds the games tab routes at all); route() holds all of it and answers a value, and each
// screen turns the value into its page (pushed on its own stack or handed to its push block).
//
// Ids are texts: a missing text counts as an empty one, and a text is read as an integer by its
// leading digits (kit::integerValue: "", "abc" and "0" all read 0).
namespace PXMSlideRouting {

// The screens that route entries.
enum class Screen {
  HandPick,      // the hand-picked tab, RQHandPickViewController
  VideoHome,     // the video home page, RQVideoHomeController
  VideoSubpage,  // the category sub-page, RQVideoSubpageController
  Games,         // the games tab, PXMGameController
};

// The page a route opens (or what else it does).
enum class Page {
  None,          // nothing happens
  VideoDetail,   // PXMVideoDetailController::videoDetailVCWithSlideModel
  Article,       // PXMChoseDeviceDetailController::choseDeviceDetailControllerWithSlideModel
  GameDetail,    // PXMGameDetailController::gameDetailControllerWithSlideModel
  DeviceDetail,  // RQVRDeviceDetailController::deviceDetailVCWithSlideModel
  DeviceZone,    // RQDeviceViewController, plain
  SpecialLand,   // PXMSpecialLandController, titled with the entry's title, of `listType`
  OpenURL,       // `url` handed to the system (kit::URLOpener); nothing is pushed
};

struct Route {
  Page page = Page::None;
  // The tapped entry, for every page but None and OpenURL.
  std::shared_ptr<PXMSlideShowListModel> model;
  // The special landing page's list type (SpecialLand only).
  int64_t listType = 0;
  // The address the system opens (OpenURL only).
  std::string url;

  bool operator==(const Route&) const = default;
};

// The route of `model` tapped on `screen`. `listType` is the second argument of the sub-page's
// and the games tab's routing operation (the sub-page's banner passes 1, the games tab 1; a 2 on
// the sub-page skips the kinds and goes straight to the special landing page's test); the
// hand-picked tab and the video home page ignore it. An address counts as openable only when
// the current kit::URLOpener can open it (http and https by default); otherwise the entry that
// would open it leads nowhere. A null model leads nowhere.
Route route(Screen screen, const std::shared_ptr<PXMSlideShowListModel>& model,
            int64_t listType = 1);

// Hands an OpenURL route's address to the current kit::URLOpener; does nothing for any other
// route. True when the address was handed on.
bool openWithSystem(const Route& route);

// The class name of the page a route opens ("PXMVideoDetailController", ...), under which the
// screen registry makes it; empty for None and OpenURL.
const char* pageClassName(Page page);

}  // namespace PXMSlideRouting
