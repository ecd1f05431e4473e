// The system volume's changes and the audio session's route changes, as their observers hear
// them.

#include <SDL.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "kit/core/NotificationCenter.h"
#include "kit/core/RunLoop.h"
#include "kit/media/AudioSession.h"
#include "kit/media/SystemVolume.h"

namespace kit {
namespace {

// Every notification of one name: the sender and the value under one user-info key.
template <class T>
struct Recording {
  Recording(const std::string& name, std::string key) : key(std::move(key)) {
    NotificationCenter::defaultCenter().addObserver(nullptr, name, nullptr, [this](const Notification& n) {
      senders.push_back(n.object);
      const T* value = n.info<T>(this->key);
      values.push_back(value ? *value : T(-1));
    });
  }
  std::string key;
  std::vector<const void*> senders;
  std::vector<T> values;
};

class AudioEventsTest : public ::testing::Test {
 protected:
  void TearDown() override {
    SystemVolume::shared().reset();
    NotificationCenter::defaultCenter().reset();
    RunLoop::main().reset();
  }
};

TEST_F(AudioEventsTest, VolumeChangesArePostedWithTheNewLevel) {
  SystemVolume& volume = SystemVolume::shared();
  EXPECT_EQ(volume.volume(), 1.0f);
  Recording<float> posted(kSystemVolumeDidChangeNotification, kSystemVolumeParameterKey);
  const struct {
    float set;
    float expected;
    bool posts;
  } cases[] = {
      {0.3f, 0.3f, true},
      {0.3f, 0.3f, false},  // no change
      {1.7f, 1.0f, true},
      {-0.2f, 0.0f, true},
      {std::numeric_limits<float>::quiet_NaN(), 0.0f, false},
      {0.5f, 0.5f, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.set);
    const size_t before = posted.values.size();
    volume.setVolume(c.set);
    EXPECT_EQ(volume.volume(), c.expected);
    ASSERT_EQ(posted.values.size(), before + (c.posts ? 1 : 0));
    if (c.posts) {
      EXPECT_EQ(posted.values.back(), c.expected);
      EXPECT_EQ(posted.senders.back(), &volume);
    }
  }

  // The buttons step by 1/16 and report every press, also at either end.
  posted.values.clear();
  volume.setVolume(0.95f);
  posted.values.clear();
  volume.pressVolumeButton(true);
  volume.pressVolumeButton(true);
  volume.setVolume(0.05f);
  volume.pressVolumeButton(false);
  volume.pressVolumeButton(false);
  EXPECT_EQ(posted.values, (std::vector<float>{1.0f, 1.0f, 0.05f, 0.0f, 0.0f}));
  for (int i = 0; i < 8; ++i) volume.pressVolumeButton(true);
  EXPECT_EQ(volume.volume(), 0.5f);
}

// An output device that comes or goes while the app runs changes the route; capture devices
// and the devices SDL announces as its audio starts do not. A report from another thread is
// posted on the main thread.
TEST_F(AudioEventsTest, OutputDevicesThatComeAndGoChangeTheRoute) {
  ASSERT_TRUE(AudioSession::setAudioDriver("dummy"));  // SDL's audio runs
  const uint32_t later = SDL_GetTicks() + 1000;
  AudioSession& session = AudioSession::sharedInstance();
  Recording<unsigned> posted(AudioSession::kRouteChangeNotification, AudioSession::kRouteChangeReasonKey);
  const struct {
    const char* what;
    bool added, capture;
    uint32_t timestamp;
    int reason;  // -1: nothing posted
  } cases[] = {
      {"announced at the start", true, false, 0, -1},
      {"plugged in later", true, false, later, AudioSession::NewDeviceAvailable},
      {"unplugged", false, false, 0, AudioSession::OldDeviceUnavailable},
      {"a microphone plugged in", true, true, later, -1},
      {"a microphone unplugged", false, true, later, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    posted.values.clear();
    session.audioDeviceEvent(c.added, c.capture, c.timestamp);
    if (c.reason < 0) {
      EXPECT_TRUE(posted.values.empty());
    } else {
      EXPECT_EQ(posted.values, std::vector<unsigned>{unsigned(c.reason)});
      EXPECT_EQ(posted.senders.back(), &session);
    }
  }

  posted.values.clear();
  std::thread([&] { session.routeChanged(AudioSession::OldDeviceUnavailable); }).join();
  EXPECT_TRUE(posted.values.empty()) << "not on the worker";
  ASSERT_TRUE(RunLoop::main().runUntil([&] { return !posted.values.empty(); }, 5));
  EXPECT_EQ(posted.values, std::vector<unsigned>{AudioSession::OldDeviceUnavailable});
}

}  // namespace
}  // namespace kit
