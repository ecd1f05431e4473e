#include "kit/web/WebView.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <dirent.h>
#include <dlfcn.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <signal.h>
#include <strings.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "kit/core/Clock.h"
#include "kit/core/Dispatch.h"
#include "kit/core/Log.h"
#include "kit/core/LogListener.h"
#include "kit/core/LoopbackAddress.h"
#include "kit/core/RunLoop.h"
#include "kit/core/UserDefaults.h"
#include "kit/render/Image.h"
#include "kit/testing/QuietListener.h"
#include "kit/testing/ScriptedHttpServer.h"
#include "kit/testing/Snapshot.h"
#include "kit/testing/TempDir.h"
#include "kit/testing/UIDriver.h"
#include "kit/ui/ScrollView.h"
#include "kit/ui/Window.h"
#include "kit/web/EnginePage.h"
#include "kit/web/EngineProcesses.h"
#include "kit/web/EngineProxy.h"
#include "kit/web/PageDecisions.h"
#include "kit/web/WebEngine.h"
#include "kit/web/WebBand.h"
#include "tests/support/SelfStoppingPages.h"
#include "tests/support/WebPageDriver.h"

// What the engine's view backends are told, seen from this program: it defines these functions
// of the view backend library, which the engine, its backend and the web view then call here,
// and hands each call on to the library.
struct wpe_view_backend;
struct wpe_view_backend_client;

namespace backend_calls {

std::mutex mutex;
std::map<wpe_view_backend*, const wpe_view_backend_client*> clients;  // each backend's client
thread_local wpe_view_backend* destroying = nullptr;
std::atomic<int> destroyed{0};
// Backends destroyed while they still had a client (the engine's view, going or gone by then).
std::atomic<int> destroyedWithAClient{0};
// Frames told displayed to a backend's client while the backend was being destroyed.
std::atomic<int> toAClientWhileDestroyed{0};

template <typename F>
F next(const char* name) {
  return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

}  // namespace backend_calls

extern "C" {

void wpe_view_backend_set_backend_client(wpe_view_backend* backend, const wpe_view_backend_client* client,
                                         void* data) {
  using namespace backend_calls;
  static const auto real =
      next<void (*)(wpe_view_backend*, const wpe_view_backend_client*, void*)>(__func__);
  {
    std::lock_guard lock(mutex);
    clients[backend] = client;
  }
  real(backend, client, data);
}

void wpe_view_backend_dispatch_frame_displayed(wpe_view_backend* backend) {
  using namespace backend_calls;
  static const auto real = next<void (*)(wpe_view_backend*)>(__func__);
  if (destroying == backend) {
    std::lock_guard lock(mutex);
    if (clients[backend]) ++toAClientWhileDestroyed;
  }
  real(backend);
}

void wpe_view_backend_destroy(wpe_view_backend* backend) {
  using namespace backend_calls;
  static const auto real = next<void (*)(wpe_view_backend*)>(__func__);
  {
    std::lock_guard lock(mutex);
    if (clients[backend]) ++destroyedWithAClient;
  }
  destroying = backend;
  real(backend);
  destroying = nullptr;
  {
    std::lock_guard lock(mutex);
    clients.erase(backend);
  }
  ++destroyed;
}

}  // extern "C"

namespace {

using kit::LogLevel;
using kit::Point;
using kit::Rect;
using kit::RunLoop;
using kit::WebView;
using kit::WebViewNavigationType;
using kit::testing::ScriptedHttpServer;
using kit::testing::ScriptedReply;

// The engine starts processes of its own: waits are generous.
constexpr double kTimeout = 60;

// The engine's web and network processes end when their connection to this process closes. One
// that is stopped (by job control, say) would outlive the run and keep the test runner's output
// pipe open, so whatever the engine left running is ended when the tests are done.
class EngineProcessReaper : public ::testing::Environment {
 public:
  void TearDown() override {
    DIR* proc = opendir("/proc");
    if (!proc) return;
    while (dirent* entry = readdir(proc)) {
      pid_t pid = pid_t(std::atoi(entry->d_name));
      if (pid <= 0) continue;
      std::ifstream stat(std::string("/proc/") + entry->d_name + "/stat");
      std::string line;
      if (!std::getline(stat, line)) continue;
      // pid (comm) state ppid ...: the name may hold spaces, so read after the last ')'.
      size_t close = line.rfind(')'), open = line.find('(');
      if (close == std::string::npos || open == std::string::npos) continue;
      std::string comm = line.substr(open + 1, close - open - 1);
      char state = 0;
      int ppid = 0;
      if (std::sscanf(line.c_str() + close + 1, " %c %d", &state, &ppid) != 2) continue;
      if (ppid != getpid() || comm.rfind("WPE", 0) != 0) continue;
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
    closedir(proc);
  }
};
const auto* const kReaper = ::testing::AddGlobalTestEnvironment(new EngineProcessReaper);

const char* kPage1 = R"(<!DOCTYPE html><html><head><meta charset="utf-8"><title>网页测试</title>
<style>body{margin:8px;font:20px sans-serif;background:#fff;color:#222} h1{color:#c00;font-size:28px}
#pic{display:block;width:80px;height:60px} a{font-size:28px}</style></head>
<body><h1>中文标题</h1><p>虚拟现实视频，欢迎观看。</p><img id="pic" src="img.png">
<p><a id="bad" href="weixin://x">打开微信</a></p><p><a id="lnk" href="page2.html">下一页</a></p></body></html>)";
const char* kPage2 = R"(<!DOCTYPE html><html><head><meta charset="utf-8"><title>第二页</title></head>
<body><p>第二页的内容</p></body></html>)";

std::string pathOf(const std::string& url) {
  auto scheme = url.find("://");
  if (scheme == std::string::npos) return url;
  auto slash = url.find('/', scheme + 3);
  return slash == std::string::npos ? "/" : url.substr(slash);
}

// Records what the web view tells its delegate, one line per call.
class Recorder : public kit::Object, public kit::WebViewDelegate {
 public:
  std::vector<std::string> log;
  int finished = 0;
  int failed = 0;
  std::optional<kit::Error> error;
  std::vector<double> progressAtFinish;
  std::vector<double> heightAtFinish;
  // Answers shouldStartLoad; allows everything when empty.
  std::function<bool(const kit::WebRequest&)> allow;
  // What the delegate does on hearing of a start, when set.
  std::function<void(WebView*)> onStart;

  // Whether each navigation asked about was the user's (WebRequest::byUser).
  std::vector<bool> byUser;
  bool shouldStartLoad(WebView*, const kit::WebRequest& r, WebViewNavigationType type) override {
    log.push_back("should " + std::to_string(int(type)) + " " + pathOf(r.url));
    byUser.push_back(r.byUser);
    return allow ? allow(r) : true;
  }
  void didStartLoad(WebView* w) override {
    log.push_back("start");
    if (onStart) onStart(w);
  }
  void didFinishLoad(WebView* w) override {
    log.push_back("finish " + pathOf(w->url()));
    progressAtFinish.push_back(w->estimatedProgress());
    heightAtFinish.push_back(w->contentHeight());
    ++finished;
  }
  void didFailLoad(WebView*, const kit::Error& e) override {
    log.push_back("fail");
    error = e;
    ++failed;
  }
  // How each load ended, in order; then the finish or failure above.
  std::vector<kit::WebLoadEnd::Cause> ends;
  std::optional<kit::WebLoadEnd> lastEnd;
  void didEndLoad(WebView* w, const kit::WebLoadEnd& end) override {
    ends.push_back(end.cause);
    lastEnd = end;
    kit::WebViewDelegate::didEndLoad(w, end);
  }
};

class WebViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    kit::setClock(nullptr);  // the engine runs in real time
    window = std::make_shared<kit::Window>(Rect{0, 0, 375, 667});
    web = std::make_shared<WebView>(window->bounds());
    window->addSubview(web);
    web->setDelegate(&recorder);
    server.serveFile("/index.html", kPage1, false, "text/html; charset=utf-8");
    server.serveFile("/page2.html", kPage2, false, "text/html; charset=utf-8");
    auto png = kit::Image::filled({40, 30}, kit::Color(1, 0, 0), 1)->pngData();
    server.serveFile("/img.png", std::string(png.begin(), png.end()), false, "image/png");
  }
  void TearDown() override {
    web.reset();
    window.reset();
    kit::testing::resetSharedUiState();
    engineUsed() = true;
  }
  // Whether a test of this process has run the engine before this one (a test of any suite: the
  // engine's state says it, whatever fixture the test had).
  static bool& engineUsed() {
    static bool used = false;
    if (kit::WebEngine::state() != kit::WebEngine::State::NotStarted) used = true;
    return used;
  }

  bool waitFinished(int count) {
    return RunLoop::main().runUntil([&] { return recorder.finished >= count; }, kTimeout);
  }
  bool load(const std::string& path) {
    int before = recorder.finished;
    web->loadRequest(server.url(path));
    return waitFinished(before + 1);
  }
  // The page in `web`, driven through the window.
  test_support::WebPageDriver page() const { return {*web, kTimeout}; }
  // The script's result, or "error: ..." when it threw.
  std::string eval(const std::string& script) const { return page().eval(script); }
  double scrollY() const { return std::stod(eval("String(window.scrollY)")); }
  // A finger dragged through the window from `from` to `to` in five moves.
  void drag(Point from, Point to) {
    window->sendTouches({{1, kit::TouchPhase::Began, from}});
    for (int i = 1; i <= 5; ++i)
      window->sendTouches({{1, kit::TouchPhase::Moved, {from.x + (to.x - from.x) * i / 5, from.y + (to.y - from.y) * i / 5}}});
    window->sendTouches({{1, kit::TouchPhase::Ended, to}});
  }
  // The view as drawn with the engine's latest frame, and then with each new one, until its
  // pixel at `at` (points) is one that `wanted` accepts; null when none is within the timeout.
  std::shared_ptr<kit::Image> frameWith(Point at, const std::function<bool(const kit::Color&)>& wanted) {
    std::shared_ptr<kit::Image> shot;
    uint64_t seen = 0;
    if (!RunLoop::main().runUntil(
            [&] {
              if (web->frameCount() == seen) return false;
              seen = web->frameCount();
              shot = kit::testing::renderSnapshot(*web);
              return wanted(kit::testing::pixelAt(*shot, at));
            },
            kTimeout))
      return nullptr;
    return shot;
  }
  // Drags from `from` to `to` until the page has scrolled down; whether it did. The engine takes
  // touches once its process has the page's layers, which on a loaded machine can come after
  // the first frame drawn: a drag that found it not ready is made again, as a user would.
  bool dragUntilScrolled(Point from, Point to) {
    for (int attempt = 0; attempt < 5; ++attempt) {
      drag(from, to);
      if (RunLoop::main().runUntil([&] { return scrollY() > 0; }, kTimeout / 5)) return true;
    }
    return false;
  }

  ScriptedHttpServer server;
  Recorder recorder;
  std::shared_ptr<kit::Window> window;
  std::shared_ptr<WebView> web;
};

// The first load does not hold the main thread while the engine starts: it returns at once,
// the engine opens on a thread of its own, and meanwhile the view shows its spinner and counts
// as loading (the headless screenshot waits for it); a stop and a reload asked meanwhile are
// taken in order, and the page then comes as usual.
// Its own suite, registered first: the engine must not have run in the process before.
class WebViewEngineStartAloneTest : public WebViewTest {};
// Without a session bus the engine's lookup of one is made to fail at once (else GLib forks the
// whole app to start one); a bus that is there is kept: one named by the variable, and one at
// its default socket, $XDG_RUNTIME_DIR/bus, where the libraries look while the variable is
// unset. In a fresh process of its own: the environment is set before any thread runs.
TEST(WebViewProcessTest, NoSessionBusIsLookedForByStartingOneAndABusThereIsKept) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  enum class AtDefault { NoRuntimeDir, Nothing, Socket, File };
  struct Case {
    const char* given;  // the variable, null for unset
    AtDefault atDefault;
    const char* expected;  // null: left unset
  };
  const Case cases[] = {
      {nullptr, AtDefault::NoRuntimeDir, WebView::kUnreachableSessionBus},
      {"", AtDefault::NoRuntimeDir, WebView::kUnreachableSessionBus},
      {nullptr, AtDefault::Nothing, WebView::kUnreachableSessionBus},
      {nullptr, AtDefault::File, WebView::kUnreachableSessionBus},
      {nullptr, AtDefault::Socket, nullptr},
      {"unix:path=/run/user/7/bus", AtDefault::Socket, "unix:path=/run/user/7/bus"},
      {"unix:path=/run/user/7/bus", AtDefault::NoRuntimeDir, "unix:path=/run/user/7/bus"},
  };
  for (const Case& c : cases) {
    // The death test's child runs this again and makes its own: it removes that one before it
    // ends (without destructors).
    kit::testing::TempDir runtime("vrv-runtime");
    EXPECT_EXIT(
        {
          if (c.atDefault == AtDefault::NoRuntimeDir) {
            ::unsetenv("XDG_RUNTIME_DIR");
          } else {
            ::setenv("XDG_RUNTIME_DIR", runtime.path().c_str(), 1);
          }
          if (c.atDefault == AtDefault::File) runtime.write("bus", "");
          if (c.atDefault == AtDefault::Socket) {
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            std::snprintf(address.sun_path, sizeof address.sun_path, "%s", (runtime / "bus").c_str());
            const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
            if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
                ::listen(fd, 1) != 0)
              std::_Exit(2);
          }
          if (c.given) ::setenv("DBUS_SESSION_BUS_ADDRESS", c.given, 1);
          else ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
          ::unsetenv("WEBKIT_A11Y_BUS_ADDRESS");
          kit::WebView::prepareProcess();
          const char* now = std::getenv("DBUS_SESSION_BUS_ADDRESS");
          bool right = c.expected ? now && std::string(now) == c.expected : now == nullptr;
          // Without a bus the engine is told there is no accessibility bus either (an empty
          // address), and asks nobody; with one it asks the bus as it would.
          const char* a11y = std::getenv("WEBKIT_A11Y_BUS_ADDRESS");
          const bool unreachable = now && std::string(now) == WebView::kUnreachableSessionBus;
          right = right && (unreachable ? a11y && *a11y == 0 : a11y == nullptr);
          std::error_code ignored;
          std::filesystem::remove_all(runtime.path(), ignored);
          std::_Exit(right ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "")
        << (c.given ? c.given : "(unset)") << ", at the default socket: " << int(c.atDefault);
  }
}

