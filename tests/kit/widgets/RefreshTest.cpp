#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>

#include "kit/core/Object.h"
#include "kit/host/HostInput.h"
#include "kit/testing/DriverTest.h"
#include "kit/testing/TempDir.h"
#include "kit/ui/Label.h"
#include "kit/widgets/RefreshBackFooter.h"
#include "kit/widgets/RefreshStateHeader.h"
#include "kit/ui/TableView.h"
#include "kit/ui/TableViewCell.h"

namespace kit {
namespace {

// Numbered rows, 44 points each.
struct RefreshRows : Object, TableViewDataSource {
  int count = 30;
  int numberOfRows(TableView*, int) override { return count; }
  std::shared_ptr<TableViewCell> cellForRow(TableView* table, IndexPath ip) override {
    auto cell = table->dequeueReusableCell("row", ip);
    cell->textLabel()->setText("第 " + std::to_string(ip.row + 1) + " 行");
    return cell;
  }
};

// A load-more footer as list screens make them: its own height, a text per state placed in
// placeSubviews, all through the hooks.
class TipFooter : public RefreshBackFooter {
 public:
  static constexpr double kTipHeight = 30;
  static std::shared_ptr<TipFooter> footerWithRefreshingBlock(RefreshingBlock block) {
    return withRefreshingBlock<TipFooter>(std::move(block));
  }
  std::string text() const { return tip_->text(); }
  void setState(RefreshState state) override {
    if (state == this->state()) return;
    RefreshBackFooter::setState(state);
    switch (state) {
      case RefreshState::Idle:
        tip_->setText("上拉显示更多...");
        break;
      case RefreshState::Pulling:
        tip_->setText("松开刷新...");
        break;
      case RefreshState::Refreshing:
        tip_->setText("努力加载中...");
        break;
      case RefreshState::NoMoreData:
        tip_->setText("啊,没啦!");
        break;
      case RefreshState::WillRefresh:
        break;
    }
  }

 protected:
  void prepare() override {
    RefreshBackFooter::prepare();
    Rect f = frame();
    setFrame({f.minX(), f.minY(), f.width(), kTipHeight});
    tip_->setFont(Font::systemFont(13));
    tip_->setTextColor(Color(184 / 255.0, 184 / 255.0, 184 / 255.0));
    tip_->setTextAlignment(TextAlignment::Center);
    tip_->setText("上拉显示更多...");
    addSubview(tip_);
  }
  void placeSubviews() override {
    RefreshBackFooter::placeSubviews();
    tip_->setFrame({0, 10, bounds().width(), 20});
  }

 private:
  std::shared_ptr<Label> tip_ = make<Label>();
};

// A table of rows in the window, with a fresh home for the last-updated times.
class RefreshTest : public testing::DriverTest {
 protected:
  void SetUp() override {
    DriverTest::SetUp();
    table_ = make<TableView>(Rect{0, 0, 375, 667});
    table_->registerClass(
        [](const std::string& id) { return make<TableViewCell>(TableViewCellStyle::Default, id); },
        "row");
    table_->setDataSource(&rows_);
    table_->setTableFooterView(make<View>());  // no separators under the last row
    window_->addSubview(table_);
    driver().pump();
  }

