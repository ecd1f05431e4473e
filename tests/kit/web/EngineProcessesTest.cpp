#include "kit/web/EngineProcesses.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <latch>
#include <memory>
#include <set>
#include <string>
#include <chrono>
#include <thread>
#include <vector>

#include "kit/core/Dispatch.h"

// The engine's processes are watched and ended without the engine: the children here are this
// test program forked, named as the engine names its processes, holding as much memory as a
// case needs; the app that ends in the tests of the guard is this program started again.

namespace engine_processes_test {

using kit::EngineProcesses;

constexpr uint64_t kMB = 1024 * 1024;
// A hang guard only: every wait below ends on an event (a process's end, a line in a pipe).
constexpr int kHangGuardMs = 30000;
constexpr const char* kAppEndingVariable = "VRV_TEST_ENGINE_APP_ENDING";
constexpr int kAppReportFd = 3;

// Whether process `pid` (a child or not) has ended, waiting for it at most `waitMs`.
bool hasEnded(pid_t pid, int waitMs) {
  const int fd = int(syscall(SYS_pidfd_open, pid, 0));
  if (fd < 0) return errno == ESRCH;  // gone, and reaped
  pollfd p{fd, POLLIN, 0};
  const bool ended = poll(&p, 1, waitMs) == 1;
  close(fd);
  return ended;
}

// Whether `pid` has been sent SIGKILL: it has ended (a zombie), or the signal waits for it to
// run. A process killed on a busy core may wait a while for the time to end.
bool killSent(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  const uint64_t kill = uint64_t(1) << (SIGKILL - 1);
  bool sent = false;
  while (std::getline(status, line)) {
    if (line.rfind("State:", 0) == 0 && line.find('Z') != std::string::npos) sent = true;
    if (line.rfind("SigPnd:", 0) == 0 || line.rfind("ShdPnd:", 0) == 0)
      sent = sent || (std::stoull(line.substr(7), nullptr, 16) & kill) != 0;
  }
  return sent;
}

// One line from `fd`, waiting at most the hang guard for each byte.
std::string readLine(int fd) {
  std::string line;
  char c;
  pollfd p{fd, POLLIN, 0};
  while (poll(&p, 1, kHangGuardMs) == 1 && read(fd, &c, 1) == 1 && c != '\n') line += c;
  return line;
}

void writeLine(int fd, long value) {
  const std::string line = std::to_string(value) + "\n";
  if (write(fd, line.data(), line.size()) != ssize_t(line.size())) _exit(3);
}

// This process's children now.
std::set<pid_t> childrenNow() {
  std::set<pid_t> pids;
  if (DIR* tasks = opendir("/proc/self/task")) {
    while (dirent* task = readdir(tasks)) {
      if (task->d_name[0] == '.') continue;
      std::ifstream in(std::string("/proc/self/task/") + task->d_name + "/children");
      for (long pid; in >> pid;) pids.insert(pid_t(pid));
    }
    closedir(tasks);
  }
  return pids;
}

enum class Then { Wait, Stop, Exit, Grow };

// A region of memory mapped shared before a fork: resident in each process that reads it, and the
// own memory of none while two of them map it.
struct Shared {
  const void* region = nullptr;
  size_t bytes = 0;
};

// `bytes` mapped shared, resident in this process until unmapped.
class SharedRegion {
 public:
  explicit SharedRegion(size_t bytes) {
    void* region = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (region == MAP_FAILED) return;
    std::memset(region, 1, bytes);
    shared_ = {region, bytes};
  }
  ~SharedRegion() { unmap(); }
  SharedRegion(const SharedRegion&) = delete;
  SharedRegion& operator=(const SharedRegion&) = delete;
  const Shared& shared() const { return shared_; }
  bool mapped() const { return shared_.region != nullptr; }
  void unmap() {
    if (shared_.region) munmap(const_cast<void*>(shared_.region), shared_.bytes);
    shared_ = {};
  }