// The engine's user agent is known without the engine: reading it opens nothing of it. In a
// fresh process of its own, where nothing has started the engine.
TEST(WebViewProcessTest, TheEnginesUserAgentIsKnownWithoutOpeningTheEngine) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        const std::string agent = WebView::defaultUserAgent();
        const bool opened = kit::WebEngine::state() != kit::WebEngine::State::NotStarted ||
                            kit::EngineProcesses::isWatching();
        std::_Exit(agent.rfind("Mozilla/5.0 (X11; ", 0) == 0 && !opened ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

// The end of the workers, which the app's exit runs once its window is closed, parks the
// engine's thread and ends the engine's processes before it returns, with a page loading: no
// exit handler waits for the engine, and none of it runs while they tear its libraries down. In
// a fresh process of its own, which the end of the workers ends; its grace is made long, since
// how long it is is not what this checks (a thread it gives up on ends the process with 3).
TEST(WebViewProcessTest, TheEndOfTheWorkersParksTheEngineWithAPageLoading) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        kit::setClock(nullptr);
        ScriptedHttpServer server;
        server.setDefault("GET", "/never.html", ScriptedReply::stall());
        auto window = std::make_shared<kit::Window>(Rect{0, 0, 375, 667});
        auto view = std::make_shared<WebView>(window->bounds());
        window->addSubview(view);
        view->loadRequest(server.url("never.html"));
        if (!RunLoop::main().runUntil([&] { return server.requestCount() > 0; }, kTimeout)) std::_Exit(2);
        kit::setWorkersExitGraceForTesting(kTimeout);
        kit::endWorkersForExit(3);
        const bool parked = kit::WebEngine::isParked();
        const bool processesLeft = !kit::EngineProcesses::list().empty();
        std::_Exit(parked && !processesLeft ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST_F(WebViewEngineStartAloneTest, TheFirstLoadReturnsWhileTheEngineOpensOffTheMainThread) {
  if (engineUsed()) GTEST_SKIP() << "the engine ran in this process before";
  struct Opening {
    std::mutex mutex;
    std::condition_variable changed;
    bool ran = false, onMain = false, released = false;
  };
  auto opening = std::make_shared<Opening>();
  WebView::engineOpenHook() = [opening] {
    std::unique_lock lock(opening->mutex);
    opening->ran = true;
    opening->onMain = kit::isMainThread();
    opening->changed.notify_all();
    // Held until the test has looked (never on the main thread: that would be the freeze).
    if (!opening->onMain)
      opening->changed.wait_for(lock, std::chrono::seconds(60), [&] { return opening->released; });
  };
  web->loadRequest(server.url("index.html"));
  EXPECT_TRUE(WebView::isEngineStarting()) << "the load waited for the engine";
  EXPECT_TRUE(web->isLoading());
  EXPECT_TRUE(web->isShowingLoadingIndicator());
  EXPECT_TRUE(WebView::isAnyShownViewLoading());
  ASSERT_TRUE(RunLoop::main().runUntil(
      [&] {
        std::lock_guard lock(opening->mutex);
        return opening->ran;
      },
      kTimeout));
  {
    std::lock_guard lock(opening->mutex);
    EXPECT_FALSE(opening->onMain) << "the engine opened on the main thread";
  }
  // The run loop turned while the engine opened; still waiting, still loading. A stop then
  // ends the load at once, and a reload asks for the page again.
  EXPECT_TRUE(web->isLoading());
  web->stopLoading();
  EXPECT_FALSE(web->isLoading());
  EXPECT_FALSE(web->isShowingLoadingIndicator());
  web->reload();
  EXPECT_TRUE(web->isLoading());
  EXPECT_TRUE(web->isShowingLoadingIndicator());
  {
    std::lock_guard lock(opening->mutex);
    opening->released = true;
    opening->changed.notify_all();
  }
  ASSERT_TRUE(waitFinished(1));
  WebView::engineOpenHook() = nullptr;
  EXPECT_FALSE(WebView::isEngineStarting());
  ASSERT_GE(recorder.log.size(), 4u) << ::testing::PrintToString(recorder.log);
  EXPECT_EQ(recorder.log.front(), "fail");
  EXPECT_EQ(recorder.log.back(), "finish /index.html");
  EXPECT_EQ(std::count(recorder.log.begin(), recorder.log.end(), "start"), 1);
  ASSERT_TRUE(RunLoop::main().runUntil([&] { return !web->isShowingLoadingIndicator(); }, kTimeout));
  EXPECT_GT(web->frameCount(), 0u) << "the spinner went before the page came";
}

TEST_F(WebViewTest, ShowsAPageWithChineseTextAndAnImageAtScaleTwo) {
  auto started = std::chrono::steady_clock::now();
  ASSERT_TRUE(load("index.html"));
  std::printf("first load (engine start included): %.0f ms\n",
              std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count());
  EXPECT_EQ(recorder.log, (std::vector<std::string>{"should 5 /index.html", "start", "finish /index.html"}));
  EXPECT_EQ(recorder.progressAtFinish, std::vector<double>{1.0});
  EXPECT_EQ(web->title(), "网页测试");
  EXPECT_FALSE(web->isLoading());
  // Laid out in points: a CSS pixel is a point, drawn with two pixels.
  EXPECT_EQ(eval("window.innerWidth + 'x' + window.innerHeight + '@' + window.devicePixelRatio"), "375x667@2");
  EXPECT_EQ(eval("document.getElementById('pic').naturalWidth"), "40");

  // The frame shows the image where the page put it (red), and dark text on white.
  const std::optional<Point> pic = page().centreOf("pic");
  ASSERT_TRUE(pic);
  const auto shot = frameWith(*pic, [](const kit::Color& c) { return c.r > 0.9 && c.g < 0.1 && c.b < 0.1; });
  ASSERT_TRUE(shot);
  EXPECT_EQ(shot->pixelWidth(), 750);
  kit::Color corner = kit::testing::pixelAt(*shot, {370, 660});
  EXPECT_GT(corner.r + corner.g + corner.b, 2.9);
  Rect ink = kit::testing::inkBounds(*shot, [](const kit::Color& c) { return c.r + c.g + c.b < 1.0; });
  EXPECT_FALSE(ink.isEmpty());
  kit::testing::writeSnapshot(*web, "kit_web_page");
  EXPECT_TRUE(server.waitForRequests(2, kTimeout));
}

TEST_F(WebViewTest, TappedLinkIsAskedAsALinkAndBackWalksTheHistory) {
  ASSERT_TRUE(load("index.html"));
  EXPECT_FALSE(web->canGoBack());
  recorder.log.clear();
  EXPECT_EQ(eval("window.leftHere = 7; typeof window.leftHere"), "number");

  ASSERT_TRUE(page().tap("lnk"));
  ASSERT_TRUE(waitFinished(2));
  EXPECT_EQ(recorder.log, (std::vector<std::string>{"should 0 /page2.html", "start", "finish /page2.html"}));
  EXPECT_EQ(web->title(), "第二页");
  EXPECT_TRUE(web->canGoBack());

  recorder.log.clear();
  web->goBack();
  ASSERT_TRUE(waitFinished(3));
  EXPECT_EQ(recorder.log.front(), "should 2 /index.html");
  EXPECT_EQ(recorder.log.back(), "finish /index.html");
  EXPECT_EQ(web->title(), "网页测试");
  EXPECT_FALSE(web->canGoBack());
  EXPECT_EQ(eval("typeof window.leftHere"), "undefined")
      << "the page is loaded again, not thawed from the engine's back/forward cache";

  recorder.log.clear();
  web->reload();
  ASSERT_TRUE(waitFinished(4));
  EXPECT_EQ(recorder.log.front(), "should 3 /index.html");
}

TEST_F(WebViewTest, OnlyHttpHttpsAndAboutBlankLoad) {
  // Another scheme asked of the view fails at once and reaches neither delegate nor engine.
  web->loadRequest("weixin://x");
  EXPECT_EQ(recorder.log, std::vector<std::string>{"fail"});
  ASSERT_TRUE(recorder.error);
  EXPECT_EQ(recorder.error->domain, WebView::kErrorDomain);
  EXPECT_EQ(recorder.error->code, WebView::kErrorUnsupportedScheme);
  EXPECT_EQ(web->url(), "");

  web->loadHTMLString("<title>空白</title>", "");
  // The view loads until its delegate has heard the finish: title and height are known then.
  ASSERT_TRUE(RunLoop::main().runUntil(
      [&] {
        return std::count(recorder.log.begin(), recorder.log.end(), "start") == 1 &&
               !web->isLoading();
      },
      kTimeout))
      << ::testing::PrintToString(recorder.log) << " loading " << web->isLoading();
  EXPECT_EQ(recorder.finished, 1);
  EXPECT_EQ(web->url(), "about:blank");
  EXPECT_EQ(web->title(), "空白");

  ASSERT_TRUE(load("index.html"));
  recorder.log.clear();
  // A link of another scheme in the page: refused without asking, and told as the user's tap that
  // failed with the page kept; the next link still goes.
  const int failedBefore = recorder.failed;
  ASSERT_TRUE(page().tap("bad"));
  ASSERT_TRUE(RunLoop::main().runUntil([&] { return recorder.failed == failedBefore + 1; }, kTimeout));
  ASSERT_TRUE(recorder.lastEnd);
  EXPECT_EQ(recorder.lastEnd->error.code, WebView::kErrorUnsupportedScheme);
  EXPECT_TRUE(recorder.lastEnd->pageKept);
  EXPECT_TRUE(recorder.lastEnd->byUser);
  ASSERT_TRUE(page().tap("lnk"));
  ASSERT_TRUE(waitFinished(3));
  EXPECT_EQ(recorder.log, (std::vector<std::string>{"fail", "should 0 /page2.html", "start", "finish /page2.html"}));
}

// A javascript: link runs in the page as in any browser: its script, with no navigation to ask
// about and no load of the page.
TEST_F(WebViewTest, JavascriptLinksRunAsInABrowser) {
  server.serveFile("/js.html",
                   R"html(<!DOCTYPE html><html><head><meta charset="utf-8"><title>t</title>
<style>a{font-size:28px}</style></head><body>
<p><a id="js" href="javascript:void(window.ran=(window.ran||0)+1)">运行脚本</a></p></body></html>)html",
                   false, "text/html; charset=utf-8");
  ASSERT_TRUE(load("js.html"));
  recorder.log.clear();
  ASSERT_TRUE(page().tap("js"));
  ASSERT_TRUE(RunLoop::main().runUntil([&] { return eval("String(window.ran)") == "1"; }, kTimeout));
  EXPECT_TRUE(recorder.log.empty()) << ::testing::PrintToString(recorder.log);
  EXPECT_EQ(pathOf(web->url()), "/js.html");
}

// Whatever a tapped link brings that is no page keeps the page shown, and its end says so as the
// user's (the screens then say that the link cannot be opened): an answer whose body promised by
// its Content-Length never came, or came cut off before anything of it (the engine would show an
// empty white page: the page shown before comes back), a page's HTML served as a picture, a link
// to a file of the machine or to a page made of the address's own text (which the engine refuses
// without asking). The height of the page shown is never taken from what came. As a first load,
// each fails; a 401's own page is shown at once (no credentials are asked for).
TEST_F(WebViewTest, EveryAnswerThatIsNoPageKeepsThePage) {
  const std::string body = "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>切</title></head><body>" +
                           std::string(5000, 'x') + "</body></html>";
  auto cut = ScriptedReply::text(200, body, "text/html");
  cut.action = ScriptedReply::Action::Drop;
  cut.partialBody = 0;
  server.setDefault("GET", "/cut", cut);
  cut.partialBody = 10;  // "<!DOCTYPE "
  server.setDefault("GET", "/cut-early", cut);
  server.setDefault("GET", "/as-png",
                    ScriptedReply::text(200, "<html><head><title>假图</title></head><body>页</body></html>", "image/png"));
  auto png = kit::Image::filled({40, 30}, kit::Color(0, 0, 1), 1)->pngData();
  server.serveFile("/real.png", std::string(png.begin(), png.end()), false, "image/png");
  server.serveFile("/links.html",
                   "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>链接</title>"
                   "<style>a{display:block;font-size:30px;margin:8px 0}</style></head><body>"
                   "<iframe src=\"real.png\" style=\"width:50px;height:40px\"></iframe>"
                   "<a id=\"cut\" href=\"cut\">cut</a><a id=\"cut-early\" href=\"cut-early\">cut early</a>"
                   "<a id=\"as-png\" href=\"as-png\">png</a><a id=\"file\" href=\"file:///etc/hostname\">file</a>"
                   "<a id=\"data\" href=\"data:text/html,<title>d</title>d\">data</a>" +
                       std::string(40, ' ') + "<div style=\"height:1500px\"></div></body></html>",
                   false, "text/html; charset=utf-8");
  std::vector<double> heights;
  web->addContentSizeObserver(this, [&](double height) { heights.push_back(height); });
  for (const char* link : {"cut", "cut-early", "as-png", "file", "data"}) {
    SCOPED_TRACE(link);
    ASSERT_TRUE(load("links.html"));
    // A frame shows a picture answered for it.
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return eval("String(frames[0].document.images.length)") == "1"; },
                                         kTimeout));
    const double height = web->contentHeight();
    ASSERT_GT(height, 1500);
    heights.clear();
    recorder.lastEnd.reset();
    const int ended = recorder.finished + recorder.failed;
    ASSERT_TRUE(page().tap(link));
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return recorder.finished + recorder.failed > ended; }, kTimeout));
    ASSERT_TRUE(recorder.lastEnd);
    EXPECT_TRUE(recorder.lastEnd->pageKept);
    EXPECT_TRUE(recorder.lastEnd->byUser);
    EXPECT_TRUE(recorder.lastEnd->finished ? recorder.lastEnd->nothingToShow
                                           : recorder.lastEnd->error.code == WebView::kErrorUnsupportedScheme)
        << recorder.lastEnd->error.message;
    // The page shown stays, or comes back, as it was.
    ASSERT_TRUE(RunLoop::main().runUntil(
        [&] { return pathOf(web->url()) == "/links.html" && !web->isLoading() && eval("document.title") == "链接"; },
        kTimeout))
        << web->url();
    EXPECT_EQ(recorder.finished + recorder.failed, ended + 1) << "one end, of the tap's load";
    EXPECT_EQ(web->contentHeight(), height);
    for (double h : heights) EXPECT_GE(h, height) << "the height of what came was taken";
  }
  web->removeContentSizeObserver(this);

  auto auth = ScriptedReply::text(401, "<html><head><meta charset=\"utf-8\"><title>请登录</title></head><body>401</body></html>", "text/html");
  auth.headers.push_back({"WWW-Authenticate", "Basic realm=\"vr\""});
  server.setDefault("GET", "/auth", auth);
  struct First {
    const char* path;
    int error;  // 0: its page shows
  };
  for (const First& f : {First{"cut", WebView::kErrorEmptyAnswer}, First{"cut-early", WebView::kErrorEmptyAnswer},
                         First{"as-png", WebView::kErrorNotAPage}, First{"auth", 0}}) {
    SCOPED_TRACE(std::string("first load of ") + f.path);
    auto view = std::make_shared<WebView>(window->bounds());
    window->addSubview(view);
    Recorder first;
    view->setDelegate(&first);
    const auto asked = std::chrono::steady_clock::now();
    view->loadRequest(server.url(f.path));
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return first.lastEnd.has_value(); }, kTimeout));
    EXPECT_EQ(first.lastEnd->finished, f.error == 0);
    if (f.error) {
      EXPECT_EQ(first.lastEnd->error.domain, WebView::kErrorDomain);
      EXPECT_EQ(first.lastEnd->error.code, f.error);
    } else {
      EXPECT_EQ(view->title(), "请登录");
      // Shown at once: not at the load's limit, as it would be waiting for credentials.
      EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - asked).count(),
                WebView::loadTimeout() / 2);
    }
    EXPECT_FALSE(view->isLoading());
    view->removeFromSuperview();
  }
}

TEST_F(WebViewTest, DelegateRefusingALoadKeepsThePage) {
  recorder.allow = [](const kit::WebRequest& r) { return pathOf(r.url) != "/page2.html"; };
  ASSERT_TRUE(load("index.html"));
  recorder.log.clear();
  ASSERT_TRUE(page().tap("lnk"));
  ASSERT_TRUE(RunLoop::main().runUntil([&] { return !recorder.log.empty(); }, kTimeout));
  EXPECT_EQ(eval("document.title"), "网页测试");  // a barrier through the page
  EXPECT_EQ(recorder.log, std::vector<std::string>{"should 0 /page2.html"});
  EXPECT_EQ(pathOf(web->url()), "/index.html");
  EXPECT_FALSE(web->canGoBack());
}

// Only a tap's link is the user's, once a tap: links a page's script clicks by itself are told as
// the page's own navigations (Other), and so is a link a tap's handler clicks before the link
// pressed, which is the tap's and loads as the user's. Frames' loads start and end nothing of the
// page's.
TEST_F(WebViewTest, OnlyATapsLinkIsTheUsersAndOneTapIsOnce) {
  server.serveFile("/clicks.html", R"html(<!DOCTYPE html><html><head><meta charset="utf-8"><title>点击</title>
<style>a{display:block;font-size:40px;margin:20px 0}</style></head><body>
<iframe name="f" style="width:40px;height:40px"></iframe>
<a id="lnk" href="page2.html" target="f">框架里的链接</a>
<a id="both" href="page2.html?main" onclick="document.getElementById('lnk').click()">两个链接</a>
<script>var n=0;var t=setInterval(function(){document.getElementById('lnk').click();if(++n==3)clearInterval(t);},100);
</script></body></html>)html",
                   false, "text/html; charset=utf-8");
  ASSERT_TRUE(load("clicks.html"));
  const auto asked = [&](size_t n) {
    return RunLoop::main().runUntil([&] { return recorder.byUser.size() >= n; }, kTimeout);
  };
  ASSERT_TRUE(RunLoop::main().runUntil(
      [&] { return std::count(recorder.log.begin(), recorder.log.end(), "should 5 /page2.html") == 3; }, kTimeout))
      << "the script's clicks are the page's: " << ::testing::PrintToString(recorder.log);
  EXPECT_EQ(std::count(recorder.byUser.begin(), recorder.byUser.end(), true), 0);

  const size_t before = recorder.byUser.size();
  ASSERT_TRUE(page().tap("lnk"));
  ASSERT_TRUE(asked(before + 1));
  EXPECT_EQ(recorder.log.back(), "should 0 /page2.html");
  EXPECT_TRUE(recorder.byUser.back());

  ASSERT_TRUE(page().tap("both"));
  ASSERT_TRUE(asked(before + 3));
  EXPECT_EQ(std::vector<std::string>(recorder.log.end() - 2, recorder.log.end()),
            (std::vector<std::string>{"should 5 /page2.html", "should 0 /page2.html?main"}));
  EXPECT_EQ(std::vector<bool>(recorder.byUser.end() - 2, recorder.byUser.end()), (std::vector<bool>{false, true}));
  // The frames loaded, and nothing of theirs started or ended a load of the page: its next start is
  // that of the link pressed, the user's.
  ASSERT_TRUE(waitFinished(2));
  EXPECT_EQ(std::count(recorder.log.begin(), recorder.log.end(), "start"), 2) << ::testing::PrintToString(recorder.log);
  EXPECT_EQ(pathOf(web->url()), "/page2.html?main");
  ASSERT_TRUE(recorder.lastEnd);
  EXPECT_TRUE(recorder.lastEnd->byUser);
}

