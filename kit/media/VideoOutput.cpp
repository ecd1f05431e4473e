#include "kit/media/VideoOutput.h"

#include "kit/media/MediaInternal.h"
#include "kit/media/MediaPlayerItem.h"

namespace kit {

std::shared_ptr<VideoOutput> VideoOutput::create(uint32_t) {
  std::shared_ptr<VideoOutput> output(new VideoOutput());
  output->state_ = std::make_shared<State>();
  output->state_->output = output;
  return output;
}

VideoOutput::~VideoOutput() = default;

std::shared_ptr<MediaPlayerItem> VideoOutput::item() const {
  std::lock_guard lock(state_->mutex);
  return state_->itemObject.lock();
}

MediaTime VideoOutput::itemTimeForHostTime(double hostTime) const {
  auto item = state_->lockedItem();
  if (!item) return MediaTime::invalid();
  return MediaTime::withSeconds(item->time(hostTime), 90000);
}

bool VideoOutput::hasNewPixelBufferForItemTime(MediaTime itemTime) const {
  if (!itemTime.isNumeric()) return false;
  auto item = state_->lockedItem();
  return item && item->hasNewFrame(state_.get(), itemTime.seconds());
}

std::shared_ptr<PixelBuffer> VideoOutput::copyPixelBufferForItemTime(MediaTime itemTime,
                                                                     MediaTime* displayTime) {
  if (!itemTime.isNumeric()) return nullptr;
  auto item = state_->lockedItem();
  return item ? item->copyFrame(state_.get(), itemTime.seconds(), displayTime) : nullptr;
}

void VideoOutput::setDelegate(std::weak_ptr<VideoOutputPullDelegate> delegate) {
  std::lock_guard lock(state_->mutex);
  state_->delegate = std::move(delegate);
}

std::shared_ptr<VideoOutputPullDelegate> VideoOutput::delegate() const {
  std::lock_guard lock(state_->mutex);
  return state_->delegate.lock();
}

void VideoOutput::requestNotificationOfMediaDataChangeWithAdvanceInterval(double interval) {
  if (auto item = state_->lockedItem()) item->requestNotification(state_.get(), interval);
}

}  // namespace kit
