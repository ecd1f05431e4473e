#include "vr/player/PlayerManager.h"

#include <algorithm>
#include <any>
#include <cmath>

#include "kit/core/Dispatch.h"
#include "kit/core/ResetHooks.h"
#include "kit/media/MediaPlayer.h"
#include "kit/media/MediaPlayerItem.h"
#include "vr/player/AVPlayer+PlayerSafe.h"
#include "vr/player/AVPlayerItem+PlayerSafe.h"
#include "vr/player/EngineLog.h"

namespace {

// The error of a queue that was started without a URL.
constexpr const char* kURLErrorDomain = "NSURLErrorDomain";
constexpr int kURLErrorBadURL = -1000;

// Items and outputs that the manager lets go are dropped on a worker: an item's media
// threads may take up to their deadline to stop, and the caller is the main thread as a rule.
void dropLater(std::vector<std::shared_ptr<void>>& dropped) {
  if (dropped.empty()) return;
  kit::dispatchGlobal([gone = std::move(dropped)]() mutable { gone.clear(); });
  dropped.clear();
}

}  // namespace

std::shared_ptr<PlayerManager> PlayerManager::shareManager() {
  // Tests: the shared player let go (its media threads' last reports taken), its delegate and
  // observers forgotten.
  static const bool hooked = kit::registerResetHook("PlayerManager", kit::ResetStage::Work, [] {
    auto manager = shareManager();
    manager->releasePlayer();
    manager->setDelegate({});
    manager->removeAllObservers();
    kit::MediaPlayer::waitForReports();
  });
  (void)hooked;
  static std::shared_ptr<PlayerManager>* manager =
      new std::shared_ptr<PlayerManager>(new PlayerManager());
  return *manager;
}

PlayerManager::~PlayerManager() {
  releasePlayer();
}

std::shared_ptr<PlayerManagerDelegate> PlayerManager::delegate() const {
  std::lock_guard lock(mutex_);
  return delegate_.lock();
}

void PlayerManager::setDelegate(std::weak_ptr<PlayerManagerDelegate> delegate) {
  std::lock_guard lock(mutex_);
  delegate_ = std::move(delegate);
}

std::shared_ptr<kit::MediaPlayer> PlayerManager::playerInstance() const {
  std::lock_guard lock(mutex_);
  return playerInstance_;
}

std::shared_ptr<kit::MediaPlayerItem> PlayerManager::currentPlayerItem() const {
  std::lock_guard lock(mutex_);
  return currentPlayerItem_;
}

void PlayerManager::setCurrentPlayerItem(std::shared_ptr<kit::MediaPlayerItem> item) {
  std::vector<std::shared_ptr<void>> dropped;
  {
    std::lock_guard lock(mutex_);
    setCurrentPlayerItem_locked(std::move(item), dropped);
  }
  dropLater(dropped);
}

std::shared_ptr<kit::VideoOutput> PlayerManager::currentVideoOutput() const {
  std::lock_guard lock(mutex_);
  return currentVideoOutput_;
}

std::vector<std::string> PlayerManager::playerUrls() const {
  std::lock_guard lock(mutex_);
  return playerUrls_;
}

std::vector<kit::MediaTime> PlayerManager::playerStartPositions() const {
  std::lock_guard lock(mutex_);
  return playerStartPositions_;
}

std::vector<std::string> PlayerManager::recordUrls() const {
  std::lock_guard lock(mutex_);
  return recordUrls_;
}

bool PlayerManager::userPaused() const {
  std::lock_guard lock(mutex_);
  return userPaused_;
}

uint32_t PlayerManager::playerStatus() const {
  std::lock_guard lock(mutex_);
  return playerStatus_;
}

void PlayerManager::setPlayerStatus(uint32_t status) {
  uint32_t old = 0;
  {
    std::lock_guard lock(mutex_);
    if (playerStatus_ == status) return;
    old = playerStatus_;
    playerStatus_ = status;
  }
  kit::PropertyChange change;
  change.oldValue = old;
  change.newValue = status;
  observers()->notify(this, kPlayerStatusKey, change);
}

// --- The queue -----------------------------------------------------------------------------

