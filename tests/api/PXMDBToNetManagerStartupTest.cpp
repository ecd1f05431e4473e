// The start-up operations: the one-time phone report, the plain version check and the glasses
// database update.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <fstream>

#include "FacadeTestSupport.h"
#include "api/facade/PXMDeviceDBModel.h"
#include "api/transport/RQPathTool.h"
#include "kit/core/Log.h"
#include "kit/core/UserDefaults.h"
#include "kit/testing/SpecialFiles.h"

namespace facade_test {
namespace {

// Checks the start-up operations by what they send and by what they leave in the user defaults and
// on disk. The phone report and the version check are judged by their recorded requests. The
// glasses database tests build real SQLite files for the server to hand out, announce one with a
// stamp, run the update, then compare the installed file byte for byte and look at the stored
// stamp. File and stamp belong together: after a success both are new, after a failure both must
// be as before.
std::string readAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Writes an SQLite database at `path` by running `sql`.
void makeDatabase(const std::string& path, const std::string& sql) {
  // SQLite creates a missing file but not missing directories.
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  sqlite3* db = nullptr;
  // On failure this leaves only the helper, not the test that called it.
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  char* error = nullptr;
  // An expectation and not an assertion, so that the message is freed and the database closed even
  // when the SQL fails.
  EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK)
      << (error ? error : "");
  sqlite3_free(error);
  sqlite3_close(db);
}

// The table name matters: the update refuses a database without glassinfo, as a case further down
// shows.
constexpr const char* kGlassTable =
    "CREATE TABLE glassinfo (id INTEGER, group_id INTEGER, group_name TEXT, glass_type INTEGER, "
    "glass_name TEXT,"
    " data1 REAL, data2 REAL);"
    "INSERT INTO glassinfo VALUES (1, 1, '暴风魔镜', 1, '暴风魔镜4', 0.039, 0.34);";

class StartupTest : public FacadeTest {};

TEST_F(StartupTest, ThePhoneReportIsSentUntilTheServerAcceptsIt) {
  server_->script("game/phone-info", {Reply::envelope(2)});
  server_->setReply("game/phone-info", Reply::envelope(1));
  auto& defaults = kit::UserDefaults::standard();
  PXMDBToNetManager::upLoadPhoneInfo();
  ASSERT_TRUE(waitForRequests("game/phone-info", 1));
  // That nothing was stored cannot be waited for, so the refused reply is given time to be handled
  // first.
  settle();
  EXPECT_FALSE(defaults.objectForKey(kDefaultsPhoneInfoStatusKey))
      << "a refused report is not stored";
  PXMDBToNetManager::upLoadPhoneInfo();
  // The operation takes no completion, so the stored value is the only sign that the accepted
  // reply has been handled. Waiting for the request alone would be too early, and the next call
  // might report again.
  ASSERT_TRUE(kit::RunLoop::main().runUntil(
      [&] { return defaults.objectForKey(kDefaultsPhoneInfoStatusKey).has_value(); }, 20));
  PXMDBToNetManager::upLoadPhoneInfo();
  settle();
  auto sent = requestsOf("game/phone-info");
  ASSERT_EQ(sent.size(), 2u) << "refused once, accepted once, then never again";
  // This is the refused report.
  const json& info = *sent[0].params;
  EXPECT_EQ(info["imei"], RMUUid::getUUid());
  EXPECT_EQ(info["brand"], "Apple");
  EXPECT_EQ(info["model"], "iPhone");
  EXPECT_EQ(info["system"], "2");
  EXPECT_TRUE(info["os_version"].is_string());
  EXPECT_TRUE(info["app_version_code"].is_string());
  auto stored = kit::UserDefaults::standard().dictionaryForKey(kDefaultsPhoneInfoStatusKey);
  ASSERT_TRUE(stored);
  EXPECT_EQ((*stored)["brand"].asString(), "Apple");
}

TEST_F(StartupTest, TheVersionCheckIsPlainJson) {
  std::filesystem::create_directories(root_ / "data/rozeroza/app");
  std::ofstream(root_ / "data/rozeroza/app/checkapk.json")
      << R"({"plain": true, "reply": {"version_code": 230, "version": "2.3.0"}})";
  auto out = std::make_shared<Outcome>();
  PXMDBToNetManager::getVersionInfo(resultInto(out));
  ASSERT_TRUE(waitFor(out));
  EXPECT_FALSE(out->error);
  ASSERT_TRUE(out->content);
  // The served file holds a single object, while the completion receives an array with that object
  // as its one element.
  EXPECT_EQ(*out->content, json::array({{{"version_code", 230}, {"version", "2.3.0"}}}));
  auto seen = requestsOf("rozeroza/app/checkapk");
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].method, "POST");
  // The whole map is compared, so pack must be the only form field.
  EXPECT_EQ(seen[0].fields, (std::map<std::string, std::string>{{"pack", "ios.plist"}}));
  EXPECT_FALSE(seen[0].params) << "no encrypted content field";

  // Comes last because the server answers nothing from here on. A failed connection must end in an
  // error without content.
  server_->stop();
  auto failed = std::make_shared<Outcome>();
  PXMDBToNetManager::getVersionInfo(resultInto(failed));
  ASSERT_TRUE(waitFor(failed));
  EXPECT_FALSE(failed->content);
  EXPECT_TRUE(failed->error);
}

