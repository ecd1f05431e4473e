// The continue-play queue against the API facade and an in-process sandbox with scripted
// replies: the ids a list page's records give, the meeting of reply and registration in either
// order, replies that are dropped, and the one shared manager.

#include "player/RQContinuePlayManager.h"

#include <gtest/gtest.h>

#include <latch>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "kit/core/RunLoop.h"
#include "player/RQContinuePlayModel.h"
#include "tests/api/FacadeTestSupport.h"
#include "tools/api-sandbox/ApiSandbox.h"

namespace {

using nlohmann::json;
using sandbox::Reply;

constexpr const char* kPlayUrlsPath = "video/play-urls";

// A list page's video record, shaped like the catalogue's: an optional text id.
struct ListVideo {
  std::optional<std::string> id;
  const std::optional<std::string>& video_id() const { return id; }
};
// A record that names no video (a banner, an article).
struct ListBanner {
  std::string title;
};
// A record whose id is a number.
struct NumberedVideo {
  int64_t id;
  int64_t video_id() const { return id; }
};

struct Clip {
  const char* id;
  const char* name;
  const char* file;
};
const Clip kWhaleShark{"13", "深海潜水：与鲸鲨同游（3D）", "whale-shark-3d.mp4"};
const Clip kDunhuang{"15", "敦煌莫高窟：数字洞窟漫游", "dunhuang-180.mp4"};
const Clip kRollerCoaster{"16", "过山车：极速俯冲第一视角", "zhangjiajie-360.mp4"};
const Clip kWestLake{"18", "西湖夜游：断桥灯影", "westlake.mp4"};

std::vector<std::string> idsOf(const RQContinuePlayModels& models) {
  std::vector<std::string> out;
  if (models)
    for (const auto& m : *models) out.push_back(m->video_id().value_or("<nil>"));
  return out;
}

// What a player's callback received.
struct Player {
  int calls = 0;
  std::vector<RQContinuePlayModels> lists;
  std::vector<std::thread::id> threads;
  RQContinuePlayUrlsBlock block() {
    return [this](const RQContinuePlayModels& models) {
      ++calls;
      lists.push_back(models);
      threads.push_back(std::this_thread::get_id());
    };
  }
};

class ContinuePlayTest : public facade_test::FacadeTest {
 protected:
  void SetUp() override {
    FacadeTest::SetUp();
    RQContinuePlayManager::resetForTesting();
  }
  void TearDown() override {
    settle();
    RQContinuePlayManager::resetForTesting();
    FacadeTest::TearDown();
  }

  RQContinuePlayManager& manager() { return RQContinuePlayManager::shareManager(); }

  // A list page handing over the rest of its list of videos.
  void handOver(const std::vector<std::string>& ids) {
    std::vector<std::shared_ptr<ListVideo>> rest;
    for (const auto& id : ids) rest.push_back(std::make_shared<ListVideo>(ListVideo{id}));
    manager().addhasVideoIDArrayModel(std::move(rest));
  }

  // The play-URL list the server gives for these videos.
  Reply playUrls(const std::vector<Clip>& clips) const {
    json content = json::array();
    for (const Clip& clip : clips)
      content.push_back({{"video_id", clip.id},
                         {"name", clip.name},
                         {"video_url", server_->baseURL() + "static/media/" + clip.file}});
    return Reply::envelope(1, content);
  }

