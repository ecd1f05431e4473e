/*
 * Runs the full-screen player: it owns one engine with the bars, cards and overlays around it, and
 * turns gestures, remote keys, app and network events into calls on that engine. Appearing starts
 * the engine, at once or after the help guide is closed. From there the engine's status reports,
 * moved to the main thread, drive the waiting card, spinner, bars and error view. Names, URLs and
 * saved positions are parallel lists read by the engine's index. userPaused_ decides whether
 * resume really resumes, and uninit is the tear-down, which runs once and saves the position
 * before it clears the lists.
 */
#include "player/PXMVideoPlayViewController.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "api/facade/PXMDBToNetManager.h"
#include "api/transport/RQCache.h"
#include "app/base/PXMScreenRegistry.h"
#include "app/base/UIViewController+RQStatistics.h"
#include "app/controls/BDWTipMenuView.h"
#include "app/controls/BDWTipMenuViewCellConfig.h"
#include "app/controls/BDWTipMenuViewConfig.h"
#include "session/PXMUserAccount.h"
#include "session/PXMUserAccountViewModel.h"
#include "util/CoBaseUtils.h"
#include "util/UIDevice+Info.h"
#include "kit/core/Clock.h"
#include "kit/core/Dispatch.h"
#include "kit/core/Log.h"
#include "kit/core/NotificationCenter.h"
#include "kit/core/RunLoop.h"
#include "kit/core/UserDefaults.h"
#include "kit/media/AudioSession.h"
#include "kit/media/SystemVolume.h"
#include "kit/net/Reachability.h"
#include "kit/render/Font.h"
#include "kit/render/Image.h"
#include "kit/ui/Application.h"
#include "kit/ui/Button.h"
#include "kit/ui/Device.h"
#include "kit/ui/Layer.h"
#include "kit/ui/LayoutConstraint.h"
#include "kit/ui/Screen.h"
#include "kit/ui/Touch.h"
#include "player/BDWVideoPalyBootomView.h"
#include "player/BDWVideoPlayTopView.h"
#include "player/BDWVideoSlider.h"
#include "player/PXM3DPlayerManager.h"
#include "player/PXMBrightnessView.h"
#include "player/PXMChosenHeadset.h"
#include "player/PXMGestuerControlView.h"
#include "player/PXMLoadingCircleView.h"
#include "player/PXMPlayerErrorView.h"
#include "player/PXMPlayerPauseView.h"
#include "player/PXMUserGuide.h"
#include "player/PXMWaitingView.h"
#include "player/RQContinuePlayManager.h"
#include "vr/player/GLES2VideoController.h"

namespace {

using kit::MediaTime;

// The menu's colours.
const kit::Color kMenuSelectedColor = kit::Color::rgb(72, 219, 255);
const kit::Color kMenuNormalColor = kit::Color::rgb(118, 118, 118);
const kit::Color kMenuBackground = kit::Color::rgb(20, 20, 20);
const kit::Color kMenuLines = kit::Color::rgb(29, 29, 29);
const kit::Color kButtonBorderGrey = kit::Color::rgb(44, 44, 44);
constexpr double kMenuWidth = 75;
constexpr double kMenuFontSize = 10;

// The local play-model menu: label and video type of each row, in order.
constexpr int kLocalMenuTypes[] = {0, 2, 4, 6, 7, 8, 10, 1};

// True for 3 and for 5 upwards; 0, 1, 2 and the flat model 4 are not panoramas.
// setUPFlyAndLocalVideoUI writes the same test out in the negative, so the two must change
// together.
bool isPanorama(int playModel) {
  return playModel == 3 || playModel > 4;
}

int64_t wholeSeconds(const MediaTime& time) {
  return PXM3DPlayerManager::wholeSeconds(time.seconds());
}

// "HH:mm:ss" of the seconds taken as a time of day in a zone of offset 0.
std::string clockText(double seconds) {
  // Converting NaN or infinity to an integer is undefined, so such times print as 00:00:00.
  if (!std::isfinite(seconds)) seconds = 0;
  // 3725 seconds give 01:02:05, and 90000 seconds wrap past midnight to 01:00:00.
  int64_t day = int64_t(std::floor(seconds)) % 86400;
  // The remainder of a negative number is negative in C++; adding a day turns -1 into 86399,
  // printed as 23:59:59.
  if (day < 0) day += 86400;
  char text[16];
  std::snprintf(text, sizeof text, "%02d:%02d:%02d", int(day / 3600), int(day / 60 % 60),
                int(day % 60));
  return text;
}

std::string errorDescription(const kit::Error& error) {
  return "Error Domain=" + error.domain + " Code=" + std::to_string(error.code) + " \"" +
         error.message + "\"";
}

// Stores where the named video stopped. While the item's duration is not known (not a finite
// number above 0) nothing is stored, so that leaving during loading keeps the earlier record.
void savePosition(const std::string& name, const MediaTime& duration, const MediaTime& current) {
  // The negated finite test also rejects NaN, which a plain comparison with 0 would let through to
  // the conversion into whole seconds.
  const double seconds = duration.seconds();
  if (!std::isfinite(seconds) || seconds <= 0) return;
  PXM3DPlayerManager::savePlayTimeForVideoNamed(name, wholeSeconds(duration),
                                                wholeSeconds(current));
}

// May be null when the picture is not found, so the callers test it before making a pattern
// colour.
std::shared_ptr<const kit::Image> barBackground() {
  return kit::Image::named(PXMVideoPlayViewController::kBarBackgroundImage);
}

}  // namespace

// --- Creation -----------------------------------------------------------------------------------

std::shared_ptr<PXMVideoPlayViewController> PXMVideoPlayViewController::videoPlayerWithVideoName(
    const std::optional<std::string>& videoName, const std::optional<std::string>& urlStr) {
  // A missing value gives an empty list, for which nameAt and urlAt later answer with nullopt.
  std::vector<std::string> names, urls;
  if (videoName) names.push_back(*videoName);
  if (urlStr) urls.push_back(*urlStr);
  return std::make_shared<PXMVideoPlayViewController>(std::move(names), std::move(urls));
}

std::shared_ptr<PXMVideoPlayViewController> PXMVideoPlayViewController::videoPlayerWithVideoNames(
    const std::vector<std::string>& videoNames, const std::vector<std::string>& urlStrs) {
  return std::make_shared<PXMVideoPlayViewController>(videoNames, urlStrs);
}

void PXMVideoPlayViewController::registerScreens(PXMScreenRegistry& registry) {
  registry.registerScreenClass<PXMVideoPlayViewController>(
      PXMScreenNames::kVideoPlayer,
      [](const PXMScreenArgs& args) -> std::shared_ptr<kit::ViewController> {
        auto screen =
            videoPlayerWithVideoNames(args.texts(kArgVideoNames), args.texts(kArgUrlStrs));
        // Without a play model in the arguments the screen keeps its defaults and neither the
        // online nor the local bar set-up runs. With one, a missing online flag counts as online.
        if (args.has(kArgPlayModel)) {
          const kit::Value* online = args.value(kArgIsOnlineVideo);
          const bool isOnline = !online || online->asBool();
          screen->setPlayModel(int(args.number(kArgPlayModel, 0)), isOnline);
        }
        return screen;
      },
      PXMScreenRegistry::Opening::Present);
}

PXMVideoPlayViewController::PXMVideoPlayViewController(std::vector<std::string> videoNames,
                                                       std::vector<std::string> urlStrs)
    : videoNames_(std::move(videoNames)), videoPlayUrls_(std::move(urlStrs)) {
  tipViewHide_ = false;
  setShouldAutorotate(true);
  tipViewShowing_ = false;
  video360_ = false;
  flyScreen_ = false;
  userPaused_ = false;
  videoCurrentTime_ = MediaTime::zero();
  // Reads videoNames_, which the initializer list has filled by now. The resulting positions must
  // be there before startMoviePlayer, which passes them to the engine together with the URLs.
  recoverAllPlayeTime();
  recoverZoomPara();
}

PXMVideoPlayViewController::~PXMVideoPlayViewController() {
  // uninit goes first because it still needs the engine to read the position. The lens wait, the
  // delayed hides and the remote timer are ended separately, since they may be running even when
  // there is no engine to tear down.
  if (videoPlayController_) uninit();
  stopLensWait();
  cancelDelayedHides();
  if (remoteTimer_) remoteTimer_->invalidate();
}

std::weak_ptr<PXMVideoPlayViewController> PXMVideoPlayViewController::weakSelf() {
  // Needs the screen to be owned by a shared_ptr, so it cannot be used in the constructor.
  return std::static_pointer_cast<PXMVideoPlayViewController>(shared_from_this());
}

bool PXMVideoPlayViewController::guideShowed() {
  // The answer is kept because isShowed can give different answers when asked twice: its launch
  // question is answered yes once per version. loadView, layout and appearance must all see the
  // same answer. Asking also builds the guide view.
  if (!guideShowed_) guideShowed_ = guideView()->isShowed();
  return *guideShowed_;
}

// --- Views -----------------------------------------------------------------------------------

BDWVideoPlayTopView* PXMVideoPlayViewController::topView() {
  if (!topView_) {
    topView_ = BDWVideoPlayTopView::videoPlayTopView();
    if (auto image = barBackground()) topView_->setBackgroundColor(kit::Color::patternImage(image));
    // The bar is owned by this screen and keeps the block, so a strong reference here would form a
    // cycle that never frees the screen.
    kit::Weak<PXMVideoPlayViewController> weak(this);
    topView_->setBackButtonClickCallBackBlock([weak] {
      if (auto self = weak.get()) self->back();
    });
    topView_->setResetButtonClickCallBackBlock([weak] {
      if (auto self = weak.get()) self->resetZoomPara();
    });
    tipViewHide_ = false;
    setNeedsStatusBarAppearanceUpdate();
  }
  return topView_.get();
}