// Hidden frames that try app links (refused, as every address of another scheme) spend nothing of
// the page's bound, and a tapped button whose script sets the page's address is the user's: the
// next page loads.
TEST_F(WebViewTest, HiddenFramesOfAppLinksLeaveTheTapToTheUser) {
  std::string frames;
  for (int i = 0; i < 30; ++i) frames += "<iframe style=\"display:none\" src=\"weixin://dl/" + std::to_string(i) + "\"></iframe>";
  server.serveFile("/shop.html",
                   "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>店</title></head><body style=\"margin:0\">" +
                       frames +
                       "<button id=\"buy\" style=\"display:block;width:100%;height:600px;font-size:40px\" "
                       "onclick=\"location.href='page2.html'\">购买</button></body></html>",
                   false, "text/html; charset=utf-8");
  ASSERT_TRUE(load("shop.html"));
  recorder.log.clear();
  recorder.byUser.clear();
  ASSERT_TRUE(page().tap("buy"));
  ASSERT_TRUE(waitFinished(2)) << ::testing::PrintToString(recorder.log);
  EXPECT_EQ(web->title(), "第二页");
  EXPECT_EQ(recorder.log.front(), "should 5 /page2.html");
  ASSERT_FALSE(recorder.byUser.empty());
  EXPECT_TRUE(recorder.byUser.front());
  ASSERT_TRUE(recorder.lastEnd);
  EXPECT_TRUE(recorder.lastEnd->byUser);
}

// Frames of another site that the page adds after its load all load, three at once and one a
// moment later, as does an advert frame that turns every 0.7 s; the page's own move to another site,
// begun by its script while the advert turns, gets there.
TEST_F(WebViewTest, FramesOfOtherSitesAllLoadAndThePagesOwnMoveIsNotLostToThem) {
  const std::string other = "http://localhost:" + std::to_string(server.port()) + "/";
  for (const char* path : {"/f0.html", "/f1.html", "/f2.html", "/f3.html", "/ad.html"})
    server.setDefault("GET", path, ScriptedReply::text(200, "<p>框</p>", "text/html"));
  server.serveFile("/shop.html",
                   "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>店</title></head><body><p>店</p><script>"
                   "var other='" + other + "';"
                   "function frame(src){var f=document.createElement('iframe');f.src=src;document.body.appendChild(f);"
                   "return f;}"
                   "var ad=frame(other+'ad.html?0'),n=0;setInterval(function(){ad.src=other+'ad.html?'+(++n);},700);"
                   "setTimeout(function(){frame(other+'f0.html');frame(other+'f1.html');frame(other+'f2.html');},300);"
                   "setTimeout(function(){frame(other+'f3.html');},500);"
                   "setTimeout(function(){location.href=other+'page2.html';},2000);"
                   "</script></body></html>",
                   false, "text/html; charset=utf-8");
  const auto requests = [&](const std::string& path) {
    const auto all = server.requests();
    return std::count_if(all.begin(), all.end(), [&](const auto& r) { return r.path == path; });
  };
  ASSERT_TRUE(load("shop.html"));
  ASSERT_TRUE(RunLoop::main().runUntil([&] { return web->title() == "第二页" && !web->isLoading(); }, kTimeout))
      << "the page's own move never got there: " << ::testing::PrintToString(recorder.log);
  EXPECT_EQ(pathOf(web->url()), "/page2.html");
  for (const char* path : {"/f0.html", "/f1.html", "/f2.html", "/f3.html"}) EXPECT_EQ(requests(path), 1) << path;
  EXPECT_GE(requests("/ad.html"), 2);
}

// Frames of other sites that the page adds while it moves to another site (by its script, or the
// owner's load) load at once: well within the bound the page's move may take (not when it is
// over); the move still gets there. The new site's page answers only once the frames have been
// asked for.
TEST_F(WebViewTest, FramesAddedWhileThePageMovesToAnotherSiteLoadAtOnce) {
  const std::string other = "http://localhost:" + std::to_string(server.port()) + "/";
  server.serveFile("/shop.html",
                   "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>店</title></head><body><p>店</p>"
                   "<script>function frames(n){['f0','f1','f2'].forEach(function(f){"
                   "var e=document.createElement('iframe');e.src='" + other + "'+f+'.html?'+n;"
                   "document.body.appendChild(e);});}</script></body></html>",
                   false, "text/html; charset=utf-8");
  // When each frame was last asked for (the engine's clock).
  std::mutex mutex;
  std::map<std::string, double> framesAt;
  for (const char* path : {"/f0.html", "/f1.html", "/f2.html"})
    server.setHandler("GET", path, [&](const kit::testing::RecordedRequest& r) {
      std::lock_guard lock(mutex);
      framesAt[r.path] = kit::WebEngine::now();
      return ScriptedReply::text(200, "<p>框</p>", "text/html");
    });
  const auto requested = [&](const std::string& path) {
    const auto all = server.requests();
    return std::count_if(all.begin(), all.end(), [&](const auto& r) { return r.path == path; });
  };
  struct Case {
    const char* name;
    bool byScript;  // the page's own move, else the owner's load
  };
  const Case cases[] = {{"the page's own move", true}, {"the owner's load of another site", false}};
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ++n;
    const std::string next = "/next" + std::to_string(n) + ".html";
    auto gate = std::make_shared<kit::testing::ReplyGate>();
    ScriptedReply stalled = ScriptedReply::text(
        200, "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>新站</title></head><body>新</body></html>",
        "text/html; charset=utf-8");
    stalled.action = ScriptedReply::Action::Stall;
    stalled.partialBody = 0;
    stalled.gate = gate;
    server.setDefault("GET", next, stalled);
    ASSERT_TRUE(load("shop.html"));
    if (c.byScript)
      eval("location.href='" + other + next.substr(1) + "';'moving'");
    else
      web->loadRequest(other + next.substr(1));
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return requested(next) > 0; }, kTimeout));
    // The page's document is still the shop's: it adds its frames.
    const double added = kit::WebEngine::now();
    EXPECT_EQ(eval("frames(" + std::to_string(n) + ");document.title"), "店");
    EXPECT_TRUE(RunLoop::main().runUntil(
        [&] { return requested("/f0.html") >= n && requested("/f1.html") >= n && requested("/f2.html") >= n; },
        kTimeout / 4));
    {
      std::lock_guard lock(mutex);
      for (const auto& [path, at] : framesAt)
        EXPECT_LT(at - added, kit::PageDecisions::kMoveBound / 3) << path << " waited for the page's move";
    }
    gate->open();
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return web->title() == "新站" && !web->isLoading(); }, kTimeout))
        << "the page's move never got there: " << ::testing::PrintToString(recorder.log);
    EXPECT_EQ(pathOf(web->url()), next);
  }
}

// An app link refused within a tap leaves the tap to the page's web address, set in the tap's
// handler or a moment later: that page loads as the user's, and nothing is told of the app link.
// A hidden app-link frame that the tap's handler makes leaves the tap to the link pressed, which
// loads, with nothing told. A tap that opens nothing at all is told, as the user's, the page kept.
TEST_F(WebViewTest, AnAppLinkRefusedWithinATapLeavesTheTapToThePagesWebAddress) {
  server.serveFile(
      "/app.html",
      R"html(<!DOCTYPE html><html><head><meta charset="utf-8"><title>应用</title>
<style>a{display:block;height:120px;font-size:40px}</style></head><body>
<a id="later" href="weixin://dl/1" onclick="setTimeout(function(){location.href='page2.html?later'},300)">稍后</a>
<a id="now" href="#" onclick="location.href='weixin://dl/2';setTimeout(function(){location.href='page2.html?now'},0);return false">立即</a>
<a id="frame" href="page2.html?frame" onclick="var f=document.createElement('iframe');f.style.display='none';f.src='weixin://dl/3';document.body.appendChild(f)">框架</a>
<a id="none" href="weixin://dl/4">什么也没有</a></body></html>)html",
      false, "text/html; charset=utf-8");
  for (const char* id : {"later", "now", "frame"}) {
    SCOPED_TRACE(id);
    ASSERT_TRUE(load("app.html"));
    const int failed = recorder.failed;
    const int finished = recorder.finished;
    ASSERT_TRUE(page().tap(id));
    ASSERT_TRUE(waitFinished(finished + 1)) << ::testing::PrintToString(recorder.log);
    EXPECT_EQ(pathOf(web->url()), std::string("/page2.html?") + id);
    ASSERT_TRUE(recorder.lastEnd);
    EXPECT_TRUE(recorder.lastEnd->byUser);
    EXPECT_EQ(recorder.failed, failed) << "nothing is told of the app link";
  }
  ASSERT_TRUE(load("app.html"));
  const int failed = recorder.failed;
  ASSERT_TRUE(page().tap("none"));
  ASSERT_TRUE(RunLoop::main().runUntil([&] { return recorder.failed == failed + 1; }, kTimeout));
  ASSERT_TRUE(recorder.lastEnd);
  EXPECT_EQ(recorder.lastEnd->error.code, WebView::kErrorUnsupportedScheme);
  EXPECT_TRUE(recorder.lastEnd->pageKept);
  EXPECT_TRUE(recorder.lastEnd->byUser);
  EXPECT_EQ(web->title(), "应用");
}

// A frame's redirect is the frame's: the delegate hears it so, and refusing it fails nothing of
// the page's; also a redirect onto the page's own address, which only the engine's word tells from
// a redirect of the page's load.
TEST_F(WebViewTest, AFramesRedirectIsTheFramesOwn) {
  const char* targets[] = {"/ad.html", "/index.html"};
  int n = 0;
  for (const char* target : targets) {
    SCOPED_TRACE(target);
    const std::string ad = "/ad" + std::to_string(++n);
    server.setDefault("GET", ad, ScriptedReply::redirect(302, server.url(std::string(target).substr(1))));
    std::vector<kit::WebRequest> asked;
    bool loaded = false;  // the redirect's target is refused once the page has loaded
    recorder.allow = [&](const kit::WebRequest& r) {
      asked.push_back(r);
      return !loaded || pathOf(r.url) != target;
    };
    ASSERT_TRUE(load("index.html"));
    loaded = true;
    asked.clear();
    recorder.log.clear();
    const int failed = recorder.failed;
    EXPECT_EQ(eval("var f=document.createElement('iframe');f.src='" + ad.substr(1) + "';document.body.appendChild(f);'made'"),
              "made");
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return asked.size() >= 2; }, kTimeout))
        << ::testing::PrintToString(recorder.log);
    EXPECT_EQ(pathOf(asked[1].url), target);
    EXPECT_EQ(asked[1].frame, kit::NavigationFrame::Frame);
    EXPECT_FALSE(asked[1].byUser);
    EXPECT_EQ(eval("document.title"), "网页测试");
    EXPECT_EQ(recorder.failed, failed);
    EXPECT_FALSE(web->isLoading());
  }
  recorder.allow = nullptr;
}

// Whose a redirect is, the engine tells as it moves the page's address: a redirect of the page's
// own load is the page's, whoever began that load (the owner, or the page's script moving to
// another site, in a process of its own), and however its address is spelled (here by a host in
// capitals, a shortened address of the machine and an escape of a plain letter); a frame's
// redirect meanwhile is the frame's.
TEST_F(WebViewTest, ARedirectOfThePagesLoadIsThePagesHoweverSpelled) {
  const std::string port = std::to_string(server.port());
  const std::string other = "http://localhost:" + port + "/";
  server.setDefault("GET", "/r1", ScriptedReply::redirect(302, "http://LOCALHOST:" + port + "/p%61ge2.html?a"));
  server.setDefault("GET", "/r2", ScriptedReply::redirect(302, "http://127.1:" + port + "/page2.html?b"));
  server.setDefault("GET", "/ad", ScriptedReply::redirect(302, "/ad.html"));
  std::vector<kit::WebRequest> asked;
  recorder.allow = [&](const kit::WebRequest& r) {
    asked.push_back(r);
    return true;
  };
  const auto whose = [&](const std::string& path) -> std::optional<kit::NavigationFrame> {
    for (const kit::WebRequest& r : asked)
      if (pathOf(r.url) == path) return r.frame;
    return std::nullopt;
  };
  ASSERT_TRUE(load("index.html"));
  int finished = recorder.finished;
  eval("var f=document.createElement('iframe');f.src='ad';document.body.appendChild(f);location.href='" + other +
       "r1';'x'");
  ASSERT_TRUE(waitFinished(finished + 1)) << ::testing::PrintToString(recorder.log);
  EXPECT_EQ(whose("/p%61ge2.html?a"), kit::NavigationFrame::Page);
  finished = recorder.finished;
  web->loadRequest(other + "r2");
  ASSERT_TRUE(waitFinished(finished + 1)) << ::testing::PrintToString(recorder.log);
  EXPECT_EQ(whose("/page2.html?b"), kit::NavigationFrame::Page);
  EXPECT_EQ(pathOf(web->url()), "/page2.html?b");
  if (const auto frame = whose("/ad.html")) EXPECT_EQ(*frame, kit::NavigationFrame::Frame);
}

// A frame made of the page's own text (srcdoc, a data: address) is drawn, without asking the
// delegate; the page's main frame loads no data: address.
TEST_F(WebViewTest, FramesOfThePagesOwnTextAreDrawn) {
  server.serveFile("/frames.html", R"html(<!DOCTYPE html><html><head><meta charset="utf-8"><title>框架</title></head>
<body style="margin:0"><iframe id="s" srcdoc="<p id='x'>内嵌的文字</p>" style="width:100px;height:50px"></iframe>
<iframe id="d" src="data:text/html,<body style='margin:0;background:rgb(255,0,0)'></body>"
 style="display:block;border:0;width:100px;height:100px"></iframe></body></html>)html",
                   false, "text/html; charset=utf-8");
  ASSERT_TRUE(load("frames.html"));
  ASSERT_TRUE(RunLoop::main().runUntil(
      [&] { return eval("(function(){var d=document.getElementById('s').contentDocument;"
                        "var x=d&&d.getElementById('x');return x?x.textContent:'';})()") == "内嵌的文字"; },
      kTimeout));
  const std::optional<Point> red = page().centreOf("d");
  ASSERT_TRUE(red);
  EXPECT_TRUE(frameWith(*red, [](const kit::Color& c) { return c.r > 0.9 && c.g < 0.1 && c.b < 0.1; }))
      << "the data: frame is drawn";
  EXPECT_EQ(recorder.log, (std::vector<std::string>{"should 5 /frames.html", "start", "finish /frames.html"}));

  recorder.log.clear();
  EXPECT_EQ(eval("location.href='data:text/html,<title>top</title>';'asked'"), "asked");
  ASSERT_TRUE(RunLoop::main().runUntil([&] { return !recorder.log.empty() && !web->isLoading(); }, kTimeout));
  EXPECT_EQ(eval("document.title"), "框架") << "the main frame stays on its page";
}

// A later navigation that fails, or whose answer has nothing to show (an empty 204, a PDF,
// which the engine would show in its own viewer), leaves the page shown as it was, with its
// history; its end says so, and that the user's tap began it.
TEST_F(WebViewTest, ALaterNavigationThatShowsNothingKeepsThePageAndItsHistory) {
  std::string closed;
  {
    ScriptedHttpServer gone;
    closed = gone.url("gone.html");
  }
  server.setDefault("GET", "/empty", ScriptedReply::text(204, "", "text/html"));
  server.serveFile("/paper.pdf", "%PDF-1.4\n%\xe2\xe3\xcf\xd3\n", false, "application/pdf");
  server.serveFile("/later.html",
                   "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>之后</title>"
                   "<style>a{display:block;font-size:40px;margin:20px 0}</style></head><body>"
                   "<a id=\"closed\" href=\"" + closed + "\">关闭的端口</a><a id=\"empty\" href=\"empty\">空白回答</a>"
                   "<a id=\"pdf\" download href=\"paper.pdf\">文件</a></body></html>",
                   false, "text/html; charset=utf-8");
  ASSERT_TRUE(load("index.html"));
  ASSERT_TRUE(page().tap("lnk"));
  ASSERT_TRUE(waitFinished(2));
  ASSERT_TRUE(load("later.html"));
  ASSERT_TRUE(web->canGoBack());
  struct Case {
    const char* link;
    bool finished;  // the end: in the page (nothing came to show) or failed
  };
  for (const Case& c : {Case{"closed", false}, Case{"empty", true}, Case{"pdf", true}}) {
    SCOPED_TRACE(c.link);
    const size_t ends = recorder.ends.size();
    ASSERT_TRUE(page().tap(c.link));
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return recorder.ends.size() > ends && !web->isLoading(); }, kTimeout));
    ASSERT_TRUE(recorder.lastEnd);
    EXPECT_EQ(recorder.lastEnd->finished, c.finished);
    EXPECT_TRUE(recorder.lastEnd->pageKept);
    EXPECT_TRUE(recorder.lastEnd->byUser);
    EXPECT_EQ(eval("document.title"), "之后");
    EXPECT_EQ(pathOf(web->url()), "/later.html");
    web->goBack();
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return web->title() == "第二页" && !web->isLoading(); }, kTimeout))
        << "the history is the page's";
    ASSERT_TRUE(load("later.html"));
  }
}