  std::vector<sandbox::RecordedRequest> playUrlRequests() const { return requestsOf(kPlayUrlsPath); }
  // Turns the main loop until the sandbox has seen `count` play-URL requests and their replies
  // have been handled on the main queue.
  void waitForReplies(size_t count) {
    ASSERT_TRUE(
        kit::RunLoop::main().runUntil([&] { return playUrlRequests().size() >= count; }, 20))
        << "only " << playUrlRequests().size() << " of " << count << " requests came";
    settle();
  }
};

TEST_F(ContinuePlayTest, VideoIdsAreTheRecordsIdsInListOrder) {
  // "-" stands for a null record in the list.
  struct Row {
    std::vector<std::optional<std::string>> ids;
    const char* videoIds;
  };
  const Row rows[] = {
      {{"12", "7", "30"}, "12,7,30"},
      {{"5"}, "5"},
      {{std::nullopt, "8", "-", std::nullopt, "9"}, "8,9"},
      {{std::nullopt, std::nullopt}, ""},
      {{}, ""},
      // Only a text of two characters or more loses its last comma.
      {{""}, ","},
  };
  size_t sent = 0;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.videoIds);
    std::vector<std::shared_ptr<ListVideo>> rest;
    for (const auto& id : row.ids)
      rest.push_back(id == "-" ? nullptr : std::make_shared<ListVideo>(ListVideo{id}));
    manager().addhasVideoIDArrayModel(std::move(rest));
    waitForReplies(++sent);
    auto request = playUrlRequests().back();
    EXPECT_EQ(request.method, "POST");
    ASSERT_TRUE(request.params);
    EXPECT_EQ(*request.params, (json{{"video_ids", row.videoIds}}));
  }
}

TEST_F(ContinuePlayTest, RecordsWithoutAnIdStillPostAndNumberIdsAreWritten) {
  manager().addhasVideoIDArrayModel(std::vector<std::shared_ptr<ListBanner>>{
      std::make_shared<ListBanner>(ListBanner{"专题"}), std::make_shared<ListBanner>()});
  waitForReplies(1);
  manager().addhasVideoIDArrayModel(std::vector<std::shared_ptr<NumberedVideo>>{
      std::make_shared<NumberedVideo>(NumberedVideo{12}),
      std::make_shared<NumberedVideo>(NumberedVideo{7})});
  waitForReplies(2);
  auto requests = playUrlRequests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].params->value("video_ids", "?"), "");
  EXPECT_EQ(requests[1].params->value("video_ids", "?"), "12,7");
}

TEST_F(ContinuePlayTest, ReplyAndRegistrationMeetOnceWhicheverComesFirst) {
  for (bool replyFirst : {true, false}) {
    SCOPED_TRACE(replyFirst ? "reply first" : "player first");
    Player player;
    server_->script(kPlayUrlsPath, {playUrls({kWhaleShark, kDunhuang})});
    const size_t sent = playUrlRequests().size();
    if (replyFirst) {
      handOver({"13", "15"});
      waitForReplies(sent + 1);
      ASSERT_TRUE(manager().continuePlayModels());
      EXPECT_EQ(player.calls, 0);
      manager().setVideoContinuePlayUrlsCallBackBlock(player.block());
      // Handed over inside the registration, not later.
      EXPECT_EQ(player.calls, 1);
    } else {
      manager().setVideoContinuePlayUrlsCallBackBlock(player.block());
      EXPECT_EQ(player.calls, 0);
      handOver({"13", "15"});
      waitForReplies(sent + 1);
    }
    EXPECT_FALSE(manager().continuePlayModels());
    EXPECT_FALSE(manager().playerUrlBlock());
    ASSERT_TRUE(kit::testing::mainQueueBarrier());
    ASSERT_EQ(player.calls, 1);
    EXPECT_EQ(player.threads[0], std::this_thread::get_id());
    const auto& list = player.lists[0];
    ASSERT_TRUE(list);
    ASSERT_EQ(list->size(), 2u);
    EXPECT_EQ(idsOf(list), (std::vector<std::string>{"13", "15"}));
    EXPECT_EQ((*list)[0]->video_name(), kWhaleShark.name);
    EXPECT_EQ((*list)[0]->video_url(), server_->baseURL() + "static/media/whale-shark-3d.mp4");
    EXPECT_EQ((*list)[1]->video_name(), kDunhuang.name);
  }
}