 private:
  Shared shared_;
};

// Takes `bytes` of memory of its own (in a forked child); false when it cannot.
bool takeMemory(uint64_t bytes) {
  void* memory = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (memory == MAP_FAILED) return false;
  std::memset(memory, 1, bytes);
  return true;
}

constexpr int kGrowFd = kAppReportFd + 1;

// In a forked child: closes what it inherited, takes `name`, reads every page of `shared`, touches
// `bytes` of memory of its own, reports its number on `report` (when given), then waits to be
// ended, stops itself or ends; or, with Then::Grow, at each byte that comes on `grow`, takes
// `bytes` more of its own ('m') or the web process's name ('n'), and reports it. Only calls that a
// child of a program with threads may make.
[[noreturn]] void beChild(const char* name, uint64_t bytes, int report, Then then,
                          Shared shared = {}, int grow = -1) {
  // Out of the way of the numbers they are given.
  if (report >= 0) report = fcntl(report, F_DUPFD, 64);
  if (grow >= 0) grow = fcntl(grow, F_DUPFD, 64);
  if (report >= 0) {
    dup2(report, kAppReportFd);
    report = kAppReportFd;
  }
  if (grow >= 0) {
    dup2(grow, kGrowFd);
    grow = kGrowFd;
  }
  syscall(SYS_close_range, grow >= 0 ? kGrowFd + 1 : report >= 0 ? kAppReportFd + 1 : 3, ~0u, 0);
  prctl(PR_SET_NAME, name);
  for (size_t at = 0; at < shared.bytes; at += 4096)
    (void)static_cast<const volatile uint8_t*>(shared.region)[at];
  if (bytes && !takeMemory(bytes)) _exit(2);
  if (report >= 0) writeLine(report, getpid());
  if (then == Then::Exit) _exit(0);
  if (then == Then::Stop) raise(SIGSTOP);
  char c = 0;
  while (then == Then::Grow && ::read(grow, &c, 1) == 1) {
    if (c == 'n') prctl(PR_SET_NAME, "WPEWebProcess");
    if (c == 'm' && !takeMemory(bytes)) _exit(2);
    writeLine(report, getpid());
  }
  for (;;) pause();
}

// A child of this process named `name` that holds `bytes` of its own: up (waiting, stopped or
// ended) once made. Ended and reaped when it goes, unless something reaped it before. It reads
// every page of `shared` (then resident in it, and not its own while another process maps it);
// with Then::Grow, it takes `bytes` more of its own each time it is told to grow(), and the web
// process's name when told to rename().
class Child {
 public:
  Child(const char* name, uint64_t bytes, Then then = Then::Wait, Shared shared = {}) {
    int ready[2], grow[2] = {-1, -1};
    if (pipe(ready) != 0 || (then == Then::Grow && pipe(grow) != 0)) return;
    pid_ = fork();
    if (pid_ == 0) beChild(name, bytes, ready[1], then, shared, grow[0]);
    close(ready[1]);
    if (grow[0] >= 0) close(grow[0]);
    grow_ = grow[1];
    report_ = ready[0];
    up_ = pid_ > 0 && readLine(report_) == std::to_string(pid_);
    siginfo_t info{};
    if (up_ && then == Then::Stop) up_ = waitid(P_PID, id_t(pid_), &info, WSTOPPED | WNOWAIT) == 0;
    if (up_ && then == Then::Exit) up_ = waitid(P_PID, id_t(pid_), &info, WEXITED | WNOWAIT) == 0;
  }
  ~Child() {
    if (grow_ >= 0) close(grow_);
    if (report_ >= 0) close(report_);
    if (pid_ <= 0 || reaped_) return;
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  pid_t pid() const { return pid_; }
  bool up() const { return up_; }
  bool alive() const { return !hasEnded(pid_, 0); }
  // Has it take as much memory of its own again (Then::Grow); whether it says it has.
  bool grow() { return tell('m'); }
  // Has it take the web process's name (Then::Grow); whether it says it has.
  bool rename() { return tell('n'); }
  // The signal that ended it, once it has (reaped here); -1 when it did not end within the hang
  // guard, 0 when it ended by itself.
  int endSignal() {
    if (!hasEnded(pid_, kHangGuardMs)) return -1;
    int status = 0;
    if (waitpid(pid_, &status, 0) != pid_) return -1;
    reaped_ = true;
    return WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  }
  // Whether something else has reaped it: it is no longer this process's child (one found
  // ended is reaped here, and answers false).
  bool reapedElsewhere() {
    if (reaped_) return false;
    const pid_t pid = waitpid(pid_, nullptr, WNOHANG);
    reaped_ = pid == pid_ || (pid == -1 && errno == ECHILD);
    return pid == -1 && errno == ECHILD;
  }

 private:
  pid_t pid_ = -1;
  bool up_ = false;
  bool reaped_ = false;
  bool tell(char c) {
    return grow_ >= 0 && write(grow_, &c, 1) == 1 && readLine(report_) == std::to_string(pid_);
  }

  int report_ = -1;
  int grow_ = -1;
};

// An engine-named process holding `bytes` whose parent is a child of this process.
class Grandchild {
 public:
  explicit Grandchild(uint64_t bytes) {
    int ready[2];
    if (pipe(ready) != 0) return;
    parent_ = fork();
    if (parent_ == 0) {
      if (fork() == 0) beChild("WPEWebProcess", bytes, ready[1], Then::Wait);
      beChild("Parent", 0, -1, Then::Wait);
    }
    close(ready[1]);
    pid_ = pid_t(std::atoi(readLine(ready[0]).c_str()));
    close(ready[0]);
  }
  ~Grandchild() {
    if (pid_ > 0) kill(pid_, SIGKILL);
    if (parent_ > 0) {
      kill(parent_, SIGKILL);
      waitpid(parent_, nullptr, 0);
    }
  }
  pid_t pid() const { return pid_; }