bool PlayerManager::addVideoWithUrlString(const std::optional<std::string>& urlString,
                                          kit::MediaTime startPos) {
  if (!urlString) return false;
  return addVideosWithUrlStrs({*urlString}, {startPos});
}

bool PlayerManager::addVideosWithUrlStrs(const std::vector<std::string>& urls,
                                         const std::vector<kit::MediaTime>& startPos) {
  if (playerInstance()) return insertVideos(urls, startPos);
  return createPlayerWithUrls(urls, startPos);
}

void PlayerManager::appendUrls_locked(const std::vector<std::string>& urls,
                                      const std::vector<kit::MediaTime>& startPos) {
  playerUrls_.insert(playerUrls_.end(), urls.begin(), urls.end());
  recordUrls_.insert(recordUrls_.end(), urls.begin(), urls.end());
  playerStartPositions_.insert(playerStartPositions_.end(), startPos.begin(), startPos.end());
}

bool PlayerManager::insertVideos(const std::vector<std::string>& urls,
                                 const std::vector<kit::MediaTime>& startPos) {
  std::shared_ptr<kit::MediaPlayer> player;
  {
    std::lock_guard lock(mutex_);
    if (!playerInstance_) return false;
    appendUrls_locked(urls, startPos);
    player = playerInstance_;
  }
  player->play();
  return true;
}

bool PlayerManager::createPlayerWithUrls(const std::vector<std::string>& urls,
                                         const std::vector<kit::MediaTime>& startPos) {
  if (urls.empty()) {
    // Nothing would ever play or report: the queue ends at once with an error, reported from
    // the main queue so that whoever starts the queue is listening by then.
    PXM_ENGINE_LOG("no video URL to play");
    std::weak_ptr<PlayerManager> weak = weak_from_this();
    kit::dispatchMain([weak] {
      auto self = weak.lock();
      if (!self) return;
      const kit::Error error{kURLErrorDomain, kURLErrorBadURL, "no video URL to play", {}};
      if (auto d = self->delegate()) d->playerManagerPlayEnd(*self, error);
      self->setPlayerStatus(kStatusFailedLast);
    });
    return false;
  }
  std::shared_ptr<kit::MediaPlayer> player;
  std::vector<std::shared_ptr<void>> dropped;
  {
    std::lock_guard lock(mutex_);
    if (playerInstance_) return false;
    appendUrls_locked(urls, startPos);
    playerInstance_ = kit::MediaPlayer::create();
    playerInstance_->setAllowsExternalPlayback(true);
    auto item = createPlayerItem_locked(dropped);
    playerInstance_->replaceCurrentItem(item);
    player = playerInstance_;
  }
  dropLater(dropped);
  player->play();
  return true;
}

void PlayerManager::createPlayer() {
  std::lock_guard lock(mutex_);
  if (playerInstance_) return;
  playerInstance_ = kit::MediaPlayer::create();
  playerInstance_->setAllowsExternalPlayback(true);
}

std::shared_ptr<kit::MediaPlayerItem> PlayerManager::createPlayerItem() {
  std::vector<std::shared_ptr<void>> dropped;
  std::shared_ptr<kit::MediaPlayerItem> item;
  {
    std::lock_guard lock(mutex_);
    item = createPlayerItem_locked(dropped);
  }
  dropLater(dropped);
  return item;
}

std::shared_ptr<kit::MediaPlayerItem> PlayerManager::createPlayerItem_locked(
    std::vector<std::shared_ptr<void>>& dropped) {
  if (playerUrls_.empty()) return nullptr;
  auto item = kit::MediaPlayerItem::create(playerUrls_.front());
  item->setCanUseNetworkResourcesForLiveStreamingWhilePaused(true);
  if (!playerStartPositions_.empty()) {
    const kit::MediaTime start = playerStartPositions_.front();
    if (start.isValid() && start != kit::MediaTime::zero()) item->seekToTime(start);
  }
  setCurrentPlayerItem_locked(item, dropped);
  configVideoOutput_locked(true, dropped);
  playerUrls_.erase(playerUrls_.begin());
  if (!playerStartPositions_.empty()) playerStartPositions_.erase(playerStartPositions_.begin());
  return item;
}

size_t PlayerManager::residueItems() const {
  std::lock_guard lock(mutex_);
  return playerUrls_.size();
}

