// What the player's overlay costs on top of the VR picture: a landscape screen of 667x375
// points at scale 2 (1334x750 pixels) whose window holds a GL view showing a decoded 1080p
// frame in play model 3 (360 degrees), under a typical player overlay: a top bar with a title
// and three buttons, a bottom bar with a slider, two time labels and two buttons, and a
// translucent rounded HUD panel with a label.
//
// Every frame uploads the decoded frame, draws it (a: the GL render alone, up to glFinish) and
// then the host produces the whole screen frame from it (b: the GL view's display and the
// host's ScreenFrame, what the window would show; SDL's own scaling onto the window is left
// out). Printed per case: the median over the frames of a and b, wall and CPU time of the
// process (all threads), the median of b - a per frame (what the host adds) and the overhead
// (b - a) / a from the medians, and the main thread's own CPU time after the GL render (the
// host's work without llvmpipe's workers, which busy-wait between frames and make the process
// CPU time of b - a noisy; it leaves out the GPU blend's work on those workers, though). Cases: nothing but the GL picture
// changes; the current-time label changes every frame (as in a playing video). Each runs with
// the host drawing the whole screen every frame through the tree, the GL frame read back and
// drawn as a picture (what the host did before it drew incrementally), and as it does now:
// only what changed drawn, the GL frame read into the screen under the cached overlay. The
// first row is the floor, the GL frame read back with no overlay at all; the last rows
// composite on the GPU instead: the cached overlay's changed rows uploaded as a
// texture, blended over the GL framebuffer, the result read back.
//
// Run from a Release build: build/release/bench/overlay_frame [frames]. The clip is made with
// the ffmpeg tool.

#include <GLES2/gl2.h>
#include <time.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "PanoramaBench.h"
#include "kit/core/Clock.h"
#include "kit/core/RunLoop.h"
#include "kit/gl/GLContext.h"
#include "kit/gl/GLView.h"
#include "kit/host/ScreenRenderer.h"
#include "kit/render/GraphicsContext.h"
#include "kit/media/AudioSession.h"
#include "kit/media/MediaPlayer.h"
#include "kit/media/MediaPlayerItem.h"
#include "kit/media/PixelBuffer.h"
#include "kit/media/VideoOutput.h"
#include "kit/testing/MediaClips.h"
#include "kit/testing/TempDir.h"
#include "kit/ui/Button.h"
#include "kit/ui/Label.h"
#include "kit/ui/Screen.h"
#include "kit/ui/Slider.h"
#include "kit/ui/UpdateCycle.h"
#include "kit/ui/Window.h"
#include "vr/render/HeadTracking.h"
#include "vr/render/Nv12Textures.h"
#include "vr/render/PlayerRender.h"

namespace {

using namespace kit;
using namespace panorama_bench;

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}


std::shared_ptr<Label> label(const Rect& frame, const std::string& text, double size = 13) {
  auto l = make<Label>(frame);
  l->setText(text);
  l->setTextColor(Color::whiteColor());
  l->setFont(Font::systemFont(size));
  return l;
}

std::shared_ptr<Button> button(const Rect& frame, const std::string& title) {
  auto b = make<Button>(frame, ButtonType::Custom);
  b->setTitle(title);
  b->setTitleColor(Color::whiteColor());
  b->setBackgroundColor(Color(1, 1, 1, 0.15));
  b->layer().cornerRadius = 4;
  return b;
}

struct PlayerScreen {
  std::shared_ptr<Window> window = std::make_shared<Window>(Rect{0, 0, 667, 375});
  std::shared_ptr<PanoramaView> gl;
  std::shared_ptr<Label> currentTime;
  std::shared_ptr<Slider> slider;

