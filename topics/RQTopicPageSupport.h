#pragma once

#include <functional>
#include <memory>
#include <string>

class PXMSlideShowListModel;
namespace kit {
class ViewController;
}  // namespace kit

// What the topic and brand pages share: where a banner item leads, following behind a login,
// pushing a page and the one-second toast.
namespace RQTopicPageSupport {

// Where a tapped banner item leads.
enum class BannerPage {
  None,         // nothing happens
  VideoDetail,  // PXMVideoDetailController::videoDetailVCWithSlideModel
  Article,      // PXMChoseDeviceDetailController::choseDeviceDetailControllerWithSlideModel
  GameDetail,   // PXMGameDetailController::gameDetailControllerWithSlideModel
  SpecialLand,  // PXMSpecialLandController, titled with the item's title, list type 1
  OpenURL,      // post_url handed to the system (http and https only)
};

// When an item that no kind handles opens the special landing page: the custom and template-one
// page asks for two non-empty id texts, the template-two page for an item without ids (both
// ids reading below 1).
enum class Fallback { IdTexts, NoIds };

// The page `item` leads to. An item "has no ids" when both cate_id and item_id read below 1;
// kind 1 (video), 3 (article, or the system for browser_type 2), 4 (game) open their page when
// the item has ids and fall back otherwise; kind 5 goes to the system; every other kind falls
// back. A null item leads nowhere.
BannerPage bannerRoute(const std::shared_ptr<PXMSlideShowListModel>& item, Fallback fallback);

// Opens what bannerRoute answers: a page pushed on `page`'s stack (animated, bottom bar
// hidden), or the address handed to the system.
void openBanner(kit::ViewController& page, const std::shared_ptr<PXMSlideShowListModel>& item,
                Fallback fallback);

// Runs `action` at once when the user is logged in; otherwise presents the login screen in a new
// navigation container over `page` and runs `action` once the user has logged in there.
void afterLogin(kit::ViewController& page, std::function<void()> action);

// Pushes `next` on `page`'s navigation stack, animated, bottom bar hidden.
void push(kit::ViewController& page, std::shared_ptr<kit::ViewController> next);

// A one-second toast in `page`'s view.
void toast(kit::ViewController& page, const std::string& text);

}  // namespace RQTopicPageSupport