// Keeps the path of the installed database and wraps one update round: announce a file, run the
// update, read the stamp.
class GlassDatabaseTest : public FacadeTest {
 protected:
  void SetUp() override {
    FacadeTest::SetUp();
    installed_ = RQPathTool::glassDataPath();
  }
  // The server announces the file under /static/<name> with the stamp.
  void announce(const std::string& name, const std::string& stamp) {
    // Replaces the earlier announcement, so a test can announce one file after another. The name
    // is not checked here, which lets a case announce a file that does not exist.
    server_->setReply(
        "conf/glass-db",
        Reply::envelope(1, json::array({{{"url", server_->baseURL() + "static/" + name},
                                         {"create_time", stamp}}})));
  }
  // Runs one update to its end and returns its success flag and message. Both are optional, so a
  // flag that was never set differs from false, and a success can be checked for having no
  // message.
  std::pair<std::optional<bool>, std::optional<std::string>> update() {
    auto out = std::make_shared<Outcome>();
    PXMDBToNetManager::myGlassDataBase(successInto(out));
    EXPECT_TRUE(waitFor(out));
    EXPECT_EQ(out->calls, 1);
    return {out->success, out->message};
  }
  std::optional<std::string> storedStamp() {
    return kit::UserDefaults::standard().stringForKey(kPXMDeviceDBTimeStampKey);
  }
  std::string installed_;
};

TEST_F(GlassDatabaseTest, ANewerDatabaseIsDownloadedCheckedAndInstalled) {
  makeDatabase(root_ / "static/glasses-v2.db", kGlassTable);
  announce("glasses-v2.db", "1513000000");
  EXPECT_EQ(PXMDeviceDBModel::currentTimeStampStr(), "") << "no file installed: the empty stamp";

  auto [ok, message] = update();
  EXPECT_EQ(ok, true);
  EXPECT_FALSE(message);
  EXPECT_EQ(readAll(installed_), readAll(root_ / "static/glasses-v2.db"));
  EXPECT_EQ(storedStamp(), "1513000000");
  // The download is written beside the installed path and must not be left there once installed.
  EXPECT_FALSE(std::filesystem::exists(installed_ + ".download"));

  // The same stamp again: nothing is downloaded.
  server_->clearRequests();
  auto [current, none] = update();
  EXPECT_EQ(current, true);
  EXPECT_FALSE(none);
  EXPECT_TRUE(requestsOf("static/glasses-v2.db").empty());

  // The installed file gone: the stamp no longer counts and the file comes again.
  std::filesystem::remove(installed_);
  update();
  // The requests were cleared before the second update, which fetched nothing, so this one belongs
  // to the third.
  EXPECT_EQ(requestsOf("static/glasses-v2.db").size(), 1u);
  EXPECT_TRUE(std::filesystem::exists(installed_));
}

