#include "kit/host/Host.h"

#include <SDL.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <random>
#include <thread>
#include <string>
#include <vector>

#include "kit/core/AppFolders.h"
#include "kit/core/Clock.h"
#include "kit/core/Launch.h"
#include "kit/core/LookInput.h"
#include "kit/core/NotificationCenter.h"
#include "kit/core/RunLoop.h"
#include "kit/host/HostInternal.h"
#include "kit/media/AudioSession.h"
#include "kit/media/SystemVolume.h"
#include "kit/render/Image.h"
#include "kit/testing/SpecialFiles.h"
#include "kit/ui/Application.h"
#include "kit/ui/Button.h"
#include "kit/ui/Control.h"
#include "kit/ui/Device.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Keyboard.h"
#include "kit/ui/Screen.h"
#include "kit/ui/TextField.h"
#include "kit/ui/View.h"
#include "kit/ui/ViewController.h"
#include "kit/ui/Window.h"

namespace kit {
namespace {

namespace fs = std::filesystem;

// The smallest app: a window whose root view is one colour.
struct TinyDelegate : ApplicationDelegate {
  Color color = Color::rgb(120, 200, 255);
  std::function<void(TinyDelegate&)> afterLaunch;
  std::vector<std::string> calls;
  std::string homeAtLaunch;
  std::shared_ptr<Window> win;
  std::shared_ptr<ViewController> root;

  bool didFinishLaunching(const LaunchOptions&) override {
    calls.push_back("launch");
    EXPECT_TRUE(isMainThread());
    homeAtLaunch = AppFolders::home();
    win = std::make_shared<Window>(Screen::main().bounds());
    root = std::make_shared<ViewController>();
    root->view()->setBackgroundColor(color);
    win->setRootViewController(root);
    win->makeKeyAndVisible();
    if (afterLaunch) afterLaunch(*this);
    return true;
  }
  void didBecomeActive() override { calls.push_back("active"); }
  void willResignActive() override { calls.push_back("resign"); }
  void didEnterBackground() override { calls.push_back("background"); }
  void willEnterForeground() override { calls.push_back("foreground"); }
  void willTerminate() override { calls.push_back("terminate"); }
  std::shared_ptr<Window> window() const override { return win; }
};

double luminance(const Color& c) { return 0.2126 * c.r + 0.7152 * c.g + 0.0722 * c.b; }

int darkPixelsInRows(const Image& image, int y0, int y1) {
  int n = 0;
  for (int y = y0; y < y1; ++y)
    for (int x = 0; x < image.pixelWidth(); ++x)
      if (luminance(image.pixel(x, y)) < 0.3) ++n;
  return n;
}

::testing::AssertionResult near(const Color& actual, const Color& expected) {
  if (std::abs(actual.r - expected.r) < 0.02 && std::abs(actual.g - expected.g) < 0.02 &&
      std::abs(actual.b - expected.b) < 0.02)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << actual.description() << " is not " << expected.description();
}

// Events queued for the window as the desktop sends them (positions in window pixels).
void pushWindowEvent(Uint8 what) {
  SDL_Event e{};
  e.type = SDL_WINDOWEVENT;
  e.window.event = what;
  SDL_PushEvent(&e);
}
void pushMouseButton(Uint32 type, Uint8 button, int x, int y) {
  SDL_Event e{};
  e.type = type;
  e.button.button = button;
  e.button.x = x;
  e.button.y = y;
  SDL_PushEvent(&e);
}
void pushClick(int x, int y) {
  pushMouseButton(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, x, y);
  pushMouseButton(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, x, y);
}
void pushKey(Uint32 type, SDL_Keycode sym, Uint16 mod = 0, Uint8 repeat = 0) {
  SDL_Event e{};
  e.type = type;
  e.key.keysym.sym = sym;
  e.key.keysym.mod = mod;
  e.key.repeat = repeat;
  SDL_PushEvent(&e);
}

// Whether the window has taken in every keyboard, mouse and window event sent to it: none is
// left in SDL's queue. The host polls the queue at the start of its turn, before the run loop's.
bool windowTookItsEvents() {
  return SDL_HasEvents(SDL_WINDOWEVENT, SDL_MOUSEWHEEL) == SDL_FALSE;
}

// What a windowed case does to the window, in order: each step acts once its condition holds
// (checked as each turn of the run loop starts, after the host's own events), and the
// screenshot waits until the last step has been taken (or for the host's ten seconds, after
// which the case fails on what it saw). Started from the delegate's launch.
class Steps {
 public:
  struct Step {
    std::function<bool()> ready;  // empty: at once
    std::function<void()> act;
  };
  explicit Steps(std::vector<Step> steps) : steps_(std::move(steps)) {}
  ~Steps() {
    if (source_) RunLoop::main().removeSource(source_);
    holdScreenshotWhile(nullptr);
  }
  Steps(const Steps&) = delete;
  Steps& operator=(const Steps&) = delete;

