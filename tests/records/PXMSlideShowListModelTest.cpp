/*
 * Checks how a slide-show record comes out of JSON and what a copy of it holds. JSON goes in
 * through recordsFromJson for a whole answer or fromJson for one record, and the getters show what
 * arrived. Text getters return an optional, empty when the key was absent, whereas the comment
 * count passes through a formatter that shortens large numbers.
 */
#include "records/PXMSlideShowListModel.h"

#include <gtest/gtest.h>

#include "kit/core/JsonMapper.h"
#include "kit/testing/RecordMapping.h"
#include "tests/support/PlayCountChecks.h"

namespace {

using M = PXMSlideShowListModel;
using kit::json;

TEST(PXMSlideShowListModelTest, EveryFieldIsFilledFromItsKey) {
  // "description" is the one key that differs from its getter, so its row also carries the name
  // "desc". comment_count is left out because its getter does not return the text as sent.
  kit::testing::expectTextProperties<M>({
      {"id", &M::id},
      {"img", &M::img},
      {"img2", &M::img2},
      {"type", &M::type},
      {"title", &M::title},
      {"description", &M::desc, "desc"},
      {"post_url", &M::post_url},
      {"cate_id", &M::cate_id},
      {"item_id", &M::item_id},
      {"video_type", &M::video_type},
      {"definition", &M::definition},
      {"browser_type", &M::browser_type},
  });
}

TEST(PXMSlideShowListModelTest, CommentCountReadsThroughThePlayCountFormatter) {
  test_support::expectPlayCounts<M>({{"comment_count", &M::comment_count}});
}

TEST(PXMSlideShowListModelTest, ABannerReplyBecomesOneRecordPerEntry) {
  // As "slideshow-list" sends them: ids and kinds partly as numbers, partly as texts.
  json content = json::parse(R"([
    {"id": 11, "img": "http://127.0.0.1:8080/static/posters/banner-1.png", "type": 1,
     "title": "极地冰川360°全景", "description": "跟随镜头飞越冰川", "cate_id": 6,
     "item_id": "1203", "video_type": 6, "definition": "2", "comment_count": 0,
     "unknown_key": {"ignored": true}},
    {"id": "12", "img2": "http://127.0.0.1:8080/static/posters/special-2.png", "type": "3",
     "title": "VR眼镜选购指南", "post_url": "http://127.0.0.1:8080/static/article/3.html",
     "comment_count": "23456", "browser_type": 2},
    "not a record"
  ])");
  // Three entries give two records: the plain string is dropped, and the unknown key in the first
  // entry does no harm.
  auto records = kit::recordsFromJson<M>(content);
  ASSERT_EQ(records.size(), 2u);
  const M& video = *records[0];
  // A JSON number becomes text, so 11 reads "11".
  EXPECT_EQ(video.id(), "11");
  EXPECT_EQ(video.type(), "1");
  EXPECT_EQ(video.title(), "极地冰川360°全景");
  EXPECT_EQ(video.desc(), "跟随镜头飞越冰川");
  EXPECT_EQ(video.cate_id(), "6");
  EXPECT_EQ(video.item_id(), "1203");
  EXPECT_EQ(video.video_type(), "6");
  EXPECT_EQ(video.definition(), "2");
  EXPECT_EQ(video.comment_count(), "0");
  EXPECT_EQ(video.post_url(), std::nullopt);
  EXPECT_EQ(video.img2(), std::nullopt);
  const M& article = *records[1];
  EXPECT_EQ(article.type(), "3");
  EXPECT_EQ(article.browser_type(), "2");
  // 23456 / 10000 = 2.3456, shown with one decimal as "2.3万".
  EXPECT_EQ(article.comment_count(), "2.3万");
  EXPECT_EQ(article.img(), std::nullopt);

  // A single dictionary (a push payload) becomes one record.
  auto pushed =
      kit::recordsFromJson<M>(json::parse(R"({"id": "7", "type": "4", "title": "推送"})"));
  ASSERT_EQ(pushed.size(), 1u);
  EXPECT_EQ(pushed[0]->title(), "推送");
  // fromJson wants a dictionary: an array, even an empty one, gives null instead of an empty
  // record.
  EXPECT_EQ(M::fromJson(json::parse("[]")), nullptr);
}

TEST(PXMSlideShowListModelTest, ACopyCarriesEveryFieldWithTheCountInItsReadForm) {
  // All thirteen fields are filled, so a field that copy() forgets shows up below.
  auto original = M::fromJson(json::parse(R"({
      "id": "1", "img": "a.png", "img2": "b.png", "type": "3", "title": "标题",
      "description": "说明", "post_url": "http://p", "comment_count": "12345", "cate_id": "5",
      "item_id": "9", "video_type": "2", "definition": "3", "browser_type": "1"})"));
  auto copy = original->copy();
  // Compares the pointers: the copy must be a separate object.
  ASSERT_NE(copy, original);
  EXPECT_EQ(copy->id(), "1");
  EXPECT_EQ(copy->img(), "a.png");
  EXPECT_EQ(copy->img2(), "b.png");
  EXPECT_EQ(copy->type(), "3");
  EXPECT_EQ(copy->title(), "标题");
  EXPECT_EQ(copy->desc(), "说明");
  EXPECT_EQ(copy->post_url(), "http://p");
  EXPECT_EQ(copy->cate_id(), "5");
  EXPECT_EQ(copy->item_id(), "9");
  EXPECT_EQ(copy->video_type(), "2");
  EXPECT_EQ(copy->definition(), "3");
  EXPECT_EQ(copy->browser_type(), "1");
  // The copy holds "1.2万", which the formatter leaves as it is.
  EXPECT_EQ(copy->comment_count(), "1.2万");
  EXPECT_EQ(copy->copy()->comment_count(), "1.2万");
  // A copy without a count reads "0" like the original.
  EXPECT_EQ(M().copy()->comment_count(), "0");

  // Changing the copy must not reach the original's title.
  copy->setTitle("改");
  EXPECT_EQ(original->title(), "标题");
}

}  // namespace