  std::shared_ptr<RefreshStateHeader> addHeader() {
    auto header = RefreshStateHeader::headerWithRefreshingBlock([this] { ++headerCalls_; });
    table_->setRefreshHeader(header);
    driver().pump();
    return header;
  }
  std::shared_ptr<TipFooter> addFooter() {
    auto footer = TipFooter::footerWithRefreshingBlock([this] { ++footerCalls_; });
    table_->setRefreshFooter(footer);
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

  void scrollToEnd() {
    table_->setContentOffset(table_->maximumContentOffset(), false);
    driver().pump();
  }

  void snapshot(const std::string& name) {
    const char* keep = std::getenv("VRV_SNAPSHOT_DIR");
    std::string path = (keep ? std::string(keep) : dir_.path()) + "/" + name + ".png";
    EXPECT_TRUE(driver().writeSnapshot(path)) << path;
  }

  RefreshRows rows_;
  std::shared_ptr<TableView> table_;
  int headerCalls_ = 0;
  int footerCalls_ = 0;
  testing::TempDir dir_;
};

TEST_F(RefreshTest, HeaderPulledAndReleasedRefreshesOnceUntilEnded) {
  // A list under the status bar keeps its own inset through the refresh.
  const double top = 20;
  table_->setContentInset({top, 0, 0, 0});
  table_->setContentOffset({0, -top});
  auto header = addHeader();
  EXPECT_EQ(header->frame(), (Rect{0, -RefreshHeader::kHeight, 375, RefreshHeader::kHeight}));
  EXPECT_EQ(header->lastUpdatedTimeLabel()->text(), "上次更新：暂无记录");

  Point held = press(200);  // the content follows half the finger past the top: 100 points
  EXPECT_EQ(header->state(), RefreshState::Pulling);
  EXPECT_EQ(header->stateLabel()->text(), "松开即可刷新");
  EXPECT_TRUE(driver().isVisible(header->stateLabel()));
  snapshot("refresh-header-pulling");

  release(held);
  driver().advance(RefreshComponent::kFastAnimationDuration + 0.05);
  EXPECT_EQ(headerCalls_, 1);
  EXPECT_EQ(header->state(), RefreshState::Refreshing);
  EXPECT_TRUE(header->isRefreshing());
  EXPECT_EQ(header->stateLabel()->text(), "正在刷新...");
  EXPECT_EQ(table_->contentInset().top, top + RefreshHeader::kHeight);
  EXPECT_EQ(table_->contentOffset().y, -top - RefreshHeader::kHeight);
  driver().advance(1);
  EXPECT_EQ(table_->contentOffset().y, -top - RefreshHeader::kHeight) << "the header stays in view";
  snapshot("refresh-header-refreshing");

  header->endRefreshing();
  EXPECT_EQ(header->state(), RefreshState::Idle);
  EXPECT_EQ(header->stateLabel()->text(), "下拉刷新");
  EXPECT_EQ(header->lastUpdatedTimeLabel()->text(), "上次更新：今天 04:26");
  driver().advance(0.2);
  EXPECT_GT(table_->contentInset().top, top);
  EXPECT_LT(table_->contentInset().top, top + RefreshHeader::kHeight);
  EXPECT_EQ(table_->contentOffset().y, -table_->contentInset().top)
      << "the content follows the inset";
  driver().advance(RefreshComponent::kSlowAnimationDuration - 0.2 + 0.05);
  EXPECT_EQ(table_->contentInset().top, top);
  EXPECT_EQ(table_->contentOffset().y, -top);
  EXPECT_EQ(headerCalls_, 1);
}

TEST_F(RefreshTest, HeaderReleasedShortOfPullingStaysIdle) {
  struct Case {
    const char* name;
    double down;  // finger points down, held
    double back;  // then back up before the release
  };
  for (const Case& c :
       {Case{"short of its height", 100, 0}, Case{"pulled, then pushed back", 200, -120}}) {
    SCOPED_TRACE(c.name);
    auto header = addHeader();
    Point at = press(c.down);
    if (c.back != 0) {
      driver().touch(1, TouchPhase::Moved, {at.x, at.y + c.back});
      at.y += c.back;
      driver().advance(0.3);
    }
    EXPECT_EQ(header->state(), RefreshState::Idle);
    release(at);
    driver().advance(1);
    EXPECT_EQ(header->state(), RefreshState::Idle);
    EXPECT_EQ(headerCalls_, 0);
    EXPECT_EQ(table_->contentInset().top, 0);
    EXPECT_EQ(table_->contentOffset().y, 0);
  }
}

TEST_F(RefreshTest, BeginRefreshingRunsTheBlockOnceAndShowsTheHeader) {
  auto header = addHeader();
  header->beginRefreshing();
  EXPECT_EQ(header->state(), RefreshState::Refreshing);
  EXPECT_EQ(headerCalls_, 0) << "the block runs once the header is in view";
  driver().advance(RefreshComponent::kFastAnimationDuration + 0.05);
  EXPECT_EQ(headerCalls_, 1);
  EXPECT_EQ(table_->contentOffset().y, -RefreshHeader::kHeight);

  header->beginRefreshing();
  pull(200);  // pulling while refreshing starts nothing either
  driver().advance(1);
  EXPECT_EQ(headerCalls_, 1);
  EXPECT_EQ(header->state(), RefreshState::Refreshing);
  EXPECT_EQ(table_->contentInset().top, RefreshHeader::kHeight);
}

TEST_F(RefreshTest, WhileRefreshingTheTopInsetFollowsTheContent) {
  auto header = addHeader();
  header->beginRefreshing();
  driver().advance(RefreshComponent::kFastAnimationDuration + 0.05);
  ASSERT_EQ(table_->contentInset().top, RefreshHeader::kHeight);
  // Scrolled into the rows, the list pins its section headers at the top again.
  struct Case {
    double offsetY;
    double insetTop;
  };
  for (const Case& c :
       {Case{300, 0}, Case{-20, 20}, Case{-80, RefreshHeader::kHeight}, Case{300, 0}}) {
    table_->setContentOffset({0, c.offsetY});
    EXPECT_EQ(table_->contentInset().top, c.insetTop) << c.offsetY;
  }
  header->endRefreshing();
  driver().advance(RefreshComponent::kSlowAnimationDuration + 0.05);
  EXPECT_EQ(table_->contentInset().top, 0);
  EXPECT_EQ(table_->contentOffset().y, 300) << "a list scrolled away stays where it is";
}

TEST_F(RefreshTest, BeginRefreshingOffScreenWaitsForTheWindow) {
  table_->removeFromSuperview();
  auto header = addHeader();
  header->beginRefreshing();
  EXPECT_EQ(header->state(), RefreshState::WillRefresh);
  EXPECT_TRUE(header->isRefreshing());
  driver().advance(1);
  EXPECT_EQ(headerCalls_, 0);

  window_->addSubview(table_);
  EXPECT_EQ(header->state(), RefreshState::Refreshing);
  driver().advance(RefreshComponent::kFastAnimationDuration + 0.05);
  EXPECT_EQ(headerCalls_, 1);
  EXPECT_EQ(table_->contentInset().top, RefreshHeader::kHeight);
}

TEST_F(RefreshTest, ReplacedHeaderLeavesTheScrollView) {
  auto first = addHeader();
  auto second = RefreshStateHeader::headerWithRefreshingBlock([] {});
  table_->setRefreshHeader(second);
  EXPECT_EQ(first->superview(), nullptr);
  EXPECT_EQ(first->scrollView(), nullptr);
  EXPECT_EQ(second->scrollView(), table_.get());
  Point held = press(200);
  EXPECT_EQ(first->state(), RefreshState::Idle) << "no longer follows the table";
  EXPECT_EQ(second->state(), RefreshState::Pulling);
  release(held);
  table_->setRefreshHeader(nullptr);
  EXPECT_EQ(second->superview(), nullptr);
  EXPECT_EQ(table_->refreshHeader(), nullptr);
}

TEST_F(RefreshTest, FooterSitsUnderTheContentOrUnderTheView) {
  auto footer = addFooter();
  EXPECT_EQ(footer->frame(), (Rect{0, 30 * 44, 375, TipFooter::kTipHeight}));
  struct Case {
    int rows;
    double y;
  };
  for (const Case& c : {Case{3, 667}, Case{40, 40 * 44}, Case{0, 667}}) {
    rows_.count = c.rows;
    table_->reloadData();
    driver().pump();
    EXPECT_EQ(footer->frame().minY(), c.y) << c.rows << " rows";
  }
}

TEST_F(RefreshTest, FooterPulledPastTheEndLoadsMore) {
  auto footer = addFooter();
  scrollToEnd();
  double end = table_->contentOffset().y;
  EXPECT_EQ(footer->text(), "上拉显示更多...");

  Point held = press(-56);  // 28 points past the end: less than the footer
  EXPECT_EQ(footer->state(), RefreshState::Idle);
  snapshot("refresh-footer-idle");
  driver().touch(1, TouchPhase::Moved, {held.x, held.y - 44});
  held.y -= 44;
  driver().advance(0.3);
  EXPECT_EQ(footer->state(), RefreshState::Pulling);
  EXPECT_EQ(footer->text(), "松开刷新...");
  snapshot("refresh-footer-pulling");

  release(held);
  driver().advance(RefreshComponent::kFastAnimationDuration + 0.05);
  EXPECT_EQ(footer->state(), RefreshState::Refreshing);
  EXPECT_EQ(footer->text(), "努力加载中...");
  EXPECT_EQ(footerCalls_, 1);
  EXPECT_EQ(table_->contentInset().bottom, TipFooter::kTipHeight);
  EXPECT_EQ(table_->contentOffset().y, end + TipFooter::kTipHeight);
  snapshot("refresh-footer-refreshing");

  // The next page arrives: the footer moves under the new rows and the list stays put.
  rows_.count = 40;
  table_->reloadData();
  footer->endRefreshing();
  driver().advance(RefreshComponent::kSlowAnimationDuration + 0.05);
  EXPECT_EQ(footer->state(), RefreshState::Idle);
  EXPECT_EQ(footer->text(), "上拉显示更多...");
  EXPECT_EQ(footer->frame().minY(), 40 * 44);
  EXPECT_EQ(table_->contentInset().bottom, 0);
  EXPECT_EQ(table_->contentOffset().y, end + TipFooter::kTipHeight);
  EXPECT_EQ(footerCalls_, 1);
}

// The mouse wheel scrolls a list but stops at its top: turned upward there, in one long turn or
// in many, it neither pulls the refresh header nor moves the content past the top, and turned
// back it moves the content at once. A finger's pull still refreshes.
TEST_F(RefreshTest, TheWheelStopsAtTheTopWithoutRefreshing) {
  auto header = addHeader();
  const Point over{187, 330};
  driver().wheel(over, -2);
  driver().advance(0.05);
  EXPECT_NEAR(table_->contentOffset().y, 2 * HostInput::kWheelStep, 1);
  for (int turn = 0; turn < 5; ++turn) {
    for (int notch = 0; notch < 10; ++notch) {
      driver().wheel(over, 1);
      EXPECT_GE(table_->contentOffset().y, 0);
      EXPECT_EQ(header->state(), RefreshState::Idle);
      driver().advance(0.05);
    }
    if (turn == 0) {
      driver().wheel(over, -1);
      EXPECT_NEAR(table_->contentOffset().y, HostInput::kWheelStep, 1);
    }
    driver().advance(HostInput::kWheelLiftDelay + RefreshComponent::kSlowAnimationDuration);
    EXPECT_FALSE(window_->hasActiveTouches());
  }
  EXPECT_EQ(headerCalls_, 0);
  EXPECT_EQ(header->state(), RefreshState::Idle);
  EXPECT_EQ(table_->contentInset().top, 0);
  EXPECT_EQ(table_->contentOffset().y, 0);

  pull(200);
  driver().advance(RefreshComponent::kFastAnimationDuration + 0.05);
  EXPECT_EQ(headerCalls_, 1);
}

// The wheel has no release: turned past the end of a list, it has the load-more footer load at
// once, and turning on it scrolls into the rows that came, as far as its notches reach however
// fast they come. Notches a rest apart lose or gain a little to the bounce back between them;
// quicker ones land to the pixel. Spun down a long way and back up further, it is back at the
// top, and the content never shows more than ScrollView::kWheelPullLimit past its end.
TEST_F(RefreshTest, TheWheelLoadsMoreAtTheEndAndTurnsOnIntoWhatCame) {
  // Every load adds 30 rows at once, as a quick server does.
  auto footer = TipFooter::footerWithRefreshingBlock([this] {
    ++footerCalls_;
    rows_.count += 30;
    table_->reloadData();
    table_->refreshFooter()->endRefreshing();
  });
  table_->setRefreshFooter(footer);
  driver().pump();
  const double step = HostInput::kWheelStep;
  const Point over{187, 330};
  auto rest = [&] {
    driver().advance(HostInput::kWheelLiftDelay + RefreshComponent::kSlowAnimationDuration + 0.5);
  };
  struct Case {
    double interval;
    double tolerance;
  };
  for (const Case& c : {Case{testing::UIDriver::kFrame, 1}, Case{0.03, 1},
                        Case{HostInput::kWheelLiftDelay, step / 2}, Case{1, step / 2}}) {
    SCOPED_TRACE("notches " + std::to_string(c.interval) + " s apart");
    rows_.count = 30;  // 1320 points of rows under 667 of view
    table_->reloadData();
    table_->setContentOffset({0, 0});
    footerCalls_ = 0;
    driver().pump();
    for (int notch = 0; notch < 40; ++notch) {
      driver().wheel(over, -1);
      driver().advance(c.interval);
    }
    rest();
    EXPECT_NEAR(table_->contentOffset().y, 40 * step, c.tolerance);
    EXPECT_EQ(footerCalls_, 1);
    EXPECT_EQ(footer->state(), RefreshState::Idle);
  }

  rows_.count = 30;
  table_->reloadData();
  table_->setContentOffset({0, 0});
  driver().pump();
  double farthestPast = 0;  // past the end
  for (int notch = 0; notch < 150; ++notch) {
    driver().wheel(over, -1);
    farthestPast =
        std::max(farthestPast, table_->contentOffset().y - table_->maximumContentOffset().y);
    driver().advance(0.03);
  }
  EXPECT_LE(farthestPast, ScrollView::kWheelPullLimit + 0.5);
  EXPECT_GT(footerCalls_, 1);
  for (int notch = 0; notch < 200; ++notch) {
    driver().wheel(over, 1);
    driver().advance(0.03);
  }
  rest();
  EXPECT_EQ(table_->contentOffset().y, 0);
}

TEST_F(RefreshTest, FooterWithNoMoreDataIgnoresPullsUntilReset) {
  auto footer = addFooter();
  scrollToEnd();
  double end = table_->contentOffset().y;
  pull(-150);
  driver().advance(RefreshComponent::kFastAnimationDuration + 0.05);
  ASSERT_EQ(footerCalls_, 1);

  footer->endRefreshingWithNoMoreData();
  EXPECT_EQ(footer->state(), RefreshState::NoMoreData);
  EXPECT_EQ(footer->text(), "啊,没啦!");
  driver().advance(RefreshComponent::kSlowAnimationDuration + 0.05);
  EXPECT_EQ(table_->contentInset().bottom, 0);
  EXPECT_EQ(table_->contentOffset().y, end) << "the content went back with the inset";

  Point held = press(-150);
  EXPECT_EQ(footer->state(), RefreshState::NoMoreData);
  snapshot("refresh-footer-no-more-data");
  release(held);
  driver().advance(1);
  EXPECT_EQ(footer->state(), RefreshState::NoMoreData);
  EXPECT_EQ(footerCalls_, 1);
  EXPECT_EQ(table_->contentOffset().y, end);

  footer->resetNoMoreData();
  EXPECT_EQ(footer->state(), RefreshState::Idle);
  EXPECT_EQ(footer->text(), "上拉显示更多...");
  pull(-150);
  driver().advance(RefreshComponent::kFastAnimationDuration + 0.05);
  EXPECT_EQ(footerCalls_, 2);
}

TEST_F(RefreshTest, FooterUnderShortContentStaysInViewWhileRefreshing) {
  rows_.count = 3;
  table_->reloadData();
  auto footer = addFooter();
  pull(-150);
  driver().advance(RefreshComponent::kFastAnimationDuration + 0.05);
  ASSERT_EQ(footerCalls_, 1);
  // The footer sits at the bottom of the view; the content moves up by its height to show it.
  EXPECT_EQ(table_->contentOffset().y, TipFooter::kTipHeight);
  EXPECT_EQ(table_->contentInset().bottom, TipFooter::kTipHeight + 667 - 3 * 44);
  auto seen = driver().visibleRect(footer.get());
  ASSERT_TRUE(seen.has_value());
  EXPECT_EQ(*seen, (Rect{0, 667 - TipFooter::kTipHeight, 375, TipFooter::kTipHeight}));

  footer->endRefreshing();
  driver().advance(RefreshComponent::kSlowAnimationDuration + 0.05);
  EXPECT_EQ(table_->contentInset().bottom, 0);
  EXPECT_EQ(table_->contentOffset().y, 0);
}

}  // namespace
}  // namespace kit
