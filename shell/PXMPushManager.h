#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json_fwd.hpp>

namespace kit {
class TabBarController;
class ViewController;
}  // namespace kit

class PXMMovieModel;
class PXMGameAppModel;
class PXMChoseDeviceModel;
class PXMShareListModel;
class RQTopicCustomModel;
class RQTopicBrandModel;
class PXMSlideShowListModel;
class RQDeviceModel;

// The pages a notification opens, one factory per kind of page ("skip_type"). Each page's
// library fills its slot at start-up; an empty slot opens nothing.
struct PXMPushPages {
  using Page = std::shared_ptr<kit::ViewController>;
  std::function<Page(std::shared_ptr<PXMMovieModel>)> videoDetail;           // 1
  std::function<Page(std::shared_ptr<PXMGameAppModel>)> gameDetail;          // 2
  std::function<Page(std::shared_ptr<PXMChoseDeviceModel>)> articleDetail;   // 3
  std::function<Page(std::shared_ptr<PXMShareListModel>)> postDetail;        // 4
  std::function<Page(std::shared_ptr<RQTopicCustomModel>)> customTopic;      // 5
  std::function<Page(std::shared_ptr<RQTopicBrandModel>)> brandTemplateOne;  // 6, template 1
  std::function<Page(std::shared_ptr<RQTopicBrandModel>)> brandTemplateTwo;  // 6, template 2
  // 7: the special landing page, then its show type set to `type`.
  std::function<Page(std::shared_ptr<PXMSlideShowListModel>, int64_t type)> specialLand;
  std::function<Page()> deviceZone;  // 8
  // 9: with no category id the page takes the record's own.
  std::function<Page(std::shared_ptr<RQDeviceModel>, std::optional<std::string> cateID)>
      deviceDetail;
};

// Routes a notification the user opened: "aps" → "category" selects a tab (1-based) and
// "skip_type" with the page's fields at the payload's top level opens a page on the top
// screen's navigation stack, bottom bar hidden. It acts only while the user is at the first
// screen of a tab; every missing piece ends the routing silently. Main thread only.
class PXMPushManager {
 public:
  static PXMPushManager& defaultPushManager();
  // The page factories by kind of page.
  static PXMPushPages& pages();
  // Fills the slots of the pages that are built (the video and game detail pages, the special
  // landing page, the article and post page, the device zone and the device detail page, the
  // custom topic page and both brand pages); main
  // calls it at start-up.
  static void installPages();

  // Keeps `tabBar` (weakly) and routes `userInfo`.
  void setTabBarViewController(const std::shared_ptr<kit::TabBarController>& tabBar,
                               const nlohmann::json& userInfo);
  void analysisUserInfo(const nlohmann::json& userInfo);
  // Selects tab n − 1 when the user is at a tab's first screen.
  void viewControllersSelectedIndex(int64_t n);
  // Whether some tab's first screen is of the controller's class.
  bool isTopViewController(const kit::ViewController* controller) const;
  void pushDetailViewControllerWithInfo(const nlohmann::json& userInfo);

  std::shared_ptr<kit::TabBarController> mainViewController() const {
    return mainViewController_.lock();
  }

  // The page the payload names, or null when it names none or lacks a required field.
  static std::shared_ptr<kit::ViewController> pageForPayload(const nlohmann::json& userInfo);

 private:
  PXMPushManager() = default;
  // The top controller of the application delegate's window.
  static kit::ViewController* topViewController();

  std::weak_ptr<kit::TabBarController> mainViewController_;
};
