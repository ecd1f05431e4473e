/*
 * Turns a notification payload into a tab switch and a pushed detail page. setTabBarViewController
 * stores the tab bar and passes the payload to analysisUserInfo, which selects the tab given by
 * aps.category and then has the page for skip_type built and pushed. Both steps act only while the
 * top screen is of a tab root's class, so a payload leaves a user reading a detail page where they
 * are. Pages come from the function table in pages(), which installPages has to fill beforehand,
 * as an empty entry yields no page.
 */
#include "shell/PXMPushManager.h"

#include <cstdlib>
#include <typeinfo>

#include <nlohmann/json.hpp>

#include "app/base/UIWindow+RQTopViewController.h"
#include "shell/UITabBarController+RQViewController.h"
#include "catalogue/PXMGameDetailController.h"
#include "catalogue/PXMSpecialLandController.h"
#include "catalogue/PXMVideoDetailController.h"
#include "community/PXMChoseDeviceDetailController.h"
#include "community/PXMShareListModel.h"
#include "kit/ui/Application.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/TabBarController.h"
#include "kit/ui/Window.h"
#include "records/PXMChoseDeviceModel.h"
#include "records/PXMGameAppModel.h"
#include "records/PXMMovieModel.h"
#include "records/PXMSlideShowListModel.h"
#include "records/RQDeviceModel.h"
#include "records/RQTopicBrandModel.h"
#include "records/RQTopicCustomModel.h"
#include "topics/RQBrandTemplateTwoViewController.h"
#include "topics/RQDeviceViewController.h"
#include "topics/RQTopicCustomViewController.h"
#include "topics/RQVRDeviceDetailController.h"

namespace {

// The integer value of a payload entry: numbers as they are, texts by their leading digits.
int64_t integerValue(const nlohmann::json* value) {
  // An absent entry, an array or an object gives 0, which is neither a tab number nor a skip_type
  // with a page.
  if (!value) return 0;
  // Tested before the general number case, because a detour through double would lose digits of
  // large integers. A fraction such as 2.9 is cut to 2 on the next line.
  if (value->is_number_integer()) return value->get<int64_t>();
  if (value->is_number()) return static_cast<int64_t>(value->get<double>());
  if (value->is_boolean()) return value->get<bool>() ? 1 : 0;
  if (value->is_string()) return std::strtoll(value->get<std::string>().c_str(), nullptr, 10);
  return 0;
}

// A JSON null counts as absent, and so does any key of a value that is not an object. The result
// points into `object` and must not outlive it.
const nlohmann::json* member(const nlohmann::json& object, const char* key) {
  if (!object.is_object()) return nullptr;
  auto it = object.find(key);
  return it == object.end() || it->is_null() ? nullptr : &*it;
}

// Whether every required field is present (an absent field ends the routing).
template <class... Fields>
bool present(const Fields&... fields) {
  // Only presence is asked for: a field holding an empty text still passes.
  return (fields.has_value() && ...);
}

}  // namespace

PXMPushManager& PXMPushManager::defaultPushManager() {
  static PXMPushManager manager;
  return manager;
}

// The table starts empty. Callers get a reference, so assigning an entry changes which page later
// payloads open.
PXMPushPages& PXMPushManager::pages() {
  static PXMPushPages table;
  return table;
}

