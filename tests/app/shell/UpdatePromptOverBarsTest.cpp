// The update prompt is over everything of the tab root: its veil darkens the navigation bar and
// the tab bar as it darkens the page (only the status bar's text is drawn over it), and a tap on
// a bar's item reaches the prompt, not the bar.

#include <gtest/gtest.h>

#include <string>

#include "shell/PXMMainViewController.h"
#include "shell/PXMUpdateView.h"
#include "kit/host/ScreenRenderer.h"
#include "kit/render/Image.h"
#include "kit/testing/Snapshot.h"
#include "kit/ui/NavigationBar.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/TabBar.h"
#include "kit/ui/Window.h"
#include "tests/app/shell/ShellTest.h"

namespace {

class UpdatePromptOverBarsTest : public shelltest::ShellTest {
 protected:
  kit::Color screenAt(kit::Point p) {
    app().pump();
    return kit::testing::pixelAt(*kit::snapshotScreen(*delegate_->window()), p);
  }
};

TEST_F(UpdatePromptOverBarsTest, TheVeilDarkensTheBarsAndTakesTheirTaps) {
  kit::Bundle::main().setInfoOverride(
      kit::Value::Dictionary{{"CFBundleShortVersionString", "2.3.0"}});
  launch();
  auto* tabs = dynamic_cast<PXMMainViewController*>(root());
  ASSERT_NE(tabs, nullptr);
  auto* stack = dynamic_cast<kit::NavigationController*>(tabs->selectedViewController());
  ASSERT_NE(stack, nullptr);
  const kit::View& bar = stack->navigationBar();
  // Places of the bars away from their items' ink, and one of the page.
  struct Place {
    const char* name;
    kit::Point at;
  };
  const Place places[] = {
      {"navigation bar", bar.convertPointTo({bar.bounds().midX(), bar.bounds().maxY() - 3}, nullptr)},
      {"tab bar", tabs->tabBar().convertPointTo({tabs->tabBar().bounds().midX(), 3}, nullptr)},
  };
  kit::Color before[std::size(places)];
  for (size_t i = 0; i < std::size(places); ++i) before[i] = screenAt(places[i].at);

  ASSERT_TRUE(fakes_->services->versionCompletion);
  fakes_->services->versionCompletion(
      std::make_shared<const nlohmann::json>(nlohmann::json::array({{{"version_code", 240},
                                                                      {"version", "2.4.0"},
                                                                      {"url", "http://127.0.0.1:9/d"},
                                                                      {"update_type", 1},
                                                                      {"content", "notes"}}})),
      std::nullopt);
  app().pump();
  ASSERT_NE(app().findView<PXMUpdateView>(), nullptr);

  for (size_t i = 0; i < std::size(places); ++i) {
    SCOPED_TRACE(places[i].name);
    const kit::Color now = screenAt(places[i].at);
    EXPECT_NEAR(now.r, before[i].r * 0.4, 2.0 / 255);
    EXPECT_NEAR(now.g, before[i].g * 0.4, 2.0 / 255);
    EXPECT_NEAR(now.b, before[i].b * 0.4, 2.0 / 255);
  }

  // A tap on the second tab's item stays with the prompt.
  const int selected = tabs->selectedIndex();
  kit::View* item = tabs->tabBar().viewForItem(1);
  ASSERT_NE(item, nullptr);
  app().tap(item->convertPointTo(item->bounds().center(), nullptr));
  EXPECT_EQ(tabs->selectedIndex(), selected);
  EXPECT_NE(app().findView<PXMUpdateView>(), nullptr);
}

}  // namespace
