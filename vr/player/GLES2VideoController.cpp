#include "vr/player/GLES2VideoController.h"

#include <GLES2/gl2.h>
#include <GLES2/gl2ext.h>

#include <sstream>

#include "kit/core/Dispatch.h"
#include "kit/core/RunLoop.h"
#include "kit/gl/GLContext.h"
#include "kit/media/PixelBuffer.h"
#include "kit/media/VideoOutput.h"
#include "kit/ui/Screen.h"
#include "vr/player/DeviceTool.h"
#include "vr/player/EngineLog.h"
#include "vr/render/Nv12Textures.h"
#include "vr/render/Player.h"

namespace {

std::shared_ptr<PlayerManager> backEnd() {
  return PlayerManager::shareManager();
}

}  // namespace

std::shared_ptr<GLES2VideoController> GLES2VideoController::initWithUrlString(
    const std::optional<std::string>& urlString, kit::MediaTime startPos, HeadTracking tracking) {
  auto controller = std::make_shared<GLES2VideoController>();
  controller->render_ = Player::create(std::move(tracking));
  controller->setPlayerStatus(kStatusPreparing);
  controller->creatPlayer(urlString, startPos);
  return controller;
}

std::shared_ptr<GLES2VideoController> GLES2VideoController::initWithUrlStrings(
    const std::vector<std::string>& urlStrings, const std::vector<kit::MediaTime>& startPositions,
    HeadTracking tracking) {
  auto controller = std::make_shared<GLES2VideoController>();
  controller->render_ = Player::create(std::move(tracking));
  controller->setPlayerStatus(kStatusPreparing);
  controller->createPlayerWith(urlStrings, startPositions);
  return controller;
}

GLES2VideoController::GLES2VideoController() = default;

GLES2VideoController::~GLES2VideoController() {
  if (kit::isMainThread()) {
    uninit();
  } else {
    // The last reference went on a media thread: the back end lets go here, the GL objects
    // (the renderer, the textures, the view and its framebuffer) on the main thread.
    backEnd()->removePeriodicTimeObserver();
    backEnd()->releasePlayer();
    std::shared_ptr<Opengles2View> view = eglView_;
    if (isViewLoaded()) {
      if (!view) view = std::dynamic_pointer_cast<Opengles2View>(this->view());
      setView(nullptr);
    }
    eglView_.reset();
    auto render = std::shared_ptr<Player>(std::move(render_));
    auto textures = std::shared_ptr<Nv12Textures>(std::move(texCache_));
    kit::dispatchMain([render, textures, view]() mutable {
      kit::GLContext* context = kit::GLContext::shared();
      if (context) context->makeCurrent();
      if (textures) textures->release();
      if (render) render->destroy();
      if (view) view->cleanOpengles();
    });
  }
  PXM_ENGINE_LOG("GLES2VideoController dealloc");
}

// --- View ----------------------------------------------------------------------------------

void GLES2VideoController::loadView() {
  auto view = std::make_shared<Opengles2View>(kit::Screen::main().bounds());
  view->setDelegate(this);
  eglView_ = view;
  setView(view);
}

void GLES2VideoController::viewDidLoad() {
  playingNext_ = false;
  if (!eglView_ || !eglView_->context()) PXM_ENGINE_LOG("Failed to create ES context");
  setupOpengles();
}

void GLES2VideoController::setupOpengles() {
  if (!render_) return;
  if (kit::GLContext* context = kit::GLContext::shared()) context->makeCurrent();
  if (!render_->init()) {
    PXM_ENGINE_LOG("player render init error");
    return;
  }
  if (!texCache_ && eglView_ && eglView_->context()) texCache_ = std::make_unique<Nv12Textures>();
}

void GLES2VideoController::cleanOpengles() {
  kit::GLContext* context = kit::GLContext::shared();
  if (context) context->makeCurrent();
  if (texCache_) {
    texCache_->release();
    texCache_.reset();
  }
  if (render_) {
    render_->destroy();
    render_.reset();
  }
  if (eglView_) eglView_->cleanOpengles();
  cleanUpTextures();
  eglView_.reset();
}

void GLES2VideoController::cleanUpTextures() {
  // The textures keep their storage in the cache from frame to frame; the frame's hold on
  // them ends here.
  luma_ = 0;
  chroma_ = 0;
}

