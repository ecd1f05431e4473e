#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kit/core/Error.h"
#include "kit/media/MediaTime.h"
#include "kit/ui/ViewController.h"
#include "vr/player/NativePlayerDelegate.h"

namespace kit {
class Button;
class Event;
class LayoutConstraint;
struct Notification;
class Timer;
}  // namespace kit

class BDWTipMenuViewConfig;
class BDWVideoPalyBootomView;
class BDWVideoPlayTopView;
class GLES2VideoController;
class PXMGestuerControlView;
class PXMLoadingCircleView;
class PXMPlayerErrorView;
class PXMScreenRegistry;
class PXMUserGuide;
class PXMWaitingView;

// The full-screen, landscape player. It owns the VR engine (GLES2VideoController) as a child
// controller below its overlays: it hands the engine the URLs with their start positions, the
// window size, the play model, the distortion switch, the chosen headset's lens numbers and
// the zoom; it follows the engine's status with its waiting card, loading circle, error view
// and bars; it takes the user's gestures, buttons, keys and remote-control events; it
// remembers where each video stopped and reports playback errors to the server.
//
// Pages create it with a factory, give it the play model and whether the video is online, the
// end-of-item and dismiss callbacks, and present it; the dismiss callback closes it.
//
// Main thread only, except the engine's reports, which arrive on media threads and are handled
// on the main thread.
class PXMVideoPlayViewController : public kit::ViewController, public NativePlayerDelegate {
 public:
  // (URL, name, played seconds, next URL, next name) of the item that ended.
  using PlayEndBlock = std::function<void(const std::optional<std::string>& url,
                                          const std::optional<std::string>& name, int64_t seconds,
                                          const std::optional<std::string>& nextUrl,
                                          const std::optional<std::string>& nextName)>;
  using DismissCallBack = std::function<void()>;

  // User defaults.
  static constexpr const char* kLastPlayModelKey = "_LAST_PLAY_MODEL";
  static constexpr const char* kLastNormalSwitchKey = "_LAST_NORMAL_SWITCH";
  static constexpr const char* kLastZoomParaKey = "_LAST_ZOOM_PARA_";
  // Posted when playback failed, so that list pages reload fresh data.
  static constexpr const char* kCleanCacheNotification = "PXMCleanCacheNotifacation";
  static constexpr const char* kRestoredTip = "已定位到上次播放位置";
  static constexpr const char* kPageName = "播放器";
  static constexpr const char* kBarBackgroundImage = "player_loading_bgx";
  // Positions of at least this many seconds show the restored tip.
  static constexpr int64_t kTipSeconds = 5;

  // Bars.
  static constexpr double kTopBarTop = 20;
  static constexpr double kTopBarHeight = 44;
  static constexpr double kBottomBarHeight = 60;
  static constexpr double kBarAnimation = 0.2;
  static constexpr double kHideAfterAction = 4.0;
  static constexpr double kHideAfterReady = 1.0;
  // Zoom.
  static constexpr double kZoomMin = 0.3;
  static constexpr double kZoomMax = 4.0;
  static constexpr double kZoomPerPoint = -0.0078;
  static constexpr int kPinchReportsPerStep = 8;
  // Seeking and levels.
  static constexpr double kSeekSpeedFactor = 0.005;
  static constexpr double kLevelPerSpeed = 0.01;
  static constexpr double kRemoteSeekInterval = 0.1;
  static constexpr double kRemoteSeekStep = 0.05;
  // Continue play: items of 1..1799 s take the rest of their list; from 1801 s it is dropped.
  static constexpr int64_t kContinuePlayLimit = 1800;
  // Overlay kinds of the volume and brightness picture.
  static constexpr int kBrightnessKind = 1;
  static constexpr int kVolumeKind = 2;
  static constexpr int kSplitFlag = 4;

  // videoPlayerWithVideoName:UrlStr: — a missing value gives an empty list.
  static std::shared_ptr<PXMVideoPlayViewController> videoPlayerWithVideoName(
      const std::optional<std::string>& videoName, const std::optional<std::string>& urlStr);
  // videoPlayerWithVideoNames:urlStrs: — a playlist.
  static std::shared_ptr<PXMVideoPlayViewController> videoPlayerWithVideoNames(
      const std::vector<std::string>& videoNames, const std::vector<std::string>& urlStrs);
  // Registers the factory under the screen's class name (arguments: kArgVideoNames and
  // kArgUrlStrs, arrays of texts; kArgPlayModel, kArgIsOnlineVideo) and its class test.
  static void registerScreens(PXMScreenRegistry& registry);
  static constexpr const char* kArgVideoNames = "videoNames";
  static constexpr const char* kArgUrlStrs = "urlStrs";
  static constexpr const char* kArgPlayModel = "playModel";
  static constexpr const char* kArgIsOnlineVideo = "isOnlineVideo";

  PXMVideoPlayViewController(std::vector<std::string> videoNames, std::vector<std::string> urlStrs);
  ~PXMVideoPlayViewController() override;