int64_t PlayerManager::indexOfCurrentPlay() const {
  std::lock_guard lock(mutex_);
  return int64_t(recordUrls_.size()) - 1 - int64_t(playerUrls_.size());
}

int64_t PlayerManager::indexOfNextPlay() const {
  std::lock_guard lock(mutex_);
  if (!playerUrls_.empty()) {
    auto it = std::find(recordUrls_.begin(), recordUrls_.end(), playerUrls_.front());
    if (it != recordUrls_.end()) return it - recordUrls_.begin();
  }
  return int64_t(recordUrls_.size()) - 1;
}

void PlayerManager::playNext() {
  std::shared_ptr<PlayerManagerDelegate> d;
  {
    std::lock_guard lock(mutex_);
    if (!playerInstance_ || playerUrls_.empty()) return;
    d = delegate_.lock();
  }
  if (d) d->playerManagerWillPlayNextVideo(*this);
  setPlayerStatus(kStatusSwitching);
  std::shared_ptr<kit::MediaPlayer> player;
  std::vector<std::shared_ptr<void>> dropped;
  {
    std::lock_guard lock(mutex_);
    if (!playerInstance_) return;  // released meanwhile
    auto item = createPlayerItem_locked(dropped);
    if (!item) return;
    playerInstance_->replaceCurrentItem(item);
    player = playerInstance_;
  }
  dropLater(dropped);
  player->pause();
  player->play();
}

bool PlayerManager::canPlayNext() const {
  std::lock_guard lock(mutex_);
  return !playerUrls_.empty();
}

// --- Time ----------------------------------------------------------------------------------

void PlayerManager::addPeriodicTimeObserverForInterval(kit::MediaTime interval,
                                                       std::shared_ptr<kit::SerialQueue> queue,
                                                       std::function<void(kit::MediaTime)> block) {
  std::lock_guard lock(mutex_);
  removePeriodicTimeObserver_locked();
  if (playerInstance_)
    timerObersver_ =
        playerInstance_->addPeriodicTimeObserver(interval, std::move(queue), std::move(block));
}

void PlayerManager::removePeriodicTimeObserver() {
  std::lock_guard lock(mutex_);
  removePeriodicTimeObserver_locked();
}

void PlayerManager::removePeriodicTimeObserver_locked() {
  if (timerObersver_ && playerInstance_) {
    playerInstance_->removeTimeObserver(timerObersver_);
    timerObersver_ = 0;
  }
}

bool PlayerManager::hasPeriodicTimeObserver() const {
  std::lock_guard lock(mutex_);
  return timerObersver_ != 0;
}

bool PlayerManager::isPlaying() const {
  auto player = playerInstance();
  return player && double(player->rate()) > 0.9999999;
}

void PlayerManager::pause() {
  std::shared_ptr<kit::MediaPlayer> player;
  {
    std::lock_guard lock(mutex_);
    userPaused_ = true;
    player = playerInstance_;
  }
  if (player) player->pause();
}

void PlayerManager::resume() {
  // What it tells goes between the item's reports, as a report does: one of keeping up comes
  // before it (and finds the pause) or after it (and finds it told).
  std::lock_guard report(reportMutex_);
  std::shared_ptr<kit::MediaPlayer> player;
  std::shared_ptr<kit::MediaPlayerItem> item;
  std::shared_ptr<PlayerManagerDelegate> d;
  {
    std::lock_guard lock(mutex_);
    userPaused_ = false;
    player = playerInstance_;
    item = currentPlayerItem_;
    d = delegate_.lock();
  }
  if (player) player->play();
  if (!item) return;
  if (item->status() == kit::MediaPlayerItem::Status::ReadyToPlay &&
      item->isPlaybackLikelyToKeepUp()) {
    setKeepUpTold(item.get(), true);
    if (d) d->playerManagerReadyToPlay(*this);
    setPlayerStatus(kStatusReady);
  } else if (item->isPlaybackBufferEmpty()) {
    setKeepUpTold(item.get(), false);
    if (d) d->playerManagerLoadingVideo(*this);
    setPlayerStatus(kStatusBuffering);
  }
}