  void start() {
    source_ = RunLoop::main().addSource([this] { return next(); });
    holdScreenshotWhile([this] { return taken_ < steps_.size(); });
  }
  size_t taken() const { return taken_; }

 private:
  bool next() {
    if (taken_ == steps_.size()) return false;
    Step& step = steps_[taken_];
    if (step.ready && !step.ready()) return false;
    ++taken_;
    if (step.act) step.act();
    return true;
  }

  std::vector<Step> steps_;
  size_t taken_ = 0;
  int source_ = 0;
};

// The hosts run on the real clock (that is what they are for), from a clean run loop, with the
// output and the home folder in a temporary folder.
class HostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setClock(nullptr);
    RunLoop::main().reset();
    char pattern[] = "/tmp/vrv-host-test-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    // Never the real home, also where a case gives no --home.
    AppFolders::setHome(dir_ + "/default-home");
    for (const char* name : {"SDL_VIDEODRIVER", "DISPLAY", "WAYLAND_DISPLAY"})
      if (const char* value = std::getenv(name)) savedEnv_[name] = value;
  }
  void TearDown() override {
    Application::shared().reset();
    RunLoop::main().reset();
    NotificationCenter::defaultCenter().reset();
    Keyboard::shared().reset();
    Device::current().setModelIdentifier("iPhone7,2");
    AppFolders::setHome("");
    for (const char* name : {"SDL_VIDEODRIVER", "DISPLAY", "WAYLAND_DISPLAY"}) {
      if (auto it = savedEnv_.find(name); it != savedEnv_.end()) setenv(name, it->second.c_str(), 1);
      else unsetenv(name);
    }
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }

  int run(const std::shared_ptr<TinyDelegate>& delegate, const HostOptions& options) {
    char program[] = "vrvideo";
    char* argv[] = {program, nullptr};
    return applicationMain(1, argv, [delegate] { return delegate; }, options);
  }

  HostOptions headless(const std::string& file) {
    HostOptions o;
    o.headless = true;
    o.screenshotPath = dir_ + "/" + file;
    o.screenshotAfter = 0;
    o.home = dir_ + "/home";
    return o;
  }

  std::string dir_;
  std::map<std::string, std::string> savedEnv_;
};

TEST_F(HostTest, HeadlessWritesTheSettledScreenAsPng) {
  const struct {
    const char* model;
    int width, height;
  } cases[] = {{"iPhone7,2", 750, 1334}, {"iPhone5,2", 640, 1136}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.model);
    auto delegate = std::make_shared<TinyDelegate>();
    HostOptions o = headless(std::string(c.model) + ".png");
    o.deviceModel = c.model;
    ::testing::internal::CaptureStdout();
    int status = run(delegate, o);
    std::string out = ::testing::internal::GetCapturedStdout();
    ASSERT_EQ(status, 0);
    EXPECT_NE(out.find(o.screenshotPath), std::string::npos) << out;
    EXPECT_EQ(delegate->calls, (std::vector<std::string>{"launch", "active", "terminate"}));
    EXPECT_EQ(delegate->homeAtLaunch, o.home);
    EXPECT_EQ(Device::current().modelIdentifier(), c.model);

    auto image = Image::fromFile(o.screenshotPath);
    ASSERT_TRUE(image) << o.screenshotPath;
    EXPECT_EQ(image->pixelWidth(), c.width);
    EXPECT_EQ(image->pixelHeight(), c.height);
    EXPECT_TRUE(near(image->pixel(c.width / 2, c.height / 2), delegate->color));
    EXPECT_TRUE(near(image->pixel(5, c.height - 5), delegate->color));
    // The status bar's dark text and glyphs in the top 20 points, only there.
    EXPECT_GT(darkPixelsInRows(*image, 0, 40), 200);
    EXPECT_EQ(darkPixelsInRows(*image, 40, c.height), 0);
    Application::shared().reset();
  }
}

// Reads the pipe `fd` into `received` until its writer has written and closed it, or, when
// `ended` says the writer has returned, until nothing is left; then closes it.
void readWholePipe(int fd, std::vector<uint8_t>& received, const std::atomic<bool>& ended) {
  uint8_t buffer[65536];
  for (;;) {
    pollfd ready{fd, POLLIN, 0};
    ::poll(&ready, 1, 100);
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n > 0) received.insert(received.end(), buffer, buffer + n);
    if (n == 0 && (!received.empty() || ended)) break;
    if (n < 0 && ended) break;
  }
  ::close(fd);
}

