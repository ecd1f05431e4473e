/*
 * Checks how JSON from the server becomes the community records: a listed post, a posting ban, and
 * a post under edit with its photos. Each test first compares a table of JSON keys with the
 * getters they fill, then maps a small inline sample and reads the values back. The samples mix
 * numbers and strings on purpose, since the text properties must come out as text either way. The
 * edit model is also checked for its copy and its default state. The tests share no state and can
 * run in any order.
 */
#include <gtest/gtest.h>

#include "community/PXMEditShareModel.h"
#include "community/PXMImgsModel.h"
#include "community/PXMPermission.h"
#include "community/PXMShareListModel.h"
#include "kit/core/JsonMapper.h"
#include "kit/testing/RecordMapping.h"
#include "tests/support/PlayCountChecks.h"

namespace {

using kit::json;

TEST(PXMShareListModelTest, ImgFillsImgUrlAndTheCountReadsFormatted) {
  using M = PXMShareListModel;
  // A third entry names the property where it differs from the JSON key: "img" fills img_url.
  kit::testing::expectTextProperties<M>({
      {"post_id", &M::post_id},
      {"cate_id", &M::cate_id},
      {"title", &M::title},
      {"post_url", &M::post_url},
      {"update_time", &M::update_time},
      {"rank", &M::rank},
      {"user_id", &M::user_id},
      {"user_name", &M::user_name},
      {"avatar", &M::avatar},
      {"title_color", &M::title_color},
      {"img", &M::img_url, "img_url"},
      {"status", &M::status},
  });
  test_support::expectPlayCounts<M>({{"comment_count", &M::comment_count}});

  auto posts = kit::recordsFromJson<M>(json::parse(R"([
      {"post_id": 501, "cate_id": 5, "title": "《深海潜航》4K全景资源分享", "rank": 2,
       "user_id": "1001", "user_name": "小明", "title_color": "FE7E00", "status": "1",
       "img": "http://127.0.0.1:8080/static/posters/post-501.png", "comment_count": "56789",
       "update_time": 1467331200, "page": 3},
      {"post_id": "502", "status": 6}])"));
  // Asserted rather than expected, because the lines below index both records.
  ASSERT_EQ(posts.size(), 2u);
  EXPECT_EQ(posts[0]->post_id(), "501");
  EXPECT_EQ(posts[0]->rank(), "2");
  EXPECT_EQ(posts[0]->img_url(), "http://127.0.0.1:8080/static/posters/post-501.png");
  // 万 is 10,000, so "56789" is 5.6789万 and rounds to one decimal as 5.7万.
  EXPECT_EQ(posts[0]->comment_count(), "5.7万");
  // Unlike the ids, page stays an optional number, so a record without the key reads as nullopt
  // and not as 0.
  EXPECT_EQ(posts[0]->page(), 3);
  EXPECT_EQ(posts[1]->status(), "6");
  EXPECT_EQ(posts[1]->page(), std::nullopt);  // the list sets it when it loads a page
  posts[1]->setPage(1);
  EXPECT_EQ(posts[1]->page(), 1);
}

TEST(PXMPermissionTest, ABanCarriesItsStartAndLength) {
  using M = PXMPermission;
  kit::testing::expectTextProperties<M>(
      {{"start_time", &M::start_time}, {"deny_days", &M::deny_days}});
  auto bans =
      kit::recordsFromJson<M>(json::parse(R"([{"start_time": 1467331200, "deny_days": 7}])"));
  ASSERT_EQ(bans.size(), 1u);
  EXPECT_EQ(bans[0]->start_time(), "1467331200");
  EXPECT_EQ(bans[0]->deny_days(), "7");
}

TEST(PXMEditShareModelTest, AnEditedPostWithItsPhotos) {
  using M = PXMEditShareModel;
  kit::testing::expectTextProperties<M>({
      {"user_id", &M::user_id},
      {"cate_id", &M::cate_id},
      {"post_id", &M::post_id},
      {"title", &M::title},
      {"content", &M::content},
      {"share_url", &M::share_url},
      {"share_url_desc", &M::share_url_desc},
  });
  kit::testing::expectTextProperties<PXMImgsModel>(
      {{"id", &PXMImgsModel::img_id, "img_id"}, {"url", &PXMImgsModel::url}});

  auto model = M::fromJson(json::parse(R"({
      "user_id": "1001", "cate_id": "5", "post_id": 501, "title": "资源分享",
      "content": "介绍", "share_url": "https://pan.example/s/1abc", "share_url_desc": "x7k2",
      "imgs": [{"id": 71, "url": "http://127.0.0.1:8080/static/posters/post-501-1.png"},
               {"id": "72", "url": "http://127.0.0.1:8080/static/posters/post-501-2.png"}],
      "placeHolderArr": ["not", "from", "the", "server"]})"));
  ASSERT_EQ(model->imgs().size(), 2u);
  EXPECT_EQ(model->imgs()[0]->img_id(), "71");
  EXPECT_EQ(model->imgs()[1]->url(), "http://127.0.0.1:8080/static/posters/post-501-2.png");
  // The JSON does carry a placeHolderArr, but mapping must ignore it; the array is filled only
  // through its setter.
  EXPECT_TRUE(model->placeHolderArr().empty());

  // A copy carries every field and shares the photo records.
  model->setPlaceHolderArr({"标题", "链接", "密码", "介绍"});
  auto copy = model->copy();
  // Compares the pointers: a copy() that returned the same object would pass the field checks
  // below.
  ASSERT_NE(copy, model);
  EXPECT_EQ(copy->user_id(), "1001");
  EXPECT_EQ(copy->post_id(), "501");
  EXPECT_EQ(copy->title(), "资源分享");
  EXPECT_EQ(copy->content(), "介绍");
  EXPECT_EQ(copy->share_url(), "https://pan.example/s/1abc");
  EXPECT_EQ(copy->share_url_desc(), "x7k2");
  EXPECT_EQ(copy->placeHolderArr(), model->placeHolderArr());
  ASSERT_EQ(copy->imgs().size(), 2u);
  // Pointer equality again: the list is copied but its photo records are not, so changing a record
  // through one model shows in the other.
  EXPECT_EQ(copy->imgs()[0], model->imgs()[0]);
  // The texts, by contrast, are separate: a new title on the copy must leave the source's title
  // alone.
  copy->setTitle("改");
  EXPECT_EQ(model->title(), "资源分享");
}

TEST(PXMEditShareModelTest, TheDefaultModelHasEmptyTexts) {
  auto model = PXMEditShareModel::defaultEditModel();
  EXPECT_EQ(model->title(), "");
  EXPECT_EQ(model->content(), "");
  EXPECT_EQ(model->share_url(), "");
  EXPECT_EQ(model->share_url_desc(), "");
  EXPECT_TRUE(model->placeHolderArr().empty());
  EXPECT_TRUE(model->imgs().empty());
  // A default model has no post id at all, which differs from the empty but present texts above.
  EXPECT_EQ(model->post_id(), std::nullopt);
}

}  // namespace
