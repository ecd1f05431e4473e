#include "kit/core/DisplayLink.h"

#include <cmath>

#include "kit/core/Clock.h"
#include "kit/core/RunLoop.h"

namespace kit {

std::shared_ptr<DisplayLink> DisplayLink::create(Block block) {
  return std::shared_ptr<DisplayLink>(new DisplayLink(std::move(block)));
}

DisplayLink::~DisplayLink() {
  if (timer_) timer_->invalidate();
}

void DisplayLink::start() {
  if (!valid_) return;
  started_ = true;
  reschedule();
}

void DisplayLink::reschedule() {
  if (timer_) timer_->invalidate();
  timer_.reset();
  if (!valid_ || paused_) return;
  double interval = duration();
  // Frames fall on multiples of the refresh interval, as a display's vsync does.
  double now = clock().now();
  double first = (std::floor(now / kRefreshInterval + 1e-9) + 1) * kRefreshInterval;
  std::weak_ptr<DisplayLink> weak = weak_from_this();
  timer_ = Timer::create(first, interval, true, [weak](Timer& t) {
    auto self = weak.lock();
    if (!self) {
      t.invalidate();
      return;
    }
    self->timestamp_ = t.fireDate() - t.timeInterval();  // already moved to the next frame
    self->target_ = t.fireDate();
    if (self->block_) {
      auto block = self->block_;
      block(*self);
    }
  });
  RunLoop::main().addTimer(timer_, RunLoopMode::Common);
}

void DisplayLink::invalidate() {
  valid_ = false;
  if (timer_) timer_->invalidate();
  timer_.reset();
  block_ = nullptr;
}

void DisplayLink::setPaused(bool paused) {
  if (paused == paused_) return;
  paused_ = paused;
  if (started_) reschedule();
}

void DisplayLink::setFrameInterval(int interval) {
  frameInterval_ = std::max(1, interval);
  if (timer_) reschedule();
}

}  // namespace kit
