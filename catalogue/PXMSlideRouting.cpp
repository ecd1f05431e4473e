#include "catalogue/PXMSlideRouting.h"

#include <optional>
#include <string_view>

#include "kit/core/Text.h"
#include "kit/services/URLOpener.h"
#include "records/PXMSlideShowListModel.h"

namespace PXMSlideRouting {
namespace {

// The target kinds of an entry's `type`.
constexpr int64_t kKindVideo = 1;
constexpr int64_t kKindArticle = 3;
constexpr int64_t kKindGame = 4;
constexpr int64_t kKindLink = 5;
constexpr int64_t kKindDevice = 6;
// `browser_type` of an article that the system opens instead of the article page.
constexpr int64_t kBrowserSystem = 2;
// The sub-page's list type that goes straight to the special landing page.
constexpr int64_t kSubpageStraightToList = 2;

std::string_view text(const std::optional<std::string>& value) {
  return value ? std::string_view(*value) : std::string_view();
}
int64_t integer(const std::optional<std::string>& value) {
  return kit::integerValue(text(value));
}

bool bothIdsEmpty(const PXMSlideShowListModel& m) {
  return text(m.cate_id()).empty() && text(m.item_id()).empty();
}
bool bothIdsBelowOne(const PXMSlideShowListModel& m) {
  return integer(m.cate_id()) < 1 && integer(m.item_id()) < 1;
}

// Whether the entry names no target item, by the screen's own test.
bool hasNoIds(Screen screen, const PXMSlideShowListModel& m) {
  switch (screen) {
    case Screen::HandPick:
      return bothIdsEmpty(m);
    case Screen::VideoHome:
    case Screen::VideoSubpage:
      return bothIdsBelowOne(m);
    case Screen::Games:
      return text(m.cate_id()).empty() || text(m.item_id()).empty();
  }
  return false;
}

Route page(Page p, const std::shared_ptr<PXMSlideShowListModel>& model) {
  return Route{p, model, 0, {}};
}

// The system opens the entry's post_url, when it has one that can be opened.
Route systemOpen(const PXMSlideShowListModel& m) {
  std::string url(text(m.post_url()));
  if (url.empty() || !kit::URLOpener::current()->canOpenURL(url)) return {};
  return Route{Page::OpenURL, nullptr, 0, url};
}

}  // namespace

Route route(Screen screen, const std::shared_ptr<PXMSlideShowListModel>& model, int64_t listType) {
  if (!model) return {};
  const PXMSlideShowListModel& m = *model;
  const bool noIds = hasNoIds(screen, m);

  // The special landing page for the entry: the games tab opens it at once; the other screens
  // only when both ids read below 1.
  int64_t landingType = listType;
  if (screen == Screen::HandPick) landingType = bothIdsEmpty(m) ? 2 : 1;
  if (screen == Screen::VideoHome) landingType = 2;
  auto fallback = [&]() -> Route {
    if (screen != Screen::Games && !bothIdsBelowOne(m)) return {};
    return Route{Page::SpecialLand, model, landingType, {}};
  };

  if (screen == Screen::Games) {
    if (noIds) return fallback();
    return integer(m.type()) == kKindGame ? page(Page::GameDetail, model) : Route{};
  }
  if (screen == Screen::VideoSubpage && listType == kSubpageStraightToList) return fallback();

  switch (integer(m.type())) {
    case kKindVideo:
      return noIds ? fallback() : page(Page::VideoDetail, model);
    case kKindArticle:
      if (integer(m.browser_type()) == kBrowserSystem) return systemOpen(m);
      return noIds ? fallback() : page(Page::Article, model);
    case kKindGame:
      return noIds ? fallback() : page(Page::GameDetail, model);
    case kKindLink:
      return systemOpen(m);
    case kKindDevice:
      // The sub-page has no rule of its own for devices.
      if (screen == Screen::VideoSubpage) return fallback();
      if (!text(m.cate_id()).empty() && !text(m.item_id()).empty())
        return page(Page::DeviceDetail, model);
      return page(Page::DeviceZone, nullptr);
    default:
      return fallback();
  }
}

bool openWithSystem(const Route& route) {
  if (route.page != Page::OpenURL || route.url.empty()) return false;
  auto opener = kit::URLOpener::current();
  return opener->canOpenURL(route.url) && opener->openURL(route.url);
}

const char* pageClassName(Page page) {
  switch (page) {
    case Page::VideoDetail:
      return "PXMVideoDetailController";
    case Page::Article:
      return "PXMChoseDeviceDetailController";
    case Page::GameDetail:
      return "PXMGameDetailController";
    case Page::DeviceDetail:
      return "RQVRDeviceDetailController";
    case Page::DeviceZone:
      return "RQDeviceViewController";
    case Page::SpecialLand:
      return "PXMSpecialLandController";
    case Page::None:
    case Page::OpenURL:
      break;
  }
  return "";
}

}  // namespace PXMSlideRouting
