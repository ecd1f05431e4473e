// The media layer over a loopback HTTP server that holds back, stalls and breaks off: HLS
// buffering and recovery, loaded ranges, a shutdown that does not wait for the network, errors
// that an item survives and errors that end it early.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "MediaTestSupport.h"
#include "kit/testing/HangGuard.h"
#include "kit/testing/ScriptedHttpServer.h"

namespace kit_media_test {
namespace {

using kit::MediaPlayer;
using kit::MediaPlayerItem;
using kit::MediaTime;
using kit::testing::ScriptedHttpServer;
using kit::testing::ScriptedReply;

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

class MediaNetworkTest : public MediaTest {
 protected:
  // A 3-second numbered clip as HLS in 0.5-second segments, served under /hls/. Segments
  // listed in `held` send their headers and then their bytes once the test opens `gate_`;
  // those in `stalled` never answer.
  void serveHls(std::set<int> held, std::set<int> stalled = {}) {
    kit::testing::ClipSpec spec;
    spec.seconds = 3.0;
    const std::string dir =
        Clips::shared().hls("hls-3s", Clips::shared().make("numbered-3s", spec), 0.5);
    ASSERT_FALSE(dir.empty());
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
      const std::string name = entry.path().filename().string();
      std::string bytes = readFile(entry.path().string());
      int index = -1;
      if (std::sscanf(name.c_str(), "seg%d.ts", &index) != 1) index = -1;
      if (index >= 0) ++segments_;
      if (stalled.count(index)) {
        server_.setDefault("GET", "/hls/" + name, ScriptedReply::stall());
      } else if (held.count(index)) {
        ScriptedReply reply = ScriptedReply::text(200, bytes, "video/mp2t");
        reply.action = ScriptedReply::Action::Stall;
        reply.partialBody = 0;
        reply.gate = gate_;
        server_.setDefault("GET", "/hls/" + name, reply);
      } else {
        server_.serveFile("/hls/" + name, bytes, true,
                          index >= 0 ? "video/mp2t" : "application/vnd.apple.mpegurl");
      }
    }
  }

  // Whether the player has asked for `path`.
  bool asked(const std::string& path) const {
    for (const auto& r : server_.requests())
      if (r.path == path) return true;
    return false;
  }

  ScriptedHttpServer server_;
  std::shared_ptr<kit::testing::ReplyGate> gate_ = std::make_shared<kit::testing::ReplyGate>();
  int segments_ = 0;
};

TEST_F(MediaNetworkTest, HlsWithASegmentHeldBackRunsDryThenKeepsUpAgainWhileTheLoadedRangeGrows) {
  serveHls({4});
  ASSERT_EQ(segments_, 6);
  auto log = std::make_shared<EventLog>();
  auto item = MediaPlayerItem::create(server_.url("hls/index.m3u8"));
  recordItem(item, log);
  auto player = MediaPlayer::create(item);
  player->play();
  ASSERT_TRUE(waitForReady(item)) << (item->error() ? item->error()->message : "");
  EXPECT_NEAR(item->duration().seconds(), 3.0, 0.1);
  ASSERT_TRUE(waitForPlaying(player));

  // Play through the four segments that came; the fifth is held back. The player asks for the
  // fifth while it still reads the fourth (or the third): the clock moves once the four are read,
  // up to the last frames, which the demuxer keeps until the next segment starts.
  ASSERT_TRUE(waitFor([&] { return asked("/hls/seg4.ts"); }));
  ASSERT_TRUE(waitFor([&] {
    const auto ranges = item->loadedTimeRanges();
    return !ranges.empty() && ranges.back().end().seconds() >= 2.0 - 0.1;
  }));
  advance(2.3);
  EXPECT_TRUE(item->isPlaybackBufferEmpty());
  EXPECT_FALSE(item->isPlaybackLikelyToKeepUp());
  const double dryAt = player->currentTime().seconds();
  ASSERT_EQ(item->loadedTimeRanges().size(), 1u);
  EXPECT_NEAR(dryAt, item->loadedTimeRanges()[0].end().seconds(), 0.01)
      << "the clock stops where the loaded media ends";
  // Demuxing reads a little ahead of what it hands out, so the end lies before the slow segment.
  EXPECT_GT(dryAt, 1.0);
  EXPECT_LE(dryAt, 2.0 + 1e-3);
  advance(0.5);
  EXPECT_DOUBLE_EQ(player->currentTime().seconds(), dryAt);

  gate_->open();
  ASSERT_TRUE(waitForPlaying(player));
  EXPECT_TRUE(item->isPlaybackLikelyToKeepUp());
  EXPECT_FALSE(item->isPlaybackBufferEmpty());
  advance(0.5);
  EXPECT_NEAR(player->currentTime().seconds(), dryAt + 0.5, 0.05) << "playing again";

  MediaPlayer::waitForReports();
  // The reports in order: ready, keeping up, running dry, keeping up again.
  std::vector<std::string> flips;
  for (const auto& e : log->snapshot()) {
    if (e.name == kit::kPlayerItemBufferEmptyKey && std::any_cast<bool>(e.value))
      flips.push_back("empty");
    if (e.name == kit::kPlayerItemLikelyToKeepUpKey && std::any_cast<bool>(e.value))
      flips.push_back("keep-up");
  }
  EXPECT_EQ(flips, (std::vector<std::string>{"keep-up", "empty", "keep-up"}));

  const auto ranges =
      log->values<std::vector<kit::MediaTimeRange>>(kit::kPlayerItemLoadedTimeRangesKey);
  ASSERT_GE(ranges.size(), 3u);
  double previous = 0;
  for (const auto& r : ranges) {
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].start.seconds(), 0.0);
    EXPECT_GT(r[0].end().seconds(), previous) << "the loaded range only grows";
    previous = r[0].end().seconds();
  }
}

