#include "api/transport/RQCache.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <memory>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "ApiTestSupport.h"
#include "api/transport/PXMServerModel.h"
#include "api/transport/RQPathTool.h"
#include "kit/core/AppFolders.h"
#include "kit/core/Clock.h"
#include "kit/core/Dispatch.h"
#include "kit/core/FileManager.h"
#include "kit/core/RunLoop.h"
#include "kit/crypto/Md5.h"

namespace {

using kit::FileManager;
using kit::RunLoop;

std::shared_ptr<PXMServerModel> envelope(int64_t status, const std::string& desc,
                                         const nlohmann::json& content) {
  auto model = std::make_shared<PXMServerModel>();
  model->setStatus(status);
  model->setStatus_desc(desc);
  model->setContent(content);
  return model;
}

// A temporary home, a manual clock and a fresh shared response cache for each test.
class RQCacheTest : public api_test::SandboxTest {
 protected:
  void SetUp() override {
    SandboxTest::SetUp();
    clock_ = std::make_shared<kit::ManualClock>(1000.0);
    kit::setClock(clock_);
    RQCache::resetShareCache();
  }
  void TearDown() override {
    RQCache::resetShareCache();
    kit::setClock(nullptr);
    RunLoop::main().reset();
    SandboxTest::TearDown();
  }

  // Moves the clock in 5 s steps; each step lets the trim timers fire and their work finish.
  void advance(double seconds) {
    for (double moved = 0; moved < seconds - 1e-9; moved += 5) {
      clock_->advance(5);
      RunLoop::main().drain();
      settle();
    }
  }
  static void settle() {
    std::atomic<bool> done{false};
    RQCache::shareCache().containsObjectForKey("-", [&](const std::string&, bool) {
      done = true;
      kit::dispatchMain([] {});  // wakes the main loop at once
    });
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return done.load(); }));
  }

  std::shared_ptr<kit::ManualClock> clock_;
};

TEST_F(RQCacheTest, ShareCacheIsOneCacheInTheCachesFolder) {
  RQCache* seen[4] = {};
  std::vector<std::thread> threads;
  for (auto& slot : seen) threads.emplace_back([&slot] { slot = &RQCache::shareCache(); });
  for (auto& t : threads) t.join();
  RQCache& cache = RQCache::shareCache();
  for (auto* other : seen) EXPECT_EQ(other, &cache);

  EXPECT_EQ(cache.name(), "zav.rqvr.jsoncache");
  EXPECT_EQ(cache.folder(), kit::AppFolders::caches() + "/zav.rqvr.jsoncache");
  EXPECT_EQ(cache.config().memoryAgeLimit, 60);
  EXPECT_EQ(cache.config().memoryTrimInterval, 10);
  EXPECT_EQ(cache.config().diskAgeLimit, 300);
  EXPECT_EQ(cache.config().diskTrimInterval, 10);
}

// Two replies, one read again at 50 and 100 seconds, one never: each leaves memory and then the
// disk once it has gone unused past the age limits, on the shared cache's own timers.
TEST_F(RQCacheTest, RepliesAgeFromTheirLastUse) {
  auto read = envelope(1, "ok", nlohmann::json::array({{{"id", 7}}}));
  auto& cache = RQCache::shareCache();
  cache.setObject("read", read, PXMServerModel::kClassName);
  cache.setObject("unread", envelope(1, "ok", nlohmann::json::array()), PXMServerModel::kClassName);

  struct Step {
    double at;  // seconds since the writes
    bool readNow;
    size_t inMemory;
    bool unreadOnDisk;
  };
  const Step steps[] = {
      {50, true, 2, true},  {60, false, 2, true},  {70, false, 1, true},
      {100, true, 1, true}, {300, false, 0, true}, {310, false, 0, false},
  };
  double now = 0;
  for (const auto& step : steps) {
    SCOPED_TRACE(step.at);
    advance(step.at - now);
    now = step.at;
    if (step.readNow) {
      EXPECT_EQ(cache.objectForKey("read"), read) << "a memory hit";
    }
    EXPECT_EQ(cache.memoryTotalCount(), step.inMemory);
    EXPECT_EQ(cache.containsObjectForKey("unread"), step.unreadOnDisk);
  }
}

