#include "kit/web/EngineProcesses.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <initializer_list>
#include <mutex>
#include <optional>
#include <set>
#include <sstream>
#include <thread>
#include <utility>

#include "kit/core/Dispatch.h"
#include "kit/core/Log.h"

namespace kit {

namespace {

constexpr uint64_t kMB = 1024 * 1024;

// A child as /proc/PID/stat shows it. The start time (in clock ticks since boot) tells a process
// from a later one given the same number.
struct Child {
  pid_t pid = 0;
  std::string name;
  char state = '?';
  uint64_t startTime = 0;
};

std::optional<Child> readChild(pid_t pid) {
  char path[64];
  std::snprintf(path, sizeof path, "/proc/%d/stat", int(pid));
  std::ifstream in(path);
  std::string line;
  if (!std::getline(in, line)) return std::nullopt;
  // "pid (name) state ppid ...": the name may hold spaces and parentheses, so the fields are
  // read after the last ')'.
  const size_t open = line.find('('), close = line.rfind(')');
  if (open == std::string::npos || close == std::string::npos || close < open) return std::nullopt;
  Child child;
  child.pid = pid;
  child.name = line.substr(open + 1, close - open - 1);
  std::istringstream fields(line.substr(close + 1));
  std::string field;
  // Field 3 is the state, 4 the parent, 22 the start time.
  for (int index = 3; index <= 22 && (fields >> field); ++index) {
    if (index == 3) child.state = field.empty() ? '?' : field[0];
    if (index == 4 && std::atoi(field.c_str()) != int(getpid())) return std::nullopt;
    if (index == 22) child.startTime = std::strtoull(field.c_str(), nullptr, 10);
  }
  if (child.startTime == 0) return std::nullopt;
  return child;
}

// This process's children: each thread's list (a child is listed by the thread that made it,
// or by another once that one ended), or, on a system without those lists, every process's parent.
std::vector<pid_t> childPids() {
  std::set<pid_t> pids;
  bool listed = false;
  if (DIR* tasks = opendir("/proc/self/task")) {
    while (dirent* task = readdir(tasks)) {
      if (task->d_name[0] == '.') continue;
      std::ifstream in(std::string("/proc/self/task/") + task->d_name + "/children");
      if (!in) continue;
      listed = true;
      for (long pid; in >> pid;) pids.insert(pid_t(pid));
    }
    closedir(tasks);
  }
  if (!listed) {
    if (DIR* proc = opendir("/proc")) {
      while (dirent* entry = readdir(proc)) {
        const pid_t pid = pid_t(std::atoi(entry->d_name));
        if (pid > 0 && readChild(pid)) pids.insert(pid);
      }
      closedir(proc);
    }
  }
  return {pids.begin(), pids.end()};
}

// The sum, in bytes, of the figures (in kB) of the lines of /proc/PID/`file` that begin with
// one of `keys` ("VmRSS:   1234 kB"); null when no line does (no such process, or a system whose
// file has none of them).
std::optional<uint64_t> summedKilobytes(pid_t pid, const char* file,
                                        std::initializer_list<const char*> keys) {
  char path[64];
  std::snprintf(path, sizeof path, "/proc/%d/%s", int(pid), file);
  std::ifstream in(path);
  uint64_t kB = 0;
  bool any = false;
  std::string line;
  while (std::getline(in, line)) {
    for (const char* key : keys) {
      if (line.rfind(key, 0) == 0) {
        kB += std::strtoull(line.c_str() + std::strlen(key), nullptr, 10);
        any = true;
      }
    }
  }
  if (!any) return std::nullopt;
  return kB * 1024;
}

// A process's own memory: what it alone holds, resident or swapped. Pages it shares with
// another process (libraries, the buffers it draws into for the app, what a forked child still
// shares with its parent) are not its own. Without the summary of its mappings, its resident
// memory less the part backed by files or shared memory.
uint64_t ownBytes(pid_t pid) {
  if (auto own = summedKilobytes(pid, "smaps_rollup", {"Private_Clean:", "Private_Dirty:", "SwapPss:"}))
    return *own;
  char path[64];
  std::snprintf(path, sizeof path, "/proc/%d/statm", int(pid));
  std::ifstream statm(path);
  uint64_t size = 0, resident = 0, shared = 0;
  if (!(statm >> size >> resident >> shared)) return 0;
  return (resident > shared ? resident - shared : 0) * uint64_t(sysconf(_SC_PAGESIZE));
}

// What a process can hold at most of its own: all it has resident (its own and what it shares)
// and swapped. Read at a fraction of the cost of its own memory (the summary walks every
// mapping: milliseconds for a web process), so that a look reads that only past the bound.
uint64_t residentAndSwappedBytes(pid_t pid) {
  return summedKilobytes(pid, "status", {"VmRSS:", "VmSwap:"}).value_or(0);
}

// A descriptor of the child `child` names, or -1: opened, then checked to be that child still
// (not a later process given its number), so that a signal sent through it reaches that one.
int openChild(const Child& child) {
#ifdef SYS_pidfd_open
  const int fd = int(syscall(SYS_pidfd_open, child.pid, 0));
  if (fd < 0) return -1;
  auto now = readChild(child.pid);
  if (!now || now->startTime != child.startTime) {
    close(fd);
    return -1;
  }
  return fd;
#else
  (void)child;
  return -1;
#endif
}

// The engine runs its background work queues on threads of the idle policy, which get no time
// while the machine's cores are busy, also once their process is killed: the process cannot end
// until each of its threads has run its end, and stays, holding its memory, as a zombie whose
// threads still end (for seconds, or as long as the cores stay busy), past the app's end too.
// So each thread of a process to be ended is put back to the normal policy first, where the
// system lets this process (CAP_SYS_NICE, or an RLIMIT_NICE that allows it); elsewhere it stays.
void letThreadsEnd(pid_t pid) {
  char path[64];
  std::snprintf(path, sizeof path, "/proc/%d/task", int(pid));
  DIR* tasks = opendir(path);
  if (!tasks) return;
  while (dirent* task = readdir(tasks)) {
    const pid_t tid = pid_t(std::atoi(task->d_name));
    // The engine sets the policy with SCHED_RESET_ON_FORK, which reading it answers too.
    if (tid <= 0 || (sched_getscheduler(tid) & ~SCHED_RESET_ON_FORK) != SCHED_IDLE) continue;
    const sched_param normal{};
    sched_setscheduler(tid, SCHED_OTHER, &normal);
  }
  closedir(tasks);
}

// Sends SIGKILL to `child` (through its descriptor when the system has them). Answers whether
// it was sent; `fd` gets the descriptor, or -1.
bool killChild(const Child& child, int& fd) {
  fd = openChild(child);
  // Its threads are its own while it is this process's child that is not reaped.
  if (fd >= 0) letThreadsEnd(child.pid);
#ifdef SYS_pidfd_send_signal
  if (fd >= 0) return syscall(SYS_pidfd_send_signal, fd, SIGKILL, nullptr, 0) == 0;
#endif
  // No descriptors: the number is still the child's while it is not reaped.
  auto now = readChild(child.pid);
  if (!now || now->startTime != child.startTime) return false;
  letThreadsEnd(child.pid);
  return ::kill(child.pid, SIGKILL) == 0;
}

// The guard: /bin/sh in a process of its own, whose input is one end of a socket pair this
// process holds the other end of (never passed on: close-on-exec). The watch writes each engine
// process it finds as "PID START" lines. When this process ends, however it ends, the guard
// reads the end of its input, ends each process it was told of that is still the same (its
// start time unchanged) and ends itself. Before a kill it puts the process's threads of the idle
// policy (5, field 41 of a thread's stat) back to the normal one with chrt, where the system
// lets it, as letThreadsEnd does. It ignores the signals that end or stop a terminal's jobs, so
// that it outlives the app when they reach both.
constexpr const char* kGuardScript =
    "trap '' HUP INT QUIT TERM TSTP TTIN TTOU\n"
    "seen=\n"
    "while read -r pid start; do seen=\"$seen $pid:$start\"; done\n"
    "chrt=$(command -v chrt)\n"
    "for e in $seen; do\n"
    "  pid=${e%%:*}\n"
    "  [ -r /proc/$pid/stat ] || continue\n"
    "  read -r stat < /proc/$pid/stat || continue\n"
    "  set -- ${stat##*\") \"}\n"
    "  [ \"${20}\" = \"${e#*:}\" ] || continue\n"
    "  for task in /proc/$pid/task/*; do\n"
    "    [ -n \"$chrt\" ] && read -r stat < $task/stat || continue\n"
    "    set -- ${stat##*\") \"}\n"
    "    [ \"${39}\" = 5 ] && \"$chrt\" -o -p 0 ${task##*/}\n"
    "  done\n"
    "  kill -9 $pid\n"
    "done\n";

struct State {
  std::mutex mutex;  // kinds, interval, watching
  std::condition_variable changed;
  std::vector<EngineProcesses::Kind> kinds = EngineProcesses::defaultKinds();
  double interval = 0.2;
  bool watching = false;
  std::atomic<uint64_t> memoryEndings{0};

