/*
 * Checks how three device records are filled from JSON: a category with its nested devices, a
 * single device, and a device's detail record with shops and images. Each test first runs the
 * plain text fields through expectTextProperties as pairs of JSON key and getter, then parses
 * literal replies for what that leaves out, such as numbers, nested lists and the formatted count.
 * The tests share no state, so they can run in any order.
 */
#include <gtest/gtest.h>

#include "kit/core/JsonMapper.h"
#include "kit/testing/RecordMapping.h"
#include "records/RQDeviceModel.h"
#include "records/RQVRDeviceDetailModel.h"
#include "records/RQVRDeviceListModel.h"
#include "tests/support/PlayCountChecks.h"

namespace {

using kit::json;

TEST(RQVRDeviceListModelTest, ACategoryListsItsDevicesInServerOrder) {
  using M = RQVRDeviceListModel;
  kit::testing::expectTextProperties<M>({{"cate_id", &M::cate_id}, {"cate_name", &M::cate_name}});
  // The two categories differ on purpose: cate_id and show_more each come once as a text and once
  // as a number, and both forms must read the same.
  auto categories = kit::recordsFromJson<M>(json::parse(R"([
      {"cate_id": "1", "cate_name": "VR眼镜", "show_more": 1,
       "devices": [{"device_id": "11", "device_name": "魔镜5", "summary": "轻至235克",
                    "img": "http://127.0.0.1:8080/static/posters/device-11.png",
                    "url": "http://127.0.0.1:8080/static/device/11.html", "cate_id": "1"},
                   {"device_id": "12"}, {"device_id": "13"}, {"device_id": "14"}, {"device_id": "15"}]},
      {"cate_id": 2, "cate_name": "一体机", "show_more": "2", "devices": []}])"));
  ASSERT_EQ(categories.size(), 2u);
  EXPECT_EQ(categories[0]->show_more(), 1u);
  ASSERT_EQ(categories[0]->devices().size(), 5u);
  EXPECT_EQ(categories[0]->devices()[0]->summary(), "轻至235克");
  // Devices 12 to 15 carry nothing but an id, so index 4 giving "15" shows that sparse entries are
  // kept and the order is unchanged.
  EXPECT_EQ(categories[0]->devices()[4]->device_id(), "15");
  EXPECT_EQ(categories[1]->cate_id(), "2");
  EXPECT_EQ(categories[1]->show_more(), 2u);
  EXPECT_TRUE(categories[1]->devices().empty());

  struct Case {
    const char* json;
    uint64_t show_more;
  };
  // The value is unsigned, so -1 must give 0 and not wrap round to a huge number. A missing key
  // also gives 0, and true counts as 1.
  const Case cases[] = {{R"({})", 0},
                        {R"({"show_more": "1"})", 1},
                        {R"({"show_more": -1})", 0},
                        {R"({"show_more": true})", 1}};
  for (const Case& c : cases)
    EXPECT_EQ(M::fromJson(json::parse(c.json))->show_more(), c.show_more) << c.json;
}

TEST(RQDeviceModelTest, FieldsAndProportion) {
  using M = RQDeviceModel;
  kit::testing::expectTextProperties<M>({
      {"device_id", &M::device_id},
      {"device_name", &M::device_name},
      {"summary", &M::summary},
      {"img", &M::img},
      {"url", &M::url},
      {"cate_id", &M::cate_id},
  });
  EXPECT_DOUBLE_EQ(M::fromJson(json::object())->proportion(), 0);  // no shape given
  EXPECT_DOUBLE_EQ(M::fromJson(json::parse(R"({"proportion": "1.25"})"))->proportion(), 1.25);
}

TEST(RQVRDeviceDetailModelTest, VotesShopsBannerAndFormattedCommentCount) {
  using M = RQVRDeviceDetailModel;
  kit::testing::expectTextProperties<M>(
      {{"cate_id", &M::cate_id}, {"device_id", &M::device_id}, {"device_name", &M::device_name}});
  // comment_count is left out of the text fields above because its getter formats the value, so
  // the raw text would not come back.
  test_support::expectPlayCounts<M>({{"comment_count", &M::comment_count}});
  auto detail = M::fromJson(json::parse(R"({
      "cate_id": "1", "device_id": "11", "device_name": "魔镜5", "like_count": "1520",
      "dislike_count": 37, "comment_count": "23456",
      "shops": [{"shop_name": "京东", "shop_url": "http://127.0.0.1:8080/static/shop/jd.html",
                 "shop_img": "http://127.0.0.1:8080/static/posters/shop-jd.png", "browser_type": "1"},
                {"shop_name": "天猫", "browser_type": 2},
                {"shop_name": "官网", "browser_type": 3},
                {"shop_name": "未知"}],
      "imgs": [{"img": "http://127.0.0.1:8080/static/posters/device-11-1.png"},
               {"img": "http://127.0.0.1:8080/static/posters/device-11-2.png"}]})"));
  EXPECT_EQ(detail->like_count(), 1520);
  EXPECT_EQ(detail->dislike_count(), 37);
  // 23456 is 2.3456 times ten thousand, shown with one decimal and the unit 万.
  EXPECT_EQ(detail->comment_count(), "2.3万");
  ASSERT_EQ(detail->shops().size(), 4u);
  EXPECT_EQ(detail->shops()[0]->shop_name(), "京东");
  EXPECT_EQ(detail->shops()[0]->browser_type(), 1);
  EXPECT_EQ(detail->shops()[1]->browser_type(), 2);
  EXPECT_EQ(detail->shops()[2]->browser_type(), 3);  // maps as it is; tapping it does nothing
  // A shop without browser_type stays in the list and reads 0, which differs from the values 1 to
  // 3 the other shops send.
  EXPECT_EQ(detail->shops()[3]->browser_type(), 0);
  ASSERT_EQ(detail->imgs().size(), 2u);
  EXPECT_EQ(detail->imgs()[1]->img(), "http://127.0.0.1:8080/static/posters/device-11-2.png");

  // The detail page raises the count in place after a comment.
  detail->setComment_count("38");
  // 38 is below ten thousand, so it reads back without a unit.
  EXPECT_EQ(detail->comment_count(), "38");
}

}  // namespace
