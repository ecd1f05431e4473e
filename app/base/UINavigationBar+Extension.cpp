#include "app/base/UINavigationBar+Extension.h"

#include <mutex>

#include "kit/render/Image.h"
#include "kit/ui/NavigationBar.h"
#include "kit/ui/Screen.h"
#include "kit/ui/View.h"

namespace UINavigationBar_Extension {

namespace {

// Keys of the values kept on each bar.
char kBackGroundView;
char kStatusBackView;
char kBottomLineView;
char kBackGroundColor;
char kBackGroundImage;
char kStatusBarBackColor;
char kStatusBarAndNavBarColor;
char kStatusBarAndNavBarImage;
char kBottomLineColor;

template <class T>
T stored(kit::NavigationBar& bar, const char* key) {
  if (std::any* value = bar.associatedObject(key))
    if (auto* typed = std::any_cast<T>(value)) return *typed;
  return T{};
}

template <class T>
void store(kit::NavigationBar& bar, const char* key, T value) {
  bar.setAssociatedObject(key, std::any(std::move(value)));
}

std::shared_ptr<kit::View> makeClearView(const kit::Rect& frame) {
  auto view = std::make_shared<kit::View>(frame);
  view->setUserInteractionEnabled(false);
  view->setBackgroundColor(kit::Color::clear());
  return view;
}

std::optional<kit::Color> patternOf(const std::shared_ptr<const kit::Image>& image) {
  if (!image) return kit::Color::clear();
  return kit::Color::patternImage(image);
}

}  // namespace

void load() {
  static std::once_flag once;
  std::call_once(once, [] { kit::NavigationBar::addLayoutHook([](kit::NavigationBar& bar) { updateFrame(bar); }); });
}

void updateFrame(kit::NavigationBar& bar) {
  kit::Rect bounds = bar.bounds();
  auto background = backGroundView(bar);
  if (!background) {
    background = makeClearView(bounds);
    bar.insertSubview(background, 0);
    setBackGroundView(bar, background);
  } else if (background->bounds().height() <= 1) {
    background->setFrame(bounds);
  }

  auto strip = statusBackView(bar);
  if (!strip) {
    strip = makeClearView(kit::Rect{0, -20, kit::Screen::main().bounds().width(), 20});
    bar.insertSubview(strip, 0);
    setStatusBackView(bar, strip);
  } else if (strip->bounds().height() <= 1) {
    strip->setFrame(kit::Rect{0, -20, bounds.width(), 20});
  }

  if (!et_bootomLineView(bar)) {
    auto line = makeClearView(kit::Rect{0, bounds.height(), bounds.width(), 0.5});
    bar.insertSubviewAbove(line, background.get());
    setEt_bootomLineView(bar, line);
  }
}

void setEt_backGroundColor(kit::NavigationBar& bar, std::optional<kit::Color> color) {
  if (auto view = backGroundView(bar)) view->setBackgroundColor(color.value_or(kit::Color::clear()));
  store(bar, &kBackGroundColor, color);
}

void setEt_backGroundImage(kit::NavigationBar& bar, std::shared_ptr<const kit::Image> image) {
  if (auto view = backGroundView(bar)) view->setBackgroundColor(patternOf(image));
  store(bar, &kBackGroundImage, image);
}

void setEt_statusBarBackColor(kit::NavigationBar& bar, std::optional<kit::Color> color) {
  if (auto view = statusBackView(bar)) view->setBackgroundColor(color.value_or(kit::Color::clear()));
  store(bar, &kStatusBarBackColor, color);
}

void setEt_statusBarAndNavBarColor(kit::NavigationBar& bar, std::optional<kit::Color> color) {
  kit::Color c = color.value_or(kit::Color::clear());
  if (auto view = statusBackView(bar)) view->setBackgroundColor(c);
  if (auto view = backGroundView(bar)) view->setBackgroundColor(c);
  store(bar, &kStatusBarAndNavBarColor, color);
}

void setEt_statusBarAndNavBarImage(kit::NavigationBar& bar, std::shared_ptr<const kit::Image> image) {
  auto c = patternOf(image);
  if (auto view = statusBackView(bar)) view->setBackgroundColor(c);
  if (auto view = backGroundView(bar)) view->setBackgroundColor(c);
  store(bar, &kStatusBarAndNavBarImage, image);
}

void setEt_bootomLineColor(kit::NavigationBar& bar, std::optional<kit::Color> color) {
  if (auto view = et_bootomLineView(bar)) view->setBackgroundColor(color);
  store(bar, &kBottomLineColor, color);
}

void setTitleTextColor(kit::NavigationBar& bar, const kit::Color& color, const kit::Font& font) {
  kit::BarTextAttributes attributes;
  attributes.font = font;
  attributes.foregroundColor = color;
  bar.setTitleTextAttributes(attributes);
}

std::shared_ptr<kit::View> backGroundView(kit::NavigationBar& bar) {
  return stored<std::shared_ptr<kit::View>>(bar, &kBackGroundView);
}
void setBackGroundView(kit::NavigationBar& bar, std::shared_ptr<kit::View> view) {
  store(bar, &kBackGroundView, std::move(view));
}
std::shared_ptr<kit::View> statusBackView(kit::NavigationBar& bar) {
  return stored<std::shared_ptr<kit::View>>(bar, &kStatusBackView);
}
void setStatusBackView(kit::NavigationBar& bar, std::shared_ptr<kit::View> view) {
  store(bar, &kStatusBackView, std::move(view));
}
std::shared_ptr<kit::View> et_bootomLineView(kit::NavigationBar& bar) {
  return stored<std::shared_ptr<kit::View>>(bar, &kBottomLineView);
}
void setEt_bootomLineView(kit::NavigationBar& bar, std::shared_ptr<kit::View> view) {
  store(bar, &kBottomLineView, std::move(view));
}

std::optional<kit::Color> et_backGroundColor(kit::NavigationBar& bar) {
  return stored<std::optional<kit::Color>>(bar, &kBackGroundColor);
}
std::shared_ptr<const kit::Image> et_backGroundImage(kit::NavigationBar& bar) {
  return stored<std::shared_ptr<const kit::Image>>(bar, &kBackGroundImage);
}
std::optional<kit::Color> et_statusBarBackColor(kit::NavigationBar& bar) {
  return stored<std::optional<kit::Color>>(bar, &kStatusBarBackColor);
}
std::optional<kit::Color> et_statusBarAndNavBarColor(kit::NavigationBar& bar) {
  return stored<std::optional<kit::Color>>(bar, &kStatusBarAndNavBarColor);
}
std::shared_ptr<const kit::Image> et_statusBarAndNavBarImage(kit::NavigationBar& bar) {
  return stored<std::shared_ptr<const kit::Image>>(bar, &kStatusBarAndNavBarImage);
}
std::optional<kit::Color> et_bootomLineColor(kit::NavigationBar& bar) {
  return stored<std::optional<kit::Color>>(bar, &kBottomLineColor);
}

}  // namespace UINavigationBar_Extension