  std::mutex lookMutex;  // one look at a time; the guard's state
  int guardFd = -1;
  pid_t guardPid = 0;
  bool guardFailed = false;
  std::set<std::pair<pid_t, uint64_t>> told;  // what the guard knows, of the processes still there
  // The processes ended for their memory that were still there at the last look: one may take a
  // while to end (freeing its memory on busy cores), and is neither counted nor ended again.
  std::set<std::pair<pid_t, uint64_t>> endedForMemory;
};

State& state() {
  static auto* s = new State();  // kept to the end: the watch runs until the process ends
  return *s;
}

std::optional<EngineProcesses::Kind> kindOf(const std::vector<EngineProcesses::Kind>& kinds,
                                           const std::string& name) {
  for (const auto& kind : kinds)
    if (!kind.namePrefix.empty() && name.rfind(kind.namePrefix, 0) == 0) return kind;
  return std::nullopt;
}

std::vector<EngineProcesses::Kind> currentKinds() {
  std::lock_guard lock(state().mutex);
  return state().kinds;
}

// The children of a kind, as found now.
std::vector<std::pair<Child, EngineProcesses::Kind>> engineChildren() {
  const auto kinds = currentKinds();
  std::vector<std::pair<Child, EngineProcesses::Kind>> out;
  for (pid_t pid : childPids()) {
    auto child = readChild(pid);
    if (!child) continue;
    if (auto kind = kindOf(kinds, child->name)) out.emplace_back(std::move(*child), *kind);
  }
  return out;
}

// Starts the guard (under lookMutex). Once: a system without /bin/sh has no guard.
void startGuard(State& s) {
  if (s.guardFd >= 0 || s.guardFailed) return;
  int ends[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) {
    s.guardFailed = true;
    return;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, ends[1], 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK);
  char sh[] = "sh", dashC[] = "-c", name[] = "vrvideo-engine-guard";
  std::string script = kGuardScript;
  char* argv[] = {sh, dashC, script.data(), name, nullptr};
  pid_t pid = 0;
  const int failed = posix_spawn(&pid, "/bin/sh", &actions, &attributes, argv, environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  close(ends[1]);
  if (failed) {
    close(ends[0]);
    s.guardFailed = true;
    log(LogLevel::Warn, "EngineProcesses: no guard (/bin/sh: %s): an engine process stopped "
        "when the app is killed stays", std::strerror(failed));
    return;
  }
  s.guardFd = ends[0];
  s.guardPid = pid;
  s.told.clear();
}

// Tells the guard of the engine processes it does not know yet (under lookMutex). A guard that
// ended (killed on its own) is reaped and started again.
void tellGuard(State& s, const std::vector<std::pair<Child, EngineProcesses::Kind>>& children) {
  if (s.guardPid > 0 && waitpid(s.guardPid, nullptr, WNOHANG) == s.guardPid) {
    close(s.guardFd);
    s.guardFd = -1;
    s.guardPid = 0;
  }
  startGuard(s);
  if (s.guardFd < 0) return;
  std::set<std::pair<pid_t, uint64_t>> now;
  std::string lines;
  for (const auto& [child, kind] : children) {
    now.emplace(child.pid, child.startTime);
    if (!s.told.count({child.pid, child.startTime}))
      lines += std::to_string(child.pid) + " " + std::to_string(child.startTime) + "\n";
  }
  for (size_t sent = 0; sent < lines.size();) {
    const ssize_t n = send(s.guardFd, lines.data() + sent, lines.size() - sent, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // the guard went: started again at the next look
    sent += size_t(n);
  }
  s.told = std::move(now);
}

struct Ending {
  Child child;
  int fd = -1;  // readable once the process has ended; -1 without descriptors
};

// Sends SIGKILL to every engine process (one already ended is only listed), without waiting.
std::vector<Ending> killAll() {
  std::vector<Ending> ending;
  for (auto& [child, kind] : engineChildren()) {
    Ending e{child};
    // One already ended may still be ending its threads.
    if (child.state == 'Z') letThreadsEnd(child.pid);
    if (child.state != 'Z' && !killChild(child, e.fd) && e.fd >= 0) {
      close(e.fd);
      e.fd = -1;
    }
    ending.push_back(e);
  }
  return ending;
}

// Reaps each of `ending` as it ends, all by `deadline`: one that does not end by then (waiting on
// a disk, say) is left, ended, to whoever adopts it.
void reap(std::vector<Ending>& ending, std::chrono::steady_clock::time_point deadline) {
  for (auto& e : ending) {
    for (;;) {
      const pid_t reaped = waitpid(e.child.pid, nullptr, WNOHANG);
      if (reaped == e.child.pid || (reaped < 0 && errno != EINTR)) break;  // reaped, or not ours
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) break;
      if (e.fd >= 0) {
        pollfd p{e.fd, POLLIN, 0};
        poll(&p, 1, int(left.count()));
      } else {
        std::this_thread::sleep_for(std::chrono::milliseconds(std::min<long>(5, left.count())));
      }
    }
    if (e.fd >= 0) close(e.fd);
    e.fd = -1;
  }
}

void endAllBy(std::chrono::steady_clock::time_point deadline) {
  auto ending = killAll();
  reap(ending, deadline);
}

void endAllAtExit() { EngineProcesses::endAll(); }

void watch() {
  pthread_setname_np(pthread_self(), "engine-watch");
  State& s = state();
  for (;;) {
    EngineProcesses::checkNow();
    std::unique_lock lock(s.mutex);
    s.changed.wait_for(lock, std::chrono::duration<double>(s.interval));
  }
}

}  // namespace

std::vector<EngineProcesses::Kind> EngineProcesses::defaultKinds() {
  return {{"WPEWebProcess", 320 * kMB}, {"WPENetworkProc", 200 * kMB}, {"WPE", 250 * kMB}};
}

std::vector<EngineProcesses::Kind> EngineProcesses::kinds() { return currentKinds(); }

void EngineProcesses::setKinds(std::vector<Kind> kinds) {
  std::lock_guard lock(state().mutex);
  state().kinds = std::move(kinds);
}

double EngineProcesses::interval() {
  std::lock_guard lock(state().mutex);
  return state().interval;
}

void EngineProcesses::setInterval(double seconds) {
  {
    std::lock_guard lock(state().mutex);
    state().interval = std::max(0.01, seconds);
  }
  state().changed.notify_all();
}

void EngineProcesses::startWatching() {
  State& s = state();
  {
    std::lock_guard lock(s.mutex);
    if (s.watching) return;
    s.watching = true;
  }
  // The end of the workers ends them, whatever it then does: the process may end at once past
  // it, without the exit handlers. They are asked to end with the other parts' threads (stop),
  // and reaped with them (join), never holding the end past its grace: one still there is no
  // thread of this process. The exit handler ends those the engine started since.
  kit::addAtWorkersEnd({
      .stop = [] {
        for (auto& e : killAll())
          if (e.fd >= 0) close(e.fd);
      },
      .keep = {},
      .join = [](std::chrono::steady_clock::time_point deadline) {
        endAllBy(deadline);
        return true;
      },
  });
  std::atexit(endAllAtExit);
  std::thread(watch).detach();
  state().changed.notify_all();
}

bool EngineProcesses::isWatching() {
  std::lock_guard lock(state().mutex);
  return state().watching;
}

uint64_t EngineProcesses::memoryEndings() { return state().memoryEndings.load(); }

std::vector<EngineProcesses::Process> EngineProcesses::list() {
  std::vector<Process> out;
  for (const auto& [child, kind] : engineChildren())
    out.push_back({child.pid, child.name, child.state, ownBytes(child.pid), kind.boundBytes});
  return out;
}

int EngineProcesses::checkNow() {
  State& s = state();
  std::lock_guard look(s.lookMutex);
  const auto children = engineChildren();
  int ended = 0;
  std::set<std::pair<pid_t, uint64_t>> stillEnding;
  for (const auto& [child, kind] : children) {
    const std::pair<pid_t, uint64_t> id{child.pid, child.startTime};
    if (s.endedForMemory.count(id)) {
      stillEnding.insert(id);
      continue;
    }
    if (child.state == 'Z' || residentAndSwappedBytes(child.pid) <= kind.boundBytes) continue;
    const uint64_t own = ownBytes(child.pid);
    if (own <= kind.boundBytes) continue;
    int fd = -1;
    // Counted before the kill: whoever hears of the process's end (its page, say) finds it
    // counted as ended for its memory.
    s.memoryEndings.fetch_add(1);
    if (!killChild(child, fd)) {
      s.memoryEndings.fetch_sub(1);
    } else {
      ++ended;
      stillEnding.insert(id);
      log(LogLevel::Warn, "EngineProcesses: %s (%d) took %llu MB of its own, past its bound of "
          "%llu MB: ended", child.name.c_str(), int(child.pid),
          static_cast<unsigned long long>(own / kMB),
          static_cast<unsigned long long>(kind.boundBytes / kMB));
    }
    if (fd >= 0) close(fd);
  }
  s.endedForMemory = std::move(stillEnding);
  bool watching;
  {
    std::lock_guard lock(s.mutex);
    watching = s.watching;
  }
  if (watching) tellGuard(s, children);
  return ended;
}

void EngineProcesses::endAll(double reapSeconds) {
  endAllBy(std::chrono::steady_clock::now() +
           std::chrono::duration_cast<std::chrono::steady_clock::duration>(
               std::chrono::duration<double>(std::max(0.0, reapSeconds))));
}

}  // namespace kit
