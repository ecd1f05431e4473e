// How many web processes the engine keeps for the app's pages: a page that moves to another site
// again and again by script, whatever way it navigates, keeps its own process and the one it is
// moving to (and the one the engine starts ahead for the next page); a view that goes leaves no
// web process behind.

#include <gtest/gtest.h>

#include <dirent.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "kit/core/Clock.h"
#include "kit/core/Log.h"
#include "kit/core/LogListener.h"
#include "kit/core/RunLoop.h"
#include "kit/testing/ScriptedHttpServer.h"
#include "kit/testing/UIDriver.h"
#include "kit/ui/Window.h"
#include "kit/web/WebView.h"

namespace web_processes_test {

using kit::LogLevel;
using kit::RunLoop;
using kit::WebView;
using kit::testing::ScriptedHttpServer;
using kit::testing::ScriptedReply;

constexpr double kTimeout = 60;

// The engine's web processes running now: children of this process (of any of its threads)
// named as the engine names them, not yet ended.
int webProcesses() {
  int count = 0;
  DIR* tasks = opendir("/proc/self/task");
  if (!tasks) return 0;
  while (dirent* task = readdir(tasks)) {
    if (task->d_name[0] == '.') continue;
    std::ifstream children(std::string("/proc/self/task/") + task->d_name + "/children");
    for (int pid; children >> pid;) {
      std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
      std::string line;
      if (!std::getline(stat, line)) continue;
      const size_t open = line.find('('), close = line.rfind(')');
      if (open == std::string::npos || close == std::string::npos || close + 2 >= line.size()) continue;
      if (line.compare(open + 1, 13, "WPEWebProcess") == 0 && line[close + 2] != 'Z') ++count;
    }
  }
  closedir(tasks);
  return count;
}

class AllowAll : public kit::Object, public kit::WebViewDelegate {
 public:
  int finished = 0;
  bool shouldStartLoad(WebView*, const kit::WebRequest&, kit::WebViewNavigationType) override { return true; }
  void didFinishLoad(WebView*) override { ++finished; }
};

class WebProcessesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    kit::setClock(nullptr);  // the engine runs in real time
    window = std::make_shared<kit::Window>(kit::Rect{0, 0, 375, 667});
    web = std::make_shared<WebView>(window->bounds());
    window->addSubview(web);
    web->setDelegate(&delegate);
    // The same server by two names: two sites.
    other = "http://localhost:" + std::to_string(server.port()) + "/";
  }
  void TearDown() override {
    if (web) web->removeFromSuperview();
    web.reset();
    window.reset();
    kit::testing::resetSharedUiState();
  }
  // A page of `title` whose script runs `step` (with `to`, the address to go to, and `n`, a
  // count) every 100 ms.
  static std::string hoppingPage(const std::string& title, const std::string& to, const std::string& step) {
    return "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>" + title +
           "</title></head><body><p>页</p><script>var to='" + to + "',n=0;setInterval(function(){n++;" + step +
           "},100);</script></body></html>";
  }

  ScriptedHttpServer server;
  std::string other;
  AllowAll delegate;
  std::shared_ptr<kit::Window> window;
  std::shared_ptr<WebView> web;
};

// Each way a script navigates, between two sites every 100 ms, every navigation let go: the
// page moves one navigation at a time, and is held once it has begun as many loads by itself as
// a page may.
TEST_F(WebProcessesTest, APageMovingToOtherSitesByScriptKeepsFewWebProcesses) {
  struct Case {
    const char* name;
    const char* step;
  };
  const std::vector<Case> cases = {
      {"location.replace", "location.replace(to+'?n='+n);"},
      {"a.click()", "var a=document.createElement('a');a.href=to+'?n='+n;document.body.appendChild(a);a.click();"},
      {"dispatchEvent", "var a=document.createElement('a');a.href=to+'?n='+n;document.body.appendChild(a);"
                        "a.dispatchEvent(new MouseEvent('click',{bubbles:true,cancelable:true}));"},
      {"form.submit()", "var f=document.createElement('form');f.method='get';f.action=to;"
                        "var i=document.createElement('input');i.name='n';i.value=n;f.appendChild(i);"
                        "document.body.appendChild(f);f.submit();"},
      {"requestSubmit()", "var f=document.createElement('form');f.method='get';f.action=to;"
                          "var i=document.createElement('input');i.name='n';i.value=n;f.appendChild(i);"
                          "document.body.appendChild(f);f.requestSubmit();"},
  };
  web->removeFromSuperview();
  web.reset();
  const LogLevel level = kit::logLevel();
  kit::setLogLevel(LogLevel::Info);
  std::atomic<bool> held{false};
  const int listener = kit::addLogListener([&](LogLevel, const std::string& line) {
    if (line.find("kept navigating by itself was held") != std::string::npos) held = true;
  });
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    server.setDefault("GET", "/a.html", ScriptedReply::text(200, hoppingPage("甲", other + "b.html", c.step), "text/html"));
    server.setDefault("GET", "/b.html", ScriptedReply::text(200, hoppingPage("乙", server.url("a.html"), c.step), "text/html"));
    held = false;
    int most = 0;
    // A view of its own: the last one's processes have ended.
    ASSERT_TRUE(RunLoop::main().runUntil([] { return webProcesses() == 0; }, kTimeout));
    web = std::make_shared<WebView>(window->bounds());
    window->addSubview(web);
    web->setDelegate(&delegate);
    web->loadRequest(server.url("a.html"));
    const bool rested = RunLoop::main().runUntil(
        [&] {
          most = std::max(most, webProcesses());
          return held.load();
        },
        kTimeout);
    EXPECT_TRUE(rested) << "the page was never held";
    // Its own, the one it moves to, and the one the engine starts ahead for the next page.
    EXPECT_LE(most, 3);
    web->removeFromSuperview();
    web.reset();
  }
  kit::removeLogListener(listener);
  kit::setLogLevel(level);
}

// A page that went to another site and came back, then its view goes: no web process is left,
// not even the one the engine starts ahead for the next page.
TEST_F(WebProcessesTest, AViewThatGoesLeavesNoWebProcess) {
  const std::string page = "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>页</title></head><body><p>页</p></body></html>";
  server.setDefault("GET", "/a.html", ScriptedReply::text(200, page, "text/html"));
  for (const std::string& address : {server.url("a.html"), other + "a.html", server.url("a.html")}) {
    const int finished = delegate.finished;
    web->loadRequest(address);
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return delegate.finished > finished; }, kTimeout)) << address;
  }
  EXPECT_GE(webProcesses(), 1);
  web->removeFromSuperview();
  web.reset();
  EXPECT_TRUE(RunLoop::main().runUntil([] { return webProcesses() == 0; }, kTimeout))
      << webProcesses() << " web processes left";
}

}  // namespace web_processes_test
