// The two cells of the topic video page on their own: the counts line and the summary text of
// the topic cell, its follow report; the score, verdict and count of the rating cell, and what
// its stars report to the page when tapped and dragged.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/controls/PXMStarRateView.h"
#include "kit/core/Text.h"
#include "kit/render/Text.h"
#include "kit/testing/DriverTest.h"
#include "kit/ui/Button.h"
#include "kit/ui/Label.h"
#include "kit/ui/Window.h"
#include "records/PXMMovieDetailModel.h"
#include "topics/RQTopicDetailGradedCell.h"
#include "topics/RQTopicDetailSummaryCell.h"

namespace {

using nlohmann::json;

// A null topic leaves the key out, so the record has no topic at all. The extra fields are merged
// last and win over the defaults: {"summary": null} replaces the title with null and leaves the
// other fields alone.
std::shared_ptr<PXMMovieDetailModel> detail(json topic, json extra = json::object()) {
  json object = {{"video_id", "12"},
                 {"cate_id", "1"},
                 {"summary", "跟随无人机穿越天子山云海。"},
                 {"content", "清晨的天子山被云海包围。"},
                 {"rating_user_count", "1432"}};
  if (!topic.is_null()) object["topic"] = topic;
  object.update(extra);
  return PXMMovieDetailModel::fromJson(object);
}

class TopicDetailCellsTest : public kit::testing::DriverTest {
 protected:
  // The cell in the window at `height` points, laid out.
  template <class Cell>
  std::shared_ptr<Cell> placed(double height) {
    // The cell goes into the window because taps and layout need it there, and the pump completes
    // the layout before the test reads any frame. The tests that check only texts load a bare cell
    // instead.
    auto cell = Cell::loadFromNib();
    cell->setFrame({0, 100, 375, height});
    window_->addSubview(cell);
    driver().pump();
    return cell;
  }
};

TEST_F(TopicDetailCellsTest, TheCountsLineFollowsTheTopicAndTheFollowState) {
  // The user's own follow is added to the topic's figure: 120 reads 121 when followed, and a
  // record without a topic reads 0 + 1 = 1. Play counts from ten thousand up are shortened, so
  // 25000 reads "2.5万" and 9999 stays whole. Missing figures read 0.
  struct Case {
    json topic;
    bool followed;
    const char* text;
  } cases[] = {
      {{{"follow_count", 120}, {"play_count", "25000"}, {"item_count", 36}},
       false,
       "关注: 120   播放量: 2.5万    视频: 36"},
      {{{"follow_count", 120}, {"play_count", "25000"}, {"item_count", 36}},
       true,
       "关注: 121   播放量: 2.5万    视频: 36"},
      {{{"follow_count", 5}, {"play_count", "9999"}, {"item_count", 2}},
       false,
       "关注: 5   播放量: 9999    视频: 2"},
      {{{"follow_count", 5}}, false, "关注: 5   播放量: 0    视频: 0"},
      {nullptr, true, "关注: 1   播放量: 0    视频: 0"},
  };
  // One cell serves every case, so the last one, without a topic, also shows that the figures of
  // the case before it are not kept.
  auto cell = RQTopicDetailSummaryCell::loadFromNib();
  for (const auto& c : cases) {
    cell->setDetailModel(detail(c.topic));
    cell->setAttention(c.followed);
    EXPECT_EQ(cell->topicDetailLabel()->text(), c.text) << c.topic.dump();
    EXPECT_EQ(cell->isAttention(), c.followed);
  }
}

TEST_F(TopicDetailCellsTest, TheFollowButtonReportsItsStateAndLeavesItToThePage) {
  auto cell = placed<RQTopicDetailSummaryCell>(200);
  auto record = detail({{"name", "星际VR"}, {"follow_count", 120}});
  cell->setDetailModel(record);
  std::vector<bool> reports;
  cell->setAttentionCallBackBlock([&](const std::shared_ptr<PXMMovieDetailModel>& got, bool sel) {
    EXPECT_EQ(got, record);
    reports.push_back(sel);
  });
  ASSERT_TRUE(driver().tap(cell->attentionBtn()));
  // The value reported is the state before the tap, not the one wanted. The page works out the
  // change and sets it, so a failed request leaves nothing to undo in the cell.
  EXPECT_EQ(reports, std::vector<bool>{false});
  EXPECT_FALSE(cell->isAttention()) << "the page sets the new state";
  // Stands in for the page's answer. The next tap then reports true, which the page can read as a
  // wish to unfollow.
  cell->setAttention(true);
  ASSERT_TRUE(driver().tap(cell->attentionBtn()));
  EXPECT_EQ(reports, (std::vector<bool>{false, true}));
  EXPECT_EQ(cell->topicNameLabel()->text(), "星际VR");
  // The logo is round.
  EXPECT_DOUBLE_EQ(cell->topicIconView()->layer().cornerRadius,
                   cell->topicIconView()->bounds().width() / 2);
}

TEST_F(TopicDetailCellsTest, TheSummaryIsACentredOrnamentedTitleOverTheDescription) {
  // Title and body are dropped one at a time. The two ornaments and the line break stay in every
  // case, so the layout of the text does not depend on which part the record has.
  struct Case {
    json extra;
    bool title, body;
  } cases[] = {
      {json::object(), true, true},
      {{{"summary", nullptr}}, false, true},
      {{{"content", nullptr}}, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.extra.dump());
    auto record = detail(nullptr, c.extra);
    const kit::AttributedString text = RQTopicDetailSummaryCell::summaryText(*record);
    // Two ornaments with their bounds, then the title, a line break, then the description.
    int ornaments = 0;
    // An ornament is a run that carries an attachment. The bounds are set explicitly: -6 lowers
    // the picture against the line of text, and a width of zero would make it invisible.
    for (const auto& run : text.runs())
      if (run.attributes.attachment) {
        ++ornaments;
        EXPECT_DOUBLE_EQ(run.attributes.attachment->bounds.y(), -6);
        EXPECT_GT(run.attributes.attachment->bounds.width(), 0);
      }
    EXPECT_EQ(ornaments, 2);
    const auto first = text.attributesAt(0);
    ASSERT_TRUE(first.paragraphStyle);
    EXPECT_EQ(first.paragraphStyle->alignment, kit::TextAlignment::Center);
    EXPECT_DOUBLE_EQ(first.paragraphStyle->paragraphSpacing, 11);
    // The title is searched for with the space on either side that parts it from the ornaments.
    // Without a summary that string must be missing.
    EXPECT_EQ(text.string().find(" 跟随无人机穿越天子山云海。 ") != std::string::npos, c.title);
    const size_t br = text.string().find('\n');
    ASSERT_NE(br, std::string::npos);
    // The break is always there, so a body exists exactly when something follows it.
    EXPECT_EQ(br + 1 < text.string().size(), c.body);
    if (c.body) {
      // The last character belongs to the description, which has its own paragraph style:
      // left-aligned with line spacing, unlike the centred title.
      const auto body = text.attributesAt(text.length() - 1);
      ASSERT_TRUE(body.paragraphStyle);
      EXPECT_EQ(body.paragraphStyle->alignment, kit::TextAlignment::Left);
      EXPECT_DOUBLE_EQ(body.paragraphStyle->lineSpacing, 3);
      EXPECT_EQ(body.font->pointSize(), 13);
    }
  }
  // Laid out, the title line sits centred and the description starts at the left.
  auto cell = placed<RQTopicDetailSummaryCell>(200);
  cell->setDetailModel(detail(nullptr));
  // The label's width: the cell's 375 less the margin on both sides. The layout must use the same
  // width or the centring check would measure another line.
  const double width = 375 - 2 * RQTopicDetailSummaryCell::kMargin;
  kit::TextLayoutOptions options;
  options.maxWidth = width;
  kit::TextLayout layout(cell->summaryLabel()->attributedText(), options);
  const std::string all = cell->summaryLabel()->text();
  // find() counts bytes of UTF-8 while the layout counts UTF-16 units. A Chinese character here is
  // three bytes but one unit, so the raw offset would land far past the break.
  const size_t bodyStart = kit::utf16Length(all.substr(0, all.find('\n') + 1));
  // The title line has as much room on its left as on its right.
  EXPECT_GT(layout.caretRect(0).x(), 5);
  // The caret at bodyStart - 1 stands at the end of the title line. If the left gap equals the
  // right gap, start and end add up to the full width; 1.5 points are allowed for rounding.
  EXPECT_NEAR(layout.caretRect(0).x() + layout.caretRect(bodyStart - 1).x(), width, 1.5);
  EXPECT_NEAR(layout.caretRect(bodyStart).x(), 0, 0.01);
  EXPECT_GE(layout.caretRect(bodyStart).y(), 20 + 11);
  EXPECT_GT(cell->sizeThatFits({375, 0}).height, 12 + 44 + 16 + layout.size().height - 1);
}

TEST_F(TopicDetailCellsTest, VerdictsScoresAndCountsFollowTheRating) {
  // The score is twice the stars. Below half a star it reads "0分" without a verdict, yet 0.49
  // already counts as a rating and turns 1432 into 1433. The upper end of a verdict's range is
  // included: 1 star keeps the first verdict and 1.01 takes the second, although both scores print
  // as 2.0. Above 5 there is no verdict.
  struct Case {
    double stars;
    const char* score;
    const char* verdict;
    const char* count;
  } cases[] = {
      {0, "0分", "", "(1432人评分)"},
      {0.49, "0分", "", "(1433人评分)"},
      {0.5, "1.0分", "很差，浪费时间", "(1433人评分)"},
      {1, "2.0分", "很差，浪费时间", "(1433人评分)"},
      {1.01, "2.0分", "平庸之作，不看也罢", "(1433人评分)"},
      {2, "4.0分", "平庸之作，不看也罢", "(1433人评分)"},
      {3, "6.0分", "一般，不妨一看", "(1433人评分)"},
      {3.5, "7.0分", "很好，公认的佳作", "(1433人评分)"},
      {5, "10.0分", "完美，绝对不容错过", "(1433人评分)"},
      {5.1, "10.2分", "", "(1433人评分)"},
  };
  auto cell = RQTopicDetailGradedCell::loadFromNib();
  cell->setDetailModel(detail(nullptr));
  for (const auto& c : cases) {
    cell->setRating(c.stars);
    EXPECT_EQ(cell->soreLabel()->text(), c.score) << c.stars;
    EXPECT_EQ(cell->starTipLabel()->text(), c.verdict) << c.stars;
    EXPECT_EQ(RQTopicDetailGradedCell::stringFromeScore(c.stars), c.verdict) << c.stars;
    EXPECT_EQ(cell->countLabel()->text(), c.count) << c.stars;
  }
  cell->setRating(3.5);
  // 3.5 of 5 stars is a fraction of 0.7, and partial stars must be allowed for it to show.
  EXPECT_DOUBLE_EQ(cell->starRateView()->scorePercent(), 0.7);
  EXPECT_TRUE(cell->starRateView()->allowIncompleteStar());
  EXPECT_TRUE(cell->starRateView()->isUserInteractionEnabled());
  // Nobody's count below zero reads as none.
  cell->setRating(0);
  cell->setDetailModel(detail(nullptr, {{"rating_user_count", "-3"}}));
  EXPECT_EQ(cell->countLabel()->text(), "(0人评分)");
  cell->setRating(0.1);
  // The user's own rating is added after the negative count has been raised to zero: 0 + 1 = 1,
  // not -3 + 1.
  EXPECT_EQ(cell->countLabel()->text(), "(1人评分)");
  EXPECT_DOUBLE_EQ(RQTopicDetailGradedCell::rowHeight(375), 74);
  // The height grows with the width from 74 at 375: 414 × 74 / 375 is about 81.7.
  EXPECT_NEAR(RQTopicDetailGradedCell::rowHeight(414), 81.7, 0.05);
}

TEST_F(TopicDetailCellsTest, StarsFollowAFingerAndReportOnceWhenItLifts) {
  auto cell = placed<RQTopicDetailGradedCell>(74);
  cell->setDetailModel(detail(nullptr));
  cell->setRating(0);
  std::vector<double> reports;
  cell->setGradedCallBackBlock([&](double stars) { reports.push_back(stars); });
  PXMStarRateView* stars = cell->starRateView();
  const double w = stars->bounds().width(), mid = stars->bounds().height() / 2;
  // Turns a fraction of the stars' width, at half their height, into the coordinates the driver
  // touches in. 0.7 is the point seven tenths of the way across.
  auto at = [&](double fraction) { return stars->convertPointTo({w * fraction, mid}, nullptr); };

  // A tap: the fraction from the position, one report in half stars.
  struct Tap {
    // The expected report is the fraction times five, in half stars: 0.7 gives 3.5, and 0.99 gives
    // 4.95, which becomes 5.0. The far left edge gives 0.005 and not 0, so even that tap is a
    // rating above zero.
    double fraction, stars;
  } taps[] = {{0.7, 3.5}, {0.3, 1.5}, {0.99, 5.0}, {0.0, 0.005}};
  for (const auto& t : taps) {
    reports.clear();
    driver().tap(at(t.fraction));
    ASSERT_EQ(reports.size(), 1u) << t.fraction;
    EXPECT_NEAR(reports[0], t.stars, 1e-9) << t.fraction;
  }

  // A drag: the stars follow every move, the page hears only the lift.
  reports.clear();
  driver().touch(1, kit::TouchPhase::Began, at(0.1));
  std::vector<double> seen;
  for (double f : {0.2, 0.4, 0.6, 0.8}) {
    driver().touch(1, kit::TouchPhase::Moved, at(f));
    // Read after every move, so the list proves that the stars follow the finger and do not just
    // jump at the end.
    seen.push_back(stars->scorePercent());
  }
  EXPECT_EQ(seen, (std::vector<double>{0.2, 0.4, 0.6, 0.8}));
  // Checked before the finger lifts. A report for each move would make the page act several times
  // in one drag.
  EXPECT_TRUE(reports.empty());
  driver().touch(1, kit::TouchPhase::Ended, at(0.8));
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_NEAR(reports[0], 4.0, 1e-9);
  // The stars on screen have moved, but the cell's stored rating has not; setRating is the page's
  // part, so score, verdict and count still show the old value.
  EXPECT_DOUBLE_EQ(cell->rating(), 0) << "the page sets the rating after its request";
}

}  // namespace