BDWVideoPalyBootomView* PXMVideoPlayViewController::bootomView() {
  if (!bootomView_) {
    bootomView_ = BDWVideoPalyBootomView::videoPlayBootomView();
    if (auto image = barBackground())
      bootomView_->setBackgroundColor(kit::Color::patternImage(image));
    // Reads bootomView_ directly, so the bar has to exist before this call.
    setupBarCallbacks();
  }
  return bootomView_.get();
}

PXMWaitingView* PXMVideoPlayViewController::waitingView() {
  if (!waitingView_) waitingView_ = std::make_shared<PXMWaitingView>();
  return waitingView_.get();
}

PXMGestuerControlView* PXMVideoPlayViewController::gestureControlView() {
  if (!gestureControlView_) {
    gestureControlView_ = PXMGestuerControlView::gestuerControlView();
    gestureControlView_->setBackgroundColor(kit::Color::clear());
    setupGestureCallbacks();
  }
  return gestureControlView_.get();
}

PXMLoadingCircleView* PXMVideoPlayViewController::loadingCircleView() {
  if (!loadingCircleView_) {
    loadingCircleView_ = std::make_shared<PXMLoadingCircleView>();
    // Makes stopAnimation set the view's alpha to 0; the view's own default leaves it visible.
    loadingCircleView_->setHidesWhenStopped(true);
  }
  return loadingCircleView_.get();
}

PXMPlayerErrorView* PXMVideoPlayViewController::errorView() {
  if (!errorView_) {
    errorView_ = PXMPlayerErrorView::playerErrorView();
    kit::Weak<PXMVideoPlayViewController> weak(this);
    // The confirm button takes the same way out as the back button, so the opener's blocks run
    // here too.
    errorView_->setSureBtnClickBlock([weak] {
      if (auto self = weak.get()) self->back();
    });
  }
  return errorView_.get();
}

PXMUserGuide* PXMVideoPlayViewController::guideView() {
  if (!guideView_) guideView_ = PXMUserGuide::userGuide();
  return guideView_.get();
}

void PXMVideoPlayViewController::setupBarCallbacks() {
  kit::Weak<PXMVideoPlayViewController> weak(this);
  auto* bar = bootomView_.get();
  bar->setPlayButtonClickCallBackBlock([weak](bool play) {
    auto self = weak.get();
    if (!self) return;
    if (play) {
      // userPaused_ is set before resume or pause, because both read it: resume would go back to
      // pausing while it is true, and pause shows the pause symbol only when it is true.
      self->userPaused_ = false;
      self->resume();
    } else {
      self->userPaused_ = true;
      self->pause();
    }
  });
  // A drag pauses without touching userPaused_. When it ends, resume plays on if the video was
  // playing and stays paused if the user had paused it earlier.
  bar->setSliderWillChangeValueCallBackBlock([weak](BDWVideoSlider*) {
    if (auto self = weak.get()) self->pause();
  });
  bar->setSliderDidChangeValueCallBackBlock([weak](BDWVideoSlider* slider) {
    auto self = weak.get();
    if (!self || !slider) return;
    // Turns the slider's value into a share of its range: from 0 to 200 a value of 50 gives 0.25.
    // A range of 0 gives 0 instead of a division by zero.
    const double span = slider->maximumValue() - slider->minimumValue();
    self->seekToPercent(span == 0 ? 0 : (slider->value() - slider->minimumValue()) / span);
  });
  bar->setSliderEndChangeValueCallBackBlock([weak](BDWVideoSlider*) {
    if (auto self = weak.get()) self->resume();
  });
  bar->setNormalSwitchCallBackBlock([weak](bool switchNormal) {
    // The bar reports the normal state while normalSwitch takes the distortion state, hence the
    // negation.
    if (auto self = weak.get()) self->normalSwitch(!switchNormal);
  });
  bar->setChangeModelButtonClickCallBackBlock([weak](kit::Button* button) {
    auto self = weak.get();
    if (!self || !button) return;
    button->setSelected(true);
    button->layer().borderColor = kMenuSelectedColor;
    // The button's tag holds the current video type, which picks the row marked in the menu.
    auto config = self->modelButtonConfigWithType(int(button->tag()));
    // The menu keeps both closures while it is open, so they hold the button weakly and do nothing
    // once it is gone.
    kit::Weak<kit::Button> weakButton(button);
    self->showModelViewFromView(
        button, config,
        [weakButton](int type) {
          auto* b = weakButton.get();
          if (!b) return;
          // The new label goes to both states, because the button is still selected now and
          // returns to normal when the menu closes. The tag is updated so that the next menu marks
          // the new row.
          const std::string label =
              PXM3DPlayerManager::descriptionVideoTypeStr(std::to_string(type));
          b->setTitle(label, kit::ControlState::Normal);
          b->setTitle(label, kit::ControlState::Selected);
          b->setTag(type);
        },
        [weakButton] {
          auto* b = weakButton.get();
          if (!b) return;
          b->setSelected(false);
          b->layer().borderColor = kButtonBorderGrey;
        });
  });
}

void PXMVideoPlayViewController::setupGestureCallbacks() {
  kit::Weak<PXMVideoPlayViewController> weak(this);
  auto* surface = gestureControlView_.get();
  // The first block switches the bars by their current state; the second starts the countdown that
  // hides them again.
  surface->setTapGestureBlock(
      [weak](double) {
        auto self = weak.get();
        if (!self) return;
        if (self->tipViewHide_)
          self->showBootomAndTopView();
        else
          self->hideBootomAndTopView();
      },
      [weak] {
        if (auto self = weak.get()) self->hideBootomAndTopViewDelay(kHideAfterAction);
      });
  // A horizontal slide pauses at its start, seeks by speed while it moves and resumes at its end.
  // If the engine is already playing by then, the resume is left out and just the bars' countdown
  // starts.
  surface->setLandSlideStart(
      [weak] {
        if (auto self = weak.get()) self->pause();
      },
      [weak](double speed) {
        if (auto self = weak.get()) self->seekToUseSpeed(speed);
      },
      [weak] {
        auto self = weak.get();
        if (!self) return;
        if (!self->videoPlayController_ || !self->videoPlayController_->isPlaying()) self->resume();
        self->hideBootomAndTopViewDelay(kHideAfterAction);
      });
  surface->setLeftVerticalSlideGestureBlock(
      [weak](double speed) {
        if (auto self = weak.get()) self->changeVolumeWithSpeed(speed);
      },
      [weak] {
        if (auto self = weak.get()) self->hideBootomAndTopViewDelay(kHideAfterAction);
      });
  surface->setRightVerticalSlideGestureBlock(
      [weak](double speed) {
        if (auto self = weak.get()) self->changeBrightnessWithSpeed(speed);
      },
      [weak] {
        if (auto self = weak.get()) self->hideBootomAndTopViewDelay(kHideAfterAction);
      });
  // Each report may change the zoom, but it is written to the user defaults once, when the pinch
  // ends.
  surface->setPinchScaleGestureBlock(
      [weak](double change) {
        if (auto self = weak.get()) self->setZoomParaWithScale(change);
      },
      [weak] {
        if (auto self = weak.get()) self->saveZoomPara();
      });
}

// --- Life cycle ------------------------------------------------------------------------------

void PXMVideoPlayViewController::loadView() {
  kit::ViewController::loadView();
  // These calls create the views; the addSubview calls below pass the members directly and need
  // them filled.
  waitingView();
  loadingCircleView();
  gestureControlView();
  errorView();
  topView();
  bootomView();
  // Each later one lies above the earlier ones; the engine's view goes below the waiting card.
  auto& root = *view();
  root.addSubview(waitingView_);
  root.addSubview(loadingCircleView_);
  root.addSubview(gestureControlView_);
  root.addSubview(errorView_);
  root.addSubview(topView_);
  root.addSubview(bootomView_);
}

void PXMVideoPlayViewController::viewDidLoad() {
  kit::ViewController::viewDidLoad();
  UIViewController_RQStatistics::setMobclick_name(*this, std::string(kPageName));

  auto& app = kit::Application::shared();
  // Keeps the screen from going dark during playback. uninit switches this back and ends the
  // remote control events.
  app.setIdleTimerDisabled(true);
  app.beginReceivingRemoteControlEvents();

  view()->setBackgroundColor(kit::Color::black());
  addAllObersver();
  setupUIConstraints();

  setCurrentVideoName(nameAt(0));

  // The bottom bar stays without touches until playerReady, since there is no duration to seek in
  // before that.
  bootomView()->setUserInteractionEnabled(false);
  errorView()->setHidden(true);
  // Card and spinner stay hidden behind the guide; the guide's completion shows them again before
  // it starts the engine.
  if (!guideShowed()) {
    loadingCircleView()->setHidden(true);
    waitingView()->setHidden(true);
  }
  setupVolumeView();
  // Fills the bar from the saved record, so the last position and length show before the engine
  // has loaded anything.
  recoverPlayTimeForVideoNamed(nameAt(0));
}

