// The glasses database reader against database files made by the test: every row, families
// with and without names, lookups, the default copy, and the update by stamp through the API
// sandbox.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "api/facade/PXMDBToNetManager.h"
#include "api/facade/PXMDeviceDBModel.h"
#include "api/transport/PXMNetworkTools.h"
#include "api/transport/RMUUid.h"
#include "api/transport/RQCache.h"
#include "api/transport/RQPathTool.h"
#include "kit/core/AppFolders.h"
#include "kit/core/FileManager.h"
#include "kit/core/RunLoop.h"
#include "kit/core/Settings.h"
#include "kit/core/UserDefaults.h"
#include "kit/services/SecureStore.h"
#include "kit/testing/Barriers.h"
#include "kit/testing/TempDir.h"
#include "tools/api-sandbox/ApiSandbox.h"
#include "topics/PXMGlassDBManager.h"

namespace {

// Runs PXMGlassDBManager on SQLite files that each test writes itself, apart from one test of the
// bundled copy. exec() puts a table constant and row() strings into the downloaded or the default
// copy, reader() hands out the shared reader, and ids() reduces its models to numbers to compare.
// The fixture gives each test its own folder, sandbox server and default copy. A file has to be in
// place before the reader first reads it, because rows once found are kept; resetForTesting()
// stands for the next launch.
constexpr const char* kPayloadKey = "T3stK3y!";
constexpr const char* kTable =
    "CREATE TABLE glassinfo (id INTEGER, group_id INTEGER, group_name TEXT, glass_type INTEGER, "
    "glass_name TEXT,"
    " data1 REAL, data2 REAL, data3 REAL, data4 REAL, data5 REAL, data6 REAL, data7 REAL, data8 "
    "REAL, data9 REAL,"
    " data10 REAL, data11 REAL, data12 REAL);";
// Has 16 columns where kTable has 17. Its rows must come from row() with named = false, or the
// count of values does not match.
constexpr const char* kTableWithoutNames =
    "CREATE TABLE glassinfo (id INTEGER, group_id INTEGER, glass_type INTEGER, glass_name TEXT,"
    " data1 REAL, data2 REAL, data3 REAL, data4 REAL, data5 REAL, data6 REAL, data7 REAL, data8 "
    "REAL, data9 REAL,"
    " data10 REAL, data11 REAL, data12 REAL);";

// A row whose lens numbers tell its id: data<n> = id + n / 100.
std::string row(int id, int group, const std::string& groupName, const std::string& name,
                bool named = true) {
  // The INSERT names no columns, so the values must follow the table's order. row(5, 2, "B", "五")
  // gives 5, 2, 'B', 7, '五', 5.010000 and so on up to 5.120000.
  std::string sql =
      "INSERT INTO glassinfo VALUES (" + std::to_string(id) + ", " + std::to_string(group) + ", ";
  // The text "NULL" becomes an SQL NULL, not a quoted name. With named = false the column is left
  // out and groupName is ignored.
  if (named) sql += groupName == "NULL" ? "NULL, " : "'" + groupName + "', ";
  sql += "7, '" + name + "'";
  // std::to_string writes six decimals, enough to keep the hundredths that the tests compare.
  for (int n = 1; n <= 12; ++n) sql += ", " + std::to_string(id + n / 100.0);
  return sql + ");";
}

// Opens and closes a connection of its own on each call, so the rows are committed before a reader
// looks. An SQL error fails the test even where the result is ignored; a failed open shows only in
// the result.
bool exec(const std::string& path, const std::string& sql) {
  // SQLite creates a missing file but not the folders above it.
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  sqlite3* db = nullptr;
  if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) return false;
  char* error = nullptr;
  int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error);
  if (error) ADD_FAILURE() << error;
  // The message is SQLite's own allocation. It is null after a success, which sqlite3_free
  // accepts.
  sqlite3_free(error);
  sqlite3_close(db);
  return rc == SQLITE_OK;
}

