#pragma once

#include <sys/resource.h>

#include <filesystem>
#include <string>
#include <vector>

namespace kit::testing {

// Lowers the soft limit of descriptors so that exactly `spare` more can be opened, for as long
// as it lives (a walk that says it needs a few descriptors is then held to them).
class SpareDescriptors {
 public:
  explicit SpareDescriptors(int spare) {
    ::getrlimit(RLIMIT_NOFILE, &saved_);
    std::vector<bool> used;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
      const size_t fd = std::stoul(entry.path().filename().string());
      if (used.size() <= fd) used.resize(fd + 1);
      used[fd] = true;
    }
    rlim_t limit = 0;
    for (int free = 0; free < spare; ++limit)
      if (limit >= used.size() || !used[limit]) ++free;
    rlimit lowered = saved_;
    lowered.rlim_cur = limit;
    ok_ = ::setrlimit(RLIMIT_NOFILE, &lowered) == 0;
  }
  ~SpareDescriptors() { ::setrlimit(RLIMIT_NOFILE, &saved_); }
  SpareDescriptors(const SpareDescriptors&) = delete;
  SpareDescriptors& operator=(const SpareDescriptors&) = delete;
  bool ok() const { return ok_; }

 private:
  rlimit saved_{};
  bool ok_ = false;
};

}  // namespace kit::testing