void PlayerManager::setKeepUpTold(const kit::MediaPlayerItem* item, bool told) {
  std::lock_guard lock(mutex_);
  if (currentPlayerItem_.get() == item) keepUpTold_ = told;
}

void PlayerManager::close() {
  if (auto player = playerInstance()) player->pause();
  releasePlayer();
}

void PlayerManager::seekTo(kit::MediaTime time) {
  std::shared_ptr<kit::MediaPlayer> player;
  std::shared_ptr<kit::MediaPlayerItem> item;
  {
    std::lock_guard lock(mutex_);
    player = playerInstance_;
    item = currentPlayerItem_;
  }
  if (!player || !item) return;
  const kit::MediaTime duration = item->status() == kit::MediaPlayerItem::Status::ReadyToPlay
                                      ? item->duration()
                                      : kit::MediaTime::invalid();
  if (!duration.isNumeric() || !time.isValid() || !(duration > time)) return;
  player->seekToTime(time);
}

kit::MediaTime PlayerManager::playerItemDuration() const {
  auto item = currentPlayerItem();
  if (item && item->status() == kit::MediaPlayerItem::Status::ReadyToPlay) return item->duration();
  return kit::MediaTime::zero();
}

kit::MediaTime PlayerManager::playerCurrentTime() const {
  auto player = playerInstance();
  auto item = player ? player->currentItem() : nullptr;
  if (item && item->status() == kit::MediaPlayerItem::Status::ReadyToPlay)
    return player->currentTime();
  return kit::MediaTime::zero();
}

void PlayerManager::playerLoadedTimeCallBackInQueue(std::shared_ptr<kit::SerialQueue> queue,
                                                    std::function<void(kit::MediaTime)> block) {
  std::lock_guard lock(mutex_);
  loadedTimeQueue_ = std::move(queue);
  LoadedTimeBlock_ =
      block ? std::make_shared<std::function<void(kit::MediaTime)>>(std::move(block)) : nullptr;
}

// --- Item observation ----------------------------------------------------------------------

void PlayerManager::addObserverForPlayerItem(const std::shared_ptr<kit::MediaPlayerItem>& item) {
  if (!item) return;
  std::weak_ptr<PlayerManager> weak = weak_from_this();
  using namespace AVPlayerItem_PlayerSafe;
  addObserverBlockForKeyPath(
      *item, kit::kPlayerItemStatusKey,
      [weak](kit::PropertyObservable* object, const std::any&, const std::any& value) {
        auto self = weak.lock();
        auto* item = dynamic_cast<kit::MediaPlayerItem*>(object);
        if (!self || !item || !value.has_value()) return;
        if (const auto* status = std::any_cast<int64_t>(&value)) self->onItemStatus(item, *status);
      });
  addObserverBlockForKeyPath(
      *item, kit::kPlayerItemBufferEmptyKey,
      [weak](kit::PropertyObservable* object, const std::any&, const std::any& value) {
        auto self = weak.lock();
        auto* item = dynamic_cast<kit::MediaPlayerItem*>(object);
        const auto* empty = std::any_cast<bool>(&value);
        if (self && item && empty) self->onBufferEmpty(item, *empty);
      });
  addObserverBlockForKeyPath(
      *item, kit::kPlayerItemLikelyToKeepUpKey,
      [weak](kit::PropertyObservable* object, const std::any&, const std::any& value) {
        auto self = weak.lock();
        auto* item = dynamic_cast<kit::MediaPlayerItem*>(object);
        const auto* keepUp = std::any_cast<bool>(&value);
        if (self && item && keepUp) self->onLikelyToKeepUp(item, *keepUp);
      });
  addObserverBlockForKeyPath(
      *item, kit::kPlayerItemLoadedTimeRangesKey,
      [weak](kit::PropertyObservable*, const std::any&, const std::any& value) {
        if (auto self = weak.lock()) self->onLoadedTimeRanges(value);
      });
}

void PlayerManager::removeObserverForPlayerItem(const std::shared_ptr<kit::MediaPlayerItem>& item) {
  if (item) AVPlayerItem_PlayerSafe::removeObserverBlocks(*item);
}

bool PlayerManager::speaksForQueue_locked(const kit::MediaPlayerItem* item) const {
  // An item the queue has moved past (or a new queue replaced) speaks no more.
  return playerInstance_ && item && currentPlayerItem_.get() == item;
}