// --- The queue -----------------------------------------------------------------------------

void GLES2VideoController::createPlayerWith(const std::vector<std::string>& urlStrings,
                                            const std::vector<kit::MediaTime>& startPositions) {
  if (!activeDeviceAudioSession()) {
    setPlayerStatus(kStatusError);
    return;
  }
  auto manager = backEnd();
  manager->setDelegate(
      std::static_pointer_cast<PlayerManagerDelegate>(shared<GLES2VideoController>()));
  manager->addVideosWithUrlStrs(urlStrings, startPositions);
}

void GLES2VideoController::creatPlayer(const std::optional<std::string>& urlString,
                                       kit::MediaTime pos) {
  if (!activeDeviceAudioSession()) {
    setPlayerStatus(kStatusError);
    return;
  }
  auto manager = backEnd();
  manager->setDelegate(
      std::static_pointer_cast<PlayerManagerDelegate>(shared<GLES2VideoController>()));
  if (!manager->addVideoWithUrlString(urlString, pos) && !urlString)
    manager->addVideosWithUrlStrs({}, {});
}

bool GLES2VideoController::activeDeviceAudioSession() {
  return DeviceTool::activeDeviceAudioSession();
}

size_t GLES2VideoController::residueItems() const {
  return backEnd()->residueItems();
}
int64_t GLES2VideoController::indexOfCurrentPlay() const {
  return backEnd()->indexOfCurrentPlay();
}
int64_t GLES2VideoController::indexOfNextPlay() const {
  return backEnd()->indexOfNextPlay();
}

bool GLES2VideoController::addVideoWithUrlString(const std::optional<std::string>& urlString,
                                                 kit::MediaTime startPos) {
  return backEnd()->addVideoWithUrlString(urlString, startPos);
}

bool GLES2VideoController::addVideoWithUrlStrings(
    const std::vector<std::string>& urlStrings, const std::vector<kit::MediaTime>& startPositions) {
  return backEnd()->addVideosWithUrlStrs(urlStrings, startPositions);
}

void GLES2VideoController::playNext() {
  backEnd()->playNext();
}
bool GLES2VideoController::canPlayNext() const {
  return backEnd()->canPlayNext();
}

// --- Reports of the back end ---------------------------------------------------------------

void GLES2VideoController::playerManagerWillPlayNextVideo(PlayerManager&) {
  if (auto d = delegate()) d->nativePlayerWillPlayNextVideo(*this);
  playingNext_ = true;
  setPlayerStatus(kStatusPreparing);
}

void GLES2VideoController::playerManagerLoadingVideo(PlayerManager&) {
  setPlayerStatus(kStatusBuffering);
}

void GLES2VideoController::playerManagerReadyToPlay(PlayerManager&) {
  setPlayerStatus(kStatusPlaying);
}

void GLES2VideoController::playerManager(PlayerManager&, const kit::Error& currentPlayerFailedEnd) {
  PXM_ENGINE_LOG("Error Domain=%s Code=%lld \"%s\"", currentPlayerFailedEnd.domain.c_str(),
                 static_cast<long long>(currentPlayerFailedEnd.code),
                 currentPlayerFailedEnd.message.c_str());
  tellPlayed(currentPlayerFailedEnd);
}

void GLES2VideoController::playerManagerPlayEnd(PlayerManager&,
                                                const std::optional<kit::Error>& withError) {
  tellPlayed(withError);
  setPlayerStatus(withError ? kStatusError : kStatusFinished);
}

// --- Time ----------------------------------------------------------------------------------

void GLES2VideoController::addPeriodicTimeObserverForInterval(
    kit::MediaTime interval, std::function<void(kit::MediaTime)> block) {
  addPeriodicTimeObserverForInterval(interval, nullptr, std::move(block));
}

void GLES2VideoController::addPeriodicTimeObserverForInterval(
    kit::MediaTime interval, std::shared_ptr<kit::SerialQueue> queue,
    std::function<void(kit::MediaTime)> block) {
  std::weak_ptr<GLES2VideoController> weak = shared<GLES2VideoController>();
  backEnd()->addPeriodicTimeObserverForInterval(interval, std::move(queue),
                                                [weak, block](kit::MediaTime time) {
                                                  if (auto self = weak.lock()) self->periodicTick();
                                                  if (block) block(time);
                                                });
}

