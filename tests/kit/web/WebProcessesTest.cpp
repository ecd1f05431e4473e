// How many web processes the engine keeps for the app's pages: a page that moves to another site
// again and again by script, whatever way it navigates, keeps its own process and the one it is
// moving to (and the one the engine starts ahead for the next page); a view that goes leaves no
// web process behind, and one that opens as those left are ended is never handed one of them.

#include <gtest/gtest.h>

#include <dirent.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "kit/core/Clock.h"
#include "kit/core/Log.h"
#include "kit/core/LogListener.h"
#include "kit/core/RunLoop.h"
#include "kit/testing/ScriptedHttpServer.h"
#include "kit/testing/UIDriver.h"
#include "kit/ui/Window.h"
#include "kit/web/EngineProcesses.h"
#include "kit/web/WebEngine.h"
#include "kit/web/WebView.h"

namespace web_processes_test {

using kit::LogLevel;
using kit::RunLoop;
using kit::WebView;
using kit::testing::ScriptedHttpServer;
using kit::testing::ScriptedReply;

constexpr double kTimeout = 60;

// The engine's web processes running now: children of this process (of any of its threads)
// named as the engine names them, not yet ended; `seen` (when given) gets each one's number,
// state and count of threads.
int webProcesses(std::string* seen = nullptr) {
  int count = 0;
  if (seen) seen->clear();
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
      if (line.compare(open + 1, 13, "WPEWebProcess") != 0 || line[close + 2] == 'Z') continue;
      ++count;
      if (!seen) continue;
      std::ifstream status("/proc/" + std::to_string(pid) + "/status");
      std::string threads;
      bool killed = false;  // SIGKILL sent, its threads still ending
      for (std::string field; std::getline(status, field);) {
        if (field.rfind("Threads:", 0) == 0) threads = field.substr(8);
        if (field.rfind("ShdPnd:", 0) == 0 || field.rfind("SigPnd:", 0) == 0)
          killed = killed || (std::stoull(field.substr(7), nullptr, 16) & (1ull << (SIGKILL - 1))) != 0;
      }
      *seen += " " + std::to_string(pid) + " " + line[close + 2] + " (threads:" + threads +
               (killed ? ", killed)" : ")");
    }
  }
  closedir(tasks);
  return count;
}

class AllowAll : public kit::Object, public kit::WebViewDelegate {
 public:
  int finished = 0;
  int failed = 0;
  bool shouldStartLoad(WebView*, const kit::WebRequest&, kit::WebViewNavigationType) override { return true; }
  void didFinishLoad(WebView*) override { ++finished; }
  void didFailLoad(WebView*, const kit::Error&) override { ++failed; }
};

