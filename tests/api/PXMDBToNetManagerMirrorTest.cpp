// The per-user mirror: fetching the five lists into the user's folder, the synchronous lookups,
// and the refresh that writes start.

#include <gtest/gtest.h>

#include "FacadeTestSupport.h"
#include "api/facade/RQOnceListModel.h"

namespace facade_test {
namespace {

// Runs the per-user mirror of the facade against the test server: a scripted reply for
// member/all-collections is fetched, its lists are stored as files under the user's id, and the
// lookups for favourites, follows, ratings and device votes read them back. The reply built here
// is the shared input, and MirrorTest adds a complete fetch and a check for a list's file. A test
// must log in before it fetches, since without a current account no request goes out. The last
// test leaves the server out and takes the same reply through the list model and a coder.
json mirrorReply() {
  // The reply is an array whose single element holds all five lists. Ids come partly as texts and
  // partly as numbers, as with item_id "12" and 13, and video 12 and device 17 appear twice with
  // different values, so the tests can check both conversion and which duplicate counts.
  return json::array({{
      {"video_list", json::array({{{"collection_id", "901"}, {"cate_id", "1"}, {"item_id", "12"}},
                                  {{"collection_id", "902"}, {"cate_id", "1"}, {"item_id", 13}}})},
      {"game_list",
       json::array({{{"collection_id", "951"}, {"cate_id", "2"}, {"item_id", "101"}}})},
      {"followed_topic_list",
       json::array({{{"topic_id", "21"}, {"type", "6"}}, {{"topic_id", 7}, {"type", 5}}})},
      {"video_rating_list", json::array({{{"video_id", "12"}, {"rating", "6.5"}},
                                         {{"video_id", "15"}, {"rating", "9"}},
                                         {{"video_id", "12"}, {"rating", "8.5"}}})},
      {"device_like_list",
       json::array({{{"device_id", "17"}, {"type", "1"}}, {{"device_id", "17"}, {"type", "-1"}}})},
  }});
}

class MirrorTest : public FacadeTest {
 protected:
  // Scripts the reply and waits for the completion, so lookups made afterwards read finished
  // lists. A failing assertion ends only this helper; the calling test carries on with whatever
  // the mirror holds.
  void fetch(const json& reply) {
    server_->setReply("member/all-collections", Reply::envelope(1, reply));
    auto out = std::make_shared<Outcome>();
    PXMDBToNetManager::getCollectionFirstLogIn({{"user_id", kUserId}}, resultInto(out));
    ASSERT_TRUE(waitFor(out));
    ASSERT_FALSE(out->error);
  }
  // False covers two cases: there is no path for this name and user, or the path has no file.
  static bool hasList(const std::string& userId, const char* name) {
    auto path = RQCache::archivePath(name, userId);
    return path && std::filesystem::exists(*path);
  }
};

TEST_F(MirrorTest, TheFetchedListsAnswerTheLookups) {
  logIn();
  fetch(mirrorReply());
  using M = PXMDBToNetManager;
  // Rows pair lookup parameters with the expected collection id, where nullopt means no match.
  // Type "1" searches video_list and "2" searches game_list; cate_id and item_id must both match,
  // so item 12 with cate_id "2" finds nothing.
  struct Favourite {
    json params;
    std::optional<std::string> id;
  } favourites[] = {
      {{{"type", "1"}, {"cate_id", "1"}, {"item_id", "12"}}, "901"},
      {{{"type", "1"}, {"cate_id", "1"}, {"item_id", "13"}},
       "902"},  // a numeric id is kept as its text
      {{{"type", "2"}, {"cate_id", "2"}, {"item_id", "101"}}, "951"},
      {{{"type", "2"}, {"cate_id", "1"}, {"item_id", "12"}}, std::nullopt},  // games only
      {{{"type", "3"}, {"cate_id", "1"}, {"item_id", "12"}}, std::nullopt},
      {{{"type", "1"}, {"cate_id", "2"}, {"item_id", "12"}}, std::nullopt},
  };
  for (const auto& f : favourites) EXPECT_EQ(M::getCollectionID(f.params), f.id) << f.params.dump();

  // Topics match whichever JSON type either side uses: the stored numbers 7 and 5 are found with
  // "7" and 5, the stored texts "21" and "6" with 21 and 6. The type is part of the key, so topic
  // 21 with type "5" is not followed, and a non-numeric or missing id gives false.
  struct Follow {
    json params;
    bool follows;
  } follows[] = {
      {{{"topic_id", "21"}, {"type", "6"}}, true},   {{{"topic_id", 21}, {"type", 6}}, true},
      {{{"topic_id", "7"}, {"type", 5}}, true},      {{{"topic_id", "21"}, {"type", "5"}}, false},
      {{{"topic_id", "abc"}, {"type", "6"}}, false}, {{{"type", "6"}}, false},
  };
  for (const auto& f : follows) EXPECT_EQ(M::isUserFollow(f.params), f.follows) << f.params.dump();

  EXPECT_DOUBLE_EQ(M::videoRatingWithVideoID("12"), 8.5) << "the last entry wins";
  EXPECT_DOUBLE_EQ(M::videoRatingWithVideoID("15"), 9.0);
  EXPECT_DOUBLE_EQ(M::videoRatingWithVideoID("99"), 0.0);
  EXPECT_DOUBLE_EQ(M::videoRatingWithVideoID(std::nullopt), 0.0);
  EXPECT_EQ(M::deviceGoodOrBadWithDeviceID("17"), -1);
  EXPECT_EQ(M::deviceGoodOrBadWithDeviceID("18"), 0);

  // Logged out, every lookup answers nothing.
  logOut();
  EXPECT_FALSE(M::getCollectionID({{"type", "1"}, {"cate_id", "1"}, {"item_id", "12"}}));
  EXPECT_FALSE(M::isUserFollow({{"topic_id", "21"}, {"type", "6"}}));
  EXPECT_EQ(M::videoRatingWithVideoID("12"), 0);
  EXPECT_EQ(M::deviceGoodOrBadWithDeviceID("17"), 0);
}

// The reply holds one game whose cate_id "1" and item_id "12" are exactly the keys of the video
// lookup. Type "1" must find nothing although the game list has a match, while type "2" finds 951.
TEST_F(MirrorTest, AVideoLookupNeverFallsBackOnTheGames) {
  logIn();
  fetch(json::array(
      {{{"game_list",
         json::array({{{"collection_id", "951"}, {"cate_id", "1"}, {"item_id", "12"}}})}}}));
  EXPECT_FALSE(hasList(kUserId, kRQCollectionVideoListName))
      << "a list the reply leaves out has no file";
  EXPECT_FALSE(
      PXMDBToNetManager::getCollectionID({{"type", "1"}, {"cate_id", "1"}, {"item_id", "12"}}));
  EXPECT_EQ(
      PXMDBToNetManager::getCollectionID({{"type", "2"}, {"cate_id", "1"}, {"item_id", "12"}}),
      "951");
}

TEST_F(MirrorTest, RepliesThatChangeNothingAndFetchesThatAreNotMade) {
  logIn();
  fetch(mirrorReply());

  // Status 31: an empty answer, the files stay.
  server_->setReply("member/all-collections", Reply::envelope(31));
  auto out = std::make_shared<Outcome>();
  PXMDBToNetManager::getCollectionFirstLogIn({{"user_id", kUserId}}, resultInto(out));
  ASSERT_TRUE(waitFor(out));
  EXPECT_FALSE(out->error);
  EXPECT_EQ(*out->content, json::array());
  EXPECT_EQ(
      PXMDBToNetManager::getCollectionID({{"type", "1"}, {"cate_id", "1"}, {"item_id", "12"}}),
      "901");

  // No current account: nothing is sent and nobody is called.
  logOut();
  server_->clearRequests();
  auto none = std::make_shared<Outcome>();
  PXMDBToNetManager::getCollectionFirstLogIn({{"user_id", kUserId}}, resultInto(none));
  // There is no completion to wait for, so settle gives a wrongly sent request or answer time to
  // appear.
  settle();
  EXPECT_EQ(none->calls, 0);
  EXPECT_TRUE(server_->requests().empty());

  // A reply without a first element empties the mirror, device votes included.
  logIn();
  fetch(json::array());
  for (const char* name :
       {kRQCollectionVideoListName, kRQCollectionGameListName, kRQUserFollowListName,
        kRQVideoRatingListName, kRQDeviceEvaluateListName})
    EXPECT_FALSE(hasList(kUserId, name)) << name;
}

// The user is fixed when the request starts, not when its reply is stored. The reply is held on
// the server while the current account changes to 20002, and the files must still land with the
// first user.
TEST_F(MirrorTest, TheListsGoToTheUserWhoAskedForThem) {
  logIn();
  server_->setReply("member/all-collections", Reply::envelope(1, mirrorReply()).heldBack());
  auto out = std::make_shared<Outcome>();
  PXMDBToNetManager::getCollectionFirstLogIn({{"user_id", kUserId}}, resultInto(out));
  ASSERT_TRUE(kit::testing::httpBarrierBeside([&] { return server_->heldCount(); }));
  ASSERT_EQ(server_->heldCount(), 1u);
  // Another user logs in while the reply is on its way.
  auto other = demoAccount();
  other->setUser_id("20002");
  loginState().setAccount(other);
  server_->release("member/all-collections");
  ASSERT_TRUE(waitFor(out));
  EXPECT_TRUE(hasList(kUserId, kRQCollectionVideoListName));
  EXPECT_FALSE(hasList("20002", kRQCollectionVideoListName));

  // A user id that cannot name a folder gets no mirror at all.
  auto odd = demoAccount();
  // As a path component, "../10086" would step up out of its parent folder, so neither a request
  // nor a lookup result may come of it.
  odd->setUser_id("../10086");
  loginState().setAccount(odd);
  server_->clearRequests();
  PXMDBToNetManager::getCollectionFirstLogIn({{"user_id", "../10086"}}, nullptr);
  settle();
  EXPECT_TRUE(requestsOf("member/all-collections").empty());
  EXPECT_FALSE(
      PXMDBToNetManager::getCollectionID({{"type", "1"}, {"cate_id", "1"}, {"item_id", "12"}}));
}

// The steps build on one another: a list page is cached first, then a failed add, a successful add
// and a repeated add act on it. The recorded requests are not cleared in between, so the expected
// counts are running totals.
TEST_F(MirrorTest, FavouriteWritesEmptyTheCacheAndRefreshTheMirror) {
  logIn();
  server_->setReply("member/collection-list", Reply::envelope(1, json::array({"first"})));
  auto list = std::make_shared<Outcome>();
  PXMDBToNetManager::getCollectionList({{"type", "1"}, {"page", 1}}, resultInto(list));
  ASSERT_TRUE(waitFor(list));

  // A failed write leaves both alone.
  server_->setReply("member/add-collection", Reply::envelope(2));
  auto failed = std::make_shared<Outcome>();
  PXMDBToNetManager::addColleciton({{"item_id", "15"}, {"cate_id", "1"}, {"type", "1"}},
                                   successInto(failed));
  ASSERT_TRUE(waitFor(failed));
  EXPECT_EQ(failed->success, false);
  EXPECT_EQ(failed->message, "加载失败");
  EXPECT_TRUE(requestsOf("member/all-collections").empty());
  auto cached = std::make_shared<Outcome>();
  PXMDBToNetManager::getCollectionList({{"type", "1"}, {"page", 1}}, resultInto(cached));
  ASSERT_TRUE(waitFor(cached));
  EXPECT_EQ(requestsOf("member/collection-list").size(), 1u) << "still answered from the cache";

  // A successful add: the cache is emptied, the mirror fetched again, and the new favourite is
  // found once that fetch has ended.
  json withNew = mirrorReply();
  withNew[0]["video_list"].push_back(
      {{"collection_id", "903"}, {"cate_id", "1"}, {"item_id", "15"}});
  server_->setReply("member/add-collection", Reply::envelope(1));
  server_->setReply("member/all-collections", Reply::envelope(1, withNew));
  auto added = std::make_shared<Outcome>();
  PXMDBToNetManager::addColleciton({{"item_id", "15"}, {"cate_id", "1"}, {"type", "1"}},
                                   successInto(added));
  ASSERT_TRUE(waitFor(added));
  EXPECT_EQ(added->success, true);
  EXPECT_FALSE(added->message);
  // The add's own completion says nothing about the refresh, so the main run loop is driven until
  // the lookup finds 903, up to the limit of 20.
  ASSERT_TRUE(kit::RunLoop::main().runUntil(
      [] {
        return PXMDBToNetManager::getCollectionID(
                   {{"type", "1"}, {"cate_id", "1"}, {"item_id", "15"}}) == "903";
      },
      20));
  EXPECT_EQ(requestsOf("member/all-collections").size(), 1u);
  auto fresh = std::make_shared<Outcome>();
  PXMDBToNetManager::getCollectionList({{"type", "1"}, {"page", 1}}, resultInto(fresh));
  ASSERT_TRUE(waitFor(fresh));
  EXPECT_EQ(requestsOf("member/collection-list").size(), 2u);

  // An existing favourite (status 25): one answer, success with the server's text, and a
  // refresh of the mirror.
  server_->setReply("member/add-collection", Reply::envelope(25));
  auto again = std::make_shared<Outcome>();
  PXMDBToNetManager::addColleciton({{"item_id", "15"}, {"cate_id", "1"}, {"type", "1"}},
                                   successInto(again));
  ASSERT_TRUE(waitFor(again));
  // The successful add caused the first of these fetches, so a total of 2 means that status 25
  // caused one more.
  ASSERT_TRUE(waitForRequests("member/all-collections", 2));
  EXPECT_EQ(again->calls, 1);
  EXPECT_EQ(again->success, true);
  EXPECT_EQ(again->message, "已经收藏");
  EXPECT_EQ(requestsOf("member/all-collections").size(), 2u);
}

TEST_F(MirrorTest, TopicWritesRefreshTheMirrorToo) {
  logIn();
  server_->setReply("member/follow_topic", Reply::envelope(1));
  json followed =
      json::array({{{"followed_topic_list", json::array({{{"topic_id", "30"}, {"type", "5"}}})}}});
  server_->setReply("member/all-collections", Reply::envelope(1, followed));
  // Nothing has been fetched yet, so the topic must be unknown; otherwise a true answer further
  // down would not prove that the refresh brought it.
  EXPECT_FALSE(PXMDBToNetManager::isUserFollow({{"topic_id", "30"}, {"type", "5"}}));
  auto out = std::make_shared<Outcome>();
  PXMDBToNetManager::followBrand({{"topic_id", "30"}, {"action", "1"}, {"type", "5"}},
                                 resultInto(out));
  ASSERT_TRUE(waitFor(out));
  ASSERT_TRUE(kit::RunLoop::main().runUntil(
      [] {
        return PXMDBToNetManager::isUserFollow({{"topic_id", "30"}, {"type", "5"}});
      },
      20));
  EXPECT_EQ(requestsOf("member/all-collections").size(), 1u);
}

TEST(RQOnceListModelCoding, TheFiveListsSurviveAnArchive) {
  auto model = RQOnceListModel::fromJson(mirrorReply()[0]);
  kit::Coder coder(RQOnceListModel::kClassName);
  model->encode(coder);
  auto back = RQOnceListModel::initWithCoder(coder);
  ASSERT_TRUE(back->video_list && back->game_list && back->followed_topic_list &&
              back->video_rating_list && back->device_like_list);
  EXPECT_EQ(back->video_list->size(), 2u);
  EXPECT_EQ((*back->video_list)[1]->item_id, "13");
  EXPECT_EQ((*back->video_rating_list)[2]->rating, "8.5");
  EXPECT_EQ((*back->device_like_list)[1]->type, "-1");
  // Archive keys start with a capital, unlike the JSON names: game_list is stored as Game_list.
  // Renaming one would leave lists already archived under the old key unread.
  EXPECT_TRUE(coder.containsValueForKey("Game_list"));
  EXPECT_TRUE(coder.containsValueForKey("Device_like_list"));

  // A list the reply leaves out stays absent; an entry keeps absent fields absent.
  auto partial =
      RQOnceListModel::fromJson({{"video_list", json::array({{{"collection_id", "1"}}})}});
  kit::Coder partialCoder(RQOnceListModel::kClassName);
  partial->encode(partialCoder);
  auto partialBack = RQOnceListModel::initWithCoder(partialCoder);
  // Absent and empty are different states: game_list was not in the JSON, so it comes back unset
  // rather than as an empty list.
  EXPECT_FALSE(partialBack->game_list);
  ASSERT_TRUE(partialBack->video_list);
  EXPECT_FALSE((*partialBack->video_list)[0]->cate_id);
}

}  // namespace
}  // namespace facade_test
