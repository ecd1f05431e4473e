/*
 * Fills the game records from JSON and checks what their getters give back. Plain fields go
 * through a shared table check of key and getter, and counts through one that expects formatted
 * text. Hand-written JSON then covers what the tables cannot: numbers sent where text is expected,
 * list entries of the wrong kind, and lists that are absent or not lists. No screen or sandbox is
 * involved, so the tests are independent of each other.
 */
#include <gtest/gtest.h>

#include "catalogue/PXMGameAppListModel.h"
#include "kit/core/JsonMapper.h"
#include "kit/testing/RecordMapping.h"
#include "records/PXMGameAppDetailModel.h"
#include "records/PXMGameAppModel.h"
#include "records/PXMGameTagsAppModel.h"
#include "tests/support/PlayCountChecks.h"

namespace {

using kit::json;

TEST(PXMGameAppModelTest, FieldsTagsAndFormattedLikeCount) {
  using M = PXMGameAppModel;
  kit::testing::expectTextProperties<M>({
      {"app_id", &M::app_id},
      {"cate_id", &M::cate_id},
      {"name", &M::name},
      {"logo_url", &M::logo_url},
      {"star", &M::star},
      {"summary", &M::summary},
      {"app_size", &M::app_size},
      {"download_url", &M::download_url},
  });
  // Kept out of the table above because this getter returns formatted text, not the text that was
  // sent.
  test_support::expectPlayCounts<M>({{"download_count", &M::download_count}});

  // Tags stay whole and in order, however many there are; the row decides how many it shows.
  auto game = M::fromJson(json::parse(R"({
      "app_id": "88", "star": "3.5", "app_size": 156.3,
      "tags": [{"id": 1, "name": "射击", "color": "FE7E00"}, {"id": "2", "name": "多人"},
               {"name": "竞技"}, {"name": "VR"}, {"name": "免费"}, 7]})"));
  EXPECT_EQ(game->star(), "3.5");  // kept as sent; rows read it as a whole number
  // Sent as a number, read as text.
  EXPECT_EQ(game->app_size(), "156.3");
  // Six entries were sent; the bare 7 is not a record and is dropped without disturbing the
  // others.
  ASSERT_EQ(game->tags().size(), 5u);
  const char* names[] = {"射击", "多人", "竞技", "VR", "免费"};
  for (size_t i = 0; i < 5; ++i) EXPECT_EQ(game->tags()[i]->name(), names[i]) << i;
  EXPECT_EQ(game->tags()[0]->id(), "1");
  EXPECT_EQ(game->tags()[0]->color(), "FE7E00");
  // A missing key stays nullopt and does not become an empty text.
  EXPECT_EQ(game->tags()[1]->color(), std::nullopt);
  // A text in place of the list gives an empty list; it is not wrapped as a single tag.
  EXPECT_TRUE(M::fromJson(json::parse(R"({"tags": "射击"})"))->tags().empty());
}

TEST(PXMGameTagsAppModelTest, FieldsAreFilledFromTheirOwnNames) {
  using M = PXMGameTagsAppModel;
  kit::testing::expectTextProperties<M>({{"id", &M::id}, {"name", &M::name}, {"color", &M::color}});
}

TEST(PXMGameAppListModelTest, ASectionListsItsGames) {
  using M = PXMGameAppListModel;
  kit::testing::expectTextProperties<M>({{"id", &M::id}, {"title", &M::title}, {"img", &M::img}});
  auto sections = kit::recordsFromJson<M>(json::parse(R"([
      {"id": 3, "title": "热门推荐", "img": "http://127.0.0.1:8080/static/posters/game-hot.png",
       "list": [{"app_id": "88", "name": "星际战场", "download_count": "23456"},
                {"app_id": "89", "name": "深海探险", "download_count": 512}]},
      {"id": "4", "title": "空分区"}])"));
  ASSERT_EQ(sections.size(), 2u);
  EXPECT_EQ(sections[0]->id(), "3");
  ASSERT_EQ(sections[0]->list().size(), 2u);
  EXPECT_EQ(sections[0]->list()[0]->name(), "星际战场");
  // From 10000 on, the count is shown in units of 万 with one decimal: 23456 / 10000 = 2.3456 gives
  // 2.3万. Smaller counts such as 512 stay plain digits.
  EXPECT_EQ(sections[0]->list()[0]->download_count(), "2.3万");
  EXPECT_EQ(sections[0]->list()[1]->download_count(), "512");
  // A section without the `list` key has an empty list, so callers can loop over it unchecked.
  EXPECT_TRUE(sections[1]->list().empty());
}

TEST(PXMGameAppDetailModelTest, DescriptionFillsDescAndCountsReadFormatted) {
  using M = PXMGameAppDetailModel;
  // An entry's third member names the property when it differs from the JSON key: `description`
  // fills `desc`.
  kit::testing::expectTextProperties<M>({
      {"app_id", &M::app_id},
      {"cate_id", &M::cate_id},
      {"logo_url", &M::logo_url},
      {"name", &M::name},
      {"star", &M::star},
      {"app_size", &M::app_size},
      {"download_url", &M::download_url},
      {"game_type", &M::game_type},
      {"control_type", &M::control_type},
      {"device_requirements", &M::device_requirements},
      {"features", &M::features},
      {"installation_requirement", &M::installation_requirement},
      {"description", &M::desc, "desc"},
      {"guide", &M::guide},
  });
  test_support::expectPlayCounts<M>(
      {{"download_count", &M::download_count}, {"comment_count", &M::comment_count}});
}

TEST(PXMGameAppDetailModelTest, ScreenshotsStayTexts) {
  struct Case {
    const char* json;
    std::vector<std::string> urls;
  };
  // Entries are judged one by one and keep their order. Objects and null are dropped, while the
  // number 3 becomes the text "3". A lone text instead of a list gives no screenshots.
  const Case cases[] = {
      {R"({"img_urls": ["http://a/1.png", "http://a/2.png"]})",
       {"http://a/1.png", "http://a/2.png"}},
      {R"({"img_urls": [{"url": "http://a/1.png"}, "http://a/2.png", 3, null]})",
       {"http://a/2.png", "3"}},
      {R"({"img_urls": "http://a/1.png"})", {}},
      {R"({})", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    EXPECT_EQ(PXMGameAppDetailModel::fromJson(json::parse(c.json))->img_urls(), c.urls);
  }
}

}  // namespace