// A process named as the engine's web processes, connected to this process as they are: this
// process holds one end of a socket pair (closeEnd() closes it), the child the other. The engine
// knows nothing of it; what ends the web processes no page shows ends it too, and then waits, as
// for the engine's own, until this process has let go of its end.
class ConnectedWebProcess {
 public:
  ConnectedWebProcess() {
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      // Only calls that a child of a program with threads may make.
      dup2(ends[1], 3);
      syscall(SYS_close_range, 4, ~0u, 0);
      prctl(PR_SET_NAME, "WPEWebProcess");
      const char up = 'u';
      if (write(3, &up, 1) != 1) _exit(1);
      for (;;) pause();
    }
    close(ends[1]);
    end_ = ends[0];
    char up = 0;
    pollfd p{end_, POLLIN, 0};
    up_ =
        pid_ > 0 && poll(&p, 1, int(kTimeout * 1000)) == 1 && read(end_, &up, 1) == 1 && up == 'u';
  }
  ~ConnectedWebProcess() {
    closeEnd();
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  ConnectedWebProcess(const ConnectedWebProcess&) = delete;
  ConnectedWebProcess& operator=(const ConnectedWebProcess&) = delete;

  bool up() const { return up_; }
  bool connected() const { return connected_.load(); }
  void closeEnd() {
    if (end_ >= 0) close(end_);
    end_ = -1;
    connected_ = false;
  }

 private:
  pid_t pid_ = -1;
  int end_ = -1;
  bool up_ = false;
  std::atomic<bool> connected_{true};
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
    std::string seen, atMost;
    // Each load the page begins takes a web process of its own: started, on a busy machine, in
    // seconds. The page is to go on loading until it is held, each load within the timeout, not
    // all of them within one.
    int loads = delegate.finished + delegate.failed;
    const int before = loads;
    while (!held.load() && RunLoop::main().runUntil(
                               [&] {
                                 const int now = webProcesses(&seen);
                                 if (now > most) atMost = seen;
                                 most = std::max(most, now);
                                 return held.load() || delegate.finished + delegate.failed > loads;
                               },
                               kTimeout))
      loads = delegate.finished + delegate.failed;
    EXPECT_TRUE(held.load()) << "the page was never held (" << loads - before << " loads)";
    // Its own, the one it moves to, and the one the engine starts ahead for the next page.
    EXPECT_LE(most, 3) << "web processes:" << atMost;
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

// The last view goes, and its web processes (one not the engine's among them, connected to the
// app as the engine's are) are ended a second later; a view opens just then, its page asked for
// before the app has let go of them. Its page is asked of the network only once the app has let
// go of every one of them (the engine's own, which the engine lets go of as it hears of their
// ends, and the other, which lets go once something waits for it), and it comes.
TEST_F(WebProcessesTest, AViewOpenedAsTheLeftWebProcessesEndWaitsUntilTheAppHasLetGoOfThem) {
  const std::string page =
      "<!DOCTYPE html><html><head><meta "
      "charset=\"utf-8\"><title>页</title></head><body><p>页</p></body></html>";
  server.setDefault("GET", "/a.html", ScriptedReply::text(200, page, "text/html"));
  web->loadRequest(server.url("a.html"));
  ASSERT_TRUE(RunLoop::main().runUntil([&] { return delegate.finished > 0; }, kTimeout));
  ConnectedWebProcess other;
  ASSERT_TRUE(other.up());
  std::atomic<bool> askedWhileConnected{false};
  server.setHandler("GET", "/b.html", [&](const kit::testing::RecordedRequest&) {
    if (other.connected()) askedWhileConnected = true;
    return ScriptedReply::text(200, page, "text/html");
  });
  std::mutex mutex;
  std::condition_variable changed;
  int ended = -1;
  bool asked = false;
  kit::WebEngine::leftoversEndedHook() = [&](int count) {
    std::unique_lock lock(mutex);
    ended = count;
    changed.notify_all();
    // Until the next view has asked for its page.
    changed.wait_for(lock, std::chrono::duration<double>(kTimeout), [&] { return asked; });
  };
  kit::WebEngine::taskHeldHook() = [&] { other.closeEnd(); };
  struct Hooks {
    ~Hooks() {
      kit::WebEngine::leftoversEndedHook() = nullptr;
      kit::WebEngine::taskHeldHook() = nullptr;
    }
  } hooks;

  web->removeFromSuperview();
  web.reset();
  ASSERT_TRUE(RunLoop::main().runUntil(
      [&] {
        std::lock_guard lock(mutex);
        return ended >= 0;
      },
      kTimeout));
  EXPECT_GE(ended, 1);
  const int finished = delegate.finished;
  web = std::make_shared<WebView>(window->bounds());
  window->addSubview(web);
  web->setDelegate(&delegate);
  web->loadRequest(server.url("b.html"));
  {
    std::lock_guard lock(mutex);
    asked = true;
  }
  changed.notify_all();
  EXPECT_TRUE(RunLoop::main().runUntil(
      [&] { return delegate.finished > finished || delegate.failed > 0; }, kTimeout));
  EXPECT_EQ(delegate.finished, finished + 1);
  EXPECT_EQ(delegate.failed, 0);
  EXPECT_FALSE(askedWhileConnected.load());
}

// A view's first load is handed to a web process that is ended just then, before it began any of
// it (as one the engine still had would be, ended as no page showed in it): the load is handed
// again, and its page comes, with no failure heard.
TEST_F(WebProcessesTest, AFirstLoadWhoseProcessEndsBeforeItBeganLoadsAllTheSame) {
  const std::string page =
      "<!DOCTYPE html><html><head><meta "
      "charset=\"utf-8\"><title>页</title></head><body><p>页</p></body></html>";
  server.setDefault("GET", "/a.html", ScriptedReply::text(200, page, "text/html"));
  std::atomic<int> ended{-1};
  web->loadRequest(server.url("a.html"));
  // Right after the load is handed to the engine (the tasks run in the order posted).
  kit::WebEngine::post([&ended] { ended = kit::EngineProcesses::endWebProcesses()->ended(); });
  EXPECT_TRUE(RunLoop::main().runUntil([&] { return delegate.finished > 0 || delegate.failed > 0; },
                                       kTimeout));
  EXPECT_GE(ended.load(), 1);
  EXPECT_EQ(delegate.finished, 1);
  EXPECT_EQ(delegate.failed, 0);
}

}  // namespace web_processes_test