// A screenshot named a device or a pipe (a link to one; /dev/stdout) goes into it as it is and
// never replaces it; a pipe nothing reads fails the run at once, with a message saying so.
TEST_F(HostTest, AScreenshotGoesIntoADeviceOrAPipeAsItIs) {
  const std::string device = dir_ + "/device.png", pipe = dir_ + "/pipe.png",
                    unread = dir_ + "/unread.png";
  fs::create_symlink("/dev/null", device);
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  ASSERT_EQ(::mkfifo(unread.c_str(), 0600), 0);
  // Runs the app headless with its screenshot at `file`; the guard gives a waiting write a
  // reader.
  auto shoot = [&](const std::string& file, std::string* err = nullptr) {
    int status = -1;
    kit::testing::PipeReader release;
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    EXPECT_TRUE(kit::testing::returnsWhileHeldBack(
        [&] { status = run(std::make_shared<TinyDelegate>(), headless(file)); },
        [&] { release.start(dir_ + "/" + file); }))
        << "the screenshot waited on " << file;
    ::testing::internal::GetCapturedStdout();
    const std::string errors = ::testing::internal::GetCapturedStderr();
    if (err) *err = errors;
    Application::shared().reset();
    return status;
  };

  EXPECT_EQ(shoot("device.png"), 0);
  EXPECT_EQ(kit::testing::kindAt(device), "link to /dev/null");

  // The pipe's reader gets the whole picture.
  std::vector<uint8_t> received;
  std::atomic<bool> ended{false};
  const int fd = ::open(pipe.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  std::thread reader([&] { readWholePipe(fd, received, ended); });
  EXPECT_EQ(shoot("pipe.png"), 0);
  ended = true;
  reader.join();
  auto image = Image::fromData(received);
  ASSERT_TRUE(image) << received.size() << " bytes";
  EXPECT_EQ(image->pixelWidth(), 750);
  EXPECT_EQ(kit::testing::kindAt(pipe), "pipe");

  std::string errors;
  EXPECT_EQ(shoot("unread.png", &errors), 1);
  EXPECT_NE(errors.find("a pipe nothing reads from"), std::string::npos) << errors;
  EXPECT_EQ(kit::testing::kindAt(unread), "pipe");
}

TEST_F(HostTest, HeadlessWaitsForTimersAndAnimationsToSettle) {
  auto delegate = std::make_shared<TinyDelegate>();
  HostOptions o = headless("settled.png");
  bool finished = false;
  bool screenshotBeforeTheEnd = false;
  delegate->afterLaunch = [&](TinyDelegate& d) {
    auto root = d.root;
    // A timer due at once, which no screenshot goes before, starts a colour change that
    // animates for half a second.
    Timer::scheduled(0, false, [&, root](Timer&) {
      View::animate(
          0.5, [root] { root->view()->setBackgroundColor(Color::rgb(200, 40, 40)); },
          [&](bool) {
            finished = true;
            screenshotBeforeTheEnd = fs::exists(o.screenshotPath);
          });
    });
  };
  ::testing::internal::CaptureStdout();
  ASSERT_EQ(run(delegate, o), 0);
  ::testing::internal::GetCapturedStdout();
  EXPECT_TRUE(finished);
  EXPECT_FALSE(screenshotBeforeTheEnd);
  auto image = Image::fromFile(o.screenshotPath);
  ASSERT_TRUE(image);
  EXPECT_TRUE(near(image->pixel(375, 667), Color::rgb(200, 40, 40)));
}

TEST_F(HostTest, WindowedHostTakesItsScreenshotAndQuits) {
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  auto delegate = std::make_shared<TinyDelegate>();
  HostOptions o;
  o.screenshotPath = dir_ + "/window.png";
  o.screenshotAfter = 0.1;
  o.exitAfterScreenshot = true;
  o.zoom = 0.5;
  ::testing::internal::CaptureStdout();
  int status = run(delegate, o);
  std::string out = ::testing::internal::GetCapturedStdout();
  ASSERT_EQ(status, 0);
  EXPECT_EQ(out.find("no display"), std::string::npos) << out;
  EXPECT_EQ(delegate->calls, (std::vector<std::string>{"launch", "active", "terminate"}));
  auto image = Image::fromFile(o.screenshotPath);
  ASSERT_TRUE(image);
  EXPECT_EQ(image->pixelWidth(), 750);
  EXPECT_TRUE(near(image->pixel(375, 667), delegate->color));

  // The window's wait hooks are gone with it: a post from another thread still wakes the loop.
  bool ran = false;
  std::thread([&] { RunLoop::main().post([&] { ran = true; }); }).join();
  EXPECT_TRUE(RunLoop::main().runUntil([&] { return ran; }, 2));
}

// A screenshot into a pipe whose reader is slow is written off the thread that draws: the
// window's loop turns while the reader has taken nothing yet, the whole picture reaches the
// reader once it reads, and with --exit-after-screenshot the app quits only then.
TEST_F(HostTest, WindowedHostStaysLiveWhileItsScreenshotGoesIntoASlowPipe) {
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  const std::string pipe = dir_ + "/slow.png";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  const int fd = ::open(pipe.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  // Reads nothing until told to, then everything until the writer closes.
  std::atomic<bool> reading{false};
  std::vector<uint8_t> received;
  std::atomic<bool> ended{false};
  std::thread reader([&] {
    reading.wait(false);
    readWholePipe(fd, received, ended);
  });
  auto startReading = [&] {
    reading = true;
    reading.notify_one();
  };
  auto delegate = std::make_shared<TinyDelegate>();
  // Noise, so that the picture is larger than the pipe holds and its write has to wait.
  delegate->afterLaunch = [](TinyDelegate& d) {
    std::mt19937 random(5);
    std::vector<uint8_t> pixels(240 * 240 * 4);
    for (uint8_t& byte : pixels) byte = uint8_t(random());
    auto noise = std::make_shared<ImageView>(Image::fromOpaquePixels(240, 240, pixels.data(), 240 * 4, 2));
    d.root->view()->addSubview(noise);
  };
  // Once the write has begun (the pipe holds bytes), a task posted to the window's loop lets the
  // reader go: it runs only if the loop still turns while the write waits.
  bool turnedWhileWriting = false;
  int cancel[2] = {-1, -1};
  ASSERT_EQ(::pipe2(cancel, O_CLOEXEC), 0);
  std::thread watcher([&] {
    pollfd fds[] = {{fd, POLLIN, 0}, {cancel[0], POLLIN, 0}};
    while (::poll(fds, 2, -1) < 0 && errno == EINTR) {
    }
    if (fds[1].revents) return;
    RunLoop::main().post([&] {
      turnedWhileWriting = true;
      startReading();
    });
  });
  HostOptions o;
  o.screenshotPath = pipe;
  o.screenshotAfter = 0;
  o.exitAfterScreenshot = true;
  o.zoom = 0.5;
  int status = -1;
  ::testing::internal::CaptureStdout();
  EXPECT_TRUE(kit::testing::returnsWhileHeldBack([&] { status = run(delegate, o); }, startReading))
      << "the window's loop waited on the screenshot's reader";
  const std::string out = ::testing::internal::GetCapturedStdout();
  ended = true;
  startReading();
  reader.join();
  EXPECT_EQ(::write(cancel[1], "x", 1), 1);
  watcher.join();
  ::close(cancel[0]);
  ::close(cancel[1]);
  EXPECT_EQ(status, 0);
  EXPECT_TRUE(turnedWhileWriting);
  EXPECT_NE(out.find("screenshot: " + pipe), std::string::npos) << out;
  auto image = Image::fromData(received);
  ASSERT_TRUE(image) << received.size() << " bytes";
  EXPECT_EQ(image->pixelWidth(), 750);
  EXPECT_GT(received.size(), 64u << 10);
  EXPECT_EQ(kit::testing::kindAt(pipe), "pipe");
}

// Work held for the launch frame (the network's libraries, the web engine) goes on once the
// first frame showing the app's window has been drawn (presented in the window, rendered
// headless), not while the app launches: whether it was given as the delegate was made (before
// the host has a window) or while the delegate launched.
TEST_F(HostTest, LaunchHoldsBackBackgroundWorkUntilItsFirstFrame) {
  for (bool windowed : {true, false}) {
    for (bool fromFactory : {true, false}) {
      SCOPED_TRACE(std::string(windowed ? "windowed" : "headless") +
                   (fromFactory ? ", given as the delegate is made" : ", given at launch"));
      setenv("SDL_VIDEODRIVER", "dummy", 1);
      auto delegate = std::make_shared<TinyDelegate>();
      int appFrames = 0;
      std::optional<int> framesAtRelease;
      setFrameObserver([&] {
        if (delegate->win) ++appFrames;
      });
      auto hold = [&] { afterLaunchFrame([&] { framesAtRelease = appFrames; }); };
      if (!fromFactory) delegate->afterLaunch = [&](TinyDelegate&) { hold(); };
      HostOptions o = windowed ? HostOptions{} : headless("launch.png");
      o.screenshotPath = dir_ + "/launch.png";
      o.screenshotAfter = 0;
      o.exitAfterScreenshot = true;
      char program[] = "vrvideo";
      char* argv[] = {program, nullptr};
      ::testing::internal::CaptureStdout();
      const int status = applicationMain(1, argv,
                                         [&]() -> std::shared_ptr<ApplicationDelegate> {
                                           if (fromFactory) hold();
                                           return delegate;
                                         },
                                         o);
      ::testing::internal::GetCapturedStdout();
      setFrameObserver(nullptr);
      ASSERT_EQ(status, 0);
      ASSERT_TRUE(framesAtRelease);
      EXPECT_EQ(*framesAtRelease, 1);
      Application::shared().reset();
      RunLoop::main().reset();
    }
  }
}

TEST_F(HostTest, WindowedHostTurnsSdlEventsIntoAppEvents) {
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  auto delegate = std::make_shared<TinyDelegate>();
  int taps = 0;
  std::shared_ptr<TextField> field;
  // What the desktop sends, queued as SDL would: focus changes, minimising, a click on the
  // button (window pixels at zoom 0.5) and one on the field; once the window has taken those
  // in, typed text.
  Steps steps({
      {{}, [] {
         pushWindowEvent(SDL_WINDOWEVENT_FOCUS_LOST);
         pushWindowEvent(SDL_WINDOWEVENT_FOCUS_GAINED);
         pushWindowEvent(SDL_WINDOWEVENT_MINIMIZED);
         pushWindowEvent(SDL_WINDOWEVENT_RESTORED);
         pushClick(80, 110);  // (160, 220) in points
         pushClick(90, 60);   // the field
       }},
      {windowTookItsEvents, [] {
         SDL_Event e{};
         e.type = SDL_TEXTINPUT;
         std::snprintf(e.text.text, sizeof e.text.text, "%s", "你好");
         SDL_PushEvent(&e);
         pushKey(SDL_KEYDOWN, SDLK_BACKSPACE);
       }},
      {windowTookItsEvents, {}},
  });
  delegate->afterLaunch = [&](TinyDelegate& d) {
    auto button = make<Button>(Rect{100, 200, 120, 44});
    button->addTarget(nullptr, [&](Control*) { ++taps; }, ControlEvent::TouchUpInside);
    d.root->view()->addSubview(button);
    field = make<TextField>(Rect{20, 100, 335, 40});
    d.root->view()->addSubview(field);
    steps.start();
  };
  HostOptions o;
  o.screenshotPath = dir_ + "/events.png";
  o.screenshotAfter = 0;  // the steps hold it
  o.exitAfterScreenshot = true;
  o.zoom = 0.5;
  ::testing::internal::CaptureStdout();
  ASSERT_EQ(run(delegate, o), 0);
  ::testing::internal::GetCapturedStdout();
  ASSERT_EQ(steps.taken(), 3u);
  EXPECT_EQ(delegate->calls, (std::vector<std::string>{"launch", "active", "resign", "active", "resign", "background",
                                                        "foreground", "active", "terminate"}));
  EXPECT_EQ(taps, 1);
  ASSERT_TRUE(field);
  EXPECT_EQ(field->text(), "你");
}

TEST_F(HostTest, WindowedHostTurnsRightDragAndArrowsIntoLookInput) {
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  LookInput::shared().reset();
  auto delegate = std::make_shared<TinyDelegate>();
  int taps = 0;
  bool attached = false;
  LookInput::State seen;
  Steps steps({
      {{}, [] {
         // Window pixels at zoom 0.5: the drag is about (40, -20) points.
         pushMouseButton(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_RIGHT, 50, 50);
         SDL_Event move{};
         move.type = SDL_MOUSEMOTION;
         move.motion.x = 70;
         move.motion.y = 40;
         SDL_PushEvent(&move);
         pushMouseButton(SDL_MOUSEBUTTONUP, SDL_BUTTON_RIGHT, 70, 40);
         pushKey(SDL_KEYDOWN, SDLK_RIGHT);
         pushKey(SDL_KEYDOWN, SDLK_UP);
         pushKey(SDL_KEYUP, SDLK_UP);
         pushKey(SDL_KEYDOWN, SDLK_DOWN, KMOD_LCTRL);  // with a modifier it is no look key
       }},
      // What the host reported once the window has taken every event in.
      {windowTookItsEvents, [&] {
         attached = LookInput::shared().isAttached();
         seen = LookInput::shared().take();
       }},
  });
  delegate->afterLaunch = [&](TinyDelegate& d) {
    auto button = make<Button>(Screen::main().bounds());
    button->addTarget(nullptr, [&](Control*) { ++taps; }, ControlEvent::TouchUpInside);
    d.root->view()->addSubview(button);
    steps.start();
  };
  HostOptions o;
  o.screenshotPath = dir_ + "/look.png";
  o.screenshotAfter = 0;  // the steps hold it
  o.exitAfterScreenshot = true;
  o.zoom = 0.5;
  ::testing::internal::CaptureStdout();
  ASSERT_EQ(run(delegate, o), 0);
  ::testing::internal::GetCapturedStdout();
  ASSERT_EQ(steps.taken(), 2u);
  EXPECT_TRUE(attached);
  EXPECT_NEAR(seen.dragX, 40, 1);
  EXPECT_NEAR(seen.dragY, -20, 1);
  EXPECT_EQ(seen.arrowsX, 1);
  EXPECT_EQ(seen.arrowsY, 0);
  EXPECT_EQ(taps, 0);  // the look button touches nothing
  // The window is gone: nothing feeds the look input and nothing stays held.
  EXPECT_FALSE(LookInput::shared().isAttached());
  EXPECT_EQ(LookInput::shared().take().arrowsX, 0);
}

// Ctrl+R turns the phone: the interface, the SDL window (at the zoom) and the mouse's mapping
// to points follow.
TEST_F(HostTest, WindowedHostTurnsThePhoneOnCtrlR) {
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  auto delegate = std::make_shared<TinyDelegate>();
  int taps = 0;
  Size rootSize;
  int windowWidth = 0, windowHeight = 0;
  Steps steps({
      {{}, [] { pushKey(SDL_KEYDOWN, SDLK_r, KMOD_LCTRL); }},
      // The window has taken the key in: what it turned is measured, and a button at the right
      // end of the landscape screen is clicked at window pixels (zoom 0.5).
      {windowTookItsEvents, [&] {
         auto root = delegate->root;
         rootSize = root->view()->bounds().size;
         for (Uint32 id = 1; id < 16; ++id)
           if (SDL_Window* w = SDL_GetWindowFromID(id)) SDL_GetWindowSize(w, &windowWidth, &windowHeight);
         auto button = make<Button>(Rect{550, 100, 100, 100});
         button->addTarget(nullptr, [&](Control*) { ++taps; }, ControlEvent::TouchUpInside);
         root->view()->addSubview(button);
         pushClick(300, 75);
       }},
      {windowTookItsEvents, {}},
  });
  delegate->afterLaunch = [&](TinyDelegate&) { steps.start(); };
  HostOptions o;
  o.screenshotPath = dir_ + "/turned.png";
  o.screenshotAfter = 0;  // the steps hold it
  o.exitAfterScreenshot = true;
  o.zoom = 0.5;
  ::testing::internal::CaptureStdout();
  ASSERT_EQ(run(delegate, o), 0);
  ::testing::internal::GetCapturedStdout();
  ASSERT_EQ(steps.taken(), 3u);
  EXPECT_EQ(Device::current().orientation(), DeviceOrientation::LandscapeLeft);
  EXPECT_EQ(rootSize, (Size{667, 375}));
  EXPECT_EQ(windowWidth, 334);
  EXPECT_EQ(windowHeight, 188);
  EXPECT_EQ(taps, 1);
  auto image = Image::fromFile(o.screenshotPath);
  ASSERT_TRUE(image);
  EXPECT_EQ(image->pixelWidth(), 1334);
  EXPECT_EQ(image->pixelHeight(), 750);
  // No status bar in landscape: the root's colour reaches the top.
  EXPECT_EQ(darkPixelsInRows(*image, 0, 40), 0);
  EXPECT_TRUE(near(image->pixel(100, 10), delegate->color));
}

// What the player screen needs of the window: presented, it turns the SDL window to landscape
// (667x375 at the zoom) and back when it closes; the screen saver is off while the idle timer
// is disabled; Space, P and a held Shift+Left reach it as a key and remote-control events; +
// steps the system volume; an unplugged audio device changes the audio route.
TEST_F(HostTest, WindowedHostServesTheLandscapePlayer) {
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  struct Player : ViewController {
    std::vector<std::string> got;
    unsigned supportedInterfaceOrientations() const override { return InterfaceOrientationMask::Landscape; }
    InterfaceOrientation preferredInterfaceOrientationForPresentation() const override {
      return InterfaceOrientation::LandscapeRight;
    }
    void keyCommand(const std::string& key) override { got.push_back(key); }
    void remoteControlReceivedWithEvent(const Event& event) override {
      got.push_back(std::to_string(int(event.subtype())));
    }
  };
  auto windowSize = [] {
    int w = 0, h = 0;
    for (Uint32 id = 1; id < 16; ++id)
      if (SDL_Window* window = SDL_GetWindowFromID(id)) SDL_GetWindowSize(window, &w, &h);
    return std::to_string(w) + "x" + std::to_string(h);
  };
  auto delegate = std::make_shared<TinyDelegate>();
  auto player = std::make_shared<Player>();
  std::vector<std::string> sizes;
  std::vector<bool> screenSaver;
  std::vector<unsigned> routeChanges;
  std::vector<float> volumes;
  int step = 0;
  delegate->afterLaunch = [&](TinyDelegate& d) {
    SystemVolume::shared().setVolume(0.5f);
    NotificationCenter::defaultCenter().addObserver(
        nullptr, AudioSession::kRouteChangeNotification, nullptr, [&](const Notification& n) {
          const unsigned* reason = n.info<unsigned>(AudioSession::kRouteChangeReasonKey);
          routeChanges.push_back(reason ? *reason : 99);
        });
    NotificationCenter::defaultCenter().addObserver(
        nullptr, kSystemVolumeDidChangeNotification, nullptr, [&](const Notification& n) {
          const float* level = n.info<float>(kSystemVolumeParameterKey);
          volumes.push_back(level ? *level : -1);
        });
    // Each step waits for the window to have taken the last one in, then acts; the last one
    // closes the window.
    Timer::scheduled(0.02, true, [&, root = d.root](Timer& timer) {
      if (step == 0) {
        screenSaver.push_back(SDL_IsScreenSaverEnabled() == SDL_TRUE);
        root->presentViewController(player, false);
        Application::shared().setIdleTimerDisabled(true);
        Application::shared().beginReceivingRemoteControlEvents();
        pushKey(SDL_KEYDOWN, SDLK_SPACE, 0);
        pushKey(SDL_KEYDOWN, SDLK_p, 0);
        pushKey(SDL_KEYDOWN, SDLK_LEFT, KMOD_LSHIFT);
        pushKey(SDL_KEYDOWN, SDLK_LEFT, KMOD_LSHIFT, 1);
        pushKey(SDL_KEYUP, SDLK_LEFT, 0);
        pushKey(SDL_KEYDOWN, SDLK_EQUALS, KMOD_LSHIFT);
        SDL_Event removed{};
        removed.type = SDL_AUDIODEVICEREMOVED;
        removed.adevice.which = 7;
        SDL_PushEvent(&removed);
        step = 1;
      } else if (step == 1 && windowSize() == "334x188" && player->got.size() >= 4 && !routeChanges.empty()) {
        sizes.push_back(windowSize());
        screenSaver.push_back(SDL_IsScreenSaverEnabled() == SDL_TRUE);
        player->dismissViewController(false);
        Application::shared().setIdleTimerDisabled(false);
        step = 2;
      } else if (step == 2 && windowSize() == "188x334" && SDL_IsScreenSaverEnabled()) {
        sizes.push_back(windowSize());
        screenSaver.push_back(true);
        step = 3;
        timer.invalidate();
        SDL_Event quit{};
        quit.type = SDL_QUIT;
        SDL_PushEvent(&quit);
      }
    });
  };
  HostOptions o;
  o.screenshotPath = dir_ + "/player.png";
  o.screenshotAfter = 20;  // a bound: the last step closes the window
  o.exitAfterScreenshot = true;
  o.zoom = 0.5;
  ::testing::internal::CaptureStdout();
  ASSERT_EQ(run(delegate, o), 0);
  ::testing::internal::GetCapturedStdout();
  SystemVolume::shared().reset();
  EXPECT_EQ(step, 3);
  EXPECT_EQ(sizes, (std::vector<std::string>{"334x188", "188x334"}));
  EXPECT_EQ(screenSaver, (std::vector<bool>{true, false, true}));
  EXPECT_EQ(player->got, (std::vector<std::string>{"space", "103", "106", "107"}));
  EXPECT_EQ(volumes, std::vector<float>{0.5625f});
  EXPECT_EQ(routeChanges, std::vector<unsigned>{AudioSession::OldDeviceUnavailable});
}

// A landscape screen presented at launch: the headless screenshot is taken in landscape.
TEST_F(HostTest, HeadlessScreenshotFollowsTheInterfaceOrientation) {
  struct Landscape : ViewController {
    unsigned supportedInterfaceOrientations() const override { return InterfaceOrientationMask::Landscape; }
    InterfaceOrientation preferredInterfaceOrientationForPresentation() const override {
      return InterfaceOrientation::LandscapeRight;
    }
  };
  auto delegate = std::make_shared<TinyDelegate>();
  const Color landscapeColor = Color::rgb(40, 160, 60);
  delegate->afterLaunch = [&](TinyDelegate& d) {
    auto player = std::make_shared<Landscape>();
    player->view()->setBackgroundColor(landscapeColor);
    d.root->presentViewController(player, false);
  };
  HostOptions o = headless("landscape.png");
  ::testing::internal::CaptureStdout();
  ASSERT_EQ(run(delegate, o), 0);
  ::testing::internal::GetCapturedStdout();
  auto image = Image::fromFile(o.screenshotPath);
  ASSERT_TRUE(image);
  EXPECT_EQ(image->pixelWidth(), 1334);
  EXPECT_EQ(image->pixelHeight(), 750);
  EXPECT_TRUE(near(image->pixel(1300, 700), landscapeColor));
}

// A terminating signal (a terminal's Ctrl-C, its closing, an end asked by the system) ends
// either host as closing the window does: the application terminates and applicationMain
// returns, so that the process's exit handlers run (the web engine's processes end there). The
// status tells the signal; the signal's earlier handling is back afterwards, and one ignored
// from the start stays ignored.
TEST_F(HostTest, ATerminatingSignalEndsEitherHostInOrder) {
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  for (bool windowed : {false, true}) {
    for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
      SCOPED_TRACE(std::string(windowed ? "window, " : "headless, ") + strsignal(signal));
      struct sigaction before {};
      sigaction(signal, nullptr, &before);
      auto delegate = std::make_shared<TinyDelegate>();
      HostOptions o = headless("never.png");
      o.headless = !windowed;
      o.screenshotAfter = 60;  // the signal comes long before
      if (windowed) o.screenshotPath.clear();
      delegate->afterLaunch = [signal](TinyDelegate&) { kill(getpid(), signal); };
      ::testing::internal::CaptureStdout();
      const int status = run(delegate, o);
      ::testing::internal::GetCapturedStdout();
      EXPECT_EQ(status, 128 + signal);
      EXPECT_EQ(delegate->calls, (std::vector<std::string>{"launch", "active", "terminate"}));
      EXPECT_FALSE(fs::exists(dir_ + "/never.png"));
      struct sigaction after {};
      sigaction(signal, nullptr, &after);
      EXPECT_EQ(after.sa_handler, before.sa_handler);
      Application::shared().reset();
      RunLoop::main().reset();
    }
  }

  // One ignored when the app starts (nohup's SIGHUP) stays ignored: the app runs on.
  struct sigaction ignore {}, before {};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGHUP, &ignore, &before);
  auto delegate = std::make_shared<TinyDelegate>();
  HostOptions o = headless("ran-on.png");
  delegate->afterLaunch = [](TinyDelegate&) { kill(getpid(), SIGHUP); };
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(run(delegate, o), 0);
  ::testing::internal::GetCapturedStdout();
  EXPECT_TRUE(fs::exists(dir_ + "/ran-on.png"));
  sigaction(SIGHUP, &before, nullptr);
}

