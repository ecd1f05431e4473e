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
// After the benchmarks, the same frame (1920x1080 and 3840x1920) is drawn in the 360 model
// with the lens into a 1334x750 side-by-side window next to the ffmpeg tool's v360 filter
// making a side-by-side rectilinear view of the same size from the same picture (yuv420p
// read raw, bilinear, to the null muxer), with the same number of threads: five alternating
// pairs, each a run of 30 frames of ours and two ffmpeg runs of 5 and 105 frames (the
// difference of the two is 100 frames without ffmpeg's start-up). A table gives the minimum and
// median per-frame wall and CPU time of both. VRV_BENCH_NO_V360=1 leaves the comparison out.
// Then the floor of this machine's GL at the window's size: a pass of one colour and a pass of
// one filtered texture read a pixel, which no drawing of the picture through GL can go under.
//
// llvmpipe takes its thread count from LP_NUM_THREADS when the context is made, so without it
// the program runs itself twice: with 2 threads and with 6.

#include <GLES2/gl2.h>
#include <GLES2/gl2ext.h>
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "kit/gl/GLContext.h"
#include "vr/render/GlUtils.h"
#include "vr/render/HeadTracking.h"
#include "vr/render/Nv12Textures.h"
#include "vr/render/PlayerRender.h"

extern char** environ;

namespace {

// An RGBA framebuffer of the window's size to draw into, bound on creation, gone with it.
struct OffscreenTarget {
  GLuint framebuffer = 0, renderbuffer = 0;
  OffscreenTarget(int w, int h) {
    glGenFramebuffers(1, &framebuffer);
    glGenRenderbuffers(1, &renderbuffer);
    glBindRenderbuffer(GL_RENDERBUFFER, renderbuffer);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8_OES, w, h);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, renderbuffer);
  }
  ~OffscreenTarget() {
    glDeleteFramebuffers(1, &framebuffer);
    glDeleteRenderbuffers(1, &renderbuffer);
  }
  OffscreenTarget(const OffscreenTarget&) = delete;
  OffscreenTarget& operator=(const OffscreenTarget&) = delete;
};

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
  const OffscreenTarget target(window.w, window.h);
  const GLuint framebuffer = target.framebuffer;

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

// --- Side by side with ffmpeg's v360 ---

constexpr int kPairs = 5;
constexpr int kPairFrames = 30;     // frames per run of ours
constexpr int kFfmpegFrames = 100;  // the difference in length of ffmpeg's two runs
constexpr int kFfmpegLeadFrames = 5;

struct Cost {
  double wallMs = 0, cpuMs = 0;  // per frame
};

struct Figures {
  std::vector<double> wall, cpu;
  void add(const Cost& c) {
    wall.push_back(c.wallMs);
    cpu.push_back(c.cpuMs);
  }
  double minWall() const { return *std::min_element(wall.begin(), wall.end()); }
  double minCpu() const { return *std::min_element(cpu.begin(), cpu.end()); }
};

// The frame as planar yuv420p in a file (what ffmpeg reads raw).
std::string writeYuv420(const Frame& frame, const std::filesystem::path& path) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(frame.luma.data()), std::streamsize(frame.luma.size()));
  const size_t cw = size_t(frame.w / 2), ch = size_t(frame.h / 2);
  std::vector<char> u(cw * ch), v(cw * ch);
  for (size_t y = 0; y < ch; ++y)
    for (size_t x = 0; x < cw; ++x) {
      u[y * cw + x] = char(frame.chroma[y * size_t(frame.w) + 2 * x]);
      v[y * cw + x] = char(frame.chroma[y * size_t(frame.w) + 2 * x + 1]);
    }
  out.write(u.data(), std::streamsize(u.size()));
  out.write(v.data(), std::streamsize(v.size()));
  return out ? path.string() : std::string();
}