void PXMVideoPlayViewController::setupUIConstraints() {
  auto* root = view().get();
  using kit::LayoutConstraint;
  // All constraints are collected here and switched on together at the end. The top and height
  // constraints of the top bar and the bottom and height constraints of the bottom bar are also
  // kept as members, because showing and hiding the bars works by changing their constants.
  std::vector<std::shared_ptr<LayoutConstraint>> all;
  auto fill = [&](kit::View* v) {
    v->setTranslatesAutoresizingMaskIntoConstraints(false);
    all.push_back(v->centerXAnchor().constraintEqualToAnchor(root->centerXAnchor()));
    all.push_back(v->centerYAnchor().constraintEqualToAnchor(root->centerYAnchor()));
    all.push_back(v->widthAnchor().constraintEqualToAnchor(root->widthAnchor()));
    all.push_back(v->heightAnchor().constraintEqualToAnchor(root->heightAnchor()));
  };
  auto edges = [&](kit::View* v) {
    v->setTranslatesAutoresizingMaskIntoConstraints(false);
    all.push_back(v->leftAnchor().constraintEqualToAnchor(root->leftAnchor()));
    all.push_back(v->rightAnchor().constraintEqualToAnchor(root->rightAnchor()));
    all.push_back(v->topAnchor().constraintEqualToAnchor(root->topAnchor()));
    all.push_back(v->bottomAnchor().constraintEqualToAnchor(root->bottomAnchor()));
  };
  fill(waitingView());
  fill(loadingCircleView());
  fill(gestureControlView());

  auto* top = topView();
  top->setTranslatesAutoresizingMaskIntoConstraints(false);
  topViewTopConstraint_ = top->topAnchor().constraintEqualToAnchor(root->topAnchor(), kTopBarTop);
  topViewHeightConstraint_ = top->heightAnchor().constraintEqualToConstant(kTopBarHeight);
  all.push_back(topViewTopConstraint_);
  all.push_back(top->leftAnchor().constraintEqualToAnchor(root->leftAnchor()));
  all.push_back(top->rightAnchor().constraintEqualToAnchor(root->rightAnchor()));
  all.push_back(topViewHeightConstraint_);

  auto* bottom = bootomView();
  bottom->setTranslatesAutoresizingMaskIntoConstraints(false);
  // A constant of 0 is the visible place; hiding sets it to the bar's height, which moves the bar
  // below the lower edge.
  bootomViewBootomConstraint_ =
      bottom->bottomAnchor().constraintEqualToAnchor(root->bottomAnchor(), 0);
  bootomViewHeightConstraint_ = bottom->heightAnchor().constraintEqualToConstant(kBottomBarHeight);
  all.push_back(bootomViewBootomConstraint_);
  all.push_back(bottom->leftAnchor().constraintEqualToAnchor(root->leftAnchor()));
  all.push_back(bottom->rightAnchor().constraintEqualToAnchor(root->rightAnchor()));
  all.push_back(bootomViewHeightConstraint_);

  edges(errorView());
  if (!guideShowed()) {
    // guideShowed has built guideView_ by now. It is added after the views of loadView, so it
    // covers them, bars included.
    root->addSubview(guideView_);
    edges(guideView());
  }
  LayoutConstraint::activateConstraints(all);
}

void PXMVideoPlayViewController::viewWillAppear(bool animated) {
  kit::ViewController::viewWillAppear(animated);
  waitingView()->adjustSubviewPlace();
}

void PXMVideoPlayViewController::viewDidAppear(bool animated) {
  kit::ViewController::viewDidAppear(animated);
  // With the guide already seen, playback starts right away with the bars hidden. Otherwise the
  // engine is not created until the guide's completion runs, so nothing loads or plays behind the
  // help pictures.
  if (guideShowed()) {
    hideBootomAndTopView();
    waitingView()->show();
    startMoviePlayer();
    return;
  }
  showBootomAndTopView();
  kit::Weak<PXMVideoPlayViewController> weak(this);
  guideView()->setCompletionCallBackBlock([weak] {
    auto self = weak.get();
    if (!self) return;
    self->waitingView()->show();
    self->loadingCircleView()->setHidden(false);
    self->waitingView()->setHidden(false);
    self->startMoviePlayer();
  });
}

void PXMVideoPlayViewController::viewWillDisappear(bool animated) {
  kit::ViewController::viewWillDisappear(animated);
  // This tear-down is final: tornDown_ keeps startMoviePlayer from making another engine, so a
  // screen that appears again does not play.
  if (videoPlayController_) stopMoviePlayer();
}

void PXMVideoPlayViewController::setCurrentVideoName(const std::optional<std::string>& name) {
  // The waiting card gets a shared string that is null when there is no name, while the top bar
  // gets an empty text.
  currentNameText_ = name ? std::make_shared<const std::string>(*name) : nullptr;
  waitingView()->setVideoName(currentNameText_);
  topView()->setVideoName(name.value_or(""));
}

// --- Engine -----------------------------------------------------------------------------------

void PXMVideoPlayViewController::startMoviePlayer() {
  // Appearing again must not create a second engine beside a running one, and after the tear-down
  // the lists are empty.
  if (videoPlayController_ || tornDown_) return;
  // URLs and start positions go in as two lists; the engine's indices are later used with nameAt
  // and urlAt, so the order must be the same everywhere.
  videoPlayController_ =
      GLES2VideoController::initWithUrlStrings(videoPlayUrls_, playerTimesHistories_);
  // Without an engine no status report will ever come, so the error view is shown here, with the
  // bars visible so that the back button can be reached.
  if (!videoPlayController_) {
    errorView()->setHidden(false);
    showBootomAndTopView();
    return;
  }
  videoPlayController_->setDelegate(std::static_pointer_cast<NativePlayerDelegate>(
      std::static_pointer_cast<PXMVideoPlayViewController>(shared_from_this())));
  setupVideoPlayerInfo();
  // Comes after setupVideoPlayerInfo, so the engine has its window size, play model and distortion
  // before a status can be handled.
  addObserverForPlayer();
  addChildViewController(videoPlayController_);
  auto engineView = videoPlayController_->view();
  engineView->setFrame(view()->bounds());
  engineView->setAutoresizingMask(kit::Autoresizing::FlexibleWidth |
                                  kit::Autoresizing::FlexibleHeight);
  // Below the waiting card, and so below every overlay and both bars.
  view()->insertSubviewBelow(engineView, waitingView());
  videoPlayController_->didMoveToParentViewController(this);

  kit::Weak<PXMVideoPlayViewController> weak(this);
  videoPlayController_->playerLoadedTimeCallBackInQueue(nullptr, [weak](MediaTime time) {
    auto self = weak.get();
    if (!self || !self->videoPlayController_) return;
    const double seconds = time.seconds();
    // An unknown time is ignored; the bar keeps its last value.
    if (std::isnan(seconds)) return;
    auto* bar = self->bootomView();
    bar->setLoadedSeconds(seconds);
    const double total = self->videoPlayController_->playerItemDuration().seconds();
    // The total is only raised here: a bar at 300 moves to 301 but does not fall to 299. A NaN
    // duration compares false and changes nothing.
    if (bar->totalSeconds() < total) bar->setTotalSeconds(total);
  });
}

void PXMVideoPlayViewController::setupVideoPlayerInfo() {
  auto* engine = videoPlayController_.get();
  engine->setWindowSize(PXM3DPlayerManager::windowPixelW(), PXM3DPlayerManager::windowPixelH());
  engine->setPlayModel(playModel_);
  auto& defaults = kit::UserDefaults::standard();
  // An online video starts with distortion on, and this also overwrites the remembered switch with
  // true. Engine, overlays and bar switch are set together in each of the three cases so that they
  // agree.
  if (!flyScreen_) {
    bootomView()->setEnableNormalSwitchBtnWithSelected(true);
    engine->setDistortionFlag(true);
    setDistorition(true);
    defaults.setBool(kLastNormalSwitchKey, true);
  } else if (playModel_ != 4) {
    // A local video in a split model takes the switch as it was last left.
    const bool remembered = defaults.boolForKey(kLastNormalSwitchKey);
    bootomView()->setEnableNormalSwitchBtnWithSelected(remembered);
    engine->setDistortionFlag(remembered);
    setDistorition(remembered);
  } else {
    // The flat model has no distortion, so the switch is disabled. The remembered value is not
    // written here and is still there for the next split model.
    bootomView()->setDisableNormalSwitchBtnWithSelected(false);
    engine->setDistortionFlag(false);
    setDistorition(false);
  }
  startLensWait();
}

void PXMVideoPlayViewController::startLensWait() {
  // Ends an earlier wait first, so at most one wait belongs to the screen.
  stopLensWait();
  // The flag is shared with the worker, so it stays valid even if the screen is freed while the
  // worker still waits.
  auto cancelled = std::make_shared<std::atomic<bool>>(false);
  lensWaitCancelled_ = cancelled;
  kit::Weak<PXMVideoPlayViewController> weak(this);
  // The wait blocks its thread until lens numbers arrive or it is cancelled, so it cannot run on
  // the main thread. The worker holds the screen weakly and does not keep it alive.
  kit::dispatchGlobal([weak, cancelled] {
    auto glass = PXMChosenHeadset::waitForGlassInfo(*cancelled);
    if (!glass) return;
    // The engine is used on the main thread. The flag is tested again there, because a tear-down
    // can happen between the end of the wait and this block.
    kit::dispatchMain([weak, cancelled, glass = std::move(*glass)] {
      auto self = weak.get();
      // Nothing after tear-down: the engine is gone then.
      if (!self || cancelled->load() || !self->videoPlayController_) return;
      self->videoPlayController_->setGlassInfo(
          glass, PXM3DPlayerManager::windowFrameW(), PXM3DPlayerManager::windowFrameH(),
          PXM3DPlayerManager::eyelen(), PXM3DPlayerManager::z());
      // setupVideoPlayerInfo gives the engine no zoom, so the value read by recoverZoomPara is
      // handed over here.
      self->videoPlayController_->setZoomPara(float(self->zoomPara_));
      self->glassInfoGiven_ = true;
    });
  });
}

void PXMVideoPlayViewController::stopLensWait() {
  if (!lensWaitCancelled_) return;
  // The flag is set before the waiters are woken; a worker woken first could find it still false
  // and go back to waiting.
  lensWaitCancelled_->store(true);
  // A second call finds no flag and returns, so the destructor, uninit and the terminate notice
  // can all call this.
  lensWaitCancelled_.reset();
  PXMChosenHeadset::wakeWaiters();
}

