#pragma once

// What the benchmarks of the player's picture share: CPU clocks, one decoded frame of a clip,
// and a GL view that draws that frame through the renderer every time it is displayed.

#include <GLES2/gl2.h>
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "kit/core/Clock.h"
#include "kit/core/RunLoop.h"
#include "kit/gl/GLContext.h"
#include "kit/gl/GLView.h"
#include "kit/media/AudioSession.h"
#include "kit/media/MediaPlayer.h"
#include "kit/media/MediaPlayerItem.h"
#include "kit/media/PixelBuffer.h"
#include "kit/media/VideoOutput.h"
#include "kit/testing/MediaClips.h"
#include "kit/testing/TempDir.h"
#include "vr/render/HeadTracking.h"
#include "vr/render/Nv12Textures.h"
#include "vr/render/PlayerRender.h"

namespace panorama_bench {

using namespace kit;
using WallClock = std::chrono::steady_clock;

inline const pxm_glass_numbers kGlass = {0.0401f,   1.0f,      1.040278f, 1.091463f, 1.153945f, 1.226389f,
                                  1.327778f, 1.431944f, 1.569056f, 1.644444f, 1.869444f, 2.116667f};

inline double processCpuMs() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// CPU time of the calling (main) thread alone, in milliseconds.
inline double threadCpuMs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

inline double ms(WallClock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// One decoded frame of a 1920x1080 clip, through the media layer.
inline std::shared_ptr<PixelBuffer> decodeOneFrame(const std::string& path) {
  AudioSession::setAudioDriver("dummy");
  auto item = MediaPlayerItem::create("file://" + path);
  auto output = VideoOutput::create();
  item->addOutput(output);
  auto player = MediaPlayer::create(item);
  std::shared_ptr<PixelBuffer> frame;
  const auto start = WallClock::now();
  player->play();
  while (!frame && ms(WallClock::now() - start) < 30000) {
    RunLoop::main().runOnce(0);
    MediaTime t = output->itemTimeForHostTime(kit::clock().now());
    if (output->hasNewPixelBufferForItemTime(t)) frame = output->copyPixelBufferForItemTime(t, nullptr);
    if (!frame) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  player->replaceCurrentItem(nullptr);
  return frame;
}

// The GL view of the player: every frame uploads the decoded picture and draws it in model 3,
// timing that part (the GL render alone) up to glFinish.
// (The engine's own view does the same work with the decoded frame of the moment.)
class PanoramaView : public GLView {
 public:
  PanoramaView(const Rect& frame, std::shared_ptr<PixelBuffer> picture)
      : GLView(frame), picture_(std::move(picture)), render_(HeadTracking::fixed(0.1f, 0.2f, 0.0f, 0.97f)) {}

  bool setUp(int model, bool distortion) {
    render_.setWindowSize(int(bounds().width() * contentScale()), int(bounds().height() * contentScale()));
    render_.setPlayModel(model);
    render_.setDistortionFlag(distortion);
    render_.setGlassInfo(kGlass, 0.104f, 0.0586f, 0.063f, -1.9f);
    if (!render_.init()) return false;
    render_.setVideoSize(picture_->width(), picture_->height());
    return true;
  }
  void tearDown() { textures_.release(); }

  double lastWallMs = 0, lastCpuMs = 0;

 protected:
  void drawGL() override {
    const double c0 = processCpuMs();
    const auto t0 = WallClock::now();
    textures_.upload({picture_->width(), picture_->height(), picture_->baseAddressOfPlane(0),
                      picture_->bytesPerRowOfPlane(0), picture_->baseAddressOfPlane(1),
                      picture_->bytesPerRowOfPlane(1)});
    render_.draw(textures_.target(), textures_.luma(), textures_.target(), textures_.chroma());
    glFinish();
    lastWallMs = ms(WallClock::now() - t0);
    lastCpuMs = processCpuMs() - c0;
  }

 private:
  std::shared_ptr<PixelBuffer> picture_;
  PlayerRender render_;
  Nv12Textures textures_;
};

// What every such benchmark needs first: the ffmpeg tool, a GL context, and one decoded frame
// of a 1920x1080 clip it makes. Null (after saying why on stderr) when one of them is missing.
inline std::shared_ptr<PixelBuffer> benchFrame(const char* tempName) {
  if (!testing::MediaClips::toolAvailable()) {
    std::fprintf(stderr, "the ffmpeg tool is needed to make the clip\n");
    return nullptr;
  }
  if (!GLContext::shared()) {
    std::fprintf(stderr, "no GL context: %s\n", GLContext::creationError().c_str());
    return nullptr;
  }
  testing::TempDir dir(tempName);
  testing::MediaClips clips(dir.path());
  testing::ClipSpec spec;
  spec.width = 1920;
  spec.height = 1080;
  spec.seconds = 1;
  const std::string clip = clips.make("pano", spec);
  auto picture = clip.empty() ? nullptr : decodeOneFrame(clip);
  if (!picture) std::fprintf(stderr, "no decoded frame (%s)\n", clips.lastError().c_str());
  return picture;
}

}  // namespace panorama_bench
