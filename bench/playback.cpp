// Playback throughput: for a 1920x1080 and a 3840x1920 H.264 clip (made with the ffmpeg
// tool), frames per second of
//   - the media layer decoding alone (demux, decode, NV12 frames for the outputs), next to
//     `ffmpeg -benchmark -i clip -f null -` on the same clip with the same (automatic) number
//     of decoding threads;
//   - the whole engine: decode, texture upload and rendering in play model 3 (360 degrees,
//     lens warp on) into a 1334x750 view, frame after frame as fast as they come;
// with the peak memory of each run. Every run is a child process of its own, so that its peak
// memory is its own.
//
//   playback              all clips and runs, a table at the end
//   playback --decode F   one decode-only run of clip F (a line of figures)
//   playback --pipeline F one whole-engine run of clip F

#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "kit/core/Clock.h"
#include "kit/core/RunLoop.h"
#include "kit/gl/GLContext.h"
#include "kit/media/AudioSession.h"
#include "kit/media/MediaPlayer.h"
#include "kit/media/MediaPlayerItem.h"
#include "kit/media/VideoOutput.h"
#include "kit/testing/TempDir.h"
#include "vr/player/EngineLog.h"
#include "vr/player/GLES2VideoController.h"
#include "vr/player/PlayerManager.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kRepeats = 5;

double secondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

long peakKilobytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

