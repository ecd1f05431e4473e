// AppHome: which folders the app takes as its home, what the launch does in one, and that it
// touches nothing in a folder that is not its own.

#include "kit/core/AppHome.h"

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "kit/core/AppFolders.h"
#include "kit/core/FileManager.h"
#include "kit/core/FolderLock.h"
#include "kit/core/Plist.h"
#include "kit/core/Value.h"

#include "CoreTestSupport.h"

namespace {

using kit::AppHome;
using kit::FileManager;
namespace fs = std::filesystem;

// Every path below `top` with what it is (a link with where it leads, a file with its bytes),
// links not followed: two listings are equal only when nothing below was touched.
std::vector<std::string> homeSnapshot(const std::string& top) {
  std::vector<std::string> out;
  std::error_code ec;
  for (fs::recursive_directory_iterator it(top, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().lexically_relative(top).string();
    const fs::file_status st = fs::symlink_status(it->path());
    if (fs::is_symlink(st)) out.push_back(name + " -> " + fs::read_symlink(it->path()).string());
    else if (fs::is_regular_file(st)) out.push_back(name + " = " + FileManager::readText(it->path()).value_or("?"));
    else out.push_back(name + "/");
  }
  std::sort(out.begin(), out.end());
  return out;
}

bool isLinkAt(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

// The downloads' state the app registers as one of its own files, here under a name of the
// test's.
const AppHome::OwnFile kStateFile{"Library/state/table.archive", "DownloadTable"};

// A property list of a dictionary, as the app writes its settings and its archives.
std::string plistOf(kit::Value::Dictionary dictionary) {
  return kit::plistData(kit::Value(std::move(dictionary)), kit::PlistFormat::Binary);
}
std::string settingsPath() { return AppHome::ownFiles().front().path; }

class AppHomeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = kit::AppFolders::homePath();
    AppHome::addOwnFile(kStateFile);
  }
  void TearDown() override { kit::AppFolders::setHome(saved_); }

  kit_test::TempDir dir{"vrv-app-home"};
  std::string saved_;
};

// The launch takes a missing or empty folder, one it marked, or one an earlier build made (no
// mark, only what the app keeps); it refuses every other, a user's own folder above all, and
// then changes nothing in it: no lock file, no mark, its tmp/ and its links as they were.
TEST_F(AppHomeTest, TheLaunchTakesOnlyAHomeOfItsOwn) {
  struct Case {
    const char* name;
    std::function<void(const kit_test::TempDir& root, const std::string& home)> make;
    AppHome::Kind kind;
  };
  auto folder = [](const std::string& path) { fs::create_directories(path); };
  const Case cases[] = {
      {"missing", [](auto&, auto&) {}, AppHome::Kind::Missing},
      {"empty", [&](auto&, auto& home) { folder(home); }, AppHome::Kind::Empty},
      {"a lock file alone", [](auto& root, auto&) { root.write("home/.lock", ""); },
       AppHome::Kind::Empty},
      {"a link to an empty folder",
       [&](auto& root, auto& home) {
         folder(root / "chosen");
         fs::create_symlink(root / "chosen", home);
       },
       AppHome::Kind::Empty},
      {"marked, with the user's files too",
       [](auto& root, auto&) {
         root.write("home/.vrvideo-home", "");
         root.write("home/notes.txt", "user");
         root.write("home/tmp/blob", "left");
       },
       AppHome::Kind::Marked},
      {"an earlier build's",
       [](auto& root, auto&) {
         root.write("home/.lock", "");
         root.write("home/Documents/video.mp4", "video");
         root.write("home/" + settingsPath(), plistOf({{"launches", kit::Value(3)}}));
         root.write("home/Library/Caches/zav.rqvr.jsoncache/reply", "cached");
         root.write("home/tmp/Blob-left", "left");
         root.write("home/tmp/folder/file", "left");
         root.write("home/Library.damaged-20260101T000000Z", "set aside");
       },
       AppHome::Kind::EarlierBuild},
      {"an earlier build's known by its downloads' state, without its lock file",
       [&](auto& root, auto&) {
         root.write("home/Documents/video.mp4", "video");
         root.write("home/" + kStateFile.path, plistOf({{"$class", kit::Value("DownloadTable")}}));
         root.write("home/tmp/Blob-left", "left");
       },
       AppHome::Kind::EarlierBuild},
      // The app's folder names are any phone app's container's (a copy of one on disk, some
      // desktop profiles): without a file only the app writes, in its form, they are another's.
      {"a container's folders with the user's files",
       [](auto& root, auto&) {
         root.write("home/Documents/letter.txt", "user");
         root.write("home/Library/Preferences/com.other.app.plist", plistOf({{"theirs", kit::Value(1)}}));
         root.write("home/tmp/draft.txt", "user");
         root.write("home/PhotoLibrary/photo.jpg", "user");
       },
       AppHome::Kind::Foreign},
      {"a lock file and tmp/",
       [](auto& root, auto&) {
         root.write("home/.lock", "");
         root.write("home/tmp/draft.txt", "user");
       },
       AppHome::Kind::Foreign},
      {"a lock file and a folder of the set-aside name",
       [](auto& root, auto&) {
         root.write("home/.lock", "");
         root.write("home/.tmp-removing/tmp-1/draft.txt", "user");
       },
       AppHome::Kind::Foreign},
      {"the settings' name holding no property list",
       [](auto& root, auto&) {
         root.write("home/.lock", "");
         root.write("home/" + settingsPath(), "user's notes");
         root.write("home/tmp/draft.txt", "user");
       },
       AppHome::Kind::Foreign},
      {"the settings' name holding a list, not a dictionary",
       [](auto& root, auto&) {
         root.write("home/" + settingsPath(),
                    kit::plistData(kit::Value(kit::Value::Array{kit::Value(1)}), kit::PlistFormat::Xml));
         root.write("home/tmp/draft.txt", "user");
       },
       AppHome::Kind::Foreign},
      {"the settings a hard link to the user's file",
       [](auto& root, auto& home) {
         root.write("outside/settings.plist", plistOf({{"theirs", kit::Value(1)}}));
         fs::create_directories(fs::path(home + "/" + settingsPath()).parent_path());
         fs::create_hard_link(root / "outside/settings.plist", home + "/" + settingsPath());
         root.write("home/tmp/draft.txt", "user");
       },
       AppHome::Kind::Foreign},
      {"the settings through a linked folder",
       [](auto& root, auto& home) {
         root.write("outside/Preferences/" + fs::path(settingsPath()).filename().string(),
                    plistOf({{"launches", kit::Value(3)}}));
         fs::create_directories(home + "/Library");
         fs::create_symlink(root / "outside/Preferences", home + "/Library/Preferences");
         root.write("home/tmp/draft.txt", "user");
       },
       AppHome::Kind::Foreign},
      {"an archive of another class at the downloads' state",
       [](auto& root, auto&) {
         root.write("home/" + kStateFile.path, plistOf({{"$class", kit::Value("Other")}}));
         root.write("home/tmp/draft.txt", "user");
       },
       AppHome::Kind::Foreign},
      {"a user's home",
       [](auto& root, auto& home) {
         root.write("home/.bashrc", "user");
         root.write("home/tmp/notes.txt", "user");
         root.write("home/tmp/build/a.o", "user");
         root.write("other-disk/documents/letter.txt", "user");
         fs::create_symlink(root / "other-disk/documents", home + "/Documents");
       },
       AppHome::Kind::Foreign},
      {"an earlier build's shape with Documents a link",
       [](auto& root, auto& home) {
         root.write("home/.lock", "");
         root.write("home/" + settingsPath(), plistOf({{"launches", kit::Value(3)}}));
         root.write("home/tmp/notes.txt", "user");
         root.write("other-disk/documents/letter.txt", "user");
         fs::create_symlink(root / "other-disk/documents", home + "/Documents");
       },
       AppHome::Kind::Foreign},
      {"an earlier build's shape with another file system mounted as Library",
       [](auto& root, auto& home) {
         root.write("home/.lock", "");
         root.write("home/" + settingsPath(), plistOf({{"launches", kit::Value(3)}}));
         root.write("home/Library/theirs.txt", "user");
         root.write("home/tmp/notes.txt", "user");
         struct stat st {};
         ASSERT_EQ(::stat((home + "/Library").c_str(), &st), 0);
         FileManager::setOtherFileSystemForTesting([inode = st.st_ino](uint64_t, uint64_t at) { return at == inode; });
       },
       AppHome::Kind::Foreign},
      {"the app's folder names alone",
       [](auto& root, auto&) { root.write("home/tmp/notes.txt", "user"); },
       AppHome::Kind::Foreign},
      {"a file", [](auto& root, auto&) { root.write("home", "user"); }, AppHome::Kind::Foreign},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    kit_test::TempDir root("vrv-app-home");
    const std::string home = root / "home";
    c.make(root, home);
    struct Reset {
      ~Reset() { FileManager::setOtherFileSystemForTesting({}); }
    } reset;
    const std::vector<std::string> before = homeSnapshot(root.path());
    EXPECT_EQ(AppHome::examine(home).kind, c.kind);
    EXPECT_EQ(homeSnapshot(root.path()), before) << "looking changes nothing";

    kit::FolderLock lock;
    const AppHome::Opening opening = AppHome::open(home, lock);
    if (c.kind == AppHome::Kind::Foreign) {
      EXPECT_EQ(opening.outcome, AppHome::Outcome::NotOwn);
      EXPECT_FALSE(opening.why.empty());
      EXPECT_FALSE(lock.held());
      EXPECT_EQ(homeSnapshot(root.path()), before);
      continue;
    }
    ASSERT_EQ(opening.outcome, AppHome::Outcome::Taken) << opening.why;
    EXPECT_TRUE(opening.why.empty()) << opening.why;
    EXPECT_EQ(AppHome::examine(home).kind, AppHome::Kind::Marked);
    EXPECT_EQ(isLinkAt(home), std::string(c.name) == "a link to an empty folder") << "the home named is used as it is";
    const std::vector<std::string> tmp = FileManager::contentsOfDirectory(home + "/tmp");
    EXPECT_TRUE(tmp.empty()) << tmp.front();
    // What tmp/ held is removed behind; what the home keeps elsewhere stays.
    const FileManager::Removal removal = AppHome::removeSetAside(home);
    EXPECT_TRUE(removal.complete()) << removal.firstKept;
    EXPECT_TRUE(FileManager::contentsOfDirectory(home + "/" + AppHome::kSetAsideName).empty());
    if (c.kind == AppHome::Kind::EarlierBuild) {
      EXPECT_GE(removal.removed, 1u);
      EXPECT_EQ(FileManager::readText(home + "/Documents/video.mp4"), "video");
    }
    if (c.kind == AppHome::Kind::Marked) { EXPECT_EQ(FileManager::readText(home + "/notes.txt"), "user"); }
  }
}

// Runs `check` in a child process with mounts of its own, once `mount` has made them: its
// answer, or nullopt where no mount can be made here.
std::optional<bool> withOwnMounts(const std::function<bool()>& mount, const std::function<bool()>& check) {
  const pid_t child = ::fork();
  if (child < 0) return std::nullopt;
  if (child == 0) {
    if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        !mount())
      ::_exit(77);
    ::_exit(check() ? 0 : 1);
  }
  int status = 0;
  if (::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return false;
  if (WEXITSTATUS(status) == 77) return std::nullopt;
  return WEXITSTATUS(status) == 0;
}

// A home that cannot be written is told as the launch begins, with its reason in plain words,
// and the launch goes on with it as it is: a link to nothing (nothing is made where it leads),
// a read-only file system, a disk with no room left.
TEST_F(AppHomeTest, AHomeThatCannotBeWrittenIsToldWithItsReason) {
  const std::string linked = dir / "linked";
  fs::create_symlink(dir / "gone", linked);
  {
    kit::FolderLock lock;
    const AppHome::Opening opening = AppHome::open(linked, lock);
    EXPECT_EQ(opening.outcome, AppHome::Outcome::Unwritable);
    EXPECT_NE(opening.why.find("a symbolic link to"), std::string::npos) << opening.why;
    EXPECT_NE(opening.why.find("leads to nothing"), std::string::npos) << opening.why;
    EXPECT_FALSE(fs::exists(dir / "gone"));
  }

  struct Case {
    const char* name;
    std::function<bool(const std::string& disk)> make;  // the home at disk/app-home, marked
    const char* told;
  };
  const auto tmpfs = [](const std::string& disk, const char* options) {
    return ::mount("tmpfs", disk.c_str(), "tmpfs", 0, options) == 0 &&
           ::mkdir((disk + "/app-home").c_str(), 0700) == 0 && ::mkdir((disk + "/app-home/tmp").c_str(), 0700) == 0 &&
           FileManager::writeFileAtomically(disk + "/app-home/" + AppHome::kMarkName, std::string("mark"));
  };
  const Case cases[] = {
      {"a read-only file system",
       [&](const std::string& disk) {
         return tmpfs(disk, "size=1m") &&
                ::mount(nullptr, disk.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0;
       },
       "read-only"},
      {"a full disk",
       [&](const std::string& disk) {
         if (!tmpfs(disk, "size=256k")) return false;
         std::FILE* filler = std::fopen((disk + "/filler").c_str(), "w");
         if (!filler) return false;
         const std::string block(4096, 'x');
         while (std::fwrite(block.data(), 1, block.size(), filler) == block.size() && std::fflush(filler) == 0) {
         }
         std::fclose(filler);
         return true;
       },
       "full"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string disk = dir / c.name;
    fs::create_directories(disk);
    const std::optional<bool> told = withOwnMounts([&] { return c.make(disk); }, [&] {
      kit::FolderLock lock;
      const AppHome::Opening opening = AppHome::open(disk + "/app-home", lock);
      if (opening.outcome == AppHome::Outcome::Unwritable && opening.why.find(c.told) != std::string::npos)
        return true;
      std::fprintf(stderr, "outcome %d: %s\n", int(opening.outcome), opening.why.c_str());
      return false;
    });
    if (!told) GTEST_SKIP() << "no mounts here";
    EXPECT_TRUE(*told);
  }
}

// A home named through a link inside the current home (the default one) is the folder the
// user chose: the link is followed, never set aside as one of the home's own folders would be.
TEST_F(AppHomeTest, AHomeNamedByALinkInsideTheDefaultHomeIsThatLinksFolder) {
  const std::string defaultHome = dir / "default";
  fs::create_directories(defaultHome);
  fs::create_directories(dir / "chosen");
  fs::create_symlink(dir / "chosen", defaultHome + "/link");
  kit::AppFolders::setHome(defaultHome);
  kit::FolderLock lock;
  const AppHome::Opening opening = AppHome::open(defaultHome + "/link", lock);
  ASSERT_EQ(opening.outcome, AppHome::Outcome::Taken) << opening.why;
  EXPECT_TRUE(isLinkAt(defaultHome + "/link"));
  EXPECT_EQ(FileManager::contentsOfDirectory(defaultHome), std::vector<std::string>{"link"});
  EXPECT_TRUE(fs::is_regular_file(dir / (std::string("chosen/") + AppHome::kMarkName)));
  EXPECT_TRUE(fs::is_regular_file(dir / "chosen/.lock"));
}

// A second instance on a home in use sets nothing aside: the first one's temporary files stay.
TEST_F(AppHomeTest, ASecondInstanceTouchesNothing) {
  const std::string home = dir / "home";
  kit::FolderLock first;
  ASSERT_EQ(AppHome::open(home, first).outcome, AppHome::Outcome::Taken);
  dir.write("home/tmp/in-use", "first");
  kit::FolderLock second;
  EXPECT_EQ(AppHome::open(home, second).outcome, AppHome::Outcome::HeldElsewhere);
  EXPECT_EQ(FileManager::readText(home + "/tmp/in-use"), "first");
  EXPECT_FALSE(fs::exists(home + "/" + AppHome::kSetAsideName));
}

// What the last launch left in tmp/ goes behind the launch, but never what a link there leads
// to nor what a folder of another file system mounted there holds: those stay, are told, and
// the next launch leaves them too.
TEST_F(AppHomeTest, TheLaunchsRemovalStaysInTheHome) {
  const std::string home = dir / "home";
  dir.write("home/.vrvideo-home", "");
  dir.write("home/tmp/blob", "left");
  dir.write("home/tmp/mnt/theirs.txt", "theirs");
  dir.write("elsewhere/kept.txt", "kept");
  fs::create_symlink(dir / "elsewhere", home + "/tmp/link");
  struct stat mount {};
  ASSERT_EQ(::stat((home + "/tmp/mnt").c_str(), &mount), 0);
  FileManager::setOtherFileSystemForTesting([&](uint64_t, uint64_t inode) { return inode == mount.st_ino; });
  struct Reset {
    ~Reset() { FileManager::setOtherFileSystemForTesting({}); }
  } reset;
  for (int launch = 0; launch < 2; ++launch) {
    SCOPED_TRACE(launch);
    kit::FolderLock lock;
    ASSERT_EQ(AppHome::open(home, lock).outcome, AppHome::Outcome::Taken);
    const FileManager::Removal removal = AppHome::removeSetAside(home);
    EXPECT_EQ(removal.removed, launch == 0 ? 2u : 0u);  // the blob and the link
    EXPECT_EQ(removal.kept, 2u);                         // the mount and the folder holding it
    EXPECT_EQ(removal.code, EXDEV);
  }
  EXPECT_EQ(FileManager::readText(dir / "elsewhere/kept.txt"), "kept");
  std::vector<std::string> left;
  for (const auto& entry : fs::recursive_directory_iterator(home + "/" + AppHome::kSetAsideName))
    if (entry.path().filename() == "theirs.txt") left.push_back(FileManager::readText(entry.path()).value_or(""));
  EXPECT_EQ(left, std::vector<std::string>{"theirs"});
}

// A tmp/ that is another mount is never set aside nor emptied; an earlier build's home with
// such a tmp/ is not taken for the app's.
TEST_F(AppHomeTest, ATemporaryFolderOnAnotherMountIsLeftAsItIs) {
  const std::string home = dir / "home";
  dir.write("theirs/file.txt", "theirs");
  dir.write("home/.lock", "");
  fs::create_directories(home + "/tmp");
  const std::optional<bool> left = kit_test::withBindMount(dir / "theirs", home + "/tmp", [&] {
    const bool refused = AppHome::examine(home).kind == AppHome::Kind::Foreign;
    FileManager::writeFileAtomically(home + "/" + AppHome::kMarkName, std::string("mark"));
    const bool setAside = AppHome::setAsideTemporaryFolder(home);
    return refused && !setAside && FileManager::readText(home + "/tmp/file.txt") == "theirs";
  });
  if (!left) GTEST_SKIP() << "no bind mounts here";
  EXPECT_TRUE(*left);
  EXPECT_EQ(FileManager::readText(dir / "theirs/file.txt"), "theirs");
}


// What a removal a quit stopped left below the home goes into the set-aside folder in one
// rename, where the next launch removes it; nothing outside the home moves, nor the set-aside
// folder itself, nor a folder that holds a mount point (the mount would go with it).
TEST_F(AppHomeTest, WhatAQuitLeftOfARemovalIsSetAsideForTheNextLaunch) {
  const std::string home = dir / "home";
  dir.write("home/.vrvideo-home", "");
  kit::AppFolders::setHome(home);
  struct Case {
    const char* name;
    std::string path;
    bool moves;
  };
  dir.write("home/Library/Caches/pictures/a/b.bin", "picture");
  dir.write("home/Library/Caches/entry.bin", "entry");
  dir.write("outside/kept/file.txt", "theirs");
  fs::create_directories(home + "/" + AppHome::kSetAsideName);
  for (const Case& c : {Case{"a folder", home + "/Library/Caches/pictures", true},
                        Case{"a file", home + "/Library/Caches/entry.bin", true},
                        Case{"missing", home + "/Library/Caches/none", false},
                        Case{"outside the home", dir / "outside/kept", false},
                        Case{"the home itself", home, false},
                        Case{"the set-aside folder", home + "/" + AppHome::kSetAsideName, false}}) {
    SCOPED_TRACE(c.name);
    const std::optional<std::string> moved = AppHome::setAsideForRemoval(c.path);
    EXPECT_EQ(moved.has_value(), c.moves);
    EXPECT_EQ(fs::exists(fs::symlink_status(c.path)), !c.moves && std::string(c.name) != "missing");
    if (moved) { EXPECT_EQ(fs::path(*moved).parent_path(), fs::path(home + "/" + AppHome::kSetAsideName)); }
  }
  EXPECT_EQ(FileManager::readText(dir / "outside/kept/file.txt"), "theirs");
  const FileManager::Removal next = AppHome::removeSetAside(home);
  EXPECT_TRUE(next.complete()) << next.firstKept;
  EXPECT_EQ(next.removed, 4u);  // pictures, a, b.bin and entry.bin
  EXPECT_TRUE(fs::is_empty(home + "/" + AppHome::kSetAsideName));

  // A bind mount below the folder: it stays where it is, mount and all.
  dir.write("theirs/file.txt", "theirs");
  dir.write("home/Library/Caches/held/ours.txt", "ours");
  fs::create_directories(home + "/Library/Caches/held/mnt");
  const std::optional<bool> stayed = kit_test::withBindMount(dir / "theirs", home + "/Library/Caches/held/mnt", [&] {
    return !AppHome::setAsideForRemoval(home + "/Library/Caches/held") &&
           !AppHome::setAsideForRemoval(home + "/Library/Caches/held/mnt") &&
           FileManager::readText(home + "/Library/Caches/held/mnt/file.txt") == "theirs" &&
           fs::is_empty(home + "/" + AppHome::kSetAsideName);
  });
  if (!stayed) GTEST_SKIP() << "no bind mounts here";
  EXPECT_TRUE(*stayed);
}

}  // namespace
