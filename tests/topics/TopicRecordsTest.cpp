#include <gtest/gtest.h>

#include "kit/core/JsonMapper.h"
#include "kit/testing/RecordMapping.h"
#include "records/RQTopicBrandModel.h"
#include "records/RQTopicCustomModel.h"
#include "records/RQTopicGroupModel.h"
#include "records/RQTopicModel.h"
#include "tests/support/PlayCountChecks.h"
#include "topics/RQTopicBrandHomePageModel.h"
#include "topics/RQTopicCustomHomePageModel.h"

namespace {

using kit::json;

TEST(RQTopicModelTest, EachListIsReadFromItsOwnKey) {
  kit::testing::expectTextProperties<RQTopicModel>(
      {{"topic_id", &RQTopicModel::topic_id}, {"title", &RQTopicModel::title}});
  // One home reply with a section of every kind, as "topic/index_topics" sends it.
  auto sections = kit::recordsFromJson<RQTopicModel>(json::parse(R"([
    {"topic_id": "1", "type": 1, "show_item": "4", "show_more": 1, "title": "热门VR视频",
     "videos": [{"video_id": "1203", "name": "极地冰川360°全景", "video_type": 6}]},
    {"topic_id": 2, "type": "2", "show_more": "0", "title": "精品游戏",
     "ios_games": [{"app_id": "88", "name": "星际战场"}, {"app_id": "89"}]},
    {"topic_id": "3", "type": 4, "title": "活动",
     "url": [{"id": "5", "img": "http://a/ad.png", "url": "http://a/", "browser_type": "1",
              "proportion": "3.2"}]},
    {"topic_id": "4", "type": 5, "title": "专题",
     "custom_topic": [{"topic_id": "41", "topic_name": "极限运动", "template_type": "1",
                       "proportion": 1.78}],
     "custom_topics": [{"topic_id": "ignored"}]},
    {"topic_id": "5", "type": 6, "title": "品牌",
     "brand_topic": [{"topic_id": "51", "brand_name": "暴风魔镜", "item_count": "36",
                      "description": "品牌简介", "type": 6, "template_type": 2}],
     "videos": [{"video_id": "1"}]},
    {"topic_id": "6", "type": 7, "title": "VR设备",
     "devices": [{"device_id": "9", "device_name": "魔镜5", "proportion": "0.8"}]}
  ])"));
  ASSERT_EQ(sections.size(), 6u);
  const RQTopicModel& videos = *sections[0];
  EXPECT_EQ(videos.type(), RQTopicModel::kTypeVideos);
  EXPECT_EQ(videos.show_item(), 4);
  EXPECT_EQ(videos.show_more(), 1);
  ASSERT_EQ(videos.videos().size(), 1u);
  EXPECT_EQ(videos.videos()[0]->video_type(), 6);

  const RQTopicModel& games = *sections[1];
  EXPECT_EQ(games.topic_id(), "2");
  EXPECT_EQ(games.type(), RQTopicModel::kTypeGames);
  EXPECT_EQ(games.show_more(), 0);
  EXPECT_EQ(games.ios_games().size(), 2u);

  const RQTopicModel& urls = *sections[2];
  ASSERT_EQ(urls.urls().size(), 1u);
  EXPECT_EQ(urls.urls()[0]->ID(), "5");
  EXPECT_EQ(urls.urls()[0]->browser_type(), "1");
  EXPECT_DOUBLE_EQ(urls.urls()[0]->proportion(), 3.2);

  // "custom_topic" fills custom_topics; a list under "custom_topics" is not read.
  const RQTopicModel& custom = *sections[3];
  ASSERT_EQ(custom.custom_topics().size(), 1u);
  EXPECT_EQ(custom.custom_topics()[0]->topic_id(), "41");
  EXPECT_DOUBLE_EQ(custom.custom_topics()[0]->proportion(), 1.78);

  // Both lists are read; the section's type (6) is what tells the pages to show the brands.
  const RQTopicModel& brands = *sections[4];
  EXPECT_EQ(brands.type(), RQTopicModel::kTypeBrandTopics);
  ASSERT_EQ(brands.brand_topics().size(), 1u);
  EXPECT_EQ(brands.brand_topics()[0]->brand_name(), "暴风魔镜");
  EXPECT_EQ(brands.brand_topics()[0]->template_type(), "2");
  EXPECT_EQ(brands.videos().size(), 1u);

  const RQTopicModel& devices = *sections[5];
  ASSERT_EQ(devices.devices().size(), 1u);
  EXPECT_EQ(devices.devices()[0]->device_name(), "魔镜5");
  EXPECT_DOUBLE_EQ(devices.devices()[0]->proportion(), 0.8);

  // Lists the JSON leaves out are empty for every reader.
  auto bare = RQTopicModel::fromJson(json::parse(R"({"type": 9})"));
  EXPECT_EQ(bare->type(), 9);
  EXPECT_TRUE(bare->videos().empty() && bare->ios_games().empty() && bare->urls().empty() &&
              bare->custom_topics().empty() && bare->brand_topics().empty() &&
              bare->devices().empty());
}

TEST(RQTopicCustomModelTest, CustomAndBrandItems) {
  using C = RQTopicCustomModel;
  kit::testing::expectTextProperties<C>({
      {"topic_name", &C::topic_name},
      {"topic_id", &C::topic_id},
      {"img", &C::img},
      {"template_type", &C::template_type},
  });
  using B = RQTopicBrandModel;
  kit::testing::expectTextProperties<B>({
      {"topic_name", &B::topic_name},
      {"topic_id", &B::topic_id},
      {"img", &B::img},
      {"template_type", &B::template_type},
      {"brand_name", &B::brand_name},
      {"logo", &B::logo},
      {"description", &B::desc, "desc"},
  });
  struct Case {
    const char* json;
    double proportion;
    int64_t item_count;
    int64_t type;
  };
  const Case cases[] = {
      {R"({"proportion": 1.5, "item_count": 36, "type": 6})", 1.5, 36, 6},
      {R"({"proportion": "2", "item_count": "12", "type": "5"})", 2, 12, 5},
      {R"({})", 0, 0, 0},
      {R"({"proportion": -1, "item_count": [], "type": "x"})", -1, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    auto brand = B::fromJson(json::parse(c.json));
    EXPECT_DOUBLE_EQ(brand->proportion(), c.proportion);
    EXPECT_EQ(brand->item_count(), c.item_count);
    EXPECT_EQ(brand->type(), c.type);
  }
  // A brand stands wherever a custom topic is expected.
  std::shared_ptr<C> asCustom =
      B::fromJson(json::parse(R"({"topic_id": "51", "topic_name": "品牌"})"));
  EXPECT_EQ(asCustom->topic_name(), "品牌");
  EXPECT_NE(std::dynamic_pointer_cast<B>(asCustom), nullptr);
}

TEST(RQTopicGroupModelTest, AGroupListsItsVideos) {
  using M = RQTopicGroupModel;
  kit::testing::expectTextProperties<M>(
      {{"brand_id", &M::brand_id}, {"group_id", &M::group_id}, {"name", &M::name}});
  auto groups = kit::recordsFromJson<M>(json::parse(R"([
      {"brand_id": "51", "group_id": 1, "name": "新品首发",
       "videos": [{"video_id": "1"}, {"video_id": "2"}, {"video_id": "3"}]}])"));
  ASSERT_EQ(groups.size(), 1u);
  ASSERT_EQ(groups[0]->videos().size(), 3u);
  EXPECT_EQ(groups[0]->videos()[2]->video_id(), "3");
}

TEST(RQTopicHomePageModelTest, HeadsOfCustomAndBrandPages) {
  using C = RQTopicCustomHomePageModel;
  kit::testing::expectTextProperties<C>({{"description", &C::des, "des"}, {"name", &C::name}});
  using B = RQTopicBrandHomePageModel;
  kit::testing::expectTextProperties<B>({
      {"description", &B::des, "des"},
      {"name", &B::name},
      {"brand_id", &B::brand_id},
      {"logo", &B::logo},
  });
  test_support::expectPlayCounts<B>({{"play_count", &B::play_count}});

  const char* head = R"({
      "description": "导语内容", "name": "暴风魔镜", "follow_count": "2045", "item_count": 36,
      "videos": [{"video_id": "1"}, {"video_id": "2"}],
      "slideshows": [{"id": "1", "img": "http://a/1.png", "description": "横幅"}],
      "play_count": "1234567"})";
  auto custom = C::fromJson(json::parse(head));
  EXPECT_EQ(custom->des(), "导语内容");
  EXPECT_EQ(custom->follow_count(), 2045);
  EXPECT_EQ(custom->videos().size(), 2u);
  ASSERT_EQ(custom->slideshows().size(), 1u);
  EXPECT_EQ(custom->slideshows()[0]->desc(), "横幅");
  // The brand head carries the custom head's fields under the same keys, and its own.
  auto brand = B::fromJson(json::parse(head));
  EXPECT_EQ(brand->des(), "导语内容");
  EXPECT_EQ(brand->follow_count(), 2045);
  EXPECT_EQ(brand->videos().size(), 2u);
  EXPECT_EQ(brand->slideshows().size(), 1u);
  EXPECT_EQ(brand->item_count(), 36);
  EXPECT_EQ(brand->play_count(), "123.5万");
}

}  // namespace
