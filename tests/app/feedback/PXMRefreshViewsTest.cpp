#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app/feedback/PXMRefreshFooter.h"
#include "app/feedback/PXMRefreshHeader.h"
#include "kit/core/Object.h"
#include "kit/render/Image.h"
#include "kit/render/Text.h"
#include "kit/testing/Snapshot.h"
#include "kit/ui/ActivityIndicatorView.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "kit/ui/TableView.h"
#include "kit/ui/TableViewCell.h"
#include "tests/support/FeatureScreenTest.h"

namespace {

using kit::Point;
using kit::RefreshComponent;
using kit::RefreshState;
using kit::TouchPhase;

// Numbered rows, 44 points each.
struct Rows : kit::Object, kit::TableViewDataSource {
  int count = 30;
  int numberOfRows(kit::TableView*, int) override { return count; }
  std::shared_ptr<kit::TableViewCell> cellForRow(kit::TableView* table,
                                                 kit::IndexPath ip) override {
    auto cell = table->dequeueReusableCell("row", ip);
    cell->textLabel()->setText("第 " + std::to_string(ip.row + 1) + " 行");
    return cell;
  }
};

// A list of rows filling the window, as the list screens have them.
class PXMRefreshViewsTest : public test_support::FeatureScreenTest {
 protected:
  void SetUp() override {
    FeatureScreenTest::SetUp();
    table_ = kit::make<kit::TableView>(kit::Rect{0, 0, 375, 667});
    table_->registerClass(
        [](const std::string& id) {
          return kit::make<kit::TableViewCell>(kit::TableViewCellStyle::Default, id);
        },
        "row");
    table_->setDataSource(&rows_);
    table_->setTableFooterView(kit::make<kit::View>());
    window_->addSubview(table_);
    driver().pump();
  }

  std::shared_ptr<PXMRefreshHeader> addHeader() {
    auto header = PXMRefreshHeader::headerWithRefreshingBlock([this] { ++headerCalls_; });
    table_->setRefreshHeader(header);
    driver().pump();
    return header;
  }
  std::shared_ptr<PXMRefreshFooter> addFooter() {
    auto footer = PXMRefreshFooter::footerWithRefreshingBlock([this] { ++footerCalls_; });
    table_->setRefreshFooter(footer);
    table_->setContentOffset(table_->maximumContentOffset(), false);
    driver().pump();
    return footer;
  }

  // One finger moved `dy` points down (negative: up) and held still, so that the release does
  // not fling.
  Point press(double dy, Point from = {187, 330}) {
    return driver().pressAndHold(from, {from.x, from.y + dy});
  }
  void release(Point at) { driver().touch(1, TouchPhase::Ended, at); }
  void pull(double dy) { release(press(dy)); }

  void snapshot(const std::string& name) { kit::testing::writeSnapshot(*window_, name); }

