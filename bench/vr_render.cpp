// Frame time of the VR renderer on this machine's GL (Mesa's software renderer here): one
// NV12 frame uploaded as its two planes and drawn in a play model into a window-sized
// framebuffer, up to glFinish. Counters: median and 90th-percentile frame, median draw alone
// (without the upload), median read-back of the window (what the GL view's present costs on
// top), and the median CPU time of a frame over all threads (which, unlike the wall time, does
// not grow when other work shares the machine). Args: play model, window (0: 1334x750, 1:
// 1920x1080), frame (0: 1920x1080, 1: 3840x1920). Model 0 runs with the lens distortion on.
// The head looks a little up and to the side; BM_Looking tilts it from the horizon up to the
// zenith, where the 360 model shows the most of the frame (its top quarter, all the way round).
//
// llvmpipe takes its thread count from LP_NUM_THREADS when the context is made, so without it
// the program runs itself twice: with 2 threads and with one per core.

#include <GLES2/gl2.h>
#include <GLES2/gl2ext.h>
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "kit/gl/GLContext.h"
#include "vr/render/HeadTracking.h"
#include "vr/render/Nv12Textures.h"
#include "vr/render/PlayerRender.h"

extern char** environ;

namespace {

const pxm_glass_numbers kGlass = {0.0401f,   1.0f,      1.040278f, 1.091463f, 1.153945f, 1.226389f,
                                  1.327778f, 1.431944f, 1.569056f, 1.644444f, 1.869444f, 2.116667f};

struct Size {
  int w, h;
};
const Size kWindows[2] = {{1334, 750}, {1920, 1080}};
const Size kFrames[2] = {{1920, 1080}, {3840, 1920}};

// A frame with some structure (so the texture sampling is not of a flat colour).
struct Frame {
  int w, h;
  std::vector<uint8_t> luma, chroma;
  Frame(int width, int height)
      : w(width), h(height), luma(size_t(w) * h), chroma(size_t(w) * (h / 2)) {
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        luma[size_t(y) * w + x] = uint8_t(16 + ((x / 64 + y / 64) % 2) * 180 + (x % 40));
    for (size_t i = 0; i < chroma.size(); ++i) chroma[i] = uint8_t(96 + (i % 64));
  }
  Nv12Frame nv12() const { return {w, h, luma.data(), w, chroma.data(), w}; }
};

// CPU time of the whole process (the renderer's threads included), in milliseconds.
double processCpuMs() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}
double percentile(std::vector<double> v, double p) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[std::min(v.size() - 1, size_t(p * double(v.size())))];
}

