// Where the player starts a video again, and how long items take the rest of their list with
// them (continue play), over the real engine.

#include <gtest/gtest.h>

#include "PlayerScreenTestSupport.h"
#include "kit/testing/ScriptedHttpServer.h"
#include "player/PXMWaitingView.h"
#include "player/RQContinuePlayModel.h"

namespace player_screen_test {
namespace {

using kit::MediaTime;

void store(const std::string& name, const std::string& text) {
  RQCache::archiveValue(kit::Value(text), std::string(PXM3DPlayerManager::kPlayTimeFolder), name);
}

std::string storedText(const std::string& name) {
  auto value =
      RQCache::unarchiveValueWithName(name, std::string(PXM3DPlayerManager::kPlayTimeFolder));
  return value ? value->asString() : "<none>";
}

TEST_F(PlayerScreenTest, AStoredPositionIsWhereTheVideoStartsWithATipFromFiveSeconds) {
  struct Row {
    const char* stored;  // nullptr: no record
    int64_t start;
    bool tip;
  };
  const Row rows[] = {
      {"100_4003", 100, true}, {"5_4003", 5, true}, {"3_4003", 3, false},
      {"0_4003", 0, false},    {nullptr, 0, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.stored ? row.stored : "none");
    if (row.stored)
      store("长城", row.stored);
    else
      RQCache::delArchiveWithName("长城", std::string(PXM3DPlayerManager::kPlayTimeFolder));
    auto screen =
        PXMVideoPlayViewController::videoPlayerWithVideoNames({"长城", "故宫"}, {"a.mp4", "b.mp4"});
    ASSERT_EQ(screen->playerTimesHistories().size(), 2u);
    EXPECT_EQ(screen->playerTimesHistories()[0], MediaTime::make(row.start, 1));
    EXPECT_EQ(screen->playerTimesHistories()[1], MediaTime::zero());
    screen->view();
    EXPECT_EQ(screen->lastPlayTime(), row.start);
    const auto& tip = screen->waitingView()->tip();
    EXPECT_EQ(tip ? *tip : "", row.tip ? PXMVideoPlayViewController::kRestoredTip : "");
    EXPECT_EQ(screen->bootomView()->currentSeconds(), double(row.start));
    screen->uninit();
  }
}

TEST_F(PlayerScreenTest, LeavingStoresThePositionUnlessTheDurationIsNotKnownYet) {
  // A stream that never answers: the duration is not known when the user leaves.
  store("长城", "100_4003");
  kit::testing::ScriptedHttpServer stream;
  stream.setDefault("GET", "/never.mp4", kit::testing::ScriptedReply::stall());
  auto& loading = open({"长城"}, {stream.url("never.mp4")});
  EXPECT_TRUE(loading.waitingView()->isShowing());
  loading.back();
  EXPECT_EQ(storedText("长城"), "100_4003");
  stream.stop();

  // Played for a while, then left: the position is stored and offered at the next opening.
  auto& screen = openPlaying({"故宫"}, {silentClip("thirty-seconds", 30, 10)});
  ASSERT_TRUE(playUntil([&] { return screen.videoCurrentTime().seconds() >= 12; }, 30));
  screen.back();
  EXPECT_EQ(storedText("故宫"), "12_30");
  auto next = PXMVideoPlayViewController::videoPlayerWithVideoName("故宫", "x.mp4");
  EXPECT_EQ(next->playerTimesHistories()[0], MediaTime::make(12, 1));
}

TEST_F(PlayerScreenTest, ItemsShorterThanHalfAnHourTakeTheRestOfTheirList) {
  struct Row {
    double seconds;
    size_t names;  // after the ready status
    bool listStillWaits;
  };
  const Row rows[] = {
      {1799, 2, false},  // registered: the waiting list is handed over and appended
      {1800, 1, true},   // neither registers nor cleans
      {1801, 1, false},  // the waiting list is dropped
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.seconds);
    auto model = std::make_shared<RQContinuePlayModel>();
    model->setVideo_name("故宫");
    model->setVideo_url(media(kFlatClip));
    RQContinuePlayManager::shareManager().setContinuePlayModels(
        std::make_shared<const std::vector<std::shared_ptr<RQContinuePlayModel>>>(
            std::vector<std::shared_ptr<RQContinuePlayModel>>{model}));
    store("故宫", "7_9000");

    const std::string clip = silentClip("long-" + std::to_string(int(row.seconds)), row.seconds, 1);
    auto& screen = openPlaying({"长城"}, {clip});
    EXPECT_EQ(screen.videoNames().size(), row.names);
    EXPECT_EQ(bool(RQContinuePlayManager::shareManager().continuePlayModels()), row.listStillWaits);
    if (row.names == 2) {
      EXPECT_EQ(screen.videoNames()[1], "故宫");
      EXPECT_EQ(screen.videoPlayUrls()[1], media(kFlatClip));
      EXPECT_EQ(screen.playerTimesHistories()[1], MediaTime::make(7, 1));
      EXPECT_EQ(engine()->residueItems(), 1u);
    }
    screen.back();
    RQContinuePlayManager::resetForTesting();
    driver().pump();
  }
}

}  // namespace
}  // namespace player_screen_test
