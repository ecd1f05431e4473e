#include "kit/testing/ProcessThreads.h"

#include <dirent.h>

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

}  // namespace kit::testing