  explicit PlayerScreen(std::shared_ptr<PixelBuffer> picture) {
    window->setBackgroundColor(Color::black());
    gl = make<PanoramaView>(Rect{0, 0, 667, 375}, std::move(picture));
    window->addSubview(gl);

    auto top = make<View>(Rect{0, 0, 667, 44});
    top->setBackgroundColor(Color(0, 0, 0, 0.5));
    top->addSubview(button({8, 7, 30, 30}, "<"));
    top->addSubview(label({46, 12, 360, 20}, "深海探险 VR 全景 · 第 3 集", 15));
    top->addSubview(button({515, 7, 44, 30}, "高清"));
    top->addSubview(button({567, 7, 44, 30}, "眼镜"));
    top->addSubview(button({619, 7, 40, 30}, "···"));
    window->addSubview(top);

    auto bottom = make<View>(Rect{0, 325, 667, 50});
    bottom->setBackgroundColor(Color(0, 0, 0, 0.5));
    bottom->addSubview(button({8, 10, 30, 30}, "▶"));
    currentTime = label({46, 15, 50, 20}, "00:00");
    bottom->addSubview(currentTime);
    slider = make<Slider>(Rect{100, 10, 400, 30});
    slider->setValue(0.3);
    bottom->addSubview(slider);
    bottom->addSubview(label({506, 15, 50, 20}, "12:34"));
    bottom->addSubview(button({567, 10, 44, 30}, "VR"));
    bottom->addSubview(button({619, 10, 40, 30}, "⤢"));
    window->addSubview(bottom);

    auto hud = make<View>(Rect{253, 150, 160, 60});
    hud->setBackgroundColor(Color(0, 0, 0, 0.6));
    hud->layer().cornerRadius = 10;
    auto text = label({10, 20, 140, 20}, "左右转动手机观看", 14);
    text->setTextAlignment(TextAlignment::Center);
    hud->addSubview(text);
    window->addSubview(hud);
    window->layoutIfNeeded();
  }
};

std::string clock2(int seconds) {
  char s[16];
  std::snprintf(s, sizeof s, "%02d:%02d", seconds / 60 % 100, seconds % 60);
  return s;
}

// The other way to composite, measured next to the host's: the overlay (drawn by the tree with
// the GL view left transparent, as the host caches it) uploaded as a texture, only its changed
// part with glTexSubImage2D, blended over the GL view's framebuffer by a textured quad, and the
// result read back once for the window (converted to the window's pixel order on the CPU, as
// GLES 2 reads RGBA only).
class GpuCompositor {
 public:
  bool init(int w, int h) {
    w_ = w;
    h_ = h;
    const char* vs =
        "attribute vec2 pos; varying vec2 uv;"
        "void main() { uv = vec2(pos.x * 0.5 + 0.5, 0.5 - pos.y * 0.5); gl_Position = vec4(pos, 0.0, 1.0); }";
    const char* fs =
        "precision mediump float; varying vec2 uv; uniform sampler2D overlay;"
        "void main() { gl_FragColor = texture2D(overlay, uv).bgra; }";
    program_ = glCreateProgram();
    for (auto [type, src] : {std::pair{GL_VERTEX_SHADER, vs}, std::pair{GL_FRAGMENT_SHADER, fs}}) {
      GLuint shader = glCreateShader(type);
      glShaderSource(shader, 1, &src, nullptr);
      glCompileShader(shader);
      glAttachShader(program_, shader);
      glDeleteShader(shader);
    }
    glBindAttribLocation(program_, 0, "pos");
    glLinkProgram(program_);
    GLint linked = 0;
    glGetProgramiv(program_, GL_LINK_STATUS, &linked);
    glGenTextures(1, &texture_);
    glBindTexture(GL_TEXTURE_2D, texture_);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    rgba_.resize(size_t(w) * h * 4);
    return linked != 0;
  }
  // Uploads rows [y0, y1) of the overlay (ARGB32, w_ pixels a row).
  void upload(const uint32_t* overlay, int y0, int y1) {
    glBindTexture(GL_TEXTURE_2D, texture_);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, y0, w_, y1 - y0, GL_RGBA, GL_UNSIGNED_BYTE, overlay + size_t(y0) * w_);
  }
  // Blends the overlay over `framebuffer` and reads the result into `out` (ARGB32, top-down).
  void composite(GLuint framebuffer, uint32_t* out) {
    static const float quad[] = {-1, -1, 1, -1, -1, 1, 1, 1};
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glViewport(0, 0, w_, h_);
    glUseProgram(program_);
    glBindTexture(GL_TEXTURE_2D, texture_);
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, quad);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    glDisableVertexAttribArray(0);
    glDisable(GL_BLEND);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glReadPixels(0, 0, w_, h_, GL_RGBA, GL_UNSIGNED_BYTE, rgba_.data());
    for (int y = 0; y < h_; ++y) {
      const uint8_t* src = rgba_.data() + size_t(h_ - 1 - y) * w_ * 4;
      uint32_t* dst = out + size_t(y) * w_;
      for (int x = 0; x < w_; ++x) {
        uint32_t p;
        std::memcpy(&p, src + size_t(x) * 4, 4);
        dst[x] = 0xFF000000u | ((p & 0xFFu) << 16) | (p & 0xFF00u) | ((p >> 16) & 0xFFu);
      }
    }
  }
  void release() {
    glDeleteTextures(1, &texture_);
    glDeleteProgram(program_);
  }

 private:
  int w_ = 0, h_ = 0;
  GLuint program_ = 0, texture_ = 0;
  std::vector<uint8_t> rgba_;
};

