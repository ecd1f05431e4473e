#include "shell/PXMLaunchManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "api/transport/RQPathTool.h"
#include "kit/core/AppFolders.h"
#include "kit/core/FileManager.h"
#include "kit/core/Launch.h"
#include "kit/core/RunLoop.h"
#include "kit/core/UserDefaults.h"
#include "kit/testing/Barriers.h"
#include "kit/testing/ScriptedHttpServer.h"
#include "kit/testing/TempDir.h"
#include "tests/app/shell/ShellFakes.h"

namespace {

using shelltest::InstalledFakes;

nlohmann::json ad(const std::string& id, const std::string& percent,
                  const std::string& updateTime = "1", std::string image = "") {
  if (image.empty()) image = id;
  return {{"id", id},
          {"browser_type", "1"},
          {"title", "ad " + id},
          {"img", "http://127.0.0.1/" + image + ".png"},
          {"url", "http://127.0.0.1/page"},
          {"click", "1"},
          {"percent", percent},
          {"update_time", updateTime}};
}

class PXMLaunchManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    kit::AppFolders::setHome(home_.path());
    kit::UserDefaults::resetAll();
    PXMLaunchManager::resetForTesting();
  }
  void TearDown() override {
    PXMLaunchManager::resetForTesting();
    kit::AppFolders::setHome("");
  }

  // Refreshes from a server list answered by the fake facade and waits for the worker.
  void refresh(const nlohmann::json& list) {
    fakes_.services->adReply = list;
    std::atomic<bool> done{false};
    PXMLaunchManager::defaultManager().loadAdImageFromService([&] { done = true; });
    ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return done.load(); }, 10));
    fakes_.services->adReply.reset();
  }
  static PXMLaunchManager::ImageLimits byteLimit(int64_t bytes) {
    PXMLaunchManager::ImageLimits limits;
    limits.maxBytes = bytes;
    return limits;
  }
  // A new launch: the manager reads what the last refresh archived.
  void relaunch() { PXMLaunchManager::resetForTesting(); }

  std::string imagePath(const std::string& id) {
    PXMAdResourceModel model;
    model.setID(id);
    return *PXMLaunchManager::getImagePath(&model);
  }
  void writeImage(const std::string& id) {
    kit::FileManager::writeFileAtomically(imagePath(id), std::string("png"));
  }
  bool hasImage(const std::string& id) { return kit::FileManager::fileExists(imagePath(id)); }
  int downloadsOf(const std::string& id) {
    return fakes_.log->count("requestAdLaunchImage http://127.0.0.1/" + id + ".png");
  }

  kit::testing::TempDir home_;
  InstalledFakes fakes_;
};

// The pick by weights: windows in list order, nothing beyond the percents' sum, no window past
// 10000, a non-number is 0.
TEST_F(PXMLaunchManagerTest, PickFollowsTheWeightWindows) {
  struct Case {
    std::vector<std::string> percents;
    uint32_t r;
    int64_t expected;
  };
  const Case cases[] = {
      {{"30", "50"}, 0, 0},
      {{"30", "50"}, 2999, 0},
      {{"30", "50"}, 3000, 1},
      {{"30", "50"}, 7999, 1},
      {{"30", "50"}, 8000, -1},
      {{"30", "50"}, 9999, -1},
      {{"60", "60"}, 0, 0},
      {{"60", "60"}, 5999, 0},
      {{"60", "60"}, 6000, -1},
      {{"60", "60"}, 9999, -1},
      {{"150"}, 0, 0},
      {{"150"}, 9999, 0},
      {{"100"}, 5000, 0},
      {{"abc"}, 0, -1},
      {{"abc"}, 9999, -1},
      {{"abc", "100"}, 0, 1},
      {{"12.5", "87.5"}, 1249, 0},
      {{"12.5", "87.5"}, 1250, 1},
      {{}, 0, -1},
  };
  for (const Case& c : cases) {
    PXMLaunchManager::List list;
    for (const auto& percent : c.percents)
      list.push_back(PXMAdResourceModel::fromJson(ad("1", percent)));
    EXPECT_EQ(PXMLaunchManager::getScaleIndex(PXMLaunchManager::analysisAdSource(list), c.r),
              c.expected)
        << ::testing::PrintToString(c.percents) << " r=" << c.r;
  }
}