TEST_F(ContinuePlayTest, AnEmptyOrFailedReplyKeepsTheWaitingPlayer) {
  const std::pair<const char*, Reply> rows[] = {
      {"empty list", Reply::envelope(1, json::array())},
      {"status 31", Reply::envelope(31, json::array())},
      {"server error", Reply::envelope(2)},
      {"HTTP 500", Reply::http(500)},
      {"dropped connection", Reply::drop()},
      {"not a reply", Reply::raw("<html>维护中</html>")},
      {"entries that are no records", Reply::envelope(1, json::array({"13", 15}))},
  };
  Player player;
  manager().setVideoContinuePlayUrlsCallBackBlock(player.block());
  size_t sent = 0;
  for (const auto& [name, reply] : rows) {
    SCOPED_TRACE(name);
    server_->script(kPlayUrlsPath, {reply});
    handOver({"13", "15"});
    waitForReplies(++sent);
    EXPECT_EQ(player.calls, 0);
    EXPECT_TRUE(manager().playerUrlBlock());
    EXPECT_FALSE(manager().continuePlayModels());
  }
  // Still waiting: the next list reaches it.
  server_->script(kPlayUrlsPath, {playUrls({kWestLake})});
  handOver({"18"});
  waitForReplies(++sent);
  ASSERT_EQ(player.calls, 1);
  EXPECT_EQ(idsOf(player.lists[0]), (std::vector<std::string>{"18"}));
}

TEST_F(ContinuePlayTest, AReplyToARequestMadeBeforeCleanIsDropped) {
  // A player goes back (clean) while the reply is on its way; the next player registers before
  // or after that late reply arrives. Either way it never gets the old list, but the lists of
  // later requests.
  for (bool nextRegistersFirst : {true, false}) {
    SCOPED_TRACE(nextRegistersFirst ? "next player registers before the reply"
                                    : "next player registers after the reply");
    Player gone, next;
    size_t sent = playUrlRequests().size();
    server_->script(kPlayUrlsPath, {playUrls({kWhaleShark, kDunhuang})});
    manager().setVideoContinuePlayUrlsCallBackBlock(gone.block());
    handOver({"13", "15"});
    manager().clean();
    if (nextRegistersFirst) manager().setVideoContinuePlayUrlsCallBackBlock(next.block());
    waitForReplies(++sent);
    EXPECT_FALSE(manager().continuePlayModels());
    if (!nextRegistersFirst) manager().setVideoContinuePlayUrlsCallBackBlock(next.block());
    EXPECT_EQ(gone.calls, 0);
    EXPECT_EQ(next.calls, 0);
    EXPECT_TRUE(manager().playerUrlBlock());

    server_->script(kPlayUrlsPath, {playUrls({kRollerCoaster})});
    handOver({"16"});
    waitForReplies(++sent);
    EXPECT_EQ(gone.calls, 0);
    ASSERT_EQ(next.calls, 1);
    EXPECT_EQ(idsOf(next.lists[0]), (std::vector<std::string>{"16"}));
    EXPECT_FALSE(manager().playerUrlBlock());
  }
}

TEST_F(ContinuePlayTest, ASecondReplyAfterAHandOverWaitsForTheNextRegistration) {
  // Two pages' requests are on their way when the player registers: the first reply is handed
  // to it, the second waits for the next player.
  server_->script(kPlayUrlsPath, {playUrls({kWhaleShark, kDunhuang}), playUrls({kWestLake})});
  handOver({"13", "15"});
  handOver({"18"});
  Player first, second;
  manager().setVideoContinuePlayUrlsCallBackBlock(first.block());
  waitForReplies(2);
  ASSERT_EQ(first.calls, 1);
  ASSERT_TRUE(manager().continuePlayModels());
  EXPECT_FALSE(manager().playerUrlBlock());

  manager().setVideoContinuePlayUrlsCallBackBlock(second.block());
  EXPECT_EQ(first.calls, 1);
  ASSERT_EQ(second.calls, 1);
  // The requests race each other: either list may come first, each is handed over once.
  std::set<std::vector<std::string>> handed = {idsOf(first.lists[0]), idsOf(second.lists[0])};
  EXPECT_EQ(handed, (std::set<std::vector<std::string>>{{"13", "15"}, {"18"}}));
  EXPECT_FALSE(manager().continuePlayModels());
  EXPECT_FALSE(manager().playerUrlBlock());
}

