#include "kit/services/SecureStore.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "../core/CoreTestSupport.h"
#include "kit/core/FileManager.h"
#include "kit/core/Json.h"
#include "kit/core/Log.h"
#include "kit/testing/DamagedFiles.h"

namespace {

using kit::FileManager;
using kit::SecureStore;

class SecureStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(dir_.path().empty());
    path_ = dir_ / "config/vrvideo/keychain.json";
    SecureStore::setPath(path_);
  }
  void TearDown() override {
    SecureStore::setPath("");
    unsetenv("VRV_KEYCHAIN");
  }
  kit_test::TempDir dir_;
  std::string path_;
};

TEST_F(SecureStoreTest, StoresReplacesAndRemovesByServiceAndAccount) {
  EXPECT_EQ(SecureStore::read("svc", "acct"), std::nullopt);
  EXPECT_FALSE(FileManager::fileExists(path_));  // reading makes nothing

  ASSERT_TRUE(SecureStore::write("svc", "acct", "first"));
  ASSERT_TRUE(SecureStore::write("svc", "other", "二"));
  ASSERT_TRUE(SecureStore::write("svc2", "acct", ""));
  EXPECT_EQ(SecureStore::read("svc", "acct"), "first");
  EXPECT_EQ(SecureStore::read("svc", "other"), "二");
  EXPECT_EQ(SecureStore::read("svc2", "acct"), "");  // an empty value is still a value

  ASSERT_TRUE(SecureStore::write("svc", "acct", "second"));
  EXPECT_EQ(SecureStore::read("svc", "acct"), "second");

  EXPECT_TRUE(SecureStore::remove("svc", "acct"));
  EXPECT_FALSE(SecureStore::remove("svc", "acct"));
  EXPECT_EQ(SecureStore::read("svc", "acct"), std::nullopt);
  EXPECT_EQ(SecureStore::read("svc", "other"), "二");
}

TEST_F(SecureStoreTest, TheFileIsPrivateToTheUser) {
  ASSERT_TRUE(SecureStore::write("svc", "acct", "secret"));
  EXPECT_EQ(FileManager::permissions(path_), 0600u);
  EXPECT_EQ(FileManager::permissions(dir_ / "config/vrvideo"), 0700u);
  EXPECT_EQ(FileManager::permissions(dir_ / "config"), 0700u);

  // A file left with a wider mode is replaced by a private one on the next write.
  ASSERT_TRUE(FileManager::setPermissions(path_, 0644));
  ASSERT_TRUE(SecureStore::write("svc", "acct", "again"));
  EXPECT_EQ(FileManager::permissions(path_), 0600u);
  // No temporary file is left next to it.
  EXPECT_EQ(FileManager::contentsOfDirectory(dir_ / "config/vrvideo"),
            std::vector<std::string>{"keychain.json"});
}

// The store's file holds the device's identity: one that cannot be read is kept beside its
// place (with a warning naming both, and nothing of what it held), never written over.
TEST_F(SecureStoreTest, ADamagedFileIsKeptAsideAndNeverWrittenOver) {
  ASSERT_TRUE(SecureStore::write("svc", "acct", "leaked-secret"));
  const std::string sound = *FileManager::readText(path_);
  const std::string otherKinds = R"({"svc": ["leaked-secret"], "acct": {"svc": 42}})";
  kit::testing::checkDamagedFilesAreKept(
      path_, sound, otherKinds,
      [&] {
        EXPECT_EQ(SecureStore::read("svc", "acct"), std::nullopt);
        EXPECT_FALSE(FileManager::fileExists(path_));  // nothing could be read back
      },
      [&] {
        ASSERT_TRUE(SecureStore::write("svc", "acct", "fresh"));
        EXPECT_EQ(SecureStore::read("svc", "acct"), "fresh");
        EXPECT_EQ(FileManager::permissions(path_), 0600u);
      });

  // No line of the log, at any level, shows a value, whatever the damage.
  const kit::LogLevel savedLevel = kit::logLevel();
  kit::setLogLevel(kit::LogLevel::Debug);
  for (const kit::testing::Damage& damage : kit::testing::damages(sound, otherKinds)) {
    SCOPED_TRACE(damage.what);
    damage.apply(path_);
    std::vector<std::string> lines;
    kit::setLogSink([&](kit::LogLevel, const std::string& line) { lines.push_back(line); });
    EXPECT_EQ(SecureStore::read("svc", "acct"), std::nullopt);
    EXPECT_TRUE(SecureStore::write("svc", "acct", "fresh"));
    kit::setLogSink(nullptr);
    EXPECT_FALSE(lines.empty());
    for (const std::string& line : lines) {
      EXPECT_EQ(line.find("leaked-secret"), std::string::npos) << line;
      EXPECT_EQ(line.find("fresh"), std::string::npos) << line;
    }
  }
  kit::setLogLevel(savedLevel);
}