// A page from an address outside the machine reaches none of the machine's: not by its pictures,
// media, fetches, beacons or frames, nor by navigating to one; the same page served from the
// machine reaches them. Every request of the page's that went out fails as a request to an
// address that does not answer would.
TEST_F(WebViewTest, APageFromOutsideTheMachineReachesNoneOfItsAddresses) {
  for (const char* path : {"/probe.png", "/probe.mp4", "/fetch", "/xhr", "/beacon", "/frame.html", "/nav.html"})
    server.setDefault("GET", path, ScriptedReply::text(200, "ok", "text/plain"));
  server.setDefault("POST", "/beacon", ScriptedReply::text(200, "ok", "text/plain"));
  server.setDefault("GET", "/after", ScriptedReply::text(200, "ok", "text/plain"));
  const std::string base = server.baseURL();
  // Each way the page asks reports its end in window.ends; the page then navigates itself.
  const std::string html =
      "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>外面</title></head><body><script>"
      "window.ends=[];function end(what){window.ends.push(what);}"
      "var img=new Image();img.onload=function(){end('img loaded')};img.onerror=function(){end('img failed')};"
      "img.src='" + base + "probe.png';"
      "var v=document.createElement('video');v.onerror=function(){end('video failed')};"
      "v.oncanplay=function(){end('video loaded')};v.src='" + base + "probe.mp4';document.body.appendChild(v);"
      "fetch('" + base + "fetch').then(function(){end('fetch loaded')},function(){end('fetch failed')});"
      "var x=new XMLHttpRequest();x.onload=function(){end('xhr loaded')};x.onerror=function(){end('xhr failed')};"
      "x.open('GET','" + base + "xhr');x.send();"
      "navigator.sendBeacon('" + base + "beacon','b');"
      "var f=document.createElement('iframe');f.src='" + base + "frame.html';document.body.appendChild(f);"
      "</script></body></html>";
  const std::vector<std::string> probes = {"/probe.png", "/probe.mp4", "/fetch", "/xhr", "/beacon", "/frame.html"};
  const auto requested = [&](const std::string& path) {
    const auto all = server.requests();
    return std::any_of(all.begin(), all.end(), [&](const auto& r) { return r.path == path; });
  };

  web->loadHTMLString(html, "http://outside.example/");
  ASSERT_TRUE(waitFinished(1));
  ASSERT_TRUE(RunLoop::main().runUntil([&] { return eval("window.ends.length") == "4"; }, kTimeout))
      << eval("window.ends.join()");
  EXPECT_EQ(eval("window.ends.sort().join()"), "fetch failed,img failed,video failed,xhr failed");
  recorder.log.clear();
  EXPECT_EQ(eval("location.href='" + base + "nav.html';'asked'"), "asked");
  // What the page sent (the beacon, the frame) has gone by the time a later load of the same
  // process reaches the server.
  web->loadHTMLString("<script>fetch('" + base + "after')</script>", base);
  ASSERT_TRUE(RunLoop::main().runUntil([&] { return requested("/after"); }, kTimeout));
  EXPECT_TRUE(recorder.log.empty() || recorder.log.front().find("/nav.html") == std::string::npos)
      << "the page's navigation to the machine is refused without asking: " << ::testing::PrintToString(recorder.log);
  for (const std::string& path : probes) EXPECT_FALSE(requested(path)) << path;
  EXPECT_FALSE(requested("/nav.html"));

  // The same page served from the machine.
  server.clearRequests();
  web->loadHTMLString(html, base);
  ASSERT_TRUE(RunLoop::main().runUntil(
      [&] { return std::all_of(probes.begin(), probes.end(), requested); }, kTimeout))
      << ::testing::PrintToString(recorder.log);
}

using kit::testing::QuietListener;

// The machine's first IPv4 address that is not a loopback one (its address on its network).
std::string ownNetworkAddress() {
  std::string out;
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return out;
  for (ifaddrs* i = list; i && out.empty(); i = i->ifa_next) {
    if (!i->ifa_addr || i->ifa_addr->sa_family != AF_INET) continue;
    char text[INET_ADDRSTRLEN] = "";
    inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(i->ifa_addr)->sin_addr, text, sizeof text);
    if (std::string(text).rfind("127.", 0) != 0) out = text;
  }
  freeifaddrs(list);
  return out;
}

// The machine's own name, when it resolves to an address of the machine (as it does where the
// hosts file names it).
std::string ownNameOfTheMachine() {
  char name[256] = "";
  if (gethostname(name, sizeof name - 1) != 0 || !*name) return {};
  const auto addresses = kit::EngineProxy::systemResolve(name);
  if (addresses.empty()) return {};
  for (const auto& a : addresses)
    if (!kit_socket_address_is_machines(reinterpret_cast<const sockaddr*>(&a.storage))) return {};
  return name;
}

// Nor by a name: a page from outside reaches no service of the machine by a name that resolves to
// it (the machine's own name, a name a resolver answers with 127.0.0.1), by the machine's own
// address on its network, nor by a connection the engine opens ahead for it (preconnect, in every
// spelling of loopback, plain and over TLS) or a WebSocket, whatever it asks: pictures, fetches,
// XMLHttpRequests, frames, its own navigation. The pages of the machine go through the same way out.
TEST_F(WebViewTest, APageFromOutsideReachesNoServiceOfTheMachineByANameOrItsOwnAddress) {
  kit::EngineProxy& proxy = kit::EngineProxy::shared();
  proxy.setResolver([](const std::string& host) {
    if (host == "service.test") {
      kit::EngineProxy::Address a;
      auto& v4 = reinterpret_cast<sockaddr_in&>(a.storage);
      v4.sin_family = AF_INET;
      v4.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      a.length = sizeof v4;
      return std::vector<kit::EngineProxy::Address>{a};
    }
    return kit::EngineProxy::systemResolve(host);
  });
  struct ResolverBack {
    ~ResolverBack() { kit::EngineProxy::shared().setResolver(nullptr); }
  } resolverBack;
  for (const char* path : {"/probe.png", "/fetch", "/xhr", "/frame.html", "/nav.html", "/after"})
    server.setDefault("GET", path, ScriptedReply::text(200, "ok", "text/plain"));
  const std::string port = std::to_string(server.port());
  // Where the page aims: each base address, the probes' paths after it.
  std::vector<std::string> bases = {"http://service.test:" + port + "/"};
  if (const std::string name = ownNameOfTheMachine(); !name.empty()) bases.push_back("http://" + name + ":" + port + "/");
  std::unique_ptr<QuietListener> own;
  if (const std::string address = ownNetworkAddress(); !address.empty()) {
    own = std::make_unique<QuietListener>(address);
    if (own->ok()) bases.push_back("http://" + address + ":" + std::to_string(own->port()) + "/");
  }
  QuietListener ahead("127.0.0.1");
  ASSERT_TRUE(ahead.ok());
  const std::string aheadPort = std::to_string(ahead.port());
  std::string links;
  for (const std::string host : {"127.0.0.1", "localhost", "0x7f.1", "127.1", "[::ffff:127.0.0.1]", "0.0.0.0"})
    for (const char* scheme : {"http", "https"})
      links += "<link rel=\"preconnect\" href=\"" + std::string(scheme) + "://" + host + ":" + aheadPort + "\">";
  links += "<link rel=\"dns-prefetch\" href=\"http://service.test/\">";
  std::string probes;
  for (const std::string& base : bases)
    probes += "probe('" + base + "');";
  const std::string html =
      "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>外面</title>" + links +
      "</head><body><script>window.ends=[];function end(what){window.ends.push(what);}"
      "function probe(base){"
      "var img=new Image();img.onload=function(){end('img loaded '+base)};img.onerror=function(){end('img failed')};"
      "img.src=base+'probe.png';"
      "fetch(base+'fetch').then(function(){end('fetch loaded '+base)},function(){end('fetch failed')});"
      "var x=new XMLHttpRequest();x.onload=function(){end('xhr loaded '+base)};x.onerror=function(){end('xhr failed')};"
      "x.open('GET',base+'xhr');x.send();"
      "var f=document.createElement('iframe');f.src=base+'frame.html';document.body.appendChild(f);}" +
      probes + "try{new WebSocket('ws://127.0.0.1:" + aheadPort + "/')}catch(e){}</script></body></html>";
  const auto requested = [&](const std::string& path) {
    const auto all = server.requests();
    return std::any_of(all.begin(), all.end(), [&](const auto& r) { return r.path == path; });
  };

  web->loadHTMLString(html, "http://outside.example/");
  ASSERT_TRUE(waitFinished(1));
  // No way out but HTTP's: the engine's peer connections (which would not pass the proxy) are off.
  EXPECT_EQ(eval("typeof RTCPeerConnection"), "undefined");
  const std::string count = std::to_string(3 * bases.size());
  // (Not fatal: what reached the machine is told below either way.)
  EXPECT_TRUE(RunLoop::main().runUntil([&] { return eval("window.ends.length") == count; }, kTimeout))
      << eval("window.ends.join()");
  std::string sorted;
  for (size_t i = 0; i < bases.size(); ++i) sorted += "fetch failed,";
  for (size_t i = 0; i < bases.size(); ++i) sorted += "img failed,";
  for (size_t i = 0; i < bases.size(); ++i) sorted += "xhr failed,";
  sorted.pop_back();
  EXPECT_EQ(eval("window.ends.sort().join()"), sorted);
  // The page's own navigation to a name of the machine goes nowhere either.
  const uint64_t refused = proxy.refused();
  EXPECT_EQ(eval("location.href='" + bases.front() + "nav.html';'asked'"), "asked");
  EXPECT_TRUE(RunLoop::main().runUntil([&] { return proxy.refused() > refused; }, kTimeout));
  // What the page sent has gone by the time a later load of the machine's reaches the server.
  const uint64_t forwarded = proxy.forwarded();
  web->loadHTMLString("<script>fetch('" + server.url("after") + "')</script>", server.baseURL());
  ASSERT_TRUE(RunLoop::main().runUntil([&] { return requested("/after"); }, kTimeout));
  EXPECT_GT(proxy.forwarded(), forwarded) << "the machine's page goes through the engine's way out";
  for (const char* path : {"/probe.png", "/fetch", "/xhr", "/frame.html", "/nav.html"})
    EXPECT_FALSE(requested(path)) << path;
  if (own && own->ok()) EXPECT_EQ(own->connections(), 0) << "the machine's own address was reached";
  EXPECT_EQ(ahead.connections(), 0) << "a connection was opened ahead (or a WebSocket) to the machine";
}

// Nor from its workers, which the engine runs without the page: a dedicated and a shared worker
// of a page from outside reach no loopback service by a request that names no Origin (a no-cors
// fetch, one without a referrer, a script they import, an event stream) nor by a WebSocket, and
// do not get from the engine's cache what a page of the machine was answered. Each fails as a
// request to an address that does not answer would.
TEST_F(WebViewTest, TheWorkersOfAPageFromOutsideReachNoServiceOfTheMachine) {
  const std::string base = server.baseURL();
  for (const char* kind : {"dedicated", "shared"})
    for (const char* what : {"-fetch", "-anonymous", "-events", "-import.js"})
      server.setDefault("GET", "/" + std::string(kind) + what, ScriptedReply::text(200, "ok", "text/plain"));
  server.setDefault("GET", "/after", ScriptedReply::text(200, "ok", "text/plain"));
  ScriptedReply kept = ScriptedReply::text(200, "kept", "text/plain");
  kept.headers = {{"Cache-Control", "max-age=3600"}};
  server.setDefault("GET", "/kept", kept);
  QuietListener sockets("127.0.0.1");
  ASSERT_TRUE(sockets.ok());
  // A page of the machine's, whose answer the engine keeps.
  web->loadHTMLString("<script>window.kept='';fetch('kept').then(function(r){return r.text()})"
                      ".then(function(t){kept=t})</script>", base);
  ASSERT_TRUE(waitFinished(1));
  ASSERT_TRUE(RunLoop::main().runUntil([&] { return eval("kept") == "kept"; }, kTimeout));
  // What each worker runs: it reports the ends of its six asks, sorted.
  const std::string probe =
      "var base='" + base + "';"
      "function probe(kind,report){var ends=[];function end(w){ends.push(w);if(ends.length==6)report(ends.sort().join());}"
      "fetch(base+kind+'-fetch',{mode:'no-cors'}).then(function(){end('fetch loaded')},function(){end('fetch failed')});"
      "fetch(base+'kept',{mode:'no-cors'}).then(function(){end('kept loaded')},function(){end('kept failed')});"
      "fetch(base+kind+'-anonymous',{mode:'no-cors',referrerPolicy:'no-referrer'})"
      ".then(function(){end('anonymous loaded')},function(){end('anonymous failed')});"
      "try{var es=new EventSource(base+kind+'-events');es.onopen=function(){es.close();end('events open')};"
      "es.onerror=function(){es.close();end('events failed')}}catch(e){end('no events')}"
      "try{var ws=new WebSocket('ws://127.0.0.1:" + std::to_string(sockets.port()) + "/');"
      "ws.onopen=function(){end('socket open')};ws.onerror=function(){end('socket failed')}}catch(e){end('socket failed')}"
      "try{importScripts(base+kind+'-import.js');end('import loaded')}catch(e){end('import failed')}}";
  const auto script = [](const std::string& code) {
    std::string out;
    for (char c : code) out += c == '\'' ? std::string("\\'") : std::string(1, c);
    return "URL.createObjectURL(new Blob(['" + out + "'],{type:'text/javascript'}))";
  };
  const std::string html =
      "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>外面</title></head><body><script>"
      "window.results=[];"
      "var d=new Worker(" + script(probe + "probe('dedicated',function(r){postMessage(r)});") + ");"
      "d.onmessage=function(e){results.push('dedicated: '+e.data)};"
      "var s=new SharedWorker(" + script(probe + "onconnect=function(e){var p=e.ports[0];"
                                                 "probe('shared',function(r){p.postMessage(r)})};") + ");"
      "s.port.onmessage=function(e){results.push('shared: '+e.data)};s.port.start();"
      "</script></body></html>";

  server.clearRequests();
  web->loadHTMLString(html, "http://outside.example/");
  ASSERT_TRUE(waitFinished(2));
  EXPECT_TRUE(RunLoop::main().runUntil([&] { return eval("results.length") == "2"; }, kTimeout))
      << eval("results.join(' | ')");
  const std::string failed = "anonymous failed,events failed,fetch failed,import failed,kept failed,socket failed";
  EXPECT_EQ(eval("results.sort().join(' | ')"), "dedicated: " + failed + " | shared: " + failed);
  // What the workers sent has gone by the time a later load of the machine's reaches the server.
  web->loadHTMLString("<script>fetch('" + server.url("after") + "')</script>", base);
  ASSERT_TRUE(RunLoop::main().runUntil([&] { return server.requestCount() > 0; }, kTimeout));
  for (const auto& r : server.requests()) EXPECT_EQ(r.path, "/after") << "a worker reached the machine";
  EXPECT_EQ(sockets.connections(), 0) << "a worker's WebSocket reached the machine";
}

