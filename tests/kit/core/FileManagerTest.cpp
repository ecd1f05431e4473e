#include "kit/core/FileManager.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <barrier>
#include <cerrno>
#include <csignal>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "kit/core/AppFolders.h"
#include "kit/core/Clock.h"
#include "kit/core/Log.h"
#include "kit/testing/SpareDescriptors.h"
#include "kit/testing/SpecialFiles.h"

#include "CoreTestSupport.h"

namespace {

using kit::FileManager;

class FileManagerTest : public ::testing::Test {
 protected:
  std::string path(const std::string& name) { return dir / name; }
  void write(const std::string& name, const std::string& text) {
    ASSERT_TRUE(FileManager::writeFileAtomically(path(name), text));
  }
  kit_test::TempDir dir;
};

TEST_F(FileManagerTest, CreateDirectoryWithAndWithoutIntermediates) {
  kit::Error error;
  EXPECT_FALSE(FileManager::createDirectory(path("a/b"), false, &error));
  EXPECT_EQ(error.domain, kit::kFileErrorDomain);
  EXPECT_EQ(error.code, ENOENT);

  EXPECT_TRUE(FileManager::createDirectory(path("a/b/c")));
  EXPECT_TRUE(FileManager::isDirectory(path("a/b/c")));
  EXPECT_TRUE(FileManager::createDirectory(path("a/b/c")));          // existing folder: fine
  EXPECT_FALSE(FileManager::createDirectory(path("a/b/c"), false));  // ... unless asked to make it

  write("file", "x");
  EXPECT_FALSE(FileManager::createDirectory(path("file")));  // a file is in the way
  EXPECT_FALSE(FileManager::createDirectory(path("file/sub")));
}

TEST_F(FileManagerTest, ExistenceAndKind) {
  write("f.txt", "hello");
  bool isDir = true;
  EXPECT_TRUE(FileManager::fileExists(path("f.txt"), &isDir));
  EXPECT_FALSE(isDir);
  EXPECT_TRUE(FileManager::fileExists(dir.path(), &isDir));
  EXPECT_TRUE(isDir);
  EXPECT_FALSE(FileManager::fileExists(path("nothing"), &isDir));
  EXPECT_FALSE(isDir);
  EXPECT_FALSE(FileManager::isDirectory(path("f.txt")));
}

TEST_F(FileManagerTest, ListingIsSortedAndSubpathsAreRelative) {
  FileManager::createDirectory(path("b/inner"));
  write("c.txt", "1");
  write("a.txt", "22");
  write("b/inner/z", "333");
  EXPECT_EQ(FileManager::contentsOfDirectory(dir.path()),
            (std::vector<std::string>{"a.txt", "b", "c.txt"}));
  EXPECT_EQ(FileManager::subpaths(dir.path()),
            (std::vector<std::string>{"a.txt", "b", "b/inner", "b/inner/z", "c.txt"}));
  kit::Error error;
  EXPECT_TRUE(FileManager::contentsOfDirectory(path("a.txt"), &error).empty());
  EXPECT_EQ(error.code, ENOTDIR);
}

TEST_F(FileManagerTest, SizesOfFilesAndTrees) {
  FileManager::createDirectory(path("tree/deep"));
  write("tree/one", std::string(100, 'x'));
  write("tree/deep/two", std::string(23, 'y'));
  EXPECT_EQ(FileManager::sizeOfItem(path("tree/one")), 100u);
  EXPECT_EQ(FileManager::sizeOfItem(path("missing")), std::nullopt);
  EXPECT_EQ(FileManager::recursiveSize(path("tree")), 123u);
  EXPECT_EQ(FileManager::recursiveSize(path("tree/one")), 100u);
  EXPECT_EQ(FileManager::recursiveSize(path("missing")), 0u);
}

// What a tree takes on disk: its blocks, not its files' lengths (a sparse file takes next to
// nothing, many small files more than they hold), every item counted, a link never followed.
TEST_F(FileManagerTest, DiskUsageCountsBlocksAndItemsWithoutFollowingLinks) {
  constexpr uint64_t kMiB = 1 << 20;
  FileManager::createDirectory(path("tree/small"));
  write("tree/big", std::string(kMiB, 'x'));
  for (int i = 0; i < 40; ++i) write("tree/small/" + std::to_string(i), "y");
  write("outside", std::string(8 * kMiB, 'z'));
  ASSERT_EQ(::symlink(path("outside").c_str(), path("tree/link").c_str()), 0);
  const int sparse = ::open(path("tree/sparse").c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600);
  ASSERT_GE(sparse, 0);
  ASSERT_EQ(::ftruncate(sparse, off_t(64 * kMiB)), 0);
  ::close(sparse);

  const FileManager::DiskUsage tree = FileManager::diskUsage(path("tree"));
  EXPECT_EQ(tree.items, 1u + 1 + 1 + 40 + 1 + 1);  // the folder, big, small/, its files, link, sparse
  EXPECT_GE(tree.bytes, kMiB);
  EXPECT_LT(tree.bytes, 4 * kMiB) << "the link was followed or the sparse file counted whole";
  EXPECT_GT(FileManager::recursiveSize(path("tree")), 64 * kMiB);
  const FileManager::DiskUsage small = FileManager::diskUsage(path("tree/small"));
  EXPECT_EQ(small.items, 41u);
  EXPECT_GE(small.bytes, 40u * 512) << "each small file takes a block of its own";
  EXPECT_EQ(FileManager::diskUsage(path("tree/big")).items, 1u);
  EXPECT_GE(FileManager::diskUsage(path("tree/big")).bytes, kMiB);
  EXPECT_EQ(FileManager::diskUsage(path("missing")).items, 0u);
  EXPECT_EQ(FileManager::diskUsage(path("missing")).bytes, 0u);
}

using kit::testing::SpareDescriptors;

// However wide or deep the tree, a measure needs no more descriptors than it says: with only
// those to spare it counts every item, as it does with plenty.
TEST_F(FileManagerTest, DiskUsageWalksAnyTreeWithAFewDescriptors) {
  struct Case {
    const char* name;
    int width;  // folders in each folder
    int depth;  // levels of folders below the top
  };
  const Case cases[] = {
      {"wide", 200, 1},
      {"deep", 1, 60},
      {"wide and deep", 3, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string top = path(c.name);
    uint64_t items = 1;
    std::vector<std::string> level{top};
    ASSERT_TRUE(FileManager::createDirectory(top));
    for (int d = 0; d < c.depth; ++d) {
      std::vector<std::string> next;
      for (const std::string& folder : level) {
        for (int w = 0; w < c.width; ++w) {
          const std::string child = folder + "/" + std::to_string(w);
          ASSERT_EQ(::mkdir(child.c_str(), 0700), 0);
          const int file = ::open((child + "/f").c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600);
          ASSERT_GE(file, 0);
          ASSERT_EQ(::write(file, "x", 1), 1);
          ::close(file);
          items += 2;
          next.push_back(child);
        }
      }
      level = std::move(next);
    }
    const FileManager::DiskUsage plenty = FileManager::diskUsage(top);
    EXPECT_EQ(plenty.items, items);
    FileManager::DiskUsage few;
    {
      SpareDescriptors spare(FileManager::kDiskUsageDescriptors);
      ASSERT_TRUE(spare.ok());
      few = FileManager::diskUsage(top);
    }
    EXPECT_EQ(few.items, items);
    EXPECT_EQ(few.bytes, plenty.bytes);
  }
}

// A walk's work is in proportion to the tree, however deep: each folder is opened a few times at
// most, also where the folders closed to stay within the descriptors must be opened again on the
// way back up to their other subfolders (a deep chain with a sibling at every level).
TEST_F(FileManagerTest, DiskUsageOpensEachFolderAFewTimesHoweverDeep) {
  struct Case {
    const char* name;
    int depth;
    int siblings;  // folders beside the chain's at every level
  };
  const Case cases[] = {
      {"a chain", 300, 0},
      {"a chain with siblings at each level", 300, 2},
      {"a chain with more siblings at each level", 150, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string top = path(c.name);
    ASSERT_TRUE(FileManager::createDirectory(top));
    // Made from descriptors: the deepest paths are longer than the system takes whole.
    int folder = ::open(top.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(folder, 0);
    uint64_t items = 1;
    for (int d = 0; d < c.depth; ++d) {
      // Made before the chain's folder and after it, so that the walk reads some of them after it
      // whatever order the file system lists a folder in.
      for (int s = 0; s < c.siblings; ++s) {
        if (s == c.siblings / 2) {
          ASSERT_EQ(::mkdirat(folder, "m", 0700), 0);
          ++items;
        }
        ASSERT_EQ(::mkdirat(folder, ("s" + std::to_string(s)).c_str(), 0700), 0);
        ++items;
      }
      if (c.siblings == 0) {
        ASSERT_EQ(::mkdirat(folder, "m", 0700), 0);
        ++items;
      }
      const int next = ::openat(folder, "m", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      ::close(folder);
      ASSERT_GE(next, 0);
      folder = next;
    }
    ::close(folder);
    const uint64_t before = FileManager::diskUsageOpens();
    const FileManager::DiskUsage usage = FileManager::diskUsage(top);
    const uint64_t opens = FileManager::diskUsageOpens() - before;
    EXPECT_EQ(usage.items, items);
    EXPECT_LE(opens, 3 * items) << "opens for " << items << " folders";
  }
}

// A file counts once however many names it has, within a tree and across the trees of one
// measure; a tree inside another is counted as its own.
TEST_F(FileManagerTest, DiskUsageCountsEachFileOnceAndNestedTreesApart) {
  const auto blocks = [&](const std::string& name) {
    struct stat st {};
    EXPECT_EQ(::lstat(path(name).c_str(), &st), 0) << name;
    return uint64_t(st.st_blocks) * 512;
  };
  FileManager::createDirectory(path("one/sub"));
  FileManager::createDirectory(path("two"));
  write("one/body", std::string(256 * 1024, 'b'));
  for (const char* link : {"one/sub/a", "one/sub/b", "two/c"})
    ASSERT_EQ(::link(path("one/body").c_str(), path(link).c_str()), 0) << link;

  const FileManager::DiskUsage one = FileManager::diskUsage(path("one"));
  EXPECT_EQ(one.items, 5u);  // one, body, sub and its two names of body
  EXPECT_EQ(one.bytes, blocks("one") + blocks("one/body") + blocks("one/sub"));
  const auto both = FileManager::diskUsage(std::vector<std::string>{path("one"), path("two")});
  ASSERT_EQ(both.size(), 2u);
  EXPECT_EQ(both[0].bytes, one.bytes);
  EXPECT_EQ(both[1].items, 2u);
  EXPECT_EQ(both[1].bytes, blocks("two")) << "the body was counted in both trees";

  const auto nested = FileManager::diskUsage(std::vector<std::string>{path("one"), path("one/sub"), path("missing")});
  ASSERT_EQ(nested.size(), 3u);
  EXPECT_EQ(nested[0].items, 2u);  // one and body
  EXPECT_EQ(nested[1].items, 3u);  // sub and its two names
  EXPECT_EQ(nested[0].bytes + nested[1].bytes, one.bytes);
  EXPECT_EQ(nested[2].items, 0u);

  // Every folder is handed over as it is read, open, with its depth in its tree.
  std::vector<size_t> depths;
  FileManager::diskUsage(std::vector<std::string>{path("one")}, [&](int fd, size_t depth) {
    struct stat st {};
    EXPECT_EQ(::fstat(fd, &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    depths.push_back(depth);
  });
  EXPECT_EQ(depths, (std::vector<size_t>{0, 1}));
  // And every item that is neither a file nor a folder, by its path.
  ASSERT_EQ(::symlink("body", path("one/sub/link").c_str()), 0);
  ASSERT_EQ(::mkfifo(path("one/pipe").c_str(), 0600), 0);
  std::vector<std::string> others;
  FileManager::diskUsage(std::vector<std::string>{path("one")}, {}, [&](const std::string& item) { others.push_back(item); });
  std::sort(others.begin(), others.end());
  EXPECT_EQ(others, (std::vector<std::string>{path("one/pipe"), path("one/sub/link")}));
}

TEST_F(FileManagerTest, MoveCopyAndRemoveRefuseToOverwrite) {
  FileManager::createDirectory(path("src/sub"));
  write("src/sub/f", "data");
  write("other", "x");

  EXPECT_TRUE(FileManager::copyItem(path("src"), path("copy")));
  EXPECT_EQ(FileManager::readText(path("copy/sub/f")), "data");
  EXPECT_FALSE(FileManager::copyItem(path("src"), path("copy")));
  EXPECT_FALSE(FileManager::moveItem(path("other"), path("copy")));

  kit::Error error;
  EXPECT_TRUE(FileManager::moveItem(path("src"), path("moved")));
  EXPECT_FALSE(FileManager::fileExists(path("src")));
  EXPECT_EQ(FileManager::readText(path("moved/sub/f")), "data");
  EXPECT_FALSE(FileManager::moveItem(path("src"), path("again"), &error));
  EXPECT_EQ(error.code, ENOENT);

  EXPECT_TRUE(FileManager::removeItem(path("moved")));
  EXPECT_FALSE(FileManager::fileExists(path("moved")));
  EXPECT_FALSE(FileManager::removeItem(path("moved"), &error));
  EXPECT_EQ(error, (kit::Error{kit::kFileErrorDomain, ENOENT, error.message, {}}));
}

// A linked file replaces what lay at the target, shares the source's bytes, outlives the
// source's removal and the source's replacement by a rename, and leaves no temporary name.
TEST_F(FileManagerTest, LinkedFileReplacesTheTargetAndOutlivesTheSource) {
  write("src", "image");
  write("target", "old");
  EXPECT_TRUE(FileManager::linkFile(path("src"), path("target")));
  EXPECT_EQ(FileManager::readText(path("target")), "image");
  EXPECT_TRUE(FileManager::linkFile(path("src"), path("target"))) << "linked again";
  EXPECT_TRUE(FileManager::linkFile(path("src"), path("fresh")));
  write("src", "new image");  // replaced by a rename: the links keep the old bytes
  EXPECT_EQ(FileManager::readText(path("fresh")), "image");
  EXPECT_TRUE(FileManager::removeItem(path("src")));
  EXPECT_EQ(FileManager::readText(path("target")), "image");
  EXPECT_EQ(FileManager::contentsOfDirectory(dir.path()),
            (std::vector<std::string>{"fresh", "target"}));

  kit::Error error;
  EXPECT_FALSE(FileManager::linkFile(path("src"), path("other"), &error)) << "source gone";
  EXPECT_EQ(error.code, ENOENT);
  FileManager::createDirectory(path("folder"));
  EXPECT_FALSE(FileManager::linkFile(path("folder"), path("other"))) << "no plain file";
  EXPECT_FALSE(FileManager::linkFile(path("target"), path("missing/other")));
  EXPECT_FALSE(FileManager::fileExists(path("other")));
}

TEST_F(FileManagerTest, ReadsBytesExactly) {
  std::string bytes("\x00\xff\x10 text\n", 9);
  write("bin", bytes);
  auto back = FileManager::readFile(path("bin"));
  ASSERT_TRUE(back);
  EXPECT_EQ(std::string(back->begin(), back->end()), bytes);
  EXPECT_EQ(FileManager::readFile(path("missing")), std::nullopt);
  EXPECT_EQ(FileManager::readText(dir.path()), std::nullopt);  // a folder has no text
  write("empty", "");
  EXPECT_EQ(FileManager::readText(path("empty")), "");
}

// The head of a file: its first bytes, across the reader's 64 KB reads, or all of a shorter one.
TEST_F(FileManagerTest, ReadsTheHeadOfAFile) {
  std::string bytes(200000, '\0');
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = char(i * 7 + i / 251);
  write("big", bytes);
  for (size_t n : {size_t(0), size_t(1), size_t(65536), size_t(100000), size_t(200000)}) {
    auto head = FileManager::readFileHead(path("big"), n);
    ASSERT_TRUE(head);
    EXPECT_EQ(std::string(head->begin(), head->end()), bytes.substr(0, n)) << n;
  }
  EXPECT_EQ(FileManager::readFileHead(path("big"), 1u << 30)->size(), bytes.size());
  EXPECT_EQ(FileManager::readFileHead(path("missing"), 10), std::nullopt);
  EXPECT_EQ(FileManager::readFileHead(dir.path(), 10), std::nullopt);
}

TEST_F(FileManagerTest, AtomicWriteSetsTheModeWhateverTheUmaskAndLeavesNoTemporaryFile) {
  mode_t old = ::umask(0);
  EXPECT_TRUE(FileManager::writeFileAtomically(path("secret"), std::string("token"), 0600));
  ::umask(old);
  EXPECT_EQ(FileManager::permissions(path("secret")), 0600u);
  EXPECT_TRUE(FileManager::writeFileAtomically(path("public"), std::string("x")));
  EXPECT_EQ(FileManager::permissions(path("public")), 0644u);

  // Overwriting replaces the file (and its mode) as a whole.
  EXPECT_TRUE(FileManager::writeFileAtomically(path("public"), std::string("new"), 0600));
  EXPECT_EQ(FileManager::readText(path("public")), "new");
  EXPECT_EQ(FileManager::permissions(path("public")), 0600u);
  EXPECT_EQ(FileManager::contentsOfDirectory(dir.path()),
            (std::vector<std::string>{"public", "secret"}));

  EXPECT_TRUE(FileManager::setPermissions(path("public"), 0640));
  EXPECT_EQ(FileManager::permissions(path("public")), 0640u);
}

// Without its folder a write fails; with Others::Keep, so does one onto anything that is no
// regular file, which stays as it was (nothing kept aside, no temporary file left).
TEST_F(FileManagerTest, AtomicWriteFailsWithoutTheFolderOrOntoWhatItKeeps) {
  kit::Error error;
  EXPECT_FALSE(
      FileManager::writeFileAtomically(path("no/such/file"), std::string("x"), 0644, &error));
  EXPECT_EQ(error.code, ENOENT);
  for (const kit::testing::SpecialFile& special : kit::testing::specialFiles()) {
    SCOPED_TRACE(special.what);
    ASSERT_TRUE(special.put(path("kept")));
    const std::string put = kit::testing::kindAt(path("kept"));
    EXPECT_FALSE(FileManager::writeFileAtomically(path("kept"), std::string("x"), 0644, &error,
                                                  FileManager::Others::Keep));
    EXPECT_EQ(error.code, put.starts_with("folder") ? EISDIR : EINVAL) << error.message;
    EXPECT_EQ(kit::testing::kindAt(path("kept")), put);
    EXPECT_EQ(FileManager::contentsOfDirectory(dir.path()), std::vector<std::string>{"kept"});
  }
}

// Each way of writing a file of the app's own, onto each thing that is no regular file: no
// wait, a regular file written, the thing kept aside as it was.
TEST_F(FileManagerTest, WritersMakeWayForWhatIsNoRegularFile) {
  struct Writer {
    const char* name;
    std::function<bool()> write;
  };
  const std::string file = path("file");
  const Writer writers[] = {
      {"an atomic write", [&] { return FileManager::writeFileAtomically(file, std::string("new")); }},
      {"a write of pieces",
       [&] {
         return FileManager::writeFileAtomically(
             file, [](const FileManager::ChunkWriter& put) { return put("ne") && put("w"); });
       }},
      {"an open to append",
       [&] {
         FileManager::WriteOpening how;
         how.append = true;
         const int fd = FileManager::openForWriting(file, how);
         const bool written = fd >= 0 && ::write(fd, "new", 3) == 3;
         if (fd >= 0) ::close(fd);
         return written;
       }},
      {"a move into place",
       [&] {
         return FileManager::writeFileAtomically(path("from"), std::string("new")) &&
                FileManager::moveFileIntoPlace(path("from"), file);
       }},
      {"a link",
       [&] {
         return FileManager::writeFileAtomically(path("from"), std::string("new")) &&
                FileManager::linkFile(path("from"), file);
       }},
  };
  for (const Writer& writer : writers) {
    SCOPED_TRACE(writer.name);
    kit::testing::checkWritesMakeWay(
        file, [&] { EXPECT_TRUE(writer.write()); },
        [&] { EXPECT_EQ(FileManager::readText(file), "new"); });
    std::filesystem::remove(path("from"));
  }
}

// A file written in place that has another name too (a hard link to someone's file, wherever
// it lies) is no file of the app's own: whichever way it is opened, it is renamed aside, which
// leaves the other name's bytes alone, and a new file is written.
TEST_F(FileManagerTest, AFileWrittenInPlaceWithAnotherNameIsSetAside) {
  struct Opening {
    const char* name;
    FileManager::WriteOpening how;
  };
  const Opening openings[] = {
      {"appended to", {.append = true}},
      {"emptied", {.truncate = true}},
      {"read and written", {.readable = true}},
  };
  for (const Opening& opening : openings) {
    SCOPED_TRACE(opening.name);
    kit_test::TempDir outside;
    outside.write("theirs.txt", "someone's file\n");
    ASSERT_EQ(::link((outside / "theirs.txt").c_str(), path("log").c_str()), 0);
    const int fd = FileManager::openForWriting(path("log"), opening.how);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(::write(fd, "new", 3), 3);
    ::close(fd);
    EXPECT_EQ(FileManager::readText(outside / "theirs.txt"), "someone's file\n");
    EXPECT_EQ(FileManager::readText(path("log")), "new");
    struct stat st {};
    ASSERT_EQ(::stat(path("log").c_str(), &st), 0);
    EXPECT_EQ(st.st_nlink, 1u);
    std::vector<std::string> names = FileManager::contentsOfDirectory(dir.path());
    ASSERT_EQ(names.size(), 2u);
    EXPECT_EQ(names[1].rfind("log.damaged-", 0), 0u) << names[1];
    for (const std::string& name : names) std::filesystem::remove(path(name));
  }
}

// A regular file found where a file is opened for writing is written as it is: appended to, or
// emptied first; a link in the folder's place is refused where the caller asks.
TEST_F(FileManagerTest, OpeningForWritingKeepsARegularFileAndCanRefuseALinkedFolder) {
  write("log", "one\n");
  FileManager::WriteOpening append;
  append.append = true;
  int fd = FileManager::openForWriting(path("log"), append);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(::write(fd, "two\n", 4), 4);
  EXPECT_EQ(::fcntl(fd, F_GETFL) & O_NONBLOCK, 0) << "writes block as a regular file's do";
  ::close(fd);
  EXPECT_EQ(FileManager::readText(path("log")), "one\ntwo\n");

  FileManager::WriteOpening empty;
  empty.truncate = true;
  empty.readable = true;
  fd = FileManager::openForWriting(path("log"), empty);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(::lseek(fd, 0, SEEK_END), 0);
  ::close(fd);

  FileManager::createDirectory(path("real"));
  std::filesystem::create_directory_symlink(path("real"), path("linked"));
  kit::Error error;
  append.refuseLinkedFolder = true;
  EXPECT_EQ(FileManager::openForWriting(path("linked/log"), append, &error), -1);
  EXPECT_TRUE(error.code == ELOOP || error.code == ENOTDIR) << error.message;
  EXPECT_EQ(FileManager::contentsOfDirectory(path("real")), std::vector<std::string>{});
  EXPECT_EQ(FileManager::openForWriting(path("no/such/log"), append, &error), -1);
  EXPECT_EQ(error.code, ENOENT);
}

// A move into place takes a regular file only: a pipe or a link at `from` stays where it is.
TEST_F(FileManagerTest, AMoveIntoPlaceTakesARegularFileOnly) {
  write("target", "old");
  ASSERT_EQ(::mkfifo(path("pipe").c_str(), 0600), 0);  // no writer: opening it would wait
  std::filesystem::create_symlink(path("target"), path("link"));
  for (const char* from : {"pipe", "link", "missing"}) {
    SCOPED_TRACE(from);
    kit::Error error;
    EXPECT_FALSE(FileManager::moveFileIntoPlace(path(from), path("target"), &error));
    EXPECT_EQ(error.code, std::string(from) == "missing" ? ENOENT : EINVAL);
    EXPECT_EQ(FileManager::readText(path("target")), "old");
  }
  EXPECT_EQ(kit::testing::kindAt(path("pipe")), "pipe");
  write("from", "new");
  EXPECT_TRUE(FileManager::moveFileIntoPlace(path("from"), path("target")));
  EXPECT_EQ(FileManager::readText(path("target")), "new");
  EXPECT_FALSE(FileManager::fileExists(path("from")));
}

// A path the user names: a regular file is replaced atomically (through a link, the link
// stays), a device or a pipe (or a link to one) is written into as it is and never replaced; a
// pipe no one reads fails at once, as do a socket, a folder and a link to nothing. (The device
// is reached through a link only: a writer that replaced what it names, run as root, would
// replace the machine's /dev/null.)
TEST_F(FileManagerTest, UserFilesAreWrittenIntoDevicesAndPipesAndNeverReplaced) {
  // Longer than a pipe holds: the write waits for its reader to take it.
  std::string bytes(300 * 1024, 'p');
  bytes.front() = 'A';
  bytes.back() = 'Z';
  write("regular", "old");
  write("target", "old");
  std::filesystem::create_symlink(path("target"), path("link-to-file"));
  std::filesystem::create_symlink("/dev/null", path("link-to-device"));
  std::filesystem::create_symlink(path("nothing"), path("link-to-nothing"));
  std::filesystem::create_directory(path("folder"));
  for (const char* pipe : {"read-pipe", "unread-pipe"})
    ASSERT_EQ(::mkfifo(path(pipe).c_str(), 0600), 0);
  std::filesystem::create_symlink(path("read-pipe"), path("link-to-pipe"));
  for (const kit::testing::SpecialFile& special : kit::testing::specialFiles()) {
    if (std::string(special.what) == "a socket") {
      ASSERT_TRUE(special.put(path("socket")));
    }
  }

  struct Case {
    std::string path;
    int error;             // 0: written
    std::string readBack;  // the file whose bytes are then the written ones
    bool readFromPipe = false;
  };
  const Case cases[] = {
      {path("link-to-device"), 0, ""},
      {path("regular"), 0, path("regular")},
      {path("link-to-file"), 0, path("target")},
      {path("new"), 0, path("new")},
      {path("read-pipe"), 0, "", true},
      {path("link-to-pipe"), 0, "", true},
      {path("unread-pipe"), ENXIO, ""},
      {path("socket"), ENXIO, ""},
      {path("folder"), EISDIR, ""},
      {path("link-to-nothing"), ENOENT, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const std::string before = kit::testing::kindAt(c.path);
    std::string received;
    std::atomic<bool> returned{false};
    std::thread reader;
    if (c.readFromPipe) {
      const int fd = ::open(c.path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
      ASSERT_GE(fd, 0);
      reader = std::thread([fd, &received, &returned] {
        char buffer[65536];
        for (;;) {
          pollfd ready{fd, POLLIN, 0};
          ::poll(&ready, 1, 100);
          const ssize_t n = ::read(fd, buffer, sizeof buffer);
          if (n > 0) received.append(buffer, size_t(n));
          // The end: the writer closed after its bytes, or returned without coming.
          if (n == 0 && (!received.empty() || returned)) break;
          if (n < 0 && returned) break;
        }
        ::close(fd);
      });
    }
    kit::Error error;
    bool written = false;
    kit::testing::PipeReader release;
    EXPECT_TRUE(kit::testing::returnsWhileHeldBack(
        [&] { written = FileManager::writeUserFile(c.path, bytes, 0644, &error); },
        [&] { release.start(c.path); }));
    returned = true;
    if (reader.joinable()) reader.join();
    EXPECT_EQ(written, c.error == 0) << error.message;
    if (c.error) {
      EXPECT_EQ(error.code, c.error) << error.message;
    }
    if (!c.readBack.empty()) {
      EXPECT_EQ(FileManager::readText(c.readBack), bytes);
    }
    if (c.readFromPipe) {
      EXPECT_TRUE(received == bytes) << received.size() << " bytes";
    }
    if (!before.empty()) {
      EXPECT_EQ(kit::testing::kindAt(c.path), before);
    }
  }
  EXPECT_EQ(kit::testing::kindAt("/dev/null"), "device");
  EXPECT_EQ(kit::testing::keptCopiesOf(path("socket")), std::vector<std::string>{});
}

// A reader that keeps taking a little at a time does not hold the writer past one bound for the
// whole write: 30 s (on the clock) after it started, the write ends.
TEST_F(FileManagerTest, AUserFileWriteEndsThirtySecondsAfterItStartedHoweverItsReaderTakesIt) {
  auto clock = std::make_shared<kit::ManualClock>();
  kit::setClock(clock);
  const std::string pipe = path("slow-pipe");
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  const int fd = ::open(pipe.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  std::atomic<bool> returned{false};
  size_t received = 0;
  // Takes 4 kB each time the writer has filled the pipe, and lets 5 s pass on the clock.
  std::thread reader([&] {
    char buffer[4096];
    for (;;) {
      pollfd ready{fd, POLLIN, 0};
      ::poll(&ready, 1, 100);
      const ssize_t n = ::read(fd, buffer, sizeof buffer);
      if (n > 0) {
        received += size_t(n);
        clock->advance(5);
      }
      if (n == 0 && (received > 0 || returned)) break;
      if (n < 0 && returned) break;
    }
    ::close(fd);
  });
  const std::string bytes(4 << 20, 'p');
  kit::Error error;
  const bool written = FileManager::writeUserFile(pipe, bytes, 0644, &error);
  returned = true;
  reader.join();
  kit::setClock(nullptr);
  EXPECT_FALSE(written);
  EXPECT_EQ(error.code, ETIMEDOUT) << error.message;
  EXPECT_LT(received, bytes.size());
}

// Bytes handed over a piece at a time make the same file; a write that is abandoned, or whose
// file cannot take a piece, leaves the old file and no temporary one.
TEST_F(FileManagerTest, AtomicWriteOfPiecesKeepsTheOldFileWhenAbandonedOrRefused) {
  write("file", "old");
  const std::string big(200 * 1024, 'b');
  EXPECT_TRUE(FileManager::writeFileAtomically(
      path("file"),
      [&](const FileManager::ChunkWriter& put) { return put("head,") && put("") && put(big); },
      0600));
  EXPECT_EQ(FileManager::readText(path("file")), "head," + big);
  EXPECT_EQ(FileManager::permissions(path("file")), 0600u);

  kit::Error error;
  EXPECT_FALSE(FileManager::writeFileAtomically(
      path("file"), [](const FileManager::ChunkWriter& put) { return put("partial") && false; },
      0644, &error));
  EXPECT_EQ(error.code, ECANCELED);
  EXPECT_EQ(FileManager::readText(path("file")), "head," + big);

  // A piece the file cannot take (beyond the process's file size limit): the writer says so
  // and the producer stops there.
  struct rlimit oldLimit {};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &oldLimit), 0);
  struct rlimit limit = oldLimit;
  limit.rlim_cur = 1000;
  auto* oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
  int refused = 0;
  const bool written = FileManager::writeFileAtomically(
      path("file"),
      [&](const FileManager::ChunkWriter& put) {
        for (int i = 0; i < 10; ++i)
          if (!put(std::string(400, 'x'))) {
            ++refused;
            return false;
          }
        return true;
      },
      0644, &error);
  ::setrlimit(RLIMIT_FSIZE, &oldLimit);
  std::signal(SIGXFSZ, oldHandler);
  EXPECT_FALSE(written);
  EXPECT_EQ(refused, 1);
  EXPECT_EQ(error.code, EFBIG);
  EXPECT_EQ(FileManager::readText(path("file")), "head," + big);
  EXPECT_EQ(FileManager::contentsOfDirectory(dir.path()),
            (std::vector<std::string>{"file"}));
}

TEST_F(FileManagerTest, ConcurrentWritersLeaveOneWholeFile) {
  std::vector<std::thread> writers;
  for (int w = 0; w < 4; ++w)
    writers.emplace_back([&, w] {
      for (int i = 0; i < 20; ++i)
        FileManager::writeFileAtomically(path("shared"),
                                         std::string(4096, static_cast<char>('a' + w)));
    });
  std::atomic<bool> torn{false};
  std::thread reader([&] {
    for (int i = 0; i < 200; ++i) {
      auto text = FileManager::readText(path("shared"));
      if (text &&
          (text->size() != 4096 || text->find_first_not_of(text->front()) != std::string::npos))
        torn = true;
    }
  });
  for (auto& t : writers) t.join();
  reader.join();
  EXPECT_FALSE(torn);
  EXPECT_EQ(FileManager::contentsOfDirectory(dir.path()), std::vector<std::string>{"shared"});
}

TEST_F(FileManagerTest, ModificationDateCanBeReadAndSet) {
  write("f", "x");
  ASSERT_TRUE(FileManager::setModificationDate(path("f"), 1'600'000'000.5));
  auto date = FileManager::modificationDate(path("f"));
  ASSERT_TRUE(date);
  EXPECT_NEAR(*date, 1'600'000'000.5, 1e-3);
  EXPECT_EQ(FileManager::modificationDate(path("missing")), std::nullopt);
}

// What a reader meets in a damaged home folder instead of a file: none of it may throw, block
// or read something else.
TEST_F(FileManagerTest, ReadingWhatIsNoFileFailsAtOnce) {
  write("f", "text");
  FileManager::createDirectory(path("folder"));
  ASSERT_EQ(::mkfifo(path("pipe").c_str(), 0600), 0);  // no writer: opening it would wait
  struct Case {
    std::string path;
    int code;
  } cases[] = {
      {path("folder"), EISDIR},
      {path("pipe"), EINVAL},
      {path("missing"), ENOENT},
      // A zero byte would end the path early, at "f" or at the folder.
      {path("f") + std::string("\0.png", 5), EINVAL},
      {path("folder") + std::string("/\0", 2), EINVAL},
  };
  for (const Case& c : cases) {
    kit::Error error;
    EXPECT_EQ(FileManager::readFile(c.path, &error), std::nullopt) << c.path;
    EXPECT_EQ(error.code, c.code) << c.path;
  }
  if (::geteuid() != 0) {  // root reads a file of mode 000
    write("closed", "x");
    ASSERT_TRUE(FileManager::setPermissions(path("closed"), 0));
    kit::Error error;
    EXPECT_EQ(FileManager::readFile(path("closed"), &error), std::nullopt);
    EXPECT_EQ(error.code, EACCES);
  }
}

// A bounded read gives a file whole up to its bound and refuses a longer one without reading
// it (a sparse file of a gigabyte, a file whose size says nothing), and never waits on a pipe;
// a link in the file's place is followed or refused as asked.
TEST_F(FileManagerTest, BoundedReadsGiveSmallFilesWholeAndRefuseTheRest) {
  using Links = FileManager::Links;
  constexpr size_t kBound = 100;
  write("fits", std::string(kBound, 'a'));
  write("over", std::string(kBound + 1, 'b'));
  write("empty", "");
  {
    int fd = ::open(path("sparse").c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, off_t{1} << 30), 0);  // a gigabyte that takes no disk
    ::close(fd);
  }
  FileManager::createDirectory(path("folder"));
  ASSERT_EQ(::mkfifo(path("pipe").c_str(), 0600), 0);  // no writer: a blocking open would wait
  std::filesystem::create_symlink(path("fits"), path("link-to-file"));
  std::filesystem::create_symlink("/dev/zero", path("link-to-device"));
  std::filesystem::create_symlink(path("pipe"), path("link-to-pipe"));

  struct Case {
    std::string path;
    Links links;
    int code;  // 0: read whole
    size_t size;
  } cases[] = {
      {path("fits"), Links::Refuse, 0, kBound},
      {path("empty"), Links::Refuse, 0, 0},
      {path("over"), Links::Follow, EFBIG, 0},
      {path("sparse"), Links::Follow, EFBIG, 0},
      // Its size reads 0, its text is longer than the bound: caught by the byte past it.
      {"/proc/self/maps", Links::Follow, EFBIG, 0},
      {path("folder"), Links::Follow, EISDIR, 0},
      {path("pipe"), Links::Follow, EINVAL, 0},
      {path("missing"), Links::Follow, ENOENT, 0},
      {path("link-to-file"), Links::Follow, 0, kBound},
      {path("link-to-file"), Links::Refuse, ELOOP, 0},
      {path("link-to-device"), Links::Follow, EINVAL, 0},
      {path("link-to-device"), Links::Refuse, ELOOP, 0},
      {path("link-to-pipe"), Links::Follow, EINVAL, 0},
      {path("link-to-pipe"), Links::Refuse, ELOOP, 0},
  };
  for (const Case& c : cases) {
    const std::string what = c.path + (c.links == Links::Follow ? " following" : " refusing");
    kit::Error error;
    auto bytes = FileManager::readBoundedFile(c.path, kBound, &error, c.links);
    if (c.code == 0) {
      ASSERT_TRUE(bytes) << what << ": " << error.message;
      EXPECT_EQ(bytes->size(), c.size) << what;
      EXPECT_EQ(FileManager::readBoundedText(c.path, kBound, nullptr, c.links)->size(), c.size);
    } else {
      EXPECT_EQ(bytes, std::nullopt) << what;
      EXPECT_EQ(error.code, c.code) << what;
    }
  }
}

TEST_F(FileManagerTest, PathsWithAZeroByteNameNothing) {
  FileManager::createDirectory(path("folder"));
  write("folder/f", "text");
  const std::string cut = path("folder") + std::string("/\0x", 3);
  kit::Error error;
  EXPECT_FALSE(FileManager::removeItem(cut, &error));
  EXPECT_EQ(error.code, EINVAL);
  EXPECT_FALSE(FileManager::fileExists(cut));
  EXPECT_FALSE(FileManager::writeFileAtomically(cut, std::string("x")));
  EXPECT_FALSE(FileManager::moveItem(cut, path("moved")));
  EXPECT_FALSE(FileManager::copyItem(path("folder/f"), path("g") + std::string("\0", 1)));
  EXPECT_TRUE(FileManager::contentsOfDirectory(cut).empty());
  EXPECT_EQ(FileManager::readText(path("folder/f")), "text");  // nothing was touched
  EXPECT_FALSE(FileManager::fileExists(path("g")));

  for (const std::string& name : {std::string("a"), std::string("a.b"), std::string("...")})
    EXPECT_TRUE(FileManager::isPlainName(name)) << name;
  for (const std::string& name : {std::string(), std::string("."), std::string(".."),
                                  std::string("a/b"), std::string("/"), std::string("a\0", 2)})
    EXPECT_FALSE(FileManager::isPlainName(name)) << name;
}

class FileManagerHomeTest : public kit_test::TempHomeTest {};

// Below the app's home every folder is the app's own: what stands in place of one, the folder
// itself or a parent of it, is kept aside and the folder made, by either maker of folders.
TEST_F(FileManagerHomeTest, FoldersBelowTheHomeAreMadeInPlaceOfWhatIsNoFolder) {
  std::vector<std::string> warnings;
  kit::setLogSink([&](kit::LogLevel level, const std::string& line) {
    if (level == kit::LogLevel::Warn) warnings.push_back(line);
  });
  struct Maker {
    const char* name;
    std::function<bool(const std::string&)> make;
    unsigned mode;  // of the folders it makes, under the umask below
  };
  const Maker makers[] = {
      {"createDirectory", [](const std::string& p) { return FileManager::createDirectory(p); },
       0750},
      {"createDirectoryWithMode",
       [](const std::string& p) { return FileManager::createDirectoryWithMode(p, 0700); }, 0700},
  };
  const mode_t oldMask = ::umask(027);
  const std::string target = home_ / "Library/Caches/store/inner";
  for (const Maker& maker : makers) {
    for (const std::string& where : {home_ / "Library/Caches/store", home_ / "Library"}) {
      SCOPED_TRACE(std::string(maker.name) + " " + where);
      warnings.clear();
      kit::testing::checkFoldersMadeAgain(
          where, [&] { EXPECT_TRUE(maker.make(target)); },
          [&] {
            EXPECT_TRUE(FileManager::isDirectory(target));
            EXPECT_EQ(FileManager::permissions(where), maker.mode);
          });
      ASSERT_EQ(warnings.size(), 4u);
      for (const std::string& warning : warnings)
        EXPECT_NE(warning.find(where + ".damaged-"), std::string::npos) << warning;
    }
  }
  ::umask(oldMask);
  kit::setLogSink(nullptr);
}

// The home itself (a link to a folder elsewhere, say) is the user's, and so is whatever lies
// outside it: used as it is, and something in the way there fails the call.
TEST_F(FileManagerHomeTest, TheHomeAndWhatLiesOutsideItAreUsedAsTheyAre) {
  kit_test::TempDir elsewhere;
  const std::string linkedHome = home_ / "linked";
  std::filesystem::create_directory_symlink(elsewhere.path(), linkedHome);
  kit::AppFolders::setHome(linkedHome);
  EXPECT_TRUE(FileManager::createDirectoryWithMode(linkedHome + "/Library/Caches", 0700));
  EXPECT_TRUE(FileManager::isDirectory(elsewhere / "Library/Caches"));
  EXPECT_EQ(kit::testing::kindAt(linkedHome), "link to " + elsewhere.path());

  const std::string fileHome = home_.write("file-home", "kept");
  kit::AppFolders::setHome(fileHome);
  EXPECT_FALSE(FileManager::createDirectory(fileHome + "/Library"));
  EXPECT_FALSE(FileManager::createDirectoryWithMode(fileHome + "/Library", 0700));
  EXPECT_EQ(kit::testing::kindAt(fileHome), "file");

  const std::string home = home_ / "home";
  kit::AppFolders::setHome(home);
  ASSERT_EQ(::mkfifo((home_ / "pipe").c_str(), 0600), 0);
  for (const std::string& path : {home_ / "pipe/inner", home + "/Library/../../pipe/inner"}) {
    SCOPED_TRACE(path);
    EXPECT_FALSE(FileManager::createDirectory(path));
    EXPECT_FALSE(FileManager::createDirectoryWithMode(path, 0700));
  }
  EXPECT_EQ(kit::testing::kindAt(home_ / "pipe"), "pipe");
  for (const std::string& name : FileManager::contentsOfDirectory(home_.path()))
    EXPECT_EQ(name.find(".damaged-"), std::string::npos) << name;
}

// Makers of one folder at the same moment (workers writing a cache's entries) set aside what
// stood there once, and never the folder that another of them has just made.
TEST_F(FileManagerHomeTest, MakersOfOneFolderAtOnceSetAsideWhatStoodThereOnce) {
  kit::setLogSink([](kit::LogLevel, const std::string&) {});
  const std::string folder = home_ / "Library/Caches/shared";
  ASSERT_TRUE(FileManager::createDirectory(home_ / "Library/Caches"));
  constexpr int kMakers = 6;
  for (int round = 0; round < 40; ++round) {
    SCOPED_TRACE(round);
    for (const std::string& kept : kit::testing::keptCopiesOf(folder))
      std::filesystem::remove_all(kept);
    std::filesystem::remove_all(folder);
    ASSERT_EQ(::mkfifo(folder.c_str(), 0600), 0);
    std::barrier start(kMakers);
    std::atomic<int> made{0};
    std::vector<std::thread> makers;
    for (int i = 0; i < kMakers; ++i)
      makers.emplace_back([&] {
        start.arrive_and_wait();
        if (FileManager::createDirectory(folder + "/inner")) ++made;
      });
    for (std::thread& maker : makers) maker.join();
    EXPECT_EQ(made.load(), kMakers);
    const std::vector<std::string> kept = kit::testing::keptCopiesOf(folder);
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kit::testing::kindAt(kept[0]), "pipe");
  }
  kit::setLogSink(nullptr);
}

TEST_F(FileManagerTest, DamagedFilesAreKeptAsideWithoutReplacingAnEarlierOne) {
  std::vector<std::string> warnings;
  kit::setLogSink([&](kit::LogLevel level, const std::string& line) {
    if (level == kit::LogLevel::Warn) warnings.push_back(line);
  });
  // Three damaged versions in a row (within a second, so with one time stamp): each is kept.
  std::vector<std::string> kept;
  for (const char* bytes : {"first", "second", "third"}) {
    write("store", bytes);
    auto aside = FileManager::keepDamagedFile(path("store"), "test store");
    ASSERT_TRUE(aside);
    kept.push_back(*aside);
    EXPECT_FALSE(FileManager::fileExists(path("store")));
  }
  // A folder standing where the file should be goes aside whole.
  FileManager::createDirectory(path("store"));
  write("store/inner", "x");
  auto folder = FileManager::keepDamagedFile(path("store"), "test store");
  kit::setLogSink(nullptr);
  ASSERT_TRUE(folder);
  EXPECT_EQ(FileManager::readText(*folder + "/inner"), "x");
  EXPECT_EQ(FileManager::keepDamagedFile(path("store"), "test store"), std::nullopt);  // nothing

  const char* expected[] = {"first", "second", "third"};
  for (size_t i = 0; i < kept.size(); ++i) {
    EXPECT_EQ(FileManager::readText(kept[i]), expected[i]) << kept[i];
    EXPECT_EQ(kept[i].rfind(path("store.damaged-"), 0), 0u) << kept[i];
  }
  ASSERT_EQ(warnings.size(), 4u);
  EXPECT_NE(warnings[0].find("test store " + path("store")), std::string::npos) << warnings[0];
  EXPECT_NE(warnings[0].find(kept[0]), std::string::npos) << warnings[0];
}

}  // namespace