  // --- What the opener calls ---
  // Stores the play model and whether the video is online, and builds the play-model button
  // and rules for it (a local video takes the remembered play model instead).
  void setPlayModel(int playModel, bool isOnlineVideo);
  void setDismissCallBackBlock(DismissCallBack block) { dismissBlock_ = std::move(block); }
  void setVideoPlayEndBlock(PlayEndBlock block) { playEndBlock_ = std::move(block); }
  // The stored dismiss callback (the fly-screen page closes the player with it).
  const DismissCallBack& DismissBlock() const { return dismissBlock_; }
  const PlayEndBlock& playEndBlock() const { return playEndBlock_; }

  // --- Life cycle ---
  void loadView() override;
  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewDidAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;

  void startMoviePlayer();
  // The same as uninit.
  void stopMoviePlayer();
  // The engine's closeWithError with `error` (showing the error view for an error), then
  // uninit.
  void closeWithError(bool error);
  // Tear-down: positions saved, lists emptied, observers removed, the engine gone. Once; later
  // calls find no engine and do nothing.
  void uninit();
  // Leaves: the end-of-item callback (no next item), tear-down, the dismiss callback.
  void back();

  // NativePlayerDelegate (media threads).
  void nativePlayerWillPlayNextVideo(GLES2VideoController& controller) override;
  void nativePlayerPlayCurrentVideo(GLES2VideoController& controller,
                                    const std::optional<kit::Error>& error) override;

  // --- Play models and orientation ---
  int playModel() const { return playModel_; }
  void setPlayModel(int playModel);
  bool distorition() const { return distorition_; }
  void setDistorition(bool distorition);
  bool flyScreen() const { return flyScreen_; }
  bool video360() const { return video360_; }
  int model360() const { return model360_; }
  void setUPNetworkVideoUI();
  void setUPFlyAndLocalVideoUI();
  void normalSwitch(bool distortion);
  std::shared_ptr<BDWTipMenuViewConfig> modelButtonConfigWithType(int type);
  void showModelViewFromView(kit::Button* button, std::shared_ptr<BDWTipMenuViewConfig> config,
                             std::function<void(int type)> selectedType,
                             std::function<void()> hideBlock);
  void savePlayModel();
  void recoverPlayModel();
  void setShouldAutorotate(bool autorotate);
  bool lastAutoRotate() const { return lastAutoRotate_; }
  void rotateRight();
  bool tipViewShowing() const { return tipViewShowing_; }

  bool shouldAutorotate() const override { return shouldAutorotate_ || lastAutoRotate_; }
  unsigned supportedInterfaceOrientations() const override;
  kit::InterfaceOrientation preferredInterfaceOrientationForPresentation() const override;
  kit::StatusBarStyle preferredStatusBarStyle() const override;
  bool prefersStatusBarHidden() const override { return tipViewHide_; }
  kit::StatusBarAnimation preferredStatusBarUpdateAnimation() const override;

  // --- Controls ---
  void resume();
  void pause();
  bool userPaused() const { return userPaused_; }
  bool tipViewHide() const { return tipViewHide_; }
  void showBootomAndTopView();
  void hideBootomAndTopView();
  void hideBootomAndTopViewDelay(double seconds);
  void seekToPercent(double percent);
  void seekToUseSpeed(double speed);
  void setupVolumeView();
  void deviceDidChangeVolume(const kit::Notification& note);
  void changeVolumeWithSpeed(double speed);
  void changeBrightnessWithSpeed(double speed);
  double zoomPara() const { return zoomPara_; }
  void setZoomParaWithScale(double change);
  void saveZoomPara();
  void recoverZoomPara();
  void resetZoomPara();
  void remoteControlReceivedWithEvent(const kit::Event& event) override;
  void beginSeekBackWard();
  void endSeekBackWard();
  void beginSeekForWard();
  void endSeekForWard();
  // Space toggles like the remote's play/pause button; Escape goes back.
  void keyCommand(const std::string& key) override;
  kit::Timer* remoteTimer() const { return remoteTimer_.get(); }

  // --- Positions, app and network events, error report ---
  void savePlayTime();
  kit::MediaTime playTimeForVideoNamed(const std::string& name) const;
  void recoverPlayTimeForVideoNamed(const std::optional<std::string>& name);
  void recoverAllPlayeTime();
  std::vector<kit::MediaTime> recoverPlayTimeWithVideoNames(
      const std::vector<std::string>& names) const;
  int64_t lastPlayTime() const { return lastPlayTime_; }
  void setLastPlayTime(int64_t seconds);
  void addAllObersver();
  void removeAllObersver();
  void handleAppWillResignActive(const kit::Notification& note);
  void handleAppDidActive(const kit::Notification& note);
  void outputDeviceChanged(const kit::Notification& note);
  void errorWithNotNetwork(const kit::Notification& note);