// Keeps the order of the models, so one comparison checks both which rows came and how they are
// sorted.
std::vector<int64_t> ids(const std::vector<std::shared_ptr<GlassDBModel>>& models) {
  std::vector<int64_t> out;
  for (auto& m : models) out.push_back(m->ID());
  return out;
}

class GlassDBTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure here ends SetUp and skips the test body, so no path is built on an empty
    // root.
    ASSERT_FALSE(root_.path().empty());
    kit::AppFolders::setHome(root_ / "home");
    kit::SecureStore::setPath(root_ / "keychain.json");
    kit::Settings::shared().set("api.payloadKey", kPayloadKey);
    sandbox::Options options;
    // The same key as the client's setting above; the two sides have to agree.
    options.key = kPayloadKey;
    options.dataDir = root_ / "data";
    options.staticDir = root_ / "static";
    std::filesystem::create_directories(options.dataDir);
    std::filesystem::create_directories(options.staticDir);
    server_ = std::make_unique<sandbox::ApiSandbox>(options);
    ASSERT_TRUE(server_->start()) << server_->lastError();
    // The reader may start an update; it only ever reaches the sandbox.
    kit::Settings::shared().set("api.baseURL", server_->baseURL());
    // Until announce() is called the list is empty, so an update finds no file on offer.
    server_->setReply("conf/glass-db", sandbox::Reply::envelope(1, nlohmann::json::array()));
    PXMNetworkTools::resetForTesting();
    RQCache::resetShareCache();
    RMUUid::resetForTesting();
    PXMDBToNetManager::resetForTesting();
    downloaded_ = RQPathTool::glassDataPath();
    // A default copy of the test's own unless a test asks for the bundle's.
    defaultCopy_ = root_ / "bundle/DefaultGlass";
    // No downloaded file in these tests uses id 100, so a result of {100} proves that the rows
    // came from this copy.
    exec(defaultCopy_, std::string(kTable) + row(100, 9, "默认", "默认眼镜"));
    PXMGlassDBManager::resetForTesting(defaultCopy_);
  }
  void TearDown() override {
    // Comes first, so that no late reply runs while the shared objects below are being reset and
    // the server stopped.
    settle();
    PXMGlassDBManager::resetForTesting();
    server_->stop();
    RQCache::shareCache().removeAllObjects();
    RQCache::resetShareCache();
    PXMNetworkTools::resetForTesting();
    PXMDBToNetManager::resetForTesting();
    kit::Settings::shared().reload();
    kit::UserDefaults::resetAll();
    kit::SecureStore::setPath("");
    kit::AppFolders::setHome("");
  }
  // Runs the main loop until no request is on its way and what the replies posted has run.
  void settle() { EXPECT_TRUE(kit::testing::httpBarrier()); }
  // Asks for the shared reader on each call, so a test gets the new one after resetForTesting().
  std::shared_ptr<PXMGlassDBManager> reader() { return PXMGlassDBManager::glassManager(); }
  // The server announces the file static/<name> with the stamp.
  void announce(const std::string& name, const std::string& stamp) {
    server_->setReply("conf/glass-db",
                      sandbox::Reply::envelope(
                          1, nlohmann::json::array({{{"url", server_->baseURL() + "static/" + name},
                                                     {"create_time", stamp}}})));
  }
  // Counts from the start of the server's log, so a test compares it with an earlier count.
  size_t updateRequests() {
    size_t n = 0;
    for (auto& r : server_->requests())
      if (r.path == "conf/glass-db") ++n;
    return n;
  }

  // Declared first and so destroyed last: the folder outlives the server that works in it.
  kit::testing::TempDir root_;
  std::unique_ptr<sandbox::ApiSandbox> server_;
  // Only the path is set up. A test that writes no file here starts without a downloaded copy.
  std::string downloaded_;
  std::string defaultCopy_;
};