void PlayerManager::onItemStatus(kit::MediaPlayerItem* item, int64_t status) {
  std::lock_guard report(reportMutex_);
  std::shared_ptr<PlayerManagerDelegate> d;
  bool paused = false;
  {
    std::lock_guard lock(mutex_);
    if (!speaksForQueue_locked(item)) return;
    d = delegate_.lock();
    paused = userPaused_;
  }
  if (status == int64_t(kit::MediaPlayerItem::Status::Failed)) {
    const auto error = item->error().value_or(
        kit::Error{kit::kMediaErrorDomain, kit::kMediaErrorUnknown, "failed", {}});
    reportFailure(error);
    playNext();
    PXM_ENGINE_LOG("playerItem Status Failed");
  } else if (status == int64_t(kit::MediaPlayerItem::Status::ReadyToPlay)) {
    if (!paused) {
      if (d) d->playerManagerReadyToPlay(*this);
      setPlayerStatus(kStatusReady);
    }
    PXM_ENGINE_LOG("playerItem Status Ready To Play");
  } else if (status == int64_t(kit::MediaPlayerItem::Status::Unknown)) {
    setPlayerStatus(kStatusUnknown);
    PXM_ENGINE_LOG("playerItem Status Unknown");
  }
}

void PlayerManager::onBufferEmpty(kit::MediaPlayerItem* item, bool empty) {
  std::lock_guard report(reportMutex_);
  std::shared_ptr<PlayerManagerDelegate> d;
  {
    std::lock_guard lock(mutex_);
    if (!speaksForQueue_locked(item)) return;
    d = delegate_.lock();
    // Run dry, the item's keeping up is news again.
    if (empty) keepUpTold_ = false;
  }
  PXM_ENGINE_LOG("playerItemBufferEmpty");
  // A buffer that filled up again is no news: only running dry reports loading.
  if (!empty) return;
  if (d) d->playerManagerLoadingVideo(*this);
  setPlayerStatus(kStatusBuffering);
}

void PlayerManager::onLikelyToKeepUp(kit::MediaPlayerItem* item, bool keepUp) {
  std::lock_guard report(reportMutex_);
  std::shared_ptr<PlayerManagerDelegate> d;
  bool paused = false;
  bool told = false;
  {
    std::lock_guard lock(mutex_);
    if (!speaksForQueue_locked(item)) return;
    d = delegate_.lock();
    paused = userPaused_;
    // Told once until the item runs dry: its flag may drop and rise again with nothing run dry
    // (near its end, while its demuxer is a moment behind the clock).
    told = keepUpTold_;
    if (keepUp && !paused) keepUpTold_ = true;
  }
  PXM_ENGINE_LOG("playerItemBufferKeepUp");
  // Only keeping up is news; falling behind shows as an empty buffer.
  if (!keepUp || paused || told) return;
  if (d) d->playerManagerReadyToPlay(*this);
  setPlayerStatus(kStatusReady);
}

void PlayerManager::onLoadedTimeRanges(const std::any& value) {
  std::lock_guard report(reportMutex_);
  std::shared_ptr<kit::SerialQueue> queue;
  {
    std::lock_guard lock(mutex_);
    if (!playerInstance_) return;
    queue = loadedTimeQueue_;
  }
  PXM_ENGINE_LOG("playerItemLoadTimeRanges");
  const auto* ranges = std::any_cast<std::vector<kit::MediaTimeRange>>(&value);
  if (!ranges || ranges->empty()) return;
  const kit::MediaTime end = ranges->front().end();
  std::weak_ptr<PlayerManager> weak = weak_from_this();
  auto task = [weak, end] {
    auto self = weak.lock();
    if (!self) return;
    std::shared_ptr<std::function<void(kit::MediaTime)>> block;
    {
      std::lock_guard lock(self->mutex_);
      block = self->LoadedTimeBlock_;
    }
    if (block && *block) (*block)(end);
  };
  if (queue)
    queue->async(std::move(task));
  else
    kit::dispatchMain(std::move(task));
}

