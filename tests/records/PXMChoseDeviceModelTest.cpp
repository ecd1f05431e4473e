/*
 * Checks how article records are filled from JSON: the plain text keys one by one, the comment
 * count through its formatter, then a whole list reply. The comment count stands apart because its
 * getter returns display text and gives "0" when nothing is set, while the other fields checked
 * for a missing key stay absent.
 */
#include "records/PXMChoseDeviceModel.h"

#include <gtest/gtest.h>

#include "kit/core/JsonMapper.h"
#include "kit/testing/RecordMapping.h"
#include "tests/support/PlayCountChecks.h"

namespace {

using M = PXMChoseDeviceModel;
using kit::json;

TEST(PXMChoseDeviceModelTest, EveryFieldIsFilledFromItsOwnName) {
  kit::testing::expectTextProperties<M>({
      {"post_id", &M::post_id},
      {"cate_id", &M::cate_id},
      {"title", &M::title},
      {"post_url", &M::post_url},
      {"img_url", &M::img_url},
      {"tag_id", &M::tag_id},
      {"tag_name", &M::tag_name},
      {"tag_color", &M::tag_color},
      {"update_time", &M::update_time},
      {"like_count", &M::like_count},
      {"summary", &M::summary},
  });
}

TEST(PXMChoseDeviceModelTest, CommentCountReadsThroughThePlayCountFormatter) {
  test_support::expectPlayCounts<M>({{"comment_count", &M::comment_count}});
  // The setter keeps what it is given; only reading formats.
  M model;
  // Ten thousand exactly already takes the unit, and the zero decimal is kept: 10000 / 10000 gives
  // "1.0万".
  model.setComment_count("10000");
  EXPECT_EQ(model.comment_count(), "1.0万");
  model.setComment_count(std::nullopt);
  EXPECT_EQ(model.comment_count(), "0");
}

TEST(PXMChoseDeviceModelTest, AHotArticleReplyBecomesArticles) {
  // The first entry mixes numbers and texts and has an unknown key, author, which is ignored. Its
  // count 12345 is 1.2345 times ten thousand, hence "1.2万" below.
  auto records = kit::recordsFromJson<M>(json::parse(R"([
    {"post_id": 301, "cate_id": "5", "title": "2016年最值得入手的五款VR眼镜",
     "post_url": "http://127.0.0.1:8080/static/article/301.html",
     "img_url": "http://127.0.0.1:8080/static/posters/article-301.png", "comment_count": 12345,
     "tag_id": "2", "tag_name": "评测", "tag_color": "FE7E00", "update_time": 1467331200,
     "like_count": "88", "summary": "从价格到视场角", "author": "ignored"},
    {"post_id": "302", "title": "无封面的文章"}
  ])"));
  ASSERT_EQ(records.size(), 2u);
  // A reference into the list, so records must outlive it.
  const M& a = *records[0];
  EXPECT_EQ(a.post_id(), "301");
  EXPECT_EQ(a.title(), "2016年最值得入手的五款VR眼镜");
  EXPECT_EQ(a.comment_count(), "1.2万");
  EXPECT_EQ(a.tag_color(), "FE7E00");
  EXPECT_EQ(a.update_time(), "1467331200");
  EXPECT_EQ(a.like_count(), "88");
  const M& b = *records[1];
  EXPECT_EQ(b.comment_count(), "0");
  EXPECT_EQ(b.img_url(), std::nullopt);
  EXPECT_EQ(b.tag_color(), std::nullopt);
}

}  // namespace
