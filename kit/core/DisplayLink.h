#pragma once

#include <functional>
#include <memory>

namespace kit {

class Timer;

// Calls its block once per screen refresh (60 Hz on the clock) on the main run loop, in the
// common modes, with the time of this frame and of the coming one.
class DisplayLink : public std::enable_shared_from_this<DisplayLink> {
 public:
  static constexpr double kRefreshInterval = 1.0 / 60.0;
  using Block = std::function<void(DisplayLink&)>;

  static std::shared_ptr<DisplayLink> create(Block block);
  ~DisplayLink();

  // Starts the callbacks (the platform's addToRunLoop:forMode:).
  void start();
  void invalidate();
  void setPaused(bool paused);
  bool isPaused() const { return paused_; }
  // Frames per callback: 1 = every refresh, 2 = every other one.
  void setFrameInterval(int interval);
  int frameInterval() const { return frameInterval_; }

  double timestamp() const { return timestamp_; }        // the frame being shown
  double targetTimestamp() const { return target_; }     // the frame being prepared
  double duration() const { return kRefreshInterval * frameInterval_; }

 private:
  explicit DisplayLink(Block block) : block_(std::move(block)) {}
  void reschedule();
  Block block_;
  std::shared_ptr<Timer> timer_;
  bool paused_ = false;
  bool valid_ = true;
  bool started_ = false;
  int frameInterval_ = 1;
  double timestamp_ = 0;
  double target_ = 0;
};

}  // namespace kit