// The choice reads the list archived by an earlier launch and shows a record only with its
// image on disk; a record whose id is no plain name is never shown.
TEST_F(PXMLaunchManagerTest, ChoiceNeedsAnArchivedRecordWithItsImage) {
  auto choose = [&](uint32_t r) {
    PXMLaunchManager::setRandomSource([r] { return r; });
    std::string picked = "none";
    PXMLaunchManager::defaultManager().isExistAdViewInLocal(
        [&](std::shared_ptr<PXMAdResourceModel> model) { picked = model->ID().value_or("?"); },
        [&] { picked = "none"; });
    return picked;
  };
  EXPECT_EQ(choose(0), "none");  // nothing archived
  EXPECT_EQ(PXMLaunchManager::defaultManager().localAdArray(), std::nullopt);

  refresh(nlohmann::json::array({ad("51", "30"), ad("../52", "30"), ad("53", "40")}));
  EXPECT_EQ(choose(0), "none") << "the refreshed list waits for the next launch";
  relaunch();
  ASSERT_TRUE(PXMLaunchManager::defaultManager().localAdArray());
  EXPECT_EQ(PXMLaunchManager::defaultManager().localAdArray()->size(), 3u);
  EXPECT_EQ(choose(100), "none") << "no image downloaded (the fake writes none)";
  writeImage("51");
  writeImage("53");
  EXPECT_EQ(choose(100), "51");
  EXPECT_EQ(PXMLaunchManager::defaultManager().index(), 0);
  EXPECT_EQ(choose(3100), "none") << "the record named ../52";
  EXPECT_EQ(PXMLaunchManager::defaultManager().index(), 1);
  EXPECT_EQ(choose(9999), "53");
}

// A launch may read the archive ahead on a warm-up: the first manager takes that list, and
// reads the archive itself when no warm-up has run (it never waits for one that has not
// started).
TEST_F(PXMLaunchManagerTest, LaunchReadsTheArchiveAhead) {
  refresh(nlohmann::json::array({ad("61", "50"), ad("62", "50")}));
  const std::string archive = PXMLaunchManager::getArchiverPath();
  auto count = [] {
    const auto& list = PXMLaunchManager::defaultManager().localAdArray();
    return list ? static_cast<int>(list->size()) : -1;
  };

  relaunch();
  PXMLaunchManager::readArchiveDuringLaunch();
  kit::startLaunchWarmUps();
  kit::joinLaunchWarmUps();
  const std::string kept = archive + ".kept";
  ASSERT_TRUE(kit::FileManager::moveItem(archive, kept));
  EXPECT_EQ(count(), 2) << "the list read by the warm-up, before the archive went";

  relaunch();
  PXMLaunchManager::readArchiveDuringLaunch();
  EXPECT_EQ(count(), -1) << "no warm-up started: the manager read the (missing) archive itself";
  ASSERT_TRUE(kit::FileManager::moveItem(kept, archive));
  kit::startLaunchWarmUps();
  kit::joinLaunchWarmUps();
  EXPECT_EQ(count(), -1) << "a late warm-up changes nothing";

  relaunch();
  EXPECT_EQ(count(), 2) << "a launch without a read ahead reads the archive";
}