// A page of the machine reaches it as before, whatever it asks: a picture, a post, a fetch to
// another of its services directly or by a redirect, a fetch there that needs a preflight, a
// WebSocket; the mark the proxy lets its requests through by makes no fetch need a preflight, and
// no server of the machine sees it.
TEST_F(WebViewTest, APageOfTheMachineReachesItsServicesAndNoneSeesTheMark) {
  ScriptedHttpServer other;
  ScriptedReply allowed = ScriptedReply::text(200, "ok", "text/plain");
  allowed.headers = {{"Access-Control-Allow-Origin", "*"}, {"Access-Control-Allow-Headers", "x-asked"}};
  other.setDefault("GET", "/moved", allowed);
  other.setDefault("GET", "/asked", allowed);
  ScriptedReply preflight = ScriptedReply::text(204, "", "text/plain");
  preflight.headers = allowed.headers;
  other.setDefault("OPTIONS", "/asked", preflight);
  server.setDefault("GET", "/away", ScriptedReply::redirect(302, other.url("moved")));
  server.setDefault("POST", "/posted", ScriptedReply::text(200, "ok", "text/plain"));
  QuietListener sockets("127.0.0.1");
  ASSERT_TRUE(sockets.ok());
  const std::string html =
      "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>本机</title></head><body><script>"
      "window.ends=[];function end(what){ends.push(what);}"
      "var img=new Image();img.onload=function(){end('img loaded')};img.onerror=function(){end('img failed')};"
      "img.src='img.png';"
      "fetch('posted',{method:'POST',body:'b'}).then(function(r){return r.text()})"
      ".then(function(t){end('post '+t)},function(){end('post failed')});"
      "fetch('" + other.url("moved") + "').then(function(r){return r.text()})"
      ".then(function(t){end('across '+t)},function(){end('across failed')});"
      "fetch('away').then(function(r){return r.text()}).then(function(t){end('redirect '+t)},function(){end('redirect failed')});"
      "fetch('" + other.url("asked") + "',{headers:{'X-Asked':'1'}}).then(function(r){return r.text()})"
      ".then(function(t){end('preflight '+t)},function(){end('preflight failed')});"
      "new WebSocket('ws://127.0.0.1:" + std::to_string(sockets.port()) + "/');"
      "</script></body></html>";

  ASSERT_TRUE(load("index.html")) << "the app's own first load of the machine's page";
  web->loadHTMLString(html, server.baseURL());
  ASSERT_TRUE(waitFinished(2));
  ASSERT_TRUE(RunLoop::main().runUntil([&] { return eval("ends.length") == "5"; }, kTimeout)) << eval("ends.join()");
  EXPECT_EQ(eval("ends.sort().join()"), "across ok,img loaded,post ok,preflight ok,redirect ok");
  ASSERT_TRUE(RunLoop::main().runUntil([&] { return sockets.connections() > 0; }, kTimeout))
      << "the page's WebSocket reached the machine";
  int preflights = 0;
  for (const ScriptedHttpServer* s : {&server, &other})
    for (const auto& r : s->requests()) {
      preflights += r.method == "OPTIONS";
      for (const auto& [name, value] : r.headers)
        EXPECT_FALSE(strcasecmp(name.c_str(), kit::EngineProxy::kMarkField) == 0 || value.find(kit::EngineProxy::shared().mark()) != std::string::npos)
            << r.method << " " << r.path << " carried the mark";
    }
  EXPECT_EQ(preflights, 1) << "only the fetch that needs one is preflighted";
}

TEST_F(WebViewTest, ContentHeightIsTheDocumentsAndDragsScrollIt) {
  struct Case {
    const char* html;
    double minHeight, maxHeight;
  };
  const Case cases[] = {
      {"<body style='margin:0'><div style='height:3000px'>长</div></body>", 3000, 3000},
      {"<body style='margin:0'><p>短</p></body>", 667, 667},  // a short page fills the view
  };
  int loads = 0;
  for (const Case& c : cases) {
    web->loadHTMLString(c.html, server.baseURL());
    ASSERT_TRUE(waitFinished(++loads));
    EXPECT_GE(recorder.heightAtFinish.back(), c.minHeight) << c.html;
    EXPECT_LE(recorder.heightAtFinish.back(), c.maxHeight) << c.html;
  }

  web->loadHTMLString(cases[0].html, server.baseURL());
  ASSERT_TRUE(waitFinished(++loads));
  // Drags scroll what is on screen: wait until the loaded page is.
  uint64_t frames = web->frameCount();
  ASSERT_TRUE(RunLoop::main().runUntil([&] { return web->frameCount() > frames; }, kTimeout));
  web->setScrollEnabled(false);
  drag({180, 500}, {180, 300});
  EXPECT_EQ(scrollY(), 0);
  web->setScrollEnabled(true);
  // The finger moves up: the page shows what is below.
  EXPECT_TRUE(dragUntilScrolled({180, 500}, {180, 300}));
}

// What the delegate does on hearing that a load started reaches the engine before that load's
// page is measured: a view made short for the page to come measures the page, not the view,
// however late the main thread hears of the start (here: once the engine has finished the load).
TEST_F(WebViewTest, AResizeAtTheStartComesBeforeThePageIsMeasured) {
  const uint64_t finishedBefore = kit::EnginePage::loadsFinished();
  recorder.onStart = [&](WebView* w) {
    const auto guard = std::chrono::steady_clock::now() + std::chrono::seconds(int(kTimeout));
    while (kit::EnginePage::loadsFinished() == finishedBefore &&
           std::chrono::steady_clock::now() < guard)
      std::this_thread::yield();
    ASSERT_GT(kit::EnginePage::loadsFinished(), finishedBefore) << "the engine finished the page";
    Rect frame = w->frame();
    frame.size.height = 100;
    w->setFrame(frame);
  };
  web->loadHTMLString("<body style='margin:0'><div style='height:300px'>短</div></body>",
                      server.baseURL());
  ASSERT_TRUE(waitFinished(1));
  EXPECT_EQ(recorder.heightAtFinish.back(), 300) << "the page's height, not the view's of 667";
}

// The engine draws no scroll bars of its own: the view is a phone's web view, whose scroll
// indicators are the app's to draw (or not). A page scrolled by a drag, a box in it that the
// page scrolls and a box whose scroll bar the page styles show their own background up to their
// right edges, and the bars take no room.
TEST_F(WebViewTest, TheEngineDrawsNoScrollBars) {
  const kit::Color page = kit::Color::rgb(250, 240, 200), plain = kit::Color::rgb(200, 250, 240),
                   styled = kit::Color::rgb(220, 220, 250);
  web->loadHTMLString(
      "<style>body{margin:0;background:rgb(250,240,200)} .box{position:fixed;top:200px;width:150px;"
      "height:200px} #styled::-webkit-scrollbar{width:10px;background:rgb(0,0,0)}"
      " #styled::-webkit-scrollbar-thumb{background:rgb(255,0,0)}</style>"
      "<div id='mark' style='position:fixed;left:0;top:0;width:40px;height:40px;background:rgb(0,0,255)'></div>"
      "<div id='plain' class='box' style='left:20px;overflow:auto;background:rgb(200,250,240)'>"
      "<div style='height:2000px'></div></div>"
      "<div id='styled' class='box' style='left:200px;overflow:scroll;background:rgb(220,220,250)'>"
      "<div style='height:2000px'></div></div>"
      "<div style='height:3000px'></div>",
      server.baseURL());
  ASSERT_TRUE(waitFinished(1));
  uint64_t frames = web->frameCount();
  ASSERT_TRUE(RunLoop::main().runUntil([&] { return web->frameCount() > frames; }, kTimeout));
  ASSERT_TRUE(dragUntilScrolled({180, 600}, {180, 450}));
  // The page scrolls its boxes, then turns its mark green: the first frame with a green mark
  // is drawn after every scroll, when the engine shows its bars.
  EXPECT_EQ(eval("['plain','styled'].map(function(id){var b=document.getElementById(id);b.scrollTop=500;"
                 "return b.scrollTop+'/'+b.clientWidth;}).join(' ')+' '+document.documentElement.clientWidth"),
            "500/150 500/150 375");
  eval("document.getElementById('mark').style.background = 'rgb(0,255,0)'; 1");
  const auto shot = frameWith({20, 20}, [](const kit::Color& c) { return c.g > 0.9 && c.b < 0.1; });
  ASSERT_TRUE(shot);
  kit::testing::writeSnapshot(*web, "kit_web_no_scroll_bars");
  // Pixels of `area` (points) that are not `colour`.
  auto otherPixels = [&](Rect area, kit::Color colour) {
    int n = 0;
    for (int y = int(area.origin.y * 2); y < int((area.origin.y + area.size.height) * 2); ++y)
      for (int x = int(area.origin.x * 2); x < int((area.origin.x + area.size.width) * 2); ++x) {
        const kit::Color c = shot->pixel(x, y);
        if (std::abs(c.r - colour.r) > 0.01 || std::abs(c.g - colour.g) > 0.01 || std::abs(c.b - colour.b) > 0.01) ++n;
      }
    return n;
  };
  // The right edges, 12 points wide: the page's, below the mark, and each box's.
  EXPECT_EQ(otherPixels(Rect{363, 0, 12, 667}, page), 0) << "the page's scroll bar";
  EXPECT_EQ(otherPixels(Rect{158, 200, 12, 200}, plain), 0) << "the plain box's scroll bar";
  EXPECT_EQ(otherPixels(Rect{338, 200, 12, 200}, styled), 0) << "the styled box's scroll bar";
}

// The page's height is reported as it changes after the load (content added by a script), with
// the measure of a finished load, to each observer under its own token; a removed observer
// hears nothing more and the height still follows.
TEST_F(WebViewTest, ContentHeightChangesAreReportedToTheObservers) {
  std::vector<double> first, second;
  int a = 0, b = 0;
  web->addContentSizeObserver(&a, [&](double h) { first.push_back(h); });
  web->addContentSizeObserver(&b, [&](double h) { second.push_back(h); });
  web->loadHTMLString("<body style='margin:0'><div id='d' style='height:1000px'>高</div></body>",
                      server.baseURL());
  ASSERT_TRUE(waitFinished(1));
  ASSERT_FALSE(first.empty());
  EXPECT_EQ(first.back(), 1000);
  EXPECT_EQ(first, second);
  EXPECT_EQ(web->contentHeight(), 1000);

  // Grown by the page itself, long after the load.
  eval("document.getElementById('d').style.height = '2500px'");
  ASSERT_TRUE(RunLoop::main().runUntil([&] { return first.back() == 2500; }, kTimeout));
  EXPECT_EQ(web->contentHeight(), 2500);
  EXPECT_EQ(second.back(), 2500);
  for (size_t i = 1; i < first.size(); ++i) EXPECT_NE(first[i], first[i - 1]) << "changes only";

  // The second observer goes; the first still hears.
  web->removeContentSizeObserver(&b);
  const size_t heard = second.size();
  eval("document.getElementById('d').style.height = '1800px'");
  ASSERT_TRUE(RunLoop::main().runUntil([&] { return web->contentHeight() == 1800; }, kTimeout));
  EXPECT_EQ(first.back(), 1800);
  EXPECT_EQ(second.size(), heard);
}

// The view measures the page and follows its height in a script world of the app's own: the page's
// scripts reach no handler of its reports (a height message of any number, 1e6 to 2^25 - 1 and
// more, enlarges nothing), and a page that redefines what the measure reads (the prototypes'
// scrollHeight, Math.max) is measured as it is laid out, neither invisible nor zoomed out.
TEST_F(WebViewTest, ThePagesScriptsNeitherReportAHeightNorChangeTheMeasure) {
  std::vector<double> heard;
  int token = 0;
  web->addContentSizeObserver(&token, [&](double h) { heard.push_back(h); });
  web->loadHTMLString("<body style='margin:0'><div id='d' style='height:1000px'>高</div></body>", server.baseURL());
  ASSERT_TRUE(waitFinished(1));
  ASSERT_EQ(web->contentHeight(), 1000);
  for (const char* value : {"1e6", "1e7", "33554431", "Infinity", "NaN", "-5", "'7'"}) {
    EXPECT_EQ(eval(std::string("try{window.webkit.messageHandlers.kitContentSize.postMessage(") + value +
                   ");'posted'}catch(e){'refused'}"),
              "refused")
        << value;
  }
  EXPECT_EQ(eval("String(window.__kitContentSize)"), "undefined") << "the view's script is not the page's";
  // The document grows: heard after anything the page could have posted.
  eval("document.getElementById('d').style.height = '1500px'; 1");
  ASSERT_TRUE(RunLoop::main().runUntil([&] { return web->contentHeight() == 1500; }, kTimeout));
  EXPECT_EQ(heard, (std::vector<double>{1000, 1500}));

  web->setScalesPageToFit(true);
  web->loadHTMLString(
      "<title>量</title><script>for(const p of ['scrollHeight','scrollWidth'])"
      "Object.defineProperty(Element.prototype,p,{get(){return 1e300;}});"
      "Math.max=function(){return 1e7;};</script><body style='margin:0'><div style='height:800px'>高</div></body>",
      server.baseURL());
  ASSERT_TRUE(waitFinished(2));
  EXPECT_EQ(web->contentHeight(), 800);
  EXPECT_EQ(heard.back(), 800);
  EXPECT_EQ(eval("String(window.innerWidth)"), "375") << "not zoomed out";
  EXPECT_EQ(web->title(), "量");
}

// A web view as high as its document (a page headed by it, in a scroll view) is drawn a band at a
// time: the engine's view is no higher than WebView::bandHeight() whatever the document's height,
// and its band follows what the scroll view shows. Each part of the view on screen shows the
// document's part there, or, until the band there is drawn, the page's background: never another
// part of the document. The page cannot scroll its band away.
TEST_F(WebViewTest, AViewAsHighAsALongDocumentIsDrawnTheBandOnScreen) {
  // Blocks of 100 px, each of a colour of its own (never the white of the page).
  auto blockColour = [](long block) {
    return kit::Color::rgb(int(block * 37 % 200), int(block * 91 % 200), 255);
  };
  auto near = [](const kit::Color& a, const kit::Color& b) {
    return std::abs(a.r - b.r) < 0.02 && std::abs(a.g - b.g) < 0.02 && std::abs(a.b - b.b) < 0.02;
  };
  auto scroller = std::make_shared<kit::ScrollView>(window->bounds());
  window->addSubview(scroller);
  web->removeFromSuperview();
  scroller->addSubview(web);
  // What a filter of the page's root makes of a colour, as the engine draws it.
  enum class Filter { None, Grayscale, Invert };
  auto filtered = [](Filter f, const kit::Color& c) {
    if (f == Filter::Invert) return kit::Color::rgb(int(std::lround(255 * (1 - c.r))), int(std::lround(255 * (1 - c.g))),
                                                    int(std::lround(255 * (1 - c.b))));
    if (f == Filter::Grayscale) {
      const int l = int(std::lround(255 * (0.2126 * c.r + 0.7152 * c.g + 0.0722 * c.b)));
      return kit::Color::rgb(l, l, l);
    }
    return c;
  };
  struct Case {
    long blocks;
    const char* style;
    const char* script = "";
    Filter filter = Filter::None;
  };
  const Case cases[] = {
      {120, "body{margin:0;background:#fff}"},    // 12,000 px
      {2000, "body{margin:0;background:#fff}"},   // 200,000 px
      {120, "html,body{margin:0;height:100%;background:#fff}body{overflow:auto}"},  // its body scrolls
      {120, "html{overflow:hidden}body{margin:0;background:#fff}"},  // it lets no one scroll it
      // It hides, covers and takes away what it finds at the bottom of its view and after its body.
      {120,
       "body{margin:0;background:#fff}kit-band-mark,html>:last-child:not(body){display:none!important}"
       "html::after{content:'';position:fixed;left:0;bottom:0;width:100%;height:40px;background:#fff;"
       "z-index:2147483647}p{position:fixed;left:0;bottom:0;width:100%;height:40px;margin:0;background:#fff;"
       "z-index:2147483647}",
       "document.body.appendChild(document.createElement('p'));setInterval(function(){"
       "var e=document.documentElement.lastElementChild;if(e&&e!==document.body)e.remove();},16);"},
      // Its root changes the colours of all it draws, the marker's with them.
      {120, "html{filter:grayscale(1)}body{margin:0;background:#fff}", "", Filter::Grayscale},
      {120, "html{filter:invert(1)}body{margin:0;background:#fff}", "", Filter::Invert},
  };
  for (const Case& c : cases) {
    const long blocks = c.blocks;
    const Filter f = c.filter;
    SCOPED_TRACE(std::to_string(blocks) + " " + c.style);
    web->setFrame(window->bounds());
    scroller->setContentOffset({0, 0});
    const int finished = recorder.finished;
    web->loadHTMLString(
        std::string("<style>") + c.style + "div{height:100px}</style><body><script>"
        "for(var i=0;i<" + std::to_string(blocks) + ";i++){var d=document.createElement('div');"
        "d.style.background='rgb('+(i*37%200)+','+(i*91%200)+',255)';document.body.appendChild(d);}" +
        c.script + "</script></body>",
        server.baseURL());
    ASSERT_TRUE(waitFinished(finished + 1));
    const double height = double(blocks) * 100;
    ASSERT_EQ(web->contentHeight(), height);
    web->setFrame({0, 0, 375, height});
    scroller->setContentSize({375, height});
    kit::testing::renderSnapshot(*window);
    // (With the strip of the band's marker under it.)
    const double band = WebView::bandHeight() + kit::WebBand::kMarkStrip;
    ASSERT_TRUE(RunLoop::main().runUntil(
        [&] { return std::strtod(eval("String(window.innerHeight)").c_str(), nullptr) == band; },
        kTimeout))
        << "the engine's view is a band high, not the document";

    // The top, a part far down, the end, and back up; a page's scroll of its own in between.
    for (const double offset : {0.0, height / 2, height - 700, height / 4}) {
      SCOPED_TRACE(offset);
      scroller->setContentOffset({0, offset});
      if (offset == height - 700)
        eval("window.scrollTo(0, 0); document.documentElement.scrollTop = 0; document.body.scrollTop = 0; 1");
      // Points of the window at the middle of blocks (the offsets are whole blocks).
      const std::vector<double> rows{50, 350, 650};
      auto shows = [&] {
        const auto shot = kit::testing::renderSnapshot(*window);
        bool all = true;
        for (double y : rows) {
          const kit::Color c = kit::testing::pixelAt(*shot, {187, y});
          const bool right = near(c, filtered(f, blockColour(long((offset + y) / 100))));
          // Else the page's background (as its styles state it, or as its root's filter draws
          // it), or nothing before the view's first picture.
          if (!right && !near(c, kit::Color::whiteColor()) && !near(c, filtered(f, kit::Color::whiteColor())) && !(c.a < 0.5 && web->frameCount() == 0))
            ADD_FAILURE() << "the view at " << offset + y << " showed " << c.r * 255 << "," << c.g * 255 << ","
                          << c.b * 255 << ": another part of the document";
          all = all && right;
        }
        return all;
      };
      uint64_t seen = 0;
      EXPECT_TRUE(RunLoop::main().runUntil(
          [&] {
            if (seen != 0 && web->frameCount() == seen) return false;
            seen = web->frameCount();
            return shows();
          },
          kTimeout));
      kit::testing::writeScreenSnapshot(*window, "kit_web_long_page_" + std::to_string(blocks) + "_" +
                                                     std::to_string(long(offset)));
    }
  }
  EXPECT_EQ(recorder.failed, 0);
}