 private:
  pid_t parent_ = -1;
  pid_t pid_ = 0;
};

// The first core this process may run on, alone.
cpu_set_t firstCore() {
  cpu_set_t allowed, one;
  CPU_ZERO(&one);
  if (sched_getaffinity(0, sizeof allowed, &allowed) != 0) return one;
  int cpu = 0;
  while (cpu < CPU_SETSIZE && !CPU_ISSET(cpu, &allowed)) ++cpu;
  if (cpu < CPU_SETSIZE) CPU_SET(cpu, &one);
  return one;
}

// A thread of this process that keeps a core busy for as long as it lives (started spinning
// when constructed).
class BusyCore {
 public:
  explicit BusyCore(const cpu_set_t& core)
      : thread_([this, core] {
          sched_setaffinity(0, sizeof core, &core);
          spinning_.count_down();
          while (!done_.load(std::memory_order_relaxed)) {
          }
        }) {
    spinning_.wait();
  }
  ~BusyCore() { stop(); }
  void stop() {
    done_ = true;
    if (thread_.joinable()) thread_.join();
  }

 private:
  std::atomic<bool> done_{false};
  std::latch spinning_{1};
  std::thread thread_;
};

// Whether this process may put a thread of the idle policy back to the normal one.
bool mayRaiseIdleThreads() {
  bool may = false;
  std::thread probe([&may] {
    const sched_param none{};
    may = sched_setscheduler(0, SCHED_IDLE, &none) == 0 &&
          sched_setscheduler(0, SCHED_OTHER, &none) == 0;
  });
  probe.join();
  return may;
}

// In a forked child: an engine process on the first core, holding `bytes` it must free as it ends;
// reports its number on `report`, then waits. Its parent then puts it at the idle policy
// (makeIdle), as the engine sets its background threads: at that policy on a core others keep
// busy, it would get no time to report.
[[noreturn]] void beIdleChild(const char* name, uint64_t bytes, int report) {
  dup2(report, kAppReportFd);
  syscall(SYS_close_range, kAppReportFd + 1, ~0u, 0);
  prctl(PR_SET_NAME, name);
  void* memory = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (memory == MAP_FAILED) _exit(2);
  std::memset(memory, 1, bytes);
  const cpu_set_t one = firstCore();
  if (sched_setaffinity(0, sizeof one, &one) != 0) _exit(5);
  writeLine(kAppReportFd, getpid());
  for (;;) pause();
}

// Puts a child made by beIdleChild at the idle policy.
bool makeIdle(pid_t pid) {
  const sched_param none{};
  return sched_setscheduler(pid, SCHED_IDLE | SCHED_RESET_ON_FORK, &none) == 0;
}

// The app, for the tests of how its engine's processes end with it: this program started again
// with kAppEndingVariable set. It watches its engine's processes, starts one, which stops (as
// one stopped by a debugger or by job control is), reports its number once the watch has seen
// it, and ends as the variable says: "exit" (the exit handlers run), "_Exit" (they do not),
// "giveUp" (the end of the workers gives up on a task that never ends and ends the process at
// once with status 7, past the exit handlers) or "wait" (until killed). With "idle" its engine
// process does not stop but runs at the idle policy on the first core (beIdleChild), and the app
// waits until killed.
[[noreturn]] void beApp(const std::string& ending) {
  EngineProcesses::startWatching();
  if (ending == "idle") {
    int ready[2];
    if (pipe(ready) != 0) _exit(4);
    const pid_t engine = fork();
    if (engine == 0) beIdleChild("WPEWebProcess", 192 * kMB, ready[1]);
    close(ready[1]);
    if (engine < 0 || readLine(ready[0]) != std::to_string(engine)) _exit(4);
    if (!makeIdle(engine)) _exit(5);
    EngineProcesses::checkNow();  // seen: the guard is told
    writeLine(kAppReportFd, engine);
    for (;;) pause();
  }
  const pid_t engine = fork();
  if (engine == 0) beChild("WPEWebProcess", 0, -1, Then::Stop);
  siginfo_t info{};
  if (engine < 0 || waitid(P_PID, id_t(engine), &info, WSTOPPED | WNOWAIT) != 0) _exit(4);
  EngineProcesses::checkNow();  // seen: the guard is told
  writeLine(kAppReportFd, engine);
  if (ending == "exit") std::exit(0);
  if (ending == "_Exit") std::_Exit(0);
  if (ending == "giveUp") {
    std::latch started(1);
    kit::dispatchGlobal([&started] {
      started.count_down();
      for (;;) pause();
    });
    started.wait();
    kit::endWorkersForExit(7);
    std::_Exit(0);  // not given up on
  }
  for (;;) pause();
}

[[maybe_unused]] const bool kRunsAsApp = [] {
  if (const char* ending = std::getenv(kAppEndingVariable)) beApp(ending);
  return false;
}();

// Starts the app (beApp) with `ending`: answers its engine process's number once the app has
// reported it (0 when it did not), and sets `app` to the app's.
pid_t startApp(const char* ending, pid_t& app) {
  int report[2];
  if (pipe(report) != 0) return 0;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, report[1], kAppReportFd);
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e)
    if (std::strncmp(*e, "ASAN_OPTIONS=", 13) != 0) env.emplace_back(*e);
  env.push_back(std::string(kAppEndingVariable) + "=" + ending);
  env.push_back("ASAN_OPTIONS=detect_leaks=0");
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  char self[] = "engine-app";
  char* argv[] = {self, nullptr};
  const int failed = posix_spawn(&app, "/proc/self/exe", &actions, nullptr, argv, envp.data());
  posix_spawn_file_actions_destroy(&actions);
  close(report[1]);
  const pid_t engine = failed ? 0 : pid_t(std::atoi(readLine(report[0]).c_str()));
  close(report[0]);
  return engine;
}

