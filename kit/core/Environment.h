#pragma once

// The process's environment, which every program it starts inherits. The app points some
// variables at folders of its own for the programs that work for it (the web engine's processes
// keep their libraries' caches in the app's home: kit/web/WebData.h); a program the user asked
// for (the desktop's browser) is started with the environment the app was started with instead
// (kit::launchEnvironment).

#include <string>

namespace kit {

class Environment {
 public:
  // Gives the variable `name` the value `value`, for this process and the programs it starts
  // from now on. Only a variable that is set is changed (false, and nothing done, for one that
  // is not): its value is replaced in place, which another thread may read meanwhile, where
  // adding a variable may move the whole environment under a reader. Any thread.
  static bool replace(const std::string& name, const std::string& value);
};

}  // namespace kit