// A tap on a view as high as a long document reaches the link drawn under the finger: right after
// the view moved on screen (the band there is being drawn: the tap waits for its frame), and on a
// page that scrolls itself away from its band (the tap that came while it had is refused in the
// page and given again).
TEST_F(WebViewTest, ATapOnALongDocumentReachesTheLinkDrawnUnderIt) {
  auto scroller = std::make_shared<kit::ScrollView>(window->bounds());
  window->addSubview(scroller);
  web->removeFromSuperview();
  scroller->addSubview(web);
  struct Case {
    const char* name;
    const char* script;  // the page's own
  };
  const Case cases[] = {
      {"a page at rest", ""},
      {"a page that scrolls itself every 16 ms", "setInterval(function(){window.scrollTo(0,12000);},16);"},
      {"a page that scrolls itself as the pointer moves",
       "addEventListener('mousemove',function(){window.scrollTo(0,12000);});"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    web->setFrame(window->bounds());
    scroller->setContentOffset({0, 0});
    const int finished = recorder.finished;
    // 150 links of 100 px: a tap on one writes down its number and goes nowhere.
    web->loadHTMLString(
        std::string("<style>body{margin:0}a{display:block;height:100px}</style><body><script>"
                    "window.taps=[];for(var i=0;i<150;i++){var a=document.createElement('a');a.href='#'+i;"
                    "a.textContent=i;a.onclick=(function(i){return function(e){e.preventDefault();taps.push(i);};})(i);"
                    "document.body.appendChild(a);}") +
            c.script + "</script></body>",
        server.baseURL());
    ASSERT_TRUE(waitFinished(finished + 1));
    ASSERT_EQ(web->contentHeight(), 15000);
    web->setFrame({0, 0, 375, 15000});
    scroller->setContentSize({375, 15000});
    kit::testing::renderSnapshot(*window);
    std::string expected;
    size_t count = 0;
    for (const double offset : {0.0, 4000.0, 9000.0, 2500.0, 14300.0, 7000.0}) {
      SCOPED_TRACE(offset);
      scroller->setContentOffset({0, offset});
      kit::testing::renderSnapshot(*window);  // its drawing asks for the band there
      const Point at{187, 350};               // the middle of a link: the offsets are whole links
      window->sendTouches({{1, kit::TouchPhase::Began, at}});
      window->sendTouches({{1, kit::TouchPhase::Ended, at}});
      expected += (expected.empty() ? "" : ",") + std::to_string(long((offset + at.y) / 100));
      ++count;
      ASSERT_TRUE(RunLoop::main().runUntil([&] { return eval("String(taps.length)") == std::to_string(count); },
                                           kTimeout / 4))
          << "the tap reached no link: " << eval("taps.join(',')");
    }
    EXPECT_EQ(eval("taps.join(',')"), expected);
  }
  EXPECT_EQ(recorder.failed, 0);
}

// A document that shrank under its band (the engine's view can no longer be scrolled there) is
// drawn where the engine has it, and a tap reaches the link drawn under the finger.
TEST_F(WebViewTest, ATapOnALongDocumentThatShrankUnderItsBandReachesTheLinkDrawnUnderIt) {
  auto scroller = std::make_shared<kit::ScrollView>(window->bounds());
  window->addSubview(scroller);
  web->removeFromSuperview();
  scroller->addSubview(web);
  // 150 links of 100 px, each of a colour of its own: a tap on one writes down its number.
  auto colour = [](long i) { return kit::Color::rgb(int(i * 37 % 200), int(i * 91 % 200), 255); };
  web->loadHTMLString(
      "<style>body{margin:0;background:#fff}a{display:block;height:100px}</style><body><script>"
      "window.taps=[];for(var i=0;i<150;i++){var a=document.createElement('a');a.href='#'+i;"
      "a.style.background='rgb('+(i*37%200)+','+(i*91%200)+',255)';"
      "a.onclick=(function(i){return function(e){e.preventDefault();taps.push(i);};})(i);"
      "document.body.appendChild(a);}</script></body>",
      server.baseURL());
  ASSERT_TRUE(waitFinished(1));
  web->setFrame({0, 0, 375, 15000});
  scroller->setContentSize({375, 15000});
  scroller->setContentOffset({0, 14333});
  const Point at{187, 300};
  auto drawn = [&]() -> long {
    const kit::Color c = kit::testing::pixelAt(*kit::testing::renderSnapshot(*window), at);
    for (long i = 0; i < 150; ++i) {
      const kit::Color w = colour(i);
      if (std::abs(c.r - w.r) < 0.02 && std::abs(c.g - w.g) < 0.02 && std::abs(c.b - w.b) < 0.02) return i;
    }
    return -1;
  };
  ASSERT_TRUE(RunLoop::main().runUntil([&] { return drawn() == 146; }, kTimeout)) << "the end of the page is drawn";
  // The last 30 links go: the engine's view can no longer be scrolled to the band.
  eval("for(var k=0;k<30;k++)document.body.removeChild(document.body.lastChild);1");
  ASSERT_TRUE(RunLoop::main().runUntil([&] { const long i = drawn(); return i >= 0 && i < 120; }, kTimeout))
      << "the shrunk document is drawn where the engine has it";
  const long under = drawn();
  window->sendTouches({{1, kit::TouchPhase::Began, at}});
  window->sendTouches({{1, kit::TouchPhase::Ended, at}});
  ASSERT_TRUE(RunLoop::main().runUntil([&] { return eval("String(taps.length)") == "1"; }, kTimeout / 4))
      << "the tap reached no link";
  EXPECT_EQ(eval("String(taps[0])"), std::to_string(under));
}

// A page's title of any length is kept to its first 1,000 characters, as the engine keeps it:
// at the finish (read by the view's measure) and when the page's script changes it afterwards.
TEST_F(WebViewTest, APageTitleIsKeptToItsFirstThousandCharacters) {
  auto repeated = [](const std::string& piece, size_t times) {
    std::string out;
    for (size_t i = 0; i < times; ++i) out += piece;
    return out;
  };
  web->loadHTMLString("<script>document.title='题'.repeat(400000)</script><body>长</body>",
                      server.baseURL());
  ASSERT_TRUE(waitFinished(1));
  EXPECT_EQ(web->title(), repeated("题", 1000));
  eval("document.title='x'.repeat(1000000); 1");
  ASSERT_TRUE(RunLoop::main().runUntil([&] { return web->title().rfind("x", 0) == 0; }, kTimeout));
  EXPECT_EQ(web->title(), std::string(1000, 'x'));
}

TEST_F(WebViewTest, ScriptsAnswerTheirValueAsText) {
  ASSERT_TRUE(load("index.html"));
  struct Case {
    const char* script;
    const char* result;
  };
  const Case cases[] = {
      {"1 + 1", "2"},
      {"'中文' + 'abc'", "中文abc"},
      {"true", "true"},
      {"undefined", ""},
      {"null", ""},
      {"document.getElementsByTagName('h1')[0].textContent", "中文标题"},
  };
  for (const Case& c : cases) EXPECT_EQ(eval(c.script), c.result) << c.script;
  EXPECT_EQ(eval("throw new Error('boom')").rfind("error: ", 0), 0u);
}

TEST_F(WebViewTest, TheUserAgentDefaultReachesTheServerAndThePage) {
  const std::string engineAgent = WebView::defaultUserAgent();
  EXPECT_NE(engineAgent.find("AppleWebKit"), std::string::npos) << engineAgent;
  struct Case {
    std::optional<std::string> registered;
    std::string expected;
  };
  const Case cases[] = {
      {std::nullopt, engineAgent},
      {engineAgent + " quarlo", engineAgent + " quarlo"},
  };
  for (const Case& c : cases) {
    kit::UserDefaults::resetAll();
    if (c.registered) kit::UserDefaults::standard().registerDefaults({{WebView::kUserAgentDefaultsKey, *c.registered}});
    auto view = std::make_shared<WebView>(Rect{0, 0, 320, 480});
    Recorder rec;
    view->setDelegate(&rec);
    server.clearRequests();
    view->loadRequest(server.url("page2.html"));
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return rec.finished == 1; }, kTimeout));
    auto requests = server.requests();
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests[0].header("User-Agent"), c.expected);
    web = view;  // eval() runs in it
    EXPECT_EQ(eval("navigator.userAgent"), c.expected);
  }
  kit::UserDefaults::resetAll();
}

// Clearing the cache reads every setting on a worker, the user agent's default among them, which
// is worked out when it is first read; the engine's thread reads it at each page's start. With
// the worker first and held inside that work, the page's request still goes out as without it.
TEST_F(WebViewTest, AWorkerReadingEverySettingHoldsNoPageBack) {
  struct Hold {
    std::mutex mutex;
    std::condition_variable changed;
    bool inside = false, released = false;
    std::atomic<int> calls{0};
  };
  auto hold = std::make_shared<Hold>();
  kit::UserDefaults::resetAll();
  kit::UserDefaults::standard().registerDefault(WebView::kUserAgentDefaultsKey, [hold] {
    if (hold->calls++ == 0) {  // the worker's, held until the page's request has gone out
      std::unique_lock lock(hold->mutex);
      hold->inside = true;
      hold->changed.notify_all();
      hold->changed.wait_for(lock, std::chrono::seconds(int(kTimeout) * 2), [&] { return hold->released; });
    }
    return kit::Value(WebView::defaultUserAgent() + " quarlo");
  });
  std::thread worker([] { kit::UserDefaults::standard().dictionaryRepresentation(); });
  {
    std::unique_lock lock(hold->mutex);
    hold->changed.wait(lock, [&] { return hold->inside; });
  }
  server.clearRequests();
  web->loadRequest(server.url("page2.html"));
  const bool sent = RunLoop::main().runUntil([&] { return server.requestCount() > 0; }, kTimeout);
  {
    std::lock_guard lock(hold->mutex);
    hold->released = true;
    hold->changed.notify_all();
  }
  worker.join();
  ASSERT_TRUE(sent) << "the page's request waited for the worker";
  EXPECT_EQ(server.requests()[0].header("User-Agent"), WebView::defaultUserAgent() + " quarlo");
  EXPECT_TRUE(waitFinished(1));
  kit::UserDefaults::resetAll();
}

TEST_F(WebViewTest, RefusedConnectionAndStoppedLoadFail) {
  std::string closed;
  {
    ScriptedHttpServer gone;
    closed = gone.url("index.html");
  }
  web->loadRequest(closed);
  ASSERT_TRUE(RunLoop::main().runUntil([&] { return recorder.failed == 1; }, kTimeout));
  EXPECT_EQ(recorder.log, (std::vector<std::string>{"should 5 /index.html", "start", "fail"}));
  EXPECT_NE(recorder.error->code, 0);
  EXPECT_EQ(recorder.error->info("NSErrorFailingURLStringKey"), closed);

  server.setDefault("GET", "/slow.html", ScriptedReply::stall());
  web->loadRequest(server.url("slow.html"));
  ASSERT_TRUE(RunLoop::main().runUntil([&] { return web->isLoading() && server.requestCount() > 0; }, kTimeout));
  web->stopLoading();
  ASSERT_TRUE(RunLoop::main().runUntil([&] { return recorder.failed == 2; }, kTimeout));
  EXPECT_FALSE(web->isLoading());
  EXPECT_EQ(recorder.finished, 0);
}

// Sets the time a load may take for the scope of a test.
class LoadTimeout {
 public:
  explicit LoadTimeout(double seconds) : saved_(WebView::loadTimeout()) { WebView::setLoadTimeout(seconds); }
  ~LoadTimeout() { WebView::setLoadTimeout(saved_); }

 private:
  double saved_;
};

double steadySeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// A load ends within the time a load may take, in real time, whatever the server does: a page
// whose HTML stops half-way with the connection held, or that drips a byte a second, fails with
// the time-out; a page that came whole but waits for a picture that never ends finishes with its
// text. Nothing ends before the time is up (counted from when the engine took the load, after the
// ask).
TEST_F(WebViewTest, ALoadEndsInItsPageOrItsFailureWithinTheTimeLimitOfRealTime) {
  const std::string html =
      "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>慢</title></head><body>"
      "<p id=\"t\">正文的开头</p>" + std::string(400, ' ') + "<p>正文的结尾</p></body></html>";
  ScriptedReply held = ScriptedReply::text(200, html, "text/html; charset=utf-8");
  held.action = ScriptedReply::Action::Stall;
  held.partialBody = html.size() / 2;
  ScriptedReply drip = ScriptedReply::text(200, html, "text/html; charset=utf-8");
  drip.bytesPerSecond = 1;
  drip.partialBody = 60;
  server.setDefault("GET", "/held.html", held);
  server.setDefault("GET", "/drip.html", drip);
  server.setDefault("GET", "/never.png", ScriptedReply::stall());
  server.serveFile("/waits.html",
                   "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>图</title></head><body>"
                   "<p id=\"t\">图片下面的正文</p><img src=\"never.png\"></body></html>",
                   false, "text/html; charset=utf-8");
  // The web process is up before the short limit counts.
  ASSERT_TRUE(load("index.html"));
  const LoadTimeout limit(4);
  struct Case {
    const char* path;
    bool finishes;
  };
  const Case cases[] = {{"held.html", false}, {"drip.html", false}, {"waits.html", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const int finished = recorder.finished, failed = recorder.failed;
    const double asked = steadySeconds();
    web->loadRequest(server.url(c.path));
    ASSERT_TRUE(RunLoop::main().runUntil(
        [&] { return recorder.finished + recorder.failed > finished + failed; }, kTimeout));
    EXPECT_GE(steadySeconds() - asked, WebView::loadTimeout()) << "ended before the time was up";
    EXPECT_FALSE(web->isLoading());
    if (c.finishes) {
      EXPECT_EQ(recorder.finished, finished + 1);
      EXPECT_EQ(eval("document.getElementById('t').textContent"), "图片下面的正文");
    } else {
      ASSERT_EQ(recorder.failed, failed + 1);
      EXPECT_EQ(recorder.error->domain, WebView::kErrorDomain);
      EXPECT_EQ(recorder.error->code, WebView::kErrorTimedOut);
      EXPECT_EQ(recorder.error->info("NSErrorFailingURLStringKey"), server.url(c.path));
      EXPECT_FALSE(web->isShowingLoadingIndicator());
    }
    // The engine's late reports of the stopped load reach nobody.
    EXPECT_EQ(eval("1"), "1");
    EXPECT_EQ(recorder.finished + recorder.failed, finished + failed + 1);
  }
}

// The limit is real time: the app's clock (a test's manual clock, driven far past it) ends no
// load; the page that never comes is still loading, and stopping it ends it at once.
TEST_F(WebViewTest, TheAppsClockEndsNoLoad) {
  server.setDefault("GET", "/slow.html", ScriptedReply::stall());
  auto manual = std::make_shared<kit::ManualClock>();
  kit::setClock(manual);
  web->loadRequest(server.url("slow.html"));
  ASSERT_TRUE(RunLoop::main().runUntil([&] { return server.requestCount() > 0; }, kTimeout));
  for (int i = 0; i < 10; ++i) {
    manual->advance(WebView::loadTimeout());
    RunLoop::main().drain();
  }
  EXPECT_EQ(eval("1"), "1");  // a barrier through the engine
  EXPECT_TRUE(web->isLoading());
  EXPECT_EQ(recorder.failed + recorder.finished, 0);
  web->stopLoading();
  EXPECT_FALSE(web->isLoading());
  ASSERT_TRUE(RunLoop::main().runUntil([&] { return recorder.failed == 1; }, kTimeout));
  EXPECT_EQ(recorder.error->code, 302);
}

// A page whose script never returns holds its web process: at the limit the process does not
// answer and is ended, so that the retry (重新加载: the page asked for again, or reload) starts in
// a new one, reaches the server and shows the page.
TEST_F(WebViewTest, AHungPageHasItsProcessEndedAndTheRetryReachesTheServer) {
  // Every other request hangs: the first of each case, not its retry.
  std::atomic<int> asked{0};
  server.setHandler("GET", "/hangs.html", [&](const kit::testing::RecordedRequest&) {
    const bool hangs = asked++ % 2 == 0;
    return ScriptedReply::text(
        200,
        std::string("<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>") +
            (hangs ? "卡住" : "好了") + "</title></head><body><p>正文</p>" +
            (hangs ? "<script>while(true){}</script>" : "") + "</body></html>",
        "text/html; charset=utf-8");
  });
  ASSERT_TRUE(load("index.html"));
  const LoadTimeout limit(4);
  struct Retry {
    const char* name;
    std::function<void()> retry;
  };
  const Retry retries[] = {
      {"the page asked for again", [&] { web->loadRequest(server.url("hangs.html")); }},
      {"reload", [&] { web->reload(); }},
  };
  for (const Retry& r : retries) {
    SCOPED_TRACE(r.name);
    const int failed = recorder.failed, finished = recorder.finished, before = asked.load();
    web->loadRequest(server.url("hangs.html"));
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return recorder.failed > failed; }, kTimeout));
    EXPECT_EQ(recorder.error->code, WebView::kErrorTimedOut);
    EXPECT_EQ(asked.load(), before + 1);
    r.retry();
    ASSERT_TRUE(waitFinished(finished + 1)) << ::testing::PrintToString(recorder.log);
    EXPECT_EQ(asked.load(), before + 2);
    EXPECT_EQ(web->title(), "好了");
    EXPECT_EQ(eval("document.title"), "好了");
  }
}