void PXMVideoPlayViewController::addObserverForPlayer() {
  if (!videoPlayController_) return;
  kit::Weak<PXMVideoPlayViewController> weak(this);
  // The raw pointer captured below is compared with the current engine and not dereferenced, so it
  // may outlive the engine. Reports from an engine that was let go are dropped by that comparison.
  GLES2VideoController* engine = videoPlayController_.get();
  videoPlayController_->addObserver(
      GLES2VideoController::kPlayerStatusKey,
      [weak, engine](const void*, const std::string&, const kit::PropertyChange& change) {
        // Change notices can come before and after the change; those sent before carry no new
        // status to act on.
        if (change.isPrior) return;
        // The pointer form of any_cast gives null for another type, so an unexpected value is
        // skipped instead of throwing.
        const auto* value = std::any_cast<uint32_t>(&change.newValue);
        if (!value) return;
        const uint32_t status = *value;
        kit::dispatchMain([weak, engine, status] {
          auto self = weak.get();
          if (!self || self->videoPlayController_.get() != engine) return;
          // Counted on the main thread when the report is handled, so the block below can tell
          // whether a report got there before it.
          ++self->statusReportsHeard_;
          self->playerStatusChanged(status);
        });
      });
  // The observer hears of later changes only: a status the engine reached before it was added
  // is told here, unless a report of the observer came first. The media threads get there
  // while the screen sets the engine up: a missing file fails at once, and a local file can
  // be ready to play (the waiting card would then stay up, the bars never ready).
  const uint32_t reached = videoPlayController_->playerStatus();
  if (reached != GLES2VideoController::kStatusPreparing) {
    // The count is taken now and compared when the block runs. If it has changed, a report newer
    // than or equal to this status was already handled, and acting on the old one would repeat or
    // undo it.
    const uint64_t heard = statusReportsHeard_;
    kit::dispatchMain([weak, engine, reached, heard] {
      auto self = weak.get();
      if (!self || self->videoPlayController_.get() != engine ||
          self->statusReportsHeard_ != heard)
        return;
      self->playerStatusChanged(reached);
    });
  }
}

void PXMVideoPlayViewController::playerStatusChanged(uint32_t status) {
  switch (status) {
    case GLES2VideoController::kStatusPreparing:
      playerPrepare();
      break;
    case GLES2VideoController::kStatusError:
      playerError();
      break;
    case GLES2VideoController::kStatusPlaying:
      playerReady();
      break;
    case GLES2VideoController::kStatusPaused:
      // A paused engine needs no spinner, and the bar is changed only if it still shows the
      // playing state.
      loadingCircleView()->stopAnimation();
      if (bootomView()->isReady()) bootomView()->setReady(false);
      break;
    case GLES2VideoController::kStatusBuffering: {
      // A held remote seek causes buffering on every step, so the spinner is left out while its
      // timer runs. It is also left out when it is already spinning, while the waiting card covers
      // the video, and when the user has paused.
      const bool remoteSeeking = remoteTimer_ && remoteTimer_->isValid();
      if (!remoteSeeking && !loadingCircleView()->isAnimation() && !waitingView()->isShowing() &&
          !userPaused_)
        loadingCircleView()->startAnimation();
      break;
    }
    case GLES2VideoController::kStatusFinished:
      playCompletion();
      break;
    default:
      break;
  }
}

void PXMVideoPlayViewController::playerPrepare() {
  // The item about to play: the one the engine named as it switched, else its next one.
  const int64_t next =
      pendingNextIndex_ ? *pendingNextIndex_ : videoPlayController_->indexOfNextPlay();
  // Used once: a later prepare without an announced switch must ask the engine again.
  pendingNextIndex_.reset();
  const auto name = nameAt(next);
  setCurrentVideoName(name);
  waitingView()->show();
  // Sets lastPlayTime_, which the two calls below copy to the bar; it has to run first so that
  // they show the new item's position and not the previous one's.
  recoverPlayTimeForVideoNamed(name);
  bootomView()->setCurrentSeconds(double(lastPlayTime_));
  bootomView()->setReusideSeconds(double(lastPlayTime_));
}

void PXMVideoPlayViewController::playerError() {
  // The cached responses are dropped and the listeners told, so that another attempt does not
  // start from the same stored data.
  RQCache::shareCache().removeAllObjects();
  kit::NotificationCenter::defaultCenter().post(kCleanCacheNotification);
  bootomView()->setUserInteractionEnabled(false);
  // Spinner and card are both taken down, as either would otherwise go on suggesting that the
  // video is loading.
  if (loadingCircleView()->isAnimation()) loadingCircleView()->stopAnimation();
  if (waitingView()->isShowing()) waitingView()->hide();
  bootomView()->setReady(false);
  errorView()->setHidden(false);
  showBootomAndTopView();
}

void PXMVideoPlayViewController::playerReady() {
  // The card must be hidden before resume, which returns at once while the card is showing.
  if (waitingView()->isShowing()) waitingView()->hide();
  // If the user paused in the meantime, resume pauses the engine again, so becoming ready does not
  // override the user's pause.
  resume();
  if (!videoPlayController_) return;  // a handler above may have torn the screen down
  const MediaTime duration = videoPlayController_->playerItemDuration();
  bootomView()->setReusideSeconds(duration.seconds());
  // Kept for the error report, which still needs the length when the engine can no longer give it.
  videoDuration_ = duration;
  // pause removes the time observer and resume does not add it, so it is added here each time the
  // engine reports that it is playing.
  addPeriodicTimeObserver();
  bootomView()->setTotalSeconds(duration.seconds());
  bootomView()->setUserInteractionEnabled(true);
  // After a user pause the bars are given no countdown from here.
  if (!userPaused_) hideBootomAndTopViewDelay(kHideAfterReady);
  setupContinuePlayUrls();
}

void PXMVideoPlayViewController::addPeriodicTimeObserver() {
  if (!videoPlayController_) return;
  kit::Weak<PXMVideoPlayViewController> weak(this);
  // Asks for about 30 reports a second, which keep the bar's time moving.
  videoPlayController_->addPeriodicTimeObserverForInterval(
      MediaTime::make(1, 30), nullptr, [weak](MediaTime time) {
        auto self = weak.get();
        if (!self || !self->videoPlayController_) return;
        const double seconds = time.seconds();
        if (std::isnan(seconds)) return;
        // Kept as the last known position for uploadErrorReport.
        self->videoCurrentTime_ = time;
        auto* bar = self->bootomView();
        bar->setCurrentSeconds(seconds);
        const double total = self->videoPlayController_->playerItemDuration().seconds();
        if (bar->totalSeconds() < total) bar->setTotalSeconds(total);
      });
}

void PXMVideoPlayViewController::setupContinuePlayUrls() {
  // Without an engine this is 0, and then neither branch below is taken.
  const int64_t seconds =
      videoPlayController_ ? wholeSeconds(videoPlayController_->playerItemDuration()) : 0;
  auto& manager = RQContinuePlayManager::shareManager();
  // Further videos are asked for after a video of at least one second that is shorter than
  // kContinuePlayLimit; for a longer one the manager is cleaned instead.
  if (seconds >= 1 && seconds < kContinuePlayLimit) {
    kit::Weak<PXMVideoPlayViewController> weak(this);
    manager.setVideoContinuePlayUrlsCallBackBlock([weak](const RQContinuePlayModels& models) {
      auto self = weak.get();
      if (!self || !models) return;
      std::vector<std::string> names, urls;
      for (const auto& model : *models) {
        if (!model) continue;
        // Missing names and URLs are added as empty strings, so both lists keep the same length
        // and an index means the same video in each.
        names.push_back(model->video_name().value_or(""));
        urls.push_back(model->video_url().value_or(""));
      }
      auto positions = self->recoverPlayTimeWithVideoNames(names);
      // The screen's three lists grow in the order in which the engine gets the new items, so the
      // engine's indices keep matching nameAt and urlAt.
      self->videoNames_.insert(self->videoNames_.end(), names.begin(), names.end());
      self->videoPlayUrls_.insert(self->videoPlayUrls_.end(), urls.begin(), urls.end());
      self->playerTimesHistories_.insert(self->playerTimesHistories_.end(), positions.begin(),
                                         positions.end());
      if (self->videoPlayController_)
        self->videoPlayController_->addVideoWithUrlStrings(urls, positions);
    });
  } else if (seconds > kContinuePlayLimit) {
    manager.clean();
  }
}

void PXMVideoPlayViewController::playCompletion() {
  // The video was watched to its end: the opener hears of it (for the watch history) before the
  // screen closes itself.
  if (playEndBlock_) {
    // Index, URL, name and time are read before stopMoviePlayer, which clears the lists and lets
    // the engine go. The two empty values tell the opener that no next video follows.
    const int64_t index = videoPlayController_->indexOfCurrentPlay();
    playEndBlock_(urlAt(index), nameAt(index),
                  wholeSeconds(videoPlayController_->playerCurrentTime()), std::nullopt,
                  std::nullopt);
  }
  bootomView()->setUserInteractionEnabled(false);
  // Saves the position as well, since uninit calls savePlayTime. The dismissal below later reaches
  // viewWillDisappear, which finds no engine and does nothing more.
  stopMoviePlayer();
  if (loadingCircleView()->isAnimation()) loadingCircleView()->stopAnimation();
  dismissViewController(true);
}

void PXMVideoPlayViewController::nativePlayerWillPlayNextVideo(GLES2VideoController& controller) {
  // The engine moves to the next item right after this call: the indices and times are read
  // now and used on the main thread.
  const int64_t current = controller.indexOfCurrentPlay();
  const int64_t next = controller.indexOfNextPlay();
  const MediaTime time = controller.playerCurrentTime();
  const MediaTime duration = controller.playerItemDuration();
  // This call may come from an engine thread, so nothing of the screen is touched before the main
  // thread block runs.
  kit::Weak<PXMVideoPlayViewController> weak(this);
  GLES2VideoController* engine = &controller;
  kit::dispatchMain([weak, engine, current, next, time, duration] {
    auto self = weak.get();
    if (!self || self->videoPlayController_.get() != engine) return;
    // The finished item's record is written here, because savePlayTime asks the engine for its
    // current item and would by then find the next one.
    if (auto name = self->nameAt(current)) savePosition(*name, duration, time);
    // playerPrepare takes this index; asking the engine for its next item after the switch would
    // give the one after it.
    self->pendingNextIndex_ = next;
    if (self->playEndBlock_)
      self->playEndBlock_(self->urlAt(current), self->nameAt(current), wholeSeconds(time),
                          self->urlAt(next), self->nameAt(next));
  });
}