TEST_F(RQCacheTest, DiskEntriesOutliveARestartUntilTheirAgeRunsOut) {
  auto reply = envelope(1, "成功", nlohmann::json::array({{{"title", "星空"}, {"id", 12}}}));
  RQCache::shareCache().setObject("early", reply, PXMServerModel::kClassName);
  advance(100);
  RQCache::shareCache().setObject("late", reply, PXMServerModel::kClassName);

  RQCache::resetShareCache();  // the app ends...
  clock_->advance(205);        // ...and starts again 305 s after the first write
  auto& restarted = RQCache::shareCache();
  RunLoop::main().drain();
  EXPECT_EQ(restarted.memoryTotalCount(), 0u);
  EXPECT_TRUE(restarted.containsObjectForKey("early"));

  advance(10);  // the first trim
  EXPECT_FALSE(restarted.containsObjectForKey("early"));
  auto back = restarted.objectForKey<PXMServerModel>("late");
  ASSERT_NE(back, nullptr);
  EXPECT_NE(back, reply);
  EXPECT_EQ(back->status(), 1);
  EXPECT_EQ(back->status_desc(), "成功");
  ASSERT_NE(back->content(), nullptr);
  EXPECT_EQ(*back->content(), *reply->content());
}

// Archive store

class RQCacheArchiveTest : public RQCacheTest {
 protected:
  static std::string fileOf(const std::string& name, const std::string& subPath = "") {
    return RQPathTool::cachePath() + (subPath.empty() ? "" : "/" + subPath) + "/" +
           kit::crypto::md5Hex(name);
  }
};

TEST_F(RQCacheArchiveTest, WritesReplacesReadsAndDeletesByName) {
  EXPECT_EQ(RQCache::unarchiveObjectWithName("never"), std::nullopt);
  EXPECT_EQ(RQCache::unarchiveObjectWithName<PXMServerModel>("never"), nullptr);

  EXPECT_TRUE(RQCache::archiveObject(envelope(1, "first", {}).get(), PXMServerModel::kClassName,
                                     "favourites"));
  EXPECT_TRUE(RQCache::archiveObject(envelope(2, "second", {}).get(), PXMServerModel::kClassName,
                                     "favourites"));
  EXPECT_EQ(FileManager::contentsOfDirectory(RQPathTool::cachePath()),
            std::vector<std::string>{kit::crypto::md5Hex("favourites")});
  auto coder = RQCache::unarchiveObjectWithName("favourites");
  ASSERT_TRUE(coder);
  EXPECT_EQ(coder->className(), PXMServerModel::kClassName);
  auto model = RQCache::unarchiveObjectWithName<PXMServerModel>("favourites");
  ASSERT_NE(model, nullptr);
  EXPECT_EQ(model->status_desc(), "second");

  // A null object deletes, and says whether there was something to delete.
  EXPECT_TRUE(RQCache::archiveObject(nullptr, PXMServerModel::kClassName, "favourites"));
  EXPECT_FALSE(FileManager::fileExists(fileOf("favourites")));
  EXPECT_FALSE(RQCache::archiveObject(nullptr, PXMServerModel::kClassName, "favourites"));
  EXPECT_EQ(RQCache::unarchiveObjectWithName("favourites"), std::nullopt);

  EXPECT_TRUE(RQCache::archiveObject(model.get(), PXMServerModel::kClassName, "history"));
  EXPECT_TRUE(RQCache::delArchiveWithName("history"));
  EXPECT_FALSE(RQCache::delArchiveWithName("history"));

  ASSERT_TRUE(FileManager::writeFileAtomically(fileOf("broken"), std::string("not a plist")));
  EXPECT_EQ(RQCache::unarchiveObjectWithName("broken"), std::nullopt);
}

