#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "kit/core/Error.h"
#include "kit/core/NotificationCenter.h"
#include "kit/core/Object.h"
#include "kit/media/MediaTime.h"
#include "kit/media/PropertyObservers.h"
#include "kit/media/VideoOutput.h"

namespace kit {
class MediaPlayer;
class MediaPlayerItem;
class SerialQueue;
}  // namespace kit

class PlayerManager;

// What the back end reports about its queue. Every operation is optional (empty by default)
// and is called on the thread that learned of the event, a media report thread as a rule.
class PlayerManagerDelegate {
 public:
  virtual ~PlayerManagerDelegate() = default;
  virtual void playerManagerWillPlayNextVideo(PlayerManager& manager) { (void)manager; }
  virtual void playerManagerLoadingVideo(PlayerManager& manager) { (void)manager; }
  // The current item became ready; and it can keep up: once, and once more after each time it
  // ran dry (playerManagerLoadingVideo).
  virtual void playerManagerReadyToPlay(PlayerManager& manager) { (void)manager; }
  // The current item failed while URLs are pending.
  virtual void playerManager(PlayerManager& manager, const kit::Error& currentPlayerFailedEnd) {
    (void)manager, (void)currentPlayerFailedEnd;
  }
  // The queue ended: with the error of the last item, or none when it played to its end.
  virtual void playerManagerPlayEnd(PlayerManager& manager,
                                    const std::optional<kit::Error>& withError) {
    (void)manager, (void)withError;
  }
};

