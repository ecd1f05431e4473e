#pragma once

// What a walk of folder trees found, kept for the next walk (and, saved in a file, for the next
// launch), so that the next walk lists again only the folders that changed since. A folder whose
// identity and times (st_dev, st_ino, st_mtim, st_ctim) are those it had when it was listed
// holds the same names: making, removing or renaming an entry (a link, a pipe, a hard link made
// in it) sets both its times, and no program can set a ctime back. Its entries are then not
// listed again, but each is looked at again by its name (lstat): what a file takes (a database
// written in place grows without its folder changing), its other names (a hard link made to it
// from elsewhere changes its nlink and ctime, not its folder's) and its kind. So a walk with a
// record answers what a walk without one answers, and hears of the same links, special files and
// files with other names, for one look at each item instead of an opening and a listing of each
// folder. A folder whose times lie within kRacySeconds of the walk is remembered as unlisted (a
// change within the same tick of the file system's clock would leave its times as they were).
//
// Limits: a record holds at most kMaxFolders folders and kMaxEntries entries, some 45 bytes an
// entry, so that it stays under 100 MB (past them the walk keeps none, and the next lists every
// folder); a tree deeper than its paths allow (kMaxPath) is
// walked as FileManager::diskUsage walks it, and kept in no record. A record read from a file
// that is damaged, of another format or of other roots is none: the next walk lists everything.
// A record is trusted as it reads: one written to match the folders as they stand, by whoever
// may write the home, hides what it leaves out of an unchanged folder.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "kit/core/FileManager.h"

namespace kit {

class WalkRecord {
 public:
  static constexpr size_t kMaxFolders = 1'000'000;
  static constexpr size_t kMaxEntries = 2'000'000;
  static constexpr size_t kMaxPath = 3072;
  static constexpr double kRacySeconds = 2.0;

  // The record saved at `file` for these roots; null when there is none, it cannot be read, or
  // it is damaged, of another format or of other roots. A link in the file's place is not
  // followed.
  static std::shared_ptr<const WalkRecord> load(const std::string& file, const std::vector<std::string>& roots);
  // Writes the record to `file` atomically (readers see the old record or this one).
  bool save(const std::string& file) const;

  size_t folders() const { return keys_.size(); }
  size_t entries() const { return entries_.size(); }
  // How many folders the record holds at each depth of its trees (0: the roots).
  std::vector<size_t> foldersPerDepth() const;

  struct Walk {
    std::vector<FileManager::DiskUsage> usages;  // each root's, as FileManager::diskUsage answers
    std::shared_ptr<const WalkRecord> record;    // what this walk found (null past the limits)
    std::vector<size_t> perDepth;                // the folders found at each depth
    uint64_t foldersListed = 0;                  // folders opened and listed (the rest remembered)
  };
  // Walks the trees as FileManager::diskUsage does (the same usages, the same calls of
  // `eachOther` and `eachLinked`), listing only the folders that changed since `previous` (null:
  // all of them). `eachFolder` hears of every folder opened, with its descriptor and depth: the
  // folders listed, and every folder at most `openDepth` deep (opened for it, listed or not).
  static Walk walk(const std::vector<std::string>& roots, const WalkRecord* previous,
                   const std::function<void(int folder, size_t depth)>& eachFolder = {}, size_t openDepth = 0,
                   const std::function<void(const std::string& path)>& eachOther = {},
                   const std::function<void(const std::string& path)>& eachLinked = {});

  // For tests: the items the walks of this thread looked at again by name in folders they did not
  // list (each a look without an opening).
  static uint64_t remembered();
  // For tests: the folders the walks of every thread listed, since the process began.
  static uint64_t listed();
  // For tests: the window of kRacySeconds (folders made by a test a moment before its walk are
  // remembered as listed with 0).
  static void setRacySeconds(double seconds);

 private:
  friend class RecordWalk;
  static constexpr uint32_t kNone = UINT32_MAX;
  struct Entry {
    uint32_t nameAt;
    uint8_t length;
    uint8_t folder;  // 1: a folder when listed
  };
  std::vector<std::string> roots_;
  std::vector<uint32_t> rootNodes_;  // each root's folder, kNone for a root that was no folder
  // By folder: its identity and times (0: to be listed again), its entries and, for its folders
  // in the order of its entries, the first of their folders' records.
  std::vector<uint64_t> keys_;
  std::vector<uint32_t> firstEntry_;
  std::vector<uint32_t> entryCount_;
  std::vector<uint32_t> firstChild_;
  std::vector<Entry> entries_;
  std::string names_;
};

}  // namespace kit
