#include "kit/core/TreeWatch.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "kit/core/WalkRecord.h"

namespace kit {

namespace {

// What changes what a folder's tree takes: an entry made, written, truncated, removed or moved
// in it, or the folder itself removed or moved (its watch then ends, which is an event too).
constexpr uint32_t kChanges = IN_CREATE | IN_MODIFY | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF |
                              IN_MOVE_SELF | IN_ONLYDIR;

}  // namespace

TreeWatch::TreeWatch(size_t budget) : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)), budget_(budget) {}

TreeWatch::~TreeWatch() {
  if (fd_ >= 0) ::close(fd_);
}

bool TreeWatch::drain() {
  std::lock_guard lock(mutex_);
  alignas(inotify_event) char buffer[8192];
  bool any = false;
  for (;;) {
    const ssize_t n = ::read(fd_, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return any;  // EAGAIN: nothing more queued
    for (ssize_t at = 0; at + ssize_t(sizeof(inotify_event)) <= n;) {
      inotify_event event;
      std::memcpy(&event, buffer + at, sizeof event);
      at += ssize_t(sizeof event) + ssize_t(event.len);
      if (event.mask & IN_IGNORED) {
        // The watch ended: its folder went, or it was released (which changes nothing).
        watched_.erase(event.wd);
        continue;
      }
      any = true;  // a change, or the queue overflowed (IN_Q_OVERFLOW): changes were lost
    }
  }
}

void TreeWatch::release(int wd) {
  ::inotify_rm_watch(fd_, wd);
  watched_.erase(wd);
}

size_t TreeWatch::watches() {
  std::lock_guard lock(mutex_);
  return watched_.size();
}

std::vector<FileManager::DiskUsage> TreeWatch::measure(const std::vector<std::string>& roots,
                                                      const std::function<void(const std::string&)>& eachOther,
                                                      const std::function<void(const std::string&)>& eachLinked,
                                                      std::shared_ptr<const WalkRecord>* record) {
  if (fd_ < 0) {
    if (!record) return FileManager::diskUsage(roots, {}, eachOther, eachLinked);
    WalkRecord::Walk walk = WalkRecord::walk(roots, record->get(), {}, 0, eachOther, eachLinked);
    *record = std::move(walk.record);
    return std::move(walk.usages);
  }
  std::lock_guard measuring(measureMutex_);
  drain();  // what the walk is about to see
  dirty_ = false;
  const uint64_t generation = ++generation_;
  const size_t limit = depthLimit_;
  bool complete = true;
  std::vector<size_t> perDepth;  // the folders the walk found at each depth
  // The shallowest depth at which this walk found the budget spent: no folder as deep is asked
  // for a watch after that (a tree of hundreds of thousands of folders would otherwise have each
  // of them watched and released again, a few system calls each).
  size_t spentAt = SIZE_MAX;
  const auto watchFolder = [&](int folder, size_t depth) {
    if (depth > limit || depth >= spentAt) {
      complete = false;
      return;
    }
    // The folder's own descriptor names it: no path is looked up again (a link put in its place
    // meanwhile is never followed).
    const std::string self = "/proc/self/fd/" + std::to_string(folder);
    std::lock_guard lock(mutex_);
    const int wd = ::inotify_add_watch(fd_, self.c_str(), kChanges);
    if (wd < 0) {
      complete = false;  // the system's limit of the user's watches, most likely
      spentAt = std::min(spentAt, depth);
      return;
    }
    if (auto it = watched_.find(wd); it != watched_.end()) {
      it->second = {generation, depth};
    } else if (watched_.size() >= budget_) {
      ::inotify_rm_watch(fd_, wd);
      complete = false;
      spentAt = std::min(spentAt, depth);
    } else {
      watched_.emplace(wd, Watched{generation, depth});
    }
  };
  std::vector<FileManager::DiskUsage> usages;
  if (record) {
    // The folders the budget watches are opened for their watches, listed or not. Before the
    // first measure the levels it holds are those it held in the record's walk.
    size_t openDepth = limit;
    if (openDepth == SIZE_MAX && *record) {
      const std::vector<size_t> held = (*record)->foldersPerDepth();
      size_t folders = 0;
      for (size_t depth = 0; depth < held.size(); ++depth) {
        folders += held[depth];
        if (folders > budget_) {
          openDepth = depth == 0 ? 0 : depth - 1;
          break;
        }
      }
    }
    WalkRecord::Walk walk = WalkRecord::walk(roots, record->get(), [&](int folder, size_t depth) {
      if (depth <= openDepth) watchFolder(folder, depth);
    }, openDepth, eachOther, eachLinked);
    perDepth = std::move(walk.perDepth);
    usages = std::move(walk.usages);
    *record = std::move(walk.record);
    if (openDepth != SIZE_MAX && perDepth.size() > openDepth + 1) complete = false;
  } else {
    usages = FileManager::diskUsage(roots, [&](int folder, size_t depth) {
      if (perDepth.size() <= depth) perDepth.resize(depth + 1);
      ++perDepth[depth];
      watchFolder(folder, depth);
    }, eachOther, eachLinked);
  }
  // The levels that the budget holds whole are watched from now on, the deeper ones not.
  size_t newLimit = SIZE_MAX;
  size_t folders = 0;
  for (size_t depth = 0; depth < perDepth.size(); ++depth) {
    folders += perDepth[depth];
    if (folders > budget_) {
      newLimit = depth == 0 ? 0 : depth - 1;
      break;
    }
  }
  depthLimit_ = newLimit;
  {
    // What this walk did not reach (gone or moved out of the trees), and what lies deeper than the
    // budget holds whole, is no longer watched.
    std::lock_guard lock(mutex_);
    std::vector<int> stale;
    for (const auto& [wd, watched] : watched_)
      if (watched.generation != generation || watched.depth > newLimit) stale.push_back(wd);
    for (int wd : stale) release(wd);
  }
  complete_ = complete && newLimit == SIZE_MAX;
  return usages;
}

bool TreeWatch::changed() {
  if (fd_ < 0) return true;
  if (drain()) dirty_ = true;
  return dirty_.load();
}

}  // namespace kit