// A first refresh downloads every plain-named image; later ones remove dropped images, replace
// changed ones and leave unchanged ones with their files alone.
TEST_F(PXMLaunchManagerTest, RefreshKeepsTheImagesInStepWithTheList) {
  refresh(nlohmann::json::array({ad("51", "30"), ad("52", "30"), ad("53", "30"), ad("a/b", "10")}));
  EXPECT_EQ(downloadsOf("51") + downloadsOf("52") + downloadsOf("53"), 3);
  EXPECT_EQ(downloadsOf("a/b"), 0);
  for (const auto& path : fakes_.services->downloadPaths())
    EXPECT_EQ(path.rfind(kit::AppFolders::home(), 0), 0u) << path;

  relaunch();
  for (const char* id : {"51", "52", "53", "54"}) writeImage(id);
  fakes_.log->clear();
  // 51 unchanged, 52 with a new stamp, 53 dropped, 54 new (its stray file replaced).
  refresh(nlohmann::json::array({ad("51", "30"), ad("52", "30", "2"), ad("54", "40")}));
  EXPECT_TRUE(hasImage("51"));
  EXPECT_EQ(downloadsOf("51"), 0);
  EXPECT_FALSE(hasImage("52"));
  EXPECT_EQ(downloadsOf("52"), 1);
  EXPECT_FALSE(hasImage("53"));
  EXPECT_EQ(downloadsOf("53"), 0);
  EXPECT_FALSE(hasImage("54"));
  EXPECT_EQ(downloadsOf("54"), 1);
  // The list in memory stays the one of the launch.
  EXPECT_EQ(PXMLaunchManager::defaultManager().localAdArray()->size(), 4u);

  // An unchanged record whose file went missing is fetched again.
  relaunch();
  kit::FileManager::removeItem(imagePath("51"));
  fakes_.log->clear();
  refresh(nlohmann::json::array({ad("51", "30"), ad("52", "30", "2"), ad("54", "40")}));
  EXPECT_EQ(downloadsOf("51"), 1);
}

