#include "kit/testing/ProcessThreads.h"

#include <dirent.h>
#include <sys/syscall.h>

#include <fstream>
#include <string>

namespace kit::testing {

namespace {

// The first line of /proc/self/task/TID/`file`.
std::string taskLine(const std::string& tid, const char* file) {
  std::ifstream in("/proc/self/task/" + tid + "/" + file);
  std::string line;
  std::getline(in, line);
  return line;
}

// Calls `each` with the number of every thread of this process.
template <class Each>
void forEachThread(Each each) {
  DIR* tasks = ::opendir("/proc/self/task");
  if (!tasks) return;
  while (dirent* entry = ::readdir(tasks))
    if (entry->d_name[0] != '.') each(std::string(entry->d_name));
  ::closedir(tasks);
}

}  // namespace

std::vector<std::string> threadNames() {
  std::vector<std::string> names;
  forEachThread([&](const std::string& tid) { names.push_back(taskLine(tid, "comm")); });
  return names;
}

std::vector<pid_t> threadsNamed(const std::string& name) {
  std::vector<pid_t> tids;
  forEachThread([&](const std::string& tid) {
    if (taskLine(tid, "comm") == name) tids.push_back(pid_t(std::stol(tid)));
  });
  return tids;
}

long threadSleeps(pid_t tid) {
  std::ifstream in("/proc/self/task/" + std::to_string(tid) + "/status");
  const std::string key = "voluntary_ctxt_switches:";
  for (std::string line; std::getline(in, line);)
    if (line.rfind(key, 0) == 0) return std::stol(line.substr(key.size()));
  return -1;
}

namespace {

// The number of the call thread `tid` is blocked in, or -1 while it runs.
long blockedIn(pid_t tid) {
  // "running", or the number of the call the thread is blocked in and its arguments.
  std::ifstream in("/proc/self/task/" + std::to_string(tid) + "/syscall");
  long number = -1;
  return in >> number ? number : -1;
}

}  // namespace

bool threadWaitsOnFutex(pid_t tid) { return blockedIn(tid) == SYS_futex; }

bool threadWaitsInPoll(pid_t tid) {
  const long call = blockedIn(tid);
#ifdef SYS_poll
  if (call == SYS_poll) return true;
#endif
  return call == SYS_ppoll;
}

}  // namespace kit::testing