TEST_F(ContinuePlayTest, ANewerReplyReplacesTheWaitingList) {
  // The same ids twice: the second request is sent, not answered from the response cache.
  server_->script(kPlayUrlsPath, {playUrls({kWhaleShark, kDunhuang}), playUrls({kDunhuang})});
  handOver({"13", "15"});
  waitForReplies(1);
  handOver({"13", "15"});
  waitForReplies(2);
  EXPECT_EQ(idsOf(manager().continuePlayModels()), (std::vector<std::string>{"15"}));
  Player player;
  manager().setVideoContinuePlayUrlsCallBackBlock(player.block());
  ASSERT_EQ(player.calls, 1);
  EXPECT_EQ(idsOf(player.lists[0]), (std::vector<std::string>{"15"}));
}

TEST(RQContinuePlayManagerTest, StoringTheStoredListAgainHandsNothingOver) {
  auto& manager = RQContinuePlayManager::shareManager();
  RQContinuePlayManager::resetForTesting();
  auto model = std::make_shared<RQContinuePlayModel>();
  model->setVideo_id("13");
  RQContinuePlayModels list =
      std::make_shared<const std::vector<std::shared_ptr<RQContinuePlayModel>>>(1, model);
  manager.setContinuePlayModels(list);

  Player player;
  // The plain setter registers without a hand-over.
  manager.setPlayerUrlBlock(player.block());
  manager.setContinuePlayModels(list);
  EXPECT_EQ(player.calls, 0);
  EXPECT_EQ(manager.continuePlayModels(), list);

  // An equal list that is another object is handed over.
  auto equal = std::make_shared<const std::vector<std::shared_ptr<RQContinuePlayModel>>>(*list);
  manager.setContinuePlayModels(equal);
  ASSERT_EQ(player.calls, 1);
  EXPECT_EQ(player.lists[0], equal);
  EXPECT_FALSE(manager.continuePlayModels());
  EXPECT_FALSE(manager.playerUrlBlock());
  RQContinuePlayManager::resetForTesting();
}

TEST(RQContinuePlayModelTest, EntriesMapByKeyWithNameAsVideoName) {
  struct Row {
    json entry;
    std::optional<std::string> id, name, url;
  };
  const Row rows[] = {
      {{{"video_id", "13"},
        {"name", "深海潜水：与鲸鲨同游（3D）"},
        {"video_url", "http://127.0.0.1/static/media/whale-shark-3d.mp4"},
        {"video_name", "不是这个"},
        {"video_type", 2}},
       "13",
       "深海潜水：与鲸鲨同游（3D）",
       "http://127.0.0.1/static/media/whale-shark-3d.mp4"},
      {{{"video_id", 15}}, "15", std::nullopt, std::nullopt},
      {json::object(), std::nullopt, std::nullopt, std::nullopt},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.entry.dump());
    auto model = RQContinuePlayModel::fromJson(row.entry);
    ASSERT_TRUE(model);
    EXPECT_EQ(model->video_id(), row.id);
    EXPECT_EQ(model->video_name(), row.name);
    EXPECT_EQ(model->video_url(), row.url);
  }
  EXPECT_FALSE(RQContinuePlayModel::fromJson(json("13")));
}

// A suite of its own, so that it runs in a process where nothing has made the manager yet.
TEST(RQContinuePlayManagerSharedTest, ThreadsRacingForTheFirstUseGetTheOneManager) {
  constexpr int kThreads = 8;
  std::latch start(kThreads);
  std::vector<RQContinuePlayManager*> seen(kThreads);
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i)
    threads.emplace_back([&, i] {
      start.arrive_and_wait();
      seen[i] = &RQContinuePlayManager::shareManager();
    });
  for (auto& t : threads) t.join();
  for (auto* manager : seen) EXPECT_EQ(manager, seen[0]);
  EXPECT_EQ(&RQContinuePlayManager::shareManager(), seen[0]);
}

}  // namespace
