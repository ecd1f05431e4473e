/*
 * Decides where a tapped banner item leads and goes there, and holds the login, push and toast
 * helpers of the topic pages. bannerRoute only chooses, from the item's kind, ids and address;
 * openBanner acts on that choice and sends its page results through push. No state is kept between
 * calls.
 */
#include "topics/RQTopicPageSupport.h"

#include <optional>
#include <string_view>
#include <utility>

#include "app/base/PXMBaseNavigationController.h"
#include "app/base/PXMScreenRegistry.h"
#include "app/feedback/LoadingClass.h"
#include "session/PXMUserAccountViewModel.h"
#include "catalogue/PXMGameDetailController.h"
#include "catalogue/PXMSpecialLandController.h"
#include "catalogue/PXMVideoDetailController.h"
#include "community/PXMChoseDeviceDetailController.h"
#include "kit/core/Text.h"
#include "kit/services/URLOpener.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/ViewController.h"
#include "records/PXMSlideShowListModel.h"

namespace RQTopicPageSupport {
namespace {

constexpr int64_t kBannerVideo = 1;
constexpr int64_t kBannerArticle = 3;
constexpr int64_t kBannerGame = 4;
constexpr int64_t kBannerLink = 5;
// A value of browser_type, unlike its neighbours, which are values of type.
constexpr int64_t kBannerSystemBrowser = 2;
constexpr int64_t kSpecialListType = 1;

// The view points into the argument, so callers use it or copy it within the same expression.
std::string_view bannerText(const std::optional<std::string>& value) {
  return value ? std::string_view(*value) : std::string_view();
}

// An empty address, one that is not a web address or one the system cannot open gives None, so
// openBanner opens the address without testing it again.
BannerPage systemPage(const PXMSlideShowListModel& item) {
  const std::string url(bannerText(item.post_url()));
  if (url.empty() || !kit::isWebURL(url) || !kit::URLOpener::current()->canOpenURL(url))
    return BannerPage::None;
  return BannerPage::OpenURL;
}

}  // namespace

BannerPage bannerRoute(const std::shared_ptr<PXMSlideShowListModel>& item, Fallback fallback) {
  if (!item) return BannerPage::None;
  const PXMSlideShowListModel& m = *item;
  // The two tests are not opposites. Ids "0" and "0" pass both; a cate_id of "3" with an empty
  // item_id passes neither, so such an item has no fallback page under either rule.
  const bool noIds = kit::integerValue(bannerText(m.cate_id())) < 1 &&
                     kit::integerValue(bannerText(m.item_id())) < 1;
  const bool idTexts = !bannerText(m.cate_id()).empty() && !bannerText(m.item_id()).empty();
  const BannerPage special =
      (fallback == Fallback::NoIds ? noIds : idTexts) ? BannerPage::SpecialLand : BannerPage::None;
  switch (kit::integerValue(bannerText(m.type()))) {
    case kBannerVideo:
      return noIds ? special : BannerPage::VideoDetail;
    case kBannerArticle:
      // Tested before the ids: an article for the system browser needs none, and if its address is
      // refused it leads nowhere instead of falling back.
      if (kit::integerValue(bannerText(m.browser_type())) == kBannerSystemBrowser)
        return systemPage(m);
      return noIds ? special : BannerPage::Article;
    case kBannerGame:
      return noIds ? special : BannerPage::GameDetail;
    case kBannerLink:
      return systemPage(m);
    default:
      return special;
  }
}

void openBanner(kit::ViewController& page, const std::shared_ptr<PXMSlideShowListModel>& item,
                Fallback fallback) {
  switch (bannerRoute(item, fallback)) {
    case BannerPage::None:
      return;
    case BannerPage::OpenURL:
      // `item` is not null here, since bannerRoute answers None for a null item.
      kit::URLOpener::current()->openURL(item->post_url().value_or(""));
      return;
    case BannerPage::VideoDetail:
      push(page, PXMVideoDetailController::videoDetailVCWithSlideModel(item));
      return;
    case BannerPage::Article:
      push(page, PXMChoseDeviceDetailController::choseDeviceDetailControllerWithSlideModel(item));
      return;
    case BannerPage::GameDetail:
      push(page, PXMGameDetailController::gameDetailControllerWithSlideModel(item));
      return;
    case BannerPage::SpecialLand: {
      auto special = PXMSpecialLandController::specialLandViewControllerWithModel(item);
      special->setTitle(item->title().value_or(""));
      special->setType(kSpecialListType);
      push(page, special);
      return;
    }
  }
}

void afterLogin(kit::ViewController& page, std::function<void()> action) {
  if (PXMUserAccountViewModel::shareUserAccount().isUserLogin()) {
    action();
    return;
  }
  PXMScreenArgs args;
  args.values[kScreenArgIsDismiss] = true;
  // The action moves into the login screen's callback and is dropped if the login ends without
  // success.
  args.done = [action = std::move(action)](bool loggedIn) {
    if (loggedIn) action();
  };
  auto login = PXMScreenRegistry::shared().make(PXMScreenNames::kLogAndReg, args);
  if (!login) return;
  login->setHidesBottomBarWhenPushed(true);
  page.presentViewController(std::make_shared<PXMBaseNavigationController>(login), true);
}

void push(kit::ViewController& page, std::shared_ptr<kit::ViewController> next) {
  if (!next) return;
  // Has to be set before the push, which reads it. Without a navigation controller `next` is
  // simply released.
  next->setHidesBottomBarWhenPushed(true);
  if (kit::NavigationController* nav = page.navigationController())
    nav->pushViewController(std::move(next), true);
}

void toast(kit::ViewController& page, const std::string& text) {
  LoadingClass::shared().showContent(text, 1, page.view().get());
}

}  // namespace RQTopicPageSupport