// Reaps what an app left to this process (its guard, which ends once it has done), but `mine`.
void reapAllBut(const std::set<pid_t>& mine) {
  for (pid_t pid : childrenNow()) {
    if (mine.count(pid)) continue;
    if (!hasEnded(pid, kHangGuardMs)) kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  }
}

// Restores the watch's settings after a test.
class EngineProcessesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    kinds_ = EngineProcesses::kinds();
    interval_ = EngineProcesses::interval();
    restInterval_ = EngineProcesses::restInterval();
    busySpan_ = EngineProcesses::busySpan();
  }
  void TearDown() override {
    EngineProcesses::setKinds(kinds_);
    EngineProcesses::setInterval(interval_);
    EngineProcesses::setRestInterval(restInterval_);
    EngineProcesses::setBusySpan(busySpan_);
  }

 private:
  std::vector<EngineProcesses::Kind> kinds_;
  double interval_ = 0;
  double restInterval_ = 0;
  double busySpan_ = 0;
};

TEST_F(EngineProcessesTest, EachKindHasTheBoundTheEngineItselfEndsAProcessPast) {
  auto boundOf = [](const std::string& name) -> uint64_t {
    for (const auto& kind : EngineProcesses::defaultKinds())
      if (name.rfind(kind.namePrefix, 0) == 0) return kind.boundBytes / kMB;
    return 0;
  };
  // The names as the system shows them: 15 bytes at most.
  EXPECT_EQ(boundOf("WPEWebProcess"), 320u);
  EXPECT_EQ(boundOf("WPENetworkProce"), 200u);
  EXPECT_EQ(boundOf("WPEGPUProcess"), 250u);
  EXPECT_EQ(boundOf("vrvideo"), 0u);
  EXPECT_EQ(boundOf("sh"), 0u);
}

