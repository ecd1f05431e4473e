// The engine's threads, in its processes and in this one, run at the app's own priority: a page
// loads on a busy machine as it does on an idle one, only slower.
//
// The file's name sorts before WebViewTest.cpp's, and its suite is registered before that file's:
// CTest runs the suites four to a process in that order, and the engine-start test there must be
// the first to start the engine in its process.

#include <gtest/gtest.h>

#include <dirent.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <string>
#include <vector>

#include "kit/core/Clock.h"
#include "kit/core/RunLoop.h"
#include "kit/testing/ScriptedHttpServer.h"
#include "kit/testing/UIDriver.h"
#include "kit/ui/Window.h"
#include "kit/web/EngineProcesses.h"
#include "kit/web/WebView.h"

// A namespace of its own: the folder's tests are built as one unit.
namespace web_threads_test {

using kit::RunLoop;
using kit::WebView;

constexpr double kTimeout = 60;

class Delegate : public kit::Object, public kit::WebViewDelegate {
 public:
  int finished = 0;
  void didFinishLoad(WebView*) override { ++finished; }
};

std::string threadName(pid_t pid, pid_t tid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/task/" + std::to_string(tid) + "/comm");
  std::string name;
  std::getline(in, name);
  return name;
}

// The threads of process `pid` whose scheduling is below `nice` at the normal policy: the idle
// or batch policy, or a higher nice value; one line each.
std::vector<std::string> threadsBelow(pid_t pid, const std::string& processName, int nice) {
  std::vector<std::string> lowered;
  DIR* tasks = opendir(("/proc/" + std::to_string(pid) + "/task").c_str());
  if (!tasks) return lowered;
  while (dirent* task = readdir(tasks)) {
    const pid_t tid = pid_t(std::atoi(task->d_name));
    if (tid <= 0) continue;
    const int policy = sched_getscheduler(tid);
    errno = 0;
    const int threadNice = getpriority(PRIO_PROCESS, id_t(tid));
    if (policy < 0 || (threadNice == -1 && errno != 0)) continue;  // ended meanwhile
    const int base = policy & ~SCHED_RESET_ON_FORK;
    if (base == SCHED_IDLE || base == SCHED_BATCH || threadNice > nice)
      lowered.push_back(processName + " thread " + threadName(pid, tid) + ": policy " +
                        std::to_string(base) + ", nice " + std::to_string(threadNice));
  }
  closedir(tasks);
  return lowered;
}

// Once a page has loaded, no thread of the engine's processes, nor of this one, is at the idle
// or batch policy or at a nice value above the app's: the engine runs the background work of its
// processes (their caches' queues, say) on such threads by itself, and waits for each such
// thread it makes until it has started, which on busy cores it never does.
TEST(WebEngineThreadsTest, TheEnginesThreadsKeepTheAppsPriority) {
  kit::setClock(nullptr);  // the engine runs in real time
  kit::testing::ScriptedHttpServer server;
  server.serveFile("/page.html",
                   "<!DOCTYPE html><html><head><meta charset='utf-8'><title>优先</title></head>"
                   "<body><p>正文</p></body></html>",
                   false, "text/html; charset=utf-8");
  const int nice = getpriority(PRIO_PROCESS, 0);
  Delegate delegate;
  {
    auto window = std::make_shared<kit::Window>(kit::Rect{0, 0, 375, 667});
    auto web = std::make_shared<WebView>(window->bounds());
    window->addSubview(web);
    web->setDelegate(&delegate);
    web->loadRequest(server.url("page.html"));
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return delegate.finished > 0; }, kTimeout));
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return web->frameCount() > 0; }, kTimeout));

    std::vector<std::string> lowered = threadsBelow(getpid(), "this process", nice);
    const auto processes = kit::EngineProcesses::list();
    ASSERT_GE(processes.size(), 2u) << "a web process and a network process";
    for (const auto& process : processes) {
      const auto more = threadsBelow(process.pid, process.name, nice);
      lowered.insert(lowered.end(), more.begin(), more.end());
    }
    EXPECT_EQ(lowered, std::vector<std::string>{});
  }
  kit::testing::resetSharedUiState();
}

}  // namespace web_threads_test