  Rows rows_;
  std::shared_ptr<kit::TableView> table_;
  int headerCalls_ = 0;
  int footerCalls_ = 0;
};

// The picture 20 points square and the text as wide as it is drawn, 5 points apart, 10 points
// below the top; the picture starts where the pair would start if it were 20 points narrower
// (the gap is left out of the centring).
void expectPlaced(PXMRefreshFooter& footer) {
  kit::Label* text = footer.textTipLabel();
  kit::ImageView* animation = footer.animationView();
  const double textWidth = kit::measureText(text->text(), kit::Font::systemFont(13), 375, 1).width;
  EXPECT_GT(textWidth, 60) << text->text();
  EXPECT_EQ(text->frame(), (kit::Rect{animation->frame().maxX() + 5, 10, textWidth, 20}));
  EXPECT_EQ(animation->frame(),
            (kit::Rect{(footer.bounds().width() - (textWidth + 20)) / 2, 10, 20, 20}));
}

const kit::AffineTransform kArrowUp =
    kit::AffineTransform::rotation(PXMRefreshHeader::kArrowUpRotation);

TEST_F(PXMRefreshViewsTest, HeaderPulledAndReleasedRefreshesOnceThenFadesBackToIdle) {
  auto header = addHeader();
  kit::ImageView* arrow = header->arrowView();
  kit::ActivityIndicatorView* spinner = header->loadingView();
  EXPECT_EQ(arrow->image(), kit::Image::named("pulldown_refresh"));
  EXPECT_FALSE(driver().isVisible(header->lastUpdatedTimeLabel()));

  Point held = press(200);
  EXPECT_EQ(header->state(), RefreshState::Pulling);
  EXPECT_EQ(arrow->transform(), kArrowUp) << "the arrow turns up at once in the model";
  EXPECT_FALSE(spinner->isAnimating());
  driver().advance(PXMRefreshHeader::kArrowTurnDuration);
  EXPECT_EQ(arrow->presentationTransform(), kArrowUp);
  EXPECT_TRUE(driver().isVisible(arrow));
  snapshot("pxm-refresh-header-pulling");

  release(held);
  driver().advance(RefreshComponent::kFastAnimationDuration + 0.05);
  EXPECT_EQ(headerCalls_, 1);
  EXPECT_EQ(header->state(), RefreshState::Refreshing);
  EXPECT_TRUE(arrow->isHidden());
  EXPECT_TRUE(spinner->isAnimating());
  EXPECT_TRUE(driver().isVisible(spinner));
  EXPECT_EQ(spinner->color(), kit::Color::rgb(255, 159, 56));
  snapshot("pxm-refresh-header-refreshing");

  header->endRefreshing();
  EXPECT_EQ(header->state(), RefreshState::Idle);
  EXPECT_TRUE(arrow->transform().isIdentity()) << "the arrow is reset at once";
  EXPECT_TRUE(arrow->isHidden()) << "and comes back after the fade";
  driver().advance(0.2);
  EXPECT_GT(spinner->presentationAlpha(), 0.01);
  EXPECT_LT(spinner->presentationAlpha(), 0.99);
  EXPECT_TRUE(spinner->isAnimating());
  driver().advance(RefreshComponent::kSlowAnimationDuration - 0.2 + 0.05);
  EXPECT_FALSE(spinner->isAnimating());
  EXPECT_DOUBLE_EQ(spinner->alpha(), 1);
  EXPECT_FALSE(arrow->isHidden());
  EXPECT_EQ(headerCalls_, 1);
}

// While the spinner fades out after a refresh, only a header still idle at the end of the
// fade gets its arrow back: refreshing again keeps the spinner, and a second end does not
// cut the fade short.
TEST_F(PXMRefreshViewsTest, HeaderFadeEndsOnlyForAHeaderStillIdle) {
  struct Case {
    const char* name;
    void (*during)(PXMRefreshHeader&);
    bool refreshing;
  } cases[] = {
      {"refreshing again", [](PXMRefreshHeader& h) { h.beginRefreshing(); }, true},
      {"ended twice", [](PXMRefreshHeader& h) { h.endRefreshing(); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto header = addHeader();
    header->beginRefreshing();
    driver().advance(RefreshComponent::kFastAnimationDuration + 0.05);
    header->endRefreshing();
    driver().advance(0.2);
    c.during(*header);
    if (!c.refreshing) {
      EXPECT_TRUE(header->arrowView()->isHidden()) << "still fading";
      EXPECT_TRUE(header->loadingView()->isAnimating());
    }
    driver().advance(1);
    kit::ActivityIndicatorView* spinner = header->loadingView();
    EXPECT_EQ(spinner->isAnimating(), c.refreshing);
    EXPECT_DOUBLE_EQ(spinner->alpha(), 1);
    EXPECT_EQ(header->arrowView()->isHidden(), c.refreshing);
    header->endRefreshing();
    driver().advance(1);
  }
}

TEST_F(PXMRefreshViewsTest, HeaderPushedBackShortOfPullingTurnsTheArrowBack) {
  auto header = addHeader();
  Point at = press(200);
  ASSERT_EQ(header->state(), RefreshState::Pulling);
  driver().touch(1, TouchPhase::Moved, {at.x, at.y - 150});
  EXPECT_EQ(header->state(), RefreshState::Idle);
  driver().advance(PXMRefreshHeader::kArrowTurnDuration);
  EXPECT_TRUE(header->arrowView()->presentationTransform().isIdentity());
  EXPECT_FALSE(header->loadingView()->isAnimating());
  release({at.x, at.y - 150});
  driver().advance(1);
  EXPECT_EQ(headerCalls_, 0);
}

// Arrow and spinner sit 100 points left of the middle beside the state text, in the middle
// when the screen hides the text; the arrow takes its picture's size.
TEST_F(PXMRefreshViewsTest, HeaderPlacesArrowAndSpinnerBesideTheStateText) {
  for (bool textHidden : {false, true}) {
    SCOPED_TRACE(textHidden ? "text hidden" : "text shown");
    auto header = addHeader();
    header->stateLabel()->setHidden(textHidden);
    header->setNeedsLayout();
    driver().pump();
    const Point centre{textHidden ? 187.5 : 87.5, header->bounds().height() / 2};
    EXPECT_EQ(header->arrowView()->center(), centre);
    EXPECT_EQ(header->arrowView()->bounds().size, header->arrowView()->image()->size());
    EXPECT_EQ(header->loadingView()->center(), centre);
    EXPECT_TRUE(header->lastUpdatedTimeLabel()->isHidden());
  }
}

TEST_F(PXMRefreshViewsTest, FooterAtRestCentresItsPictureAndText) {
  auto footer = addFooter();
  EXPECT_DOUBLE_EQ(footer->frame().height(), PXMRefreshFooter::kFooterHeight);
  kit::Label* text = footer->textTipLabel();
  kit::ImageView* animation = footer->animationView();
  EXPECT_EQ(text->text(), "上拉显示更多...");
  EXPECT_FALSE(animation->isAnimating());
  EXPECT_EQ(animation->displayedImage(), kit::Image::named("uploading_1"));
  ASSERT_EQ(animation->animationImages().size(), 2u);
  EXPECT_EQ(animation->animationImages()[1], kit::Image::named("uploading_2"));
  EXPECT_DOUBLE_EQ(animation->animationDuration(), 0.2);

  expectPlaced(*footer);

  // Pulled a little short of its height past the end, it shows and stays idle.
  Point held = press(-58);
  EXPECT_EQ(footer->state(), RefreshState::Idle);
  EXPECT_TRUE(driver().isVisible(text));
  snapshot("pxm-refresh-footer-idle");
  release(held);
  driver().advance(1);
  EXPECT_EQ(footerCalls_, 0);
}

TEST_F(PXMRefreshViewsTest, FooterPulledPastTheEndLoadsTheNextPage) {
  auto footer = addFooter();
  Point held = press(-100);  // 50 points past the end, more than the footer
  EXPECT_EQ(footer->state(), RefreshState::Pulling);
  EXPECT_EQ(footer->textTipLabel()->text(), "松开刷新...");
  EXPECT_FALSE(footer->animationView()->isAnimating());
  EXPECT_TRUE(driver().isVisible(footer->textTipLabel()));
  snapshot("pxm-refresh-footer-pulling");

  expectPlaced(*footer);

  release(held);
  driver().advance(RefreshComponent::kFastAnimationDuration + 0.05);
  EXPECT_EQ(footer->state(), RefreshState::Refreshing);
  EXPECT_EQ(footer->textTipLabel()->text(), "努力加载中...");
  EXPECT_TRUE(footer->animationView()->isAnimating());
  EXPECT_EQ(footerCalls_, 1);
  expectPlaced(*footer);
  snapshot("pxm-refresh-footer-refreshing");

  // Setting the state it is in starts nothing again.
  footer->setState(RefreshState::Refreshing);
  driver().advance(1);
  EXPECT_EQ(footerCalls_, 1);

  footer->endRefreshing();
  EXPECT_EQ(footer->textTipLabel()->text(), "上拉显示更多...");
  EXPECT_FALSE(footer->animationView()->isAnimating());
  driver().advance(1);
  pull(-100);
  driver().advance(RefreshComponent::kFastAnimationDuration + 0.05);
  EXPECT_EQ(footerCalls_, 2);
}

// Lists end with no more data either way they say it (the state's number is 5); the
// footer then shows "啊,没啦!" and pulling loads nothing.
TEST_F(PXMRefreshViewsTest, FooterWithNoMoreDataSaysSoAndLoadsNothing) {
  struct Case {
    const char* name;
    void (*end)(PXMRefreshFooter&);
  } cases[] = {
      {"endRefreshingWithNoMoreData", [](PXMRefreshFooter& f) { f.endRefreshingWithNoMoreData(); }},
      {"setState 5", [](PXMRefreshFooter& f) { f.setState(static_cast<RefreshState>(5)); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    footerCalls_ = 0;
    auto footer = addFooter();
    pull(-100);
    driver().advance(RefreshComponent::kFastAnimationDuration + 0.05);
    ASSERT_EQ(footerCalls_, 1);

    c.end(*footer);
    EXPECT_EQ(footer->state(), RefreshState::NoMoreData);
    EXPECT_EQ(footer->textTipLabel()->text(), "啊,没啦!");
    EXPECT_FALSE(footer->animationView()->isAnimating());
    driver().advance(1);
    Point held = press(-100);
    EXPECT_EQ(footer->textTipLabel()->text(), "啊,没啦!");
    // No loading picture is drawn beside it (a still one reads as a load that hangs): the text
    // is centred alone.
    EXPECT_TRUE(driver().isVisible(footer->textTipLabel()));
    EXPECT_FALSE(driver().isVisible(footer->animationView()));
    EXPECT_DOUBLE_EQ(footer->textTipLabel()->frame().midX(), footer->bounds().width() / 2);
    if (c.end == cases[0].end) snapshot("pxm-refresh-footer-no-more-data");
    release(held);
    driver().advance(1);
    EXPECT_EQ(footerCalls_, 1);
    EXPECT_EQ(footer->state(), RefreshState::NoMoreData);

    // Reset, the pair is back.
    footer->resetNoMoreData();
    driver().pump();
    EXPECT_FALSE(footer->animationView()->isHidden());
    expectPlaced(*footer);
  }
}

}  // namespace