// The window sleeps through an idle screen until the status bar's next change; a frame it owes
// waits for its refresh slot, and an animation on screen has it look at every refresh, also when
// the animation marked nothing in the last one (no frame drawn: it does not spin meanwhile).
TEST(HostSleepTest, TheWindowSleepsUntilAFrameOrTheStatusBarIsDue) {
  constexpr double kNever = std::numeric_limits<double>::infinity();
  struct Case {
    const char* what;
    double sinceFrame;  // seconds since the last frame
    bool owesFrame, animating;
    double statusBarIn, sleep;
  };
  const Case cases[] = {
      {"idle, the status bar hidden", 5, false, false, kNever, kNever},
      {"idle, the clock's minute in 42 s", 5, false, false, 42, 42},
      {"a frame owed, its slot in 6 ms", host_detail::kFrameInterval - 0.006, true, false, 42, 0.006},
      {"a frame owed, its slot passed", 1, true, false, 42, 0},
      {"animating, a frame just drawn", 0, false, true, 42, host_detail::kFrameInterval},
      {"animating, nothing drawn for a second", 1, false, true, 42, host_detail::kFrameInterval},
      {"animating, the spinner's step sooner", 0, false, true, 0.004, 0.004},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const double now = 1000;
    const double sleep = host_detail::hostSleep(now, now - c.sinceFrame, c.owesFrame, c.animating, c.statusBarIn);
    if (c.sleep == kNever) EXPECT_EQ(sleep, kNever);
    else EXPECT_NEAR(sleep, c.sleep, 1e-9);
  }
}