// Values of other kinds beside good ones: the file is kept aside whole, and the good values are
// the new store at once (a read alone writes them), so that the device keeps its identity.
TEST_F(SecureStoreTest, TheValuesADamagedFileStillHoldsAreKept) {
  kit::testing::writeWholeFile(
      path_, R"({"svc": {"acct": "kept", "count": 3}, "list": ["x"], "other": {"a": "b"}})");
  EXPECT_EQ(SecureStore::read("svc", "acct"), "kept");
  const std::vector<std::string> kept = kit::testing::keptCopiesOf(path_);
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_NE(kit::testing::contentsOf(kept[0]).find("\"count\": 3"), std::string::npos);
  EXPECT_EQ(kit::parseJson(*FileManager::readText(path_)),
            kit::parseJson(R"({"svc": {"acct": "kept"}, "other": {"a": "b"}})"));
  EXPECT_EQ(FileManager::permissions(path_), 0600u);

  // The new file is sound: nothing more is kept aside.
  ASSERT_TRUE(SecureStore::write("svc", "acct2", "v"));
  EXPECT_EQ(SecureStore::read("other", "a"), "b");
  EXPECT_EQ(kit::testing::keptCopiesOf(path_).size(), 1u);
}

// A store file far longer than a few secrets is none of ours (another process put it there):
// it is not read, however well formed, and is kept aside as a damaged one.
TEST_F(SecureStoreTest, AFileLongerThanAStoreIsNotRead) {
  kit::testing::writeWholeFile(
      path_, R"({"svc": {"acct": "planted", "pad": ")" + std::string(1024 * 1024, 'x') + R"("}})");
  EXPECT_EQ(SecureStore::read("svc", "acct"), std::nullopt);
  EXPECT_EQ(kit::testing::keptCopiesOf(path_).size(), 1u);
  ASSERT_TRUE(SecureStore::write("svc", "acct", "fresh"));
  EXPECT_EQ(SecureStore::read("svc", "acct"), "fresh");
}

TEST_F(SecureStoreTest, TextThatIsNotUtf8IsRefused) {
  EXPECT_FALSE(SecureStore::write("svc", "acct", "\xff\xfe"));
  EXPECT_EQ(SecureStore::read("svc", "acct"), std::nullopt);
}

TEST_F(SecureStoreTest, ThePathFollowsTheEnvironment) {
  SecureStore::setPath("");
  std::string fromEnv = dir_ / "env/keychain.json";
  setenv("VRV_KEYCHAIN", fromEnv.c_str(), 1);
  EXPECT_EQ(SecureStore::path(), fromEnv);
  unsetenv("VRV_KEYCHAIN");

  const char* saved = std::getenv("XDG_CONFIG_HOME");
  std::string savedValue = saved ? saved : "";
  setenv("XDG_CONFIG_HOME", (dir_ / "xdg").c_str(), 1);
  EXPECT_EQ(SecureStore::path(), dir_ / "xdg/vrvideo/keychain.json");
  if (saved)
    setenv("XDG_CONFIG_HOME", savedValue.c_str(), 1);
  else
    unsetenv("XDG_CONFIG_HOME");

  SecureStore::setPath(path_);
  EXPECT_EQ(SecureStore::path(), path_);
}

TEST_F(SecureStoreTest, ConcurrentWritersLoseNothing) {
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([t] {
      for (int i = 0; i < 10; ++i)
        SecureStore::write("svc", "acct" + std::to_string(t * 10 + i), std::to_string(i));
    });
  for (auto& thread : threads) thread.join();
  for (int k = 0; k < 40; ++k)
    EXPECT_EQ(SecureStore::read("svc", "acct" + std::to_string(k)), std::to_string(k % 10)) << k;
}

}  // namespace