TEST_F(GlassDBTest, EveryRowInIdOrderWithItsTwelveNumbers) {
  // Inserted as 5, 2, 9, so the order 2, 5, 9 below cannot be the order of insertion.
  exec(downloaded_,
       std::string(kTable) + row(5, 2, "B", "五") + row(2, 1, "A", "二") + row(9, 1, "A", "九"));
  auto all = reader()->getAllGlassInfo();
  EXPECT_EQ(ids(all), (std::vector<int64_t>{2, 5, 9}));
  const GlassDBModel& five = *all[1];
  EXPECT_EQ(five.glass_name(), "五");
  EXPECT_EQ(five.glass_type(), 7);
  // The row has family 2 named "B", but models of the flat list carry no family; those of
  // getGlassInfoWithGroup() do.
  EXPECT_FALSE(five.groupID());
  EXPECT_FALSE(five.group_name());
  ASSERT_EQ(five.glassInfo().size(), 12u);
  for (int n = 1; n <= 12; ++n) {
    EXPECT_DOUBLE_EQ(five.glassInfo()[size_t(n - 1)], 5 + n / 100.0) << "data" << n;
    EXPECT_EQ(five.dataNum(n), five.glassInfo()[size_t(n - 1)]);
  }
  // dataNum() counts from 1, so 12 is the last number and 13 gives no value.
  EXPECT_FALSE(five.dataNum(13));

  // Kept for the life of the reader, whatever happens to the file.
  std::filesystem::remove(downloaded_);
  auto again = reader()->getAllGlassInfo();
  // Compares shared pointers: the very same records must come back, not equal copies.
  EXPECT_EQ(again, all);
}

TEST_F(GlassDBTest, FamiliesInGroupOrderWithTheirRowsInIdOrder) {
  exec(downloaded_, std::string(kTable) + row(4, 3, "魔镜", "魔镜 4") +
                        row(1, 3, "魔镜", "魔镜 1") + row(2, 1, "通用", "纸盒") +
                        row(3, 2, "魔镜", "同名不同族") + row(6, 4, "NULL", "无名") +
                        row(7, 5, "乙", "乙名") + row(8, 5, "甲", "甲名"));
  auto groups = reader()->getGlassInfoWithGroup();
  ASSERT_EQ(groups.size(), 5u);
  std::vector<std::string> numbers;
  for (auto& g : groups) numbers.push_back(*g->groupID());
  EXPECT_EQ(numbers, (std::vector<std::string>{"1", "2", "3", "4", "5"}));
  EXPECT_EQ(groups[1]->group_name(), "魔镜");
  EXPECT_EQ(groups[2]->group_name(), "魔镜");  // equal names, two families
  EXPECT_EQ(ids(groups[2]->group_items()), (std::vector<int64_t>{1, 4}));
  EXPECT_FALSE(groups[3]->group_name());     // NULL names give none
  // Family 5 holds 7 "乙" and 8 "甲"; "乙" sorts first by its UTF-8 bytes.
  EXPECT_EQ(groups[4]->group_name(), "乙");  // rows that disagree: the least name
  for (auto& group : groups)
    for (auto& item : group->group_items()) {
      EXPECT_EQ(item->groupID(), group->groupID());
      EXPECT_EQ(item->group_name(), group->group_name());
    }
}

TEST_F(GlassDBTest, ATableWithoutGroupNamesGivesFamiliesWithoutNames) {
  exec(downloaded_, std::string(kTableWithoutNames) + row(3, 2, "", "c", false) +
                        row(1, 2, "", "a", false) + row(2, 1, "", "b", false));
  auto groups = reader()->getGlassInfoWithGroup();
  ASSERT_EQ(groups.size(), 2u);
  EXPECT_EQ(groups[0]->groupID(), "1");
  EXPECT_EQ(ids(groups[1]->group_items()), (std::vector<int64_t>{1, 3}));
  for (auto& g : groups) EXPECT_FALSE(g->group_name());
}