// With sound the audio device is the clock, and it runs in real time. When the download stalls,
// the sound runs out a little before the loaded end (the decoder keeps its last packet back),
// and the item must still report that it ran dry.
TEST_F(MediaNetworkTest, AClipWithSoundWhoseDownloadStallsRunsDry) {
  kit::testing::ClipSpec spec;
  spec.seconds = 3.0;
  spec.faststart = true;
  spec.audio = true;
  const std::string bytes = readFile(Clips::shared().make("numbered-3s-tone-faststart", spec));
  ScriptedReply reply = ScriptedReply::text(200, bytes, "video/mp4");
  reply.action = ScriptedReply::Action::Stall;
  reply.partialBody = bytes.size() / 2;
  server_.setDefault("GET", "/tone.mp4", reply);
  auto log = std::make_shared<EventLog>();
  auto item = MediaPlayerItem::create(server_.url("tone.mp4"));
  recordItem(item, log);
  auto player = MediaPlayer::create(item);
  player->play();
  ASSERT_TRUE(waitForReady(item)) << (item->error() ? item->error()->message : "");
  ASSERT_TRUE(waitForPlaying(player));
  // The player looks at its item on the clock's ticks; the sound plays in real time.
  ASSERT_TRUE(waitFor(
      [&] {
        advance(1.0 / 60);
        MediaPlayer::waitForReports();
        return item->isPlaybackBufferEmpty();
      },
      15))
      << "played to " << player->currentTime().seconds() << " s";
  EXPECT_FALSE(item->isPlaybackLikelyToKeepUp());
  const double dryAt = player->currentTime().seconds();
  EXPECT_GT(dryAt, 0.5);
  EXPECT_LT(dryAt, 2.0);
  EXPECT_EQ(player->timeControlStatus(), kit::MediaPlayer::TimeControlStatus::WaitingToPlayAtSpecifiedRate);
  server_.stop();
}

