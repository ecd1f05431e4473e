#include "app/base/PXMBaseViewAndNavController.h"

#include <cassert>
#include <optional>
#include <utility>
#include <vector>

#include "app/base/PXMBaseNavigationController.h"
#include "app/base/PXMScreenRegistry.h"
#include "app/base/UINavigationBar+Extension.h"
#include "util/CoBaseUtils.h"
#include "util/PXMFont.h"
#include "util/PXMSwitchTool.h"
#include "kit/core/NotificationCenter.h"
#include "kit/render/Font.h"
#include "kit/render/Image.h"
#include "kit/render/Text.h"
#include "kit/ui/Application.h"
#include "kit/ui/Button.h"
#include "kit/ui/Label.h"
#include "kit/ui/NavigationBar.h"
#include "kit/ui/NavigationController.h"
#include "kit/widgets/PopupMenu.h"
#include "kit/ui/View.h"
#include "kit/ui/Window.h"

namespace {

const kit::Color kScreenGrey = kit::Color::rgb(239, 239, 239);
const kit::Color kLeftTitleGrey = kit::Color::rgb(84, 84, 84);

// The right-hand row: 28-point buttons every 44 points, pulled 4 points towards the edge.
constexpr double kRowButtonSide = 28;
constexpr double kRowButtonPitch = 44;
constexpr double kRowEdgeSpace = -4;

constexpr const char* kMenuFontName = "HelveticaNeue";
constexpr double kMenuFontSize = 15;

// The menu rows: title, image and the screen each opens.
struct MenuRow {
  const char* title;
  const char* imageName;
  const char* screenName;
};
constexpr MenuRow kMenuRows[] = {
    {PXMBaseViewAndNavController::kMenuHistoryTitle, "history", PXMScreenNames::kMovieHistory},
    {PXMBaseViewAndNavController::kMenuEnshrineTitle, "enshrine_gray", PXMScreenNames::kEnshrine},
    {PXMBaseViewAndNavController::kMenuCacheTitle, "down_cache", PXMScreenNames::kCache},
    {PXMBaseViewAndNavController::kMenuLocalVideoTitle, "localVideo", PXMScreenNames::kLocalVideo},
};

// The window the application shows: its delegate's, else the key window.
kit::Window* applicationWindow() {
  kit::Application& app = kit::Application::shared();
  if (kit::ApplicationDelegate* delegate = app.delegate())
    if (auto window = delegate->window()) return window.get();
  return app.keyWindow();
}

}  // namespace

PXMBaseViewAndNavController::PXMBaseViewAndNavController() = default;

PXMBaseViewAndNavController::PXMBaseViewAndNavController(const std::string& title,
                                                         const std::string& toolBarImageName,
                                                         const std::string& selectedImageName) {
  kit::TabBarItem& item = tabBarItem();
  item.setTitle(title);
  item.setImage(kit::Image::named(toolBarImageName));
  item.setSelectedImage(kit::Image::named(selectedImageName));
}

PXMBaseViewAndNavController::~PXMBaseViewAndNavController() {
  if (cleanCacheObservation_)
    kit::NotificationCenter::defaultCenter().removeObserver(cleanCacheObservation_);
}

void PXMBaseViewAndNavController::viewDidLoad() {
  kit::ViewController::viewDidLoad();
  view()->setBackgroundColor(kScreenGrey);
  configNavBarWithHanmburger(true);
  // Held for the screen's life (tab roots are rebuilt when the root changes) and removed with
  // it; the owner also keeps a late notification from reaching a screen being destroyed.
  if (!cleanCacheObservation_) {
    kit::Weak<PXMBaseViewAndNavController> weak(this);
    cleanCacheObservation_ = kit::NotificationCenter::defaultCenter().addObserver(
        this, kPXMCleanCacheNotifacation, nullptr, [weak](const kit::Notification&) {
          if (PXMBaseViewAndNavController* self = weak.get()) self->cleanCacheReloadData();
        });
  }
}