bool PlayerManager::reportFailure(const kit::Error& error) {
  std::shared_ptr<PlayerManagerDelegate> d;
  bool pending = false;
  {
    std::lock_guard lock(mutex_);
    d = delegate_.lock();
    pending = !playerUrls_.empty();
  }
  if (pending) {
    if (d) d->playerManager(*this, error);
    setPlayerStatus(kStatusFailedPending);
  } else {
    if (d) d->playerManagerPlayEnd(*this, error);
    setPlayerStatus(kStatusFailedLast);
  }
  return pending;
}

// --- Item notifications --------------------------------------------------------------------

void PlayerManager::addNotifactionForPlayerItem(const std::shared_ptr<kit::MediaPlayerItem>& item) {
  if (!item) return;
  std::weak_ptr<PlayerManager> weak = weak_from_this();
  auto& center = kit::NotificationCenter::defaultCenter();
  for (const char* name : {kit::kPlayerItemDidPlayToEndTimeNotification,
                           kit::kPlayerItemFailedToPlayToEndTimeNotification,
                           kit::kPlayerItemNewErrorLogEntryNotification}) {
    center.addObserver(this, name, item.get(), [weak](const kit::Notification& note) {
      if (auto self = weak.lock()) self->playerNotify(note);
    });
  }
}

void PlayerManager::removeNotifactionForPlayerItem(
    const std::shared_ptr<kit::MediaPlayerItem>& item) {
  if (!item) return;
  auto& center = kit::NotificationCenter::defaultCenter();
  for (const char* name : {kit::kPlayerItemDidPlayToEndTimeNotification,
                           kit::kPlayerItemFailedToPlayToEndTimeNotification,
                           kit::kPlayerItemNewErrorLogEntryNotification})
    center.removeObserver(this, name, item.get());
}

void PlayerManager::playerNotify(const kit::Notification& notification) {
  std::lock_guard report(reportMutex_);
  std::shared_ptr<kit::MediaPlayerItem> item;
  size_t pendingCount = 0;
  std::shared_ptr<PlayerManagerDelegate> d;
  {
    std::lock_guard lock(mutex_);
    if (!playerInstance_) return;
    // Only the current item speaks for the queue.
    if (notification.object &&
        (!currentPlayerItem_ || notification.object != currentPlayerItem_.get()))
      return;
    item = currentPlayerItem_;
    pendingCount = playerUrls_.size();
    d = delegate_.lock();
  }
  if (notification.name == kit::kPlayerItemDidPlayToEndTimeNotification) {
    PXM_ENGINE_LOG("AVPlayerItemDidPlayToEndTimeNotification  %lu",
                   static_cast<unsigned long>(pendingCount));
    if (pendingCount == 0) {
      // The end of the queue: status 4 only here, when nothing was pending before moving on.
      if (d) d->playerManagerPlayEnd(*this, std::nullopt);
      setPlayerStatus(kStatusEnded);
    } else {
      playNext();
    }
  } else if (notification.name == kit::kPlayerItemFailedToPlayToEndTimeNotification) {
    const auto* error =
        notification.info<kit::Error>(kit::kPlayerItemFailedToPlayToEndTimeErrorKey);
    PXM_ENGINE_LOG("AVPlayerItemFailedToPlayToEndTimeNotification \nnoti.userInfo.error \n %s",
                   error ? error->message.c_str() : "(null)");
    if (!error) return;
    if (reportFailure(*error)) playNext();
  } else if (notification.name == kit::kPlayerItemNewErrorLogEntryNotification) {
    PXM_ENGINE_LOG("AVPlayerItemNewErrorLogEntryNotification");
    // An entry alone does not fail an item that keeps playing (a damaged packet, a connection
    // made again); it fails one that has run dry.
    if (!item || item->status() != kit::MediaPlayerItem::Status::ReadyToPlay ||
        !item->isPlaybackBufferEmpty() || item->isPlaybackLikelyToKeepUp())
      return;
    auto log = item->errorLog();
    const kit::Error error{kURLErrorDomain, -1, log ? log->extendedLogData() : std::string(), {}};
    reportFailure(error);  // no switch to the next URL here
  }
}

// --- Video output --------------------------------------------------------------------------

std::shared_ptr<kit::VideoOutput> PlayerManager::createVideoOutput() {
  std::lock_guard lock(mutex_);
  return createVideoOutput_locked();
}