// Spins the main run loop until `done` (the bench may poll; tests may not).
template <class F>
bool spinUntil(F done, double timeout) {
  const auto start = Clock::now();
  while (!done()) {
    if (secondsSince(start) > timeout) return false;
    kit::RunLoop::main().runOnce(0);
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  return true;
}

std::string fileURL(const std::string& path) {
  return "file://" + std::filesystem::absolute(path).string();
}

// The media layer's decoder at full speed: a silent item played at a very high rate, whose
// frames are dropped as soon as they are decoded.
int runDecode(const std::string& path) {
  kit::AudioSession::setAudioDriver("dummy");
  auto item = kit::MediaPlayerItem::create(fileURL(path));
  auto output = kit::VideoOutput::create();
  item->addOutput(output);
  auto player = kit::MediaPlayer::create(item);
  if (!spinUntil([&] { return item->status() != kit::MediaPlayerItem::Status::Unknown; }, 30) ||
      item->status() != kit::MediaPlayerItem::Status::ReadyToPlay) {
    std::fprintf(stderr, "cannot open %s\n", path.c_str());
    return 1;
  }
  const auto start = Clock::now();
  player->setRate(1000.0f);
  spinUntil([&] { return item->decodeStatistics().videoComplete; }, 600);
  const double elapsed = secondsSince(start);
  const auto frames = item->decodeStatistics().videoFrames;
  std::printf("decode %llu %.4f %ld\n", static_cast<unsigned long long>(frames), elapsed,
              peakKilobytes());
  player->replaceCurrentItem(nullptr);
  return 0;
}

// The whole engine: every frame decoded, uploaded and drawn in model 3 into a 1334x750 view
// (read back as the view composites it), one display refresh per frame.
int runPipeline(const std::string& path) {
  pxm_engine_set_log_sink([](const std::string&) {});
  auto clock = std::make_shared<kit::ManualClock>(1000.0);
  kit::setClock(clock);
  kit::AudioSession::setAudioDriver("dummy");
  if (!kit::GLContext::shared()) {
    std::fprintf(stderr, "no GL context: %s\n", kit::GLContext::creationError().c_str());
    return 1;
  }
  auto engine = GLES2VideoController::initWithUrlStrings({fileURL(path)}, {kit::MediaTime::zero()},
                                                         HeadTracking::fixed(0, 0, 0, 1));
  engine->setWindowSize(1334, 750);
  engine->setPlayModel(3);
  engine->setDistortionFlag(true);
  engine->setGlassInfo({0.02775, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}, 0.1105f, 0.0622f, 0.062f, -1.0f);
  auto view = engine->view();
  engine->eglView()->setContentScale(1);
  view->setFrame({0, 0, 1334, 750});
  view->layoutIfNeeded();
  auto manager = PlayerManager::shareManager();
  auto item = manager->currentPlayerItem();
  if (!spinUntil([&] { return engine->playerStatus() == GLES2VideoController::kStatusPlaying; },
                 30)) {
    std::fprintf(stderr, "%s does not play\n", path.c_str());
    return 1;
  }
  const double frameDuration = 1.0 / 30;
  const auto start = Clock::now();
  uint64_t refreshes = 0;
  while (engine->playerStatus() != GLES2VideoController::kStatusFinished &&
         secondsSince(start) < 600) {
    // The next frame decoded (or the decoder done), then one refresh that shows it.
    spinUntil(
        [&] {
          auto stats = item->decodeStatistics();
          return stats.videoComplete || stats.videoFrames > engine->framesDrawn() + 1;
        },
        30);
    clock->advance(frameDuration);
    kit::RunLoop::main().drain();
    kit::MediaPlayer::waitForReports();
    ++refreshes;
  }
  const double elapsed = secondsSince(start);
  std::printf("pipeline %llu %.4f %ld\n", static_cast<unsigned long long>(engine->framesDrawn()),
              elapsed, peakKilobytes());
  engine->uninit();
  return 0;
}

struct Figures {
  double frames = 0, seconds = 0;
  long peakKB = 0;
  double fps() const { return seconds > 0 ? frames / seconds : 0; }
};

std::string run(const std::string& command) {
  std::string out;
  if (FILE* pipe = ::popen(command.c_str(), "r")) {
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    ::pclose(pipe);
  }
  return out;
}

Figures childRun(const std::string& self, const char* mode, const std::string& clip) {
  const std::string out = run("'" + self + "' " + mode + " '" + clip + "' 2>/dev/null");
  Figures f;
  const std::string key = std::string(mode + 2) + " ";
  const size_t at = out.find(key);
  unsigned long long frames = 0;
  if (at != std::string::npos && std::sscanf(out.c_str() + at + key.size(), "%llu %lf %ld", &frames,
                                             &f.seconds, &f.peakKB) == 3)
    f.frames = double(frames);
  return f;
}

// ffmpeg's own figures: the last "frame=" count and the real time of its -benchmark line.
Figures ffmpegRun(const std::string& clip) {
  const std::string out =
      run("/usr/bin/time -f 'maxrss=%M' ffmpeg -hide_banner -nostdin -benchmark -i '" + clip +
          "' -f null - 2>&1");
  Figures f;
  size_t at = out.rfind("frame=");
  if (at != std::string::npos) f.frames = std::atof(out.c_str() + at + 6);
  at = out.find("rtime=");
  if (at != std::string::npos) f.seconds = std::atof(out.c_str() + at + 6);
  at = out.find("maxrss=");
  if (at != std::string::npos) f.peakKB = std::atol(out.c_str() + at + 7);
  return f;
}

int runAll(const std::string& self) {
  if (std::system("ffmpeg -version >/dev/null 2>&1") != 0) {
    std::fprintf(stderr, "the ffmpeg tool is needed to make the clips\n");
    return 1;
  }
  kit::testing::TempDir dir("vrv-playback-bench");
  struct Clip {
    const char* name;
    const char* size;
    int seconds;
  };
  const Clip clips[] = {{"1920x1080", "1920x1080", 10}, {"3840x1920", "3840x1920", 5}};
  const unsigned cores = std::thread::hardware_concurrency();
  std::printf(
      "playback: %u cores; FFmpeg and the media layer both decode with the automatic thread count;"
      " best of %d runs each\n",
      cores, kRepeats);
  std::printf("%-10s %-26s %10s %12s %12s\n", "clip", "run", "frames", "frames/s", "peak MB");
  for (const Clip& clip : clips) {
    const std::string path = dir / (std::string(clip.name) + ".mp4");
    const std::string make = "ffmpeg -hide_banner -loglevel error -y -f lavfi -i testsrc2=size=" +
                             std::string(clip.size) + ":rate=30 -t " +
                             std::to_string(clip.seconds) +
                             " -c:v libx264 -preset veryfast -g 60 -pix_fmt yuv420p '" + path + "'";
    if (std::system(make.c_str()) != 0) {
      std::fprintf(stderr, "could not make %s\n", path.c_str());
      return 1;
    }
    // The machine is shared: each run is repeated, alternating, and the best of each kept.
    Figures reference, decode, pipeline;
    auto best = [](Figures& kept, const Figures& next) {
      if (next.fps() > kept.fps()) kept = next;
    };
    for (int i = 0; i < kRepeats; ++i) {
      best(reference, ffmpegRun(path));
      best(decode, childRun(self, "--decode", path));
      best(pipeline, childRun(self, "--pipeline", path));
    }
    auto row = [&](const char* what, const Figures& f) {
      std::printf("%-10s %-26s %10.0f %12.1f %12.1f\n", clip.name, what, f.frames, f.fps(),
                  f.peakKB / 1024.0);
    };
    row("ffmpeg -f null (decode)", reference);
    row("media layer (decode)", decode);
    row("engine (decode+draw, m3)", pipeline);
    std::printf("%-10s %-26s %36.2f\n", clip.name, "decode ratio to ffmpeg",
                reference.fps() > 0 ? decode.fps() / reference.fps() : 0);
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--decode") == 0) return runDecode(argv[2]);
  if (argc == 3 && std::strcmp(argv[1], "--pipeline") == 0) return runPipeline(argv[2]);
  if (argc != 1) {
    std::fprintf(stderr, "usage: %s [--decode CLIP | --pipeline CLIP]\n", argv[0]);
    return 2;
  }
  char self[4096] = {};
  const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
  return runAll(n > 0 ? std::string(self, size_t(n)) : std::string(argv[0]));
}
