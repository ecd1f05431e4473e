#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "app/base/PXMBaseControllerProtocol.h"
#include "kit/ui/ViewController.h"

namespace kit {
class Button;
class PopupMenuItem;
class View;
}  // namespace kit

// Posted when the shared cache has been emptied (after a playback error, or from the
// settings); tab roots reload in cleanCacheReloadData.
inline constexpr const char* kPXMCleanCacheNotifacation = "PXMCleanCacheNotifacation";

// The base of the screens at the root of a tab: it makes the tab bar item from a title and two
// bundle image names, paints the root's navigation bar plainly, and puts the app's global
// buttons into the bar: a logo or a title on the left (each tab chooses), and on the right
// search, fly screen and a menu that leads to the history, favourites, download cache and
// local videos. The screens these open belong to higher layers and are made through
// PXMScreenRegistry. Portrait only.
class PXMBaseViewAndNavController : public kit::ViewController, public PXMBaseControllerProtocol {
 public:
  // Titles of the menu rows, in their order.
  static constexpr const char* kMenuHistoryTitle = "观看历史";
  static constexpr const char* kMenuEnshrineTitle = "我的收藏";
  static constexpr const char* kMenuCacheTitle = "我的缓存";
  static constexpr const char* kMenuLocalVideoTitle = "本地视频";

  // Bundle images of the bar.
  static constexpr const char* kSearchImageName = "title_search";
  static constexpr const char* kFlyScreenImageName = "title_airplay";
  static constexpr const char* kHanmburgerImageName = "title_list";
  static constexpr const char* kLogoImageName = "title_logo";
  static constexpr const char* kTitleIconImageName = "video_icon_title";

  // The tab bar item gets `title`, the image named `toolBarImageName` and the selected image
  // named `selectedImageName`.
  PXMBaseViewAndNavController(const std::string& title, const std::string& toolBarImageName,
                              const std::string& selectedImageName);
  PXMBaseViewAndNavController();
  ~PXMBaseViewAndNavController() override;

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;

  // --- Left item ---
  // A disabled button with the title icon and `title` (it only shows).
  void setNavigationLeftItemName(const std::string& title);
  // The logo "title_logo" by default.
  virtual void setNavigationLeftItemImage();
  // A button of the image's own size showing the image; no action.
  void setNavigationLeftItmeImage(const std::string& imageName);
  void clearNavigationLeftItem();

  // --- Right button row ---
  // Keeps the search button only.
  void removeRightHanmburger();
  // Rebuilds the row: search, fly screen and menu, or search alone. Buttons are 28 points
  // square, 16 apart, in a container as wide as the buttons reach.
  void configNavBarWithHanmburger(bool withHanmburger);
  void configSearchBtn(kit::Button& button);
  void configFlyScreenBtn(kit::Button& button);
  void configHanmburgerBtn(kit::Button& button);
  // The container of the row (the right item's custom view); null before viewDidLoad.
  const std::shared_ptr<kit::View>& rightButtonRow() const { return rightButtonRow_; }

  // --- Actions ---
  // Presents the search screen in a navigation container of its own; its back button
  // dismisses it.
  void handleClickSearch(kit::Button* button);
  // Pushes the fly-screen discovery screen with the tab bar hidden.
  void flyScreen(kit::Button* button);
  // Opens the pop-up menu over the application window's root screen.
  void hamburger(kit::Button* button);
  // Pushes the screen of the row whose title the item has, with the tab bar hidden; any other
  // title opens nothing.
  void respondOfMenu(kit::PopupMenuItem* item);
  // Called for "PXMCleanCacheNotifacation"; tabs that show cached data reload here.
  virtual void cleanCacheReloadData() {}

  // --- Declared for subclasses ---
  const std::shared_ptr<kit::ViewController>& contentController() const {
    return contentController_;
  }
  void setContentController(std::shared_ptr<kit::ViewController> controller) {
    contentController_ = std::move(controller);
  }
  const std::shared_ptr<kit::Button>& leftButton() const { return leftButton_; }
  void setLeftButton(std::shared_ptr<kit::Button> button) { leftButton_ = std::move(button); }
  const std::shared_ptr<kit::View>& lineView() const { return lineView_; }
  void setLineView(std::shared_ptr<kit::View> view) { lineView_ = std::move(view); }
  bool isHidden() const { return isHidden_; }
  void setIsHidden(bool hidden) { isHidden_ = hidden; }

  kit::StatusBarStyle preferredStatusBarStyle() const override {
    return kit::StatusBarStyle::Default;
  }
  unsigned supportedInterfaceOrientations() const override {
    return kit::InterfaceOrientationMask::Portrait;
  }
  kit::InterfaceOrientation preferredInterfaceOrientationForPresentation() const override {
    return kit::InterfaceOrientation::Portrait;
  }
  bool shouldAutorotate() const override { return false; }
  bool prefersStatusBarHidden() const override { return false; }

 private:
  // Pushes `screen` on this screen's stack with the tab bar hidden; nothing for null.
  void pushHidingTabBar(const std::shared_ptr<kit::ViewController>& screen);

  std::shared_ptr<kit::ViewController> contentController_;
  std::shared_ptr<kit::Button> leftButton_;
  std::shared_ptr<kit::View> lineView_;
  bool isHidden_ = false;
  std::shared_ptr<kit::View> rightButtonRow_;
  uint64_t cleanCacheObservation_ = 0;
};