std::shared_ptr<kit::VideoOutput> PlayerManager::createVideoOutput_locked() {
  auto output = kit::VideoOutput::create(kit::PixelBuffer::kPixelFormat420v);
  output->setSuppressesPlayerRendering(false);
  output->setDelegate(std::static_pointer_cast<kit::VideoOutputPullDelegate>(shared_from_this()));
  currentVideoOutput_ = output;
  return output;
}

void PlayerManager::configVideoOutputWithReCreate(bool reCreate) {
  std::vector<std::shared_ptr<void>> dropped;
  {
    std::lock_guard lock(mutex_);
    configVideoOutput_locked(reCreate, dropped);
  }
  dropLater(dropped);
}

void PlayerManager::configVideoOutput_locked(bool reCreate,
                                             std::vector<std::shared_ptr<void>>& dropped) {
  if (reCreate) {
    if (currentVideoOutput_) dropped.push_back(currentVideoOutput_);
    createVideoOutput_locked();
  }
  // During item creation the player's current item is still the previous one.
  if (auto playing = playerInstance_ ? playerInstance_->currentItem() : nullptr) {
    for (auto& output : playing->outputs()) playing->removeOutput(output);
  }
  if (currentPlayerItem_ && currentVideoOutput_) {
    currentPlayerItem_->addOutput(currentVideoOutput_);
    currentVideoOutput_->requestNotificationOfMediaDataChangeWithAdvanceInterval(kMediaDataAdvance);
  }
}

void PlayerManager::resetVideoOutput() {
  if (isPlaying()) configVideoOutputWithReCreate(true);
}

void PlayerManager::outputMediaDataWillChange(kit::VideoOutput& output) {
  auto item = currentPlayerItem();
  const kit::MediaTime now = item ? item->currentTime() : kit::MediaTime::zero();
  if (now.isValid()) {
    if (!output.hasNewPixelBufferForItemTime(now)) configVideoOutputWithReCreate(true);
  } else if (output.hasNewPixelBufferForItemTime(kit::MediaTime::make(1, 10))) {
    configVideoOutputWithReCreate(true);
  }
}

// --- Release -------------------------------------------------------------------------------

void PlayerManager::setCurrentPlayerItem_locked(std::shared_ptr<kit::MediaPlayerItem> item,
                                                std::vector<std::shared_ptr<void>>& dropped) {
  if (item == currentPlayerItem_) return;
  if (currentPlayerItem_) {
    removeObserverForPlayerItem(currentPlayerItem_);
    removeNotifactionForPlayerItem(currentPlayerItem_);
    dropped.push_back(currentPlayerItem_);
  }
  currentPlayerItem_ = std::move(item);
  keepUpTold_ = false;
  if (currentPlayerItem_) {
    addObserverForPlayerItem(currentPlayerItem_);
    addNotifactionForPlayerItem(currentPlayerItem_);
  }
}

void PlayerManager::releasePlayer() {
  // A report under way ends first; those after it find no player.
  std::lock_guard report(reportMutex_);
  std::vector<std::shared_ptr<void>> dropped;
  {
    std::lock_guard lock(mutex_);
    if (currentPlayerItem_) removeObserverForPlayerItem(currentPlayerItem_);
    if (playerInstance_) {
      playerInstance_->setRate(0);
      removePeriodicTimeObserver_locked();
      playerInstance_->cancelPendingPrerolls();
      AVPlayer_PlayerSafe::removeObserverBlocks(*playerInstance_);
      playerInstance_->replaceCurrentItem(nullptr);
      dropped.push_back(std::move(playerInstance_));
    }
    kit::NotificationCenter::defaultCenter().removeObserver(this);
    if (currentVideoOutput_) dropped.push_back(std::move(currentVideoOutput_));
    loadedTimeQueue_.reset();
    LoadedTimeBlock_.reset();
    playerUrls_.clear();
    recordUrls_.clear();
    playerStartPositions_.clear();
    if (currentPlayerItem_) dropped.push_back(std::move(currentPlayerItem_));
    // A pause belongs to the queue it was made in: the next queue must report its readiness.
    userPaused_ = false;
  }
  dropLater(dropped);
  setPlayerStatus(kStatusUnknown);
}