void PXMVideoPlayViewController::nativePlayerPlayCurrentVideo(
    GLES2VideoController& controller, const std::optional<kit::Error>& error) {
  // A start without an error needs no work here. With one, just the report is sent; the error view
  // comes from the engine's status.
  if (!error) return;
  kit::Weak<PXMVideoPlayViewController> weak(this);
  GLES2VideoController* engine = &controller;
  kit::dispatchMain([weak, engine, error] {
    auto self = weak.get();
    if (!self || self->videoPlayController_.get() != engine) return;
    self->uploadErrorReport(error);
  });
}

// --- Leaving ----------------------------------------------------------------------------------

void PXMVideoPlayViewController::back() {
  // Drops a pending request for further videos, so its answer does not extend lists that are about
  // to be cleared.
  RQContinuePlayManager::shareManager().clean();
  if (playEndBlock_) {
    // Without an engine, as when leaving from the guide, the first video is reported with a
    // position of 0.
    const int64_t index = videoPlayController_ ? videoPlayController_->indexOfCurrentPlay() : 0;
    const int64_t seconds =
        videoPlayController_ ? wholeSeconds(videoPlayController_->playerCurrentTime()) : 0;
    playEndBlock_(urlAt(index), nameAt(index), seconds, std::nullopt, std::nullopt);
  }
  // Comes after playEndBlock_, because it clears the names and URLs that block receives, and
  // before dismissBlock_, so the screen is already torn down when the opener removes it.
  stopMoviePlayer();
  if (dismissBlock_) dismissBlock_();
}

void PXMVideoPlayViewController::stopMoviePlayer() {
  uninit();
}

void PXMVideoPlayViewController::closeWithError(bool error) {
  if (videoPlayController_) videoPlayController_->closeWithError(error);
  // The engine reports its error status through the main queue, after the tear-down below
  // has let go of the engine, and that late report is dropped: the error state shows now.
  if (error) playerError();
  uninit();
}

void PXMVideoPlayViewController::uninit() {
  // Leaving can reach this more than once, for example from back and then from viewWillDisappear.
  // The flag is set before any other step, so a nested call also returns at once.
  if (tornDown_) return;
  tornDown_ = true;
  RQContinuePlayManager::shareManager().clean();
  // Needs the engine for index and time and the list for the name, so it has to run before both
  // are cleared.
  savePlayTime();
  videoPlayUrls_.clear();
  videoNames_.clear();
  auto& app = kit::Application::shared();
  app.endReceivingRemoteControlEvents();
  // Removes the engine's observers as well, so it must run while the engine is still held.
  removeAllObersver();
  // Releases the background worker, which would otherwise go on waiting for a headset for a screen
  // that is finished.
  stopLensWait();
  if (remoteTimer_) {
    remoteTimer_->invalidate();
    remoteTimer_.reset();
  }
  if (videoPlayController_) {
    // The engine moves into a local first. Callbacks that arrive during its own uninit then find
    // the member empty and return, and the local keeps it alive until its view is removed.
    auto engine = std::move(videoPlayController_);
    videoPlayController_.reset();
    engine->uninit();
    engine->removeFromParentViewController();
    // Asking for the view could create it, so this is done only when it was loaded.
    if (engine->isViewLoaded()) engine->view()->removeFromSuperview();
  }
  app.setIdleTimerDisabled(false);
}

// --- Positions --------------------------------------------------------------------------------

void PXMVideoPlayViewController::savePlayTime() {
  if (!videoPlayController_) return;
  // An index outside the list has no name and nothing is saved; the record is kept under the
  // video's name.
  const auto name = nameAt(videoPlayController_->indexOfCurrentPlay());
  if (!name) return;
  savePosition(*name, videoPlayController_->playerItemDuration(),
               videoPlayController_->playerCurrentTime());
}

kit::MediaTime PXMVideoPlayViewController::playTimeForVideoNamed(const std::string& name) const {
  // A timescale of 1 makes the stored number whole seconds: 95 becomes 95/1.
  return MediaTime::make(PXM3DPlayerManager::playTimeRecordForVideoNamed(name).current, 1);
}

void PXMVideoPlayViewController::recoverPlayTimeForVideoNamed(
    const std::optional<std::string>& name) {
  // Without a name the default record is used, so the bar does not keep the previous video's
  // values.
  PXM3DPlayerManager::PlayTime record;
  if (name) record = PXM3DPlayerManager::playTimeRecordForVideoNamed(*name);
  // Must run before the bar is filled, as both calls below read lastPlayTime_; it also sets the
  // card's tip.
  setLastPlayTime(record.current);
  auto* bar = bootomView();
  bar->setTotalSeconds(double(float(record.duration)));
  bar->setCurrentSeconds(double(lastPlayTime_));
  bar->setReusideSeconds(double(lastPlayTime_));
}

void PXMVideoPlayViewController::recoverAllPlayeTime() {
  playerTimesHistories_ = recoverPlayTimeWithVideoNames(videoNames_);
}

std::vector<kit::MediaTime> PXMVideoPlayViewController::recoverPlayTimeWithVideoNames(
    const std::vector<std::string>& names) const {
  std::vector<MediaTime> times;
  times.reserve(names.size());
  // Adds one entry for every name, so the result has the same length and order as the names.
  for (const auto& name : names) times.push_back(playTimeForVideoNamed(name));
  return times;
}

void PXMVideoPlayViewController::setLastPlayTime(int64_t seconds) {
  lastPlayTime_ = seconds;
  // The tip about the restored position appears from kTipSeconds upwards; below that null removes
  // it, so a tip from the previous video does not stay.
  waitingView()->setTip(seconds >= kTipSeconds ? std::make_shared<const std::string>(kRestoredTip)
                                               : nullptr);
}

std::optional<std::string> PXMVideoPlayViewController::nameAt(int64_t index) const {
  // The negative test comes first, because -1 converted to size_t would be a huge number. Callers
  // pass engine indices without checking them.
  if (index < 0 || size_t(index) >= videoNames_.size()) return std::nullopt;
  return videoNames_[size_t(index)];
}

std::optional<std::string> PXMVideoPlayViewController::urlAt(int64_t index) const {
  if (index < 0 || size_t(index) >= videoPlayUrls_.size()) return std::nullopt;
  // Goes with nameAt: the same index must give the URL and the name of the same video.
  return videoPlayUrls_[size_t(index)];
}

// --- Play models and orientation --------------------------------------------------------------

void PXMVideoPlayViewController::setPlayModel(int playModel, bool isOnlineVideo) {
  // Stores the passed model first. For an online video it is the one used; for a local video
  // setUPFlyAndLocalVideoUI replaces it with the model last saved from the menu.
  setPlayModel(playModel);
  // flyScreen_ is read later by setupVideoPlayerInfo, by the menu and by the network handler, so
  // this call belongs before the engine starts.
  flyScreen_ = !isOnlineVideo;
  if (isOnlineVideo)
    setUPNetworkVideoUI();
  else
    setUPFlyAndLocalVideoUI();
}

void PXMVideoPlayViewController::setPlayModel(int playModel) {
  playModel_ = playModel;
  // Spinner and card need the model to place their copies for the eyes. The engine is not told
  // here; callers that have one do that themselves.
  loadingCircleView()->setPlayModel(playModel);
  waitingView()->setPlayModel(playModel);
}

// Changes the stored flag and the overlays only. The engine's own flag is set next to each call,
// and leaving one out would put the overlays away from the lens centres the picture uses.
void PXMVideoPlayViewController::setDistorition(bool distorition) {
  distorition_ = distorition;
  loadingCircleView()->setDistorition(distorition);
  waitingView()->setDistorition(distorition);
}

void PXMVideoPlayViewController::setUPNetworkVideoUI() {
  auto* button = bootomView()->playModelBtn();
  if (isPanorama(playModel_)) {
    setShouldAutorotate(false);
    video360_ = true;
    // Keeps the panorama model the video came with. playModel_ changes when another row is chosen,
    // and the menu needs the original to offer the way back.
    model360_ = playModel_;
  } else {
    setShouldAutorotate(true);
    video360_ = false;
    // A flat online video has no other model to choose, so the button is disabled and loses its
    // border, leaving just the label.
    button->setEnabled(false);
    button->layer().borderColor = kit::Color::clear();
  }
  // Play models and video types are two different numberings: the engine and overlays use the
  // model, while the button's tag and the menu rows use the type.
  const int type = PXM3DPlayerManager::videoTypeFromPlaymodel(playModel_);
  button->setTag(type);
  button->setTitle(PXM3DPlayerManager::descriptionVideoType(type), kit::ControlState::Normal);
}

void PXMVideoPlayViewController::setUPFlyAndLocalVideoUI() {
  // Must come first, since the rotation rule and the button's label below depend on the model it
  // restores.
  recoverPlayModel();
  video360_ = false;
  // Rotation is allowed for models 0, 1, 2 and 4 and locked for the panoramas.
  setShouldAutorotate(playModel_ < 5 && playModel_ != 3);
  auto* button = bootomView()->playModelBtn();
  const int type = PXM3DPlayerManager::videoTypeFromPlaymodel(playModel_);
  button->setTag(type);
  button->setTitle(PXM3DPlayerManager::descriptionVideoType(type), kit::ControlState::Normal);
}

void PXMVideoPlayViewController::savePlayModel() {
  kit::UserDefaults::standard().setInteger(kLastPlayModelKey, playModel_);
}

