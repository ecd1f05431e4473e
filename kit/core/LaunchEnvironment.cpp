#include "kit/core/LaunchEnvironment.h"

#include <unistd.h>

namespace kit {

namespace {

struct Captured {
  std::vector<std::string> entries;
  std::vector<char*> block;
};

// Kept to the end of the process: a child may be started from an exit handler.
Captured* captured() {
  static Captured* c = [] {
    auto* made = new Captured;
    for (char** entry = environ; entry && *entry; ++entry) made->entries.emplace_back(*entry);
    for (auto& entry : made->entries) made->block.push_back(entry.data());
    made->block.push_back(nullptr);
    return made;
  }();
  return c;
}

// Read as the program loads, before main and anything it starts changes the environment.
[[gnu::constructor]] void captureAtLoad() { captured(); }

}  // namespace

const std::vector<std::string>& launchEnvironment() { return captured()->entries; }

char* const* launchEnvironmentBlock() { return captured()->block.data(); }

}  // namespace kit