// One look ends each engine child past its kind's bound, and only those: not one under its
// bound (though what it shares with this process, resident in it, is past the bound), not a
// child of another name, not an engine-named process that is not this process's child (a
// grandchild).
TEST_F(EngineProcessesTest, ALookEndsTheEngineChildrenPastTheirBoundAndNoOtherProcess) {
  EngineProcesses::setKinds({{"WPEWebProcess", 32 * kMB}, {"WPENetworkProc", 16 * kMB}});
  // Shared with every child (as a web process shares the buffers it draws into with the app).
  const size_t sharedBytes = 48 * kMB;
  void* shared =
      mmap(nullptr, sharedBytes, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(shared, MAP_FAILED);
  std::memset(shared, 1, sharedBytes);
  struct Case {
    const char* name;
    uint64_t bytes;
    bool ended;
  } cases[] = {
      {"WPEWebProcess", 64 * kMB, true},      // past the web process's bound
      {"WPEWebProcess", 4 * kMB, false},      // under it
      {"WPENetworkProcess", 24 * kMB, true},  // past the network process's lower bound
      {"WPENetworkProcess", 4 * kMB, false},  // under it
      {"OtherProcess", 64 * kMB, false},      // not the engine's
  };
  std::vector<std::unique_ptr<Child>> children;
  for (const auto& c : cases) {
    children.push_back(std::make_unique<Child>(c.name, c.bytes));
    ASSERT_TRUE(children.back()->up()) << c.name;
  }
  Grandchild grandchild(64 * kMB);
  ASSERT_GT(grandchild.pid(), 0);

  const auto listed = EngineProcesses::list();
  const uint64_t before = EngineProcesses::memoryEndings();
  EngineProcesses::checkNow();

  uint64_t expected = 0;
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(std::string(cases[i].name) + " holding " + std::to_string(cases[i].bytes / kMB) +
                 " MB");
    if (cases[i].ended) {
      ++expected;
      EXPECT_EQ(children[i]->endSignal(), SIGKILL);
    } else {
      EXPECT_TRUE(children[i]->alive());
    }
  }
  EXPECT_EQ(EngineProcesses::memoryEndings() - before, expected);
  EXPECT_TRUE(!hasEnded(grandchild.pid(), 0));
  EXPECT_EQ(EngineProcesses::checkNow(), 0);  // nothing left past its bound

  // What the look read: this process's four engine children, each with about what it holds.
  ASSERT_EQ(listed.size(), 4u);
  for (const auto& p : listed) {
    SCOPED_TRACE(p.name);
    EXPECT_TRUE(p.name == "WPEWebProcess" || p.name == "WPENetworkProce");
    EXPECT_TRUE(p.state == 'S' || p.state == 'R');
    EXPECT_GE(p.ownBytes, 4 * kMB);
    EXPECT_LT(p.ownBytes, 64 * kMB + 12 * kMB);
    EXPECT_EQ(p.boundBytes, p.name == "WPEWebProcess" ? 32 * kMB : 16 * kMB);
  }
  munmap(shared, sharedBytes);
}

// A process ended for its memory may take a while to end on busy cores, its memory still counted
// as its own until it runs: the next look neither counts nor ends it again.
TEST_F(EngineProcessesTest, AProcessEndedForItsMemoryIsCountedOnceWhileItEnds) {
  EngineProcesses::setKinds({{"WPEWebProcess", 32 * kMB}});
  Child page("WPEWebProcess", 64 * kMB);
  ASSERT_TRUE(page.up());
  // It gets little time on a core that a thread of this process keeps busy.
  const cpu_set_t one = firstCore();
  ASSERT_EQ(sched_setaffinity(page.pid(), sizeof one, &one), 0);
  ASSERT_EQ(setpriority(PRIO_PROCESS, id_t(page.pid()), 19), 0);
  BusyCore busy(one);
  const uint64_t before = EngineProcesses::memoryEndings();
  const int first = EngineProcesses::checkNow();
  const int second = EngineProcesses::checkNow();
  busy.stop();
  EXPECT_EQ(first, 1);
  EXPECT_EQ(second, 0);
  EXPECT_EQ(page.endSignal(), SIGKILL);
  EXPECT_EQ(EngineProcesses::checkNow(), 0);
  EXPECT_EQ(EngineProcesses::memoryEndings() - before, 1u);
}

// The own memory of a process is read from the summary of its mappings, which takes milliseconds
// for a web process: a look reads it only for one whose memory, its own and what it shares, is
// past its bound, and while that stays so, again only once it may have passed the bound. A child
// past its bound only by what it shares is read once over many looks; once it takes more of its
// own, past its bound, the next look ends it.
TEST_F(EngineProcessesTest, ALookReadsAProcesssOwnMemoryAgainOnlyOnceItMayHavePassedItsBound) {
  EngineProcesses::setKinds({{"WPEWebProcess", 32 * kMB}});
  SharedRegion shared(48 * kMB);
  ASSERT_TRUE(shared.mapped());
  Child page("WPEWebProcess", 24 * kMB, Then::Grow, shared.shared());
  ASSERT_TRUE(page.up());
  const uint64_t reads = EngineProcesses::ownMemoryReads();
  for (int look = 0; look < 10; ++look)
    EXPECT_EQ(EngineProcesses::checkNow(), 0) << "look " << look;
  EXPECT_TRUE(page.alive());
  EXPECT_EQ(EngineProcesses::ownMemoryReads() - reads, 1u);

  ASSERT_TRUE(page.grow());  // 48 MB of its own
  ASSERT_EQ(EngineProcesses::checkNow(), 1);
  EXPECT_EQ(page.endSignal(), SIGKILL);
}

