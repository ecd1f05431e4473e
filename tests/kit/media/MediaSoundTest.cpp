// Sound: the audio device is the clock of an item with sound, pictures follow it, the volume
// is a gain on the samples, and the audio session can refuse to start. These tests run on the
// real clock: SDL's drivers take samples at their own pace.

#include <gtest/gtest.h>

#include <stdlib.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <optional>
#include <tuple>
#include <utility>
#include <vector>

#include "MediaTestSupport.h"
#include "kit/media/SystemVolume.h"
#include "kit/testing/ScriptedHttpServer.h"

namespace kit_media_test {
namespace {

using kit::MediaPlayer;
using kit::MediaPlayerItem;
using kit::MediaTime;
using kit::VideoOutput;

class MediaSoundTest : public MediaTest {
 protected:
  void SetUp() override {
    MediaTest::SetUp();
    kit::setClock(nullptr);  // the system clock
  }
  void TearDown() override {
    MediaTest::TearDown();
    ::unsetenv("SDL_DISKAUDIOFILE");
    ::unsetenv("SDL_DISKAUDIODELAY");
    kit::AudioSession::setAudioDriver("dummy");
  }
};

// Sends the sound to SDL's "disk" driver, which takes a buffer of 1024 frames (21.3 ms at
// 48 kHz) every `delayMs` milliseconds of real time and writes what it took to the file at
// `raw` as 32-bit float frames: a device keeping a clock of its own, unlike the wall clock, whose
// file shows what it has taken.
void useDiskDevice(const std::string& raw, int delayMs) {
  ::setenv("SDL_DISKAUDIOFILE", raw.c_str(), 1);
  ::setenv("SDL_DISKAUDIODELAY", std::to_string(delayMs).c_str(), 1);
  EXPECT_TRUE(kit::AudioSession::setAudioDriver("disk"));
}

std::vector<float> readSamples(const std::string& raw) {
  std::ifstream in(raw, std::ios::binary);
  std::vector<float> samples;
  float sample;
  while (in.read(reinterpret_cast<char*>(&sample), sizeof sample)) samples.push_back(sample);
  return samples;
}

// The samples less the silence the device was given while it waited for the decoder: runs of
// exact zeros, which the sine never holds (it may touch zero on one sample). The item's clock
// stands through such a wait and the sound goes on where it left off, so what is left is the
// sound as the item played it, however often a busy machine kept the decoder from its turn.
std::vector<float> withoutWaits(const std::vector<float>& samples) {
  std::vector<float> kept;
  kept.reserve(samples.size());
  for (size_t i = 0; i < samples.size(); ++i) {
    const bool waiting = samples[i] == 0.0f && ((i > 0 && samples[i - 1] == 0.0f) ||
                                                (i + 1 < samples.size() && samples[i + 1] == 0.0f));
    if (!waiting) kept.push_back(samples[i]);
  }
  return kept;
}

// The first and last sample of the tone (louder than 0.02); first > last when all is silent.
std::pair<size_t, size_t> toneSpan(const std::vector<float>& samples) {
  size_t first = samples.size(), last = 0;
  for (size_t i = 0; i < samples.size(); ++i) {
    if (std::abs(samples[i]) > 0.02f) {
      first = std::min(first, i);
      last = i;
    }
  }
  return {first, last};
}

// The pictures follow the sound the device has taken, not the wall clock: the device here
// takes sound at half the speed of real time, so pictures timed by the wall clock would run
// ahead of it. The frames are checked as the device's clock reaches them, however long a busy
// machine takes to get there.
TEST_F(MediaSoundTest, PicturesStayWithin40msOfTheSound) {
  kit::testing::TempDir dir;
  const std::string raw = dir / "sound.raw";
  useDiskDevice(raw, 42);
  auto item = MediaPlayerItem::create(fileURL(Clips::shared().numberedWithTone()));
  auto output = VideoOutput::create();
  item->addOutput(output);
  auto player = MediaPlayer::create(item);
  ASSERT_TRUE(waitForReady(item));
  ASSERT_TRUE(waitFor([&] { return item->isPlaybackLikelyToKeepUp(); }));
  ASSERT_TRUE(item->audioTimeForHostTime(kit::clock().now()).has_value())
      << "the disk driver takes the sound";

  player->play();
  ASSERT_TRUE(waitForPlaying(player));
  int frames = 0;
  double worst = 0;
  // Each new frame against the sound at the same host time, until the device has played 1.5 s
  // of the clip (or the item has come to its end).
  auto checkFrame = [&] {
    const double now = kit::clock().now();
    const MediaTime t = output->itemTimeForHostTime(now);
    const double sound = item->audioTimeForHostTime(now)->seconds();
    const bool done = sound >= 1.5 || t.seconds() >= 1.9;
    if (!output->hasNewPixelBufferForItemTime(t)) return done;
    MediaTime shown;
    auto frame = output->copyPixelBufferForItemTime(t, &shown);
    if (t.seconds() < 0.1) return false;  // the device's first buffers
    ++frames;
    EXPECT_EQ(frameNumber(*frame), std::lround(shown.seconds() * 30)) << "at " << shown.seconds();
    // The frame is on screen from its time for one frame; the sound must be within 40 ms of
    // that.
    const double off = sound < shown.seconds()
                           ? shown.seconds() - sound
                           : std::max(0.0, sound - (shown.seconds() + 1.0 / 30));
    worst = std::max(worst, off);
    return done;
  };
  // The time out only guards a hang.
  ASSERT_TRUE(waitFor(checkFrame, 30));
  EXPECT_GT(frames, 25);
  EXPECT_LE(worst, 0.040);

  // Stopped there, the player's time is the sound the device took less what it had not played
  // yet: one to two buffers (the clock runs through a buffer between two takes), or three when
  // the device took one more as the player paused.
  player->pause();
  const double played = player->currentTime().seconds();
  player.reset();
  item.reset();  // closes the device and its file
  const auto [first, last] = toneSpan(withoutWaits(readSamples(raw)));
  ASSERT_LT(first, last) << "the device took no sound";
  const double taken = double(last + 1 - first) / 48000;
  const double buffer = 1024.0 / 48000;
  EXPECT_NEAR(played, taken - 2 * buffer, buffer + 0.005)
      << "the device took " << taken << " s of sound";
}

// Plays the tone clip (a 440 Hz sine of amplitude 0.5) to the end through the "disk" driver at
// the player's `volume` under the system volume `systemVolume`; answers the samples the device
// took, less its waits for the decoder. With `systemVolumeLater`, the system volume changes to
// it while the device plays, about two seconds into a three-second clip: the clip then comes
// from a server that holds its last third back until the item has run dry (the device goes on
// taking silence), and the change is made there, before the server sends the rest, however late
// a busy machine gives the test its turn.
std::vector<float> playTone(float volume, float systemVolume,
                            std::optional<float> systemVolumeLater = std::nullopt) {
  kit::testing::TempDir dir;
  const std::string raw = dir / "sound.raw";
  useDiskDevice(raw, 10);  // twice real time
  kit::SystemVolume::shared().setVolume(systemVolume);

  kit::testing::ScriptedHttpServer server;
  auto gate = std::make_shared<kit::testing::ReplyGate>();
  std::string url = fileURL(Clips::shared().numberedWithTone());
  if (systemVolumeLater) {
    kit::testing::ClipSpec spec;
    spec.seconds = 3;
    spec.audio = true;
    spec.faststart = true;
    std::ifstream in(Clips::shared().make("numbered-3s-tone-faststart", spec), std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), {}};
    auto reply = kit::testing::ScriptedReply::text(200, bytes, "video/mp4");
    reply.action = kit::testing::ScriptedReply::Action::Stall;
    reply.partialBody = bytes.size() * 2 / 3;
    reply.gate = gate;
    server.setDefault("GET", "/tone.mp4", reply);
    url = server.url("tone.mp4");
  }
  auto log = std::make_shared<EventLog>();
  auto item = MediaPlayerItem::create(url);
  recordItem(item, log);
  auto player = MediaPlayer::create(item);
  player->setVolume(volume);
  player->play();
  // The time outs only guard a hang.
  if (systemVolumeLater) {
    EXPECT_TRUE(kit::RunLoop::main().runUntil(
        [&] { return player->currentTime().seconds() > 0.5 && item->isPlaybackBufferEmpty(); },
        30));
    kit::SystemVolume::shared().setVolume(*systemVolumeLater);
    gate->open();
  }
  EXPECT_TRUE(kit::RunLoop::main().runUntil(
      [&] { return log->count(kit::kPlayerItemDidPlayToEndTimeNotification) > 0; }, 30));
  player.reset();
  item.reset();
  server.stop();
  kit::SystemVolume::shared().reset();

