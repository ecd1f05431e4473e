#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "kit/media/MediaTime.h"
#include "kit/media/PropertyObservers.h"

namespace kit {

class MediaPlayerItem;
class SerialQueue;

// Observable key paths of a player.
inline constexpr const char* kPlayerRateKey = "rate";  // float
inline constexpr const char* kPlayerCurrentItemKey =
    "currentItem";  // std::shared_ptr<MediaPlayerItem>

// Plays one item at a time (the platform's AVPlayer). Rate 0 is paused; another rate plays
// once the item can keep up, at that speed when the item is silent (an item with sound keeps
// the pace of its audio device). At the end of an item the player pauses. Sound goes to an
// SDL audio device with a software gain (`volume`).
//
// The player's clock work (buffering and end-of-item checks, periodic time observers) runs
// from a timer on the main run loop, every kTickInterval of kit::clock() time. Its other
// operations may be called from any thread; property changes are reported on the media
// report queue.
class MediaPlayer : public PropertyObservable, public std::enable_shared_from_this<MediaPlayer> {
 public:
  static constexpr double kTickInterval = 0.01;
  using TimeObserverToken = uint64_t;  // 0: none

  // Must be called on the main thread (the player's timer lives on its run loop).
  static std::shared_ptr<MediaPlayer> create(std::shared_ptr<MediaPlayerItem> item = nullptr);
  ~MediaPlayer() override;

  std::shared_ptr<MediaPlayerItem> currentItem() const;
  void replaceCurrentItem(std::shared_ptr<MediaPlayerItem> item);

  // Whether the media time runs: paused (rate 0), waiting (rate set, but the item is not
  // ready, is loading or prerolling, or has ended) or playing.
  enum class TimeControlStatus { Paused = 0, WaitingToPlayAtSpecifiedRate = 1, Playing = 2 };
  TimeControlStatus timeControlStatus() const;

  void play() { setRate(1.0f); }
  void pause() { setRate(0.0f); }
  float rate() const;
  void setRate(float rate);
  MediaTime currentTime() const;
  void seekToTime(MediaTime time);
  void cancelPendingPrerolls() {}

  bool allowsExternalPlayback() const;
  void setAllowsExternalPlayback(bool allows);
  // Software gain of the sound, 0..1.
  float volume() const;
  void setVolume(float volume);

  // Calls `block` with the current time whenever the media time passes a multiple of
  // `interval` (so never while paused, buffering or stopped), on `queue` or, without one, on
  // the main thread. Answers a token for removeTimeObserver; 0 for an interval that is not a
  // positive time.
  TimeObserverToken addPeriodicTimeObserver(MediaTime interval, std::shared_ptr<SerialQueue> queue,
                                            std::function<void(MediaTime)> block);
  void removeTimeObserver(TimeObserverToken token);
  size_t timeObserverCount() const;

  // One turn of the clock work at host time `now`; the timer calls it.
  void tick(double now);

  // Blocks until the property changes and notifications that the media layer has queued so
  // far are delivered (tests and tools; does nothing on the report queue itself).
  static void waitForReports();

  struct Impl;

 private:
  MediaPlayer() = default;
  std::shared_ptr<Impl> impl_;
};

}  // namespace kit
