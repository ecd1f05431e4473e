#include "kit/media/MediaPlayer.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <vector>

#include "kit/core/Clock.h"
#include "kit/core/Dispatch.h"
#include "kit/core/RunLoop.h"
#include "kit/media/MediaInternal.h"
#include "kit/media/MediaPlayerItem.h"

namespace kit {

struct MediaPlayer::Impl {
  struct TimeObserver {
    TimeObserverToken token = 0;
    double interval = 0;
    std::shared_ptr<SerialQueue> queue;
    std::shared_ptr<std::function<void(MediaTime)>> block;
    double lastTime = NAN;
    int64_t lastIndex = 0;
  };

  mutable std::mutex mutex;
  const void* object = nullptr;
  std::shared_ptr<PropertyObservers> observers;
  std::shared_ptr<MediaPlayerItem> item;
  float rate = 0;
  float volume = 1;
  bool external = true;
  std::vector<TimeObserver> timeObservers;
  TimeObserverToken nextToken = 1;
  std::shared_ptr<Timer> timer;
};

namespace {
void applyVolume(MediaPlayerItem::Impl& item, float volume) {
  std::lock_guard lock(item.mutex);
  item.volume = volume;
  if (item.sink) {
    std::lock_guard sinkLock(item.sink->mutex);
    item.sink->gain = volume;
  }
}
}  // namespace

std::shared_ptr<MediaPlayer> MediaPlayer::create(std::shared_ptr<MediaPlayerItem> item) {
  std::shared_ptr<MediaPlayer> player(new MediaPlayer());
  player->impl_ = std::make_shared<Impl>();
  player->impl_->object = player.get();
  player->impl_->observers = player->observers();
  std::weak_ptr<MediaPlayer> weak = player;
  player->impl_->timer =
      Timer::create(kit::clock().now() + kTickInterval, kTickInterval, true, [weak](Timer& timer) {
        auto self = weak.lock();
        if (!self) {
          timer.invalidate();
          return;
        }
        self->tick(kit::clock().now());
      });
  auto schedule = [timer = player->impl_->timer] {
    RunLoop::main().addTimer(timer, RunLoopMode::Common);
  };
  if (isMainThread())
    schedule();
  else
    dispatchMain(schedule);
  if (item) player->replaceCurrentItem(std::move(item));
  return player;
}

MediaPlayer::~MediaPlayer() {
  std::shared_ptr<MediaPlayerItem> item;
  std::shared_ptr<Timer> timer;
  {
    std::lock_guard lock(impl_->mutex);
    item = std::move(impl_->item);
    timer = std::move(impl_->timer);
  }
  if (item) item->impl().setRate(0, kit::clock().now());
  if (timer) {
    if (isMainThread())
      timer->invalidate();
    else
      dispatchMain([timer] { timer->invalidate(); });
  }
}

std::shared_ptr<MediaPlayerItem> MediaPlayer::currentItem() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->item;
}

void MediaPlayer::replaceCurrentItem(std::shared_ptr<MediaPlayerItem> item) {
  std::shared_ptr<MediaPlayerItem> old;
  float rate = 0, volume = 1;
  {
    std::lock_guard lock(impl_->mutex);
    if (item == impl_->item) return;
    old = std::move(impl_->item);
    impl_->item = item;
    rate = impl_->rate;
    volume = impl_->volume;
  }
  const double now = kit::clock().now();
  if (old) old->impl().setRate(0, now);
  if (item) {
    applyVolume(item->impl(), volume);
    item->impl().start();
    item->impl().setRate(rate, now);
  }
  media_detail::reportChange(impl_->observers, impl_->object, kPlayerCurrentItemKey, old, item);
  // `old` goes here; when nothing else holds it, its workers stop within their deadline.
}

float MediaPlayer::rate() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->rate;
}

void MediaPlayer::setRate(float rate) {
  if (!std::isfinite(rate) || rate < 0) rate = 0;
  std::shared_ptr<MediaPlayerItem> item;
  float old = 0;
  {
    std::lock_guard lock(impl_->mutex);
    old = impl_->rate;
    impl_->rate = rate;
    item = impl_->item;
  }
  if (item) item->impl().setRate(rate, kit::clock().now());
  if (old != rate)
    media_detail::reportChange(impl_->observers, impl_->object, kPlayerRateKey, old, rate);
}

