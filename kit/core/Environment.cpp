#include "kit/core/Environment.h"

#include <stdlib.h>

#include <mutex>

namespace kit {

namespace {
std::mutex gEnvironmentMutex;
}  // namespace

bool Environment::replace(const std::string& name, const std::string& value) {
  std::lock_guard lock(gEnvironmentMutex);
  if (!std::getenv(name.c_str())) return false;
  return ::setenv(name.c_str(), value.c_str(), 1) == 0;
}

}  // namespace kit