  return withoutWaits(readSamples(raw));
}

TEST_F(MediaSoundTest, TheDeviceGetsTheToneAtTheVolumeGain) {
  const std::vector<float> samples = playTone(0.5f, 1.0f);
  auto [first, last] = toneSpan(samples);
  ASSERT_LT(first, last) << samples.size() << " samples, all silent";
  const double seconds = (last - first) / 48000.0;
  EXPECT_NEAR(seconds, 2.0, 0.1) << "all of the tone, with no gap";
  // The middle second, away from the coder's edges: a sine of amplitude 0.5 at volume 0.5.
  const size_t from = first + 24000, to = first + 72000;
  double energy = 0;
  int crossings = 0;
  for (size_t i = from; i < to; ++i) {
    energy += double(samples[i]) * samples[i];
    crossings += (samples[i - 1] < 0) != (samples[i] < 0);
  }
  EXPECT_NEAR(std::sqrt(energy / (to - from)), 0.5 * 0.5 / std::sqrt(2.0), 0.01) << "RMS";
  EXPECT_NEAR(crossings / 2.0, 440, 3) << "Hz";
}

// The system volume is the master gain over every player's own volume, and a change reaches
// a device that is already playing, without a new start. The sine's peaks give the gain.
TEST_F(MediaSoundTest, TheSystemVolumeIsTheMasterGain) {
  auto peak = [](const std::vector<float>& samples, size_t from, size_t to) {
    float p = 0;
    for (size_t i = from; i < to && i < samples.size(); ++i) p = std::max(p, std::abs(samples[i]));
    return p;
  };
  const std::vector<float> quarter = playTone(0.5f, 0.5f);
  auto [first, last] = toneSpan(quarter);
  ASSERT_LT(first + 72000, last) << quarter.size() << " samples";
  EXPECT_NEAR(peak(quarter, first + 24000, first + 72000), 0.5 * 0.25, 0.02);

  // Full volume for the first two seconds, a quarter from then on.
  const std::vector<float> turnedDown = playTone(1.0f, 1.0f, 0.25f);
  std::tie(first, last) = toneSpan(turnedDown);
  ASSERT_LT(first + 24000, last) << turnedDown.size() << " samples";
  EXPECT_NEAR(peak(turnedDown, first + 2400, first + 12000), 0.5, 0.03) << "before the change";
  EXPECT_NEAR(peak(turnedDown, last - 24000, last - 2400), 0.5 * 0.25, 0.02) << "after the change";
}

TEST_F(MediaSoundTest, TheSessionCanBeRefused) {
  auto& session = kit::AudioSession::sharedInstance();
  kit::Error error;
  EXPECT_TRUE(session.setCategory(kit::AudioSession::kCategoryPlayback, &error));
  EXPECT_TRUE(session.setActive(true, &error));
  EXPECT_TRUE(session.isActive());
  EXPECT_FALSE(session.setCategory("AVAudioSessionCategoryNonsense", &error));
  EXPECT_EQ(error.domain, kit::AudioSession::kErrorDomain);

  session.setFailuresForTesting(std::nullopt,
                                kit::Error{"NSOSStatusErrorDomain", 560557684, "interrupted", {}});
  EXPECT_TRUE(session.setCategory(kit::AudioSession::kCategoryPlayback, &error));
  EXPECT_FALSE(session.setActive(true, &error));
  EXPECT_EQ(error.code, 560557684);
  session.reset();
  EXPECT_TRUE(session.setActive(true));
}

}  // namespace
}  // namespace kit_media_test
