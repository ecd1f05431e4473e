#pragma once

#include <cstdint>
#include <memory>

#include "kit/media/MediaTime.h"
#include "kit/media/PixelBuffer.h"

namespace kit {

class MediaPlayerItem;
class VideoOutput;

// Told on the main thread when media data is about to change for an output that asked for
// it (requestNotificationOfMediaDataChangeWithAdvanceInterval).
class VideoOutputPullDelegate {
 public:
  virtual ~VideoOutputPullDelegate() = default;
  virtual void outputMediaDataWillChange(VideoOutput& output) { (void)output; }
};

// Hands out an item's decoded frames (the platform's AVPlayerItemVideoOutput), as NV12
// video-range pixel buffers: the newest frame for a given item time, each frame once. An
// output serves the item it was added to. Thread-safe.
class VideoOutput : public std::enable_shared_from_this<VideoOutput> {
 public:
  // Only the NV12 video-range layout is offered ('420v').
  static std::shared_ptr<VideoOutput> create(uint32_t pixelFormat = PixelBuffer::kPixelFormat420v);
  ~VideoOutput();

  uint32_t pixelFormat() const { return PixelBuffer::kPixelFormat420v; }
  // The item this output is added to (null when none).
  std::shared_ptr<MediaPlayerItem> item() const;

  // The item time at a host time (kit::clock() seconds); the invalid time without an item.
  MediaTime itemTimeForHostTime(double hostTime) const;
  // Whether a frame due at `itemTime` exists that this output has not handed out yet.
  bool hasNewPixelBufferForItemTime(MediaTime itemTime) const;
  // The newest frame due at `itemTime` (null when none), marked as handed out; its
  // presentation time goes to `displayTime` when given.
  std::shared_ptr<PixelBuffer> copyPixelBufferForItemTime(MediaTime itemTime,
                                                          MediaTime* displayTime = nullptr);

  bool suppressesPlayerRendering() const { return suppresses_; }
  void setSuppressesPlayerRendering(bool suppresses) { suppresses_ = suppresses; }

  // The delegate is called on the main queue.
  void setDelegate(std::weak_ptr<VideoOutputPullDelegate> delegate);
  std::shared_ptr<VideoOutputPullDelegate> delegate() const;
  // Once: the delegate hears when a frame this output has not handed out is due within
  // `interval` seconds of the item's current time.
  void requestNotificationOfMediaDataChangeWithAdvanceInterval(double interval);

  struct State;
  const std::shared_ptr<State>& state() const { return state_; }

 private:
  VideoOutput() = default;
  std::shared_ptr<State> state_;
  bool suppresses_ = false;
};

}  // namespace kit