void GLES2VideoController::periodicTick() {
  if (!isPlaying() || playerStatus() == kStatusPlaying) return;
  const int64_t before = periodicTimeCount_.fetch_add(1);
  if (before > 5) {
    setPlayerStatus(kStatusPlaying);
    periodicTimeCount_ = 0;
  }
}

void GLES2VideoController::removePeriodicTimeObserver() {
  backEnd()->removePeriodicTimeObserver();
}

void GLES2VideoController::playerLoadedTimeCallBackInQueue(
    std::shared_ptr<kit::SerialQueue> queue, std::function<void(kit::MediaTime)> block) {
  backEnd()->playerLoadedTimeCallBackInQueue(std::move(queue), std::move(block));
}

// --- Life cycle and transport --------------------------------------------------------------

void GLES2VideoController::uninit() {
  if (uninitDone_) return;
  uninitDone_ = true;
  removePeriodicTimeObserver();
  cleanOpengles();
  auto manager = backEnd();
  // Reports that are still on their way find no delegate.
  if (manager->delegate().get() == static_cast<PlayerManagerDelegate*>(this))
    manager->setDelegate({});
  manager->releasePlayer();
}

void GLES2VideoController::closeWithError(bool error) {
  backEnd()->close();
  setPlayerStatus(error ? kStatusError : kStatusFinished);
  uninit();
}

bool GLES2VideoController::isPlaying() const {
  return backEnd()->isPlaying();
}

void GLES2VideoController::pause() {
  setPlayerStatus(kStatusPaused);
  if (isPlaying()) backEnd()->pause();
}

void GLES2VideoController::resume() {
  activeDeviceAudioSession();
  if (!isPlaying()) backEnd()->resume();
}

void GLES2VideoController::seekTo(kit::MediaTime time) {
  backEnd()->seekTo(time);
}
kit::MediaTime GLES2VideoController::playerItemDuration() const {
  return backEnd()->playerItemDuration();
}
kit::MediaTime GLES2VideoController::playerCurrentTime() const {
  return backEnd()->playerCurrentTime();
}

// --- Renderer setters ----------------------------------------------------------------------

void GLES2VideoController::setPlayModel(int32_t playModel) {
  if (!render_) return;
  PXM_ENGINE_LOG("setPlayModel === %d", playModel);
  render_->setPlayModel(playModel);
}

void GLES2VideoController::setWindowSize(int32_t w, int32_t h) {
  if (!render_) return;
  PXM_ENGINE_LOG("setWindowSize %d === %d", w, h);
  render_->setWindowSize(w, h);
}

void GLES2VideoController::setZoomPara(float zoom) {
  if (!render_) return;
  PXM_ENGINE_LOG("setZoom === %f", zoom);
  render_->setZoom(zoom);
}

void GLES2VideoController::setDistortionFlag(bool flag) {
  if (!render_) return;
  PXM_ENGINE_LOG("setDistortionFlag === %d", flag ? 1 : 0);
  render_->setDistortionFlag(flag);
}

void GLES2VideoController::setGlassInfo(const std::vector<double>& glassInfo, float wm, float hm,
                                        float eyelen, float z) {
  if (!render_ || glassInfo.size() != 12) return;
  pxm_glass_numbers glass{};
  std::ostringstream list;
  list << "(\n";
  for (size_t i = 0; i < 12; ++i) {
    glass[i] = float(glassInfo[i]);
    list << "    " << glassInfo[i] << (i + 1 < 12 ? ",\n" : "\n");
  }
  list << ")";
  PXM_ENGINE_LOG("setGlassInfo %s \n %f %f %f %f", list.str().c_str(), wm, hm, eyelen, z);
  render_->setGlassInfo(glass, wm, hm, eyelen, z);
}

// --- Status --------------------------------------------------------------------------------

uint32_t GLES2VideoController::playerStatus() const {
  std::lock_guard lock(mutex_);
  return playerStatus_;
}