TEST_F(GlassDBTest, LookupComparesTheFamilyAsTextAndTheHeadsetAsANumber) {
  // Id 5 stands in family 3 and in family 30, so a lookup by the headset's number alone could give
  // the wrong one.
  exec(downloaded_, std::string(kTable) + row(5, 3, "X", "五号") + row(6, 3, "X", "六号") +
                        row(5, 30, "Y", "别族"));
  auto pm = reader();
  struct Case {
    std::string group, item;
    std::optional<std::string> found;
  } cases[] = {
      {"3", "5", "五号"},        {"3", "05", "五号"},      {"3", "6", "六号"},
      {"03", "5", std::nullopt}, {"30", "5", "别族"},      {"3", "7", std::nullopt},
      {"4", "5", std::nullopt},  {"3", "x", std::nullopt},
  };
  for (const Case& c : cases) {
    auto model = pm->glassModelWithGroupID(c.group, c.item);
    // A lookup that finds no model counts as no name, which the cases write as nullopt.
    EXPECT_EQ(model ? model->glass_name() : std::nullopt, c.found) << c.group << "_" << c.item;
  }
}

TEST_F(GlassDBTest, UnreadableFilesGiveNothingAndAreNeverCreated) {
  // Empties the default copy too, since the reader would otherwise fall back to its row.
  exec(defaultCopy_, "DELETE FROM glassinfo;");
  struct Case {
    const char* name;
    std::function<void()> make;
  } cases[] = {
      {"no table", [&] { exec(downloaded_, "CREATE TABLE other (id INTEGER);"); }},
      {"not a database",
       [&] { kit::FileManager::writeFileAtomically(downloaded_, std::string(4096, 'x')); }},
      {"a folder", [&] { std::filesystem::create_directories(downloaded_); }},
      // No writer: an open that blocks waits for ever (the device screen's spinner with it).
      {"a pipe", [&] { ASSERT_EQ(::mkfifo(downloaded_.c_str(), 0600), 0); }},
      {"a link to a device", [&] { std::filesystem::create_symlink("/dev/zero", downloaded_); }},
  };
  for (const Case& c : cases) {
    // The case before may have left a folder, a pipe or a link here. remove_all takes a link away
    // without touching its target.
    std::filesystem::remove_all(downloaded_);
    // mkfifo and create_symlink need the parent folder to exist.
    std::filesystem::create_directories(std::filesystem::path(downloaded_).parent_path());
    c.make();
    PXMGlassDBManager::resetForTesting(defaultCopy_);
    // Reads on a thread of its own, so that a blocked open shows as a timeout instead of stopping
    // the whole run.
    auto reads = std::async(std::launch::async, [&] {
      EXPECT_TRUE(reader()->getAllGlassInfo().empty()) << c.name;
      EXPECT_TRUE(reader()->getGlassInfoWithGroup().empty()) << c.name;
      EXPECT_FALSE(reader()->glassModelWithGroupID("1", "1")) << c.name;
    });
    if (reads.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
      ADD_FAILURE() << c.name << ": the reader waits on the file";
      // Hang guard: a writer that comes and goes lets each blocked open return.
      do {
        // With O_NONBLOCK this open fails at once when nobody is reading the pipe. When a reader
        // is blocked in its own open, it succeeds and releases it. The loop repeats because each
        // of the three reads may block again.
        const int writer = ::open(downloaded_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (writer >= 0) ::close(writer);
      } while (reads.wait_for(std::chrono::milliseconds(100)) != std::future_status::ready);
    }
    reads.get();
  }
  // A reader on a path where nothing lies leaves nothing there.
  std::filesystem::remove_all(downloaded_);
  std::filesystem::remove(defaultCopy_);
  PXMGlassDBManager::resetForTesting(defaultCopy_);
  EXPECT_TRUE(reader()->getAllGlassInfo().empty());
  // SQLite's plain open would create an empty file here; the reader must not.
  EXPECT_FALSE(std::filesystem::exists(defaultCopy_));
  EXPECT_FALSE(std::filesystem::exists(downloaded_));
}

TEST_F(GlassDBTest, AnEmptyTableIsReadAgainUntilItHoldsRows) {
  exec(defaultCopy_, "DELETE FROM glassinfo;");
  exec(downloaded_, kTable);
  // This one reader is held through the whole test. Without a reset it still sees the row added
  // later, so an empty answer is not kept as a filled one is.
  auto pm = reader();
  EXPECT_TRUE(pm->getAllGlassInfo().empty());
  EXPECT_TRUE(pm->getGlassInfoWithGroup().empty());
  exec(downloaded_, row(1, 1, "A", "a"));
  EXPECT_EQ(ids(pm->getAllGlassInfo()), (std::vector<int64_t>{1}));
  EXPECT_EQ(pm->getGlassInfoWithGroup().size(), 1u);
}

TEST_F(GlassDBTest, ADownloadedCopyWithoutRowsGivesWayToTheDefaultCopy) {
  exec(downloaded_, kTable);
  auto pm = reader();
  // The path still names the downloaded file, although the rows below come from the default copy.
  EXPECT_EQ(pm->databasePath(), downloaded_);
  EXPECT_EQ(ids(pm->getAllGlassInfo()), (std::vector<int64_t>{100}));
  auto groups = pm->getGlassInfoWithGroup();
  ASSERT_EQ(groups.size(), 1u);
  EXPECT_EQ(groups[0]->group_name(), "默认");
  EXPECT_EQ(pm->glassModelWithGroupID("9", "100")->glass_name(), "默认眼镜");
}

TEST_F(GlassDBTest, TheBundledDefaultCopyOffersHeadsetsTheEngineCanUse) {
  // Without an argument the reader goes back to the bundle's own copy, dropping the one SetUp gave
  // it.
  PXMGlassDBManager::resetForTesting();
  auto path = PXMGlassDBManager::defaultDatabasePath();
  ASSERT_TRUE(path);
  auto pm = reader();
  EXPECT_EQ(pm->databasePath(), *path);
  auto groups = pm->getGlassInfoWithGroup();
  ASSERT_FALSE(groups.empty());
  std::set<int64_t> seen;
  for (auto& group : groups) {
    EXPECT_TRUE(group->group_name());
    ASSERT_FALSE(group->group_items().empty());
    for (auto& item : group->group_items()) {
      // insert() reports false for an id already seen, so no headset may appear twice, not even in
      // two families.
      EXPECT_TRUE(seen.insert(item->ID()).second);
      EXPECT_TRUE(item->glass_name());
      // Has to be fatal, because the lines below index up to 11.
      ASSERT_EQ(item->glassInfo().size(), 12u);
      EXPECT_GT(item->glassInfo()[0], 0.03);  // metres per tan-angle of a phone headset
      EXPECT_LT(item->glassInfo()[0], 0.05);
      EXPECT_DOUBLE_EQ(item->glassInfo()[1], 1.0);  // the curve starts at 1
      // Starts at index 2, comparing with the 1.0 at index 1; index 0 is not part of the curve.
      // Equal neighbours fail as well.
      for (size_t k = 2; k < 12; ++k) EXPECT_GT(item->glassInfo()[k], item->glassInfo()[k - 1]);
    }
  }
}

TEST_F(GlassDBTest, TheUpdateByStampReplacesTheFileForTheNextLaunchOnly) {
  // Written to the sandbox's static folder and announced before the first reader(), which starts
  // the update.
  exec(root_ / "static/glasses-1.rqvr", std::string(kTable) + row(1, 1, "新", "新眼镜"));
  announce("glasses-1.rqvr", "1513000000");
  // No downloaded copy: the reader reads the default copy and fetches one.
  auto pm = reader();
  EXPECT_EQ(pm->databasePath(), defaultCopy_);
  EXPECT_EQ(ids(pm->getAllGlassInfo()), (std::vector<int64_t>{100}));
  // The stored stamp is the sign that the update went through. The main loop has to run meanwhile,
  // for up to 20 seconds.
  ASSERT_TRUE(kit::RunLoop::main().runUntil(
      [&] {
        return kit::UserDefaults::standard().stringForKey(kPXMDeviceDBTimeStampKey).has_value();
      },
      20));
  EXPECT_EQ(kit::UserDefaults::standard().stringForKey(kPXMDeviceDBTimeStampKey), "1513000000");
  EXPECT_EQ(PXMDeviceDBModel::currentTimeStampStr(), "1513000000");
  EXPECT_EQ(ids(reader()->getAllGlassInfo()),
            (std::vector<int64_t>{100}));  // this process keeps its file

  // The next launch reads the downloaded copy and starts no update of its own.
  PXMGlassDBManager::resetForTesting(defaultCopy_);
  // Counted before the new reader is first asked for; settle() below then lets a request it might
  // have sent arrive before the second count.
  size_t before = updateRequests();
  EXPECT_EQ(reader()->databasePath(), downloaded_);
  EXPECT_EQ(ids(reader()->getAllGlassInfo()), (std::vector<int64_t>{1}));
  settle();
  EXPECT_EQ(updateRequests(), before);

  // The same stamp downloads nothing; a newer stamp whose file is no database keeps the old file.
  auto outcome = std::make_shared<std::optional<std::pair<bool, std::optional<std::string>>>>();
  auto update = [&] {
    // Clears the last outcome; otherwise the wait below would end at once with the old one.
    outcome->reset();
    PXMDBToNetManager::myGlassDataBase([outcome](bool ok, std::optional<std::string> message) {
      *outcome = std::make_pair(ok, message);
    });
    EXPECT_TRUE(kit::RunLoop::main().runUntil([&] { return outcome->has_value(); }, 20));
  };
  update();
  // Having nothing new to fetch counts as a success.
  EXPECT_EQ((*outcome)->first, true);
  kit::FileManager::writeFileAtomically(root_ / "static/glasses-2.rqvr",
                                        std::string("<html>not found</html>"));
  announce("glasses-2.rqvr", "1514000000");
  update();
  EXPECT_EQ((*outcome)->first, false);
  // The stamp stays with the file it belongs to: a refused download moves neither.
  EXPECT_EQ(kit::UserDefaults::standard().stringForKey(kPXMDeviceDBTimeStampKey), "1513000000");
  PXMGlassDBManager::resetForTesting(defaultCopy_);
  EXPECT_EQ(reader()->databasePath(), downloaded_);
  EXPECT_EQ(ids(reader()->getAllGlassInfo()), (std::vector<int64_t>{1}));
}

TEST_F(GlassDBTest, ReadersOnSeveralThreadsShareOneAnswer) {
  std::string sql = kTable;
  // Spreads 60 rows over families 1 to 6, ten each. Id 7 falls in family 1 + 7 % 6 = 2, which is
  // the lookup made below.
  for (int id = 1; id <= 60; ++id)
    sql += row(id, 1 + id % 6, "族" + std::to_string(id % 6), "g" + std::to_string(id));
  exec(downloaded_, sql);
  auto pm = reader();
  std::vector<std::thread> threads;
  // Sized beforehand, and each thread writes only its own slot, so the vector needs no lock.
  std::vector<std::shared_ptr<GlassDBModel>> found(8);
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < 50; ++i) {
        // Odd threads also ask for the whole list, so the first load can be reached through both
        // calls at once.
        if (t % 2) pm->getAllGlassInfo();
        found[size_t(t)] = pm->glassModelWithGroupID("2", "7");
      }
    });
  // The slots may be read only after every thread has ended.
  for (auto& thread : threads) thread.join();
  for (auto& model : found) {
    ASSERT_TRUE(model);
    EXPECT_EQ(model, found[0]);  // one cache, one record
  }
  EXPECT_EQ(pm->getAllGlassInfo().size(), 60u);
}

}  // namespace
