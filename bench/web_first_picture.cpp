// How long a web view is blank: a fresh process (the engine not started yet) shows a 375x667
// web view in a window and asks it for a page, then turns the main run loop as the headless host
// does (real time). Printed in milliseconds from the ask: when the ask returned (at once: the
// engine opens on its own thread), when the page's request reached the loopback server, when
// the load finished, when the first picture of the page came (any picture, blank ones included).
// Then a second page in the same view, the engine running.
//
//   web_first_picture html   the bundled agreement text through loadHTMLString (no server)
//   web_first_picture url    a page from a loopback server through loadRequest
//   ... html|url prewarmed[=SECONDS]  the same once WebView::prewarm() has had two seconds
//                            (or SECONDS) to start the engine (as the first web view made does
//                            for a page that asks the server first; a page that loads as it is
//                            made, measured without it, finds the engine still starting)
//
//   VRV_WEB_ORIGINS=N web_first_picture ...   each round in a home of its own (made once for
//                            all rounds) whose web data holds N sites' origins, as many pages'
//                            frames leave them (each a top origin's folder of the general storage
//                            with its origin's folder, origin file and local storage): against 0,
//                            what they cost the first page (the web data's bounds raised, so that
//                            no trim removes them between rounds)
//   VRV_BENCH_DEFAULT_BOUNDS=1 ...  with VRV_WEB_ORIGINS, keeps the web data's own bounds: the
//                            origins, which the engine lists in no record, are then past them
//   VRV_BENCH_CLEAR=1 ...    each round then clears the web data as 清除缓存 does, and prints
//                            how long that took
//   VRV_BENCH_STAY=S ...     each round stays S seconds more and prints its process's CPU time
//
// Run from a Release build: build/release/bench/web_first_picture [html|url] [rounds]
// [prewarmed]; each round is a new process (the bench starts itself again), so that the engine
// starts each time.

#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kit/core/AppFolders.h"
#include "kit/core/Clock.h"
#include "kit/core/FileManager.h"
#include "kit/core/RunLoop.h"
#include "kit/testing/ScriptedHttpServer.h"
#include "kit/testing/TempDir.h"
#include "kit/ui/Window.h"
#include "kit/web/WebData.h"
#include "kit/web/WebView.h"