// A child takes the engine's name as it starts the engine's program, after the watch may have
// seen it under another: a look watches it from then on, past its bound or not.
TEST_F(EngineProcessesTest, AChildThatTakesTheEnginesNameOnceSeenIsWatchedFromThen) {
  EngineProcesses::setKinds({{"WPEWebProcess", 32 * kMB}});
  Child page("vrvideo", 64 * kMB, Then::Grow);
  ASSERT_TRUE(page.up());
  EXPECT_EQ(EngineProcesses::checkNow(), 0);
  EXPECT_TRUE(page.alive());
  ASSERT_TRUE(page.rename());
  ASSERT_EQ(EngineProcesses::checkNow(), 1);
  EXPECT_EQ(page.endSignal(), SIGKILL);
}

// Pages a process shares become its own once the others that map them let them go (a library
// that only another web process, since ended, mapped too): no more memory, and no growth a look
// can see. A process past its bound that way is still ended, within 25 looks (5 s at the watch's
// interval).
TEST_F(EngineProcessesTest, AProcessWhoseSharedPagesBecomeItsOwnPastItsBoundIsEnded) {
  EngineProcesses::setKinds({{"WPEWebProcess", 32 * kMB}});
  SharedRegion shared(48 * kMB);
  ASSERT_TRUE(shared.mapped());
  auto other = std::make_unique<Child>("OtherProcess", 0, Then::Wait, shared.shared());
  Child page("WPEWebProcess", 4 * kMB, Then::Wait, shared.shared());
  ASSERT_TRUE(other->up());
  ASSERT_TRUE(page.up());
  shared.unmap();  // the two children alone map it now
  EXPECT_EQ(EngineProcesses::checkNow(), 0);

  other.reset();  // its pages are the page's own now
  int looks = 1;
  while (looks <= 25 && EngineProcesses::checkNow() == 0) ++looks;
  ASSERT_LE(looks, 25);
  EXPECT_EQ(page.endSignal(), SIGKILL);
}

// Started, the watch looks on its own, a few times a second: a child past its bound ends
// without anyone asking.
TEST_F(EngineProcessesTest, TheWatchEndsAChildPastItsBoundOnItsOwn) {
  EngineProcesses::setKinds({{"WPEWebProcess", 32 * kMB}});
  EngineProcesses::setInterval(0.02);
  const uint64_t before = EngineProcesses::memoryEndings();
  EngineProcesses::startWatching();
  EXPECT_TRUE(EngineProcesses::isWatching());
  // Ended as it grows: it may not even get to say it holds all it asked for.
  Child page("WPEWebProcess", 64 * kMB);
  EXPECT_EQ(page.endSignal(), SIGKILL);
  EXPECT_EQ(EngineProcesses::memoryEndings() - before, 1u);
}

// While the engine's processes rest the watch rests too, and what a page does wakes it: a child
// that grew past its bound while the watch rested is ended as soon as a page says it is busy.
TEST_F(EngineProcessesTest, APageBusyAgainWakesTheWatchAtRest) {
  EngineProcesses::setKinds({{"WPEWebProcess", 32 * kMB}});
  EngineProcesses::setInterval(0.02);
  EngineProcesses::setRestInterval(3600);
  EngineProcesses::setBusySpan(0.05);
  EngineProcesses::startWatching();
  Child page("WPEWebProcess", 24 * kMB, Then::Grow);
  ASSERT_TRUE(page.up());
  // A look that sees it under its bound; the watch rests after it.
  const uint64_t looks = EngineProcesses::looks();
  EngineProcesses::busy();
  ASSERT_TRUE(EngineProcesses::waitForRestAfter(looks, 10));
  ASSERT_TRUE(page.grow());  // 48 MB of its own
  EngineProcesses::busy();
  EXPECT_EQ(page.endSignal(), SIGKILL);
}

// The watch looks at the children of the thread that started it (the engine's, which starts the
// engine's processes), and now and then at every thread's: a child past its bound that another
// thread started, and that thread still runs, is ended too.
TEST_F(EngineProcessesTest, TheWatchEndsAChildThatAnotherThreadStarted) {
  EngineProcesses::setKinds({{"WPEWebProcess", 32 * kMB}});
  EngineProcesses::setInterval(0.02);
  EngineProcesses::startWatching();
  std::unique_ptr<Child> page;
  std::latch made(1), looked(1);
  // Kept running: the children of a thread that ends pass to another thread.
  std::thread other([&] {
    page = std::make_unique<Child>("WPEWebProcess", 64 * kMB);
    made.count_down();
    looked.wait();
  });
  made.wait();
  // Ended as it grows: it may not even get to say it holds all it asked for.
  const int signal = page->endSignal();
  looked.count_down();
  other.join();
  EXPECT_EQ(signal, SIGKILL);
}