// The cached replies and the user's mirrored lists are for the user alone, whatever the umask:
// the home is made 0700 and the files in it 0600.
TEST_F(RQCacheArchiveTest, HomeRepliesAndMirroredListsAreTheUsersAlone) {
  const mode_t oldMask = ::umask(0);
  kit::AppFolders::setHome(home_);
  ASSERT_FALSE(FileManager::fileExists(home_));
  RQCache::shareCache().setObject("reply", envelope(1, "ok", {}), PXMServerModel::kClassName);
  settle();  // the disk write is done
  const std::vector<std::shared_ptr<PXMServerModel>> list = {envelope(1, "a", {})};
  EXPECT_TRUE(RQCache::archiveObjects(list, PXMServerModel::kClassName, "10086", "favourites"));
  EXPECT_TRUE(RQCache::archiveValue(kit::Value("v"), std::nullopt, "history"));
  ::umask(oldMask);

  EXPECT_EQ(FileManager::permissions(home_), 0700u);
  const std::string replies = RQCache::shareCache().folder();
  const auto cached = FileManager::contentsOfDirectory(replies);
  ASSERT_EQ(cached.size(), 1u);
  for (const std::string& file :
       {replies + "/" + cached[0], fileOf("favourites", "10086"), fileOf("history")})
    EXPECT_EQ(FileManager::permissions(file), 0600u) << file;
}

TEST_F(RQCacheArchiveTest, FileNameIsTheLowercaseMd5OfTheName) {
  for (const std::string name : {"播放记录", "favourites", ""}) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(RQCache::archiveValue(kit::Value("v"), std::nullopt, name));
    std::string file = kit::crypto::md5Hex(name);
    EXPECT_EQ(file.size(), 32u);
    EXPECT_EQ(file.find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_TRUE(FileManager::fileExists(RQPathTool::cachePath() + "/" + file));
  }
}

TEST_F(RQCacheArchiveTest, SubPathsListsAndValues) {
  const std::string user = "10086";
  std::vector<std::shared_ptr<PXMServerModel>> list = {envelope(1, "a", {}), nullptr,
                                                       envelope(1, "b", {})};
  ASSERT_TRUE(RQCache::archiveObjects(list, PXMServerModel::kClassName, user, "favourites"));
  EXPECT_TRUE(FileManager::fileExists(fileOf("favourites", user)));
  EXPECT_EQ(RQCache::unarchiveObjectsWithName<PXMServerModel>("favourites"), std::nullopt);

  auto back = RQCache::unarchiveObjectsWithName<PXMServerModel>("favourites", user);
  ASSERT_TRUE(back);
  ASSERT_EQ(back->size(), 2u);
  EXPECT_EQ((*back)[0]->status_desc(), "a");
  EXPECT_EQ((*back)[1]->status_desc(), "b");
  EXPECT_EQ(RQCache::unarchiveObjectsWithName<PXMServerModel>("favourites", "other"), std::nullopt);

  std::vector<std::shared_ptr<PXMServerModel>> empty;
  ASSERT_TRUE(RQCache::archiveObjects(empty, PXMServerModel::kClassName, user, "history"));
  auto none = RQCache::unarchiveObjectsWithName<PXMServerModel>("history", user);
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->empty());  // an empty list is not a missing one

  ASSERT_TRUE(RQCache::archiveValue(kit::Value("123.5"), ".video_playtime", "movie.mp4"));
  EXPECT_EQ(RQCache::unarchiveValueWithName("movie.mp4", ".video_playtime"), kit::Value("123.5"));
  EXPECT_EQ(RQCache::unarchiveValueWithName("movie.mp4"), std::nullopt);
  EXPECT_EQ(RQCache::unarchiveValueWithName("favourites", user), std::nullopt);  // a list

  EXPECT_TRUE(RQCache::delArchiveWithName("favourites", user));
  EXPECT_FALSE(RQCache::delArchiveWithName("favourites", user));
  EXPECT_TRUE(FileManager::isDirectory(RQPathTool::cachePath() + "/" + user));

  // A sub-path that climbs out of the store is refused.
  EXPECT_FALSE(RQCache::archiveValue(kit::Value("x"), "../escape", "n"));
  EXPECT_FALSE(RQCache::archiveValue(kit::Value("x"), "a/../../escape", "n"));
  EXPECT_FALSE(
      FileManager::fileExists(kit::AppFolders::library() + "/" + kRQRootCacheDirName + "/escape"));
  EXPECT_EQ(RQCache::unarchiveValueWithName("n", "../escape"), std::nullopt);
  EXPECT_FALSE(RQCache::delArchiveWithName("n", "../escape"));
}