struct Figures {
  double glWall, glCpu, frameWall, frameCpu;
  double extraWall, extraCpu;  // median over the frames of b - a
  double hostThreadCpu;        // median main-thread CPU time of the frame after the GL render
};

// Medians of the frames' figures, and of what each frame took beyond its GL render.
Figures figures(const std::vector<double>& glWall, const std::vector<double>& glCpu,
                const std::vector<double>& frameWall, const std::vector<double>& frameCpu,
                const std::vector<double>& hostCpu) {
  std::vector<double> extraWall, extraCpu;
  for (size_t i = 0; i < glWall.size(); ++i) {
    extraWall.push_back(frameWall[i] - glWall[i]);
    extraCpu.push_back(frameCpu[i] - glCpu[i]);
  }
  return {median(glWall), median(glCpu), median(frameWall), median(frameCpu), median(extraWall), median(extraCpu),
          median(hostCpu)};
}

Figures runCase(PlayerScreen& screen, ScreenFrame& host, int frames, bool tickingTime) {
  std::vector<double> glWall, glCpu, frameWall, frameCpu, hostCpu;
  for (int i = -5; i < frames; ++i) {  // five frames to settle
    if (tickingTime) screen.currentTime->setText(clock2(i + 100));
    const double c0 = processCpuMs();
    const auto t0 = WallClock::now();
    screen.gl->display();
    const double h0 = threadCpuMs();
    if (takeLayoutDirty()) screen.window->layoutIfNeeded();
    host.render(screen.window.get(), 2);
    const double wall = ms(WallClock::now() - t0), cpu = processCpuMs() - c0, host = threadCpuMs() - h0;
    if (i < 0) continue;
    hostCpu.push_back(host);
    glWall.push_back(screen.gl->lastWallMs);
    glCpu.push_back(screen.gl->lastCpuMs);
    frameWall.push_back(wall);
    frameCpu.push_back(cpu);
  }
  return figures(glWall, glCpu, frameWall, frameCpu, hostCpu);
}

// The GPU way: the overlay drawn incrementally by the tree as the host does (the GL view left
// transparent), its changed rows uploaded, then blended and read back on the GPU.
Figures runGpuCase(PlayerScreen& screen, GpuCompositor& gpu, int frames, bool tickingTime) {
  const int w = 1334, h = 750;
  std::vector<uint32_t> overlay(size_t(w) * h), out(size_t(w) * h);
  auto draw = [&](const DisplayDirt& dirt) {
    auto ctx = GraphicsContext::forPixels(reinterpret_cast<uint8_t*>(overlay.data()), w, h, w * 4, 2);
    Rect area;
    if (dirt.everything) area = {0, 0, 667, 375};
    for (const Rect& r : dirt.rects) area = area.united(r);
    area = area.intersection({0, 0, 667, 375});
    if (area.isEmpty()) return std::pair{0, 0};
    area = {std::floor(area.x()), std::floor(area.y()), std::ceil(area.maxX()) - std::floor(area.x()),
            std::ceil(area.maxY()) - std::floor(area.y())};
    ctx->clipToRect(area);
    ctx->fillRect(area, Color::black());
    View::setExternallyComposited(screen.gl.get());
    renderScreen(*ctx, *screen.window);
    View::setExternallyComposited(nullptr);
    return std::pair{int(area.y() * 2), int(area.maxY() * 2)};
  };
  DisplayDirt all;
  all.everything = true;
  takeDisplayDirt();
  draw(all);
  gpu.upload(overlay.data(), 0, h);
  std::vector<double> glWall, glCpu, frameWall, frameCpu, hostCpu;
  for (int i = -5; i < frames; ++i) {
    if (tickingTime) screen.currentTime->setText(clock2(i + 300));
    const double c0 = processCpuMs();
    const auto t0 = WallClock::now();
    screen.gl->display();
    const double h0 = threadCpuMs();
    if (takeLayoutDirty()) screen.window->layoutIfNeeded();
    auto [y0, y1] = draw(takeDisplayDirt());
    if (y1 > y0) gpu.upload(overlay.data(), y0, y1);
    gpu.composite(screen.gl->framebuffer(), out.data());
    const double wall = ms(WallClock::now() - t0), cpu = processCpuMs() - c0, host = threadCpuMs() - h0;
    if (i < 0) continue;
    hostCpu.push_back(host);
    glWall.push_back(screen.gl->lastWallMs);
    glCpu.push_back(screen.gl->lastCpuMs);
    frameWall.push_back(wall);
    frameCpu.push_back(cpu);
  }
  return figures(glWall, glCpu, frameWall, frameCpu, hostCpu);
}

