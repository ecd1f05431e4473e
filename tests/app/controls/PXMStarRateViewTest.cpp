// The star-rating view: how a fraction is stored, how the filled stars follow it (at once or
// over the animation), and what taps and drags set and report.

#include "app/controls/PXMStarRateView.h"

#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

#include "kit/render/Image.h"
#include "kit/testing/DriverTest.h"
#include "kit/ui/ImageView.h"

namespace {

TEST(PXMStarRateViewPercent, RoundsHalfUpToTenthsAndKeepsNothingAsAlmostNothing) {
  struct Case {
    double given, stored;
  };
  const Case cases[] = {
      {0.7, 0.7}, {0.74, 0.7}, {0.75, 0.8}, {0.05, 0.1}, {0.04, 0.001}, {0, 0.001},     {-3, 0.001},
      {1, 1},     {1.04, 1},   {1.06, 1},   {7.9, 1},    {0.79, 0.8},   {0.001, 0.001}, {0.55, 0.6},
  };
  for (const Case& c : cases)
    EXPECT_DOUBLE_EQ(PXMStarRateView::normalizedPercent(c.given), c.stored) << c.given;
}

class Listener : public kit::Object, public PXMStarRateViewDelegate {
 public:
  void starRateViewScorePercentDidChange(PXMStarRateView*, double percent, bool finished) override {
    reports.emplace_back(percent, finished);
  }
  std::vector<std::pair<double, bool>> reports;
};

class StarRateViewTest : public kit::testing::DriverTest {
 protected:
  void SetUp() override {
    DriverTest::SetUp();
    stars_ = kit::make<PXMStarRateView>(kit::Rect{20, 100, 100, 20});
    window_->addSubview(stars_);
    listener_ = std::make_shared<Listener>();
    stars_->setDelegate(listener_);
    driver().pump();
  }
  void TearDown() override {
    stars_.reset();
    DriverTest::TearDown();
  }
  double filledWidth() const { return stars_->foregroundStarView()->frame().width(); }
  // A point on the row at `x` points from its left edge, in window coordinates.
  kit::Point at(double x) const { return {20 + x, 110}; }

  std::shared_ptr<PXMStarRateView> stars_;
  std::shared_ptr<Listener> listener_;
};

TEST_F(StarRateViewTest, ShowsItsFractionOfFiveDefaultStars) {
  ASSERT_EQ(stars_->backgroundStarView()->subviews().size(), 5u);
  auto* first = dynamic_cast<kit::ImageView*>(stars_->foregroundStarView()->subviews()[0].get());
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->image(), kit::Image::named("star_selected"));
  EXPECT_DOUBLE_EQ(filledWidth(), 100);  // full until told otherwise

  stars_->setScorePercent(0.7);
  driver().pump();
  EXPECT_DOUBLE_EQ(stars_->scorePercent(), 0.7);
  EXPECT_DOUBLE_EQ(filledWidth(), 70);
  // The filled stars keep their places: the clip cuts the fourth star, not the row.
  EXPECT_DOUBLE_EQ(stars_->foregroundStarView()->subviews()[3]->frame().x(), 60);
  EXPECT_TRUE(stars_->foregroundStarView()->clipsToBounds());

  // Custom pictures replace both rows.
  auto mine = kit::Image::filled({10, 10}, kit::Color::rgb(0, 0, 255));
  stars_->setStarImages(mine, nullptr);
  auto* replaced = dynamic_cast<kit::ImageView*>(stars_->foregroundStarView()->subviews()[0].get());
  ASSERT_NE(replaced, nullptr);
  EXPECT_EQ(replaced->image(), mine);
  EXPECT_EQ(stars_->backgroundStarImage(), kit::Image::named("star_unselected"));
}

TEST_F(StarRateViewTest, AnimatesAChangeOverAFifthOfASecond) {
  stars_->setHasAnimation(true);
  stars_->setScorePercent(0.2);
  // The filled part is drawn on its way for 0.2 s.
  auto drawnWidth = [&] { return stars_->foregroundStarView()->presentationBounds().width(); };
  driver().advance(0.1);
  EXPECT_NEAR(filledWidth(), 20, 1e-6);
  EXPECT_GT(drawnWidth(), 20.5);
  EXPECT_LT(drawnWidth(), 99.5);
  driver().advance(0.15);
  EXPECT_NEAR(drawnWidth(), 20, 1e-6);

  // Without animation the drawing follows at once.
  stars_->setHasAnimation(false);
  stars_->setScorePercent(0.9);
  driver().pump();
  EXPECT_NEAR(drawnWidth(), 90, 1e-6);
}

TEST_F(StarRateViewTest, ATapFillsWholeStarsOrTheTouchedTenthAndReportsTheEnd) {
  // Partial stars off: the tap inside the third star fills three.
  driver().tap(at(45));
  EXPECT_DOUBLE_EQ(stars_->scorePercent(), 0.6);
  ASSERT_EQ(listener_->reports.size(), 1u);
  EXPECT_EQ(listener_->reports[0], std::make_pair(0.6, true));

  // Partial stars on: the touched place, in tenths; the very left keeps almost nothing.
  stars_->setAllowIncompleteStar(true);
  driver().tap(at(44));
  EXPECT_DOUBLE_EQ(stars_->scorePercent(), 0.4);
  driver().tap(at(0.2));
  EXPECT_DOUBLE_EQ(stars_->scorePercent(), 0.001);
  EXPECT_DOUBLE_EQ(listener_->reports.back().first, 0.001);
  EXPECT_EQ(listener_->reports.size(), 3u);
}

TEST_F(StarRateViewTest, ADragFollowsTheFingerAndReportsTheEndOnceOnTheLift) {
  stars_->setAllowIncompleteStar(true);
  driver().drag(at(5), at(83), 0.3, 6);
  ASSERT_GE(listener_->reports.size(), 2u);
  for (size_t i = 0; i + 1 < listener_->reports.size(); ++i)
    EXPECT_FALSE(listener_->reports[i].second) << i;
  EXPECT_EQ(listener_->reports.back(), std::make_pair(0.8, true));
  EXPECT_DOUBLE_EQ(stars_->scorePercent(), 0.8);

  // A view that takes no touches (the detail page's score) ignores them.
  listener_->reports.clear();
  stars_->setUserInteractionEnabled(false);
  driver().tap(at(10));
  EXPECT_DOUBLE_EQ(stars_->scorePercent(), 0.8);
  EXPECT_TRUE(listener_->reports.empty());
}

}  // namespace