void GLES2VideoController::setPlayerStatus(uint32_t status) {
  uint32_t old = 0;
  {
    std::lock_guard lock(mutex_);
    old = playerStatus_;
    playerStatus_ = status;
  }
  // Every store is reported, also an unchanged value: the screen runs its handling each time.
  kit::PropertyChange change;
  change.oldValue = old;
  change.newValue = status;
  observers()->notify(this, kPlayerStatusKey, change);
}

std::shared_ptr<NativePlayerDelegate> GLES2VideoController::delegate() const {
  std::lock_guard lock(mutex_);
  return delegate_.lock();
}

void GLES2VideoController::setDelegate(std::weak_ptr<NativePlayerDelegate> delegate) {
  std::shared_ptr<NativePlayerDelegate> told;
  std::optional<kit::Error> failure;
  {
    std::lock_guard lock(mutex_);
    delegate_ = std::move(delegate);
    told = delegate_.lock();
    if (told) failure.swap(untoldFailure_);
  }
  if (told && failure) told->nativePlayerPlayCurrentVideo(*this, failure);
}

void GLES2VideoController::tellPlayed(const std::optional<kit::Error>& error) {
  std::shared_ptr<NativePlayerDelegate> told;
  {
    std::lock_guard lock(mutex_);
    told = delegate_.lock();
    // The media threads may fail an item (a missing file fails at once) before the owner has
    // set its delegate: the failure is kept for the delegate set next.
    if (!told && error) untoldFailure_ = error;
  }
  if (told) told->nativePlayerPlayCurrentVideo(*this, error);
}

// --- The frame pump ------------------------------------------------------------------------

void GLES2VideoController::drawFrame() {
  if (!eglView_) return;
  displayCallback(eglView_->currentHostTime(), &lasthostTime_, this);
}

int GLES2VideoController::displayCallback(double hostTime, double* lastHostTime,
                                          GLES2VideoController* controller) {
  // One black refresh at every switch to the next item.
  if (controller->playingNext_.exchange(false)) {
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    ++controller->switchRefreshes_;
    return 0;
  }
  auto manager = backEnd();
  std::shared_ptr<kit::VideoOutput> output = manager->currentVideoOutput();
  const kit::MediaTime itemTime =
      output ? output->itemTimeForHostTime(hostTime) : kit::MediaTime::zero();
  if (!output || !output->hasNewPixelBufferForItemTime(itemTime)) {
    // The watchdog: an output that gave nothing for too long is re-armed and made again.
    Opengles2View* view = controller->eglView_.get();
    const double now = view ? view->currentHostTime() : hostTime;
    if (now - *lastHostTime > kStallSeconds && *lastHostTime > 0) {
      if (output)
        output->requestNotificationOfMediaDataChangeWithAdvanceInterval(kMediaDataAdvance);
      PXM_ENGINE_LOG(" currentHostTime - lastHostTime = %f", now - *lastHostTime);
      *lastHostTime = view ? view->currentHostTime() : hostTime;
      manager->resetVideoOutput();
    }
    return 0;
  }
  *lastHostTime = hostTime;
  std::shared_ptr<kit::PixelBuffer> buffer = output->copyPixelBufferForItemTime(itemTime);
  if (!buffer) return 0;
  if (!controller->texCache_) {
    PXM_ENGINE_LOG("No video texture cache");
    buffer.reset();
    controller->cleanUpTextures();
    return kNoVideoTextureCache;
  }
  controller->cleanUpTextures();
  const Nv12Frame frame{buffer->width(),
                        buffer->height(),
                        buffer->baseAddressOfPlane(0),
                        buffer->bytesPerRowOfPlane(0),
                        buffer->baseAddressOfPlane(1),
                        buffer->bytesPerRowOfPlane(1)};
  if (controller->texCache_->upload(frame)) {
    controller->luma_ = controller->texCache_->luma();
    controller->chroma_ = controller->texCache_->chroma();
  } else {
    PXM_ENGINE_LOG("Error at CVOpenGLESTextureCacheCreateTextureFromImage %d", int(glGetError()));
  }
  if (controller->render_) {
    controller->render_->setVideoSize(buffer->width(), buffer->height());
    controller->render_->draw(GL_TEXTURE_2D, controller->luma_, GL_TEXTURE_2D, controller->chroma_);
    ++controller->framesDrawn_;
  }
  return 0;
}