  // --- State, for the opener's pages and tests ---
  const std::vector<std::string>& videoNames() const { return videoNames_; }
  const std::vector<std::string>& videoPlayUrls() const { return videoPlayUrls_; }
  const std::vector<kit::MediaTime>& playerTimesHistories() const { return playerTimesHistories_; }
  GLES2VideoController* videoPlayController() const { return videoPlayController_.get(); }
  kit::MediaTime videoCurrentTime() const { return videoCurrentTime_; }
  kit::MediaTime videoDuration() const { return videoDuration_; }
  // Whether the lens numbers reached the engine.
  bool glassInfoGiven() const { return glassInfoGiven_; }

  // Views, made on first use.
  BDWVideoPlayTopView* topView();
  BDWVideoPalyBootomView* bootomView();
  PXMWaitingView* waitingView();
  PXMGestuerControlView* gestureControlView();
  PXMLoadingCircleView* loadingCircleView();
  PXMPlayerErrorView* errorView();
  PXMUserGuide* guideView();
  kit::LayoutConstraint* topViewTopConstraint() const { return topViewTopConstraint_.get(); }
  kit::LayoutConstraint* bootomViewBootomConstraint() const {
    return bootomViewBootomConstraint_.get();
  }

 private:
  void setupUIConstraints();
  void setCurrentVideoName(const std::optional<std::string>& name);
  void setupVideoPlayerInfo();
  void addObserverForPlayer();
  void playerStatusChanged(uint32_t status);
  void playerPrepare();
  void playerError();
  void playerReady();
  void playCompletion();
  void addPeriodicTimeObserver();
  void setupContinuePlayUrls();
  void startLensWait();
  void stopLensWait();
  void cancelDelayedHides();
  void startRemoteSeek(bool backward);
  void endRemoteSeek();
  void setupBarCallbacks();
  void setupGestureCallbacks();
  void uploadErrorReport(const std::optional<kit::Error>& error);
  // The name and URL at `index`, none outside the lists.
  std::optional<std::string> nameAt(int64_t index) const;
  std::optional<std::string> urlAt(int64_t index) const;
  std::weak_ptr<PXMVideoPlayViewController> weakSelf();

  std::vector<std::string> videoNames_;
  std::vector<std::string> videoPlayUrls_;
  std::vector<kit::MediaTime> playerTimesHistories_;
  std::shared_ptr<GLES2VideoController> videoPlayController_;

  int playModel_ = 0;
  int model360_ = 0;
  bool video360_ = false;
  bool flyScreen_ = false;
  bool distorition_ = false;
  bool shouldAutorotate_ = true;
  bool lastAutoRotate_ = false;
  bool tipViewHide_ = false;
  bool tipViewShowing_ = false;
  bool userPaused_ = false;
  bool playModelGiven_ = false;
  // Asked once per screen: whether the first-run guide was completed.
  std::optional<bool> guideShowed_;
  bool guideShowed();
  int64_t lastPlayTime_ = 0;
  kit::MediaTime videoCurrentTime_ = kit::MediaTime::zero();
  kit::MediaTime videoDuration_ = kit::MediaTime::zero();
  double zoomPara_ = 1.0;
  int pinchCount_ = 0;
  std::shared_ptr<kit::Timer> remoteTimer_;
  double remoteSeekCount_ = 0;
  bool volumeObserved_ = false;
  // While the slide applies its own level (the system then reports it back).
  bool settingVolume_ = false;
  bool glassInfoGiven_ = false;
  // Engine status reports handled so far (see addObserverForPlayer).
  uint64_t statusReportsHeard_ = 0;

  DismissCallBack dismissBlock_;
  PlayEndBlock playEndBlock_;

  std::shared_ptr<BDWVideoPlayTopView> topView_;
  std::shared_ptr<BDWVideoPalyBootomView> bootomView_;
  std::shared_ptr<PXMWaitingView> waitingView_;
  std::shared_ptr<PXMGestuerControlView> gestureControlView_;
  std::shared_ptr<PXMLoadingCircleView> loadingCircleView_;
  std::shared_ptr<PXMPlayerErrorView> errorView_;
  std::shared_ptr<PXMUserGuide> guideView_;
  std::shared_ptr<kit::LayoutConstraint> topViewTopConstraint_;
  std::shared_ptr<kit::LayoutConstraint> topViewHeightConstraint_;
  std::shared_ptr<kit::LayoutConstraint> bootomViewBootomConstraint_;
  std::shared_ptr<kit::LayoutConstraint> bootomViewHeightConstraint_;

  // Hides of the bars scheduled and not yet run.
  std::vector<std::shared_ptr<kit::Timer>> delayedHides_;
  // The lens wait's flag: set at tear-down, the waiting task then ends.
  std::shared_ptr<std::atomic<bool>> lensWaitCancelled_;
  // The name objects handed to the waiting card (it compares them by identity).
  std::shared_ptr<const std::string> currentNameText_;
  // The item the engine named when it last switched, for the preparing status that follows.
  std::optional<int64_t> pendingNextIndex_;
  bool tornDown_ = false;
};
