// What each site keeps in the engine's folders, read without the engine: the engine's names of
// origins, its origin files, the records sites are grouped in, which sites go first past the
// bounds, and the folders of origins that keep nothing. On small fixtures laid out as the engine
// lays its folders out.

#include "kit/web/WebDataLayout.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <map>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "kit/core/AppFolders.h"
#include "kit/core/FileManager.h"
#include "kit/testing/DamagedFiles.h"
#include "kit/testing/SpareDescriptors.h"
#include "kit/testing/SpecialFiles.h"
#include "kit/testing/TempDir.h"
#include "tests/kit/core/CoreTestSupport.h"

namespace {

using kit::FileManager;
using kit::WebDataLayout;
using Usage = WebDataLayout::Usage;

// One text as the engine encodes it: its length, whether it is of 8-bit characters, the
// characters.
std::string text(const std::string& value, bool narrow = true) {
  std::string out;
  const uint32_t length = uint32_t(value.size());
  for (int i = 0; i < 4; ++i) out.push_back(char((length >> (8 * i)) & 0xff));
  out.push_back(narrow ? 1 : 0);
  for (char c : value) {
    out.push_back(c);
    if (!narrow) out.push_back(0);
  }
  return out;
}

// An origin file: the top origin, then the origin, each its scheme, host and port.
std::string originFile(const std::string& topHost, const std::string& host) {
  const std::string port("\x01\x3d\x22", 3);
  return text("http") + text(topHost) + port + text("http") + text(host) + port;
}

TEST(WebDataLayoutTest, TheEnginesNamesOfOriginsAndItsOriginFilesAreRead) {
  struct Identifier {
    const char* id;
    const char* host;
  };
  const Identifier identifiers[] = {
      {"http_127.0.0.1_8765", "127.0.0.1"},
      {"https_example.com_0", "example.com"},
      {"https_a.b.example.com_443", "a.b.example.com"},
      {"file__0", ""},
      {"http_example.com", ""},
      {"http_example.com_80x", ""},
      {"_example.com_80", ""},
      {"", ""},
  };
  for (const Identifier& c : identifiers) EXPECT_EQ(WebDataLayout::hostOfIdentifier(c.id), c.host) << c.id;

  kit::testing::TempDir dir("vrv-web-layout");
  struct File {
    const char* name;
    std::string bytes;
    const char* host;
  };
  const File files[] = {
      {"as the engine writes it", originFile("127.0.0.1", "127.0.0.3"), "127.0.0.1"},
      {"in 16-bit characters", text("http") + text("example.com", false) + std::string("\0", 1), "example.com"},
      {"cut short", originFile("example.com", "a.com").substr(0, 12), ""},
      {"a length past the file", text("http") + std::string("\xff\xff\x00\x00\x01", 5) + "x", ""},
      {"not ASCII", text("http") + text("b\xc3\xa4r.de"), ""},
      {"no scheme", text("") + text("example.com"), ""},
      {"empty", "", ""},
  };
  for (const File& c : files) {
    const std::string path = dir.write(c.name, c.bytes);
    EXPECT_EQ(WebDataLayout::topHostOfOriginFile(path), c.host) << c.name;
  }
  EXPECT_EQ(WebDataLayout::topHostOfOriginFile(dir / "missing"), "");
}

TEST(WebDataLayoutTest, AHostBelongsToTheRecordOfTheLongestDomainItLiesIn) {
  const std::unordered_set<std::string> records{"example.com", "b.example.com", "127.0.0.1", "localhost", "le.com", "com."};
  struct Case {
    const char* host;
    const char* record;
  };
  const Case cases[] = {
      {"example.com", "example.com"},   {"www.example.com", "example.com"}, {"a.b.example.com", "b.example.com"},
      {"127.0.0.1", "127.0.0.1"},       {"localhost", "localhost"},         {"ample.com", ""},
      {"sample.com", ""},               {"127.0.0.10", ""},                 {"", ""},
      {"a..example.com", "example.com"}, {"example.com.", "com."},          {".example.com", "example.com"},
  };
  for (const Case& c : cases) EXPECT_EQ(WebDataLayout::recordOf(c.host, records), c.record) << c.host;
}

TEST(WebDataLayoutTest, TheSitesThatHoldTheMostGoFirstUntilTheWholeIsUnderTheBounds) {
  const std::map<std::string, Usage> records{
      {"big.com", {50, 5}}, {"many.com", {10, 60}}, {"small.com", {5, 1}}, {"empty.com", {0, 0}}, {"mid.com", {30, 20}}};
  struct Case {
    const char* name;
    Usage total;
    Usage bounds;
    std::vector<std::string> order;
  };
  const Case cases[] = {
      {"under both", {90, 80}, {100, 100}, {}},
      {"bytes over by a little", {110, 86}, {100, 1000}, {"big.com"}},
      {"bytes over by much", {150, 86}, {70, 1000}, {"big.com", "mid.com"}},
      {"items over", {95, 120}, {1000, 100}, {"many.com"}},
      {"both over", {150, 140}, {100, 60}, {"big.com", "mid.com", "many.com"}},
      {"more than the sites hold", {500, 86}, {100, 1000}, {"big.com", "mid.com", "many.com", "small.com"}},
  };
  for (const Case& c : cases) EXPECT_EQ(WebDataLayout::trimOrder(records, c.total, c.bounds), c.order) << c.name;
}

class WebDataLayoutFolders : public ::testing::Test {
 protected:
  // An origin's folder of the general storage, with its origin file and `files` more.
  void origin(const std::string& top, const std::string& name, const std::string& topHost,
              const std::vector<std::string>& files = {}) {
    const std::string folder = "data/wpe/storage/" + top + "/" + name;
    dir.write(folder + "/origin", originFile(topHost, name));
    for (const std::string& file : files) dir.write(folder + "/" + file, std::string(5000, 'f'));
  }
  bool exists(const std::string& relative) const { return FileManager::fileExists(dir / relative); }

