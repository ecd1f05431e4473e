#include "kit/ui/Toolbar.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "kit/render/Image.h"
#include "kit/testing/Snapshot.h"
#include "kit/testing/UiTest.h"
#include "kit/ui/Button.h"
#include "kit/ui/Label.h"
#include "kit/ui/ViewController.h"

namespace kit {
namespace {

using testing::UiTest;

std::shared_ptr<BarButtonItem> flexible() {
  return BarButtonItem::systemItem(BarButtonSystemItem::FlexibleSpace);
}

bool near(const Color& a, const Color& b, double tolerance = 0.03) {
  return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance &&
         std::abs(a.b - b.b) <= tolerance;
}

class ToolbarTest : public UiTest {
 protected:
  // A 375-point bar at the bottom of a shown screen.
  std::shared_ptr<Toolbar> showBar() {
    auto screen = std::make_shared<ViewController>();
    window_->setRootViewController(screen);
    window_->makeKeyAndVisible();
    auto bar = std::make_shared<Toolbar>(Rect{0, 667 - Toolbar::kHeight, 375, Toolbar::kHeight});
    screen->view()->addSubview(bar);
    bar->layoutIfNeeded();
    return bar;
  }
};

// Items run from the left margin; fixed spaces push the next item by their width, flexible
// spaces share the room that is left (one pins the next item to the right margin).
TEST_F(ToolbarTest, ItemsAreLaidOutAroundTheirSpaces) {
  auto a = BarButtonItem::withTitle("上一页");
  auto b = BarButtonItem::withTitle("下一页");
  auto c = BarButtonItem::withTitle("刷新");
  auto bar = showBar();
  auto width = [&](const std::shared_ptr<BarButtonItem>& item) {
    return bar->viewForItem(item.get())->frame().width();
  };
  const double m = 16, gap = Toolbar::kItemSpacing;
  struct Case {
    const char* name;
    std::vector<std::shared_ptr<BarButtonItem>> items;
    // Expected left edges of a, b (and c when present), from the widths the bar gave them.
    std::function<std::vector<double>()> expected;
  } cases[] = {
      {"packed",
       {a, b},
       [&] {
         return std::vector<double>{m, m + width(a) + gap};
       }},
      {"fixed space",
       {BarButtonItem::fixedSpace(30), a, b},
       [&] {
         return std::vector<double>{m + 30 + gap, m + 30 + gap + width(a) + gap};
       }},
      {"one flexible space",
       {a, flexible(), b},
       [&] {
         return std::vector<double>{m, 375 - m - width(b)};
       }},
      {"two flexible spaces centre the middle item",
       {a, flexible(), c, flexible(), b},
       [&] {
         return std::vector<double>{m, 375 - m - width(b), std::round((375 - width(c)) / 2)};
       }},
  };
  for (auto& k : cases) {
    SCOPED_TRACE(k.name);
    bar->setItems(k.items);
    bar->layoutIfNeeded();
    std::vector<double> xs = {bar->viewForItem(a.get())->frame().x(),
                              bar->viewForItem(b.get())->frame().x()};
    if (View* v = bar->viewForItem(c.get())) xs.push_back(v->frame().x());
    auto want = k.expected();
    ASSERT_EQ(xs.size(), want.size());
    for (size_t i = 0; i < xs.size(); ++i) EXPECT_NEAR(xs[i], want[i], 1) << "item " << i;
    for (auto& item : k.items) {
      if (View* v = bar->viewForItem(item.get())) {
        EXPECT_EQ(v->frame().height(), Toolbar::kHeight);
      }
    }
  }
}

// A tap on an item's button runs its action; a disabled item's does not; a renamed item shows
// its new title at once.
TEST_F(ToolbarTest, ItemsAreTappableAndFollowTheirChanges) {
  auto bar = showBar();
  int taps = 0;
  auto item = BarButtonItem::withTitle("分享");
  item->setAction([&](BarButtonItem*) { ++taps; });
  bar->setItems({flexible(), item});
  bar->layoutIfNeeded();
  ASSERT_TRUE(driver().tapText("分享"));
  EXPECT_EQ(taps, 1);

  item->setTitle("转发");
  bar->layoutIfNeeded();
  EXPECT_FALSE(driver().containsText("分享"));
  item->setEnabled(false);
  bar->layoutIfNeeded();
  driver().tapText("转发");
  EXPECT_EQ(taps, 1);
}

// The process-wide default (set once at start-up) reaches every toolbar as it enters a
// window: the background image and the tint of its buttons; an item's own tint still wins.
TEST_F(ToolbarTest, AppearanceDefaultPaintsEveryToolbar) {
  auto background = Image::named("white_nav_color");
  ASSERT_TRUE(background);
  int id = View::addAppearance<Toolbar>([background](Toolbar& bar) {
    bar.setBackgroundImage(background, BarPosition::Any, BarMetrics::Default);
    bar.setTintColor(Color::whiteColor());
  });
  auto plain = BarButtonItem::withTitle("完成");
  auto red = BarButtonItem::withTitle("删除");
  red->setTintColor(Color::rgb(255, 0, 0));
  auto bar = std::make_shared<Toolbar>(Rect{0, 0, 375, Toolbar::kHeight});
  bar->setItems({plain, flexible(), red});
  EXPECT_EQ(bar->backgroundImage(), nullptr);  // not yet in a window
  auto shown = showBar();
  window_->rootViewController()->view()->addSubview(bar);
  View::removeAppearanceHook(id);

  EXPECT_EQ(bar->backgroundImage(BarPosition::Any), background);
  EXPECT_EQ(bar->backgroundImage(BarPosition::Bottom), nullptr);  // looked up through Any
  auto* plainButton = dynamic_cast<Button*>(bar->viewForItem(plain.get()));
  auto* redButton = dynamic_cast<Button*>(bar->viewForItem(red.get()));
  ASSERT_TRUE(plainButton && redButton);
  EXPECT_EQ(plainButton->currentTitleColor(), Color::whiteColor());
  EXPECT_EQ(redButton->currentTitleColor(), Color::rgb(255, 0, 0));

  // The image, not the default grey, fills the bar.
  auto image = testing::renderSnapshot(*bar);
  EXPECT_TRUE(near(testing::pixelAt(*image, {200, 22}), Color::whiteColor()));
  auto fresh = std::make_shared<Toolbar>(Rect{0, 0, 375, Toolbar::kHeight});
  auto grey = testing::renderSnapshot(*fresh);
  EXPECT_TRUE(near(testing::pixelAt(*grey, {200, 22}), Color::white(248 / 255.0)));
}

TEST_F(ToolbarTest, Snapshot) {
  auto screen = std::make_shared<ViewController>();
  window_->setRootViewController(screen);
  window_->makeKeyAndVisible();
  screen->view()->setBackgroundColor(Color::rgb(239, 239, 239));
  auto make = [&](double y) {
    auto bar = std::make_shared<Toolbar>(Rect{0, y, 375, Toolbar::kHeight});
    screen->view()->addSubview(bar);
    return bar;
  };
  // The start-up default: white on the white image (buttons show only where they are tinted).
  auto styled = make(100);
  styled->setBackgroundImage(Image::named("white_nav_color"));
  styled->setTintColor(Color::whiteColor());
  auto tinted = BarButtonItem::withTitle("删除");
  tinted->setTintColor(Color::rgb(254, 126, 0));
  styled->setItems({BarButtonItem::withTitle("完成"), flexible(), tinted});
  // The platform's default bar, and a dark one with a fixed space and a bold Done item.
  make(200)->setItems({BarButtonItem::withTitle("上一页"), BarButtonItem::withTitle("下一页"),
                       flexible(), BarButtonItem::systemItem(BarButtonSystemItem::Done)});
  auto dark = make(300);
  dark->setBarStyle(BarStyle::Black);
  dark->setTintColor(Color::whiteColor());
  dark->setItems({BarButtonItem::fixedSpace(40), BarButtonItem::withTitle("刷新"), flexible(),
                  BarButtonItem::withTitle("分享")});
  window_->layoutIfNeeded();
  testing::writeScreenSnapshot(*window_, "kit_toolbar");
  auto image = testing::renderSnapshot(*window_);
  // Each bar leaves ink of its own: the dark bar is dark, its titles light.
  EXPECT_LT(testing::pixelAt(*image, {200, 322}).r, 0.2);
  EXPECT_FALSE(testing::inkBounds(*image, [](const Color& c) {
                 return c.r > 0.9 && c.g < 0.6 && c.b < 0.1;
               }).isEmpty());
}

}  // namespace
}  // namespace kit
