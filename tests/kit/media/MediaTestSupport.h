#pragma once

// Fixtures of the media tests: clips made once per test program with the ffmpeg tool, a
// manual clock that drives the players' clock work, and a thread-safe record of what the
// media objects reported.

#include <gtest/gtest.h>

#include <any>
#include <cmath>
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
#include "kit/media/VideoOutput.h"
#include "kit/testing/MediaClips.h"
#include "kit/testing/TempDir.h"

namespace kit_media_test {

// Clips shared by every test of the program (made on first use).
class Clips {
 public:
  static Clips& shared() {
    static Clips clips;  // its folder goes at exit
    return clips;
  }
  // 320x240, 2 s at 30 fps, numbered frames, key frames every 0.5 s, B-frames.
  std::string numbered() { return make("numbered", {}); }
  std::string numberedWithTone() {
    kit::testing::ClipSpec spec;
    spec.audio = true;
    return make("numbered-tone", spec);
  }
  std::string solid(const std::string& name, uint8_t r, uint8_t g, uint8_t b) {
    kit::testing::ClipSpec spec;
    spec.numbered = false;
    spec.colour[0] = r;
    spec.colour[1] = g;
    spec.colour[2] = b;
    return make(name, spec);
  }
  std::string make(const std::string& name, const kit::testing::ClipSpec& spec) {
    std::lock_guard lock(mutex_);
    std::string path = clips_.make(name, spec);
    EXPECT_FALSE(path.empty()) << clips_.lastError();
    return path;
  }
  std::string hls(const std::string& name, const std::string& source, double segmentSeconds) {
    std::lock_guard lock(mutex_);
    std::string dir = clips_.makeHls(name, source, segmentSeconds);
    EXPECT_FALSE(dir.empty()) << clips_.lastError();
    return dir;
  }
  const std::string& folder() const { return dir_.path(); }

 private:
  Clips() : dir_("vrv-media-clips"), clips_(dir_.path()) {}
  std::mutex mutex_;
  kit::testing::TempDir dir_;
  kit::testing::MediaClips clips_;
};

inline std::string fileURL(const std::string& path) {
  return "file://" + path;
}

// What observers and notifications saw, in order, from whichever thread.
struct EventLog {
  struct Event {
    std::string name;
    std::any value;
  };
  void add(std::string name, std::any value = {}) {
    std::lock_guard lock(mutex);
    events.push_back({std::move(name), std::move(value)});
  }
  std::vector<Event> snapshot() const {
    std::lock_guard lock(mutex);
    return events;
  }
  size_t count(const std::string& name) const {
    std::lock_guard lock(mutex);
    size_t n = 0;
    for (auto& e : events) n += e.name == name;
    return n;
  }
  // Values of `name` events of type T, in order.
  template <class T>
  std::vector<T> values(const std::string& name) const {
    std::lock_guard lock(mutex);
    std::vector<T> out;
    for (auto& e : events)
      if (e.name == name)
        if (auto* v = std::any_cast<T>(&e.value)) out.push_back(*v);
    return out;
  }
  mutable std::mutex mutex;
  std::vector<Event> events;
};

// Records an item's observable properties and notifications into `log`.
inline void recordItem(const std::shared_ptr<kit::MediaPlayerItem>& item,
                       const std::shared_ptr<EventLog>& log) {
  for (const char* key : {kit::kPlayerItemStatusKey, kit::kPlayerItemBufferEmptyKey,
                          kit::kPlayerItemLikelyToKeepUpKey, kit::kPlayerItemLoadedTimeRangesKey}) {
    item->addObserver(
        key, [log](const void*, const std::string& keyPath, const kit::PropertyChange& change) {
          log->add(keyPath, change.newValue);
        });
  }
  auto& center = kit::NotificationCenter::defaultCenter();
  for (const char* name : {kit::kPlayerItemDidPlayToEndTimeNotification,
                           kit::kPlayerItemFailedToPlayToEndTimeNotification,
                           kit::kPlayerItemNewErrorLogEntryNotification}) {
    center.addObserver(nullptr, name, item.get(), [log](const kit::Notification& note) {
      if (auto* error = note.info<kit::Error>(kit::kPlayerItemFailedToPlayToEndTimeErrorKey))
        log->add(note.name, *error);
      else
        log->add(note.name);
    });
  }
}

class MediaTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!kit::testing::MediaClips::toolAvailable())
      GTEST_SKIP() << "the ffmpeg tool is not installed";
    clock_ = std::make_shared<kit::ManualClock>(1000.0);
    kit::setClock(clock_);
    ASSERT_TRUE(kit::AudioSession::setAudioDriver("dummy"));
  }
  void TearDown() override {
    kit::MediaPlayer::waitForReports();
    kit::setClock(nullptr);
    kit::RunLoop::main().reset();
    kit::NotificationCenter::defaultCenter().reset();
    kit::AudioSession::sharedInstance().reset();
  }

  // Moves the manual clock in display-refresh steps, running what becomes due after each.
  void advance(double seconds, double step = 1.0 / 60) {
    const int steps = int(std::ceil(seconds / step - 1e-9));
    for (int i = 0; i < steps; ++i) {
      clock_->advance(step);
      kit::RunLoop::main().drain();
    }
  }
  // Waits (real time, the clock stands still) for the media threads.
  static bool waitFor(const std::function<bool()>& done, double timeout = 10.0) {
    return kit::RunLoop::main().runUntil(done, timeout);
  }
  static bool waitForReady(const std::shared_ptr<kit::MediaPlayerItem>& item) {
    return waitFor([&] { return item->status() != kit::MediaPlayerItem::Status::Unknown; }) &&
           item->status() == kit::MediaPlayerItem::Status::ReadyToPlay;
  }

  // Waits until `item` has loaded all of its media: from then on, the clock moved by the test
  // cannot run past what a busy machine's demuxer has read so far.
  static bool waitForLoaded(const std::shared_ptr<kit::MediaPlayerItem>& item) {
    return waitFor([&] {
      const auto ranges = item->loadedTimeRanges();
      return !ranges.empty() && item->duration().isNumeric() &&
             ranges.back().end().seconds() >= item->duration().seconds() - 0.001;
    });
  }

  // Waits until the player's media time runs (loaded and prerolled).
  static bool waitForPlaying(const std::shared_ptr<kit::MediaPlayer>& player) {
    return waitFor([&] {
      return player->timeControlStatus() == kit::MediaPlayer::TimeControlStatus::Playing;
    });
  }

  std::shared_ptr<kit::ManualClock> clock_;
};

// The frame number of a pixel buffer from a numbered clip.
inline int frameNumber(const kit::PixelBuffer& buffer) {
  return kit::testing::frameNumberFromLuma(
      buffer.baseAddressOfPlane(0), buffer.bytesPerRowOfPlane(0), buffer.width(), buffer.height());
}

}  // namespace kit_media_test