void PXMBaseViewAndNavController::viewWillAppear(bool animated) {
  kit::ViewController::viewWillAppear(animated);
  kit::NavigationController* nav = navigationController();
  if (!nav) return;
  nav->setNavigationBarHidden(false, true);
  kit::NavigationBar& bar = nav->navigationBar();
  UINavigationBar_Extension::setEt_bootomLineColor(bar, kit::Color::clear());
  // The frosted bar: no picture, translucent, and the bar's own colour, which a page pushed
  // over this one may have made clear (the fly screen's see-through bar).
  bar.setBackgroundImage(nullptr, kit::BarMetrics::Default);
  bar.setBarTintColor(std::nullopt);
  bar.setTranslucent(true);
}

// --- Left item ---

void PXMBaseViewAndNavController::setNavigationLeftItemName(const std::string& title) {
  auto button = kit::Button::create();
  button->setFrame({0, 0, 50, 44});
  button->setContentHorizontalAlignment(kit::ContentHorizontalAlignment::Left);
  // The icon's own left margin is trimmed so the title lines up with the bar's content; the
  // larger phone's wider bar margin takes more.
  const double shift = CoBaseUtils::isiPhone6Plus() ? -14 : -11;
  button->setImageEdgeInsets({0, shift, 0, 0});
  button->setTitleEdgeInsets({0, shift, 0, 0});
  button->setImage(kit::Image::named(kTitleIconImageName), kit::ControlState::Normal);
  button->setAdjustsImageWhenHighlighted(false);
  button->setTitle(title, kit::ControlState::Normal);
  kit::TextAttributes attributes;
  attributes.foregroundColor = kLeftTitleGrey;
  attributes.font = PXMFont::shareFont().navigationLeftTitleFont();
  button->setAttributedTitle(kit::AttributedString(title, attributes), kit::ControlState::Normal);
  button->titleLabel()->setTextAlignment(kit::TextAlignment::Left);
  button->setEnabled(false);
  button->setHighlighted(false);
  navigationItem().setLeftBarButtonItem(kit::BarButtonItem::withCustomView(button));
}

void PXMBaseViewAndNavController::setNavigationLeftItemImage() {
  setNavigationLeftItmeImage(kLogoImageName);
}

void PXMBaseViewAndNavController::setNavigationLeftItmeImage(const std::string& imageName) {
  std::shared_ptr<kit::Image> image = kit::Image::named(imageName);
  auto button = kit::Button::create();
  kit::Size size = image ? image->size() : kit::Size{};
  button->setFrame({0, 0, size.width, size.height});
  button->setImage(image, kit::ControlState::Normal);
  button->setImageEdgeInsets({0, -10, 0, 10});
  button->setAdjustsImageWhenHighlighted(false);
  navigationItem().setLeftBarButtonItem(kit::BarButtonItem::withCustomView(button));
}

void PXMBaseViewAndNavController::clearNavigationLeftItem() {
  navigationItem().setLeftBarButtonItem(nullptr);
}

// --- Right button row ---

void PXMBaseViewAndNavController::removeRightHanmburger() {
  configNavBarWithHanmburger(false);
}

void PXMBaseViewAndNavController::configNavBarWithHanmburger(bool withHanmburger) {
  // The fly-screen button has its place in the row because the fly-screen switch is always
  // on; the layout below counts on it.
  assert(PXMSwitchTool::isFlyScreenOpen());
  const int count = withHanmburger ? 3 : 1;
  auto row = std::make_shared<kit::View>(kit::Rect{
      0, 0, count * kRowButtonPitch - (kRowButtonPitch - kRowButtonSide), kRowButtonSide});
  row->setBackgroundColor(kit::Color::clear());
  for (int i = 0; i < count; ++i) {
    auto button = kit::Button::create();
    button->setFrame({i * kRowButtonPitch, 0, kRowButtonSide, kRowButtonSide});
    switch (i) {
      case 0:
        configSearchBtn(*button);
        break;
      case 1:
        configFlyScreenBtn(*button);
        break;
      default:
        configHanmburgerBtn(*button);
        break;
    }
    row->addSubview(button);
  }
  rightButtonRow_ = row;
  navigationItem().setRightBarButtonItems(
      {kit::BarButtonItem::fixedSpace(kRowEdgeSpace), kit::BarButtonItem::withCustomView(row)});
}