TEST_F(HostTest, WithoutDisplayFallsBackToHeadless) {
  // A video driver that cannot start; and no display at all, where SDL would settle for its
  // offscreen driver, which shows nothing to anyone.
  const std::function<void()> noDisplay[] = {
      [] { setenv("SDL_VIDEODRIVER", "no-such-video-driver", 1); },
      [] {
        unsetenv("SDL_VIDEODRIVER");
        unsetenv("DISPLAY");
        unsetenv("WAYLAND_DISPLAY");
      },
  };
  int n = 0;
  for (const auto& setUp : noDisplay) {
    SCOPED_TRACE(n);
    setUp();
    auto delegate = std::make_shared<TinyDelegate>();
    HostOptions o;
    o.screenshotPath = dir_ + "/fallback" + std::to_string(n++) + ".png";
    o.screenshotAfter = 0;
    o.exitAfterScreenshot = true;  // should a window open after all, it still ends
    ::testing::internal::CaptureStdout();
    int status = run(delegate, o);
    std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(status, 0);
    EXPECT_NE(out.find("no display available"), std::string::npos) << out;
    EXPECT_TRUE(fs::exists(o.screenshotPath));
    Application::shared().reset();
  }
}

TEST_F(HostTest, HostedWindowPrefersTheDelegatesWindow) {
  EXPECT_EQ(hostedWindow(), nullptr);
  auto other = std::make_shared<Window>(Rect{0, 0, 375, 667});
  EXPECT_EQ(hostedWindow(), other.get());  // the only window
  auto key = std::make_shared<Window>(Rect{0, 0, 375, 667});
  key->makeKeyWindow();
  EXPECT_EQ(hostedWindow(), key.get());
  auto delegate = std::make_shared<TinyDelegate>();
  delegate->win = std::make_shared<Window>(Rect{0, 0, 375, 667});
  Application::shared().setDelegate(delegate);
  EXPECT_EQ(hostedWindow(), delegate->win.get());
}

}  // namespace
}  // namespace kit
