#pragma once

// Measures folder trees and tells whether anything in them may have changed since, so that what
// keeps their size in view walks them again only when something did (a tree of thousands of
// folders costs milliseconds a walk). Every folder a measure walks is watched from then on
// (inotify) for files and folders made, written, removed or moved in it: one descriptor for the
// whole watch, whatever the trees hold. A folder made since the last measure is watched from the
// next one (its making is a change of its parent). What the system cannot watch (no inotify, its
// limit of watches reached) makes every question answer "changed": the watch then costs what
// measuring each time costs, no more.

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "kit/core/FileManager.h"

namespace kit {

class TreeWatch {
 public:
  TreeWatch();
  ~TreeWatch();
  TreeWatch(const TreeWatch&) = delete;
  TreeWatch& operator=(const TreeWatch&) = delete;

  // Measures the trees as FileManager::diskUsage does (each on its own, in the order given) and
  // watches every folder of them from now on. Any thread (two measures at once watch the same
  // folders).
  std::vector<FileManager::DiskUsage> measure(const std::vector<std::string>& roots);
  // Whether the trees may have changed since the last measure began (always before the first,
  // and while watchesAll() is false). Never blocks; any thread, also during a measure.
  bool changed();
  // Whether every folder the last measure walked is watched.
  bool watchesAll() const { return complete_.load(); }
  // A descriptor that is readable once something changed in a folder watched (changed() reads
  // it): what waits for a change polls it rather than asking changed() again and again. -1 when
  // the system cannot watch.
  int descriptor() const { return fd_; }

 private:
  // Reads the events the system has queued; whether there was any.
  bool drain();

  int fd_ = -1;
  std::mutex drainMutex_;
  std::atomic<bool> dirty_{true};
  std::atomic<bool> complete_{false};
};

}  // namespace kit