void runFrames(benchmark::State& state, int model, Size window, Size frameSize, HeadTracking head) {
  kit::GLContext* context = kit::GLContext::shared();
  if (!context) {
    state.SkipWithError("no GL context");
    return;
  }
  GLuint framebuffer = 0, renderbuffer = 0;
  glGenFramebuffers(1, &framebuffer);
  glGenRenderbuffers(1, &renderbuffer);
  glBindRenderbuffer(GL_RENDERBUFFER, renderbuffer);
  glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8_OES, window.w, window.h);
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, renderbuffer);

  Frame frame(frameSize.w, frameSize.h);
  Nv12Textures textures;
  textures.upload(frame.nv12());
  {
    PlayerRender render(std::move(head));
    render.setWindowSize(window.w, window.h);
    render.setPlayModel(model);
    render.setDistortionFlag(true);
    render.setGlassInfo(kGlass, 0.104f, 0.0586f, 0.063f, -1.9f);
    if (!render.init()) {
      state.SkipWithError("renderer set-up failed");
      return;
    }
    render.setVideoSize(frame.w, frame.h);
    std::vector<uint8_t> pixels(size_t(window.w) * window.h * 4);
    auto drawOnce = [&] {
      glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
      glViewport(0, 0, window.w, window.h);
      render.draw(textures.target(), textures.luma(), textures.target(), textures.chroma());
      glFinish();
    };
    for (int i = 0; i < 3; ++i) drawOnce();  // builds the quads and the warp, compiles shaders

    using Clock = std::chrono::steady_clock;
    auto ms = [](Clock::duration d) {
      return std::chrono::duration<double, std::milli>(d).count();
    };
    std::vector<double> frames, draws, readbacks, cpu;
    for (auto _ : state) {
      const double c0 = processCpuMs();
      auto t0 = Clock::now();
      textures.upload(frame.nv12());
      auto t1 = Clock::now();
      drawOnce();
      auto t2 = Clock::now();
      cpu.push_back(processCpuMs() - c0);
      glReadPixels(0, 0, window.w, window.h, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
      auto t3 = Clock::now();
      frames.push_back(ms(t2 - t0));
      draws.push_back(ms(t2 - t1));
      readbacks.push_back(ms(t3 - t2));
    }
    state.counters["frame_median_ms"] = median(frames);
    state.counters["frame_p90_ms"] = percentile(frames, 0.9);
    state.counters["draw_median_ms"] = median(draws);
    state.counters["readback_median_ms"] = median(readbacks);
    state.counters["cpu_median_ms"] = median(cpu);
    const char* threads = std::getenv("LP_NUM_THREADS");
    state.SetLabel(std::string("model ") + std::to_string(model) + ", window " +
                   std::to_string(window.w) + "x" + std::to_string(window.h) + ", frame " +
                   std::to_string(frame.w) + "x" + std::to_string(frame.h) +
                   ", LP_NUM_THREADS=" + (threads ? threads : "default"));
  }
  textures.release();
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glDeleteFramebuffers(1, &framebuffer);
  glDeleteRenderbuffers(1, &renderbuffer);
}

void BM_Frame(benchmark::State& state) {
  runFrames(state, int(state.range(0)), kWindows[state.range(1)], kFrames[state.range(2)],
            HeadTracking::fixed(0.1f, 0.2f, 0.0f, 0.97f));
}

BENCHMARK(BM_Frame)
    ->ArgNames({"model", "window", "frame"})
    ->ArgsProduct({{0, 3, 5, 4}, {0, 1}, {0, 1}})
    ->Iterations(40)
    ->Unit(benchmark::kMillisecond);

// The 360 model at 1334x750 from a 1920x1080 frame, the head tilted up by `pitch` degrees.
void BM_Looking(benchmark::State& state) {
  const double half = double(state.range(0)) * M_PI / 360.0;
  runFrames(state, 3, kWindows[0], kFrames[0],
            HeadTracking::fixed(float(std::sin(half)), 0.0f, 0.0f, float(std::cos(half))));
}

BENCHMARK(BM_Looking)
    ->ArgName("pitch")
    ->Arg(0)
    ->Arg(45)
    ->Arg(90)
    ->Iterations(40)
    ->Unit(benchmark::kMillisecond);

// Runs this program again with LP_NUM_THREADS set, passing the arguments on.
int runWithThreads(int threads, int argc, char** argv) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) env.emplace_back(*e);
  env.push_back("LP_NUM_THREADS=" + std::to_string(threads));
  std::vector<char*> envp;
  for (auto& s : env) envp.push_back(s.data());
  envp.push_back(nullptr);
  std::printf("\n=== LP_NUM_THREADS=%d ===\n", threads);
  std::fflush(stdout);
  pid_t pid = 0;
  if (posix_spawn(&pid, "/proc/self/exe", nullptr, nullptr, argv, envp.data()) != 0) return 1;
  int status = 0;
  waitpid(pid, &status, 0);
  (void)argc;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (!std::getenv("LP_NUM_THREADS")) {
    const int cores = int(std::max(1u, std::thread::hardware_concurrency()));
    int status = runWithThreads(2, argc, argv);
    if (cores != 2) status |= runWithThreads(cores, argc, argv);
    return status;
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