TEST_F(MediaNetworkTest, ReleasingAnItemWhoseServerStalledDoesNotWaitForIt) {
  serveHls({}, {1, 2, 3, 4, 5});
  auto item = MediaPlayerItem::create(server_.url("hls/index.m3u8"));
  auto player = MediaPlayer::create(item);
  player->play();
  // The playlist and the first segment come; the second hangs with its connection open.
  ASSERT_TRUE(waitFor([&] { return asked("/hls/seg1.ts"); }));
  // The stalled segment is held back for as long as the server runs: letting the item go
  // returns without it.
  EXPECT_TRUE(kit::testing::returnsWhileHeldBack(
      [&] {
        player->replaceCurrentItem(nullptr);
        item.reset();
        player.reset();
      },
      [&] { server_.stop(); }));
}

TEST_F(MediaNetworkTest, ADamagedStreamLogsErrorsAndStillPlaysToItsEnd) {
  std::string bytes = readFile(Clips::shared().numbered());
  // Blots over the coded pictures: NAL lengths and slice data no decoder can take.
  for (double at : {0.3, 0.45, 0.6})
    bytes.replace(size_t(bytes.size() * at), 96, std::string(96, '\xFF'));
  kit::testing::TempDir dir;
  auto log = std::make_shared<EventLog>();
  auto item = MediaPlayerItem::create(fileURL(dir.write("damaged.mp4", bytes)));
  recordItem(item, log);
  auto player = MediaPlayer::create(item);
  ASSERT_TRUE(waitForReady(item));
  ASSERT_TRUE(waitForLoaded(item));
  player->play();
  ASSERT_TRUE(waitForPlaying(player));
  advance(2.2);
  EXPECT_TRUE(waitFor([&] {
    MediaPlayer::waitForReports();
    return log->count(kit::kPlayerItemNewErrorLogEntryNotification) >= 1;
  }));
  EXPECT_EQ(log->count(kit::kPlayerItemDidPlayToEndTimeNotification), 1u);
  EXPECT_EQ(log->count(kit::kPlayerItemFailedToPlayToEndTimeNotification), 0u);
  EXPECT_EQ(item->status(), MediaPlayerItem::Status::ReadyToPlay);
  ASSERT_NE(item->errorLog(), nullptr);
  EXPECT_NE(item->errorLog()->extendedLogData().find("decoding"), std::string::npos)
      << item->errorLog()->extendedLogData();
}

TEST_F(MediaNetworkTest, AConnectionThatKeepsBreakingEndsTheItemBeforeItsEnd) {
  kit::testing::ClipSpec spec;
  spec.seconds = 3.0;
  spec.faststart = true;
  const std::string bytes = readFile(Clips::shared().make("numbered-3s-faststart", spec));
  // The file breaks off after a third, and the server refuses every try to go on from there.
  server_.setHandler("GET", "/clip.mp4", [bytes](const kit::testing::RecordedRequest& request) {
    if (request.header("Range") && *request.header("Range") != "bytes=0-")
      return ScriptedReply::text(503, "busy");
    ScriptedReply reply = ScriptedReply::text(200, bytes, "video/mp4");
    reply.action = ScriptedReply::Action::Drop;
    reply.partialBody = bytes.size() / 3;
    return reply;
  });
  auto log = std::make_shared<EventLog>();
  auto item = MediaPlayerItem::create(server_.url("clip.mp4"));
  recordItem(item, log);
  auto player = MediaPlayer::create(item);
  player->play();
  ASSERT_TRUE(waitForReady(item)) << item->error()->message;
  ASSERT_TRUE(waitFor(
      [&] {
        MediaPlayer::waitForReports();
        return log->count(kit::kPlayerItemFailedToPlayToEndTimeNotification) > 0;
      },
      30));
  const auto errors = log->values<kit::Error>(kit::kPlayerItemFailedToPlayToEndTimeNotification);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].domain, kit::kMediaErrorDomain);
  EXPECT_GE(log->count(kit::kPlayerItemNewErrorLogEntryNotification), 1u);
  EXPECT_FALSE(item->isPlaybackLikelyToKeepUp());
  advance(3.5);
  MediaPlayer::waitForReports();
  EXPECT_EQ(log->count(kit::kPlayerItemDidPlayToEndTimeNotification), 0u)
      << "it never reaches its end";
  EXPECT_LT(player->currentTime().seconds(), 2.0);
}

}  // namespace
}  // namespace kit_media_test