void PXMVideoPlayViewController::recoverPlayModel() {
  // Goes through setPlayModel, so spinner and card follow the restored model too.
  setPlayModel(int(kit::UserDefaults::standard().integerForKey(kLastPlayModelKey)));
}

std::shared_ptr<BDWTipMenuViewConfig> PXMVideoPlayViewController::modelButtonConfigWithType(
    int type) {
  // While this is true hideBootomAndTopView does nothing, so the bars stay up under the open menu.
  // The menu's closing block sets it back.
  tipViewShowing_ = true;
  // The cast makes a negative type very large, so one comparison covers both ends of the range 0
  // to 10; anything outside marks 1.
  int64_t selected = unsigned(type) <= 10 ? PXM3DPlayerManager::localMenuSelectedRow(type) : 1;
  // The online menu has two rows at most, so any type other than 0 and 1 marks the second.
  if (!flyScreen_ && unsigned(type) > 1) selected = 2;
  auto config = std::make_shared<BDWTipMenuViewConfig>(
      0, kit::Size{9, 9}, kMenuBackground, kMenuLines, 1, 0, kMenuLines, 1, kit::EdgeInsets{},
      kit::EdgeInsets{}, selected);
  auto row = [](int videoType) {
    const std::string label = PXM3DPlayerManager::descriptionVideoType(videoType);
    // The type is stored as int64_t and must be read back as exactly that: any_cast to int would
    // find nothing, and the choice would fall back to type 0.
    return std::make_shared<BDWTipMenuViewCellConfig>(
        label, label, kMenuSelectedColor, kMenuNormalColor, nullptr, nullptr,
        kit::Font::systemFont(kMenuFontSize), std::any(int64_t(videoType)));
  };
  std::vector<std::shared_ptr<BDWTipMenuViewCellConfig>> rows;
  // A local video offers all types of kLocalMenuTypes, an online panorama offers type 0 and its
  // original type, and any other online video gets no rows.
  if (flyScreen_) {
    for (int videoType : kLocalMenuTypes) rows.push_back(row(videoType));
  } else if (video360_) {
    rows.push_back(row(0));
    rows.push_back(row(PXM3DPlayerManager::videoTypeFromPlaymodel(model360_)));
  }
  config->setDataSourceArray(std::move(rows));
  config->setShowWidth(kMenuWidth);
  return config;
}

void PXMVideoPlayViewController::showModelViewFromView(kit::Button* button,
                                                       std::shared_ptr<BDWTipMenuViewConfig> config,
                                                       std::function<void(int type)> selectedType,
                                                       std::function<void()> hideBlock) {
  showBootomAndTopView();
  auto weak = weakSelf();
  // Used both after a choice and when the menu is closed without one, so the flag, the countdown
  // and the button's look are restored either way.
  auto closing = [weak, hideBlock] {
    if (auto self = weak.lock()) {
      self->tipViewShowing_ = false;
      self->hideBootomAndTopViewDelay(kHideAfterReady);
    }
    if (hideBlock) hideBlock();
  };
  BDWTipMenuView::showFromView(
      button, std::move(config), false, true,
      [weak, selectedType, closing](int64_t, const std::shared_ptr<BDWTipMenuViewCellConfig>& row) {
        auto self = weak.lock();
        if (!self || !row) return;
        int type = 0;
        if (const auto* value = std::any_cast<int64_t>(&row->custumPara())) type = int(*value);
        // The row carries a video type, while the engine and this screen need the play model, so
        // it is converted once here.
        const int model = PXM3DPlayerManager::playModelWithVideoType(type);
        if (self->videoPlayController_) self->videoPlayController_->setPlayModel(model);
        self->setPlayModel(model);
        // Saved after setPlayModel, because savePlayModel writes the stored playModel_.
        self->savePlayModel();
        if (type >= 0 && type <= 5) {
          self->setShouldAutorotate(true);
        } else {
          // Rotation is locked before rotateRight, which returns without turning anything while
          // rotation is still allowed.
          self->setShouldAutorotate(false);
          self->rotateRight();
        }
        // Same rule as at the start: the flat model switches distortion off without changing the
        // remembered value, and any other model brings that value back. Going from a split model
        // to flat and back therefore keeps the user's setting.
        if (model == 4) {
          self->bootomView()->setDisableNormalSwitchBtnWithSelected(false);
          if (self->videoPlayController_) self->videoPlayController_->setDistortionFlag(false);
          self->setDistorition(false);
        } else {
          const bool remembered = kit::UserDefaults::standard().boolForKey(kLastNormalSwitchKey);
          self->bootomView()->setEnableNormalSwitchBtnWithSelected(remembered);
          if (self->videoPlayController_) self->videoPlayController_->setDistortionFlag(remembered);
          self->setDistorition(remembered);
        }
        // The button gets its new label and tag before closing takes away its selected look.
        if (selectedType) selectedType(type);
        closing();
      },
      closing);
}

void PXMVideoPlayViewController::normalSwitch(bool distortion) {
  // Without an engine the choice is still stored and given to the overlays.
  if (videoPlayController_) videoPlayController_->setDistortionFlag(distortion);
  setDistorition(distortion);
  kit::UserDefaults::standard().setBool(kLastNormalSwitchKey, distortion);
}

void PXMVideoPlayViewController::setShouldAutorotate(bool autorotate) {
  // Remembers the former value just when it really changes, so setting the same value twice does
  // not lose it.
  if (autorotate != shouldAutorotate_) lastAutoRotate_ = shouldAutorotate_;
  shouldAutorotate_ = autorotate;
}

unsigned PXMVideoPlayViewController::supportedInterfaceOrientations() const {
  // With rotation locked one landscape direction is left, the same one preferred for presentation.
  return shouldAutorotate_ ? unsigned(kit::InterfaceOrientationMask::Landscape)
                           : unsigned(kit::InterfaceOrientationMask::LandscapeRight);
}

kit::InterfaceOrientation PXMVideoPlayViewController::preferredInterfaceOrientationForPresentation()
    const {
  return kit::InterfaceOrientation::LandscapeRight;
}

kit::StatusBarStyle PXMVideoPlayViewController::preferredStatusBarStyle() const {
  return kit::StatusBarStyle::LightContent;
}

kit::StatusBarAnimation PXMVideoPlayViewController::preferredStatusBarUpdateAnimation() const {
  return kit::StatusBarAnimation::Fade;
}

void PXMVideoPlayViewController::rotateRight() {
  if (shouldAutorotate_) return;
  auto& device = kit::Device::current();
  // A device turned landscape-left shows its interface landscape-right, so this matches the
  // LandscapeRight mask although the names are opposite.
  if (device.orientation() != kit::DeviceOrientation::LandscapeLeft) {
    device.setOrientation(kit::DeviceOrientation::LandscapeLeft);
    kit::ViewController::attemptRotationToDeviceOrientation();
  }
}

// --- Controls ---------------------------------------------------------------------------------

void PXMVideoPlayViewController::resume() {
  // While the card is up the video is not ready. playerReady hides the card and then calls resume
  // itself.
  if (waitingView()->isShowing()) return;
  if (loadingCircleView()->isAnimation()) loadingCircleView()->stopAnimation();
  waitingView()->hide();
  // Fades the pause symbol even when the user's pause still holds; pause then shows it again at
  // full opacity.
  PXMPlayerPauseView::hidden();
  hideBootomAndTopViewDelay(kHideAfterAction);
  // All automatic resumes, after a seek, a return to the app or a change of audio output, come
  // through here. With userPaused_ set they end in pause, so only clearing the flag first starts
  // playback again.
  if (!userPaused_) {
    bootomView()->setReady(true);
    if (videoPlayController_) videoPlayController_->resume();
  } else {
    pause();
  }
}

void PXMVideoPlayViewController::pause() {
  if (waitingView()->isShowing()) return;
  if (videoPlayController_) {
    videoPlayController_->pause();
    // Without time reports the bar is not moved by the engine during a drag or a seek, when the
    // gesture sets its value.
    videoPlayController_->removePeriodicTimeObserver();
  }
  bootomView()->setReady(false);
  // Pauses made by a drag, a slide or the app going away show no symbol, since they are expected
  // to end by themselves.
  if (userPaused_) PXMPlayerPauseView::showInView(gestureControlView(), distorition_, playModel_);
}

void PXMVideoPlayViewController::cancelDelayedHides() {
  // A timer is invalidated before it is released, because the run loop may still hold it and would
  // fire it.
  for (auto& timer : delayedHides_) timer->invalidate();
  delayedHides_.clear();
}

void PXMVideoPlayViewController::showBootomAndTopView() {
  // A countdown started earlier would otherwise hide the bars again shortly after they appear.
  cancelDelayedHides();
  tipViewHide_ = false;
  // Stops a hide animation that is still running, so that it does not compete with the one started
  // below.
  topView()->layer().removeAllAnimations();
  bootomView()->layer().removeAllAnimations();
  setNeedsStatusBarAppearanceUpdate();
  // The flag above is already right for a screen without a view, but the constraints used below
  // exist only after the view has loaded.
  if (!isViewLoaded()) return;
  // The strong reference keeps the screen alive while the animation block is in use; it requires
  // the screen to be owned by a shared_ptr.
  auto self = std::static_pointer_cast<PXMVideoPlayViewController>(shared_from_this());
  kit::View::animate(kBarAnimation, [self] {
    self->topViewTopConstraint_->setConstant(kTopBarTop);
    self->bootomViewBootomConstraint_->setConstant(0);
    // Laying out inside the block makes the moved constraints part of the animation; done later,
    // the bars would jump.
    self->view()->layoutIfNeeded();
    self->topView_->setAlpha(1);
    self->bootomView_->setAlpha(1);
  });
}

