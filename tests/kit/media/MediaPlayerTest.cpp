// The media player layer on clips made by the ffmpeg tool: item status, frames for host
// times, start positions, seeking, pausing, the end of an item, periodic time, the output's
// data-change report and full-range sources.

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <optional>

#include "MediaTestSupport.h"
#include "kit/core/Dispatch.h"

namespace kit_media_test {
namespace {

using kit::MediaPlayer;
using kit::MediaPlayerItem;
using kit::MediaTime;
using kit::VideoOutput;

// Two tests check plain values, URL texts and times, with no clip and no fixture; the rest drive a
// player, an item and an output by hand. open() wires these three to an event log, advance() moves
// the manual clock in refresh steps, and waitFor() lets real time pass for the media threads while
// that clock stands. A playback test therefore waits until the item is ready and the player is
// playing before it advances. At 30 frames a second, an expected frame number is the item time
// times 30.
TEST(MediaURLTest, URLTextsBecomeWhatFFmpegOpens) {
  struct Case {
    const char* text;
    std::optional<std::string> location;
  };
  // Escapes go opposite ways: a file path is unescaped, while an http URL gets its non-ASCII
  // characters escaped. A raw space is refused rather than escaped, and so is %00, which would end
  // a C path early.
  const Case cases[] = {
      {"file:///tmp/a%20b.mp4", "file:/tmp/a b.mp4"},
      {"file://localhost/tmp/clip.mp4", "file:/tmp/clip.mp4"},
      {"FILE:///tmp/x:y.mp4", "file:/tmp/x:y.mp4"},  // a colon in a name is not a protocol
      {"/var/videos/%E8%A7%86%E9%A2%91.mp4", "file:/var/videos/视频.mp4"},
      {"http://127.0.0.1:8080/v.m3u8?x=1", "http://127.0.0.1:8080/v.m3u8?x=1"},
      {"https://example.com/视频.mp4", "https://example.com/%E8%A7%86%E9%A2%91.mp4"},
      {"", std::nullopt},
      {"ht tp://host/x.mp4", std::nullopt},
      {"http://host/a b.mp4", std::nullopt},
      {"video.mp4", std::nullopt},
      {"ftp://host/x.mp4", std::nullopt},
      {"file://otherhost/x.mp4", std::nullopt},
      {"file:///tmp/%zz.mp4", std::nullopt},
      {"file:///tmp/%00.mp4", std::nullopt},
      {"http://", std::nullopt},
      {"http:/host/x", std::nullopt},
      {"1http://host/x", std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(MediaPlayerItem::locationForURLText(c.text), c.location) << "\"" << c.text << "\"";
}

TEST(MediaTimeTest, ComparesAsNumbersAndOrdersTheSpecialTimes) {
  // Equality goes by value, not by fields: 1/30 and 2/60 are the same time.
  EXPECT_EQ(MediaTime::make(1, 30), MediaTime::make(2, 60));
  EXPECT_LT(MediaTime::make(1, 30), MediaTime::make(1, 29));
  EXPECT_LT(MediaTime::withSeconds(1e9), MediaTime::positiveInfinity());
  EXPECT_LT(MediaTime::positiveInfinity(), MediaTime::invalid());
  // The invalid time equals itself although its seconds() is NaN, which as a double would differ
  // from itself; it also sorts after positive infinity.
  EXPECT_EQ(MediaTime::invalid(), MediaTime::invalid());
  EXPECT_FALSE(MediaTime::make(1, 0).isValid());
  EXPECT_TRUE(std::isnan(MediaTime::invalid().seconds()));
  EXPECT_TRUE(std::isnan(MediaTime::indefinite().seconds()));
  EXPECT_DOUBLE_EQ(MediaTime::withSeconds(1.5, 600).seconds(), 1.5);
  EXPECT_FALSE(MediaTime::withSeconds(NAN).isValid());
}

class MediaPlayerTest : public MediaTest {
 protected:
  struct Playback {
    std::shared_ptr<MediaPlayer> player;
    std::shared_ptr<MediaPlayerItem> item;
    std::shared_ptr<VideoOutput> output;
    // Made together with the struct, so it is there for recordItem(); the observers hold their own
    // reference to it, so a late report still has a log to write to.
    std::shared_ptr<EventLog> log = std::make_shared<EventLog>();
  };
  // The order matters: loading starts when a player takes the item, so the observers, the start
  // position and the output are all in place before MediaPlayer::create(), and no early status
  // change is missed.
  Playback open(const std::string& url, std::optional<double> startAt = std::nullopt) {
    Playback p;
    p.item = MediaPlayerItem::create(url);
    recordItem(p.item, p.log);
    if (startAt) p.item->seekToTime(MediaTime::withSeconds(*startAt));
    p.output = VideoOutput::create();
    p.item->addOutput(p.output);
    p.player = MediaPlayer::create(p.item);
    return p;
  }
  // The frame due now, once the decoder has caught up with the clock (the manual clock runs
  // ahead of it: a display would show the late frames that the test skips).
  std::shared_ptr<kit::PixelBuffer> frameNow(Playback& p, MediaTime* shown = nullptr,
                                             int lastFrame = 59) {
    // Read once: the manual clock stands during the wait below, so the time asked for stays the
    // one due now.
    const MediaTime t = p.output->itemTimeForHostTime(clock_->now());
    // The 1e-6 keeps a product such as 2.9999999 from falling to the frame before; 0.25 s gives
    // 7.5 and so frame 7. At the end, 2.0 s would give 60, a frame the clip does not have, hence
    // the cap at lastFrame.
    const int due = std::min(int(std::floor(t.seconds() * 30 + 1e-6)), lastFrame);
    std::shared_ptr<kit::PixelBuffer> frame;
    MediaTime at;
    waitFor([&] {
      if (p.output->hasNewPixelBufferForItemTime(t))
        frame = p.output->copyPixelBufferForItemTime(t, &at);
      // Earlier frames are taken and replaced until the due one comes: for frame 7 the time must
      // pass 0.2323 s, which frame 6 at 0.2 s does not. After a time out the result is null or an
      // older frame, so callers check the number too.
      return frame && at.seconds() > due / 30.0 - 1e-3;
    });
    if (shown) *shown = at;
    return frame;
  }
};

TEST_F(MediaPlayerTest, FailuresOfAnItemAreItsStatusWithAnError) {
  kit::testing::TempDir dir;
  struct Case {
    std::string url;
    int64_t code;
  };
  const Case cases[] = {
      {fileURL(dir.write("corrupt.mp4", std::string(40000, '\x17') + "not a video at all")),
       kit::kMediaErrorCannotOpen},
      {fileURL(dir / "missing.mp4"), kit::kMediaErrorFileNotFound},
      {"this is not a URL", kit::kMediaErrorBadURL},
  };
  for (const auto& c : cases) {
    auto p = open(c.url);
    // False can also mean a time out, so the status itself is checked next.
    EXPECT_FALSE(waitForReady(p.item)) << c.url;
    EXPECT_EQ(p.item->status(), MediaPlayerItem::Status::Failed) << c.url;
    ASSERT_TRUE(p.item->error().has_value()) << c.url;
    EXPECT_EQ(p.item->error()->domain, kit::kMediaErrorDomain);
    EXPECT_EQ(p.item->error()->code, c.code) << p.item->error()->message;
    MediaPlayer::waitForReports();
    // The log must hold a single status value, 2 for Failed: no ready report before it and no
    // second failure.
    EXPECT_EQ(p.log->values<int64_t>(kit::kPlayerItemStatusKey), std::vector<int64_t>{2}) << c.url;
  }
}

TEST_F(MediaPlayerTest, AnItemLoadsOnlyWhenAPlayerTakesIt) {
  auto item = MediaPlayerItem::create(fileURL(Clips::shared().numbered()));
  // This spends the full 0.3 s of real time, as success here means that nothing happens.
  EXPECT_FALSE(waitFor([&] { return item->status() != MediaPlayerItem::Status::Unknown; }, 0.3));
  auto player = MediaPlayer::create(item);
  ASSERT_TRUE(waitForReady(item));
  EXPECT_NEAR(item->duration().seconds(), 2.0, 0.05);
  EXPECT_TRUE(
      waitFor([&] { return item->isPlaybackLikelyToKeepUp() && !item->isPlaybackBufferEmpty(); }));
  EXPECT_TRUE(waitFor([&] {
    auto ranges = item->loadedTimeRanges();
    return ranges.size() == 1 && ranges[0].start.seconds() == 0 &&
           std::abs(ranges[0].end().seconds() - 2.0) < 0.05;
  })) << "a local file loads completely";
}

TEST_F(MediaPlayerTest, HandsOutTheFrameDueAtEachHostTime) {
  auto p = open(fileURL(Clips::shared().numbered()));
  ASSERT_TRUE(waitForReady(p.item));
  ASSERT_TRUE(waitFor([&] { return p.item->isPlaybackLikelyToKeepUp(); }));
  MediaTime shown;
  auto first = frameNow(p, &shown);
  ASSERT_NE(first, nullptr) << "the first frame shows before playing";
  EXPECT_EQ(frameNumber(*first), 0);
  EXPECT_EQ(first->width(), 320);
  EXPECT_EQ(first->height(), 240);
  EXPECT_EQ(first->pixelFormatType(), kit::PixelBuffer::kPixelFormat420v);
  ASSERT_TRUE(waitForLoaded(p.item));  // the refreshes below go past the first second

  p.player->play();
  ASSERT_TRUE(waitForPlaying(p.player));
  int last = 0, checked = 0;
  // 100 refreshes of 1/60 s make 1.67 s, short of the clip's end at 2 s. A frame lasts two
  // refreshes, so about half of them bring a new one, some 50 in all.
  for (int refresh = 0; refresh < 100; ++refresh) {
    advance(1.0 / 60);
    const MediaTime t = p.output->itemTimeForHostTime(clock_->now());
    const int due = int(std::floor(t.seconds() * 30 + 1e-6));
    if (due == last) {
      EXPECT_FALSE(p.output->hasNewPixelBufferForItemTime(t)) << "a frame is handed out once";
      continue;
    }
    auto frame = frameNow(p, &shown);
    ASSERT_NE(frame, nullptr) << "at " << t.seconds();
    const int number = frameNumber(*frame);
    EXPECT_NEAR(number, due, 1) << "at item time " << t.seconds();
    EXPECT_NEAR(shown.seconds(), number / 30.0, 0.002);
    // A frame may come late but not before its time; the 2 ms only cover rounding.
    EXPECT_LE(shown.seconds(), t.seconds() + 0.002);
    // Keeps the number that was due, not the one shown, so a frame off by one does not upset the
    // next comparison.
    last = due;
    ++checked;
  }
  EXPECT_GT(checked, 40);
  EXPECT_NEAR(p.player->currentTime().seconds(), 100 / 60.0, 1.0 / 30)
      << "the clock is the host clock without sound";
}

TEST_F(MediaPlayerTest, StartPositionAndSeekLandOnTheirFrames) {
  auto p = open(fileURL(Clips::shared().numbered()), 1.0);
  ASSERT_TRUE(waitForReady(p.item));
  EXPECT_NEAR(p.item->currentTime().seconds(), 1.0, 0.001);
  auto frame = frameNow(p);
  ASSERT_NE(frame, nullptr);
  EXPECT_EQ(frameNumber(*frame), 30);

  p.player->play();
  ASSERT_TRUE(waitForPlaying(p.player));
  advance(0.25);
  frame = frameNow(p);
  ASSERT_NE(frame, nullptr);
  // The item time is 1.25 s, which times 30 is 37.5, so frame 37 is due.
  EXPECT_NEAR(frameNumber(*frame), 37, 1);

  // Backwards, across a key frame, while playing.
  p.player->seekToTime(MediaTime::withSeconds(0.4));
  // The new time reads back at once, before any wait for the decoder to get there.
  EXPECT_NEAR(p.player->currentTime().seconds(), 0.4, 0.001);
  ASSERT_TRUE(waitForPlaying(p.player));
  frame = frameNow(p);
  ASSERT_NE(frame, nullptr);
  EXPECT_EQ(frameNumber(*frame), 12);
  advance(0.5);
  frame = frameNow(p);
  ASSERT_NE(frame, nullptr);
  EXPECT_NEAR(frameNumber(*frame), 27, 1);

  // Beyond the end: clamped to it.
  p.player->seekToTime(MediaTime::withSeconds(9));
  EXPECT_NEAR(p.player->currentTime().seconds(), 2.0, 0.05);
  p.player->seekToTime(MediaTime::invalid());
  EXPECT_NEAR(p.player->currentTime().seconds(), 2.0, 0.05) << "an invalid time is ignored";
}

TEST_F(MediaPlayerTest, PauseStopsTheClockAndThePeriodicTimeResumeGoesOn) {
  auto p = open(fileURL(Clips::shared().numbered()));
  ASSERT_TRUE(waitForReady(p.item));
  ASSERT_TRUE(waitFor([&] { return p.item->isPlaybackLikelyToKeepUp(); }));
  std::vector<double> ticks;
  // One tick each 0.1 s gives about five in the 0.5 s played below, so four to six pass. The
  // vector has no lock: the callbacks are expected on this thread, while advance() drains the run
  // loop.
  p.player->addPeriodicTimeObserver(MediaTime::make(1, 10), nullptr,
                                    [&](MediaTime t) { ticks.push_back(t.seconds()); });
  advance(0.3);
  EXPECT_TRUE(ticks.empty()) << "nothing moves before play";

  p.player->play();
  ASSERT_TRUE(waitForPlaying(p.player));
  advance(0.5);
  EXPECT_NEAR(p.player->currentTime().seconds(), 0.5, 0.02);
  EXPECT_GE(ticks.size(), 4u);
  EXPECT_LE(ticks.size(), 6u);
  for (size_t i = 1; i < ticks.size(); ++i) EXPECT_GT(ticks[i], ticks[i - 1]);

  p.player->pause();
  EXPECT_EQ(p.player->timeControlStatus(), MediaPlayer::TimeControlStatus::Paused);
  const double pausedAt = p.player->currentTime().seconds();
  const size_t ticksAtPause = ticks.size();
  advance(1.0);
  EXPECT_DOUBLE_EQ(p.player->currentTime().seconds(), pausedAt);
  EXPECT_EQ(ticks.size(), ticksAtPause) << "no ticks while the media time stands";

  p.player->play();
  // The decoder may have fallen behind the jumps of the test's clock: it catches up first.
  ASSERT_TRUE(waitFor(
      [&] { return p.player->timeControlStatus() == MediaPlayer::TimeControlStatus::Playing; }));
  advance(0.5);
  // The second spent paused must not be made up: the time goes on from pausedAt, not from pausedAt
  // + 1.
  EXPECT_NEAR(p.player->currentTime().seconds(), pausedAt + 0.5, 0.02);
  EXPECT_GT(ticks.size(), ticksAtPause + 3);
}

TEST_F(MediaPlayerTest, TheEndOfAnItemPausesThePlayerAndIsPostedOnce) {
  auto p = open(fileURL(Clips::shared().numbered()));
  ASSERT_TRUE(waitForReady(p.item));
  ASSERT_TRUE(waitForLoaded(p.item));
  p.player->play();
  ASSERT_TRUE(waitForPlaying(p.player));
  // 1.9 s stops just short of the 2 s clip, to show that the end is not posted early; the 0.3 s
  // after it crosses the end.
  advance(1.9);
  MediaPlayer::waitForReports();
  EXPECT_EQ(p.log->count(kit::kPlayerItemDidPlayToEndTimeNotification), 0u);
  advance(0.3);
  MediaPlayer::waitForReports();
  EXPECT_EQ(p.log->count(kit::kPlayerItemDidPlayToEndTimeNotification), 1u);
  EXPECT_EQ(p.player->rate(), 0.0f);
  EXPECT_NEAR(p.player->currentTime().seconds(), p.item->duration().seconds(), 1e-3);
  auto frame = frameNow(p);
  ASSERT_NE(frame, nullptr);
  EXPECT_EQ(frameNumber(*frame), 59) << "the last frame stays";

  p.player->play();
  advance(0.5);
  MediaPlayer::waitForReports();
  EXPECT_EQ(p.log->count(kit::kPlayerItemDidPlayToEndTimeNotification), 1u)
      << "playing at the end does not end again";
}

// onMain stays false after a single call from another thread, so one check at the end covers the
// calls so far.
struct DataChangeRecorder : kit::VideoOutputPullDelegate {
  int calls = 0;
  bool onMain = true;
  void outputMediaDataWillChange(VideoOutput&) override {
    ++calls;
    onMain = onMain && kit::isMainThread();
  }
};

TEST_F(MediaPlayerTest, TheOutputReportsDataChangeOnceOnTheMainThread) {
  auto p = open(fileURL(Clips::shared().numbered()));
  auto delegate = std::make_shared<DataChangeRecorder>();
  p.output->setDelegate(delegate);
  ASSERT_TRUE(waitForReady(p.item));
  p.output->requestNotificationOfMediaDataChangeWithAdvanceInterval(0.042);
  // The clock has not moved and nothing plays: the first frame alone is enough for a report.
  ASSERT_TRUE(waitFor([&] { return delegate->calls > 0; }));
  EXPECT_TRUE(delegate->onMain);

  // Once per request: with the due frame taken, the next report waits for the next frame to
  // come within the advance interval (frame 1 is at 0.033 s).
  ASSERT_NE(frameNow(p), nullptr);
  p.output->requestNotificationOfMediaDataChangeWithAdvanceInterval(0.01);
  p.player->play();
  ASSERT_TRUE(waitForPlaying(p.player));
  advance(1.0 / 60);
  EXPECT_EQ(delegate->calls, 1) << "0.033 is not within 0.01 s of 0.017";
  // Now at 0.033 s, frame 1 is due and falls within the interval.
  advance(1.0 / 60);
  EXPECT_TRUE(waitFor([&] { return delegate->calls == 2; }));
  advance(0.2);
  // Some six more frames came due in the 0.2 s, but without a new request none of them is
  // reported.
  EXPECT_EQ(delegate->calls, 2);
}

TEST_F(MediaPlayerTest, FullRangeSourcesComeOutInVideoRange) {
  kit::testing::ClipSpec spec;
  spec.fullRange = true;
  auto p = open(fileURL(Clips::shared().make("numbered-full-range", spec)));
  ASSERT_TRUE(waitForReady(p.item));
  p.item->seekToTime(MediaTime::withSeconds(0.5));  // frame 15: bits 0..3 set
  auto frame = frameNow(p);
  ASSERT_NE(frame, nullptr);
  EXPECT_EQ(frameNumber(*frame), 15);
  const uint8_t* luma = frame->baseAddressOfPlane(0);
  const int stride = frame->bytesPerRowOfPlane(0);
  // Rows are found by the stride, which may be wider than the picture. In frame 15, x = 20 lies in
  // a set bit, drawn white, and x = 300 in an unset one, drawn black.
  const int white = luma[30 * stride + 20], black = luma[30 * stride + 300];
  EXPECT_NEAR(white, 235, 4) << "full-range white is 255";
  EXPECT_NEAR(black, 16, 4) << "full-range black is 0";
  // The middle is the clip's colour (40, 90, 160): its chroma is bluish, not grey.
  const uint8_t* chroma = frame->baseAddressOfPlane(1) + 60 * frame->bytesPerRowOfPlane(1);
  // Plane 1 holds Cb and Cr side by side at half size, so row 60, pair 80 is the picture's centre
  // at (160, 120). Grey would be 128 in both.
  EXPECT_GT(chroma[2 * 80], 150) << "Cb";
  EXPECT_LT(chroma[2 * 80 + 1], 120) << "Cr";
}

TEST_F(MediaPlayerTest, ReplacingTheItemStartsTheNewOneAtItsTime) {
  auto p = open(fileURL(Clips::shared().numbered()));
  ASSERT_TRUE(waitForReady(p.item));
  p.player->play();
  ASSERT_TRUE(waitForPlaying(p.player));
  advance(0.5);

  auto next = MediaPlayerItem::create(fileURL(Clips::shared().solid("red", 255, 0, 0)));
  auto output = VideoOutput::create();
  next->addOutput(output);
  p.player->replaceCurrentItem(next);
  EXPECT_EQ(p.player->currentItem(), next);
  ASSERT_TRUE(waitForReady(next));
  ASSERT_TRUE(waitForPlaying(p.player));
  advance(0.2);
  // The new item counts from its own start: 0.2 s, not the 0.5 s already played plus 0.2. play()
  // was not called again.
  EXPECT_NEAR(p.player->currentTime().seconds(), 0.2, 0.02) << "the rate carries over";
  // Taken after the replacement, so the exact comparison below shows that the old item no longer
  // follows the clock.
  const double oldTime = p.item->currentTime().seconds();
  advance(0.2);
  EXPECT_DOUBLE_EQ(p.item->currentTime().seconds(), oldTime) << "the replaced item stands";
}

}  // namespace
}  // namespace kit_media_test
