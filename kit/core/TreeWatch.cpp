#include "kit/core/TreeWatch.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>

namespace kit {

namespace {

// What changes what a folder's tree takes: an entry made, written, truncated, removed or moved
// in it, or the folder itself removed or moved (its watch then ends, which is an event too).
constexpr uint32_t kChanges = IN_CREATE | IN_MODIFY | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF |
                              IN_MOVE_SELF | IN_ONLYDIR;

}  // namespace

TreeWatch::TreeWatch() : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {}

TreeWatch::~TreeWatch() {
  if (fd_ >= 0) ::close(fd_);
}

bool TreeWatch::drain() {
  std::lock_guard lock(drainMutex_);
  alignas(inotify_event) char buffer[8192];
  bool any = false;
  for (;;) {
    const ssize_t n = ::read(fd_, buffer, sizeof buffer);
    if (n > 0) {
      any = true;
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    return any;  // EAGAIN: nothing more queued
  }
}

std::vector<FileManager::DiskUsage> TreeWatch::measure(const std::vector<std::string>& roots) {
  if (fd_ >= 0) drain();  // what the walk is about to see
  dirty_ = false;
  bool complete = fd_ >= 0;
  auto usages = FileManager::diskUsage(roots, [&](int folder) {
    if (!complete) return;
    // The folder's own descriptor names it: no path is looked up again (a link put in its place
    // meanwhile is never followed).
    const std::string self = "/proc/self/fd/" + std::to_string(folder);
    if (::inotify_add_watch(fd_, self.c_str(), kChanges) < 0) complete = false;
  });
  complete_ = complete;
  return usages;
}

bool TreeWatch::changed() {
  if (fd_ < 0 || !complete_.load()) return true;
  if (drain()) dirty_ = true;
  return dirty_.load();
}

}  // namespace kit
