#include "kit/testing/ProcessThreads.h"

#include <dirent.h>
#include <sys/syscall.h>

#include <fstream>

namespace kit::testing {

std::vector<std::string> threadNames() {
  std::vector<std::string> names;
  DIR* tasks = ::opendir("/proc/self/task");
  if (!tasks) return names;
  while (dirent* entry = ::readdir(tasks)) {
    if (entry->d_name[0] == '.') continue;
    std::ifstream comm(std::string("/proc/self/task/") + entry->d_name + "/comm");
    std::string name;
    std::getline(comm, name);
    names.push_back(name);
  }
  ::closedir(tasks);
  return names;
}

bool threadWaitsOnFutex(pid_t tid) {
  // "running", or the number of the call the thread is blocked in and its arguments.
  std::ifstream in("/proc/self/task/" + std::to_string(tid) + "/syscall");
  long number = -1;
  return static_cast<bool>(in >> number) && number == SYS_futex;
}

}  // namespace kit::testing