  kit::testing::TempDir dir{"vrv-web-layout"};
};

TEST_F(WebDataLayoutFolders, EachSiteCountsWhatItsPagesStoredInEveryStore) {
  dir.write("data/localstorage/http_a.com_80.localstorage", std::string(9000, 'l'));
  dir.write("data/localstorage/http_a.com_80.localstorage-wal", std::string(3000, 'w'));
  dir.write("data/localstorage/https_b.org_0.localstorage", std::string(100, 'l'));
  dir.write("data/databases/indexeddb/v1/http_b.org_80/hash/IndexedDB.sqlite3", std::string(20000, 'i'));
  dir.write("data/databases/indexeddb/http_c.net_80/old/IndexedDB.sqlite3", std::string(100, 'i'));
  origin("TOPA", "TOPA", "a.com", {"FileSystem/x"});
  origin("TOPA", "FRAME", "a.com");  // a frame of another origin in a.com's page
  dir.write("caches/CacheStorage/HASH/origin", originFile("b.org", "b.org"));
  dir.write("caches/CacheStorage/HASH/Version 16/Records/r", std::string(7000, 'c'));
  dir.write("data/wpe/deviceidhashsalts/1", "salt");  // nobody's
  dir.write("caches/WebKitCache/Version 16/Blobs/x", std::string(50000, 'h'));  // the HTTP cache: its own

  const auto sites = WebDataLayout::sites(dir / "data", dir / "caches");
  std::vector<std::string> hosts;
  for (const auto& [host, usage] : sites) hosts.push_back(host);
  EXPECT_EQ(hosts, (std::vector<std::string>{"a.com", "b.org", "c.net"}));
  const auto blocks = [&](const std::string& relative) { return FileManager::diskUsage(dir / relative).bytes; };
  EXPECT_EQ(sites.at("a.com").bytes, blocks("data/localstorage/http_a.com_80.localstorage") +
                                         blocks("data/localstorage/http_a.com_80.localstorage-wal") +
                                         blocks("data/wpe/storage/TOPA"));
  EXPECT_EQ(sites.at("a.com").items, 2u + 7u);  // two files; the top folder, two origins, their files
  EXPECT_EQ(sites.at("b.org").bytes, blocks("data/localstorage/https_b.org_0.localstorage") +
                                         blocks("data/databases/indexeddb/v1/http_b.org_80") +
                                         blocks("caches/CacheStorage/HASH"));
  EXPECT_EQ(sites.at("c.net").items, 3u);  // its folder, the database's and its file
}

TEST_F(WebDataLayoutFolders, OnlyTheOriginsThatKeepNothingAreRemoved) {
  for (int i = 0; i < 50; ++i) origin("TOPA", "EMPTY" + std::to_string(i), "a.com");
  origin("TOPA", "KEEPS", "a.com", {"FileSystem/file"});
  dir.write("data/wpe/storage/TOPA/EMPTYFOLDERS/origin", originFile("a.com", "x"));
  ASSERT_TRUE(FileManager::createDirectory(dir / "data/wpe/storage/TOPA/EMPTYFOLDERS/FileSystem/inner"));
  origin("TOPB", "ONLY", "b.org");
  dir.write("data/wpe/storage/TOPB/ONLY/stray", "s");  // something else than its origin file
  origin("TOPC", "GONE", "c.net");
  dir.write("data/wpe/storage/salt", "salt");

  EXPECT_EQ(WebDataLayout::removeEmptyOrigins(dir / "data"), 52u);
  EXPECT_FALSE(exists("data/wpe/storage/TOPA/EMPTY0"));
  EXPECT_FALSE(exists("data/wpe/storage/TOPA/EMPTYFOLDERS"));
  EXPECT_TRUE(exists("data/wpe/storage/TOPA/KEEPS/FileSystem/file"));
  EXPECT_TRUE(exists("data/wpe/storage/TOPA/KEEPS/origin"));
  EXPECT_TRUE(exists("data/wpe/storage/TOPB/ONLY/stray"));
  EXPECT_FALSE(exists("data/wpe/storage/TOPC")) << "a top origin left with no origin goes too";
  EXPECT_TRUE(exists("data/wpe/storage/salt"));
  EXPECT_EQ(WebDataLayout::removeEmptyOrigins(dir / "data"), 0u);
}

// A link in the engine's folders, at any level of the general storage, is never followed: the
// folders it leads to outside them, however empty, stay, and nothing of theirs counts for a site.
TEST_F(WebDataLayoutFolders, LinksOutOfTheFoldersAreNeverFollowed) {
  struct Case {
    const char* name;
    const char* link;    // in the data folder
    const char* target;  // in the folder outside, with a top origin's folder of empty origins
  };
  const Case cases[] = {
      {"the folder named after the port", "data/wpe", "elsewhere"},
      {"its storage folder", "data/wpe/storage", "elsewhere/wpe/storage"},
      {"a top origin's folder", "data/wpe/storage/TOPL", "elsewhere/wpe/storage/TOPO"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    kit::testing::TempDir outside("vrv-web-layout-outside");
    for (const char* name : {"EMPTY", "ALSO"})
      outside.write(std::string("elsewhere/wpe/storage/TOPO/") + name + "/origin", originFile("a.com", name));
    const std::string before = kit::testing::contentsOf(outside.path());
    std::filesystem::remove_all(dir / "data");
    origin("TOPA", "KEEPS", "b.org", {"file"});
    std::error_code ec;
    std::filesystem::remove_all(dir / c.link, ec);
    ASSERT_TRUE(FileManager::createDirectory(std::filesystem::path(dir / c.link).parent_path()));
    std::filesystem::create_directory_symlink(outside / c.target, dir / c.link);

    EXPECT_EQ(WebDataLayout::removeEmptyOrigins(dir / "data"), 0u);
    EXPECT_EQ(kit::testing::contentsOf(outside.path()), before) << "removed outside the folders";
    EXPECT_EQ(WebDataLayout::sites(dir / "data", dir / "caches").count("a.com"), 0u);
  }
}

// A site whose stores hold what the engine never makes there (a link, a pipe, a folder of another
// file system) is told apart from the others; taken away, its stores leave the engine's places,
// and the app's removal of them then leaves what lies behind the link or in the other file
// system, as it does for the stores of a site kept from the engine, where they are.
TEST_F(WebDataLayoutFolders, ASiteThatHoldsALinkOrAMountIsTakenAwayAndRemovedWithoutCrossingIt) {
  kit::testing::TempDir outside("vrv-web-layout-outside");
  outside.write("folder/file", "the user's");
  const std::string before = kit::testing::contentsOf(outside.path());
  const std::string data = dir / "data";
  const std::string caches = dir / "caches";
  struct Case {
    const char* name;
    std::function<void()> put;  // the site a.com, whatever it holds
    const char* mounted;        // the folder taken for another file system's, if any
  };
  const Case cases[] = {
      {"a link in its IndexedDB folder",
       [&] {
         dir.write("data/databases/indexeddb/v1/http_a.com_0/db/IndexedDB.sqlite3", "a's");
         ASSERT_TRUE(kit::testing::putLink(outside / "folder", dir / "data/databases/indexeddb/v1/http_a.com_0/db/blobs"));
       },
       nullptr},
      {"a pipe in its general storage",
       [&] {
         origin("TOPA", "TOPA", "a.com", {"LocalStorage/localstorage.sqlite3"});
         ASSERT_TRUE(kit::testing::putPipe(dir / "data/wpe/storage/TOPA/TOPA/LocalStorage/pipe"));
       },
       nullptr},
      {"another file system's folder in its Cache Storage",
       [&] {
         dir.write("caches/CacheStorage/HASH/origin", originFile("a.com", "a.com"));
         dir.write("caches/CacheStorage/HASH/Records/r", "a's");
         dir.write("caches/CacheStorage/HASH/mounted/theirs", "theirs");
       },
       "caches/CacheStorage/HASH/mounted"},
      {"another file system's folder as its IndexedDB folder",
       [&] { dir.write("data/databases/indexeddb/v1/http_a.com_0/theirs", "theirs"); },
       "data/databases/indexeddb/v1/http_a.com_0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(data);
    std::filesystem::remove_all(caches);
    c.put();
    origin("TOPB", "TOPB", "b.org", {"LocalStorage/localstorage.sqlite3"});
    dir.write("data/localstorage/http_a.com_0.localstorage", "a's");
    // The folders taken for another file system's, by their inode numbers.
    auto mounted = std::make_shared<std::vector<uint64_t>>();
    const auto mount = [&] {
      if (!c.mounted) return;
      struct stat st {};
      ASSERT_EQ(::stat((dir / c.mounted).c_str(), &st), 0);
      mounted->push_back(st.st_ino);
      FileManager::setOtherFileSystemForTesting([mounted](uint64_t, uint64_t inode) {
        return std::find(mounted->begin(), mounted->end(), inode) != mounted->end();
      });
    };
    mount();

    const auto stores = WebDataLayout::siteStores(data, caches);
    ASSERT_EQ(stores.count("a.com"), 1u);
    EXPECT_TRUE(stores.at("a.com").foreign);
    EXPECT_FALSE(stores.at("b.org").foreign);
    EXPECT_GE(stores.at("a.com").paths.size(), 2u);
    EXPECT_TRUE(WebDataLayout::takeAway(stores.at("a.com"), data, caches));
    EXPECT_EQ(WebDataLayout::siteStores(data, caches).count("a.com"), 0u) << "left in the engine's places";
    WebDataLayout::removeTakenAway(data, caches, {});
    // And a site kept from the engine, whose stores the app removes where they are.
    c.put();
    dir.write("data/localstorage/http_a.com_0.localstorage", "a's");
    mount();
    WebDataLayout::removeTakenAway(data, caches, {WebDataLayout::siteStores(data, caches).at("a.com")});
    EXPECT_FALSE(exists("data/localstorage/http_a.com_0.localstorage"));
    if (!c.mounted) EXPECT_EQ(WebDataLayout::siteStores(data, caches).count("a.com"), 0u);

    FileManager::setOtherFileSystemForTesting({});
    EXPECT_EQ(kit::testing::contentsOf(outside.path()), before) << "removed through a link";
    if (c.mounted) {
      // What the other file system holds stays, wherever the folder was moved.
      size_t theirs = 0;
      for (const auto& entry : std::filesystem::recursive_directory_iterator(dir.path()))
        if (entry.path().filename() == "theirs") ++theirs;
      EXPECT_EQ(theirs, 2u) << "removed in another file system";
    }
    EXPECT_TRUE(exists("data/wpe/storage/TOPB/TOPB/LocalStorage/localstorage.sqlite3")) << "another site's";
  }
}

// The same with real mounts (in a process of its own, in a mount namespace of its own: nothing of
// them outlives it): a folder of the user's mounted inside a site's IndexedDB folder, or as that
// folder itself. What the user's folder holds is never removed; the site's own files are.
TEST_F(WebDataLayoutFolders, AMountInASitesStoresIsNeverRemovedThrough) {
  kit::testing::TempDir outside("vrv-web-layout-mounted");
  for (int i = 0; i < 10; ++i) outside.write("file" + std::to_string(i), "the user's");
  const std::string before = kit::testing::contentsOf(outside.path());
  const std::string data = dir / "data";
  const std::string caches = dir / "caches";
  const std::string site = dir / "data/databases/indexeddb/v1/http_a.com_0";
  struct Case {
    const char* name;
    std::string at;   // where the user's folder is mounted
    bool takenAway;   // whether the site's stores leave the engine's places
  };
  const Case cases[] = {
      {"inside the site's folder", site + "/db/mounted", true},
      {"as the site's folder", site, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(data);
    dir.write("data/databases/indexeddb/v1/http_a.com_0/db/IndexedDB.sqlite3", "a's");
    ASSERT_TRUE(FileManager::createDirectory(c.at));
    const std::optional<bool> held = kit_test::withBindMount(outside.path(), c.at, [&] {
      dir.write("data/localstorage/http_a.com_0.localstorage", "a's");
      const auto stores = WebDataLayout::siteStores(data, caches);
      if (stores.count("a.com") != 1 || !stores.at("a.com").foreign) return false;
      const bool taken = WebDataLayout::takeAway(stores.at("a.com"), data, caches);
      WebDataLayout::removeTakenAway(data, caches, taken ? std::vector<WebDataLayout::Site>{} : std::vector{stores.at("a.com")});
      return taken == c.takenAway && !exists("data/localstorage/http_a.com_0.localstorage") &&
             !exists("data/databases/indexeddb/v1/http_a.com_0/db/IndexedDB.sqlite3") &&
             kit::testing::contentsOf(outside.path()) == before;
    });
    if (!held) GTEST_SKIP() << "this system lets no mount be made here (not root, or no mount namespace)";
    EXPECT_TRUE(*held);
    EXPECT_EQ(kit::testing::contentsOf(outside.path()), before);
  }
}

// A SQLite database at `path` holding a table of `rows` rows of a few hundred bytes each, and
// whatever `more` makes.
void makeDatabase(const std::string& path, int rows, const std::string& more = "") {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  std::string sql = "CREATE TABLE t (v TEXT);" + more;
  for (int i = 0; i < rows; ++i) sql += "INSERT INTO t VALUES ('" + std::string(300, char('a' + i % 26)) + "');";
  EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(db);
}

// The cookies' table of an older form (the engine adds its last column), and the rows of a
// store that holds `table` alone.
constexpr const char* kOlderCookies =
    "CREATE TABLE moz_cookies (id INTEGER PRIMARY KEY, name TEXT, value TEXT, host TEXT, path TEXT, expiry INTEGER,"
    " lastAccessed INTEGER, isSecure INTEGER, isHttpOnly INTEGER);";
void makeStore(const std::string& path, const std::string& create, int rows, const std::string& more = "") {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  std::string sql = create + more;
  for (int i = 0; i < rows; ++i)
    sql += "INSERT INTO moz_cookies (name, value, host) VALUES ('n" + std::to_string(i) + "', '" +
           std::string(300, char('a' + i % 26)) + "', 'a.com');";
  EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(db);
}

// Whatever stands at one of the engine's paths in another form than the engine's is set aside
// before it opens, once, and nothing outside the home is touched: each path of the engine's, with
// each thing another process may put there.
TEST(WebDataLayoutEnginePathsTest, WhatStandsInTheEnginesPlaceInAnotherFormIsSetAside) {
  struct Form {
    std::string what;
    std::function<bool(const std::string& path)> put;
  };
  kit::testing::TempDir outside("vrv-engine-paths-outside");
  outside.write("folder/file", "the user's");
  makeDatabase(outside / "user.sqlite", 3);
  const std::string before = kit::testing::contentsOf(outside.path());
  const auto linkTo = [](const std::string& target) {
    return [target](const std::string& path) { return kit::testing::putLink(target, path); };
  };
  const WebDataLayout::EnginePath* current = nullptr;
  const auto fileOf = [](const std::string& bytes) {
    return [bytes](const std::string& path) {
      if (!kit::testing::clearPlace(path)) return false;
      kit::testing::writeWholeFile(path, bytes);
      return true;
    };
  };
  // In place of a folder, and in place of a store.
  const std::vector<Form> forFolders{
      {"a link to a folder outside", linkTo(outside / "folder")},
      {"a link to nothing", linkTo(outside / "nothing")},
      {"a pipe", kit::testing::putPipe},
      {"a file", fileOf("garbage")},
  };
  std::vector<Form> forStores{
      {"a link to the user's database", linkTo(outside / "user.sqlite")},
      {"a link to nothing", linkTo(outside / "nothing")},
      {"garbage", fileOf(std::string(5000, 'g'))},
      {"a damaged database",
       [&](const std::string& path) {
         if (!kit::testing::clearPlace(path)) return false;
         makeDatabase(path, 40);
         // The pages after the first, overwritten.
         std::string bytes = kit::testing::contentsOf(path);
         for (size_t i = 4096; i < bytes.size(); ++i) bytes[i] = char(i * 7);
         kit::testing::writeWholeFile(path, bytes);
         return true;
       }},
      {"a database whose table the engine keeps there has other columns",
       [&](const std::string& path) {
         if (!kit::testing::clearPlace(path)) return false;
         makeDatabase(path, 3, std::string("CREATE TABLE ") + current->table + " (id INTEGER PRIMARY KEY, other TEXT);");
         return true;
       }},
  };
  for (const kit::testing::SpecialFile& special : kit::testing::specialFiles())
    forStores.push_back({special.what, special.put});

  const std::string home = kit::AppFolders::home();
  kit::testing::TempDir dir("vrv-engine-paths");
  kit::AppFolders::setHome(dir.path());
  const std::string data = dir / "Library/WebKit";
  const std::string caches = dir / "Library/Caches/WebKit";
  for (const WebDataLayout::EnginePath& enginePath : WebDataLayout::enginePaths()) {
    const std::string path = (enginePath.inCaches ? caches : data) + "/" + enginePath.path;
    const bool store = enginePath.form == WebDataLayout::Form::Store;
    current = &enginePath;
    for (const Form& form : store ? forStores : forFolders) {
      SCOPED_TRACE(std::string(enginePath.path) + ": " + form.what);
      std::filesystem::remove_all(dir.path());
      ASSERT_TRUE(FileManager::createDirectory(data));
      ASSERT_TRUE(FileManager::createDirectory(caches));
      ASSERT_TRUE(form.put(path));
      const std::string put = kit::testing::kindAt(path);

      EXPECT_EQ(WebDataLayout::setAsideMisplaced(data, caches), std::vector<std::string>{path});
      const std::vector<std::string> kept = kit::testing::keptCopiesOf(path);
      ASSERT_EQ(kept.size(), 1u);
      EXPECT_EQ(kit::testing::kindAt(kept[0]), put);
      // Made again now when the engine makes it as it opens, else by the engine when it needs it.
      const std::string now = kit::testing::kindAt(path);
      if (enginePath.form == WebDataLayout::Form::Folder)
        EXPECT_EQ(now.rfind("folder:", 0), 0u) << now;
      else
        EXPECT_EQ(now, "");
      EXPECT_EQ(kit::testing::contentsOf(outside.path()), before) << "touched outside the home";
      EXPECT_EQ(WebDataLayout::setAsideMisplaced(data, caches), std::vector<std::string>{}) << "set aside twice";
    }
  }
  kit::AppFolders::setHome(home);
}

// What a walk of the folders found that is neither a file nor a folder, as the walk measuring the
// folders finds it.
std::vector<std::string> foundByAWalk(const std::string& data, const std::string& caches) {
  std::vector<std::string> found;
  FileManager::diskUsage(std::vector<std::string>{data, caches}, {}, [&](const std::string& path) { found.push_back(path); });
  return found;
}

// Deeper in the engine's folders, where it makes only files and folders, whatever else another
// process put there (a link to a folder or a file outside, a pipe) is set aside once the walk
// has found it, once. The engine's own paths alone are looked at as it opens: that look opens no
// folder below them, however many sites they hold.
TEST(WebDataLayoutEnginePathsTest, NoLinkOrPipeStaysDeeperInTheEnginesFolders) {
  kit::testing::TempDir outside("vrv-engine-deeper-outside");
  outside.write("folder/file", "the user's");
  outside.write("file", "the user's");
  const std::string before = kit::testing::contentsOf(outside.path());
  const std::string home = kit::AppFolders::home();
  kit::testing::TempDir dir("vrv-engine-deeper");
  kit::AppFolders::setHome(dir.path());
  const std::string data = dir / "Library/WebKit";
  const std::string caches = dir / "Library/Caches/WebKit";
  ASSERT_TRUE(FileManager::createDirectory(data));
  ASSERT_TRUE(FileManager::createDirectory(caches));
  const std::vector<std::string> put{
      data + "/databases/indexeddb/v1/http_a.com_0",
      data + "/localstorage/http_a.com_0.localstorage",
      data + "/wpe/storage/TOP/ORIGIN/LocalStorage",
      caches + "/WebKitCache/Version 16/Records",
  };
  ASSERT_TRUE(kit::testing::putLink(outside / "folder", put[0]));
  ASSERT_TRUE(kit::testing::putLink(outside / "file", put[1]));
  ASSERT_TRUE(kit::testing::putLink(outside / "folder", put[2]));
  ASSERT_TRUE(kit::testing::putPipe(put[3]));
  kit::testing::writeWholeFile(data + "/wpe/storage/TOP/ORIGIN/origin", "kept");
  for (int i = 0; i < 200; ++i) kit::testing::writeWholeFile(data + "/wpe/storage/T" + std::to_string(i) + "/O/origin", "o");

  const uint64_t opened = FileManager::diskUsageOpens();
  EXPECT_EQ(WebDataLayout::setAsideMisplaced(data, caches), std::vector<std::string>{});
  EXPECT_EQ(FileManager::diskUsageOpens(), opened) << "the engine's paths alone are looked at as it opens";
  EXPECT_EQ(kit::testing::kindAt(put[0]).rfind("link", 0), 0u);

  std::vector<std::string> setAside = WebDataLayout::setAsideFound(data, caches, foundByAWalk(data, caches));
  std::sort(setAside.begin(), setAside.end());
  std::vector<std::string> expected = put;
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(setAside, expected);
  for (const std::string& path : put) {
    SCOPED_TRACE(path);
    EXPECT_EQ(kit::testing::kindAt(path), "");
    EXPECT_EQ(kit::testing::keptCopiesOf(path).size(), 1u);
  }
  EXPECT_EQ(kit::testing::kindAt(data + "/wpe/storage/TOP/ORIGIN/origin"), "file");
  EXPECT_EQ(kit::testing::contentsOf(outside.path()), before) << "touched outside the home";
  EXPECT_EQ(WebDataLayout::setAsideFound(data, caches, foundByAWalk(data, caches)), std::vector<std::string>{})
      << "set aside twice";
  kit::AppFolders::setHome(home);
}

// The engine makes the IndexedDB folder's earlier version's name a link to the folder it lies in:
// that link stays, launch after launch, whether its text names the folder whole or from where it
// lies; one that leads elsewhere (made in a home since moved, or put there) is set aside once.
// When the same thing comes back launch after launch, only the newest few copies set aside stay.
TEST(WebDataLayoutEnginePathsTest, TheEnginesOwnLinksStayAndFewCopiesAreKept) {
  const std::string home = kit::AppFolders::home();
  kit::testing::TempDir dir("vrv-engine-links");
  kit::AppFolders::setHome(dir.path());
  const std::string data = dir / "Library/WebKit";
  const std::string caches = dir / "Library/Caches/WebKit";
  ASSERT_TRUE(FileManager::createDirectory(data));
  ASSERT_TRUE(FileManager::createDirectory(caches));
  const std::string indexed = data + "/databases/indexeddb";
  const std::string v0 = indexed + "/v0";
  struct Case {
    std::string target;
    bool stays;
  };
  const Case cases[] = {
      {indexed, true},
      {indexed + "/", true},
      {".", true},
      {"../indexeddb", true},
      {dir / "elsewhere/Library/WebKit/databases/indexeddb", false},  // the home it was made in, moved
      {"..", false},
      {"v1", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    for (const std::string& kept : kit::testing::keptCopiesOf(v0)) std::filesystem::remove_all(kept);
    ASSERT_TRUE(kit::testing::putLink(c.target, v0));
    const std::vector<std::string> once = c.stays ? std::vector<std::string>{} : std::vector<std::string>{v0};
    EXPECT_EQ(WebDataLayout::setAsideMisplaced(data, caches), once);
    EXPECT_EQ(WebDataLayout::setAsideFound(data, caches, foundByAWalk(data, caches)), std::vector<std::string>{});
    EXPECT_EQ(kit::testing::kindAt(v0).empty(), !c.stays);
    EXPECT_EQ(kit::testing::keptCopiesOf(v0).size(), c.stays ? 0u : 1u);
  }

  // The same stale link, made again and set aside at each of many launches.
  for (const std::string& kept : kit::testing::keptCopiesOf(v0)) std::filesystem::remove_all(kept);
  std::vector<std::string> made;  // each launch's copy
  std::vector<std::string> before;
  for (int launch = 0; launch < 7; ++launch) {
    ASSERT_TRUE(kit::testing::putLink(dir / "elsewhere", v0));
    EXPECT_EQ(WebDataLayout::setAsideMisplaced(data, caches), std::vector<std::string>{v0});
    std::vector<std::string> kept = kit::testing::keptCopiesOf(v0);
    for (const std::string& copy : kept)
      if (std::find(before.begin(), before.end(), copy) == before.end()) made.push_back(copy);
    EXPECT_EQ(made.size(), size_t(launch + 1)) << "this launch's copy is kept";
    before = kept;
  }
  std::sort(before.begin(), before.end());
  std::vector<std::string> newest(made.end() - WebDataLayout::kKeptCopies, made.end());
  std::sort(newest.begin(), newest.end());
  EXPECT_EQ(before, newest);
  // Deeper, found by the walk: the same.
  const std::string deep = data + "/localstorage/http_a.com_0.localstorage";
  for (int launch = 0; launch < 5; ++launch) {
    ASSERT_TRUE(kit::testing::putPipe(deep));
    EXPECT_EQ(WebDataLayout::setAsideFound(data, caches, foundByAWalk(data, caches)), std::vector<std::string>{deep});
  }
  EXPECT_EQ(kit::testing::keptCopiesOf(deep).size(), WebDataLayout::kKeptCopies);
  kit::AppFolders::setHome(home);
}

// A store the engine can open stays as it is, an empty one too; a journal file of another form
// is set aside alone, before SQLite opens the store with it; a store set aside takes its journal
// files with it.
TEST(WebDataLayoutEnginePathsTest, AStoreTheEngineCanOpenStays) {
  const std::string home = kit::AppFolders::home();
  kit::testing::TempDir dir("vrv-engine-stores");
  kit::AppFolders::setHome(dir.path());
  const std::string data = dir / "Library/WebKit";
  const std::string caches = dir / "Library/Caches/WebKit";
  ASSERT_TRUE(FileManager::createDirectory(data));
  ASSERT_TRUE(FileManager::createDirectory(caches));
  const auto storeOf = [](const std::string& name) {
    for (const auto& enginePath : WebDataLayout::enginePaths())
      if (enginePath.path == name) return enginePath;
    ADD_FAILURE() << name;
    return WebDataLayout::EnginePath{};
  };
  const WebDataLayout::EnginePath cookieStore = storeOf("cookies.sqlite");
  const WebDataLayout::EnginePath hstsStore = storeOf("hsts-storage.sqlite");
  const std::string cookies = data + "/cookies.sqlite";
  const std::string hsts = caches + "/hsts-storage.sqlite";
  // The cookies' table of an older form, which the engine adds a column to.
  makeStore(cookies, kOlderCookies, 40);
  kit::testing::writeWholeFile(hsts, "");
  const std::string sound = kit::testing::contentsOf(cookies);
  EXPECT_EQ(WebDataLayout::lookAtStore(cookies, cookieStore), WebDataLayout::StoreLook::Sound);
  EXPECT_EQ(WebDataLayout::lookAtStore(hsts, hstsStore), WebDataLayout::StoreLook::Sound);
  EXPECT_EQ(WebDataLayout::setAsideMisplaced(data, caches), std::vector<std::string>{});
  EXPECT_TRUE(kit::testing::contentsOf(cookies) == sound);
  EXPECT_EQ(kit::testing::kindAt(hsts), "file");

  ASSERT_TRUE(kit::testing::putPipe(cookies + "-wal"));
  EXPECT_EQ(WebDataLayout::setAsideMisplaced(data, caches), std::vector<std::string>{cookies + "-wal"});
  EXPECT_TRUE(kit::testing::contentsOf(cookies) == sound);

  kit::testing::writeWholeFile(hsts, "not a database, longer than SQLite's header of a hundred bytes" + std::string(100, '.'));
  kit::testing::writeWholeFile(hsts + "-journal", "its journal");
  EXPECT_EQ(WebDataLayout::lookAtStore(hsts, hstsStore), WebDataLayout::StoreLook::Damaged);
  EXPECT_EQ(WebDataLayout::setAsideMisplaced(data, caches), (std::vector<std::string>{hsts, hsts + "-journal"}));
  EXPECT_EQ(kit::testing::kindAt(hsts + "-journal"), "");
  kit::AppFolders::setHome(home);
}

// A store is set aside only when it is damaged or not the engine's; what SQLite cannot look at
// this time is kept for the next launch, and a table a newer engine made wider is the engine's.
TEST(WebDataLayoutEnginePathsTest, OnlyADamagedStoreOrAnothersIsSetAside) {
  using Look = WebDataLayout::StoreLook;
  const std::string home = kit::AppFolders::home();
  kit::testing::TempDir dir("vrv-engine-store-looks");
  kit::testing::TempDir outside("vrv-engine-store-looks-outside");
  kit::AppFolders::setHome(dir.path());
  const std::string data = dir / "Library/WebKit";
  const std::string caches = dir / "Library/Caches/WebKit";
  const std::string cookies = data + "/cookies.sqlite";
  const WebDataLayout::EnginePath* store = nullptr;
  for (const auto& enginePath : WebDataLayout::enginePaths())
    if (std::string_view(enginePath.path) == "cookies.sqlite") store = &enginePath;
  ASSERT_NE(store, nullptr);
  constexpr const char* kCookies =
      "CREATE TABLE moz_cookies (id INTEGER PRIMARY KEY, name TEXT, value TEXT, host TEXT, path TEXT, expiry INTEGER,"
      " lastAccessed INTEGER, isSecure INTEGER, isHttpOnly INTEGER, sameSite INTEGER);";
  struct Case {
    const char* name;
    std::function<void()> make;
    Look look;
  };
  const Case cases[] = {
      {"the engine's", [&] { makeStore(cookies, kCookies, 20); }, Look::Sound},
      {"the engine's with an index of its table",
       [&] { makeStore(cookies, kCookies, 20, "CREATE INDEX by_host ON moz_cookies (host);"); }, Look::Sound},
      {"an older engine's", [&] { makeStore(cookies, kOlderCookies, 20); }, Look::Sound},
      {"a newer engine's, with more columns",
       [&] {
         makeStore(cookies,
                   "CREATE TABLE moz_cookies (id INTEGER PRIMARY KEY, name TEXT, value TEXT, host TEXT, path TEXT,"
                   " expiry INTEGER, lastAccessed INTEGER, isSecure INTEGER, isHttpOnly INTEGER, sameSite INTEGER,"
                   " partitionKey TEXT, schemeMap INTEGER);",
                   20);
       },
       Look::Sound},
      {"the engine's table beside another's",
       [&] { makeStore(cookies, kCookies, 20, "CREATE TABLE letters (body TEXT);"); }, Look::NotTheEngines},
      {"another's database alone", [&] { makeDatabase(cookies, 20); }, Look::NotTheEngines},
      {"the engine's table with other columns",
       [&] { makeStore(cookies, "CREATE TABLE moz_cookies (id INTEGER PRIMARY KEY, name TEXT, host TEXT);", 0); },
       Look::NotTheEngines},
      {"a hard link to someone's store of the engine's form",
       [&] {
         makeStore(outside / "theirs.sqlite", kCookies, 20);
         ASSERT_EQ(::link((outside / "theirs.sqlite").c_str(), cookies.c_str()), 0);
       },
       Look::NotTheEngines},
      {"a corrupt database",
       [&] {
         makeStore(cookies, kCookies, 40);
         std::string bytes = kit::testing::contentsOf(cookies);
         for (size_t i = 4096; i < bytes.size(); ++i) bytes[i] = char(i * 7);
         kit::testing::writeWholeFile(cookies, bytes);
       },
       Look::Damaged},
      {"no database", [&] { kit::testing::writeWholeFile(cookies, std::string(5000, 'g')); }, Look::Damaged},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(dir.path());
    std::filesystem::remove(outside / "theirs.sqlite");
    ASSERT_TRUE(FileManager::createDirectory(data));
    ASSERT_TRUE(FileManager::createDirectory(caches));
    c.make();
    const std::string made = kit::testing::contentsOf(cookies);
    const std::string theirs = kit::testing::contentsOf(outside.path());
    EXPECT_EQ(WebDataLayout::lookAtStore(cookies, *store), c.look);
    const std::vector<std::string> setAside = WebDataLayout::setAsideMisplaced(data, caches);
    EXPECT_EQ(setAside, WebDataLayout::setsAside(c.look) ? std::vector<std::string>{cookies} : std::vector<std::string>{});
    if (!WebDataLayout::setsAside(c.look)) EXPECT_TRUE(kit::testing::contentsOf(cookies) == made) << "the store changed";
    EXPECT_TRUE(kit::testing::contentsOf(outside.path()) == theirs) << "touched outside the home";
  }

  // A store that cannot be read this time (no descriptor to spare) tells nothing of itself: it
  // stays, and is sound at the next look.
  std::filesystem::remove_all(dir.path());
  ASSERT_TRUE(FileManager::createDirectory(data));
  makeStore(cookies, kCookies, 20);
  const std::string sound = kit::testing::contentsOf(cookies);
  Look look = Look::Sound;
  {
    kit::testing::SpareDescriptors limit(0);
    ASSERT_TRUE(limit.ok());
    look = WebDataLayout::lookAtStore(cookies, *store);
  }
  EXPECT_EQ(look, Look::Unsure);
  EXPECT_FALSE(WebDataLayout::setsAside(look));
  EXPECT_EQ(WebDataLayout::lookAtStore(cookies, *store), Look::Sound);
  EXPECT_TRUE(kit::testing::contentsOf(cookies) == sound);
  kit::AppFolders::setHome(home);
}

// A database the engine writes in place (its local storage, its IndexedDB, its service workers',
// their journals) that has another name too, wherever that lies, is set aside by the walk that
// measures the folders (the first runs as the engine opens): the engine would write the other
// name's file. The engine's own hard links, its caches'
// bodies shared by their records, stay.
TEST(WebDataLayoutEnginePathsTest, AHardLinkInPlaceOfADatabaseIsSetAside) {
  const std::string home = kit::AppFolders::home();
  kit::testing::TempDir dir("vrv-engine-hard-links");
  kit::testing::TempDir outside("vrv-engine-hard-links-outside");
  kit::AppFolders::setHome(dir.path());
  const std::string data = dir / "Library/WebKit";
  const std::string caches = dir / "Library/Caches/WebKit";
  ASSERT_TRUE(FileManager::createDirectory(data));
  ASSERT_TRUE(FileManager::createDirectory(caches));
  const std::vector<std::string> linked{
      data + "/localstorage/http_a.com_0.localstorage",
      data + "/localstorage/http_b.com_0.localstorage-wal",
      data + "/wpe/serviceworkers/ServiceWorkerRegistrations-8.sqlite3",
      data + "/databases/indexeddb/v1/http_a.com_0/abc/IndexedDB.sqlite3",
      data + "/wpe/storage/TOP/ORIGIN/LocalStorage/localstorage.sqlite3",
  };
  int n = 0;
  for (const std::string& path : linked) {
    const std::string theirs = outside.write("theirs-" + std::to_string(n++), "the user's file");
    ASSERT_TRUE(FileManager::createDirectory(std::filesystem::path(path).parent_path()));
    ASSERT_EQ(::link(theirs.c_str(), path.c_str()), 0) << path;
  }
  // The caches' bodies: one file under two names, the engine's.
  const std::string blob = caches + "/WebKitCache/Version 16/Blobs/0123abcd";
  const std::string record = caches + "/WebKitCache/Version 16/Records/ABCD/Resource/0123abcd-blob";
  std::filesystem::create_directories(std::filesystem::path(blob).parent_path());
  std::filesystem::create_directories(std::filesystem::path(record).parent_path());
  kit::testing::writeWholeFile(blob, "body");
  ASSERT_EQ(::link(blob.c_str(), record.c_str()), 0);
  const std::string before = kit::testing::contentsOf(outside.path());

  // Found by the walks that measure the folders, as the engine opens and after.
  EXPECT_EQ(WebDataLayout::setAsideMisplaced(data, caches), std::vector<std::string>{});
  std::vector<std::string> others, withOtherNames;
  FileManager::diskUsage(
      std::vector<std::string>{data, caches}, {}, [&](const std::string& path) { others.push_back(path); },
      [&](const std::string& path) { withOtherNames.push_back(path); });
  std::vector<std::string> setAside = WebDataLayout::setAsideFound(data, caches, others, withOtherNames);
  std::sort(setAside.begin(), setAside.end());
  std::vector<std::string> expected = linked;
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(setAside, expected);
  for (const std::string& path : linked) {
    SCOPED_TRACE(path);
    EXPECT_EQ(kit::testing::kindAt(path), "");
    EXPECT_EQ(kit::testing::keptCopiesOf(path).size(), 1u);
  }
  EXPECT_EQ(kit::testing::kindAt(blob), "file");
  EXPECT_EQ(kit::testing::kindAt(record), "file");
  EXPECT_EQ(kit::testing::contentsOf(outside.path()), before) << "touched outside the home";
  EXPECT_EQ(WebDataLayout::setAsideMisplaced(data, caches), std::vector<std::string>{}) << "set aside twice";
  kit::AppFolders::setHome(home);
}

}  // namespace
