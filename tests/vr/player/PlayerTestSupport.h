#pragma once

// Fixtures of the engine's player tests: clips made once per program with the ffmpeg tool, a
// manual clock for the media clock work, the shared back end reset around each test, and a
// thread-safe record of what the back end and the engine reported.

#include <gtest/gtest.h>

#include <any>
#include <cmath>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "kit/core/Clock.h"
#include "kit/core/NotificationCenter.h"
#include "kit/core/RunLoop.h"
#include "kit/media/AudioSession.h"
#include "kit/media/MediaPlayer.h"
#include "kit/media/MediaPlayerItem.h"
#include "kit/testing/MediaClips.h"
#include "kit/testing/TempDir.h"
#include "vr/player/EngineLog.h"
#include "vr/player/PlayerManager.h"

namespace vrplayertest {

class Clips {
 public:
  static Clips& shared() {
    static Clips clips;  // its folder goes at exit
    return clips;
  }
  // 320x240, 2 s at 30 fps, frame numbers as blocks.
  std::string numbered() { return make("numbered", {}); }
  std::string solid(const std::string& name, uint8_t r, uint8_t g, uint8_t b,
                    double seconds = 1.0) {
    kit::testing::ClipSpec spec;
    spec.numbered = false;
    spec.seconds = seconds;
    spec.colour[0] = r;
    spec.colour[1] = g;
    spec.colour[2] = b;
    return make(name, spec);
  }
  std::string make(const std::string& name, const kit::testing::ClipSpec& spec) {
    std::lock_guard lock(mutex_);
    std::string path = clips_.make(name, spec);
    EXPECT_FALSE(path.empty()) << clips_.lastError();
    return "file://" + path;
  }
  // The folder of an HLS playlist ("index.m3u8") cut from the clip at `path`.
  std::string hls(const std::string& name, const std::string& path, double segmentSeconds) {
    std::lock_guard lock(mutex_);
    std::string dir = clips_.makeHls(name, path, segmentSeconds);
    EXPECT_FALSE(dir.empty()) << clips_.lastError();
    return dir;
  }
  std::string corrupt() {
    return "file://" + dir_.write("corrupt.mp4", std::string(30000, '\x5A') + "no video here");
  }
  const kit::testing::TempDir& dir() const { return dir_; }

 private:
  Clips() : dir_("vrv-player-clips"), clips_(dir_.path()) {}
  std::mutex mutex_;
  kit::testing::TempDir dir_;
  kit::testing::MediaClips clips_;
};

// Events in order, from whichever thread they came.
struct EventLog {
  void add(std::string event) {
    std::lock_guard lock(mutex);
    events.push_back(std::move(event));
  }
  std::vector<std::string> snapshot() const {
    std::lock_guard lock(mutex);
    return events;
  }
  size_t count(const std::string& event) const {
    std::lock_guard lock(mutex);
    return size_t(std::count(events.begin(), events.end(), event));
  }
  bool contains(const std::string& event) const { return count(event) > 0; }
  void clear() {
    std::lock_guard lock(mutex);
    events.clear();
  }
  mutable std::mutex mutex;
  std::vector<std::string> events;
};

// Only the statuses of a record ("status N" events), in order.
inline std::vector<int> statuses(const std::vector<std::string>& events) {
  std::vector<int> out;
  for (const auto& e : events)
    if (e.rfind("status ", 0) == 0) out.push_back(std::stoi(e.substr(7)));
  return out;
}

class MediaClockTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!kit::testing::MediaClips::toolAvailable())
      GTEST_SKIP() << "the ffmpeg tool is not installed";
    clock_ = std::make_shared<kit::ManualClock>(1000.0);
    kit::setClock(clock_);
    ASSERT_TRUE(kit::AudioSession::setAudioDriver("dummy"));
    pxm_engine_set_log_sink([log = engineLog_](const std::string& line) { log->add(line); });
  }
  void TearDown() override {
    PlayerManager::shareManager()->releasePlayer();
    PlayerManager::shareManager()->setDelegate({});
    PlayerManager::shareManager()->removeAllObservers();
    kit::MediaPlayer::waitForReports();
    kit::RunLoop::main().drain();
    pxm_engine_set_log_sink(nullptr);
    kit::setClock(nullptr);
    kit::RunLoop::main().reset();
    kit::NotificationCenter::defaultCenter().reset();
    kit::AudioSession::sharedInstance().reset();
  }
  void advance(double seconds, double step = 1.0 / 60) {
    const int steps = int(std::ceil(seconds / step - 1e-9));
    for (int i = 0; i < steps; ++i) {
      clock_->advance(step);
      kit::RunLoop::main().drain();
    }
  }
  // Waits in real time (the clock stands) for the media threads and their reports, those of
  // what `done` saw included.
  static bool waitFor(const std::function<bool()>& done, double timeout = 10.0) {
    const bool met = kit::RunLoop::main().runUntil(
        [&] {
          kit::MediaPlayer::waitForReports();
          return done();
        },
        timeout);
    kit::MediaPlayer::waitForReports();
    return met;
  }
  // Waits until the back end's current item has loaded all of its media: from then on the clock
  // the test moves cannot run it dry (which the back end reports) while a busy machine's
  // demuxer is behind.
  static bool waitForLoaded() {
    return waitFor([] {
      auto player = PlayerManager::shareManager()->playerInstance();
      auto item = player ? player->currentItem() : nullptr;
      const auto ranges = item ? item->loadedTimeRanges() : std::vector<kit::MediaTimeRange>{};
      return !ranges.empty() && item->duration().isNumeric() &&
             ranges.back().end().seconds() >= item->duration().seconds() - 0.001;
    });
  }
  // Plays on in refresh steps until `done` (waiting for the media threads between steps), at
  // most `seconds` of clock time.
  bool playUntil(const std::function<bool()>& done, double seconds) {
    for (double t = 0; t < seconds; t += 1.0 / 60) {
      if (done()) return true;
      auto player = PlayerManager::shareManager()->playerInstance();
      if (player && player->timeControlStatus() ==
                        kit::MediaPlayer::TimeControlStatus::WaitingToPlayAtSpecifiedRate)
        waitFor(
            [&] {
              return player->timeControlStatus() !=
                     kit::MediaPlayer::TimeControlStatus::WaitingToPlayAtSpecifiedRate;
            },
            3);
      advance(1.0 / 60);
      kit::MediaPlayer::waitForReports();
      kit::RunLoop::main().drain();
    }
    return done();
  }

  std::shared_ptr<kit::ManualClock> clock_;
  std::shared_ptr<EventLog> engineLog_ = std::make_shared<EventLog>();
};

}  // namespace vrplayertest
