#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <string>

#include "ApiTestSupport.h"
#include "api/transport/NSFileManager+Paths.h"
#include "api/transport/RQPathTool.h"
#include "kit/core/FileManager.h"

namespace {

using kit::FileManager;
using Dir = RQPathTool::SearchPathDirectory;

class RQPathToolTest : public api_test::SandboxTest {
 protected:
  static void writeBytes(const std::string& path, size_t count) {
    std::ofstream(path, std::ios::binary) << std::string(count, 'x');
  }
  static uint64_t entrySize(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
    return static_cast<uint64_t>(st.st_size);
  }
};

TEST_F(RQPathToolTest, PlatformFoldersComeFromTheHome) {
  const std::string library = home_ + "/Library";
  struct Case {
    Dir directory;
    int code;
    std::string path;
  };
  const Case cases[] = {
      {Dir::DocumentDirectory, 9, home_ + "/Documents"},
      {Dir::LibraryDirectory, 5, library},
      {Dir::CachesDirectory, 13, library + "/Caches"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(static_cast<int>(c.directory), c.code);
    EXPECT_EQ(RQPathTool::pathForDirectory(c.directory), c.path);
    EXPECT_EQ(RQPathTool::URLForDirectory(c.directory), "file://" + c.path + "/");
  }
  EXPECT_EQ(RQPathTool::pathForDirectory(static_cast<Dir>(1)), std::nullopt);
  EXPECT_EQ(RQPathTool::URLForDirectory(static_cast<Dir>(99)), std::nullopt);
  EXPECT_EQ(RQPathTool::documentsPath(), home_ + "/Documents");
  EXPECT_EQ(RQPathTool::libraryPath(), library);
  EXPECT_EQ(RQPathTool::cachesPath(), library + "/Caches");
  EXPECT_EQ(RQPathTool::documentsURL(), "file://" + home_ + "/Documents/");

  kit::AppFolders::setHome(root_ / "my home 视频");
  EXPECT_EQ(RQPathTool::libraryURL(),
            "file://" + root_.path() + "/my%20home%20%E8%A7%86%E9%A2%91/Library/");
}

TEST_F(RQPathToolTest, OwnFoldersAreMadeOnDemand) {
  const std::string root = home_ + "/Library/dez.edudizuz";
  EXPECT_FALSE(FileManager::fileExists(root));

  EXPECT_EQ(RQPathTool::cachePath(), root + "/zav.rqcache.archive");
  EXPECT_TRUE(FileManager::isDirectory(root + "/zav.rqcache.archive"));
  EXPECT_FALSE(FileManager::fileExists(root + "/zav.rqvr.data"));

  // The glasses database path makes its folder but never the file.
  EXPECT_EQ(RQPathTool::glassDataPath(), root + "/zav.rqvr.data/glasses.rqvr");
  EXPECT_TRUE(FileManager::isDirectory(root + "/zav.rqvr.data"));
  EXPECT_FALSE(FileManager::fileExists(root + "/zav.rqvr.data/glasses.rqvr"));

  EXPECT_EQ(RQPathTool::videoDownloadCustomDirPath(), "vd");
  EXPECT_EQ(RQPathTool::videoDownloadPath(), home_ + "/Library/vd");
  EXPECT_TRUE(FileManager::isDirectory(home_ + "/Library/vd"));
}

TEST_F(RQPathToolTest, EmptyingTheRootCacheLetsSubFoldersComeBack) {
  std::string data = RQPathTool::dataBasePath();
  std::string archive = RQPathTool::cachePath();
  writeBytes(data + "/glasses.rqvr", 10);

  // What the settings screen does to clear the caches.
  ASSERT_TRUE(NSFileManager_Paths::deleteFileAtPath(RQPathTool::rootCachePath(), true));
  EXPECT_TRUE(FileManager::isDirectory(home_ + "/Library/dez.edudizuz"));
  EXPECT_FALSE(FileManager::fileExists(data));
  EXPECT_FALSE(FileManager::fileExists(archive));

  EXPECT_EQ(RQPathTool::dataBasePath(), data);
  EXPECT_TRUE(FileManager::isDirectory(data));
  EXPECT_FALSE(FileManager::fileExists(data + "/glasses.rqvr"));
  EXPECT_EQ(RQPathTool::cachePath(), archive);
  EXPECT_TRUE(FileManager::isDirectory(archive));
}

TEST_F(RQPathToolTest, DeletingWhatIsNotThereChangesNothing) {
  std::string missing = root_ / "missing/folder";
  EXPECT_FALSE(NSFileManager_Paths::deleteFileAtPath(missing, true));
  EXPECT_FALSE(NSFileManager_Paths::deleteFileAtPath(missing, false));
  EXPECT_FALSE(FileManager::fileExists(missing));
  EXPECT_FALSE(FileManager::fileExists(root_ / "missing"));

  std::string file = root_ / "file.bin";
  writeBytes(file, 3);
  EXPECT_TRUE(NSFileManager_Paths::deleteFileAtPath(file, false));
  EXPECT_FALSE(FileManager::fileExists(file));
}

TEST_F(RQPathToolTest, FolderSizeCountsFilesAndFolderEntriesBelowIt) {
  std::string folder = root_ / "measured";
  EXPECT_EQ(NSFileManager_Paths::fileSizeAtPath(folder), 0u);  // missing
  ASSERT_TRUE(NSFileManager_Paths::createDirAtPath(folder));
  EXPECT_EQ(NSFileManager_Paths::fileSizeAtPath(folder), 0u);  // empty

  ASSERT_TRUE(NSFileManager_Paths::createDirAtPath(folder + "/sub"));
  writeBytes(folder + "/sub/video.bin", 1000);
  EXPECT_EQ(NSFileManager_Paths::fileSizeAtPath(folder), 1000 + entrySize(folder + "/sub"));

  writeBytes(folder + "/top.bin", 24);
  EXPECT_EQ(NSFileManager_Paths::fileSizeAtPath(folder), 1024 + entrySize(folder + "/sub"));
  // A file is not a folder to walk.
  EXPECT_EQ(NSFileManager_Paths::fileSizeAtPath(folder + "/top.bin"), 0u);
}

TEST_F(RQPathToolTest, CreatingFolders) {
  std::string existing = root_ / "existing";
  ASSERT_TRUE(NSFileManager_Paths::createDirAtPath(existing, 0755));
  EXPECT_EQ(FileManager::permissions(existing), 0755u);
  EXPECT_TRUE(NSFileManager_Paths::createDirAtPath(existing));

  std::string file = root_ / "plain-file";
  writeBytes(file, 1);
  EXPECT_FALSE(NSFileManager_Paths::createDirAtPath(file));
  EXPECT_FALSE(NSFileManager_Paths::createDirAtPath(file + "/below"));

  // A mode applies to every folder the call makes, not to the ones that were there.
  std::string deep = existing + "/a/b";
  ASSERT_TRUE(NSFileManager_Paths::createDirAtPath(deep, 0700));
  EXPECT_EQ(FileManager::permissions(existing + "/a"), 0700u);
  EXPECT_EQ(FileManager::permissions(deep), 0700u);
  EXPECT_EQ(FileManager::permissions(existing), 0755u);
}

TEST_F(RQPathToolTest, ChangePathMovesTheItem) {
  std::string from = root_ / "from.bin";
  writeBytes(from, 5);
  EXPECT_TRUE(RQPathTool::changePath(from, root_ / "to.bin"));
  EXPECT_EQ(FileManager::sizeOfItem(root_ / "to.bin"), 5u);
  EXPECT_FALSE(RQPathTool::changePath(from, root_ / "again.bin"));
}

TEST(RQPathToolNames, OnlyPlainNamesPass) {
  for (const char* name : {"12345", "user_7", "广告-3.png", ".hidden", "a..b"})
    EXPECT_TRUE(RQPathTool::isPlainName(name)) << name;
  for (std::string name :
       {std::string(""), std::string("."), std::string(".."), std::string("../etc"),
        std::string("a/b"), std::string("/"), std::string("7\0x", 3)})
    EXPECT_FALSE(RQPathTool::isPlainName(name)) << name;
}

}  // namespace