MediaPlayer::TimeControlStatus MediaPlayer::timeControlStatus() const {
  std::shared_ptr<MediaPlayerItem> item;
  {
    std::lock_guard lock(impl_->mutex);
    if (impl_->rate <= 0) return TimeControlStatus::Paused;
    item = impl_->item;
  }
  return item && item->impl().isRunning() ? TimeControlStatus::Playing
                                          : TimeControlStatus::WaitingToPlayAtSpecifiedRate;
}

MediaTime MediaPlayer::currentTime() const {
  auto item = currentItem();
  return item ? item->currentTime() : MediaTime::zero();
}

void MediaPlayer::seekToTime(MediaTime time) {
  if (auto item = currentItem()) item->seekToTime(time);
}

bool MediaPlayer::allowsExternalPlayback() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->external;
}

void MediaPlayer::setAllowsExternalPlayback(bool allows) {
  std::lock_guard lock(impl_->mutex);
  impl_->external = allows;
}

float MediaPlayer::volume() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->volume;
}

void MediaPlayer::setVolume(float volume) {
  volume = std::clamp(std::isfinite(volume) ? volume : 1.0f, 0.0f, 1.0f);
  std::shared_ptr<MediaPlayerItem> item;
  {
    std::lock_guard lock(impl_->mutex);
    impl_->volume = volume;
    item = impl_->item;
  }
  if (item) applyVolume(item->impl(), volume);
}

MediaPlayer::TimeObserverToken MediaPlayer::addPeriodicTimeObserver(
    MediaTime interval, std::shared_ptr<SerialQueue> queue, std::function<void(MediaTime)> block) {
  if (!interval.isNumeric() || !(interval.seconds() > 0) || !block) return 0;
  const double now = currentItem() ? currentItem()->impl().time(kit::clock().now()) : NAN;
  std::lock_guard lock(impl_->mutex);
  Impl::TimeObserver observer;
  observer.token = impl_->nextToken++;
  observer.interval = interval.seconds();
  observer.queue = std::move(queue);
  observer.block = std::make_shared<std::function<void(MediaTime)>>(std::move(block));
  // Counted from where the media is now: the first call comes when it has moved on.
  observer.lastTime = now;
  observer.lastIndex = std::isfinite(now) ? int64_t(std::floor(now / observer.interval + 1e-9)) : 0;
  impl_->timeObservers.push_back(std::move(observer));
  return impl_->timeObservers.back().token;
}

void MediaPlayer::removeTimeObserver(TimeObserverToken token) {
  std::lock_guard lock(impl_->mutex);
  std::erase_if(impl_->timeObservers,
                [token](const Impl::TimeObserver& o) { return o.token == token; });
}

size_t MediaPlayer::timeObserverCount() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->timeObservers.size();
}

void MediaPlayer::tick(double now) {
  auto item = currentItem();
  if (item && item->impl().tick(now)) {
    // At its end the item stops the player, then says so.
    setRate(0);
    item->impl().postDidPlayToEnd();
  }
  if (!item) return;
  const double t = item->impl().time(now);
  if (!std::isfinite(t)) return;
  std::vector<
      std::pair<std::shared_ptr<SerialQueue>, std::shared_ptr<std::function<void(MediaTime)>>>>
      due;
  {
    std::lock_guard lock(impl_->mutex);
    for (auto& o : impl_->timeObservers) {
      const int64_t index = int64_t(std::floor(t / o.interval + 1e-9));
      const bool moved = !std::isfinite(o.lastTime) || t != o.lastTime;
      if (moved && index != o.lastIndex) due.emplace_back(o.queue, o.block);
      if (moved) {
        o.lastTime = t;
        o.lastIndex = index;
      }
    }
  }
  const MediaTime time = MediaTime::withSeconds(t, 90000);
  for (auto& [queue, block] : due) {
    if (queue)
      queue->async([block = block, time] { (*block)(time); });
    else
      (*block)(time);
  }
}

}  // namespace kit

namespace kit {
void MediaPlayer::waitForReports() {
  media_detail::flushReports();
}
}  // namespace kit
