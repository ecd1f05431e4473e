/*
 * Checks the film records, the detail record with its nested parts, and the topic record against
 * the JSON they are built from. The same key can behave differently by record: a list film keeps
 * play_count as sent and reads definition as an integer, while the detail record formats the count
 * and keeps definition as text. Building a detail record also builds its related films and its
 * topic, so both formats can meet in one object. The integer cases cover wrong types and overflow
 * as well as ordinary values.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "kit/core/JsonMapper.h"
#include "kit/testing/RecordMapping.h"
#include "records/PXMMovieDetailModel.h"
#include "records/PXMMovieModel.h"
#include "records/RQTopicDetailInfoModel.h"
#include "tests/support/PlayCountChecks.h"

namespace {

using kit::json;

TEST(PXMMovieModelTest, TextFieldsAreFilledFromTheirOwnNamesAndNeverFormatted) {
  using M = PXMMovieModel;
  // play_count stands among the plain texts here; video_type and definition are integers and have
  // their own test below.
  kit::testing::expectTextProperties<M>({
      {"topic_id", &M::topic_id},
      {"brand_id", &M::brand_id},
      {"video_id", &M::video_id},
      {"cate_id", &M::cate_id},
      {"name", &M::name},
      {"summary", &M::summary},
      {"img", &M::img},
      {"rating", &M::rating},
      {"video_url", &M::video_url},
      {"play_count", &M::play_count},
      {"content", &M::content},
      {"download_url", &M::download_url},
      {"size", &M::size},
      {"tag_name", &M::tag_name},
      {"tag_color", &M::tag_color},
  });
  // A list record keeps its play count as sent.
  EXPECT_EQ(M::fromJson(json::parse(R"({"play_count": 12345})"))->play_count(), "12345");
}

TEST(PXMMovieModelTest, FormatAndDefinitionAreIntegers) {
  struct Case {
    const char* json;
    int32_t video_type;
    int64_t definition;
  };
  // Text is read up to its first non-digit, so "3D" gives 3 and "HD" gives 0, and 2.9 loses its
  // fraction. Null, empty text, an object or an absent key gives 0. Values too large stop at the
  // type's maximum: 4294967296 is 2^32, which would become 0 if it were merely cut to 32 bits.
  const Case cases[] = {
      {R"({"video_type": 6, "definition": 2})", 6, 2},
      {R"({"video_type": "11", "definition": "2"})", 11, 2},
      {R"({})", 0, 0},
      {R"({"video_type": null, "definition": ""})", 0, 0},
      {R"({"video_type": "3D", "definition": "HD"})", 3, 0},
      {R"({"video_type": 2.9, "definition": {"v": 1}})", 2, 0},
      {R"({"video_type": 4294967296, "definition": "99999999999999999999"})",
       std::numeric_limits<int32_t>::max(), std::numeric_limits<int64_t>::max()},
  };
  for (const Case& c : cases) {
    // Names the JSON of the failing case in the test output.
    SCOPED_TRACE(c.json);
    auto movie = PXMMovieModel::fromJson(json::parse(c.json));
    ASSERT_NE(movie, nullptr);
    EXPECT_EQ(movie->video_type(), c.video_type);
    EXPECT_EQ(movie->definition(), c.definition);
  }
}

TEST(PXMMovieDetailModelTest, TextFieldsAreFilledFromTheirOwnNames) {
  using M = PXMMovieDetailModel;
  // The two counts are missing here because their getters format them, and video_type because it
  // is an integer.
  kit::testing::expectTextProperties<M>({
      {"video_id", &M::video_id},
      {"cate_id", &M::cate_id},
      {"name", &M::name},
      {"duration", &M::duration},
      {"img", &M::img},
      {"video_url", &M::video_url},
      {"rating", &M::rating},
      {"starring", &M::starring},
      {"release_age", &M::release_age},
      {"location", &M::location},
      {"content", &M::content},
      {"type", &M::type},
      {"size", &M::size},
      {"definition", &M::definition},
      {"download_url", &M::download_url},
      {"summary", &M::summary},
      {"rating_user_count", &M::rating_user_count},
  });
  // Here the definition stays text: "2", or 2 sent as a number, reads "2".
  EXPECT_EQ(M::fromJson(json::parse(R"({"definition": 2})"))->definition(), "2");
}

TEST(PXMMovieDetailModelTest, PlayAndCommentCountsReadFormatted) {
  using M = PXMMovieDetailModel;
  test_support::expectPlayCounts<M>(
      {{"play_count", &M::play_count}, {"comment_count", &M::comment_count}});
  // Here the count comes through the setter, not from JSON. 10001 / 10000 = 1.0001, and the
  // decimal stays even when it is zero.
  M model;
  model.setComment_count("10001");
  EXPECT_EQ(model.comment_count(), "1.0万");
}

TEST(PXMMovieDetailModelTest, RelatedVideosAndTopicBecomeRecords) {
  auto detail = PXMMovieDetailModel::fromJson(json::parse(R"({
      "video_id": "1203", "cate_id": "6", "name": "极地冰川360°全景", "video_type": "6",
      "duration": "12", "play_count": "1523456", "comment_count": "38",
      "related_videos": [
        {"video_id": "1204", "cate_id": "6", "name": "深海潜航", "video_type": 7, "definition": "3",
         "play_count": 45678},
        "not a video",
        {"video_id": 1205, "name": "云端漫步"}
      ],
      "topic": {"name": "极限运动", "follow_count": "2045", "item_count": 36, "play_count": "987654",
                "logo": "http://127.0.0.1:8080/static/posters/topic-1.png"}})"));
  ASSERT_NE(detail, nullptr);
  EXPECT_EQ(detail->video_type(), 6);
  EXPECT_EQ(detail->play_count(), "152.3万");
  EXPECT_EQ(detail->comment_count(), "38");
  // The string between the two films is dropped, so index 1 holds the third entry, 1205.
  ASSERT_EQ(detail->related_videos().size(), 2u);
  const PXMMovieModel& first = *detail->related_videos()[0];
  EXPECT_EQ(first.video_id(), "1204");
  EXPECT_EQ(first.name(), "深海潜航");
  EXPECT_EQ(first.video_type(), 7);
  EXPECT_EQ(first.definition(), 3);
  EXPECT_EQ(first.play_count(), "45678");  // list records are not formatted
  EXPECT_EQ(detail->related_videos()[1]->video_id(), "1205");
  ASSERT_NE(detail->topic(), nullptr);
  EXPECT_EQ(detail->topic()->name(), "极限运动");
  EXPECT_EQ(detail->topic()->follow_count(), 2045);
  EXPECT_EQ(detail->topic()->item_count(), 36);
  // 98.7654 becomes 98.8, which shows that the formatter rounds to one decimal and does not cut.
  EXPECT_EQ(detail->topic()->play_count(), "98.8万");

  struct Case {
    const char* json;
    size_t related;
    bool topic;
  };
  // A list that is absent, null or a lone dictionary gives no related films; unlike
  // recordsFromJson, the property does not turn one dictionary into one record. For the topic, an
  // empty dictionary still makes a record, while null, an array or an absent key leaves it null.
  const Case cases[] = {
      {R"({"related_videos": []})", 0, false},
      {R"({})", 0, false},
      {R"({"related_videos": {"video_id": "1"}, "topic": []})", 0, false},
      {R"({"related_videos": null, "topic": null})", 0, false},
      {R"({"topic": {}})", 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    auto d = PXMMovieDetailModel::fromJson(json::parse(c.json));
    EXPECT_EQ(d->related_videos().size(), c.related);
    EXPECT_EQ(d->topic() != nullptr, c.topic);
  }
}

TEST(RQTopicDetailInfoModelTest, FieldsAndFormattedPlayCount) {
  using M = RQTopicDetailInfoModel;
  kit::testing::expectTextProperties<M>({{"name", &M::name}, {"logo", &M::logo}});
  test_support::expectPlayCounts<M>({{"play_count", &M::play_count}});
  // An empty dictionary still gives a record, whose integer counts start at 0.
  auto empty = M::fromJson(json::object());
  EXPECT_EQ(empty->follow_count(), 0);
  EXPECT_EQ(empty->item_count(), 0);
  // Integer counts accept numeric text and a float such as 3.0.
  auto counted = M::fromJson(json::parse(R"({"follow_count": "12", "item_count": 3.0})"));
  EXPECT_EQ(counted->follow_count(), 12);
  EXPECT_EQ(counted->item_count(), 3);
}

}  // namespace
