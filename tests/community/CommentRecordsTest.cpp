/*
 * Checks how a comment record is read from JSON and how the row's view model words the age of a
 * comment. The record test needs no fixture: it ties each JSON key to its property and then parses
 * a small list. The view model tests run on a manual clock installed with setClock, because the
 * label depends on the current time as well as on the record's stamp.
 */
#include <gtest/gtest.h>

#include <memory>

#include "community/PXMCommentViewModel.h"
#include "kit/core/Clock.h"
#include "kit/core/JsonMapper.h"
#include "kit/testing/RecordMapping.h"
#include "records/PXMCommentModel.h"

namespace {

using kit::json;

TEST(PXMCommentModelTest, EveryFieldIsFilledFromItsOwnName) {
  using M = PXMCommentModel;
  kit::testing::expectTextProperties<M>({
      {"commenter_id", &M::commenter_id},
      {"commenter_name", &M::commenter_name},
      {"commente_time", &M::commente_time},
      {"comment", &M::comment},
      {"star", &M::star},
      {"avatar", &M::avatar},
  });
  // The wire spells the time "commente_time"; "comment_time" is not read.
  EXPECT_EQ(M::fromJson(json::parse(R"({"comment_time": "1"})"))->commente_time(), std::nullopt);
  // The id arrives once as a number and once as text, and both read as text; a missing avatar
  // stays nullopt.
  auto list = kit::recordsFromJson<M>(json::parse(R"([
      {"commenter_id": 1001, "commenter_name": "小明", "commente_time": "1467331200",
       "comment": "画面很清晰", "star": 5},
      {"commenter_id": "1002", "commenter_name": "游客", "comment": "第二条"}])"));
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0]->commenter_id(), "1001");
  EXPECT_EQ(list[0]->star(), "5");
  EXPECT_EQ(list[1]->comment(), "第二条");
  EXPECT_EQ(list[1]->avatar(), std::nullopt);
}

class PXMCommentViewModelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // 2016-07-01 18:00 in Shanghai.
    clock_ = std::make_shared<kit::ManualClock>(1000.0, 1467367200.0);
    kit::setClock(clock_);
  }
  // Drops the manual clock so that a later test does not run on this one's time.
  void TearDown() override { kit::setClock(nullptr); }
  std::shared_ptr<kit::ManualClock> clock_;
};

TEST_F(PXMCommentViewModelTest, TimeIsThePrefixAndTheCommentsTimeLabel) {
  struct Case {
    std::optional<std::string> stamp;
    std::string expected;
  };
  // The second stamp lies 1467367200 - 1467366300 = 900 s back, hence 15 minutes.
  const Case cases[] = {
      {"1467367170", "发表于刚刚"},  // 30 s before now
      {"1467366300", "发表于15分钟前"},
      {std::nullopt, "发表于01月01日"},  // no time: the stamp reads as 1970
      {"abc", "发表于01月01日"},
      {"1467367200", "发表于刚刚"},  // the clock's own second
  };
  for (const Case& c : cases) {
    auto comment = std::make_shared<PXMCommentModel>();
    comment->setCommente_time(c.stamp);
    auto row = PXMCommentViewModel::initWithCommentModel(comment);
    EXPECT_EQ(row->time(), c.expected) << c.stamp.value_or("nil");
  }
  // Worked out on every call: the same comment reads later as time goes by.
  auto comment = std::make_shared<PXMCommentModel>();
  comment->setCommente_time("1467367170");
  PXMCommentViewModel row(comment);
  EXPECT_EQ(row.time(), "发表于刚刚");
  // 120 s on top of the first 30 s makes 150 s, shown as 2 whole minutes.
  clock_->advance(120);
  EXPECT_EQ(row.time(), "发表于2分钟前");
}

}  // namespace