void PXMVideoPlayViewController::hideBootomAndTopView() {
  // The menu hangs on the bottom bar's button, so the bars stay while it is open. A countdown that
  // ends meanwhile has no effect, and closing the menu starts a new one.
  if (tipViewShowing_) return;
  tipViewHide_ = true;
  topView()->layer().removeAllAnimations();
  bootomView()->layer().removeAllAnimations();
  setNeedsStatusBarAppearanceUpdate();
  if (!isViewLoaded()) return;
  auto self = std::static_pointer_cast<PXMVideoPlayViewController>(shared_from_this());
  kit::View::animate(kBarAnimation, [self] {
    // Moves the bar up by its height plus its top distance: a bar 44 high at a top of 20 goes to
    // -64, which puts its lower edge at -20.
    self->topViewTopConstraint_->setConstant(
        -(self->topViewHeightConstraint_->constant() + kTopBarTop));
    // Moves the bar down by exactly its own height, so its upper edge meets the lower edge of the
    // screen.
    self->bootomViewBootomConstraint_->setConstant(self->bootomViewHeightConstraint_->constant());
    self->view()->layoutIfNeeded();
    self->topView_->setAlpha(0);
    self->bootomView_->setAlpha(0);
  });
}

void PXMVideoPlayViewController::hideBootomAndTopViewDelay(double seconds) {
  // Timers that have fired are dropped here, so the list does not grow with every action.
  std::erase_if(delayedHides_, [](const auto& timer) { return !timer->isValid(); });
  kit::Weak<PXMVideoPlayViewController> weak(this);
  // A new request does not replace the earlier ones, so the bars hide when the first of them ends.
  // showBootomAndTopView cancels them all.
  delayedHides_.push_back(kit::Timer::scheduled(seconds, false, [weak](kit::Timer&) {
    if (auto self = weak.get()) self->hideBootomAndTopView();
  }));
}

void PXMVideoPlayViewController::seekToPercent(double percent) {
  const MediaTime duration =
      videoPlayController_ ? videoPlayController_->playerItemDuration() : MediaTime::zero();
  if (!duration.isValid()) return;
  // Works on the duration's own units: 6000 at a timescale of 600 is 10 seconds, and 0.25 gives
  // 1500/600, which is 2.5 seconds. From 1.0 upwards the target is one millisecond before the end,
  // so the seek does not land on the end itself.
  if (std::isfinite(duration.seconds())) {
    if (percent < 1.0)
      videoPlayController_->seekTo(
          MediaTime::make(int64_t(double(duration.value) * percent), duration.timescale));
    else
      videoPlayController_->seekTo(MediaTime::withSeconds(duration.seconds() - 0.001, 1000));
  }
  // A seek usually has to load, so the spinner shows at once instead of waiting for the buffering
  // status.
  if (!loadingCircleView()->isAnimation()) loadingCircleView()->startAnimation();
}

void PXMVideoPlayViewController::seekToUseSpeed(double speed) {
  if (waitingView()->isShowing()) return;
  // Serves the slide gesture, which has already paused, and the remote seek, which may still be
  // playing. The engine is paused directly, without the pause symbol and without changing
  // userPaused_.
  if (videoPlayController_ && videoPlayController_->isPlaying()) {
    videoPlayController_->pause();
    bootomView()->setReady(false);
  }
  if (tipViewHide_) showBootomAndTopView();
  auto* bar = bootomView();
  double total = bar->totalSeconds();
  // The bar may not have its total yet; the engine's duration stands in for it.
  if (total == 0 && videoPlayController_)
    total = videoPlayController_->playerItemDuration().seconds();
  // An unknown length counts as 0, so the step is 0 and NaN does not get into the bar.
  if (!std::isfinite(total)) total = 0;
  // The step is a share of the whole length, so the same speed moves twice as far in a video twice
  // as long. Negative speeds go back.
  bar->setCurrentSeconds(bar->currentSeconds() + total * kSeekSpeedFactor * speed);
  // The seek reads the time back from the bar, so engine and bar aim at the same second.
  if (videoPlayController_)
    videoPlayController_->seekTo(
        MediaTime::make(PXM3DPlayerManager::wholeSeconds(bar->currentSeconds()), 1));
}

void PXMVideoPlayViewController::setupVolumeView() {
  // The system volume is reached through kit::SystemVolume; its changes (the volume keys
  // included) come back as the system's notification.
  if (volumeObserved_) return;
  volumeObserved_ = true;
  kit::NotificationCenter::defaultCenter().addObserver(
      this, kit::kSystemVolumeDidChangeNotification, nullptr,
      [this](const kit::Notification& note) { deviceDidChangeVolume(note); });
}

void PXMVideoPlayViewController::deviceDidChangeVolume(const kit::Notification& note) {
  // Changes made by the slide are skipped, because changeVolumeWithSpeed has already shown its
  // level; without an engine no level is shown at all.
  if (!videoPlayController_ || settingVolume_) return;
  float level = 0;
  // The level may arrive as float or as double, and each has to be asked for by its exact type. If
  // neither is there it is shown as 0.
  if (const auto* value = note.info<float>(kit::kSystemVolumeParameterKey))
    level = *value;
  else if (const auto* number = note.info<double>(kit::kSystemVolumeParameterKey))
    level = float(*number);
  PXMBrightnessView::showInView(gestureControlView(),
                                distorition_ ? kVolumeKind | kSplitFlag : kVolumeKind, playModel_,
                                level);
}

void PXMVideoPlayViewController::changeVolumeWithSpeed(double speed) {
  auto& volume = kit::SystemVolume::shared();
  // Held between 0 and 1: a volume of 0.95 raised by 0.1 ends at 1.0.
  const float level = std::clamp(float(volume.volume() + speed * kLevelPerSpeed), 0.0f, 1.0f);
  // The level is drawn for two eyes only with distortion on and no waiting card over the video.
  const bool split = distorition_ && !waitingView()->isShowing();
  PXMBrightnessView::showInView(gestureControlView(),
                                split ? kVolumeKind | kSplitFlag : kVolumeKind, playModel_, level);
  if (tipViewHide_) showBootomAndTopView();
  // Applying the level posts the system's change; the slide has shown its level already.
  settingVolume_ = true;
  volume.setVolume(level);
  settingVolume_ = false;
}

void PXMVideoPlayViewController::changeBrightnessWithSpeed(double speed) {
  auto& screen = kit::Screen::main();
  // Same scale and limits as the volume slide, so equal slides on both sides change their levels
  // by equal amounts.
  const double level = std::clamp(screen.brightness() + speed * kLevelPerSpeed, 0.0, 1.0);
  const bool split = distorition_ && !waitingView()->isShowing();
  PXMBrightnessView::showInView(gestureControlView(),
                                split ? kBrightnessKind | kSplitFlag : kBrightnessKind, playModel_,
                                level);
  screen.setBrightness(level);
  if (tipViewHide_) showBootomAndTopView();
}

void PXMVideoPlayViewController::setZoomParaWithScale(double change) {
  if (!videoPlayController_) return;
  // A pinch sends many small reports, and one in every kPinchReportsPerStep is applied. The step
  // uses the change of that report alone; the ones before it are counted but not added up.
  if (++pinchCount_ < kPinchReportsPerStep) return;
  // Limited on both sides, so zoomPara_ always stays within the range that recoverZoomPara
  // accepts.
  zoomPara_ = std::max(std::min(zoomPara_ + change * kZoomPerPoint, kZoomMax), kZoomMin);
  videoPlayController_->setZoomPara(float(zoomPara_));
  // Reset only after a step was applied, so a count left by a short pinch carries over to the next
  // one.
  pinchCount_ = 0;
}

void PXMVideoPlayViewController::saveZoomPara() {
  // Rounded to float first, since recoverZoomPara reads the value back as a float and compares it
  // with float limits.
  kit::UserDefaults::standard().setDouble(kLastZoomParaKey, double(float(zoomPara_)));
}

void PXMVideoPlayViewController::recoverZoomPara() {
  const float zoom = float(kit::UserDefaults::standard().doubleForKey(kLastZoomParaKey));
  // A stored value outside the limits becomes 1.0, the neutral zoom. NaN fails both comparisons
  // and ends there too.
  zoomPara_ = zoom >= float(kZoomMin) && zoom <= float(kZoomMax) ? double(zoom) : 1.0;
}

void PXMVideoPlayViewController::resetZoomPara() {
  if (videoPlayController_) videoPlayController_->setZoomPara(1.0f);
  zoomPara_ = 1.0;
  // Written at once, as no pinch end follows a reset that would save it.
  kit::UserDefaults::standard().setDouble(kLastZoomParaKey, 1.0);
}

void PXMVideoPlayViewController::remoteControlReceivedWithEvent(const kit::Event& event) {
  if (event.type() != kit::Event::Type::RemoteControl) return;
  switch (event.subtype()) {
    case kit::EventSubtype::RemoteControlTogglePlayPause:
      // Decided by the engine's real state and not by userPaused_, so the key also restarts a
      // video that was paused by something else.
      if (videoPlayController_ && videoPlayController_->isPlaying()) {
        userPaused_ = true;
        pause();
      } else {
        userPaused_ = false;
        resume();
      }
      break;
    case kit::EventSubtype::RemoteControlNextTrack:
      if (videoPlayController_) videoPlayController_->playNext();
      break;
    case kit::EventSubtype::RemoteControlBeginSeekingBackward:
      // The video is paused for the whole backward seek; endRemoteSeek resumes it.
      pause();
      startRemoteSeek(true);
      break;
    case kit::EventSubtype::RemoteControlEndSeekingBackward:
      endSeekBackWard();
      break;
    case kit::EventSubtype::RemoteControlBeginSeekingForward:
      startRemoteSeek(false);
      break;
    case kit::EventSubtype::RemoteControlEndSeekingForward:
      endSeekForWard();
      break;
    default:
      break;
  }
}