// Records are matched by the integer values of their `ID` and `update_time` texts, so
// differently written numbers, non-numbers (0) and repeated IDs follow that rule.
TEST_F(PXMLaunchManagerTest, RefreshMatchesRecordsByIntegerValues) {
  struct Record {
    const char* id;
    const char* updateTime;
  };
  struct Case {
    const char* name;
    std::vector<Record> old;
    std::vector<Record> fresh;
    std::vector<std::string> kept;        // image files still there (all were written)
    std::vector<std::string> downloaded;  // images requested
  } cases[] = {
      {"a leading zero is the same ID", {{"051", "1"}}, {{"51", "1"}}, {"051", "51"}, {}},
      {"a leading zero is the same time", {{"51", "01"}}, {{"51", "1"}}, {"51"}, {}},
      {"digits then text", {{"7x", "3"}}, {{"7", "3x"}}, {"7x", "7"}, {}},
      {"non-numbers are all ID 0", {{"ab", "1"}, {"cd", "2"}}, {{"ef", "3"}},
       {"ab", "cd"}, {"ef"}},
      {"a dropped ID goes", {{"8", "1"}, {"9", "1"}}, {{"9", "1"}}, {"9"}, {}},
      {"any old record of a repeated ID may match", {{"5", "1"}, {"5", "2"}}, {{"5", "2"}},
       {"5"}, {}},
      {"a new time replaces the image", {{"5", "1"}, {"6", "1"}}, {{"5", "2"}, {"6", "1"}},
       {"6"}, {"5"}},
      {"an empty new list drops everything", {{"3", "1"}, {"4", "1"}}, {}, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto json = [](const std::vector<Record>& records) {
      auto list = nlohmann::json::array();
      for (const Record& r : records) list.push_back(ad(r.id, "10", r.updateTime));
      return list;
    };
    kit::FileManager::removeItem(RQPathTool::dataBasePath() + "/" + PXMLaunchManager::kFolderName);
    relaunch();
    refresh(json(c.old));
    relaunch();
    std::vector<std::string> all;
    for (const auto* list : {&c.old, &c.fresh}) {
      for (const Record& r : *list) all.push_back(r.id);
    }
    for (const std::string& id : all) writeImage(id);
    fakes_.log->clear();
    refresh(json(c.fresh));
    for (const std::string& id : all) {
      const bool kept = std::find(c.kept.begin(), c.kept.end(), id) != c.kept.end();
      EXPECT_EQ(hasImage(id), kept) << id;
      const bool downloaded =
          std::find(c.downloaded.begin(), c.downloaded.end(), id) != c.downloaded.end();
      EXPECT_EQ(downloadsOf(id), downloaded ? 1 : 0) << id;
    }
  }
}

// Records announcing one image address share one download; each still gets its own file with
// the image's bytes, on the first refresh as on a later one.
TEST_F(PXMLaunchManagerTest, RecordsWithOneImageShareItsDownload) {
  fakes_.services->adImageBytes = "shared png";
  auto list = nlohmann::json::array();
  for (int id = 1; id <= 5; ++id) list.push_back(ad(std::to_string(id), "10", "1", "same"));
  list.push_back(ad("6", "10", "1"));
  list.push_back(ad("a/b", "10", "1", "same"));  // no plain name: neither downloaded nor linked
  auto allWritten = [&] {
    for (int id = 1; id <= 6; ++id)
      if (kit::FileManager::readText(imagePath(std::to_string(id))) !=
          fakes_.services->adImageBytes)
        return false;
    return true;
  };
  refresh(list);
  EXPECT_EQ(downloadsOf("same"), 1);
  EXPECT_EQ(downloadsOf("6"), 1);
  EXPECT_TRUE(kit::RunLoop::main().runUntil(allWritten, 10));

  // A later list: 1 changed, 2 lost its file; 3 to 5 are left alone.
  relaunch();
  kit::FileManager::removeItem(imagePath("2"));
  fakes_.log->clear();
  fakes_.services->adImageBytes = "new png";
  list[0] = ad("1", "10", "2", "same");
  refresh(list);
  EXPECT_EQ(downloadsOf("same"), 1);
  EXPECT_EQ(downloadsOf("6"), 0);
  EXPECT_TRUE(kit::RunLoop::main().runUntil(
      [&] { return kit::FileManager::readText(imagePath("2")) == "new png"; }, 10));
  EXPECT_EQ(kit::FileManager::readText(imagePath("1")), "new png");
  EXPECT_EQ(kit::FileManager::readText(imagePath("3")), "shared png");
}

// The archive is written only when the list differs from what it holds (a long list takes a
// while to write): the same list again leaves the file as it is, a changed one replaces it.
TEST_F(PXMLaunchManagerTest, SameListIsNotArchivedAgain) {
  const auto list = nlohmann::json::array({ad("51", "30"), ad("52", "70")});
  const std::string path = PXMLaunchManager::getArchiverPath();
  constexpr double kLongAgo = 1000000000;  // 2001: any write makes the date later
  auto written = [&] { return kit::FileManager::modificationDate(path) != kLongAgo; };

  refresh(list);
  ASSERT_TRUE(kit::FileManager::setModificationDate(path, kLongAgo));
  refresh(list);
  EXPECT_FALSE(written()) << "same list, same manager";
  relaunch();
  refresh(list);
  EXPECT_FALSE(written()) << "same list as the archive read at launch";

  auto changed = list;
  changed[1]["title"] = "another title";
  refresh(changed);
  EXPECT_TRUE(written());
  ASSERT_TRUE(kit::FileManager::setModificationDate(path, kLongAgo));
  refresh(list);
  EXPECT_TRUE(written()) << "back to the first list, which the archive no longer holds";
  relaunch();
  ASSERT_TRUE(PXMLaunchManager::defaultManager().localAdArray());
  EXPECT_EQ(PXMLaunchManager::defaultManager().localAdArray()->at(1)->title(), "ad 52");

  kit::FileManager::removeItem(path);
  refresh(list);
  EXPECT_TRUE(kit::FileManager::fileExists(path)) << "a missing archive is written";
}

// An image is bounded on its way in: a body longer than the limit (its length stated by the
// server) stores nothing, not even a temporary file, also where the record's older image lay;
// one within the limit lands.
TEST_F(PXMLaunchManagerTest, DownloadLongerThanTheLimitStoresNothing) {
  constexpr int64_t kLimit = 1024;
  kit::testing::ScriptedHttpServer server;
  server.serveFile("/fits.png", std::string(kLimit, 'f'), false, "image/png");
  server.serveFile("/long.png", std::string(4 * kLimit, 'l'), false, "image/png");
  auto record = [&](const std::string& id, const std::string& image,
                    const std::string& updateTime) {
    auto json = ad(id, "30", updateTime);
    json["img"] = server.url(image);
    return json;
  };
  fakes_.services->adImageBytes = "old png";
  refresh(nlohmann::json::array({record("73", "fits.png", "1")}));
  ASSERT_TRUE(hasImage("73"));

  relaunch();
  PXMLaunchManager::setImageLimits(byteLimit(kLimit));
  fakes_.services->realAdDownloads = true;
  refresh(nlohmann::json::array(
      {record("71", "fits.png", "1"), record("72", "long.png", "1"), record("73", "long.png", "2")}));
  ASSERT_TRUE(kit::testing::httpBarrier());
  EXPECT_EQ(server.requestCount(), 2u) << "one download per address";
  EXPECT_EQ(kit::FileManager::sizeOfItem(imagePath("71")), uint64_t(kLimit));
  EXPECT_FALSE(hasImage("72"));
  EXPECT_FALSE(hasImage("73")) << "the older image went, the longer one never landed";
  for (const std::string& name : kit::FileManager::contentsOfDirectory(
           RQPathTool::dataBasePath() + "/" + PXMLaunchManager::kFolderName))
    EXPECT_TRUE(name == PXMLaunchManager::kArchiveFileName || name == "71") << name;
}

// The choice looks at the image file's size instead of reading it: a file longer than the limit
// (a sparse gigabyte, or one byte past a limit set lower) is not shown and is removed, so that
// the next refresh downloads it again under the limit.
TEST_F(PXMLaunchManagerTest, ChoiceRefusesAnImageLongerThanTheLimit) {
  refresh(nlohmann::json::array({ad("51", "100")}));
  struct Case {
    const char* name;
    int64_t limit;  // 0: the default
    uintmax_t size;
    bool shown;
  } cases[] = {
      {"a sparse gigabyte", 0, uintmax_t{1} << 30, false},
      {"at the limit", 1024, 1024, true},
      {"one byte past the limit", 1024, 1025, false},
      {"empty", 1024, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    relaunch();
    if (c.limit > 0) PXMLaunchManager::setImageLimits(byteLimit(c.limit));
    writeImage("51");
    std::filesystem::resize_file(imagePath("51"), c.size);
    bool shown = false;
    PXMLaunchManager::defaultManager().isExistAdViewInLocal(
        [&](std::shared_ptr<PXMAdResourceModel>) { shown = true; }, [] {});
    EXPECT_EQ(shown, c.shown);
    EXPECT_TRUE(kit::RunLoop::main().runUntil([&] { return hasImage("51") == c.shown; }, 10));
  }
}

// A failed refresh leaves the archive and the images as they were.
TEST_F(PXMLaunchManagerTest, FailedRefreshChangesNothingOnDisk) {
  refresh(nlohmann::json::array({ad("51", "100")}));
  relaunch();
  writeImage("51");
  const auto archive = kit::FileManager::readFile(PXMLaunchManager::getArchiverPath());
  fakes_.services->adError = kit::Error{"NSURLErrorDomain", -1001, "timed out", {}};
  std::atomic<bool> done{false};
  PXMLaunchManager::defaultManager().loadAdImageFromService([&] { done = true; });
  ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return done.load(); }, 10));
  EXPECT_EQ(kit::FileManager::readFile(PXMLaunchManager::getArchiverPath()), archive);
  EXPECT_TRUE(hasImage("51"));
}

}  // namespace
