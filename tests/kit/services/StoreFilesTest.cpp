// The stores of the kit that keep files in the app's home, each with what is no regular file
// (kit::testing::specialFiles) in its file's place: the write neither waits on it nor replaces
// it, keeps it aside, and the store goes on in a new file.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>

#include "../core/CoreTestSupport.h"
#include "kit/core/Cache.h"
#include "kit/core/FileManager.h"
#include "kit/core/KeyedArchive.h"
#include "kit/core/Log.h"
#include "kit/services/Analytics.h"
#include "kit/services/SecureStore.h"
#include "kit/testing/SpecialFiles.h"

namespace {

using kit::FileManager;

class StoreFilesTest : public kit_test::TempHomeTest {
 protected:
  void TearDown() override {
    kit::SecureStore::setPath("");
    kit_test::TempHomeTest::TearDown();
  }
};

TEST_F(StoreFilesTest, EveryStoreMakesWayForWhatIsNoRegularFile) {
  // The warnings of what was kept aside are expected here.
  kit::setLogSink([](kit::LogLevel, const std::string&) {});
  const std::string keychain = home_ / "keychain/keychain.json";
  kit::SecureStore::setPath(keychain);
  const std::string archive = home_ / "Library/state.archive";
  const std::string cacheFolder = home_ / "Library/Caches/test.store";
  kit::Cache::Config config;
  config.name = "test.store";
  config.memoryTrimInterval = 0;  // no timers
  config.diskTrimInterval = 0;
  config.folder = cacheFolder;
  auto cache = std::make_unique<kit::Cache>(config);
  struct Store {
    const char* name;
    std::string path;
    std::function<void()> write;
    std::function<void()> check;
  };
  const Store stores[] = {
      {"user defaults", kit::UserDefaults::standard().filePath(),
       [] {
         kit::UserDefaults::resetAll();
         kit::UserDefaults::standard().setString("key", "value");
         EXPECT_TRUE(kit::UserDefaults::standard().synchronize());
       },
       [] {
         kit::UserDefaults::resetAll();  // read again from the file
         EXPECT_EQ(kit::UserDefaults::standard().stringForKey("key"), "value");
       }},
      {"the secure store", keychain,
       [] { EXPECT_TRUE(kit::SecureStore::write("service", "account", "secret")); },
       [&] {
         EXPECT_EQ(kit::SecureStore::read("service", "account"), "secret");
         EXPECT_EQ(FileManager::permissions(keychain), 0600u);
       }},
      {"a keyed archive", archive,
       [&] { EXPECT_TRUE(kit::archiveValue(kit::Value("archived"), archive)); },
       [&] {
         EXPECT_EQ(kit::unarchiveValue(archive), kit::Value("archived"));
         EXPECT_EQ(FileManager::permissions(archive), 0600u);
       }},
      {"a cache's entry", cacheFolder + "/entry",
       [&] { cache->setValue("entry", kit::Value("cached")); },
       [&] {
         auto again = std::make_unique<kit::Cache>(cache->config());
         EXPECT_EQ(again->valueForKey("entry"), kit::Value("cached"));
       }},
      {"the analytics log", kit::JsonLinesAnalytics::logPath(),
       [] { kit::JsonLinesAnalytics().beginLogPageView("page"); },
       [] {
         auto text = FileManager::readText(kit::JsonLinesAnalytics::logPath());
         ASSERT_TRUE(text);
         EXPECT_NE(text->find("\"page\":\"page\""), std::string::npos) << *text;
         EXPECT_EQ(std::count(text->begin(), text->end(), '\n'), 1);
       }},
  };
  for (const Store& store : stores) {
    SCOPED_TRACE(store.name);
    kit::testing::checkWritesMakeWay(store.path, store.write, store.check);
  }
  kit::setLogSink(nullptr);
}

// The same stores with what is no folder in place of their folder in the home (settings in
// Library/Preferences, a cache's folder, the log's): it is kept aside, the folder made again and
// the store written there, not silently dropped nor written where a link leads.
TEST_F(StoreFilesTest, EveryStoreMakesItsFolderAgainInPlaceOfWhatIsNoFolder) {
  kit::setLogSink([](kit::LogLevel, const std::string&) {});
  kit::Cache::Config config;
  config.name = "test.store";
  config.memoryTrimInterval = 0;  // no timers
  config.diskTrimInterval = 0;
  auto cache = std::make_unique<kit::Cache>(config);
  struct Store {
    const char* name;
    std::string folder;
    std::function<void()> write;
    std::function<void()> check;
  };
  const Store stores[] = {
      {"user defaults", home_ / "Library/Preferences",
       [] {
         kit::UserDefaults::resetAll();
         kit::UserDefaults::standard().setString("key", "value");
         EXPECT_TRUE(kit::UserDefaults::standard().synchronize());
       },
       [] {
         kit::UserDefaults::resetAll();  // read again from the file
         EXPECT_EQ(kit::UserDefaults::standard().stringForKey("key"), "value");
       }},
      {"a cache's entry", cache->folder(),
       [&] { cache->setValue("entry", kit::Value("cached")); },
       [&] {
         auto again = std::make_unique<kit::Cache>(cache->config());
         EXPECT_EQ(again->valueForKey("entry"), kit::Value("cached"));
       }},
      {"the analytics log", home_ / "Library/Logs",
       [] { kit::JsonLinesAnalytics().beginLogPageView("page"); },
       [] {
         auto text = FileManager::readText(kit::JsonLinesAnalytics::logPath());
         ASSERT_TRUE(text);
         EXPECT_NE(text->find("\"page\":\"page\""), std::string::npos) << *text;
       }},
  };
  for (const Store& store : stores) {
    SCOPED_TRACE(store.name);
    kit::testing::checkFoldersMadeAgain(store.folder, store.write, store.check);
  }
  kit::setLogSink(nullptr);
}

}  // namespace
