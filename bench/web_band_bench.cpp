// Scrolling a web view as high as its document (a page headed by it, in a scroll view), in real
// time in a 375x667 window, each figure printed beside its reference:
//   background  a 200,000 px page scrolled at 3,500 pt/s (and 1,860 and 960) for 5 s: the share of
//               the view on screen that shows the page's background, where no band is drawn yet,
//               on average (reference: at most 10 %), and the share of frames where it is more
//               than half; the bands drawn a second; first the share at rest at the page's top, the
//               first band drawn (0 %: the measure sees the page where it is drawn);
//   cpu         the CPU a second of scrolling of the engine's web process and of the app, for the
//               200,000 px page (drawn a band at a time; reference: a minimal WPE program
//               scrolling the same page at the same speed, web_band_reference, at most 1.5 times
//               its web process's) and a 3,000 px one (drawn whole, as the build before the bands
//               drew every page: the reference of its own figure);
//   memory      the app's resident memory after each of 6 rounds that open a 60,000 px page in a
//               new view, scroll it to its end and close it (reference: flat after the first
//               rounds, within 1 MB a round).
// Run from a Release build: build/release/bench/web_band_bench [background|cpu|memory|all].

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "kit/core/RunLoop.h"
#include "kit/render/Image.h"
#include "kit/testing/Snapshot.h"
#include "kit/ui/ScrollView.h"
#include "kit/ui/Window.h"
#include "kit/web/WebView.h"