namespace {

using namespace kit;

double nowMs() {
  using namespace std::chrono;
  return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

class Finish : public Object, public WebViewDelegate {
 public:
  int finished = 0;
  int failed = 0;
  double finishedAt = 0;
  void didFinishLoad(WebView*) override {
    ++finished;
    finishedAt = nowMs();
  }
  void didFailLoad(WebView*, const Error&) override { ++failed; }
};

const char* kPage = R"(<!DOCTYPE html><html><head><meta charset="utf-8"><title>页面</title></head>
<body style="font:17px sans-serif"><h1>设备详情</h1><p>虚拟现实眼镜的参数与评测。</p></body></html>)";

// One text as the engine encodes it in an origin file: its length, that it is of 8-bit
// characters, the characters.
std::string originText(const std::string& value) {
  std::string out;
  for (int i = 0; i < 4; ++i) out.push_back(char((value.size() >> (8 * i)) & 0xff));
  out.push_back(1);
  return out + value;
}

// Fills the web data of the home at `home` with `count` sites' origins.
void fillOrigins(const std::string& home, int count) {
  const std::string storage = home + "/Library/WebKit/wpe/storage";
  const std::string port("\x01\x3d\x22", 3);
  for (int i = 0; i < count; ++i) {
    const std::string host = "site" + std::to_string(i) + ".example";
    const std::string folder = storage + "/T" + std::to_string(i) + "/O" + std::to_string(i);
    std::filesystem::create_directories(folder + "/LocalStorage");
    std::ofstream(folder + "/origin", std::ios::binary)
        << originText("https") + originText(host) + port + originText("https") + originText(host) + port;
    std::ofstream(folder + "/LocalStorage/localstorage.sqlite3", std::ios::binary) << std::string(100, 'l');
  }
}

int runOnce(const std::string& mode, bool prewarmed, double headStartMs) {
  if (const char* home = std::getenv("VRV_BENCH_HOME")) {
    AppFolders::setHome(home);
    if (!std::getenv("VRV_BENCH_DEFAULT_BOUNDS")) WebData::setBounds({uint64_t(1) << 40, uint64_t(1) << 40, uint64_t(1) << 30});
  }
  if (prewarmed) {
    WebView::prewarm();
    const double start = nowMs();
    while (nowMs() - start < headStartMs) RunLoop::main().runOnce(0.01);
  }
  kit::testing::ScriptedHttpServer server;
  std::atomic<double> requestedAt{0};
  server.setHandler("GET", "/page.html", [&](const kit::testing::RecordedRequest&) {
    if (requestedAt.load() == 0) requestedAt = nowMs();
    return kit::testing::ScriptedReply::text(200, kPage, "text/html; charset=utf-8");
  });
  std::string html;
  if (mode == "html") {
    html = FileManager::readText(std::string(VRV_RESOURCES_DIR) + "/CommonFloder/user.html")
               .value_or(std::string());
    if (html.empty()) html = kPage;
  }
  auto window = std::make_shared<Window>(Rect{0, 0, 375, 667});
  window->makeKeyAndVisible();
  auto web = std::make_shared<WebView>(window->bounds());
  window->addSubview(web);
  Finish finish;
  web->setDelegate(&finish);
  for (int page = 0; page < 2; ++page) {
    const uint64_t framesBefore = web->frameCount();
    const int finishedBefore = finish.finished;
    requestedAt = 0;
    const double asked = nowMs();
    if (mode == "html")
      web->loadHTMLString(html + (page ? " " : ""), "");
    else
      web->loadRequest(server.url("/page.html") + (page ? "?again" : ""));
    const double returned = nowMs();
    double pictureAt = 0;
    while (nowMs() - asked < 60000 && (pictureAt == 0 || finish.finished == finishedBefore) &&
           finish.failed == 0) {
      RunLoop::main().runOnce(0.01);
      if (pictureAt == 0 && web->frameCount() > framesBefore) pictureAt = nowMs();
    }
    if (finish.failed || pictureAt == 0) {
      std::fprintf(stderr, "the page did not show\n");
      return 1;
    }
    std::printf("%s%s page %d: ask returned %7.1f ms, request at server %7.1f ms, finished "
                "%7.1f ms, first picture %7.1f ms\n",
                mode.c_str(), prewarmed ? " (prewarmed)" : "", page + 1, returned - asked,
                requestedAt.load() ? requestedAt.load() - asked : 0.0, finish.finishedAt - asked,
                pictureAt - asked);
    std::fflush(stdout);
  }
  // VRV_BENCH_CLEAR=1: once the pages have shown, the web data is cleared as 清除缓存 clears it;
  // how long until its completion (what the screen's spinner waits for).
  if (std::getenv("VRV_BENCH_CLEAR")) {
    bool cleared = false;
    const double begun = nowMs();
    WebView::clearWebsiteData([&] { cleared = true; });
    while (!cleared && nowMs() - begun < 600000) RunLoop::main().runOnce(0.1);
    std::printf("clearing the web data: %s in %.0f ms\n", cleared ? "done" : "not done", nowMs() - begun);
    std::fflush(stdout);
  }
  // VRV_BENCH_STAY=S: the process stays S seconds more, the view open, and says what CPU time it
  // took in all (the web data's walks on its workers included; not the engine's processes').
  if (const char* stay = std::getenv("VRV_BENCH_STAY")) {
    const double until = nowMs() + std::atof(stay) * 1000;
    while (nowMs() < until) RunLoop::main().runOnce(0.1);
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    std::printf("CPU time of the app's process: %.2f s (user %.2f, system %.2f)\n",
                usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 + usage.ru_stime.tv_sec + usage.ru_stime.tv_usec / 1e6,
                usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6, usage.ru_stime.tv_sec + usage.ru_stime.tv_usec / 1e6);
    std::fflush(stdout);
  }
  web.reset();
  window.reset();
  RunLoop::main().drain();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "html";
  if (mode != "html" && mode != "url") {
    std::fprintf(stderr, "usage: web_first_picture [html|url] [rounds] [prewarmed]\n");
    return 2;
  }
  const std::string warm = argc > 3 ? argv[3] : "";
  const bool prewarmed = warm.rfind("prewarmed", 0) == 0;
  const double headStartMs =
      warm.size() > 10 ? std::atof(warm.c_str() + 10) * 1000 : 2000;  // "prewarmed=SECONDS"
  if (argc > 4) return runOnce(mode, prewarmed, headStartMs);  // one round, in this process
  const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
  std::optional<kit::testing::TempDir> home;
  if (const char* origins = std::getenv("VRV_WEB_ORIGINS")) {
    home.emplace("vrv-bench-origins");
    const double begun = nowMs();
    fillOrigins(home->path(), std::atoi(origins));
    std::printf("a home with %d origins, made in %.0f ms\n", std::atoi(origins), nowMs() - begun);
    std::fflush(stdout);
    ::setenv("VRV_BENCH_HOME", home->path().c_str(), 1);
  }
  for (int i = 0; i < rounds; ++i) {
    const std::string command = std::string("'") + argv[0] + "' " + mode + " 1 " +
                                (prewarmed ? warm : std::string("cold")) + " once";
    if (std::system(command.c_str()) != 0) return 1;
  }
  return 0;
}
