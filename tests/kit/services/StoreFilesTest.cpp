// The stores of the kit that keep files in the app's home, each with what is no regular file
// (kit::testing::specialFiles) in its file's place: the write neither waits on it nor replaces
// it, keeps it aside, and the store goes on in a new file.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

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
  void SetUp() override {
    kit_test::TempHomeTest::SetUp();
    // The warnings of what was kept aside are expected here.
    kit::setLogSink([](kit::LogLevel, const std::string&) {});
    kit::SecureStore::setPath(keychain_);
    kit::Cache::Config config;
    config.name = "test.store";
    config.memoryTrimInterval = 0;  // no timers
    config.diskTrimInterval = 0;
    config.folder = home_ / "Library/Caches/test.store";
    cache_ = std::make_unique<kit::Cache>(config);
  }
  void TearDown() override {
    kit::setLogSink(nullptr);
    kit::SecureStore::setPath("");
    kit_test::TempHomeTest::TearDown();
  }

  struct Store {
    const char* name;
    std::string path;
    std::string folder;  // the app's folder in the home that holds it; empty: none of its own
    std::function<void()> write;
    std::function<void()> check;
  };
  std::vector<Store> stores() {
    const std::string archive = home_ / "Library/state.archive";
    return {
        {"user defaults", kit::UserDefaults::standard().filePath(), home_ / "Library/Preferences",
         [] {
           kit::UserDefaults::resetAll();
           kit::UserDefaults::standard().setString("key", "value");
           EXPECT_TRUE(kit::UserDefaults::standard().synchronize());
         },
         [] {
           kit::UserDefaults::resetAll();  // read again from the file
           EXPECT_EQ(kit::UserDefaults::standard().stringForKey("key"), "value");
         }},
        {"the secure store", keychain_, "",
         [] { EXPECT_TRUE(kit::SecureStore::write("service", "account", "secret")); },
         [this] {
           EXPECT_EQ(kit::SecureStore::read("service", "account"), "secret");
           EXPECT_EQ(FileManager::permissions(keychain_), 0600u);
         }},
        {"a keyed archive", archive, "",
         [archive] { EXPECT_TRUE(kit::archiveValue(kit::Value("archived"), archive)); },
         [archive] {
           EXPECT_EQ(kit::unarchiveValue(archive), kit::Value("archived"));
           EXPECT_EQ(FileManager::permissions(archive), 0600u);
         }},
        {"a cache's entry", cache_->folder() + "/entry", cache_->folder(),
         [this] { cache_->setValue("entry", kit::Value("cached")); },
         [this] {
           auto again = std::make_unique<kit::Cache>(cache_->config());
           EXPECT_EQ(again->valueForKey("entry"), kit::Value("cached"));
         }},
        {"the analytics log", kit::JsonLinesAnalytics::logPath(), home_ / "Library/Logs",
         [] { kit::JsonLinesAnalytics().beginLogPageView("page"); },
         [] {
           auto text = FileManager::readText(kit::JsonLinesAnalytics::logPath());
           ASSERT_TRUE(text);
           EXPECT_NE(text->find("\"page\":\"page\""), std::string::npos) << *text;
           EXPECT_EQ(std::count(text->begin(), text->end(), '\n'), 1);
         }},
    };
  }

  const std::string keychain_ = home_ / "keychain/keychain.json";
  std::unique_ptr<kit::Cache> cache_;
};

TEST_F(StoreFilesTest, EveryStoreMakesWayForWhatIsNoRegularFile) {
  for (const Store& store : stores()) {
    SCOPED_TRACE(store.name);
    kit::testing::checkWritesMakeWay(store.path, store.write, store.check);
  }
}

// The same stores with what is no folder in place of their folder in the home (settings in
// Library/Preferences, a cache's folder, the log's): it is kept aside, the folder made again and
// the store written there, not silently dropped nor written where a link leads.
TEST_F(StoreFilesTest, EveryStoreMakesItsFolderAgainInPlaceOfWhatIsNoFolder) {
  for (const Store& store : stores()) {
    if (store.folder.empty()) continue;
    SCOPED_TRACE(store.name);
    kit::testing::checkFoldersMadeAgain(store.folder, store.write, store.check);
  }
}

}  // namespace