namespace {

using namespace kit;

double now() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// CPU seconds of a process (user and system), from /proc/PID/stat; 0 when unreadable.
double cpuOf(int pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return 0;
  const size_t close = line.rfind(')');
  if (close == std::string::npos) return 0;
  std::istringstream rest(line.substr(close + 2));
  std::string field;
  unsigned long long utime = 0, stime = 0;
  for (int i = 3; i <= 15 && rest >> field; ++i) {
    if (i == 14) utime = std::stoull(field);
    if (i == 15) stime = std::stoull(field);
  }
  return double(utime + stime) / double(sysconf(_SC_CLK_TCK));
}

double residentMB() {
  std::ifstream statm("/proc/self/statm");
  long pages = 0, resident = 0;
  statm >> pages >> resident;
  return double(resident) * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

class Finish : public Object, public WebViewDelegate {
 public:
  int finished = 0;
  int failed = 0;
  void didFinishLoad(WebView*) override { ++finished; }
  void didFailLoad(WebView*, const Error&) override { ++failed; }
};

// A page of `height` px in blocks of 100 px, none of them of the page's white background.
std::string longPage(long height) {
  return "<style>body{margin:0;background:#fff}div{height:100px}</style><body><script>for(var i=0;i<" +
         std::to_string(height / 100) +
         ";i++){var d=document.createElement('div');d.style.background='rgb('+(i*37%200)+','+(i*91%200)+',255)';"
         "document.body.appendChild(d);}</script></body>";
}

struct Scene {
  std::shared_ptr<Window> window;
  std::shared_ptr<ScrollView> scroller;
  std::shared_ptr<WebView> web;
  Finish finish;
};

// Turns the run loop until `done` or `seconds` have passed.
bool turnUntil(const std::function<bool()>& done, double seconds) {
  const double until = now() + seconds;
  while (!done()) {
    if (now() > until) return false;
    RunLoop::main().runOnce(0.005);
  }
  return true;
}

// A view as high as a page of `height` px, loaded, in a scroll view at its top.
std::unique_ptr<Scene> open(long height) {
  auto scene = std::make_unique<Scene>();
  scene->window = std::make_shared<Window>(Rect{0, 0, 375, 667});
  scene->window->makeKeyAndVisible();
  scene->scroller = std::make_shared<ScrollView>(scene->window->bounds());
  scene->window->addSubview(scene->scroller);
  scene->web = std::make_shared<WebView>(scene->window->bounds());
  scene->scroller->addSubview(scene->web);
  scene->web->setDelegate(&scene->finish);
  scene->web->loadHTMLString(longPage(height), "http://bench.invalid/");
  if (!turnUntil([&] { return scene->finish.finished > 0 || scene->finish.failed > 0; }, 60) ||
      scene->finish.failed) {
    std::fprintf(stderr, "the page did not load\n");
    std::exit(1);
  }
  scene->web->setFrame({0, 0, 375, double(height)});
  scene->scroller->setContentSize({375, double(height)});
  testing::renderSnapshot(*scene->window, 1);
  // The first band drawn, the page at rest.
  turnUntil([&] { return scene->web->frameCount() > 0; }, 60);
  turnUntil([] { return false; }, 1.0);
  return scene;
}

struct Scrolled {
  double seconds = 0;
  double backgroundShare = 0;   // on average over the frames
  double halfBlankFrames = 0;   // the share of frames more than half background
  double frames = 0;            // drawn by the app a second
  double pictures = 0;          // the engine's pictures a second
  double engineCpu = 0;         // CPU seconds a second of scrolling
  double appCpu = 0;
};

double appCpu() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Scrolls the scene down at `speed` pt/s for `seconds` (from its top, back up at its end), drawing
// the window at 60 frames a second, and measures the background shown.
// The share of the view on screen that shows no part of the page (its background, or nothing).
double backgroundShown(Scene& scene) {
  auto shot = testing::renderSnapshot(*scene.window, 1);
  int rows = 0, background = 0;
  for (double y = 2; y < 667; y += 6, ++rows) {
    const Color c = testing::pixelAt(*shot, {187, y});
    // The blocks are blue-heavy, none of them white: anything else is no part of the page.
    if (!(c.b > 0.97 && c.r < 0.8 && c.g < 0.8)) ++background;
  }
  return double(background) / rows;
}

Scrolled scroll(Scene& scene, double speed, double seconds) {
  Scrolled out;
  const double height = scene.web->bounds().height();
  const double range = height - 667;
  const int pid = scene.web->webProcessId();
  const double engineBefore = cpuOf(pid), appBefore = appCpu();
  const uint64_t picturesBefore = scene.web->frameCount();
  const double start = now();
  int frames = 0, halfBlank = 0;
  double backgroundSum = 0;
  for (double t = 0; t < seconds; t = now() - start) {
    double offset = std::fmod(speed * t, 2 * range);
    if (offset > range) offset = 2 * range - offset;
    scene.scroller->setContentOffset({0, offset}, false);
    const double share = backgroundShown(scene);
    backgroundSum += share;
    if (share > 0.5) ++halfBlank;
    ++frames;
    // The run loop turns at each frame (the pictures come through it), then until the next one is
    // due.
    const double next = start + frames / 60.0;
    do
      RunLoop::main().runOnce(std::max(0.0, next - now()));
    while (now() < next);
  }
  out.seconds = now() - start;
  out.backgroundShare = backgroundSum / std::max(1, frames);
  out.halfBlankFrames = double(halfBlank) / std::max(1, frames);
  out.frames = frames / out.seconds;
  out.pictures = double(scene.web->frameCount() - picturesBefore) / out.seconds;
  out.engineCpu = (cpuOf(pid) - engineBefore) / out.seconds;
  out.appCpu = (appCpu() - appBefore) / out.seconds;
  return out;
}

void background() {
  auto scene = open(200000);
  // The measure's own check: the page at rest, its first band drawn, shows no background.
  std::printf("background  200,000 px at rest at its top: %5.1f %% of the view\n", backgroundShown(*scene) * 100);
  std::fflush(stdout);
  for (const double speed : {3500.0, 1860.0, 960.0}) {
    const Scrolled s = scroll(*scene, speed, 5);
    std::printf("background  200,000 px at %4.0f pt/s: %5.1f %% of the view on average (reference: at most 10 %%), "
                "%5.1f %% of frames over half; %4.1f pictures/s, %4.1f frames/s\n",
                speed, s.backgroundShare * 100, s.halfBlankFrames * 100, s.pictures, s.frames);
    std::fflush(stdout);
  }
}

// The reference program (web_band_reference, beside this one): its web process's CPU a second of
// scrolling the same page at the same speed; a negative figure when it could not run.
std::string referenceProgram;
double referenceCpu(long height, double speed, double seconds) {
  const std::string command = "'" + referenceProgram + "' " + std::to_string(height) + " " +
                              std::to_string(speed) + " " + std::to_string(seconds);
  FILE* out = popen(command.c_str(), "r");
  if (!out) return -1;
  double web = -1, own = 0, frames = 0;
  if (std::fscanf(out, "%lf %lf %lf", &web, &own, &frames) != 3) web = -1;
  pclose(out);
  return web / 1000;
}

void cpu() {
  for (const long height : {200000L, 3000L}) {
    double reference = -1;
    std::string referenceNote;
    if (height > WebView::wholeHeight()) {
      reference = referenceCpu(height, 3500, 5);
      referenceNote = reference < 0 ? " (reference: the minimal WPE program did not run)"
                                    : " (reference: a minimal WPE program's " + std::to_string(long(reference * 1000)) +
                                          " ms/s; at most 1.5 times that)";
    } else {
      referenceNote = " (reference: its own figure, as the build before the bands drew such a page whole)";
    }
    auto scene = open(height);
    const Scrolled s = scroll(*scene, 3500, 5);
    std::printf("cpu         %7ld px at 3500 pt/s (%s): web process %4.0f ms/s, app %4.0f ms/s, %4.1f pictures/s%s\n",
                height, height > WebView::wholeHeight() ? "banded" : "drawn whole", s.engineCpu * 1000,
                s.appCpu * 1000, s.pictures, referenceNote.c_str());
    std::fflush(stdout);
  }
}

void memory() {
  double first = 0;
  for (int round = 1; round <= 6; ++round) {
    {
      auto scene = open(60000);
      scroll(*scene, 6000, 60000.0 / 6000);
      scene->web.reset();
      scene->scroller.reset();
      scene->window.reset();
    }
    turnUntil([] { return false; }, 1.5);
    const double mb = residentMB();
    if (round == 3) first = mb;
    std::printf("memory      round %d: %6.1f MB%s\n", round, mb,
                round > 3 ? (" (" + std::to_string(mb - first).substr(0, 5) + " MB since round 3; reference: within 1 MB a round)").c_str()
                          : "");
    std::fflush(stdout);
  }
}

}  // namespace

int main(int argc, char** argv) {
  const std::string what = argc > 1 ? argv[1] : "all";
  const std::string self = argv[0];
  referenceProgram = (self.find('/') == std::string::npos ? std::string(".") : self.substr(0, self.rfind('/'))) +
                     "/web_band_reference";
  if (what == "background" || what == "all") background();
  if (what == "cpu" || what == "all") cpu();
  if (what == "memory" || what == "all") memory();
  if (what != "background" && what != "cpu" && what != "memory" && what != "all") {
    std::fprintf(stderr, "usage: web_band_bench [background|cpu|memory|all]\n");
    return 2;
  }
  RunLoop::main().drain();
  return 0;
}
