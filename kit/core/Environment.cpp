#include "kit/core/Environment.h"

#include <stdlib.h>

#include <map>
#include <mutex>

extern char** environ;

namespace kit {

namespace {

std::mutex gEnvironmentMutex;
// The user's values of the variables replaced, by name.
std::map<std::string, std::string>& userValues() {
  static auto* values = new std::map<std::string, std::string>;
  return *values;
}

}  // namespace

bool Environment::replace(const std::string& name, const std::string& value) {
  std::lock_guard lock(gEnvironmentMutex);
  const char* was = std::getenv(name.c_str());
  if (!was) return false;
  userValues().emplace(name, was);  // the first value stays
  return ::setenv(name.c_str(), value.c_str(), 1) == 0;
}

std::vector<std::string> Environment::forUserPrograms() {
  std::lock_guard lock(gEnvironmentMutex);
  std::vector<std::string> out;
  for (char** entry = environ; entry && *entry; ++entry) {
    std::string variable = *entry;
    const std::string name = variable.substr(0, variable.find('='));
    if (auto user = userValues().find(name); user != userValues().end()) variable = name + "=" + user->second;
    out.push_back(std::move(variable));
  }
  return out;
}

}  // namespace kit
