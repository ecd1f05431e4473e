#include "kit/host/Host.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <utility>

#include "kit/core/AppFolders.h"
#include "kit/core/Dispatch.h"
#include "kit/core/Launch.h"
#include "kit/core/Log.h"
#include "kit/core/RunLoop.h"
#include "kit/host/HostInternal.h"
#include "kit/host/ScreenRenderer.h"
#include "kit/render/Font.h"
#include "kit/render/Image.h"
#include "kit/ui/Application.h"
#include "kit/ui/Device.h"
#include "kit/ui/UpdateCycle.h"
#include "kit/ui/Window.h"

namespace kit {

Window* hostedWindow() {
  Application& app = Application::shared();
  if (auto* d = app.delegate())
    if (auto w = d->window()) return w.get();
  if (Window* key = app.keyWindow()) return key;
  return app.windows().empty() ? nullptr : app.windows().front();
}

namespace {
std::function<bool()>& screenshotHold() {
  static std::function<bool()> hold;
  return hold;
}
}  // namespace

void holdScreenshotWhile(std::function<bool()> pending) {
  screenshotHold() = std::move(pending);
}

namespace {
std::function<void()>& frameObserver() {
  static std::function<void()> observer;
  return observer;
}
}  // namespace

void setFrameObserver(std::function<void()> observer) {
  frameObserver() = std::move(observer);
}

namespace host_detail {

bool isSettled() {
  if (screenshotHold() && screenshotHold()()) return false;
  if (RunLoop::main().runOnce(0)) return false;
  return !isScreenAnimating();
}

bool hasFrameObserver() {
  return static_cast<bool>(frameObserver());
}

namespace {
bool& launchedFlag() {
  static bool launched = false;
  return launched;
}
}  // namespace

bool hasLaunched() {
  return launchedFlag();
}

bool frameDrawn() {
  if (!frameObserver()) return false;
  auto observer = frameObserver();  // it may drop itself
  observer();
  return true;
}

double hostSleep(double now, double lastFrame, bool owesFrame, bool animating, double statusBarIn) {
  double sleep = statusBarIn;
  const double due = lastFrame + kFrameInterval;
  if (owesFrame) sleep = std::min(sleep, std::max(0.0, due - now));
  // The next slot: when no frame was drawn in this one (the animations marked nothing), a whole
  // refresh from now.
  if (animating) sleep = std::min(sleep, due > now ? due - now : kFrameInterval);
  return sleep;
}

bool layoutIfDirty() {
  if (!takeLayoutDirty()) return false;
  if (Window* w = hostedWindow()) w->layoutIfNeeded();
  return true;
}

ScreenshotWriter::~ScreenshotWriter() {
  finish();
}

bool ScreenshotWriter::start(const std::string& path, std::function<void()> ended) {
  finish();
  written_ = false;
  Window* w = hostedWindow();
  if (!w) {
    std::fprintf(stderr, "no window to take a screenshot of: the app did not make one\n");
    return false;
  }
  std::shared_ptr<Image> image = snapshotScreen(*w, 2);
  writing_ = true;
  thread_ = std::thread([this, path, image = std::move(image), ended = std::move(ended)] {
    // A screenshot into the standard output (/dev/stdout, a pipe) is not followed by the line
    // that names it there.
    struct stat named {}, out {};
    const bool intoOutput = ::stat(path.c_str(), &named) == 0 &&
                            ::fstat(STDOUT_FILENO, &out) == 0 && named.st_dev == out.st_dev &&
                            named.st_ino == out.st_ino;
    Error error;
    const bool written = image && image->writePNG(path, &error);
    if (!written && error.message.empty())
      std::fprintf(stderr, "could not write the screenshot to %s\n", path.c_str());
    else if (!written)
      std::fprintf(stderr, "could not write the screenshot: %s\n", error.message.c_str());
    else
      std::fprintf(intoOutput ? stderr : stdout, "screenshot: %s\n", path.c_str());
    std::fflush(stdout);
    written_ = written;
    writing_ = false;
    if (ended) ended();
  });
  return true;
}

bool ScreenshotWriter::finish() {
  if (thread_.joinable()) thread_.join();
  return written_.load();
}

namespace {

double secondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Turns the main run loop in real time until the screenshot time has passed and the app is
// at rest (or it has had ten more seconds), then writes the screenshot.
int runHeadless(const HostOptions& options) {
  const std::string path = options.screenshotPath.empty() ? kDefaultScreenshotPath : options.screenshotPath;
  const double after = std::max(0.0, options.screenshotAfter);
  const double limit = after + 10;
  auto start = std::chrono::steady_clock::now();
  ScreenFrame frame;  // drawn each turn only for a frame observer
  for (;;) {
    double elapsed = secondsSince(start);
    RunLoop::main().runOnce(std::clamp(after - elapsed, 0.001, 0.05));
    if (QuitSignals::received()) {
      Application::shared().terminate();
      return 0;
    }
    layoutIfDirty();
    if (hasFrameObserver()) {
      Window* w = hostedWindow();
      if (w && frame.needsRender(w)) {
        frame.render(w, 2);
        frameDrawn();
      }
    }
    // Once the app has launched and its window is laid out (and drawn for an observer), what
    // waited for the launch frame goes on.
    if (hasLaunched()) endLaunchFrame();
    elapsed = secondsSince(start);
    if (elapsed < after) continue;
    if (isSettled() && !layoutIfDirty()) break;
    if (elapsed >= limit) {
      log(LogLevel::Warn, "the app did not come to rest within %.1f s; taking the screenshot anyway", limit);
      break;
    }
  }
  // Written while the app ends; the run ends once it is.
  ScreenshotWriter screenshot;
  const bool started = screenshot.start(path);
  Application::shared().terminate();
  return started && screenshot.finish() ? 0 : 1;
}

}  // namespace
}  // namespace host_detail

int applicationMain(int argc, char** argv, DelegateFactory makeDelegate, const HostOptions& given) {
  (void)argc, (void)argv;
  HostOptions options = given;
  if (!Device::current().setModelIdentifier(options.deviceModel)) {
    std::fprintf(stderr, "unknown device model '%s'\n", options.deviceModel.c_str());
    return 2;
  }
  if (!options.home.empty()) AppFolders::setHome(options.home);
  // The first screen's labels find the text stack ready, and its status bar what it draws with
  // (its texts, then its clock's formatter). Once the first frame is on screen, the fonts of the
  // rest of the interface follow, so that the main thread's text never has Pango resolve them
  // (with threads, which wait while another thread opens a library).
  addLaunchWarmUp([] {
    Font::preload();
    preloadStatusBarText();
    preloadStatusBarClock();
    waitForLaunchFrame();
    Font::prepareInterfaceFonts(launchWarmUpsEnding);
  });
  // The global pool's workers are made here, before a screen may open the web engine's
  // libraries: a thread made while those are opened waits for the dynamic loader.
  addLaunchWarmUp([] {
    waitForLaunchFrame();
    if (!launchWarmUpsEnding()) startGlobalWorkers();
  });

  // Everything that asks to wait for the launch frame from here on (the delegate as it is made
  // and launches, the HTTP worker it starts, the first screens) waits until the host's first
  // frame is drawn. Ended however the run goes.
  beginLaunchFrame();
  struct LaunchEnd {
    ~LaunchEnd() {
      endLaunchFrame();
      joinLaunchWarmUps();
    }
  } launchEnd;

  // Before the window: SDL leaves a signal alone that has a handler already.
  host_detail::QuitSignals quitSignals;
  host_detail::SdlHost window;
  if (!options.headless) {
    std::string why;
    if (!window.open(options, why)) {
      if (options.screenshotPath.empty()) options.screenshotPath = kDefaultScreenshotPath;
      std::printf("no display available (%s); running headless and writing %s\n", why.c_str(),
                  options.screenshotPath.c_str());
      std::fflush(stdout);
      options.headless = true;
    }
  }
  // The warm-ups (the text stack among them) start once the display is up; without one, here.
  // Joined on the way out, after the launch frame has ended (launchEnd).
  startLaunchWarmUps();

  auto delegate = makeDelegate ? makeDelegate() : nullptr;
  if (!delegate) {
    std::fprintf(stderr, "the application made no delegate\n");
    return 1;
  }
  Application::shared().setDelegate(delegate);
  // Launching happens inside the run loop, as on the phone: whatever the delegate posts or
  // schedules while launching runs after it.
  host_detail::launchedFlag() = false;
  RunLoop::main().post([] {
    host_detail::launchedFlag() = true;
    auto* d = Application::shared().delegate();
    if (!d) return;
    d->didFinishLaunching({});
    if (Application::shared().applicationState() == ApplicationState::Active) d->didBecomeActive();
  });

  const int status = options.headless ? host_detail::runHeadless(options) : window.run();
  // Ended by a signal: the status says which, as it would have had the signal ended it.
  if (const int signal = host_detail::QuitSignals::received()) return 128 + signal;
  return status;
}

}  // namespace kit