void PXMBaseViewAndNavController::configSearchBtn(kit::Button& button) {
  button.setImage(kit::Image::named(kSearchImageName), kit::ControlState::Normal);
  button.addTarget(this, &PXMBaseViewAndNavController::handleClickSearch,
                   kit::ControlEvent::TouchUpInside);
}

void PXMBaseViewAndNavController::configFlyScreenBtn(kit::Button& button) {
  button.setImage(kit::Image::named(kFlyScreenImageName), kit::ControlState::Normal);
  button.addTarget(this, &PXMBaseViewAndNavController::flyScreen, kit::ControlEvent::TouchUpInside);
}

void PXMBaseViewAndNavController::configHanmburgerBtn(kit::Button& button) {
  button.setImage(kit::Image::named(kHanmburgerImageName), kit::ControlState::Normal);
  button.addTarget(this, &PXMBaseViewAndNavController::hamburger, kit::ControlEvent::TouchUpInside);
}

// --- Actions ---

void PXMBaseViewAndNavController::handleClickSearch(kit::Button*) {
  PXMScreenArgs args;
  args.values[kScreenArgIsDismiss] = true;
  std::shared_ptr<kit::ViewController> search =
      PXMScreenRegistry::shared().make(PXMScreenNames::kSearch, args);
  if (!search) return;
  search->setHidesBottomBarWhenPushed(true);
  presentViewController(std::make_shared<PXMBaseNavigationController>(search), true);
}

void PXMBaseViewAndNavController::flyScreen(kit::Button*) {
  pushHidingTabBar(PXMScreenRegistry::shared().make(PXMScreenNames::kFlyScreen));
}

void PXMBaseViewAndNavController::hamburger(kit::Button*) {
  std::vector<std::shared_ptr<kit::PopupMenuItem>> items;
  for (const MenuRow& row : kMenuRows)
    items.push_back(kit::PopupMenuItem::menuItem(row.title, kit::Image::named(row.imageName), this,
                                                 &PXMBaseViewAndNavController::respondOfMenu));

  std::optional<kit::Font> font = kit::Font::named(kMenuFontName, kMenuFontSize);
  kit::PopupMenu::setTitleFont(font ? *font : kit::Font::systemFont(kMenuFontSize));

  kit::Window* window = applicationWindow();
  kit::ViewController* root = window ? window->rootViewController().get() : nullptr;
  if (!root) return;

  double barWidth = view()->bounds().width();
  double barHeight = kit::NavigationController::kBarHeight;
  if (kit::NavigationController* nav = navigationController()) {
    barWidth = nav->navigationBar().bounds().width();
    barHeight = nav->navigationBar().bounds().height();
  }
  const kit::Rect anchor{barWidth - 44,
                         (barHeight + kit::NavigationController::statusBarHeight()) * 0.3, 44, 44};

  kit::PopupMenuOptions options;
  options.arrowSize = 9;
  options.horizontalMargin = 12;
  options.verticalMargin = 10;
  options.itemSpacing = 25;
  options.cornerRadius = 3;
  options.dimBackground = true;
  options.menuShadow = false;
  options.separatorLines = true;
  options.separatorInsets = false;
  options.textColor = kit::Color(0, 0, 0, 1);
  options.menuBackgroundColor = kit::Color(1, 1, 1, 1);
  kit::PopupMenu::showMenuInView(root->view().get(), anchor, std::move(items), options);
}

void PXMBaseViewAndNavController::respondOfMenu(kit::PopupMenuItem* item) {
  if (!item) return;
  for (const MenuRow& row : kMenuRows) {
    if (item->title() == row.title) {
      pushHidingTabBar(PXMScreenRegistry::shared().make(row.screenName));
      return;
    }
  }
}

void PXMBaseViewAndNavController::pushHidingTabBar(
    const std::shared_ptr<kit::ViewController>& screen) {
  if (!screen) return;
  screen->setHidesBottomBarWhenPushed(true);
  if (kit::NavigationController* nav = navigationController())
    nav->pushViewController(screen, true);
}
