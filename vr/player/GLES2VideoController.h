#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "kit/media/MediaTime.h"
#include "kit/media/PropertyObservers.h"
#include "kit/ui/ViewController.h"
#include "vr/player/NativePlayerDelegate.h"
#include "vr/player/Opengles2View.h"
#include "vr/player/PlayerManager.h"
#include "vr/render/HeadTracking.h"

class Player;
class Nv12Textures;

namespace kit {
class PixelBuffer;
class SerialQueue;
}  // namespace kit

// The engine's entry point: a view controller whose view is an Opengles2View. It owns the
// renderer and the frame textures, starts a queue of URLs on the media back end, turns the
// back end's reports into one observable status and two delegate calls, and on every display
// refresh pulls the newest decoded frame, uploads its two planes as a luma and a chroma
// texture and lets the renderer draw it.
//
// The display link, the frame pull, the textures, drawing and every renderer setter belong to
// the main thread; status changes arrive on the thread the back end reports on.
class GLES2VideoController : public kit::ViewController,
                             public kit::PropertyObservable,
                             public PlayerManagerDelegate,
                             public Opengles2ViewViewDelegate {
 public:
  // playerStatus: one bit at a time.
  enum Status : uint32_t {
    kStatusPreparing = 1,  // preparing, or switching to the next item
    kStatusError = 2,
    kStatusPlaying = 4,
    kStatusPaused = 8,
    kStatusBuffering = 16,
    kStatusFinished = 32,
  };
  static constexpr const char* kPlayerStatusKey = "playerStatus";  // uint32_t
  static constexpr int kNoVideoTextureCache = -6660;
  // The watchdog re-arms an output that has given no frame for longer than this.
  static constexpr double kStallSeconds = 2.0;
  static constexpr double kMediaDataAdvance = 0.042;

  // initWithUrlString:startPos: — a renderer (head tracking starts), status 1, then the queue.
  static std::shared_ptr<GLES2VideoController> initWithUrlString(
      const std::optional<std::string>& urlString, kit::MediaTime startPos,
      HeadTracking tracking = HeadTracking::sensors());
  // initWithUrlStrings:startPositions: — the form the player screen uses.
  static std::shared_ptr<GLES2VideoController> initWithUrlStrings(
      const std::vector<std::string>& urlStrings, const std::vector<kit::MediaTime>& startPositions,
      HeadTracking tracking = HeadTracking::sensors());
  GLES2VideoController();
  // uninit; when the last reference goes on another thread, the GL objects go on the main one.
  ~GLES2VideoController() override;

  void loadView() override;
  void viewDidLoad() override;

  // Always none: errors reach the delegate and the status.
  std::optional<kit::Error> playerError() const { return std::nullopt; }
  size_t residueItems() const;
  int64_t indexOfCurrentPlay() const;
  int64_t indexOfNextPlay() const;
  bool addVideoWithUrlString(const std::optional<std::string>& urlString, kit::MediaTime startPos);
  bool addVideoWithUrlStrings(const std::vector<std::string>& urlStrings,
                              const std::vector<kit::MediaTime>& startPositions);
  // Activates the audio session; on success becomes the back end's delegate and queues the
  // URLs there; on failure status 2 and nothing is queued.
  void createPlayerWith(const std::vector<std::string>& urlStrings,
                        const std::vector<kit::MediaTime>& startPositions);
  void creatPlayer(const std::optional<std::string>& urlString, kit::MediaTime pos);
  bool activeDeviceAudioSession();
  void playNext();
  bool canPlayNext() const;

  // PlayerManagerDelegate.
  void playerManagerWillPlayNextVideo(PlayerManager& manager) override;
  void playerManagerLoadingVideo(PlayerManager& manager) override;
  void playerManagerReadyToPlay(PlayerManager& manager) override;
  void playerManager(PlayerManager& manager, const kit::Error& currentPlayerFailedEnd) override;
  void playerManagerPlayEnd(PlayerManager& manager,
                            const std::optional<kit::Error>& withError) override;

  void addPeriodicTimeObserverForInterval(kit::MediaTime interval,
                                          std::function<void(kit::MediaTime)> block);
  // Installs the periodic wrapper on the back end (replacing the previous one): while the
  // media player runs and the status is not 4, the status is set to 4 on the seventh tick.
  // Ticks come as the media time moves, so buffering or an error is never covered up.
  void addPeriodicTimeObserverForInterval(kit::MediaTime interval,
                                          std::shared_ptr<kit::SerialQueue> queue,
                                          std::function<void(kit::MediaTime)> block);
  void removePeriodicTimeObserver();
  void playerLoadedTimeCallBackInQueue(std::shared_ptr<kit::SerialQueue> queue,
                                       std::function<void(kit::MediaTime)> block);

  void uninit();
  void cleanOpengles();
  void setupOpengles();
  void drawFrame() override;
  void cleanUpTextures();
  void closeWithError(bool error);
  bool isPlaying() const;
  void pause();
  void resume();
  void seekTo(kit::MediaTime time);
  kit::MediaTime playerItemDuration() const;
  kit::MediaTime playerCurrentTime() const;

  void setPlayModel(int32_t playModel);
  void setWindowSize(int32_t w, int32_t h);
  void setZoomPara(float zoom);
  void setDistortionFlag(bool flag);
  // Only with exactly 12 lens numbers.
  void setGlassInfo(const std::vector<double>& glassInfo, float wm, float hm, float eyelen,
                    float z);

  uint32_t playerStatus() const;
  std::shared_ptr<NativePlayerDelegate> delegate() const;
  // A failure of an item that came while no delegate was set is told to the delegate set next.
  void setDelegate(std::weak_ptr<NativePlayerDelegate> delegate);

  // One refresh of the frame pump at `hostTime` (when the coming frame will show); answers 0
  // or kNoVideoTextureCache.
  static int displayCallback(double hostTime, double* lastHostTime,
                             GLES2VideoController* controller);

  // For tests and tools.
  Opengles2View* eglView() const { return eglView_.get(); }
  Player* render() const { return render_.get(); }
  bool hasTextureCache() const { return texCache_ != nullptr; }
  double lastHostTime() const { return lasthostTime_; }
  int64_t periodicTimeCount() const { return periodicTimeCount_.load(); }
  // Frames drawn and black refreshes made at a switch of item, since creation.
  uint64_t framesDrawn() const { return framesDrawn_; }
  uint64_t switchRefreshes() const { return switchRefreshes_; }

 private:
  void setPlayerStatus(uint32_t status);
  // Tells the delegate that the current item played (to its end, or failed), or keeps a
  // failure for the delegate set next when there is none.
  void tellPlayed(const std::optional<kit::Error>& error);
  // The tick of the periodic wrapper.
  void periodicTick();

  std::unique_ptr<Player> render_;
  std::unique_ptr<Nv12Textures> texCache_;
  unsigned luma_ = 0;  // GL texture names of the frame last drawn
  unsigned chroma_ = 0;
  std::shared_ptr<Opengles2View> eglView_;
  double lasthostTime_ = 0;
  std::atomic<bool> playingNext_{false};
  mutable std::mutex mutex_;
  uint32_t playerStatus_ = 0;
  std::weak_ptr<NativePlayerDelegate> delegate_;
  std::optional<kit::Error> untoldFailure_;  // under mutex_
  std::atomic<int64_t> periodicTimeCount_{0};
  uint64_t framesDrawn_ = 0;
  uint64_t switchRefreshes_ = 0;
  bool uninitDone_ = false;
};
