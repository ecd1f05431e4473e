#pragma once

// Measures folder trees and tells whether anything in them may have changed since, so that what
// keeps their size in view walks them again only when something did (a tree of thousands of
// folders costs milliseconds a walk). The folders a measure walks are watched from then on
// (inotify) for files and folders made, written, removed or moved in them: one descriptor for the
// whole watch, and at most `budget` watches of the user's (which the system counts for all of
// the user's programs together). Past the budget the folders nearest the roots are watched, as
// many levels as the budget holds whole, the deeper ones not (watchesAll() then says so, and
// what keeps the size in view measures again after a while anyway). A folder that goes releases
// its watch; a folder no measure walks any more (moved out of the trees, or past the budget)
// has its watch released by the next measure. A folder made since the last measure is watched
// from the next one (its making is a change of its parent). Where the system cannot watch (no
// inotify), every question answers "changed".

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "kit/core/FileManager.h"

namespace kit {

class WalkRecord;

class TreeWatch {
 public:
  static constexpr size_t kDefaultBudget = 1000;

  explicit TreeWatch(size_t budget = kDefaultBudget);
  ~TreeWatch();
  TreeWatch(const TreeWatch&) = delete;
  TreeWatch& operator=(const TreeWatch&) = delete;

  // Measures the trees as FileManager::diskUsage does (each on its own, in the order given) and
  // watches their folders from now on, within the budget. `eachOther`, when given, hears of
  // every item that is neither a file nor a folder, and `eachLinked` of every file with other
  // names too, as diskUsage's do. With a `record` (WalkRecord), only the folders that changed
  // since it was made are listed (and, of the others, those the budget watches opened), and the
  // record is replaced by this walk's. Any thread (measures take turns).
  std::vector<FileManager::DiskUsage> measure(const std::vector<std::string>& roots,
                                              const std::function<void(const std::string& path)>& eachOther = {},
                                              const std::function<void(const std::string& path)>& eachLinked = {},
                                              std::shared_ptr<const WalkRecord>* record = nullptr);
  // Whether a watched folder saw a change since the last measure began (always before the first,
  // and always where the system watches nothing). Never blocks; any thread, also during a
  // measure.
  bool changed();
  // Whether every folder the last measure walked is watched: where not, a change in the others
  // is not seen.
  bool watchesAll() const { return complete_.load(); }
  // The watches held now (at most the budget).
  size_t watches();
  // A descriptor that is readable once something changed in a folder watched (changed() reads
  // it): what waits for a change polls it rather than asking changed() again and again. -1 when
  // the system cannot watch.
  int descriptor() const { return fd_; }

 private:
  // Reads the events the system has queued, forgetting the watches that ended; whether any told
  // of a change.
  bool drain();
  void release(int wd);

  int fd_ = -1;
  const size_t budget_;
  std::mutex measureMutex_;  // one measure at a time
  std::mutex mutex_;         // reading events, and the watches
  struct Watched {
    uint64_t generation = 0;  // of the last measure that walked it
    size_t depth = 0;
  };
  std::unordered_map<int, Watched> watched_;  // by watch descriptor
  uint64_t generation_ = 0;                   // under measureMutex_
  size_t depthLimit_ = SIZE_MAX;              // under measureMutex_: deeper folders go unwatched
  std::atomic<bool> dirty_{true};
  std::atomic<bool> complete_{false};
};

}  // namespace kit