// An ask made while a script holds the page's web process (back, reload, another page) is never
// begun by that process: it ends within the load's limit all the same, the process is ended, and
// the retry reaches the server in a new one.
TEST_F(WebViewTest, AnAskWhileAScriptHoldsThePageEndsWithinTheLimit) {
  std::atomic<int> hung{0};
  server.setHandler("GET", "/holds.html", [&](const kit::testing::RecordedRequest&) {
    ++hung;
    return ScriptedReply::text(200,
                               "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>卡住</title>"
                               "<script>while(true){}</script></head><body><p>正文</p></body></html>",
                               "text/html; charset=utf-8");
  });
  struct Ask {
    const char* name;
    std::function<void()> ask;
  };
  const Ask asks[] = {
      {"back", [&] { web->goBack(); }},
      {"reload", [&] { web->reload(); }},
      {"another page", [&] { web->loadRequest(server.url("page2.html")); }},
  };
  for (const Ask& a : asks) {
    SCOPED_TRACE(a.name);
    ASSERT_TRUE(load("index.html"));
    const LoadTimeout limit(4);
    const int before = hung.load();
    web->loadRequest(server.url("holds.html"));
    // The held page's document has come: its history entry is there to go back from.
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return hung.load() > before && web->canGoBack(); }, kTimeout));
    const int failed = recorder.failed;
    const double asked = steadySeconds();
    a.ask();
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return !web->isLoading(); }, kTimeout))
        << ::testing::PrintToString(recorder.log);
    EXPECT_LT(steadySeconds() - asked, WebView::loadTimeout() + 10) << "ended past its limit";
    // The held load was cancelled by the ask; the ask's own load ended too, in its page or its
    // failure (the engine may have begun it in a new process).
    EXPECT_GT(recorder.failed, failed);
    const size_t requests = server.requestCount();
    ASSERT_TRUE(load("page2.html")) << ::testing::PrintToString(recorder.log);
    EXPECT_GT(server.requestCount(), requests);
    EXPECT_EQ(eval("document.title"), "第二页");
  }
}

// A script that allocates in a loop holds its web process's main thread, where the engine's own
// memory check would run: the watch of the engine's processes ends the process past its bound,
// and the view reports the page as too large, whether the loop runs while the page parses (the
// load fails) or after it loaded (the page shown fails). The next page loads in a new process.
TEST_F(WebViewTest, APageThatAllocatesWithoutEndFailsAsTooLarge) {
  // Typed arrays are filled at the speed of memory (a plain array this long is filled property
  // by property). The load's time limit is out of the way: on a busy machine it could come first,
  // and end the page as timed out; the watch alone ends these pages.
  const char* kAllocate = "var kept=[];for(;;){kept.push(new Float64Array(1<<21).fill(1.5));}";
  LoadTimeout outOfTheWay(3600);
  server.serveFile("/parsing.html",
                   std::string("<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>大</title></head>"
                               "<body><p>正文</p><script>") + kAllocate + "</script><p>后面</p></body></html>",
                   false, "text/html; charset=utf-8");
  // Starts its loop when asked, once the delegate has heard that it finished.
  server.serveFile("/loaded.html",
                   std::string("<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>大</title></head>"
                               "<body><p>正文</p><script>function grow(){setTimeout(function(){") +
                       kAllocate + "},0);return 'growing';}</script></body></html>",
                   false, "text/html; charset=utf-8");
  struct Case {
    const char* path;
    bool finishesFirst;
  };
  const Case cases[] = {{"parsing.html", false}, {"loaded.html", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const int finished = recorder.finished, failed = recorder.failed;
    web->loadRequest(server.url(c.path));
    if (c.finishesFirst) {
      ASSERT_TRUE(waitFinished(finished + 1)) << ::testing::PrintToString(recorder.log);
      EXPECT_EQ(eval("grow()"), "growing");
    }
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return recorder.failed > failed; }, 3 * kTimeout))
        << ::testing::PrintToString(recorder.log);
    EXPECT_EQ(recorder.finished, finished + (c.finishesFirst ? 1 : 0));
    EXPECT_EQ(recorder.error->domain, WebView::kErrorDomain);
    EXPECT_EQ(recorder.error->code, WebView::kErrorPageTooLarge);
    EXPECT_FALSE(web->isLoading());
    EXPECT_FALSE(web->isShowingLoadingIndicator());
  }
  ASSERT_TRUE(load("page2.html"));
  EXPECT_EQ(web->title(), "第二页");
}

// Only a web process that the watch of the engine's processes ended for its memory fails its page
// as too large: the page of a process ended otherwise (killed, crashed) fails as ended, also once
// another view's process was ended for its memory.
TEST_F(WebViewTest, OnlyAProcessEndedForItsMemoryFailsItsPageAsTooLarge) {
  LoadTimeout outOfTheWay(3600);
  server.serveFile(
      "/grows.html",
      "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>大</title></head><body><script>"
      "var kept=[];for(;;){kept.push(new Float64Array(1<<21).fill(1.5));}</script></body></html>",
      false, "text/html; charset=utf-8");
  ASSERT_TRUE(load("page2.html"));
  ASSERT_TRUE(RunLoop::main().runUntil([&] { return web->webProcessId() > 0; }, kTimeout));
  Recorder grownRecorder;
  auto grown = std::make_shared<WebView>(window->bounds());
  window->addSubview(grown);
  grown->setDelegate(&grownRecorder);
  grown->loadRequest(server.url("grows.html"));
  ASSERT_TRUE(RunLoop::main().runUntil([&] { return grownRecorder.failed > 0; }, 3 * kTimeout))
      << ::testing::PrintToString(grownRecorder.log);
  EXPECT_EQ(grownRecorder.error->code, WebView::kErrorPageTooLarge);
  ASSERT_NE(grown->webProcessId(), web->webProcessId()) << "the two pages shared a process";

  const int failed = recorder.failed;
  ASSERT_EQ(::kill(pid_t(web->webProcessId()), SIGKILL), 0);
  ASSERT_TRUE(RunLoop::main().runUntil([&] { return recorder.failed > failed; }, kTimeout));
  EXPECT_EQ(recorder.error->code, WebView::kErrorPageEnded);
  EXPECT_EQ(recorder.ends.back(), kit::WebLoadEnd::Cause::Engine);
  grown->removeFromSuperview();
  grown.reset();
}

// The owner's ask is known by the engine's own address of it, however the owner wrote it: a path
// and query in Chinese or with a space (which the engine percent-encodes), an international host
// (which it spells in ASCII). Refused by the delegate, such an ask ends at once without a report,
// the page shown staying; allowed, it loads.
TEST_F(WebViewTest, TheOwnersAskIsKnownWhateverTheEngineMakesOfItsAddress) {
  // "/页 面.html" as it is requested.
  server.serveFile("/%E9%A1%B5%20%E9%9D%A2.html", kPage2, false, "text/html; charset=utf-8");
  ASSERT_TRUE(load("index.html"));
  const std::string addresses[] = {server.url("页 面.html?词=一"), "http://例子.测试/页面.html"};
  recorder.allow = [](const kit::WebRequest&) { return false; };
  for (const std::string& address : addresses) {
    SCOPED_TRACE(address);
    recorder.log.clear();
    web->loadRequest(address);
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return !recorder.log.empty() && !web->isLoading(); },
                                         kTimeout))
        << ::testing::PrintToString(recorder.log);
    EXPECT_EQ(recorder.log.size(), 1u) << ::testing::PrintToString(recorder.log);
    EXPECT_EQ(recorder.failed, 0);
    EXPECT_EQ(eval("document.title"), "网页测试");
  }
  recorder.allow = nullptr;
  web->loadRequest(addresses[0]);
  ASSERT_TRUE(waitFinished(2));
  EXPECT_EQ(web->title(), "第二页");
}

// A reload after the page's web process ended asks for the page anew (the engine's own reload
// would bring back what it kept of it): an HTML text shown at an address is shown again, however
// the engine writes that address, and is not loaded from it.
TEST_F(WebViewTest, AReloadAfterThePagesProcessEndedShowsTheHtmlTextAgain) {
  const std::string bases[] = {server.url("文本 页.html"), "http://例子.测试/文本.html"};
  for (const std::string& base : bases) {
    SCOPED_TRACE(base);
    const int finished = recorder.finished, failed = recorder.failed;
    web->loadHTMLString(
        "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>文本</title></head>"
        "<body><p>正文</p></body></html>",
        base);
    ASSERT_TRUE(waitFinished(finished + 1));
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return web->webProcessId() > 0; }, kTimeout));
    const size_t requests = server.requestCount();
    ASSERT_EQ(::kill(pid_t(web->webProcessId()), SIGKILL), 0);
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return recorder.failed > failed; }, kTimeout));
    EXPECT_EQ(recorder.error->code, WebView::kErrorPageEnded);
    web->reload();
    ASSERT_TRUE(waitFinished(finished + 2)) << ::testing::PrintToString(recorder.log);
    EXPECT_EQ(web->title(), "文本");
    EXPECT_EQ(server.requestCount(), requests) << "loaded from its address";
  }
}

// A page whose script stops its own load (window.stop()), while its document comes or once it has
// come with a part that never does, ends in what it drew: the delegate hears that it finished,
// stopped by the page, and the view neither loads nor turns its spinner any more.
TEST_F(WebViewTest, APageThatStopsItsOwnLoadEndsInWhatItDrew) {
  for (const std::string& path : test_support::serveSelfStoppingPages(server)) {
    SCOPED_TRACE(path);
    const int finished = recorder.finished, failed = recorder.failed;
    web->loadRequest(server.url(path));
    ASSERT_TRUE(RunLoop::main().runUntil(
        [&] { return recorder.finished + recorder.failed > finished + failed; }, kTimeout));
    EXPECT_EQ(recorder.finished, finished + 1) << ::testing::PrintToString(recorder.log);
    EXPECT_EQ(recorder.ends.back(), kit::WebLoadEnd::Cause::PageStopped);
    EXPECT_FALSE(web->isLoading());
    EXPECT_EQ(eval(test_support::kReadShownText), test_support::kShownBeforeTheStop);
    EXPECT_EQ(web->title(), test_support::kSelfStoppingTitle);
    EXPECT_TRUE(
        RunLoop::main().runUntil([&] { return !web->isShowingLoadingIndicator(); }, kTimeout));
  }
}

// A view backend that two web processes have drawn into (the page's process ended, or was being
// replaced, while the next one drew), with a frame still to be acknowledged, tells its client
// that the frame was displayed as it is destroyed. The client is the engine's view, which is
// gone by then: the backend must have none left when the view goes. (Whether the backend calls
// back depends on when the engine's processes end and draw; that it can reach no client does
// not.)
TEST_F(WebViewTest, AViewWhoseWebProcessWasReplacedGoesWithoutBeingCalledBack) {
  server.serveFile("/moving.html",
                   "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>动</title></head><body>"
                   "<script>var n=0;function f(){document.body.style.background=(n++%2)?'#fff':'#eee';"
                   "requestAnimationFrame(f);}requestAnimationFrame(f);</script></body></html>",
                   false, "text/html; charset=utf-8");
  // The page's process is ended the way the app ends one, by the watch of its memory: the
  // next page then draws in a new process into the same backend.
  LoadTimeout outOfTheWay(3600);
  server.serveFile("/grows.html",
                   "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>大</title></head><body><script>"
                   "var kept=[];for(;;){kept.push(new Float64Array(1<<21).fill(1.5));}</script></body></html>",
                   false, "text/html; charset=utf-8");
  const int failed = recorder.failed;
  web->loadRequest(server.url("grows.html"));
  ASSERT_TRUE(RunLoop::main().runUntil([&] { return recorder.failed > failed; }, 3 * kTimeout))
      << ::testing::PrintToString(recorder.log);
  ASSERT_EQ(recorder.error->code, WebView::kErrorPageTooLarge);
  // The next page, in a new process, draws frame after frame.
  ASSERT_TRUE(load("moving.html")) << ::testing::PrintToString(recorder.log);
  const uint64_t frames = web->frameCount();
  ASSERT_TRUE(RunLoop::main().runUntil([&] { return web->frameCount() > frames + 3; }, kTimeout));

  const int destroyed = backend_calls::destroyed.load();
  const int withAClient = backend_calls::destroyedWithAClient.load();
  web->removeFromSuperview();
  web.reset();
  ASSERT_TRUE(RunLoop::main().runUntil([&] { return backend_calls::destroyed.load() > destroyed; }, kTimeout));
  EXPECT_EQ(backend_calls::destroyedWithAClient.load(), withAClient);
  EXPECT_EQ(backend_calls::toAClientWhileDestroyed.load(), 0);
}

// A redirect of the page's load to an address of another scheme (a local file, a page made of
// the address itself, an app's scheme) fails the load at once; a link of such a scheme in a
// page stays refused without a failure (OnlyHttpHttpsAndAboutBlankLoad).
TEST_F(WebViewTest, ARedirectToAnotherSchemeFailsTheLoadAtOnce) {
  const char* targets[] = {"file:///etc/passwd", "data:text/html,<p>x</p>", "weixin://dl/x",
                           "about:config"};
  int n = 0;
  for (const char* target : targets) {
    SCOPED_TRACE(target);
    const std::string path = "/moved" + std::to_string(++n) + ".html";
    server.setDefault("GET", path, ScriptedReply::redirect(302, target));
    const int failed = recorder.failed;
    web->loadRequest(server.url(path));
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return recorder.failed > failed; }, kTimeout));
    EXPECT_EQ(recorder.error->domain, WebView::kErrorDomain);
    EXPECT_EQ(recorder.error->code, WebView::kErrorUnsupportedScheme);
    EXPECT_EQ(recorder.error->info("NSErrorFailingURLStringKey").value_or("").substr(0, 5), std::string(target).substr(0, 5));
    EXPECT_FALSE(web->isLoading());
    EXPECT_FALSE(web->isShowingLoadingIndicator());
  }
  EXPECT_EQ(recorder.finished, 0);
  // A redirect to another http page goes on.
  server.setDefault("GET", "/moved.html", ScriptedReply::redirect(302, server.url("page2.html")));
  web->loadRequest(server.url("moved.html"));
  ASSERT_TRUE(waitFinished(1));
  EXPECT_EQ(web->title(), "第二页");
}

