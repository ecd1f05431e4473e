// A walk with the record of the last lists only the folders that changed since, and still answers
// what a walk of everything answers: the same usage, the same links, special files and files
// with other names, however they came (in a changed folder, or to a file of an unchanged one).

#include "kit/core/WalkRecord.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "kit/core/FileManager.h"
#include "kit/core/FolderEntries.h"
#include "kit/core/TreeWatch.h"
#include "kit/testing/TempDir.h"

#include "CoreTestSupport.h"

namespace {

using kit::FileManager;
using kit::WalkRecord;

// What a walk told of: its usages and the paths it found, sorted.
struct Seen {
  std::vector<FileManager::DiskUsage> usages;
  std::vector<std::string> others, linked;
  uint64_t listed = 0;
  uint64_t remembered = 0;
  std::shared_ptr<const WalkRecord> record;
};

Seen walkWith(const std::vector<std::string>& roots, const WalkRecord* previous) {
  Seen seen;
  const uint64_t remembered = WalkRecord::remembered();
  WalkRecord::Walk walk = WalkRecord::walk(
      roots, previous, {}, 0, [&](const std::string& p) { seen.others.push_back(p); },
      [&](const std::string& p) { seen.linked.push_back(p); });
  seen.usages = walk.usages;
  seen.listed = walk.foldersListed;
  seen.remembered = WalkRecord::remembered() - remembered;
  seen.record = walk.record;
  std::sort(seen.others.begin(), seen.others.end());
  std::sort(seen.linked.begin(), seen.linked.end());
  return seen;
}

// What FileManager's walk of everything tells.
Seen walkOfEverything(const std::vector<std::string>& roots) {
  Seen seen;
  seen.usages = FileManager::diskUsage(
      roots, {}, [&](const std::string& p) { seen.others.push_back(p); },
      [&](const std::string& p) { seen.linked.push_back(p); });
  std::sort(seen.others.begin(), seen.others.end());
  std::sort(seen.linked.begin(), seen.linked.end());
  return seen;
}

void expectSameAnswers(const Seen& with, const Seen& everything) {
  ASSERT_EQ(with.usages.size(), everything.usages.size());
  for (size_t i = 0; i < with.usages.size(); ++i) {
    EXPECT_EQ(with.usages[i].bytes, everything.usages[i].bytes) << "root " << i;
    EXPECT_EQ(with.usages[i].items, everything.usages[i].items) << "root " << i;
  }
  EXPECT_EQ(with.others, everything.others);
  EXPECT_EQ(with.linked, everything.linked);
}

void write(const std::string& path, const std::string& text, int flags = O_TRUNC) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | flags, 0600);
  ASSERT_GE(fd, 0) << path;
  ASSERT_EQ(::write(fd, text.data(), text.size()), ssize_t(text.size()));
  ::close(fd);
}

// Origins as the engine keeps them (a top origin's folder, its origin's, its local storage), in
// a data folder, and a second root beside it with a cache inside the first.
struct Trees {
  kit::testing::TempDir dir{"vrv-walk-record"};
  std::string data = dir / "data";
  std::string caches = dir / "caches";
  std::vector<std::string> roots{data, caches, data + "/Cache"};
  static constexpr int kOrigins = 20;
  Trees() {
    WalkRecord::setRacySeconds(0);
    for (int i = 0; i < kOrigins; ++i) {
      const std::string origin = originPath(i);
      EXPECT_TRUE(FileManager::createDirectory(origin + "/LocalStorage"));
      write(origin + "/origin", "origin " + std::to_string(i));
      write(origin + "/LocalStorage/localstorage.sqlite3", std::string(100, 'l'));
    }
    EXPECT_TRUE(FileManager::createDirectory(data + "/Cache/v1"));
    write(data + "/Cache/v1/entry", std::string(5000, 'c'));
    EXPECT_TRUE(FileManager::createDirectory(caches + "/CacheStorage/abc"));
    write(caches + "/CacheStorage/abc/records", "r");
  }
  ~Trees() { WalkRecord::setRacySeconds(WalkRecord::kRacySeconds); }
  std::string originPath(int i) const {
    return data + "/storage/T" + std::to_string(i) + "/O" + std::to_string(i);
  }
};