// A child named `name` connected to this process as the engine's processes are: it holds one end
// of a socket pair, this process the other (end()), which it keeps open until closeEnd().
class Connected {
 public:
  explicit Connected(const char* name) {
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) return;
    pid_ = fork();
    if (pid_ == 0) beChild(name, 0, ends[1], Then::Wait);
    close(ends[1]);
    end_ = ends[0];
    up_ = pid_ > 0 && readLine(end_) == std::to_string(pid_);
  }
  ~Connected() {
    closeEnd();
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  Connected(const Connected&) = delete;
  Connected& operator=(const Connected&) = delete;

  pid_t pid() const { return pid_; }
  bool up() const { return up_; }
  void closeEnd() {
    if (end_ >= 0) close(end_);
    end_ = -1;
  }

 private:
  pid_t pid_ = -1;
  int end_ = -1;
  bool up_ = false;
};

// The web processes no page shows are ended at once, and their end is over only once each has
// ended and this process has closed its end of each connection it had with them (as the engine
// does once it hears of their ends): not before, whatever order the two come in. Its network
// process, a connection of this process with itself and one whose other end had gone before
// play no part.
TEST_F(EngineProcessesTest, AnEndOfTheWebProcessesIsOverOnceEachHasEndedAndTheAppHasLetGoOfIt) {
  // Kinds of their own: an engine that another test started keeps its processes.
  EngineProcesses::setKinds({{"TestWebProcess", 320 * kMB}, {"TestNetProcess", 200 * kMB}});
  Connected first("TestWebProcess"), second("TestWebProcess"), network("TestNetProcess");
  for (Connected* c : {&first, &second, &network}) ASSERT_TRUE(c->up());
  const auto firstProcess = EngineProcesses::identify(first.pid());
  const auto networkProcess = EngineProcesses::identify(network.pid());
  ASSERT_TRUE(firstProcess && networkProcess);
  int own[2], gone[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, own), 0);
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, gone), 0);
  close(gone[1]);

  // Let go of before its process has ended: over once that has.
  first.closeEnd();
  auto end = EngineProcesses::endWebProcesses();
  EXPECT_EQ(end->ended(), 2);
  EXPECT_TRUE(EngineProcesses::wasEndedAsLeftover(*firstProcess));
  EXPECT_FALSE(EngineProcesses::wasEndedAsLeftover(*networkProcess));
  ASSERT_EQ(end->descriptors().size(), 2u);
  for (int fd : end->descriptors()) {
    pollfd p{fd, POLLIN, 0};
    ASSERT_EQ(poll(&p, 1, kHangGuardMs), 1);
  }
  // Ended, still connected.
  EXPECT_FALSE(end->over());
  EXPECT_FALSE(end->over());
  second.closeEnd();
  EXPECT_TRUE(end->over());
  EXPECT_TRUE(network.up() && !hasEnded(network.pid(), 0));

  // With no web process left, an end is over at once.
  EXPECT_EQ(EngineProcesses::endWebProcesses()->ended(), 0);
  EXPECT_TRUE(EngineProcesses::endWebProcesses()->over());
  for (int fd : {own[0], own[1], gone[0]}) close(fd);
}

// endAll ends every engine child, running, stopped or already ended, and reaps it, and leaves
// the other children; it counts none as ended for its memory.
TEST_F(EngineProcessesTest, EndAllEndsAndReapsEveryEngineChildStoppedOrNot) {
  Child running("WPEWebProcess", 0);
  Child stopped("WPEWebProcess", 0, Then::Stop);
  Child network("WPENetworkProcess", 0, Then::Stop);
  Child ended("WPEWebProcess", 0, Then::Exit);
  Child other("OtherProcess", 0, Then::Stop);
  for (Child* c : {&running, &stopped, &network, &ended, &other}) ASSERT_TRUE(c->up());
  const uint64_t before = EngineProcesses::memoryEndings();

  // Given the hang guard to reap them in: the exit's half second is not always enough for a
  // killed process to end on a machine whose cores are all busy.
  EngineProcesses::endAll(kHangGuardMs / 1000.0);

  for (Child* c : {&running, &stopped, &network, &ended}) {
    SCOPED_TRACE(c->pid());
    EXPECT_TRUE(c->reapedElsewhere());
  }
  EXPECT_FALSE(other.reapedElsewhere());
  EXPECT_TRUE(other.alive());
  EXPECT_EQ(EngineProcesses::memoryEndings(), before);
}