// Binds each entry to the factory of its page. Running it again just overwrites the entries.
void PXMPushManager::installPages() {
  pages().videoDetail = [](std::shared_ptr<PXMMovieModel> model) -> PXMPushPages::Page {
    return PXMVideoDetailController::videoDetailVCWithModel(std::move(model));
  };
  pages().gameDetail = [](std::shared_ptr<PXMGameAppModel> model) -> PXMPushPages::Page {
    return PXMGameDetailController::gameDetailControllerWithModel(std::move(model));
  };
  pages().specialLand = [](std::shared_ptr<PXMSlideShowListModel> model,
                           int64_t type) -> PXMPushPages::Page {
    // The model is not moved into the factory, because its title is still read on the next line.
    auto page = PXMSpecialLandController::specialLandViewControllerWithModel(model);
    page->setTitle(model ? model->title().value_or("") : "");
    page->setType(type);
    return page;
  };
  pages().articleDetail = [](std::shared_ptr<PXMChoseDeviceModel> model) -> PXMPushPages::Page {
    return PXMChoseDeviceDetailController::choseDeviceDetailControllerWithModel(std::move(model));
  };
  pages().postDetail = [](std::shared_ptr<PXMShareListModel> model) -> PXMPushPages::Page {
    return PXMChoseDeviceDetailController::choseDeviceDetailControllerWithShareListModel(
        std::move(model));
  };
  pages().deviceZone = []() -> PXMPushPages::Page { return kit::make<RQDeviceViewController>(); };
  pages().deviceDetail = [](std::shared_ptr<RQDeviceModel> model,
                            std::optional<std::string> cateID) -> PXMPushPages::Page {
    return RQVRDeviceDetailController::deviceDetailVCWithModel(std::move(model), std::move(cateID));
  };
  pages().customTopic = [](std::shared_ptr<RQTopicCustomModel> model) -> PXMPushPages::Page {
    return RQTopicCustomViewController::customVCWithCustomModel(std::move(model));
  };
  pages().brandTemplateOne = [](std::shared_ptr<RQTopicBrandModel> model) -> PXMPushPages::Page {
    return RQTopicCustomViewController::brandOneVCWithBrandModel(std::move(model));
  };
  pages().brandTemplateTwo = [](std::shared_ptr<RQTopicBrandModel> model) -> PXMPushPages::Page {
    return RQBrandTemplateTwoViewController::BrandTemplateTwoViewControllerWithBrandModel(
        std::move(model));
  };
}

void PXMPushManager::setTabBarViewController(const std::shared_ptr<kit::TabBarController>& tabBar,
                                             const nlohmann::json& userInfo) {
  // Stored before the analysis, which gives up when there is no tab bar.
  mainViewController_ = tabBar;
  analysisUserInfo(userInfo);
}

void PXMPushManager::analysisUserInfo(const nlohmann::json& userInfo) {
  auto tabBar = mainViewController();
  if (userInfo.is_null() || !tabBar) return;
  const nlohmann::json* aps = member(userInfo, "aps");
  const int64_t category = aps ? integerValue(member(*aps, "category")) : 0;
  // The category counts from 1: with five tabs, 1 to 5 select one, while 0 (absent) or 6 leaves
  // the selection alone. The detail page is still tried in either case.
  if (category >= 1 && category <= static_cast<int64_t>(tabBar->viewControllers().size()))
    viewControllersSelectedIndex(category);
  // Comes after the tab switch, since it looks up the top screen afresh and pushes onto that
  // screen's stack.
  pushDetailViewControllerWithInfo(userInfo);
}

void PXMPushManager::viewControllersSelectedIndex(int64_t n) {
  auto tabBar = mainViewController();
  if (!tabBar) return;
  // Categories count from 1 and tab indexes from 0, so category 3 selects index 2.
  if (isTopViewController(topViewController())) tabBar->setSelectedIndex(static_cast<int>(n - 1));
}

// Compares classes, not objects: another instance of a tab root's class counts as a tab root too,
// even when it was pushed deeper in a stack.
bool PXMPushManager::isTopViewController(const kit::ViewController* controller) const {
  auto tabBar = mainViewController();
  if (!tabBar || !controller) return false;
  // Tab roots are not subclassed by the pages pushed over them, so the class test is an exact
  // one.
  for (size_t i = 0; i < tabBar->viewControllers().size(); ++i) {
    kit::ViewController* root =
        UITabBarController_RQViewController::getTabBarIndexRootVC(*tabBar, static_cast<long>(i));
    // The null test has to come first, as typeid on a dereferenced null pointer throws.
    if (root && typeid(*root) == typeid(*controller)) return true;
  }
  return false;
}

// The stack and the top screen are checked before the page is built, so no controller is made for
// a payload that cannot be shown now.
void PXMPushManager::pushDetailViewControllerWithInfo(const nlohmann::json& userInfo) {
  kit::ViewController* top = topViewController();
  if (!top) return;
  kit::NavigationController* navigation = top->navigationController();
  if (!navigation || !isTopViewController(top)) return;
  auto page = pageForPayload(userInfo);
  if (!page) return;
  // Set before the push, so that the page already carries it when it enters the stack.
  page->setHidesBottomBarWhenPushed(true);
  navigation->pushViewController(page, true);
}