TEST_F(GlassDatabaseTest, AFailedUpdateNeverCostsTheInstalledDatabase) {
  makeDatabase(installed_, kGlassTable);
  // Differs from the announced 1513000000, so the update has a reason to download instead of
  // reporting that all is current.
  kit::UserDefaults::standard().setString(kPXMDeviceDBTimeStampKey, "1500000000");
  const std::string before = readAll(installed_);
  std::ofstream(root_ / "static/garbage.db") << "<html>502 Bad Gateway</html>";
  makeDatabase(root_ / "static/other.db", "CREATE TABLE something (id INTEGER);");
  // A database with the table, past the bound by a byte of padding.
  makeDatabase(root_ / "static/huge.db", kGlassTable);
  // The padding leaves the table in place, so the size alone sets this file apart from an
  // acceptable one.
  std::filesystem::resize_file(root_ / "static/huge.db",
                               PXMNetworkTools::kMaxGlassDatabaseBytes + 1);

  struct Case {
    const char* name;
    // Called inside the loop and not while the table is built, because the cases share the one
    // reply of conf/glass-db.
    std::function<void()> serve;
    // A reply or file that arrives but cannot be used gives the data error. A refused request, a
    // failed download and an oversized file give the network error, so the size is judged as part
    // of the download.
    std::string message;
  } cases[] = {
      {"not a database", [&] { announce("garbage.db", "1513000000"); }, "服务器返回数据错误"},
      {"no glassinfo table", [&] { announce("other.db", "1513000000"); }, "服务器返回数据错误"},
      {"download fails", [&] { announce("missing.db", "1513000000"); }, "网络错误"},
      {"longer than a glasses database", [&] { announce("huge.db", "1513000000"); }, "网络错误"},
      {"reply names no file",
       [&] { server_->setReply("conf/glass-db", Reply::envelope(1, json::array())); },
       "服务器返回数据错误"},
      {"request refused", [&] { server_->setReply("conf/glass-db", Reply::envelope(2)); },
       "网络错误"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.serve();
    auto [ok, message] = update();
    EXPECT_EQ(ok, false);
    EXPECT_EQ(message, c.message);
    // This also lets the cases share one installed database: each must leave file and stamp as the
    // next one expects them.
    EXPECT_EQ(readAll(installed_), before);
    EXPECT_EQ(storedStamp(), "1500000000");
    EXPECT_FALSE(std::filesystem::exists(installed_ + ".download"));
  }
}

// What stands in place of the installed database, or of the file the download is written to,
// and is no regular file, is kept aside and the new database installed. (The download's own
// place is cleared before each download.)
TEST_F(GlassDatabaseTest, AnUpdateMakesWayForWhatIsNoRegularFile) {
  makeDatabase(root_ / "static/glasses-v2.db", kGlassTable);
  announce("glasses-v2.db", "1513000000");
  auto install = [&] {
    // With the stamp still stored and a file in place, the update would succeed without
    // downloading, and nothing would be written.
    kit::UserDefaults::standard().removeObject(kPXMDeviceDBTimeStampKey);  // fetched again
    auto out = std::make_shared<Outcome>();
    PXMDBToNetManager::myGlassDataBase(successInto(out));
    // Longer than the hang guard's bound, which lets a waiting download go.
    EXPECT_TRUE(kit::RunLoop::main().runUntil([&] { return out->calls > 0; }, 120));
    settle();
    EXPECT_EQ(out->success, true) << out->message.value_or("");
  };
  auto check = [&] { EXPECT_EQ(readAll(installed_), readAll(root_ / "static/glasses-v2.db")); };
  kit::setLogSink([](kit::LogLevel, const std::string&) {});  // the warnings of what is kept
  {
    SCOPED_TRACE("the installed database");
    // The helper gets the update and the comparison as callbacks, so it can put obstacles at the
    // path and run both around them.
    kit::testing::checkWritesMakeWay(installed_, install, check);
  }
  {
    SCOPED_TRACE("the file the download is written to");
    // Nothing is expected to be kept aside here, unlike at the installed path.
    kit::testing::checkWritesMakeWay(installed_ + ".download.tmp", install, check,
                                     kit::testing::Leaves::Nothing);
  }
  // Taken out after both runs, so the silent sink does not swallow the log of later tests.
  kit::setLogSink(nullptr);
}

}  // namespace
}  // namespace facade_test