// The media back end of the engine: plays an ordered list of video URLs one after the other
// through one media player and reports what the player does. It owns the video output from
// which the frame pump pulls decoded frames. One instance for the process.
//
// One mutex guards the queue and the state; delegates and observers of `playerStatus` are
// called after it is released, so they may call back in. The reports of the player and its
// items come on the media report thread and are told whole before a release starts or not at
// all: a release waits for the report under way.
class PlayerManager : public kit::Object,
                      public kit::PropertyObservable,
                      public kit::VideoOutputPullDelegate,
                      public std::enable_shared_from_this<PlayerManager> {
 public:
  // playerStatus values.
  enum Status : uint32_t {
    kStatusUnknown = 0,        // the item is not ready yet; also after release
    kStatusSwitching = 1,      // moving to the next item
    kStatusReady = 2,          // ready, playing
    kStatusBuffering = 3,      // the playback buffer ran dry
    kStatusEnded = 4,          // an item reached its end and no URL is pending any more
    kStatusFailedLast = 5,     // the current item failed and no URL is pending
    kStatusFailedPending = 6,  // the current item failed while URLs are pending
  };
  static constexpr const char* kPlayerStatusKey = "playerStatus";  // uint32_t
  // The output asks to hear of new frames this far ahead.
  static constexpr double kMediaDataAdvance = 0.042;

  static std::shared_ptr<PlayerManager> shareManager();
  ~PlayerManager() override;

  std::shared_ptr<PlayerManagerDelegate> delegate() const;
  void setDelegate(std::weak_ptr<PlayerManagerDelegate> delegate);

  std::shared_ptr<kit::MediaPlayer> playerInstance() const;
  std::shared_ptr<kit::MediaPlayerItem> currentPlayerItem() const;
  // Replacing the item moves the observers and notification registrations to the new one.
  void setCurrentPlayerItem(std::shared_ptr<kit::MediaPlayerItem> item);
  std::shared_ptr<kit::VideoOutput> currentVideoOutput() const;
  std::vector<std::string> playerUrls() const;
  std::vector<kit::MediaTime> playerStartPositions() const;
  std::vector<std::string> recordUrls() const;
  bool userPaused() const;
  uint32_t playerStatus() const;
  // Does nothing for an unchanged value; observers of kPlayerStatusKey hear of a change after
  // the lock is released.
  void setPlayerStatus(uint32_t status);

  // None: false. Otherwise as addVideosWithUrlStrs with one-element lists.
  bool addVideoWithUrlString(const std::optional<std::string>& urlString, kit::MediaTime startPos);
  // With a player: insertVideos; without: createPlayerWithUrls.
  bool addVideosWithUrlStrs(const std::vector<std::string>& urls,
                            const std::vector<kit::MediaTime>& startPos);
  // Only with a player: appends and tells the player to play; true when a player existed.
  bool insertVideos(const std::vector<std::string>& urls,
                    const std::vector<kit::MediaTime>& startPos);
  // Only without a player: appends, makes the player and its first item and plays; true when
  // it made the player. An empty list fails (false) instead of waiting for URLs forever.
  bool createPlayerWithUrls(const std::vector<std::string>& urls,
                            const std::vector<kit::MediaTime>& startPos);
  void createPlayer();
  std::shared_ptr<kit::MediaPlayerItem> createPlayerItem();

  size_t residueItems() const;
  int64_t indexOfCurrentPlay() const;
  int64_t indexOfNextPlay() const;
  void playNext();
  bool canPlayNext() const;

  void addPeriodicTimeObserverForInterval(kit::MediaTime interval,
                                          std::shared_ptr<kit::SerialQueue> queue,
                                          std::function<void(kit::MediaTime)> block);
  void removePeriodicTimeObserver();
  bool hasPeriodicTimeObserver() const;

  bool isPlaying() const;
  void pause();
  void resume();
  void close();
  void seekTo(kit::MediaTime time);
  kit::MediaTime playerItemDuration() const;
  kit::MediaTime playerCurrentTime() const;
  void playerLoadedTimeCallBackInQueue(std::shared_ptr<kit::SerialQueue> queue,
                                       std::function<void(kit::MediaTime)> block);

  void addObserverForPlayerItem(const std::shared_ptr<kit::MediaPlayerItem>& item);
  void removeObserverForPlayerItem(const std::shared_ptr<kit::MediaPlayerItem>& item);
  void addNotifactionForPlayerItem(const std::shared_ptr<kit::MediaPlayerItem>& item);
  void removeNotifactionForPlayerItem(const std::shared_ptr<kit::MediaPlayerItem>& item);
  void playerNotify(const kit::Notification& notification);

  std::shared_ptr<kit::VideoOutput> createVideoOutput();
  void configVideoOutputWithReCreate(bool reCreate);
  void resetVideoOutput();
  void outputMediaDataWillChange(kit::VideoOutput& output) override;

  // Stops and drops the player, its item, the output and the queue; status 0. The manager
  // stays and can start a new queue. Returns at once: the items' media threads wind down in
  // the background.
  void releasePlayer();

 private:
  PlayerManager() = default;

  // Under the lock.
  void appendUrls_locked(const std::vector<std::string>& urls,
                         const std::vector<kit::MediaTime>& startPos);
  std::shared_ptr<kit::MediaPlayerItem> createPlayerItem_locked(
      std::vector<std::shared_ptr<void>>& dropped);
  void setCurrentPlayerItem_locked(std::shared_ptr<kit::MediaPlayerItem> item,
                                   std::vector<std::shared_ptr<void>>& dropped);
  void configVideoOutput_locked(bool reCreate, std::vector<std::shared_ptr<void>>& dropped);
  std::shared_ptr<kit::VideoOutput> createVideoOutput_locked();
  void removePeriodicTimeObserver_locked();

  // Whether `item` is the queue's current item of a player that is there.
  bool speaksForQueue_locked(const kit::MediaPlayerItem* item) const;
  void onItemStatus(kit::MediaPlayerItem* item, int64_t status);
  void onBufferEmpty(kit::MediaPlayerItem* item, bool empty);
  void onLikelyToKeepUp(kit::MediaPlayerItem* item, bool keepUp);
  // Notes whether the keeping up of `item`, when it is the current one, was told.
  void setKeepUpTold(const kit::MediaPlayerItem* item, bool told);
  void onLoadedTimeRanges(const std::any& ranges);
  // Reports a failure of the current item: with URLs pending to playerManager(_, error) and
  // status 6, else to playerManagerPlayEnd with the error and status 5; true when URLs were
  // pending.
  bool reportFailure(const kit::Error& error);

  mutable std::mutex mutex_;
  // Held through each report (an item's property change, its notifications) and through
  // releasePlayer and resume, taken before mutex_: a report that found the player still there
  // tells the delegate and sets the status before the release goes on, and a resume tells
  // readiness before or after a report, never amid one. Recursive: a delegate may release the
  // player (or resume it) from its report.
  std::recursive_mutex reportMutex_;
  std::weak_ptr<PlayerManagerDelegate> delegate_;
  std::shared_ptr<kit::MediaPlayer> playerInstance_;
  std::shared_ptr<kit::MediaPlayerItem> currentPlayerItem_;
  std::shared_ptr<kit::VideoOutput> currentVideoOutput_;
  std::vector<std::string> playerUrls_;
  std::vector<kit::MediaTime> playerStartPositions_;
  std::vector<std::string> recordUrls_;
  uint64_t timerObersver_ = 0;
  std::shared_ptr<kit::SerialQueue> loadedTimeQueue_;
  std::shared_ptr<std::function<void(kit::MediaTime)>> LoadedTimeBlock_;
  bool userPaused_ = false;
  // The current item's keeping up was told (to the delegate, with status 2) since it became
  // current or last ran dry: it is told once in between.
  bool keepUpTold_ = false;
  uint32_t playerStatus_ = kStatusUnknown;
};