// One ffmpeg run over `frames` frames: its wall time and CPU time (all its threads), or a
// negative wall time when it did not run.
Cost runFfmpeg(const std::string& input, Size frame, Size window, int threads, int frames) {
  const std::string size = std::to_string(frame.w) + "x" + std::to_string(frame.h);
  const std::string t = std::to_string(threads);
  // One eye: half the window, 90 degrees vertical field like the renderer's eye camera.
  const double eyeAspect = double(window.w / 2) / double(window.h);
  const double hFov = 2 * std::atan(eyeAspect) * 180 / M_PI;
  const std::string filter =
      "v360=input=e:output=flat:out_stereo=sbs:interp=line:w=" + std::to_string(window.w / 2) +
      ":h=" + std::to_string(window.h) + ":v_fov=90:h_fov=" + std::to_string(hFov);
  std::vector<std::string> args = {"ffmpeg",
                                   "-nostdin",
                                   "-hide_banner",
                                   "-loglevel",
                                   "error",
                                   "-threads",
                                   t,
                                   "-filter_threads",
                                   t,
                                   "-f",
                                   "rawvideo",
                                   "-pix_fmt",
                                   "yuv420p",
                                   "-s",
                                   size,
                                   "-stream_loop",
                                   "-1",
                                   "-i",
                                   input,
                                   "-vf",
                                   filter,
                                   "-frames:v",
                                   std::to_string(frames),
                                   "-f",
                                   "null",
                                   "-"};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, "ffmpeg", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return {-1, 0};
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  const double wall =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return {-1, 0};
  auto ms = [](const timeval& tv) { return double(tv.tv_sec) * 1e3 + double(tv.tv_usec) / 1e3; };
  return {wall, ms(usage.ru_utime) + ms(usage.ru_stime)};
}

void printRow(const char* who, const Figures& f) {
  std::printf("  %-10s wall %7.2f / %7.2f ms   CPU %7.2f / %7.2f ms\n", who, f.minWall(),
              median(f.wall), f.minCpu(), median(f.cpu));
}

// The comparison for one frame size at the thread count of this process.
bool compareWithV360(Size frameSize, const std::filesystem::path& folder) {
  const Size window = kWindows[0];
  const int threads = std::atoi(std::getenv("LP_NUM_THREADS"));
  Frame frame(frameSize.w, frameSize.h);
  const std::string input =
      writeYuv420(frame, folder / ("frame-" + std::to_string(frame.w) + ".yuv"));
  if (input.empty()) return false;

  const OffscreenTarget target(window.w, window.h);
  const GLuint framebuffer = target.framebuffer;
  Figures ours, theirs;
  bool ok = true;
  {
    Nv12Textures textures;
    textures.upload(frame.nv12());
    PlayerRender render(HeadTracking::fixed(0.1f, 0.2f, 0.0f, 0.97f));
    render.setWindowSize(window.w, window.h);
    render.setPlayModel(PlayerRender::k360);
    render.setDistortionFlag(true);
    render.setGlassInfo(kGlass, 0.104f, 0.0586f, 0.063f, -1.9f);
    ok = render.init();
    render.setVideoSize(frame.w, frame.h);
    auto drawOnce = [&] {
      textures.upload(frame.nv12());
      glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
      glViewport(0, 0, window.w, window.h);
      render.draw(textures.target(), textures.luma(), textures.target(), textures.chroma());
      glFinish();
    };
    for (int i = 0; ok && i < 3; ++i) drawOnce();
    for (int pair = 0; ok && pair < kPairs; ++pair) {
      const double c0 = processCpuMs();
      const auto t0 = std::chrono::steady_clock::now();
      for (int i = 0; i < kPairFrames; ++i) drawOnce();
      const double wall =
          std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
      ours.add({wall / kPairFrames, (processCpuMs() - c0) / kPairFrames});

      const Cost shortRun = runFfmpeg(input, frameSize, window, threads, kFfmpegLeadFrames);
      const Cost longRun =
          runFfmpeg(input, frameSize, window, threads, kFfmpegLeadFrames + kFfmpegFrames);
      if (shortRun.wallMs < 0 || longRun.wallMs < 0) {
        std::printf("ffmpeg with v360 did not run\n");
        ok = false;
        break;
      }
      theirs.add({(longRun.wallMs - shortRun.wallMs) / kFfmpegFrames,
                  (longRun.cpuMs - shortRun.cpuMs) / kFfmpegFrames});
    }
    textures.release();
  }
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  if (!ok) return false;
  std::printf("\n%dx%d -> %dx%d side by side, %d threads (min / median per frame):\n", frame.w,
              frame.h, window.w, window.h, threads);
  printRow("ours", ours);
  printRow("v360", theirs);
  std::printf("  ours / v360: wall %.2fx, CPU %.2fx (medians)\n",
              median(ours.wall) / median(theirs.wall), median(ours.cpu) / median(theirs.cpu));
  return true;
}

