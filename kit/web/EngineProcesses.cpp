#include "kit/web/EngineProcesses.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysinfo.h>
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
#include <deque>
#include <initializer_list>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <sstream>
#include <string_view>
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

std::optional<std::string> readProcFile(const char* path, size_t limit = 4096);

std::optional<Child> readChild(pid_t pid) {
  char path[64];
  std::snprintf(path, sizeof path, "/proc/%d/stat", int(pid));
  const auto text = readProcFile(path);
  if (!text || text->empty()) return std::nullopt;
  const std::string line = text->substr(0, text->find('\n'));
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

// The text of an open file of /proc (at most `limit` bytes), read from its start: the system
// writes it anew for each read from there, so that the watch keeps the few it reads at each of
// its five looks a second open, and reads each with one call. Null when it cannot be read (the
// process it was of has gone).
std::optional<std::string> readProcText(int fd, size_t limit) {
  std::string text;
  char chunk[4096];
  off_t at = 0;
  while (text.size() < limit) {
    const ssize_t n = ::pread(fd, chunk, std::min(sizeof chunk, limit - text.size()), at);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::nullopt;
    if (n == 0) break;
    text.append(chunk, size_t(n));
    at += n;
    if (size_t(n) < sizeof chunk) break;  // the whole of it: such a file is read whole at once
  }
  return text;
}

int openProcFile(const char* path) { return ::open(path, O_RDONLY | O_CLOEXEC); }

// The text of a small file of /proc (at most `limit` bytes). Null when it cannot be read.
std::optional<std::string> readProcFile(const char* path, size_t limit) {
  const int fd = openProcFile(path);
  if (fd < 0) return std::nullopt;
  auto text = readProcText(fd, limit);
  ::close(fd);
  return text;
}

// The numbers listed in a thread's list of children ("12 34 ").
void addPids(const std::string& text, std::set<pid_t>& pids) {
  const char* at = text.c_str();
  for (char* end = nullptr;; at = end) {
    const long pid = std::strtol(at, &end, 10);
    if (end == at) break;
    if (pid > 0) pids.insert(pid_t(pid));
  }
}

constexpr size_t kChildrenListLimit = 64 * 1024;

// The path of the list of the children of the thread `tid` of this process (a child is listed by
// the thread that made it, or by another once that one ended; a system may keep no such lists).
std::string childrenListPath(pid_t tid) {
  return "/proc/self/task/" + std::to_string(tid) + "/children";
}

// This process's children: each thread's list, or, on a system without those lists, every
// process's parent.
std::vector<pid_t> childPids() {
  std::set<pid_t> pids;
  bool listed = false;
  if (DIR* tasks = opendir("/proc/self/task")) {
    while (dirent* task = readdir(tasks)) {
      if (task->d_name[0] == '.') continue;
      // Opened from the folder already open: a look that lists every thread's children opens
      // one such file a thread.
      const std::string name = std::string(task->d_name) + "/children";
      const int fd = ::openat(dirfd(tasks), name.c_str(), O_RDONLY | O_CLOEXEC);
      if (fd < 0) continue;
      if (auto text = readProcText(fd, kChildrenListLimit)) {
        listed = true;
        addPids(*text, pids);
      }
      ::close(fd);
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

// The sum, in bytes, of the figures (in kB) of the lines of `text` that begin with one of `keys`
// ("Private_Dirty:   1234 kB"); null when no line does.
std::optional<uint64_t> summedKilobytes(std::string_view text,
                                        std::initializer_list<std::string_view> keys) {
  uint64_t kB = 0;
  bool any = false;
  for (size_t at = 0; at < text.size();) {
    size_t end = text.find('\n', at);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = text.substr(at, end - at);
    at = end + 1;
    for (std::string_view key : keys) {
      if (line.substr(0, key.size()) != key) continue;
      // The figure ends at the line's end at the latest: the text goes on past it.
      kB += std::strtoull(std::string(line.substr(key.size())).c_str(), nullptr, 10);
      any = true;
    }
  }
  if (!any) return std::nullopt;
  return kB * 1024;
}

// What a process has in memory, in bytes, as its statm or status file tells: resident, anonymous
// or backed by a file or shared memory, and swapped. All of it may be its own, or most of it
// shared: its own memory, which only the summary of its mappings tells, is at most the whole
// (total()).
struct Usage {
  uint64_t anonymous = 0;
  uint64_t backed = 0;  // by files or shared memory
  uint64_t swapped = 0;
  uint64_t total() const { return anonymous + backed + swapped; }
};

// What `now` holds past `before`, kind by kind: the pages a process took between two looks (less
// those of the same kind it let go meanwhile), which its own memory cannot outgrow but by pages
// it shared becoming its own.
uint64_t grownBy(const Usage& before, const Usage& now) {
  auto more = [](uint64_t a, uint64_t b) { return b > a ? b - a : 0; };
  return more(before.anonymous, now.anonymous) + more(before.backed, now.backed) +
         more(before.swapped, now.swapped);
}

// A process's usage from the text of its /proc/PID/statm (in pages: all it has mapped, resident,
// resident and backed by a file or shared memory, ...), the shortest file that tells it, which
// says nothing of what it has swapped; null when that is not one (the process has gone). One
// ended and not reaped has nothing resident.
std::optional<Usage> parseStatm(const std::string& text) {
  uint64_t figures[3];
  const char* at = text.c_str();
  for (uint64_t& figure : figures) {
    char* end = nullptr;
    figure = std::strtoull(at, &end, 10);
    if (end == at) return std::nullopt;
    at = end;
  }
  const uint64_t resident = figures[1], backed = figures[2];
  static const uint64_t page = uint64_t(sysconf(_SC_PAGESIZE));
  Usage usage;
  usage.anonymous = (resident > backed ? resident - backed : 0) * page;
  usage.backed = backed * page;
  return usage;
}

// A process's own memory: what it alone holds, resident or swapped. Pages it shares with
// another process (libraries, the buffers it draws into for the app, what a forked child still
// shares with its parent) are not its own. Without the summary of its mappings, its anonymous
// resident memory. The summary walks every page the process has mapped: milliseconds for a web
// process, so that a look reads it only when it must (ownMayHavePassed).
uint64_t ownBytes(pid_t pid) {
  char path[64];
  std::snprintf(path, sizeof path, "/proc/%d/smaps_rollup", int(pid));
  if (auto text = readProcFile(path, 16 * 1024))
    if (auto own = summedKilobytes(*text, {"Private_Clean:", "Private_Dirty:", "SwapPss:"}))
      return *own;
  std::snprintf(path, sizeof path, "/proc/%d/statm", int(pid));
  const auto text = readProcFile(path, 256);
  const auto usage = text ? parseStatm(*text) : std::nullopt;
  return usage ? usage->anonymous : 0;
}

// Whether a page of any process may be swapped: some of the system's swap is taken (or it cannot
// tell). Otherwise no process has any, and a process's usage is all resident.
bool anythingSwapped() {
  struct sysinfo info {};
  return ::sysinfo(&info) != 0 || info.totalswap > info.freeswap;
}

// What a look reads of a child in one read of /proc/PID/status: its name, state, parent and
// usage, read at a fraction of the cost of its own memory.
struct Status {
  std::string name;  // as the system escapes it there ("\\n" for a newline): engine names need none
  char state = '?';
  pid_t parent = 0;
  Usage usage;
};

std::string statusPath(pid_t pid) { return "/proc/" + std::to_string(pid) + "/status"; }

// A child's status from the text of its file; null when that is not one.
std::optional<Status> parseStatus(const std::string& text) {
  Status status;
  bool parentRead = false, byKind = false;
  uint64_t resident = 0;
  for (size_t at = 0; at < text.size();) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    const std::string_view line(text.data() + at, end - at);
    at = end + 1;
    const size_t colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    const std::string_view key = line.substr(0, colon);
    // The line goes on to its newline: a number there ends there.
    const char* v = line.data() + colon + 1;
    while (*v == ' ' || *v == '\t') ++v;
    auto bytes = [v] { return std::strtoull(v, nullptr, 10) * 1024; };
    if (key == "Name") {
      status.name.assign(v, size_t(line.data() + line.size() - v));
    } else if (key == "State") {
      status.state = *v != '\n' && *v ? *v : '?';
    } else if (key == "PPid") {
      status.parent = pid_t(std::strtol(v, nullptr, 10));
      parentRead = true;
    } else if (key == "VmRSS") {
      resident = bytes();
    } else if (key == "RssAnon") {
      status.usage.anonymous = bytes();
      byKind = true;
    } else if (key == "RssFile" || key == "RssShmem") {
      status.usage.backed += bytes();
    } else if (key == "VmSwap") {
      status.usage.swapped = bytes();
    }
  }
  if (!parentRead) return std::nullopt;
  // A system that does not tell resident memory by kind: all of it as one.
  if (!byKind) status.usage.anonymous = resident;
  return status;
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
  std::condition_variable rested;  // the watch came to rest after a look
  // Replaced whole when set: a look takes the list without copying it.
  std::shared_ptr<const std::vector<EngineProcesses::Kind>> kinds =
      std::make_shared<const std::vector<EngineProcesses::Kind>>(EngineProcesses::defaultKinds());
  double interval = 0.2;
  double restInterval = 2;
  std::atomic<double> busySpan{10};
  bool watching = false;
  // Until when (steadySeconds()) the watch looks every interval, and whether it waits at rest now.
  std::atomic<double> busyUntil{0};
  std::atomic<bool> resting{false};
  std::atomic<uint64_t> looks{0};
  std::atomic<uint64_t> memoryEndings{0};
  std::atomic<uint64_t> ownMemoryReads{0};

  std::mutex lookMutex;  // one look at a time; the guard's state; what the looks know
  // The thread that starts the engine's processes (the one that started the watch): a look
  // lists its children alone, and every thread's once every kWalkEvery looks, for a child that
  // another thread started. 0 before the watch starts: every look lists every thread's.
  std::atomic<pid_t> launcher{0};
  unsigned looksToWalk = 0;
  double walkBy = 0;  // steadySeconds() by which a look lists every thread's children again
  // A child's own memory as last measured, once what it has in memory has passed its bound (and
  // while it stays past it), and how its usage has grown since.
  struct OwnMeasure {
    uint64_t bytes = 0;
    uint64_t grown = 0;  // what its usage grew by since, look by look (grownBy)
    Usage usage;         // at the last look
    unsigned looks = 0;  // since the measure
  };
  // The children seen at the last look: each one's start time (read once) and name (read at
  // each look until it is of a kind: a child takes the engine's name as it starts the engine's
  // program), its status file and statm file, kept open, and its own memory's last measure; and
  // the launcher's list of children, kept open.
  struct Known {
    uint64_t startTime = 0;
    std::string name;
    int status = -1;
    int statm = -1;  // of a child of a kind: its usage in a shorter file, cheaper to read
    std::optional<OwnMeasure> own;
    uint64_t lastTotal = 0;  // its usage at the last look (0: none yet)
  };
  std::map<pid_t, Known> known;
  int launcherList = -1;
  int guardFd = -1;
  pid_t guardPid = 0;
  bool guardFailed = false;
  std::set<std::pair<pid_t, uint64_t>> told;  // what the guard knows, of the processes still there
  // The processes ended for their memory that were still there at the last look: one may take a
  // while to end (freeing its memory on busy cores), and is neither counted nor ended again.
  std::set<std::pair<pid_t, uint64_t>> endedForMemory;

  std::mutex endedMutex;  // memoryEnded, leftoverEnded
  // The last processes ended for their memory, for whoever hears of their end (their page).
  std::deque<EngineProcesses::Identity> memoryEnded;
  // The last web processes ended as no page showed in them (endWebProcesses).
  std::deque<EngineProcesses::Identity> leftoverEnded;
};

constexpr size_t kMemoryEndedKept = 64;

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

std::shared_ptr<const std::vector<EngineProcesses::Kind>> currentKinds() {
  std::lock_guard lock(state().mutex);
  return state().kinds;
}

// How often a look of the watch lists the children of every thread of this process, not only
// those of the thread that starts the engine's processes: every 25th look, every 5 s while the
// watch looks five times a second, and at least every 10 s while it rests.
constexpr unsigned kWalkEvery = 25;
constexpr double kWalkEverySeconds = 10;

double steadySeconds();

// How often, at most, a look measures again the own memory of a child whose usage stays past its
// bound but has not grown by the headroom its last measure left: every 25th look, every 5 s. Its
// own memory cannot outgrow its usage but by pages it shared becoming its own (those another
// process let go of, such as the pages of a library that only another web process that ended
// mapped too: no more memory taken), and by pages it let go of that it shared while it took as
// many of the same kind between two looks (at most what it shared). The summary of its mappings
// costs milliseconds: read at each look, it made the watch of a page drawn whole into a tall
// view, or playing a clip, cost the app tens of milliseconds a second.
constexpr unsigned kMeasureOwnEvery = 25;

// A child of a kind as a look finds it.
struct Seen {
  Child child;
  EngineProcesses::Kind kind;
  Usage usage;
};

void forget(State::Known& known) {
  if (known.status >= 0) ::close(known.status);
  if (known.statm >= 0) ::close(known.statm);
  known = {};
}

// Reads what a look needs of the child `pid` into `known` (a child seen at the last look, or
// none) and `child`: false when it is no child of this process's now. A child of a kind seen
// before has its usage read from its statm file while nothing is swapped, its status file
// otherwise; another one, or a new one, its status, with its name. A file of a process that has
// gone reads nothing, also once another process has its number: a child that reads nothing is
// taken for a new one.
bool readChildNow(pid_t pid, pid_t self, bool swapped, State::Known& known, Child& child,
                  Usage& usage) {
  child.pid = pid;
  if (known.statm >= 0 && !swapped) {
    auto text = readProcText(known.statm, 256);
    auto read = text ? parseStatm(*text) : std::nullopt;
    if (read) {
      usage = *read;
      child.state = '?';  // one ended has nothing resident
      child.name = known.name;
      child.startTime = known.startTime;
      return true;
    }
    forget(known);
  }
  std::optional<Status> status;
  if (known.status >= 0) {
    if (auto text = readProcText(known.status, 4096)) status = parseStatus(*text);
    if (!status) forget(known);
  }
  if (!status) {
    known.status = openProcFile(statusPath(pid).c_str());
    auto text = known.status >= 0 ? readProcText(known.status, 4096) : std::nullopt;
    if (text) status = parseStatus(*text);
    auto first = status && status->parent == self ? readChild(pid) : std::nullopt;
    if (!first) {
      forget(known);
      return false;
    }
    known.startTime = first->startTime;
  }
  known.name = std::move(status->name);
  usage = status->usage;
  child.state = status->state;
  child.name = known.name;
  child.startTime = known.startTime;
  return true;
}

// The children of a kind as one look of the watch finds them (under lookMutex), with their state
// and usage: the list of the launcher's children, and per child one read of its statm or status
// file (its start time read the first time it is seen). `walked` tells whether the look listed
// every thread's.
std::vector<Seen> lookAtEngineChildren(State& s, bool& walked) {
  const auto kinds = currentKinds();
  const pid_t self = getpid();
  std::optional<std::set<pid_t>> pids;
  const double now = steadySeconds();
  if (const pid_t launcher = s.launcher.load(); launcher > 0 && s.looksToWalk > 0 && now < s.walkBy) {
    --s.looksToWalk;
    if (s.launcherList < 0) s.launcherList = openProcFile(childrenListPath(launcher).c_str());
    if (auto text = s.launcherList >= 0 ? readProcText(s.launcherList, kChildrenListLimit) : std::nullopt) {
      addPids(*text, pids.emplace());
    } else if (s.launcherList >= 0) {
      ::close(s.launcherList);  // the thread has ended: every thread's children from now on
      s.launcherList = -1;
      s.launcher = 0;
    }
  }
  walked = !pids;
  if (!pids) {
    const auto all = childPids();
    pids.emplace(all.begin(), all.end());
    s.looksToWalk = kWalkEvery - 1;
    s.walkBy = now + kWalkEverySeconds;
  }
  // Those no longer listed.
  for (auto it = s.known.begin(); it != s.known.end();) {
    if (pids->count(it->first)) {
      ++it;
      continue;
    }
    forget(it->second);
    it = s.known.erase(it);
  }
  const bool swapped = anythingSwapped();
  std::vector<Seen> out;
  for (pid_t pid : *pids) {
    if (pid == s.guardPid) continue;  // the watch's own child, listed when every thread's are
    State::Known& known = s.known[pid];
    Seen seen;
    if (!readChildNow(pid, self, swapped, known, seen.child, seen.usage)) {
      s.known.erase(pid);
      continue;
    }
    auto kind = kindOf(*kinds, seen.child.name);
    if (!kind) continue;
    if (known.statm < 0) {
      char path[64];
      std::snprintf(path, sizeof path, "/proc/%d/statm", int(pid));
      known.statm = openProcFile(path);
    }
    seen.kind = std::move(*kind);
    out.push_back(std::move(seen));
  }
  return out;
}

// Whether the own memory of a child whose usage is past its bound may have passed the bound
// since it was last measured (under lookMutex; counts the look): never measured, its usage grown
// since by the headroom the measure left, or the measure kMeasureOwnEvery looks old.
bool ownMayHavePassed(State::Known& known, const Usage& usage, uint64_t boundBytes) {
  if (!known.own) return true;
  State::OwnMeasure& own = *known.own;
  own.grown += grownBy(own.usage, usage);
  own.usage = usage;
  return own.bytes + own.grown > boundBytes || ++own.looks >= kMeasureOwnEvery;
}

// The children of a kind, as found now.
std::vector<std::pair<Child, EngineProcesses::Kind>> engineChildren() {
  const auto kinds = currentKinds();
  std::vector<std::pair<Child, EngineProcesses::Kind>> out;
  for (pid_t pid : childPids()) {
    auto child = readChild(pid);
    if (!child) continue;
    if (auto kind = kindOf(*kinds, child->name)) out.emplace_back(std::move(*child), *kind);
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
// ended (killed on its own) is reaped and started again: looked for when there is something to
// tell, and on the looks that list every thread's children (`walked`).
void tellGuard(State& s, const std::vector<Seen>& children, bool walked) {
  const bool news = std::any_of(children.begin(), children.end(), [&](const Seen& seen) {
    return !s.told.count({seen.child.pid, seen.child.startTime});
  });
  if (!news && !walked) return;
  if (s.guardPid > 0 && waitpid(s.guardPid, nullptr, WNOHANG) == s.guardPid) {
    close(s.guardFd);
    s.guardFd = -1;
    s.guardPid = 0;
  }
  startGuard(s);
  if (s.guardFd < 0) return;
  std::set<std::pair<pid_t, uint64_t>> now;
  std::string lines;
  for (const Seen& seen : children) {
    const Child& child = seen.child;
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

double steadySeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void watch() {
  pthread_setname_np(pthread_self(), "engine-watch");
  State& s = state();
  for (;;) {
    EngineProcesses::checkNow();
    std::unique_lock lock(s.mutex);
    const bool busy = s.busyUntil.load() > steadySeconds();
    s.resting = !busy;
    if (!busy) s.rested.notify_all();
    s.changed.wait_for(lock, std::chrono::duration<double>(busy ? s.interval : s.restInterval));
    s.resting = false;
  }
}

}  // namespace

std::vector<EngineProcesses::Kind> EngineProcesses::defaultKinds() {
  return {{"WPEWebProcess", 320 * kMB}, {"WPENetworkProc", 200 * kMB}, {"WPE", 250 * kMB}};
}

std::vector<EngineProcesses::Kind> EngineProcesses::kinds() { return *currentKinds(); }

void EngineProcesses::setKinds(std::vector<Kind> kinds) {
  std::lock_guard lock(state().mutex);
  state().kinds = std::make_shared<const std::vector<Kind>>(std::move(kinds));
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

double EngineProcesses::restInterval() {
  std::lock_guard lock(state().mutex);
  return state().restInterval;
}

void EngineProcesses::setRestInterval(double seconds) {
  {
    std::lock_guard lock(state().mutex);
    state().restInterval = std::max(0.01, seconds);
  }
  state().changed.notify_all();
}

void EngineProcesses::busy() {
  State& s = state();
  const double until = steadySeconds() + s.busySpan.load(std::memory_order_relaxed);
  // Said again and again (each frame a page draws): only an end later by a while is written, and
  // the watch woken only when it rests.
  if (s.busyUntil.load(std::memory_order_relaxed) >= until - 0.5 && !s.resting.load()) return;
  s.busyUntil = until;
  if (!s.resting.load()) return;
  std::lock_guard lock(s.mutex);
  s.changed.notify_all();
}

uint64_t EngineProcesses::looks() { return state().looks.load(); }

bool EngineProcesses::isResting() { return state().resting.load(); }

bool EngineProcesses::waitForRestAfter(uint64_t looksBefore, double timeoutSeconds) {
  State& s = state();
  std::unique_lock lock(s.mutex);
  return s.rested.wait_for(lock, std::chrono::duration<double>(timeoutSeconds),
                           [&] { return s.looks.load() > looksBefore && s.resting.load(); });
}

double EngineProcesses::busySpan() { return state().busySpan.load(); }

void EngineProcesses::setBusySpan(double seconds) { state().busySpan = std::max(0.0, seconds); }

void EngineProcesses::startWatching() {
  State& s = state();
  {
    std::lock_guard lock(s.mutex);
    if (s.watching) return;
    s.watching = true;
  }
  s.launcher = pid_t(::gettid());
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

uint64_t EngineProcesses::ownMemoryReads() { return state().ownMemoryReads.load(); }

std::optional<EngineProcesses::Identity> EngineProcesses::identify(pid_t pid) {
  const auto child = pid > 0 ? readChild(pid) : std::nullopt;
  if (!child || child->state == 'Z' || !kindOf(*currentKinds(), child->name)) return std::nullopt;
  return Identity{child->pid, child->startTime};
}

bool EngineProcesses::isRunning(const Identity& process) {
  const auto child = readChild(process.pid);
  return child && child->startTime == process.startTime && child->state != 'Z';
}

bool EngineProcesses::wasEndedForMemory(const Identity& process) {
  State& s = state();
  std::lock_guard lock(s.endedMutex);
  return std::find(s.memoryEnded.begin(), s.memoryEnded.end(), process) != s.memoryEnded.end();
}

std::vector<EngineProcesses::Process> EngineProcesses::list() {
  std::vector<Process> out;
  for (const auto& [child, kind] : engineChildren())
    out.push_back({child.pid, child.name, child.state, ownBytes(child.pid), kind.boundBytes});
  return out;
}

int EngineProcesses::checkNow() {
  State& s = state();
  std::lock_guard look(s.lookMutex);
  bool walked = false;
  const auto children = lookAtEngineChildren(s, walked);
  s.looks.fetch_add(1);
  // Whether the processes are busy: one new, or grown since the last look. (What one holds
  // includes the pages of its libraries it shares: an idle web process's is half its bound.)
  bool busy = false;
  for (const Seen& seen : children) {
    State::Known& known = s.known[seen.child.pid];
    const uint64_t total = seen.usage.total();
    if (known.lastTotal == 0 || total >= known.lastTotal + EngineProcesses::kBusyGrowth) busy = true;
    known.lastTotal = std::max<uint64_t>(total, 1);
  }
  if (busy) s.busyUntil = std::max(s.busyUntil.load(), steadySeconds() + s.busySpan.load());
  int ended = 0;
  std::set<std::pair<pid_t, uint64_t>> stillEnding;
  for (const auto& [child, kind, usage] : children) {
    const std::pair<pid_t, uint64_t> id{child.pid, child.startTime};
    if (s.endedForMemory.count(id)) {
      stillEnding.insert(id);
      continue;
    }
    State::Known& known = s.known[child.pid];
    // All it has in memory is what it can hold at most of its own: under the bound, its own
    // memory is not read.
    if (child.state == 'Z' || usage.total() <= kind.boundBytes) {
      known.own.reset();
      continue;
    }
    if (!ownMayHavePassed(known, usage, kind.boundBytes)) continue;
    const uint64_t own = ownBytes(child.pid);
    s.ownMemoryReads.fetch_add(1);
    known.own = State::OwnMeasure{own, 0, usage, 0};
    if (own <= kind.boundBytes) continue;
    int fd = -1;
    // Counted and recorded before the kill: whoever hears of the process's end (its page, say)
    // finds it ended for its memory.
    s.memoryEndings.fetch_add(1);
    const Identity process{child.pid, child.startTime};
    {
      std::lock_guard lock(s.endedMutex);
      s.memoryEnded.push_back(process);
      if (s.memoryEnded.size() > kMemoryEndedKept) s.memoryEnded.pop_front();
    }
    if (!killChild(child, fd)) {
      s.memoryEndings.fetch_sub(1);
      std::lock_guard lock(s.endedMutex);
      std::erase(s.memoryEnded, process);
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
  if (watching) tellGuard(s, children, walked);
  return ended;
}

namespace {

// Whether the socket `fd` has hung up: its peer has closed its end (or it failed).
bool hungUp(int fd) {
  pollfd p{fd, 0, 0};
  return ::poll(&p, 1, 0) == 1 && (p.revents & (POLLHUP | POLLERR)) != 0;
}

}  // namespace

EngineProcesses::WebProcessesEnd::WebProcessesEnd() {
  const auto kinds = currentKinds();
  if (kinds->empty()) return;
  const std::string& web = kinds->front().namePrefix;
  std::vector<Child> webProcesses;
  for (auto& [child, kind] : engineChildren())
    if (child.state != 'Z' && kind.namePrefix == web) webProcesses.push_back(child);
  if (webProcesses.empty()) return;
  // The sockets of this process connected now (the engine's connections to its processes among
  // them), before any of these processes ends: those of them that hang up as these end are
  // theirs. Only local ones: the engine's connections are, and a network peer's close may be
  // left unanswered for long.
  if (DIR* fds = opendir("/proc/self/fd")) {
    while (dirent* entry = readdir(fds)) {
      const int fd = std::atoi(entry->d_name);
      struct stat st {};
      if (entry->d_name[0] == '.' || fd == dirfd(fds) || ::fstat(fd, &st) != 0 ||
          !S_ISSOCK(st.st_mode))
        continue;
      int domain = 0;
      socklen_t length = sizeof domain;
      if (::getsockopt(fd, SOL_SOCKET, SO_DOMAIN, &domain, &length) != 0 || domain != AF_UNIX ||
          hungUp(fd))
        continue;
      connected_.push_back({fd, uint64_t(st.st_dev), uint64_t(st.st_ino)});
    }
    closedir(fds);
  }
  State& s = state();
  for (const Child& child : webProcesses) {
    // Recorded before the kill: whoever hears of the process's end (a page handed it) finds it.
    const Identity process{child.pid, child.startTime};
    {
      std::lock_guard lock(s.endedMutex);
      s.leftoverEnded.push_back(process);
      if (s.leftoverEnded.size() > kMemoryEndedKept) s.leftoverEnded.pop_front();
    }
    int fd = -1;
    if (killChild(child, fd)) {
      processes_.push_back({child.pid, child.startTime, fd, false});
      continue;
    }
    if (fd >= 0) close(fd);
    std::lock_guard lock(s.endedMutex);
    std::erase(s.leftoverEnded, process);
  }
  if (processes_.empty()) connected_.clear();
}

EngineProcesses::WebProcessesEnd::~WebProcessesEnd() {
  for (const Ended& e : processes_)
    if (e.fd >= 0) close(e.fd);
}

std::vector<int> EngineProcesses::WebProcessesEnd::descriptors() const {
  std::vector<int> out;
  for (const Ended& e : processes_)
    if (e.fd >= 0) out.push_back(e.fd);
  return out;
}

bool EngineProcesses::WebProcessesEnd::over() {
  if (over_) return true;
  if (!allGone_) {
    for (Ended& e : processes_) {
      if (e.gone) continue;
      if (e.fd >= 0) {
        pollfd p{e.fd, POLLIN, 0};
        e.gone = ::poll(&p, 1, 0) == 1;
      } else {
        // No descriptors: ended once a zombie, or reaped (its number may be another's now).
        const auto now = readChild(e.pid);
        e.gone = !now || now->startTime != e.startTime || now->state == 'Z';
      }
      if (!e.gone) return false;
    }
    allGone_ = true;
    // Every process has ended, and closed its ends of its connections: those of this process
    // that hung up since they were ended are theirs.
    for (const Socket& socket : connected_) {
      struct stat st {};
      if (::fstat(socket.fd, &st) == 0 && uint64_t(st.st_ino) == socket.inode &&
          uint64_t(st.st_dev) == socket.device && hungUp(socket.fd))
        closing_.push_back(socket);
    }
    connected_.clear();
  }
  std::erase_if(closing_, [](const Socket& socket) {
    struct stat st {};
    return ::fstat(socket.fd, &st) != 0 || uint64_t(st.st_ino) != socket.inode ||
           uint64_t(st.st_dev) != socket.device;
  });
  over_ = closing_.empty();
  return over_;
}

std::unique_ptr<EngineProcesses::WebProcessesEnd> EngineProcesses::endWebProcesses() {
  return std::make_unique<WebProcessesEnd>();
}

bool EngineProcesses::wasEndedAsLeftover(const Identity& process) {
  State& s = state();
  std::lock_guard lock(s.endedMutex);
  return std::find(s.leftoverEnded.begin(), s.leftoverEnded.end(), process) !=
         s.leftoverEnded.end();
}

void EngineProcesses::endAll(double reapSeconds) {
  endAllBy(std::chrono::steady_clock::now() +
           std::chrono::duration_cast<std::chrono::steady_clock::duration>(
               std::chrono::duration<double>(std::max(0.0, reapSeconds))));
}

}  // namespace kit