// The engine's background threads run at the idle policy, which a busy core gives no time, also
// to end once killed: an engine child of that policy, holding memory it must free as it ends, on
// a core a thread of this process keeps busy, is ended and reaped by endAll all the same.
TEST_F(EngineProcessesTest, AnEngineChildAtTheIdlePolicyEndsOnABusyCore) {
  const cpu_set_t one = firstCore();
  ASSERT_GT(CPU_COUNT(&one), 0);
  if (!mayRaiseIdleThreads())
    GTEST_SKIP() << "this process may not raise a thread's policy (no CAP_SYS_NICE)";
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const pid_t pid = fork();
  if (pid == 0) beIdleChild("WPENetworkProcess", 128 * kMB, ready[1]);
  close(ready[1]);
  const bool up = pid > 0 && readLine(ready[0]) == std::to_string(pid) && makeIdle(pid);
  close(ready[0]);
  BusyCore busy(one);
  // Five seconds to reap it, not the exit's half second: on a machine whose cores are all busy a
  // killed process at the normal policy may take longer to end, where one left at the idle policy
  // gets next to no time on a core that a thread keeps busy.
  if (up) EngineProcesses::endAll(5);
  errno = 0;
  const pid_t reaped = waitpid(pid, nullptr, WNOHANG);
  const int error = errno;
  busy.stop();
  if (pid > 0 && reaped == 0) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  }
  ASSERT_TRUE(up);
  EXPECT_EQ(reaped, -1) << "still this process's child: not reaped by endAll";
  EXPECT_EQ(error, ECHILD);
}

// However the app ends, a stopped engine process it had does not stay: the exit handlers or the
// end of the workers (also when it gives up on a task) end and reap it; past them (ended at
// once, killed), the guard ends it once the app is gone.
TEST_F(EngineProcessesTest, AStoppedEngineProcessEndsWithTheAppHoweverTheAppEnds) {
  // Processes whose parent ends are handed to this one, which can then tell whether the app
  // reaped its engine process, and reap what it leaves.
  ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
  struct Case {
    const char* ending;
    bool killed;
    bool reapedByTheApp;
    int status;  // when not killed
  } cases[] = {
      {"exit", false, true, 0},
      {"_Exit", false, false, 0},
      {"giveUp", false, true, 7},
      {"wait", true, false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ending);
    const std::set<pid_t> mine = childrenNow();
    pid_t app = 0;
    const pid_t engine = startApp(c.ending, app);
    ASSERT_GT(engine, 0);

    if (c.killed) kill(app, SIGKILL);
    int appStatus = 0;
    ASSERT_EQ(waitpid(app, &appStatus, 0), app);
    if (!c.killed) {
      EXPECT_EQ(appStatus, c.status << 8);  // exited with c.status
    }
    if (c.reapedByTheApp) {
      // Ended by the app: reaped before it ended, or, where a busy machine gave the process no
      // time to end within the exit's bound, handed over here with its SIGKILL sent (the guard
      // sends one only once it has heard that the app is gone, well after this look).
      const bool sent = killSent(engine);
      int status = 0;
      errno = 0;
      const pid_t handed = waitpid(engine, &status, WNOHANG);
      if (handed == -1) {
        EXPECT_EQ(errno, ECHILD);
      } else {
        EXPECT_TRUE(sent) << "handed over without having been ended by the app";
        if (handed == 0) {
          EXPECT_TRUE(hasEnded(engine, kHangGuardMs));
          EXPECT_EQ(waitpid(engine, &status, WNOHANG), engine);
        }
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
      }
    } else {
      // Handed over here, and ended by the guard.
      int status = 0;
      EXPECT_TRUE(hasEnded(engine, kHangGuardMs));
      EXPECT_EQ(waitpid(engine, &status, WNOHANG), engine);
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    }
    reapAllBut(mine);
  }
}

// An engine process at the idle policy, on a core a thread keeps busy, gets next to no time to
// end once killed: when the app is killed, the guard puts it back to the normal policy before
// it kills it, so that it ends within seconds.
TEST_F(EngineProcessesTest, TheGuardEndsAnEngineProcessAtTheIdlePolicyOnABusyCore) {
  const cpu_set_t one = firstCore();
  ASSERT_GT(CPU_COUNT(&one), 0);
  if (!mayRaiseIdleThreads())
    GTEST_SKIP() << "this process may not raise a thread's policy (no CAP_SYS_NICE)";
  ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
  const std::set<pid_t> mine = childrenNow();
  pid_t app = 0;
  const pid_t engine = startApp("idle", app);
  ASSERT_GT(engine, 0);
  BusyCore busy(one);
  kill(app, SIGKILL);
  waitpid(app, nullptr, 0);
  // Five seconds, as for endAll above: left at the idle policy it takes far longer.
  const bool ended = hasEnded(engine, 5000);
  busy.stop();
  EXPECT_TRUE(ended) << "the engine process outlived the app by five seconds";
  if (!ended) kill(engine, SIGKILL);
  reapAllBut(mine);
}

}  // namespace engine_processes_test