// What any GL drawing of the window costs here, whatever the renderer: one pass over the
// whole window with one colour, and with one linearly filtered read of an eye-sized RGB
// texture a pixel (the cheapest pass that resamples a picture; the lens warp needs three reads
// a pixel, the frame reaches it through two earlier passes). Five runs of 30 passes, each
// ending at glFinish.
bool printGlFloor() {
  const Size window = kWindows[0];
  const int threads = std::atoi(std::getenv("LP_NUM_THREADS"));
  const char* vertex =
      "attribute vec2 a_position; varying highp vec2 v_uv;"
      "void main() { v_uv = a_position * 0.5 + 0.5; gl_Position = vec4(a_position, 0.0, 1.0); }";
  const char* fill = "precision mediump float; void main() { gl_FragColor = vec4(0.2, 0.4, 0.6, 1.0); }";
  const char* read =
      "precision highp float; uniform sampler2D t; varying highp vec2 v_uv;"
      "void main() { gl_FragColor = texture2D(t, v_uv * 0.9 + 0.05); }";
  const OffscreenTarget target(window.w, window.h);
  glViewport(0, 0, window.w, window.h);
  const int eyeW = window.w / 2, eyeH = window.h;
  std::vector<uint8_t> texels(size_t(eyeW) * eyeH * 3);
  for (size_t i = 0; i < texels.size(); ++i) texels[i] = uint8_t((i * 2654435761u) >> 24);
  GLuint texture = 0;
  glGenTextures(1, &texture);
  glBindTexture(GL_TEXTURE_2D, texture);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, eyeW, eyeH, 0, GL_RGB, GL_UNSIGNED_BYTE, texels.data());
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  const float corners[8] = {-1, -1, 1, -1, -1, 1, 1, 1};
  GLuint buffer = 0;
  glGenBuffers(1, &buffer);
  glBindBuffer(GL_ARRAY_BUFFER, buffer);
  glBufferData(GL_ARRAY_BUFFER, sizeof corners, corners, GL_STATIC_DRAW);
  std::printf("\nGL floor, %dx%d window, %d threads (min / median per pass):\n", window.w, window.h,
              threads);
  bool ok = true;
  for (const auto& [name, fragment] : {std::pair{"one colour", fill}, std::pair{"one read", read}}) {
    const GLuint vs = loadShader(GL_VERTEX_SHADER, vertex), fs = loadShader(GL_FRAGMENT_SHADER, fragment);
    const GLuint program = vs && fs ? createProgram(vs, fs) : 0;
    if (!program) {
      ok = false;
      break;
    }
    glUseProgram(program);
    const GLint position = glGetAttribLocation(program, "a_position");
    glVertexAttribPointer(GLuint(position), 2, GL_FLOAT, GL_FALSE, 0, nullptr);
    glEnableVertexAttribArray(GLuint(position));
    auto pass = [] {
      glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
      glFinish();
    };
    for (int i = 0; i < 3; ++i) pass();
    Figures figures;
    for (int run = 0; run < kPairs; ++run) {
      const double c0 = processCpuMs();
      const auto t0 = std::chrono::steady_clock::now();
      for (int i = 0; i < kPairFrames; ++i) pass();
      const double wall =
          std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
      figures.add({wall / kPairFrames, (processCpuMs() - c0) / kPairFrames});
    }
    printRow(name, figures);
    glDisableVertexAttribArray(GLuint(position));
    glUseProgram(0);
    glDeleteProgram(program);
    glDeleteShader(vs);
    glDeleteShader(fs);
  }
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  glDeleteBuffers(1, &buffer);
  glDeleteTextures(1, &texture);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  return ok;
}

int compareAll() {
  if (!kit::GLContext::shared()) return 1;
  char pattern[] = "/tmp/vr_render-XXXXXX";
  const char* made = mkdtemp(pattern);
  if (!made) return 1;
  const std::filesystem::path folder(made);
  int status = 0;
  for (const Size& frame : kFrames)
    if (!compareWithV360(frame, folder)) status = 1;
  if (!printGlFloor()) status = 1;
  std::filesystem::remove_all(folder);
  std::fflush(stdout);
  return status;
}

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
    int status = runWithThreads(2, argc, argv);
    status |= runWithThreads(6, argc, argv);
    return status;
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  const char* skip = std::getenv("VRV_BENCH_NO_V360");
  return (skip && std::string(skip) == "1") ? 0 : compareAll();
}