// The birth time where the file system keeps one, else the modification time.
double creationTime(const std::string& path) {
  struct statx stx {};
  if (::statx(AT_FDCWD, path.c_str(), 0, STATX_BTIME | STATX_MTIME, &stx) != 0) return -1;
  const auto& t = (stx.stx_mask & STATX_BTIME) ? stx.stx_btime : stx.stx_mtime;
  return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// File systems stamp creation with a coarse clock: waits until an item made now is dated
// after `path`, so that the next items are strictly younger. Bounded by a real second.
void waitForLaterCreationDates(const std::string& folder, const std::string& path) {
  std::string probe = folder + "/.probe";
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);
  for (;;) {
    FileManager::writeFileAtomically(probe, std::string("p"));
    bool later = creationTime(probe) > creationTime(path);
    FileManager::removeItem(probe);
    if (later || std::chrono::steady_clock::now() > deadline) return;
  }
}

TEST_F(RQCacheArchiveTest, CrowdedFolderLosesItsOldestArchiveBeforeAWrite) {
  struct Case {
    const char* what;
    int shortFolders;   // sub-folders with short names, made first (the oldest entries)
    bool sixteenFirst;  // then a file with a 16-character name
    int archives;       // then archives (32-character names), the first one strictly oldest
    bool expectEviction;
    bool userFolderFirst = false;  // before everything, a sub-folder with a 32-character name
  };
  const Case cases[] = {
      {"51 archives", 0, false, 51, true},
      {"50 archives", 0, false, 50, false},
      {"60 short-named folders", 60, false, 0, false},
      {"folders are kept, the 16-character file goes", 2, true, 48, true},
      {"a folder named like an archive is kept, the oldest archive goes", 0, false, 50, true, true},
  };
  int run = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string sub = "crowd" + std::to_string(run++);
    const std::string folder = RQPathTool::cachePath() + "/" + sub;
    ASSERT_TRUE(FileManager::createDirectory(folder));
    std::string oldest;
    if (c.userFolderFirst) {
      const std::string userFolder = folder + "/0123456789abcdef0123456789abcdef";
      ASSERT_TRUE(FileManager::createDirectory(userFolder));
      waitForLaterCreationDates(folder, userFolder);
    }
    for (int i = 0; i < c.shortFolders; ++i)
      ASSERT_TRUE(FileManager::createDirectory(folder + "/u" + std::to_string(i)));
    if (c.sixteenFirst) {
      oldest = folder + "/0123456789abcdef";
      ASSERT_TRUE(FileManager::writeFileAtomically(oldest, std::string("old")));
      waitForLaterCreationDates(folder, oldest);
    }
    for (int i = 0; i < c.archives; ++i) {
      ASSERT_TRUE(RQCache::archiveValue(kit::Value(i), sub, "n" + std::to_string(i)));
      if (i == 0 && oldest.empty()) {
        oldest = fileOf("n0", sub);
        waitForLaterCreationDates(folder, oldest);
      }
    }
    auto before = FileManager::contentsOfDirectory(folder);

    ASSERT_TRUE(RQCache::archiveValue(kit::Value("new"), sub, "the new one"));

    auto after = FileManager::contentsOfDirectory(folder);
    std::set<std::string> expected(before.begin(), before.end());
    expected.insert(kit::crypto::md5Hex("the new one"));
    if (c.expectEviction) expected.erase(oldest.substr(folder.size() + 1));
    EXPECT_EQ(std::set<std::string>(after.begin(), after.end()), expected);
  }
}

}  // namespace