void PXMVideoPlayViewController::startRemoteSeek(bool backward) {
  // Just one remote seek runs at a time; a new direction replaces the old timer.
  if (remoteTimer_ && remoteTimer_->isValid()) remoteTimer_->invalidate();
  kit::Weak<PXMVideoPlayViewController> weak(this);
  remoteTimer_ = kit::Timer::create(kit::clock().now() + kRemoteSeekInterval, kRemoteSeekInterval,
                                    true, [weak, backward](kit::Timer&) {
                                      auto self = weak.get();
                                      if (!self) return;
                                      if (backward)
                                        self->beginSeekBackWard();
                                      else
                                        self->beginSeekForWard();
                                    });
  // The common modes keep the timer going while the run loop is tracking touches.
  kit::RunLoop::main().addTimer(remoteTimer_, kit::RunLoopMode::Common);
  // The first step happens at once rather than after a full interval.
  remoteTimer_->fire();
}

void PXMVideoPlayViewController::beginSeekBackWard() {
  // The count grows with each tick, so a longer hold seeks faster: with a step of 0.5 the speeds
  // would be -1.5, -2 and -2.5.
  remoteSeekCount_ += kRemoteSeekStep;
  seekToUseSpeed(-1 - remoteSeekCount_);
}

void PXMVideoPlayViewController::beginSeekForWard() {
  // The same growth forwards, where the speeds are positive. Both directions share the count,
  // which endRemoteSeek sets back.
  remoteSeekCount_ += kRemoteSeekStep;
  seekToUseSpeed(1 + remoteSeekCount_);
}

void PXMVideoPlayViewController::endRemoteSeek() {
  if (remoteTimer_ && remoteTimer_->isValid()) {
    // The timer ends before resume, because the buffering status hides the spinner as long as this
    // timer is valid.
    remoteTimer_->invalidate();
    remoteTimer_.reset();
  }
  // The seek steps have paused the engine, so it normally has to be started again here.
  if (!videoPlayController_ || !videoPlayController_->isPlaying()) {
    resume();
    bootomView()->setReady(true);
  }
  // The next hold starts again at the slowest speed.
  remoteSeekCount_ = 0;
}

void PXMVideoPlayViewController::endSeekBackWard() {
  endRemoteSeek();
}

void PXMVideoPlayViewController::endSeekForWard() {
  endRemoteSeek();
}

void PXMVideoPlayViewController::keyCommand(const std::string& key) {
  if (key == kit::kKeySpace) {
    // The space key is turned into the remote's play and pause event, so both take the same path
    // and set userPaused_ alike.
    remoteControlReceivedWithEvent(kit::Event::remoteControl(
        kit::EventSubtype::RemoteControlTogglePlayPause, kit::clock().now()));
  } else if (key == kit::kKeyEscape) {
    back();
  } else {
    kit::ViewController::keyCommand(key);
  }
}

// --- App, audio and network events ------------------------------------------------------------

void PXMVideoPlayViewController::addAllObersver() {
  // All handlers are registered under this, which lets removeAllObersver take them off with one
  // call.
  auto& center = kit::NotificationCenter::defaultCenter();
  center.addObserver(this, kit::kApplicationWillResignActiveNotification, nullptr,
                     [this](const kit::Notification& note) { handleAppWillResignActive(note); });
  center.addObserver(this, kit::kApplicationDidBecomeActiveNotification, nullptr,
                     [this](const kit::Notification& note) { handleAppDidActive(note); });
  // The wait for lens numbers runs on a shared worker, which the process joins on its way out:
  // an app that ends with this screen open must not wait for a headset.
  center.addObserver(this, kit::kApplicationWillTerminateNotification, nullptr,
                     [this](const kit::Notification&) { stopLensWait(); });
  // Passing the session as the object limits these handlers to notices sent by this audio session.
  const void* session = &kit::AudioSession::sharedInstance();
  for (const char* name :
       {kit::AudioSession::kRouteChangeNotification, kit::AudioSession::kInterruptionNotification,
        kit::AudioSession::kMediaServicesWereLostNotification,
        kit::AudioSession::kMediaServicesWereResetNotification,
        kit::AudioSession::kSilenceSecondaryAudioHintNotification})
    center.addObserver(this, name, session,
                       [this](const kit::Notification& note) { outputDeviceChanged(note); });
  center.addObserver(this, kit::net::kNetworkMonitorDidChangeNotification, nullptr,
                     [this](const kit::Notification& note) { errorWithNotNetwork(note); });
}

void PXMVideoPlayViewController::removeAllObersver() {
  // The engine's observers are separate from the notification centre and can only be removed while
  // the engine exists.
  if (videoPlayController_) {
    videoPlayController_->removePeriodicTimeObserver();
    videoPlayController_->removeAllObservers();
  }
  kit::NotificationCenter::defaultCenter().removeObserver(this);
  // The volume handler was registered under the same owner and is gone now, so the flag must allow
  // setupVolumeView to add it again.
  volumeObserved_ = false;
}

void PXMVideoPlayViewController::handleAppWillResignActive(const kit::Notification&) {
  // A seek held on the remote does not go on while the app is away.
  if (remoteTimer_) {
    remoteTimer_->invalidate();
    remoteTimer_.reset();
    remoteSeekCount_ = 0;
  }
  // A video that is not playing is left as it is, and the idle timer and remote events keep their
  // state too.
  if (!videoPlayController_ || !videoPlayController_->isPlaying()) return;
  // userPaused_ stays false here, which is how handleAppDidActive can play on afterwards.
  pause();
  auto& app = kit::Application::shared();
  app.setIdleTimerDisabled(false);
  app.endReceivingRemoteControlEvents();
}

void PXMVideoPlayViewController::handleAppDidActive(const kit::Notification&) {
  if (!videoPlayController_ || videoPlayController_->isPlaying()) return;
  // If the user had paused before leaving the app, resume goes back to pausing and the video stays
  // still.
  resume();
  auto& app = kit::Application::shared();
  // Undoes what handleAppWillResignActive changed, so the screen stays awake again and the remote
  // keys work.
  app.setIdleTimerDisabled(true);
  app.beginReceivingRemoteControlEvents();
}

void PXMVideoPlayViewController::outputDeviceChanged(const kit::Notification&) {
  if (!videoPlayController_ || videoPlayController_->isPlaying()) return;
  // A change of output or an interruption can stop the engine by itself, so playback is taken up
  // again. resume may still decide to stay paused, which is why the state is asked again below.
  resume();
  // A user pause keeps the bar's paused look.
  if (videoPlayController_ && videoPlayController_->isPlaying()) bootomView()->setReady(true);
}

void PXMVideoPlayViewController::errorWithNotNetwork(const kit::Notification& note) {
  const auto* status = note.info<int64_t>(kit::net::kNetworkMonitorStatusKey);
  // A notice without a status is ignored; only status 0 is treated as a lost network.
  if (!status || *status != 0 || !videoPlayController_) return;
  // Local files, downloads and fly-screen streams do not need the network: they play on.
  if (flyScreen_) return;
  // Closes the engine but keeps holding it, so its error status still passes the check in the
  // observer and brings up the error view through playerError.
  videoPlayController_->closeWithError(true);
}

// --- Error report -----------------------------------------------------------------------------

void PXMVideoPlayViewController::uploadErrorReport(const std::optional<kit::Error>& error) {
  if (!error) return;
  try {
    // The index falls back to 0 without an engine, and the name and URL become empty if the list
    // has no such entry.
    const int64_t index = videoPlayController_ ? videoPlayController_->indexOfCurrentPlay() : 0;
    // The times are the last ones heard from the engine, because after a failure it may no longer
    // have valid ones.
    const double current = videoCurrentTime_.seconds();
    const double total = videoDuration_.seconds();
    auto account = PXMUserAccountViewModel::shareUserAccount().account();
    // Missing account fields are sent as empty texts, so the report has the same keys with and
    // without a signed-in user.
    auto field = [&](const std::optional<std::string>& value) { return value.value_or(""); };
    nlohmann::json userInfo = {
        {"UserName", account ? field(account->user_name()) : ""},
        {"UserID", account ? field(account->user_id()) : ""},
        {"UserPhone", account ? field(account->phone()) : ""},
    };
    char currentText[160];
    char totalText[160];
    // snprintf cuts the text to the buffer, so a very large time cannot write past it. Each text
    // gives the time twice, as seconds and as a clock: 3725 reads 3725.0 and 01:02:05.
    std::snprintf(currentText, sizeof currentText, "秒：%.1f \t格式化时间：%s", current,
                  clockText(current).c_str());
    std::snprintf(totalText, sizeof totalText, "秒：%.1f   \t格式化时间：%s", total,
                  clockText(total).c_str());
    nlohmann::json videoInfo = {
        {"VideoName", nameAt(index).value_or("")},
        {"VideoUrl", urlAt(index).value_or("")},
        {"CurrentSeconds", currentText},
        {"TotalSeconds", totalText},
    };
    nlohmann::json deviceInfo = nlohmann::json::object();
    for (const auto& [key, value] : UIDevice_Info::deviceInfoDict()) deviceInfo[key] = value;
    nlohmann::json report = {
        {"UserInfo", userInfo},
        {"VideoInfo", videoInfo},
        {"ErrorDes", {{"ErrorDes", errorDescription(*error)}}},
        {"DeviceInfo", deviceInfo},
        {"AppInfo", CoBaseUtils::appInfo()},
    };
    // The whole report is sent as one string inside the data field. The replace handler swaps
    // invalid UTF-8, for example in a video name, for a replacement character, where the default
    // would throw and lose the report.
    nlohmann::json params = {
        {"type", "0"},
        {"url", ""},
        {"parameters", ""},
        {"result", ""},
        {"data", report.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)},
    };
    PXMDBToNetManager::uploadErrorInfo(params, nullptr);
  } catch (const std::exception& e) {
    // The report is best effort; playback handling goes on without it.
    kit::log(kit::LogLevel::Warn, "player: error report not sent: %s", e.what());
  }
}