// Each case with a model parses the whole payload into it, requires certain fields and checks that
// the table entry is filled. Any miss returns null, and the caller then pushes nothing.
std::shared_ptr<kit::ViewController> PXMPushManager::pageForPayload(
    const nlohmann::json& userInfo) {
  if (!userInfo.is_object()) return nullptr;
  const PXMPushPages& table = pages();
  // A missing or unreadable skip_type gives 0 and ends in the default case; the text "2" and the
  // number 2 route alike.
  switch (integerValue(member(userInfo, "skip_type"))) {
    case 1: {
      auto model = PXMMovieModel::fromJson(userInfo);
      if (!model || !present(model->cate_id(), model->video_id()) || !table.videoDetail)
        return nullptr;
      return table.videoDetail(model);
    }
    case 2: {
      auto model = PXMGameAppModel::fromJson(userInfo);
      if (!model || !present(model->cate_id(), model->app_id()) || !table.gameDetail)
        return nullptr;
      return table.gameDetail(model);
    }
    case 3: {
      auto model = PXMChoseDeviceModel::fromJson(userInfo);
      if (!model ||
          !present(model->img_url(), model->title(), model->post_url(), model->cate_id(),
                   model->post_id()) ||
          !table.articleDetail)
        return nullptr;
      return table.articleDetail(model);
    }
    case 4: {
      auto model = PXMShareListModel::fromJson(userInfo);
      if (!model) return nullptr;
      const nlohmann::json* image = member(userInfo, "img_url");
      // The payload's own img_url fills in only where the model has none or an empty one. This
      // must precede the presence check below, which requires the field.
      if (image && image->is_string() && (!model->img_url() || model->img_url()->empty()))
        model->setImg_url(image->get<std::string>());
      if (!present(model->img_url(), model->title(), model->post_id(), model->post_url(),
                   model->cate_id()) ||
          !table.postDetail)
        return nullptr;
      return table.postDetail(model);
    }
    case 5: {
      auto model = RQTopicCustomModel::fromJson(userInfo);
      if (!model || !present(model->topic_id(), model->topic_name()) || !table.customTopic)
        return nullptr;
      return table.customTopic(model);
    }
    case 6: {
      auto model = RQTopicBrandModel::fromJson(userInfo);
      if (!model || !present(model->brand_name(), model->topic_id(), model->template_type()))
        return nullptr;
      // The template type arrives as text: "1" and "2" each have a page, and any other value, such
      // as "3" or "abc" (read as 0), opens none.
      const int64_t kind = std::strtoll(model->template_type()->c_str(), nullptr, 10);
      if (kind == 1 && table.brandTemplateOne) return table.brandTemplateOne(model);
      if (kind == 2 && table.brandTemplateTwo) return table.brandTemplateTwo(model);
      return nullptr;
    }
    case 7: {
      auto model = PXMSlideShowListModel::fromJson(userInfo);
      // Read from the payload itself and passed beside the model. It must be present, but a text
      // without leading digits still passes, as type 0.
      const nlohmann::json* specialType = member(userInfo, "special_type");
      if (!model || !present(model->id(), model->type(), model->title()) || !specialType ||
          !table.specialLand)
        return nullptr;
      return table.specialLand(model, integerValue(specialType));
    }
    case 8:
      // This page takes no model, so no payload field besides skip_type is needed.
      return table.deviceZone ? table.deviceZone() : nullptr;
    case 9: {
      auto model = RQDeviceModel::fromJson(userInfo);
      if (!model ||
          !present(model->device_id(), model->device_name(), model->cate_id(), model->url()) ||
          !table.deviceDetail)
        return nullptr;
      // The category is required above but travels inside the model; the separate cateID argument
      // stays empty.
      return table.deviceDetail(model, std::nullopt);
    }
    default:
      return nullptr;
  }
}

// Without a delegate or a window the result is null, which the callers take as no tab root on top.
// The raw pointer does not keep the screen alive, so it is fetched anew for each use rather than
// stored.
kit::ViewController* PXMPushManager::topViewController() {
  kit::ApplicationDelegate* delegate = kit::Application::shared().delegate();
  auto window = delegate ? delegate->window() : nullptr;
  return window ? UIWindow_RQTopViewController::topViewController(*window) : nullptr;
}