// A redirect of the page's load is the page's, to its own site or to another (where the engine
// may hand the load to another web process): the delegate hears it as the page's, and refusing it
// fails the load.
TEST_F(WebViewTest, ARedirectOfThePagesLoadIsThePagesOnEverySite) {
  const std::string port = std::to_string(server.port());
  server.setDefault("GET", "/here", ScriptedReply::redirect(302, server.url("page2.html?here")));
  server.setDefault("GET", "/away", ScriptedReply::redirect(302, "http://localhost:" + port + "/page2.html?away"));
  std::vector<kit::WebRequest> asked;
  recorder.allow = [&](const kit::WebRequest& r) {
    asked.push_back(r);
    return r.url.find("page2.html") == std::string::npos;
  };
  for (const char* path : {"here", "away"}) {
    SCOPED_TRACE(path);
    asked.clear();
    const int failed = recorder.failed;
    web->loadRequest(server.url(path));
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return recorder.failed > failed && !web->isLoading(); }, kTimeout))
        << ::testing::PrintToString(recorder.log);
    EXPECT_EQ(recorder.error->code, WebView::kErrorRedirectRefused);
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[0].frame, kit::NavigationFrame::Page) << "the owner's ask";
    EXPECT_EQ(asked[1].frame, kit::NavigationFrame::Page) << asked[1].url;
  }
}

// A page that loads the next page by itself as soon as it has loaded, for ever, is held after
// a bounded number of such loads: it stays on the last one it reached, finished, and loads
// no more; a tap or the owner's next ask loads again.
TEST_F(WebViewTest, APageThatKeepsNavigatingByItselfIsHeld) {
  server.setHandler("GET", "/again.html", [](const kit::testing::RecordedRequest&) {
    return ScriptedReply::text(
        200,
        "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>再来</title></head><body>"
        "<script>window.onload=function(){setTimeout(function(){"
        "location.replace('again.html?'+Math.random());},0);};</script><p>又一页</p></body></html>",
        "text/html; charset=utf-8");
  });
  // The view says when it holds the page (its first refused navigation), which the engine's
  // thread logs before the main thread has heard of the last loads it began: the page has come
  // to rest once every load it began has been heard of, and the view no longer loads.
  const LogLevel level = kit::logLevel();
  kit::setLogLevel(LogLevel::Info);
  std::atomic<bool> held{false};
  const int listener = kit::addLogListener([&](LogLevel, const std::string& line) {
    if (line.find("kept navigating by itself was held") != std::string::npos) held = true;
  });
  web->loadRequest(server.url("again.html"));
  const size_t bounded = 1 + 20;  // the page asked for, and the loads it may begin by itself
  const auto starts = [&] { return size_t(std::count(recorder.log.begin(), recorder.log.end(), "start")); };
  const bool rested = RunLoop::main().runUntil(
      [&] { return held && starts() == bounded && recorder.finished >= 1 && !web->isLoading(); }, kTimeout);
  kit::removeLogListener(listener);
  kit::setLogLevel(level);
  ASSERT_TRUE(rested) << starts() << " starts heard; " << ::testing::PrintToString(recorder.log);
  // The last page's own attempt was refused; the page answers, nothing more was asked.
  EXPECT_EQ(eval("document.title"), "再来");
  EXPECT_EQ(server.requestCount(), bounded);
  EXPECT_FALSE(web->isLoading());
  // The owner's next ask loads again. (The held page's last finish may still be on its way, so
  // the test waits for the page asked for rather than for the next finish.)
  web->loadRequest(server.url("page2.html"));
  EXPECT_TRUE(RunLoop::main().runUntil(
      [&] { return web->title() == "第二页" && !web->isLoading(); }, kTimeout));
}

// The headless screenshot waits while a page loads in a web view that shows: not for one
// that is hidden, out of the window, or done.
TEST_F(WebViewTest, AShownViewLoadingHoldsTheScreenshot) {
  server.setDefault("GET", "/slow.html", ScriptedReply::stall());
  EXPECT_FALSE(WebView::isAnyShownViewLoading());
  // From the ask, before the engine has started the load, until the page is drawn.
  web->loadRequest(server.url("index.html"));
  EXPECT_TRUE(WebView::isAnyShownViewLoading());
  ASSERT_TRUE(waitFinished(1));
  ASSERT_TRUE(RunLoop::main().runUntil([&] { return !WebView::isAnyShownViewLoading(); }, kTimeout));
  EXPECT_GT(web->frameCount(), 0u);

  const size_t requests = server.requestCount();
  web->loadRequest(server.url("slow.html"));
  ASSERT_TRUE(RunLoop::main().runUntil([&] { return web->isLoading() && server.requestCount() > requests; }, kTimeout));
  EXPECT_TRUE(WebView::isAnyShownViewLoading());
  web->setHidden(true);
  EXPECT_FALSE(WebView::isAnyShownViewLoading());
  web->setHidden(false);
  web->removeFromSuperview();
  EXPECT_FALSE(WebView::isAnyShownViewLoading()) << "not in a window";
  window->addSubview(web);
  EXPECT_TRUE(WebView::isAnyShownViewLoading());
  web->stopLoading();
  ASSERT_TRUE(RunLoop::main().runUntil([&] { return !web->isLoading(); }, kTimeout));
  EXPECT_FALSE(WebView::isAnyShownViewLoading());
  web->loadRequest(server.url("slow.html"));
  ASSERT_TRUE(RunLoop::main().runUntil([&] { return web->isLoading(); }, kTimeout));
  web->removeFromSuperview();
  web.reset();
  EXPECT_FALSE(WebView::isAnyShownViewLoading()) << "a view that is gone";
}

// A spinner turns from the ask until the page's first picture (so the view is never blank
// without a sign while the engine starts); a load that fails or is stopped ends it too.
TEST_F(WebViewTest, ASpinnerTurnsUntilThePagesFirstPicture) {
  EXPECT_FALSE(web->isShowingLoadingIndicator());
  web->loadRequest(server.url("index.html"));
  EXPECT_TRUE(web->isShowingLoadingIndicator());
  ASSERT_TRUE(RunLoop::main().runUntil([&] { return !web->isShowingLoadingIndicator(); }, kTimeout));
  EXPECT_GT(web->frameCount(), 0u) << "the spinner went before the page came";
  // The first picture may come before the load's end (on a busy machine): the next page asked
  // before it would end this load as cancelled, a failure the counts below do not expect.
  ASSERT_TRUE(RunLoop::main().runUntil([&] { return recorder.finished == 1; }, kTimeout));

  // The old page's pictures still on their way when the next page is asked for are not the
  // new page's first. A change of its colour just before the ask sends one (when the engine
  // paints it before the new load freezes the old page's painting: in about one run in three
  // here, and more often on a loaded machine, where the first page's own pictures come late).
  server.setDefault("GET", "/slow.html", ScriptedReply::stall());
  const size_t requests = server.requestCount();
  eval("document.body.style.background = 'rgb(200, 30, 30)'; 1");
  web->loadRequest(server.url("slow.html"));
  EXPECT_TRUE(web->isShowingLoadingIndicator()) << "a new page, asked in a view showing one";
  ASSERT_TRUE(RunLoop::main().runUntil(
      [&] { return web->isLoading() && server.requestCount() > requests; }, kTimeout));
  EXPECT_TRUE(web->isShowingLoadingIndicator()) << "hidden by a picture of the old page";
  web->stopLoading();
  EXPECT_FALSE(web->isShowingLoadingIndicator());
  ASSERT_TRUE(RunLoop::main().runUntil([&] { return recorder.failed == 1; }, kTimeout));
  std::string closed;
  {
    ScriptedHttpServer gone;
    closed = gone.url("index.html");
  }
  const int failed = recorder.failed;
  web->loadRequest(closed);
  EXPECT_TRUE(web->isShowingLoadingIndicator());
  ASSERT_TRUE(RunLoop::main().runUntil([&] { return recorder.failed > failed; }, kTimeout));
  EXPECT_FALSE(web->isShowingLoadingIndicator());
}

// The spinner, and the headless screenshot's wait, last until the page shows something: a page
// that finished with only its blank background drawn keeps them until its script puts text on
// it; a page that stays blank ends them after blankPageTime().
TEST_F(WebViewTest, APageThatFinishedBlankHoldsTheSpinnerUntilItShowsSomething) {
  struct BlankTime {
    double saved = WebView::blankPageTime();
    ~BlankTime() { WebView::setBlankPageTime(saved); }
  } restore;
  WebView::setBlankPageTime(kTimeout * 2);
  web->loadHTMLString(
      "<body style='margin:0;background:#fff'><p id='t' style='font:40px sans-serif;color:#000'></p>"
      "<script>window.show=function(){document.getElementById('t').textContent='出现了';};</script></body>",
      server.baseURL());
  ASSERT_TRUE(waitFinished(1));
  ASSERT_TRUE(RunLoop::main().runUntil([&] { return web->frameCount() > 0; }, kTimeout));
  EXPECT_EQ(eval("1"), "1");
  EXPECT_TRUE(web->isShowingLoadingIndicator()) << "a blank picture shows nothing yet";
  EXPECT_TRUE(WebView::isAnyShownViewLoading());
  eval("show(); 1");
  ASSERT_TRUE(RunLoop::main().runUntil([&] { return !web->isShowingLoadingIndicator(); }, kTimeout));
  web->setHidden(false);
  const auto shot = kit::testing::renderSnapshot(*web);
  const Rect ink = kit::testing::inkBounds(*shot, [](const kit::Color& c) { return c.r + c.g + c.b < 1.0; });
  EXPECT_FALSE(ink.isEmpty()) << "the spinner went before the text was drawn";
  ASSERT_TRUE(RunLoop::main().runUntil([&] { return !WebView::isAnyShownViewLoading(); }, kTimeout));

  // Blank indeed: it shows so once the time is up.
  WebView::setBlankPageTime(0.2);
  web->loadHTMLString("<body style='background:#fff'></body>", server.baseURL());
  EXPECT_TRUE(web->isShowingLoadingIndicator());
  ASSERT_TRUE(waitFinished(2));
  ASSERT_TRUE(RunLoop::main().runUntil([&] { return !WebView::isAnyShownViewLoading(); }, kTimeout));
  EXPECT_FALSE(web->isShowingLoadingIndicator());
}

// Back to a history entry of the same document (an anchor tapped in the page) sends the engine's
// view no load events: the load the owner asked for still ends, in the page.
TEST_F(WebViewTest, BackWithinTheDocumentEndsInThePage) {
  server.serveFile("/anchors.html",
                   "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>锚</title></head>"
                   "<body style='margin:0'><a id='down' href='#end' style='font:28px sans-serif'>下面</a>"
                   "<div style='height:3000px'></div><p id='end'>底部</p></body></html>",
                   false, "text/html; charset=utf-8");
  ASSERT_TRUE(load("anchors.html"));
  ASSERT_TRUE(page().tap("down"));
  ASSERT_TRUE(RunLoop::main().runUntil([&] { return web->canGoBack(); }, kTimeout));
  EXPECT_EQ(recorder.finished, 1);
  recorder.log.clear();
  web->goBack();
  EXPECT_TRUE(web->isLoading());
  ASSERT_TRUE(RunLoop::main().runUntil([&] { return !web->isLoading(); }, kTimeout));
  EXPECT_EQ(recorder.log, std::vector<std::string>{"finish /anchors.html"});
  EXPECT_FALSE(web->canGoBack());
  EXPECT_EQ(eval("location.hash"), "");
}

// A view that goes while its load, its question to the delegate and a script are under way
// hears nothing more; the engine goes on with the next view.
TEST_F(WebViewTest, AViewThatGoesMidLoadHearsNothingMore) {
  server.setDefault("GET", "/slow.html", ScriptedReply::stall());
  struct Moment {
    const char* name;
    bool requested;  // the view goes once its page was asked of the server
  };
  const Moment moments[] = {{"as it asks", false}, {"while the server holds the page", true}};
  auto answered = std::make_shared<int>(0);
  for (const Moment& m : moments) {
    SCOPED_TRACE(m.name);
    auto view = std::make_shared<WebView>(window->bounds());
    window->addSubview(view);
    Recorder heard;
    view->setDelegate(&heard);
    const size_t requests = server.requestCount();
    view->loadRequest(server.url("slow.html"));
    if (m.requested) {
      ASSERT_TRUE(RunLoop::main().runUntil([&] { return server.requestCount() > requests; }, kTimeout));
    }
    const size_t told = heard.log.size();
    view->evaluateJavaScript("1", [answered](const std::string&, const std::optional<kit::Error>&) { ++*answered; });
    view->removeFromSuperview();
    view.reset();
    // The next view's page comes: the engine has taken the first view's end before it.
    recorder.log.clear();
    ASSERT_TRUE(load("page2.html"));
    EXPECT_EQ(heard.log.size(), told);
    EXPECT_EQ(*answered, 0);
  }
}

// An engine started ahead of any load (its own suite: the engine must not have run in the
// process before) is taken over by the view that loads: the page comes with the
// delegate's calls as usual and is drawn (the engine has drawn its blank page before, as it has
// when the first page is opened long after), and the blank page that started the engine is not
// in the view's history.
class WebViewPrewarmAloneTest : public WebViewTest {};
TEST_F(WebViewPrewarmAloneTest, APrewarmedEngineIsTakenOverByTheFirstLoadAndDrawsItsPage) {
  if (engineUsed()) GTEST_SKIP() << "the engine ran in this process before";
  ASSERT_TRUE(WebView::prewarm());
  EXPECT_FALSE(WebView::prewarm()) << "once";
  ASSERT_TRUE(RunLoop::main().runUntil([] { return WebView::hasPrewarmedEngine(); }, kTimeout));
  ASSERT_TRUE(load("index.html"));
  EXPECT_FALSE(WebView::hasPrewarmedEngine());
  EXPECT_EQ(recorder.log, (std::vector<std::string>{"should 5 /index.html", "start", "finish /index.html"}));
  EXPECT_EQ(web->title(), "网页测试");
  EXPECT_FALSE(web->canGoBack());
  ASSERT_TRUE(RunLoop::main().runUntil([&] { return !web->isShowingLoadingIndicator(); }, kTimeout))
      << "the page was never drawn";
  EXPECT_GT(web->frameCount(), 0u);
  ASSERT_TRUE(load("page2.html"));
  ASSERT_TRUE(web->canGoBack());
  web->goBack();
  ASSERT_TRUE(waitFinished(3));
  EXPECT_EQ(pathOf(web->url()), "/index.html");
  EXPECT_FALSE(web->canGoBack());
  web->goBack();  // nothing to go back to: the blank page stays out of reach
  RunLoop::main().runUntil([] { return false; }, 0.3);
  EXPECT_EQ(pathOf(web->url()), "/index.html");
}

TEST_F(WebViewTest, TypedKeysReachTheFocusedField) {
  web->loadHTMLString("<input id='f' autofocus>", server.baseURL());
  ASSERT_TRUE(waitFinished(1));
  ASSERT_TRUE(page().tap("f"));
  EXPECT_TRUE(web->isFirstResponder());
  // The engine takes clicks and keys through separate queues, so a key sent in the same turn
  // as the tap can overtake it; a person types once the field shows its caret.
  ASSERT_TRUE(RunLoop::main().runUntil([&] { return eval("document.activeElement.id") == "f"; }, kTimeout));
  web->insertText("ab中");
  web->deleteBackward();
  web->insertText("c");
  std::string value;
  RunLoop::main().runUntil([&] { return (value = eval("document.getElementById('f').value")) == "abc"; }, kTimeout);
  EXPECT_EQ(value, "abc");
}

}  // namespace

// A cookie that a page set goes with its later requests until clearCookies removes it from the
// shared store: the next request carries none and the page reads none.
TEST_F(WebViewTest, ClearingCookiesEmptiesTheSharedStore) {
  ASSERT_TRUE(load("/index.html"));
  EXPECT_EQ(eval("document.cookie = 'session=abc; max-age=3600'; document.cookie"), "session=abc");
  server.clearRequests();
  ASSERT_TRUE(load("/page2.html"));
  ASSERT_FALSE(server.requests().empty());
  EXPECT_EQ(server.requests()[0].header("Cookie"), "session=abc");

  bool cleared = false;
  WebView::clearCookies([&] { cleared = true; });
  EXPECT_FALSE(cleared);  // reported on the main queue, never inside the call
  ASSERT_TRUE(RunLoop::main().runUntil([&] { return cleared; }, kTimeout));
  server.clearRequests();
  ASSERT_TRUE(load("/page2.html"));
  ASSERT_FALSE(server.requests().empty());
  EXPECT_EQ(server.requests()[0].header("Cookie"), std::nullopt);
  EXPECT_EQ(eval("document.cookie"), "");
}