// The floor: the GL frame read back into a window-sized buffer and nothing else.
Figures runReadbackCase(PlayerScreen& screen, int frames) {
  std::vector<uint32_t> out(size_t(1334) * 750);
  std::vector<double> glWall, glCpu, frameWall, frameCpu, hostCpu;
  for (int i = -5; i < frames; ++i) {
    const double c0 = processCpuMs();
    const auto t0 = WallClock::now();
    screen.gl->display();
    const double h0 = threadCpuMs();
    screen.gl->readContent(0, 0, 1334, 750, reinterpret_cast<uint8_t*>(out.data()), 1334 * 4);
    const double wall = ms(WallClock::now() - t0), cpu = processCpuMs() - c0, host = threadCpuMs() - h0;
    if (i < 0) continue;
    hostCpu.push_back(host);
    glWall.push_back(screen.gl->lastWallMs);
    glCpu.push_back(screen.gl->lastCpuMs);
    frameWall.push_back(wall);
    frameCpu.push_back(cpu);
  }
  return figures(glWall, glCpu, frameWall, frameCpu, hostCpu);
}

void printRow(const char* name, const Figures& f) {
  std::printf("%-34s %8.2f %8.2f %8.2f %8.2f %8.2f %8.2f %9.0f%% %9.0f%% %8.2f\n", name, f.glWall, f.glCpu, f.frameWall,
              f.frameCpu, f.extraWall, f.extraCpu, 100 * f.extraWall / f.glWall, 100 * f.extraCpu / f.glCpu,
              f.hostThreadCpu);
}

}  // namespace

int main(int argc, char** argv) {
  const int frames = argc > 1 ? std::max(5, std::atoi(argv[1])) : 60;
  auto picture = benchFrame("vrv-overlay-bench");
  if (!picture) return 1;

  Screen::main().configure({375, 667}, 2);
  Screen::main().setInterfaceOrientation(InterfaceOrientation::LandscapeRight);
  PlayerScreen screen(picture);
  if (!screen.gl->setUp(3, true)) {
    std::fprintf(stderr, "renderer set-up failed\n");
    return 1;
  }
  std::printf("overlay_frame: 1334x750, 1920x1080 frame in model 3, %d frames, medians in ms\n", frames);
  std::printf("%-34s %8s %8s %8s %8s %8s %8s %10s %10s %8s\n", "case", "a wall", "a cpu", "b wall", "b cpu",
              "b-a wall", "b-a cpu", "wall +%", "cpu +%", "host thr");
  printRow("GL frame read back, no overlay", runReadbackCase(screen, frames));
  for (bool incremental : {false, true}) {
    ScreenFrame host;
    host.setIncremental(incremental);
    const std::string mode = incremental ? "incremental: " : "full redraw: ";
    printRow((mode + "overlay unchanged").c_str(), runCase(screen, host, frames, false));
    printRow((mode + "time label ticking").c_str(), runCase(screen, host, frames, true));
    if (incremental && !host.isCompositing()) std::printf("  (the GL view was not composited)\n");
  }
  GpuCompositor gpu;
  if (gpu.init(1334, 750)) {
    printRow("gpu blend: overlay unchanged", runGpuCase(screen, gpu, frames, false));
    printRow("gpu blend: time label ticking", runGpuCase(screen, gpu, frames, true));
    gpu.release();
  }
  screen.gl->tearDown();
  return 0;
}
