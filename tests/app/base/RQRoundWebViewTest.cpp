#include "app/base/RQRoundWebView.h"

#include <gtest/gtest.h>

#include <memory>

#include "app/base/PXMScreenRegistry.h"
#include "kit/testing/Snapshot.h"
#include "kit/ui/Label.h"
#include "kit/web/WebView.h"
#include "tests/support/FeatureScreenTest.h"

namespace {

class RQRoundWebViewTest : public test_support::FeatureScreenTest {
 protected:
  void SetUp() override {
    FeatureScreenTest::SetUp();
    PXMScreenRegistry::shared().reset();
  }
};

void expectNear(const kit::Rect& actual, const kit::Rect& expected) {
  EXPECT_NEAR(actual.origin.x, expected.origin.x, 1e-9);
  EXPECT_NEAR(actual.origin.y, expected.origin.y, 1e-9);
  EXPECT_NEAR(actual.size.width, expected.size.width, 1e-9);
  EXPECT_NEAR(actual.size.height, expected.size.height, 1e-9);
}

// A stand-in for the video pages' banner header.
class BannerStandIn : public kit::View {
 public:
  using kit::View::View;
};

// The header is sized once from the creation bounds; the web view fills the rest and follows
// the view's height; it does not scroll.
TEST_F(RQRoundWebViewTest, HeaderIsSizedOnceAndTheWebViewFillsTheRest) {
  struct Case {
    double width, height, headerHeight;
  } cases[] = {{375, 800, 209}, {320, 600, 320 * 209.0 / 375}, {414, 500, 414 * 209.0 / 375}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.width);
    auto round = std::make_shared<RQRoundWebView>(kit::Rect{0, 0, c.width, c.height});
    expectNear(round->roundHeaderView()->frame(), {0, 0, c.width, c.headerHeight});
    expectNear(round->webView()->frame(), {0, c.headerHeight, c.width, c.height - c.headerHeight});
    EXPECT_FALSE(round->webView()->isScrollEnabled());
    EXPECT_FALSE(round->webView()->bounces());
    EXPECT_TRUE(round->webView()->scalesPageToFit());
    EXPECT_TRUE(round->webView()->allowsInlineMediaPlayback());
    ASSERT_EQ(round->subviews().size(), 2u);
    EXPECT_EQ(round->subviews()[0], round->roundHeaderView());

    round->setFrame({0, 0, c.width + 100, c.height + 300});
    round->layoutIfNeeded();
    expectNear(round->roundHeaderView()->frame(), {0, 0, c.width, c.headerHeight});  // sized once
    expectNear(round->webView()->frame(),
               {0, c.headerHeight, c.width, c.height + 300 - c.headerHeight});
  }
}

// Once the video pages register their banner header it is the one used; the picture shows the
// header above a page with Chinese text.
TEST_F(RQRoundWebViewTest, UsesTheRegisteredHeaderAndShowsThePageBelowIt) {
  PXMScreenRegistry::shared().registerView(
      PXMScreenNames::kVideoHomeHeaderView, [](const kit::Rect& frame) {
        auto banner = std::make_shared<BannerStandIn>(frame);
        banner->setBackgroundColor(kit::Color::rgb(254, 126, 0));
        auto label = std::make_shared<kit::Label>(kit::Rect{16, frame.size.height - 40, 300, 30});
        label->setText("轮播图");
        label->setTextColor(kit::Color::whiteColor());
        banner->addSubview(label);
        return banner;
      });
  auto round = std::make_shared<RQRoundWebView>(kit::Rect{0, 0, 375, 667});
  ASSERT_NE(dynamic_cast<BannerStandIn*>(round->roundHeaderView().get()), nullptr);
  window_->addSubview(round);
  round->webView()->loadHTMLString(
      "<html><head><meta charset=\"utf-8\"></head><body style=\"font:18px sans-serif;margin:12px\">"
      "<h2 "
      "style=\"color:#c00\">设备参数</h2><p>分辨率：单眼1080×1200，视场角110度，刷新率90赫兹。</"
      "p></body></html>",
      "");
  // The engine's frames follow the display's ticks, which move with the test's clock.
  ASSERT_TRUE(driver().runUntil(
      [&] {
        driver().advance(1.0 / 60);
        auto shot = kit::testing::renderSnapshot(*round->webView());
        return !kit::testing::inkBounds(*shot, [](const kit::Color& px) {
                  return px.r > 0.6 && px.g < 0.3 && px.b < 0.3;
                }).isEmpty();
      },
      60));
  kit::testing::writeScreenSnapshot(*window_, "app_round_web_view");
}

}  // namespace