TEST(WalkRecordTest, AnUnchangedTreeIsLookedAtWithoutListingAFolder) {
  Trees trees;
  const Seen first = walkWith(trees.roots, nullptr);
  ASSERT_TRUE(first.record);
  EXPECT_EQ(first.remembered, 0u);
  EXPECT_GE(first.listed, uint64_t(3 * Trees::kOrigins));
  expectSameAnswers(first, walkOfEverything(trees.roots));

  const Seen second = walkWith(trees.roots, first.record.get());
  EXPECT_EQ(second.listed, 0u) << "no folder changed";
  EXPECT_GT(second.remembered, uint64_t(5 * Trees::kOrigins));
  expectSameAnswers(second, walkOfEverything(trees.roots));
  // Its own record serves the next as well.
  EXPECT_EQ(walkWith(trees.roots, second.record.get()).listed, 0u);
  // A record of other roots serves nothing.
  const std::vector<std::string> others{trees.data, trees.caches};
  EXPECT_EQ(walkWith(others, first.record.get()).remembered, 0u);
}

// Whatever is changed after a walk, the next walk with its record tells what a walk of everything
// tells, and lists no more than the folders whose names changed.
TEST(WalkRecordTest, WhatChangedAfterAWalkIsFoundByTheNext) {
  struct Case {
    const char* name;
    std::function<void(const Trees&)> change;
    uint64_t mostListed;
  };
  const Case cases[] = {
      {"a link in place of an origin's folder",
       [](const Trees& t) {
         ASSERT_TRUE(FileManager::removeItem(t.originPath(7)));
         ASSERT_EQ(::symlink("/tmp", t.originPath(7).c_str()), 0);
       },
       1},
      {"a link in place of a store",
       [](const Trees& t) {
         const std::string store = t.originPath(3) + "/LocalStorage/localstorage.sqlite3";
         ASSERT_EQ(::unlink(store.c_str()), 0);
         ASSERT_EQ(::symlink("/etc/passwd", store.c_str()), 0);
       },
       1},
      {"a pipe made deep down",
       [](const Trees& t) { ASSERT_EQ(::mkfifo((t.originPath(11) + "/LocalStorage/pipe").c_str(), 0600), 0); }, 1},
      {"a hard link made in a folder",
       [](const Trees& t) {
         ASSERT_EQ(::link((t.originPath(2) + "/origin").c_str(), (t.originPath(2) + "/LocalStorage/other").c_str()), 0);
       },
       1},
      // Its folder unchanged: the file alone has one more name, elsewhere.
      {"a hard link made elsewhere to a store in place",
       [](const Trees& t) {
         ASSERT_EQ(::link((t.originPath(5) + "/LocalStorage/localstorage.sqlite3").c_str(), (t.dir / "outside").c_str()), 0);
       },
       0},
      {"a store written in place", [](const Trees& t) {
         write(t.originPath(9) + "/LocalStorage/localstorage.sqlite3", std::string(300000, 'w'), O_APPEND);
       }, 0},
      {"a store put in place of another by a rename",
       [](const Trees& t) {
         write(t.dir / "new", std::string(9000, 'n'));
         ASSERT_EQ(::rename((t.dir / "new").c_str(), (t.originPath(4) + "/origin").c_str()), 0);
       },
       1},
      {"an origin removed", [](const Trees& t) { ASSERT_TRUE(FileManager::removeItem(t.originPath(1))); }, 1},
      {"origins made, one holding a link",
       [](const Trees& t) {
         ASSERT_TRUE(FileManager::createDirectory(t.data + "/storage/Tnew/Onew/LocalStorage"));
         ASSERT_EQ(::symlink("/tmp", (t.data + "/storage/Tnew/Onew/LocalStorage/db").c_str()), 0);
       },
       4},
      {"a folder moved to another place in the tree",
       [](const Trees& t) {
         ASSERT_EQ(::rename(t.originPath(6).c_str(), (t.originPath(8) + "/moved").c_str()), 0);
       },
       4},
      {"a file in the second root", [](const Trees& t) { ASSERT_EQ(::mkfifo((t.caches + "/CacheStorage/abc/pipe").c_str(), 0600), 0); }, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Trees trees;
    const Seen first = walkWith(trees.roots, nullptr);
    ASSERT_TRUE(first.record);
    c.change(trees);
    const Seen next = walkWith(trees.roots, first.record.get());
    const Seen everything = walkOfEverything(trees.roots);
    expectSameAnswers(next, everything);
    EXPECT_LE(next.listed, c.mostListed);
    EXPECT_TRUE(!everything.others.empty() || !everything.linked.empty() ||
                std::string(c.name).find("link") == std::string::npos)
        << "the fixture planted nothing";
  }
}

// A folder its parent's listing named is looked at as it is opened: whatever stands at its name
// by then (another item, another folder, nothing) is what the walk counts and tells of, as a
// walk of everything made after the change does, and the record it leaves serves the next walk.
// So for the record's walk and for FileManager's.
TEST(WalkRecordTest, WhatTakesAListedFolderPlaceBeforeItsVisitIsWhatTheWalkFinds) {
  struct Case {
    const char* name;
    std::function<void(const Trees&, const std::string& folder)> change;
  };
  const Case cases[] = {
      {"removed", [](const Trees&, const std::string& f) { ASSERT_TRUE(FileManager::removeItem(f)); }},
      {"a link",
       [](const Trees&, const std::string& f) {
         ASSERT_TRUE(FileManager::removeItem(f));
         ASSERT_EQ(::symlink("/tmp", f.c_str()), 0);
       }},
      {"a pipe",
       [](const Trees&, const std::string& f) {
         ASSERT_TRUE(FileManager::removeItem(f));
         ASSERT_EQ(::mkfifo(f.c_str(), 0600), 0);
       }},
      {"a file",
       [](const Trees&, const std::string& f) {
         ASSERT_TRUE(FileManager::removeItem(f));
         write(f, std::string(20000, 'f'));
       }},
      {"a file with another name",
       [](const Trees& t, const std::string& f) {
         ASSERT_TRUE(FileManager::removeItem(f));
         write(t.dir / "outside", std::string(20000, 'o'));
         ASSERT_EQ(::link((t.dir / "outside").c_str(), f.c_str()), 0);
       }},
      {"another folder holding a pipe",
       [](const Trees& t, const std::string& f) {
         ASSERT_TRUE(FileManager::createDirectory(t.dir / "elsewhere/deeper"));
         ASSERT_EQ(::mkfifo((t.dir / "elsewhere/deeper/pipe").c_str(), 0600), 0);
         ASSERT_TRUE(FileManager::removeItem(f));
         ASSERT_EQ(::rename((t.dir / "elsewhere").c_str(), f.c_str()), 0);
       }},
      // Counted, not walked, where it cannot be opened (root opens it all the same).
      {"the same folder, closed to all",
       [](const Trees&, const std::string& f) { ASSERT_EQ(::chmod(f.c_str(), 0), 0); }},
  };
  for (size_t run = 0; run < 2 * std::size(cases); ++run) {
    const Case& c = cases[run / 2];
    const bool record = run % 2 == 0;
    SCOPED_TRACE(c.name);
    SCOPED_TRACE(record ? "the record's walk" : "FileManager's walk");
    Trees trees;
    // The top origins' folders, listed together: as the first of them is opened, another of
    // them, named by the listing but not opened yet, is changed.
    std::vector<std::pair<ino_t, std::string>> tops;
    for (int i = 0; i < Trees::kOrigins; ++i) {
      const std::string top = trees.data + "/storage/T" + std::to_string(i);
      struct stat st {};
      ASSERT_EQ(::lstat(top.c_str(), &st), 0);
      tops.emplace_back(st.st_ino, top);
    }
    std::string changed;
    const auto eachFolder = [&](int folder, size_t depth) {
      struct stat st {};
      if (depth != 2 || !changed.empty() || ::fstat(folder, &st) != 0) return;
      const auto next = std::find_if(tops.begin(), tops.end(), [&](const auto& t) { return t.first != st.st_ino; });
      ASSERT_NE(next, tops.end());
      changed = next->second;
      c.change(trees, changed);
    };
    Seen seen;
    const auto other = [&](const std::string& p) { seen.others.push_back(p); };
    const auto linked = [&](const std::string& p) { seen.linked.push_back(p); };
    WalkRecord::Walk walk;
    if (record) walk = WalkRecord::walk(trees.roots, nullptr, eachFolder, 2, other, linked);
    else walk.usages = FileManager::diskUsage(trees.roots, eachFolder, other, linked);
    ASSERT_FALSE(changed.empty()) << "no top origin's folder was opened";
    seen.usages = walk.usages;
    std::sort(seen.others.begin(), seen.others.end());
    std::sort(seen.linked.begin(), seen.linked.end());
    const Seen everything = walkOfEverything(trees.roots);
    expectSameAnswers(seen, everything);
    if (record) {
      ASSERT_TRUE(walk.record);
      expectSameAnswers(walkWith(trees.roots, walk.record.get()), everything);
    }
    ::chmod(changed.c_str(), 0700);
  }
}

// A folder mounted in a tree, which its parent's listing names as the folder below the mount, is
// walked as a walk of everything walks it; a root that is itself a mount point, inside another
// root's tree, is counted as its own tree alone. Each in a process of its own, with a mount
// namespace of its own.
TEST(WalkRecordTest, MountsInTheTreeAreWalkedAsAWalkOfEverythingWalksThem) {
  struct Case {
    const char* name;
    std::string target;  // relative to the data root
    std::vector<std::string> others;  // what the walk finds under the mount
    uint64_t added;                   // the items the mount adds to the data root's
  };
  const Case cases[] = {
      {"a folder mounted in an origin", "/storage/T3/mounted", {"/storage/T3/mounted/deeper/pipe"}, 3},
      {"the other root mounted", "/Cache", {"/Cache/deeper/pipe"}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Trees trees;
    const std::string source = trees.dir / "elsewhere";
    ASSERT_TRUE(FileManager::createDirectory(source + "/deeper"));
    write(source + "/file", std::string(30000, 's'));
    ASSERT_EQ(::mkfifo((source + "/deeper/pipe").c_str(), 0600), 0);
    ASSERT_TRUE(FileManager::createDirectory(trees.data + c.target));
    const uint64_t unmounted = walkOfEverything(trees.roots).usages[0].items;
    const std::optional<bool> same = kit_test::withBindMount(source, trees.data + c.target, [&] {
      const Seen everything = walkOfEverything(trees.roots);
      const auto sameAnswers = [&](const Seen& with) {
        for (size_t i = 0; i < with.usages.size(); ++i)
          if (with.usages[i].bytes != everything.usages[i].bytes || with.usages[i].items != everything.usages[i].items)
            return false;
        return with.usages.size() == everything.usages.size() && with.others == everything.others &&
               with.linked == everything.linked;
      };
      for (const std::string& other : c.others)
        if (std::find(everything.others.begin(), everything.others.end(), trees.data + other) == everything.others.end())
          return false;  // the fixture's mount was not there
      if (everything.usages[0].items != unmounted + c.added) return false;
      const Seen first = walkWith(trees.roots, nullptr);
      return first.record && sameAnswers(first) && sameAnswers(walkWith(trees.roots, first.record.get()));
    });
    if (!same) GTEST_SKIP() << "no bind mounts here";
    EXPECT_TRUE(*same);
  }
}

// A folder whose times are within the file system clock's tick of the walk may still change
// without its times changing: it is listed again by the next walk.
TEST(WalkRecordTest, AFolderChangedJustBeforeTheWalkIsListedAgain) {
  Trees trees;
  WalkRecord::setRacySeconds(3600);
  const Seen first = walkWith(trees.roots, nullptr);
  const Seen next = walkWith(trees.roots, first.record.get());
  EXPECT_EQ(next.listed, first.listed);
  EXPECT_EQ(next.remembered, 0u);
}

TEST(WalkRecordTest, ASavedRecordServesTheNextLaunchAndADamagedOneNone) {
  Trees trees;
  const Seen first = walkWith(trees.roots, nullptr);
  ASSERT_TRUE(first.record);
  const std::string file = trees.dir / "record";
  ASSERT_TRUE(first.record->save(file));
  const auto loaded = WalkRecord::load(file, trees.roots);
  ASSERT_TRUE(loaded);
  EXPECT_EQ(loaded->folders(), first.record->folders());
  EXPECT_EQ(walkWith(trees.roots, loaded.get()).listed, 0u);
  EXPECT_FALSE(WalkRecord::load(file, {trees.data, trees.caches})) << "other roots";

  const std::string bytes = FileManager::readText(file).value_or("");
  ASSERT_GT(bytes.size(), 64u);
  struct Damage {
    const char* name;
    std::function<void(const std::string& path)> make;
  };
  const Damage damages[] = {
      {"missing", [](const std::string&) {}},
      {"empty", [](const std::string& p) { write(p, ""); }},
      {"cut short", [&](const std::string& p) { write(p, bytes.substr(0, bytes.size() / 2)); }},
      {"one byte more", [&](const std::string& p) { write(p, bytes + "x"); }},
      {"a byte changed in the middle",
       [&](const std::string& p) {
         std::string b = bytes;
         b[b.size() / 2] ^= 0x40;
         write(p, b);
       }},
      // Still a record of the right form, but for a name that is no entry's: its entry would go
      // unseen.
      {"a letter of the last name changed",
       [&](const std::string& p) {
         std::string b = bytes;
         b[b.size() - 9] ^= 0x01;
         write(p, b);
       }},
      {"a byte changed in the counts",
       [&](const std::string& p) {
         std::string b = bytes;
         b[12] ^= 0x01;
         write(p, b);
       }},
      {"other bytes", [](const std::string& p) { write(p, std::string(4096, '\xff')); }},
      {"a link to a sound record", [&](const std::string& p) { ASSERT_EQ(::symlink(file.c_str(), p.c_str()), 0); }},
      {"a pipe", [](const std::string& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }},
      {"a folder", [](const std::string& p) { ASSERT_TRUE(FileManager::createDirectory(p)); }},
  };
  int n = 0;
  for (const Damage& d : damages) {
    SCOPED_TRACE(d.name);
    const std::string path = trees.dir / ("damaged-" + std::to_string(n++));
    d.make(path);
    const auto record = WalkRecord::load(path, trees.roots);
    EXPECT_FALSE(record);
    // The walk without one lists everything, and answers the same.
    const Seen walk = walkWith(trees.roots, record.get());
    EXPECT_EQ(walk.listed, first.listed);
    expectSameAnswers(walk, walkOfEverything(trees.roots));
  }
}

// A tree deeper than a path may name is walked as FileManager walks it, and kept in no record.
TEST(WalkRecordTest, ATreeDeeperThanAPathIsWalkedWhole) {
  Trees trees;
  std::string deep = trees.data + "/deep";
  ASSERT_TRUE(FileManager::createDirectory(deep));
  int fd = ::open(deep.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  const std::string name(200, 'd');
  for (int i = 0; i < 40; ++i) {  // 8,000 bytes of path
    ASSERT_EQ(::mkdirat(fd, name.c_str(), 0700), 0);
    const int next = ::openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ::close(fd);
    fd = next;
    ASSERT_GE(fd, 0);
  }
  ASSERT_EQ(::mkfifoat(fd, "pipe", 0600), 0);
  ::close(fd);
  const Seen walk = walkWith(trees.roots, nullptr);
  EXPECT_FALSE(walk.record);
  expectSameAnswers(walk, walkOfEverything(trees.roots));
  EXPECT_EQ(walk.others.size(), 1u);
  EXPECT_TRUE(FileManager::removeItem(deep)) << "a chain no path names goes by descriptors";
}

// A watch that measures with a record watches the levels its budget holds, listed or not: a
// change below an unlisted folder is seen, and the measure is the walk's.
TEST(WalkRecordTest, TheTreeWatchWithARecordStillSeesChanges) {
  Trees trees;
  kit::TreeWatch watch;
  std::shared_ptr<const WalkRecord> record;
  const auto first = watch.measure(trees.roots, {}, {}, &record);
  ASSERT_TRUE(record);
  const uint64_t listed = WalkRecord::listed();
  const auto second = watch.measure(trees.roots, {}, {}, &record);
  EXPECT_EQ(WalkRecord::listed(), listed) << "nothing changed";
  if (!watch.watchesAll()) GTEST_SKIP() << "the system watches no folder here";
  EXPECT_EQ(second[0].items, first[0].items);
  EXPECT_FALSE(watch.changed());
  write(trees.originPath(12) + "/LocalStorage/new", "n");
  EXPECT_TRUE(watch.changed());
  const auto third = watch.measure(trees.roots, {}, {}, &record);
  EXPECT_EQ(third[0].items, first[0].items + 1);
  EXPECT_EQ(WalkRecord::listed(), listed + 1) << "only the folder that changed";
}

// The folders' entries as the walk reads them (FolderEntries), without the C library's stream:
// every name once, past one buffer's worth, with its kind and inode, whether a read that leaves
// room in the buffer is taken for the last (where the file system fills each read) or not; a
// reader serving folder after folder; a reading that fails says so.
struct EntriesRead {
  std::map<std::string, std::pair<unsigned char, ino_t>> entries;  // kind, inode
  int repeated = 0;
  bool failed = false;
};

EntriesRead readEntries(kit::FolderEntries& reader, int fd, bool fillsEachRead = false) {
  EntriesRead read;
  reader.read(fd, fillsEachRead);
  while (const struct dirent64* entry = reader.next())
    if (!read.entries.emplace(entry->d_name, std::make_pair(entry->d_type, ino_t(entry->d_ino))).second) ++read.repeated;
  read.failed = reader.failed();
  EXPECT_EQ(reader.next(), nullptr) << "an ended reading stays ended";
  return read;
}

int openListable(const std::string& path) { return ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); }

TEST(FolderEntriesTest, EveryNameOnceWithItsKindAndInode) {
  kit::testing::TempDir dir{"vrv-folder-entries"};
  // Names long enough that the folder takes several buffers, of many lengths, so that a read
  // ends with some room left that no entry filled.
  const int kFiles = int(3 * kit::FolderEntries::kBufferBytes / 64);
  for (int i = 0; i < kFiles; ++i) {
    const std::string name = dir / (std::string(40 + i % 37, 'f') + std::to_string(i));
    const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    ::close(fd);
  }
  ASSERT_TRUE(kit::FileManager::createDirectory(dir / "folder"));
  ASSERT_EQ(::symlink("/tmp", (dir / "link").c_str()), 0);
  ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
  ASSERT_TRUE(kit::FileManager::createDirectory(dir / "empty"));

  kit::FolderEntries reader;
  const int fd = openListable(dir.path());
  ASSERT_GE(fd, 0);
  const bool fills = kit::FolderEntries::fillsEachRead(fd);
  for (const bool each : {false, fills}) {
    SCOPED_TRACE(each ? "a read with room left ends the folder" : "read until a read is empty");
    ASSERT_EQ(::lseek(fd, 0, SEEK_SET), 0);
    const EntriesRead again = readEntries(reader, fd, each);
    EXPECT_FALSE(again.failed);
    EXPECT_EQ(again.repeated, 0);
    EXPECT_EQ(again.entries.size(), size_t(kFiles) + 4);
  }
  ASSERT_EQ(::lseek(fd, 0, SEEK_SET), 0);
  const EntriesRead all = readEntries(reader, fd);
  ::close(fd);
  EXPECT_FALSE(all.failed);
  EXPECT_EQ(all.repeated, 0);
  EXPECT_EQ(all.entries.size(), size_t(kFiles) + 4);
  EXPECT_EQ(all.entries.count("."), 0u);
  EXPECT_EQ(all.entries.count(".."), 0u);
  const struct {
    const char* name;
    unsigned char kind;
  } kinds[] = {{"folder", DT_DIR}, {"link", DT_LNK}, {"pipe", DT_FIFO}, {"ffffffffffffffffffffffffffffffffffffffff0", DT_REG}};
  for (const auto& k : kinds) {
    SCOPED_TRACE(k.name);
    const auto it = all.entries.find(k.name);
    ASSERT_NE(it, all.entries.end());
    // A file system that does not tell kinds says DT_UNKNOWN, never another kind.
    EXPECT_TRUE(it->second.first == k.kind || it->second.first == DT_UNKNOWN);
    struct stat st {};
    ASSERT_EQ(::lstat((dir / k.name).c_str(), &st), 0);
    EXPECT_EQ(it->second.second, st.st_ino);
  }

  // The same reader, the next folder: its entries alone.
  const int empty = openListable(dir / "empty");
  ASSERT_GE(empty, 0);
  const EntriesRead none = readEntries(reader, empty);
  ::close(empty);
  EXPECT_FALSE(none.failed);
  EXPECT_TRUE(none.entries.empty());
}

TEST(FolderEntriesTest, AReadingThatFailsSaysSo) {
  kit::testing::TempDir dir{"vrv-folder-entries"};
  const std::string file = dir / "file";
  const int fileFd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_GE(fileFd, 0);
  const struct {
    const char* name;
    int fd;
  } cases[] = {{"a file", fileFd}, {"no descriptor", -1}};
  kit::FolderEntries reader;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const EntriesRead read = readEntries(reader, c.fd);
    EXPECT_TRUE(read.failed);
    EXPECT_TRUE(read.entries.empty());
  }
  ::close(fileFd);
}

}  // namespace
