#include "kit/core/UserDefaults.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "CoreTestSupport.h"
#include "kit/core/FileManager.h"
#include "kit/core/Log.h"
#include "kit/core/Plist.h"
#include "kit/testing/DamagedFiles.h"

namespace {

using kit::UserDefaults;
using kit::Value;

class UserDefaultsTest : public kit_test::TempHomeTest {
 protected:
  UserDefaults& defaults = UserDefaults::standard();
  std::optional<Value> onDisk(const UserDefaults& d) { return kit::readPlist(d.filePath()); }
};

TEST_F(UserDefaultsTest, StandardDomainIsTheBundleIdentifierInPreferences) {
  EXPECT_EQ(defaults.domain(), "com.vrvideo.app");
  EXPECT_EQ(defaults.filePath(), home_.path() + "/Library/Preferences/com.vrvideo.app.plist");
  EXPECT_EQ(&UserDefaults::standard(), &defaults);
}

TEST_F(UserDefaultsTest, ValuesOfEveryKindPersistAndReload) {
  Value list = Value::array({1, "two"});
  Value dict = Value::dictionary({{"nested", true}});
  defaults.setString("name", "用户");
  defaults.setInteger("count", -12);
  defaults.setBool("flag", true);
  defaults.setDouble("ratio", 0.25);
  defaults.setObject("list", list);
  defaults.setObject("dict", dict);
  defaults.setObject("when", Value::date(1'700'000'000.5));
  ASSERT_TRUE(defaults.synchronize());

  auto stored = onDisk(defaults);
  ASSERT_TRUE(stored);
  EXPECT_EQ((*stored)["name"], Value("用户"));
  EXPECT_EQ((*stored)["count"], Value(-12));

  UserDefaults::resetAll();  // forget the memory copy: what follows comes from the file
  EXPECT_EQ(defaults.stringForKey("name"), "用户");
  EXPECT_EQ(defaults.integerForKey("count"), -12);
  EXPECT_TRUE(defaults.boolForKey("flag"));
  EXPECT_DOUBLE_EQ(defaults.doubleForKey("ratio"), 0.25);
  EXPECT_EQ(defaults.arrayForKey("list"), list.asArray());
  EXPECT_EQ(defaults.dictionaryForKey("dict"), dict.asDictionary());
  EXPECT_EQ(defaults.objectForKey("when"), Value::date(1'700'000'000.5));
}

TEST_F(UserDefaultsTest, RegisteredDefaultsAreReadAfterStoredValuesAndNeverWritten) {
  defaults.registerDefaults({{"volume", 5}, {"autoplay", true}});
  EXPECT_EQ(defaults.integerForKey("volume"), 5);
  defaults.setInteger("volume", 9);
  EXPECT_EQ(defaults.integerForKey("volume"), 9);
  defaults.removeObject("volume");
  EXPECT_EQ(defaults.integerForKey("volume"), 5);  // the registered value shows again

  defaults.setString("other", "x");
  ASSERT_TRUE(defaults.synchronize());
  EXPECT_EQ(onDisk(defaults), Value::dictionary({{"other", "x"}}));
  auto all = defaults.dictionaryRepresentation();
  EXPECT_EQ(all.size(), 3u);
  EXPECT_EQ(all["autoplay"], Value(true));

  UserDefaults::resetAll();
  EXPECT_FALSE(defaults.objectForKey("autoplay"));  // registration lives in memory only
}

// A deferred default is worked out once, on its first read, and only when nothing stored hides
// it; it is never written and goes with the registration.
TEST_F(UserDefaultsTest, DeferredDefaultsAreWorkedOutOnFirstReadOnly) {
  int asked = 0;
  defaults.setString("stored", "mine");
  defaults.registerDefault("agent", [&] {
    ++asked;
    return Value("Engine/1.0 suffix");
  });
  defaults.registerDefault("stored", [&] {
    ++asked;
    return Value("theirs");
  });
  EXPECT_EQ(asked, 0);
  EXPECT_EQ(defaults.stringForKey("stored"), "mine");
  EXPECT_EQ(asked, 0);
  EXPECT_EQ(defaults.stringForKey("agent"), "Engine/1.0 suffix");
  EXPECT_EQ(defaults.stringForKey("agent"), "Engine/1.0 suffix");
  EXPECT_EQ(asked, 1);

  defaults.registerDefault("later", [&] {
    ++asked;
    return Value(7);
  });
  EXPECT_EQ(defaults.dictionaryRepresentation().at("later"), Value(7));
  EXPECT_EQ(asked, 2);
  ASSERT_TRUE(defaults.synchronize());
  EXPECT_EQ(onDisk(defaults), Value::dictionary({{"stored", "mine"}}));

  // A plain registration replaces a deferred one that was never read.
  defaults.registerDefault("replaced", [&] {
    ++asked;
    return Value("deferred");
  });
  defaults.registerDefaults({{"replaced", "plain"}});
  EXPECT_EQ(defaults.stringForKey("replaced"), "plain");
  EXPECT_EQ(asked, 2);

  defaults.registerDefault("dropped", [&] {
    ++asked;
    return Value("x");
  });
  UserDefaults::resetAll();
  EXPECT_FALSE(defaults.objectForKey("dropped"));
  EXPECT_FALSE(defaults.objectForKey("agent"));
  EXPECT_EQ(asked, 2);
}

// A reader never waits for a provider that another thread runs: here the first reader (every
// setting at once, as clearing the cache does) is held inside the provider until a second
// thread has read the same key, as a provider that waits for a thread that reads it would be.
// The second reader works the default out itself; the first answer stored is the one kept.
TEST_F(UserDefaultsTest, AReaderNeverWaitsForAnotherThreadsProvider) {
  std::mutex mutex;
  std::condition_variable changed;
  bool firstInside = false, secondRead = false;
  std::atomic<int> asked{0};
  defaults.registerDefault("agent", [&] {
    const int call = ++asked;
    if (call == 1) {
      std::unique_lock lock(mutex);
      firstInside = true;
      changed.notify_all();
      // Bounded only so that the fault fails the test instead of hanging it.
      changed.wait_for(lock, std::chrono::seconds(20), [&] { return secondRead; });
    }
    return Value("Engine/" + std::to_string(call));
  });
  std::map<std::string, Value> all;
  std::thread first([&] { all = defaults.dictionaryRepresentation(); });
  {
    std::unique_lock lock(mutex);
    changed.wait(lock, [&] { return firstInside; });
  }
  std::optional<std::string> second;
  std::thread reader([&] {
    second = defaults.stringForKey("agent");
    std::lock_guard lock(mutex);
    secondRead = true;
    changed.notify_all();
  });
  reader.join();
  first.join();
  EXPECT_EQ(second, "Engine/2");
  EXPECT_EQ(all.at("agent"), Value("Engine/2")) << "the first answer stored is kept";
  EXPECT_EQ(defaults.stringForKey("agent"), "Engine/2");
  EXPECT_EQ(asked.load(), 2);
}

struct Conversion {
  const char* label;
  Value stored;
  int64_t integer;
  bool boolean;
  double real;
  std::optional<std::string> text;
};
void PrintTo(const Conversion& c, std::ostream* os) {
  *os << c.label;
}

class UserDefaultsConversionTest : public UserDefaultsTest,
                                   public ::testing::WithParamInterface<Conversion> {};

TEST_P(UserDefaultsConversionTest, TypedReadersConvertLikeThePlatform) {
  const auto& c = GetParam();
  defaults.setObject("k", c.stored);
  EXPECT_EQ(defaults.integerForKey("k"), c.integer);
  EXPECT_EQ(defaults.boolForKey("k"), c.boolean);
  EXPECT_DOUBLE_EQ(defaults.doubleForKey("k"), c.real);
  EXPECT_EQ(defaults.stringForKey("k"), c.text);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, UserDefaultsConversionTest,
    ::testing::Values(Conversion{"TextNumber", Value("42"), 42, true, 42.0, "42"},
                      Conversion{"TextSignedReal", Value(" -7.5"), -7, true, -7.5, " -7.5"},
                      Conversion{"TextWord", Value("abc"), 0, false, 0.0, "abc"},
                      Conversion{"TextYES", Value("YES"), 0, true, 0.0, "YES"},
                      Conversion{"TextTrue", Value("true"), 0, true, 0.0, "true"},
                      Conversion{"TextZero", Value("0"), 0, false, 0.0, "0"},
                      Conversion{"Real", Value(3.7), 3, true, 3.7, "3.7"},
                      Conversion{"WholeReal", Value(2.0), 2, true, 2.0, "2"},
                      Conversion{"Bool", Value(true), 1, true, 1.0, "1"},
                      Conversion{"IntegerZero", Value(0), 0, false, 0.0, "0"},
                      Conversion{"Array", Value::array({1}), 0, false, 0.0, std::nullopt},
                      Conversion{"Date", Value::date(5), 0, false, 0.0, std::nullopt}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(UserDefaultsTest, MissingKeysGiveThePlatformDefaults) {
  EXPECT_EQ(defaults.integerForKey("none"), 0);
  EXPECT_FALSE(defaults.boolForKey("none"));
  EXPECT_EQ(defaults.doubleForKey("none"), 0.0);
  EXPECT_EQ(defaults.stringForKey("none"), std::nullopt);
  EXPECT_EQ(defaults.arrayForKey("none"), std::nullopt);
  defaults.setString("text", "x");
  EXPECT_EQ(defaults.arrayForKey("text"), std::nullopt);
  EXPECT_EQ(defaults.dictionaryForKey("text"), std::nullopt);
  defaults.setObject("text", Value());  // null removes
  EXPECT_EQ(defaults.objectForKey("text"), std::nullopt);
}

TEST_F(UserDefaultsTest, SuitesKeepTheirOwnFiles) {
  auto& suite = UserDefaults::suite("group.player");
  EXPECT_EQ(&UserDefaults::suite("group.player"), &suite);
  suite.setInteger("k", 1);
  defaults.setInteger("k", 2);
  ASSERT_TRUE(suite.synchronize());
  ASSERT_TRUE(defaults.synchronize());
  EXPECT_EQ(suite.filePath(), home_.path() + "/Library/Preferences/group.player.plist");
  EXPECT_EQ(onDisk(suite), Value::dictionary({{"k", 1}}));
  EXPECT_EQ(onDisk(defaults), Value::dictionary({{"k", 2}}));
}

TEST_F(UserDefaultsTest, ChangingTheHomeReadsThatHomesFiles) {
  defaults.setString("user", "first");
  kit_test::TempDir second;
  kit::AppFolders::setHome(second.path());
  EXPECT_EQ(defaults.stringForKey("user"), std::nullopt);
  defaults.setString("user", "second");

  kit::AppFolders::setHome(home_.path());
  EXPECT_EQ(defaults.stringForKey("user"), "first");  // written to the first home on the switch
  kit::AppFolders::setHome(second.path());
  EXPECT_EQ(defaults.stringForKey("user"), "second");
  kit::AppFolders::setHome(home_.path());
}

// A settings file that cannot be read starts the defaults empty, as before, but is kept beside
// its place with a warning: the next write would otherwise destroy the only copy of the user's
// settings.
TEST_F(UserDefaultsTest, ADamagedFileIsKeptAsideAndTheDefaultsStartEmpty) {
  const std::string path = home_.path() + "/Library/Preferences/com.vrvideo.app.plist";
  defaults.setString("name", "用户");
  ASSERT_TRUE(defaults.synchronize());
  const std::string sound = *kit::FileManager::readText(path);
  const std::string otherKinds =  // a list where a dictionary belongs
      kit::plistData(Value::array({"name", "用户"}), kit::PlistFormat::Binary);
  kit::testing::checkDamagedFilesAreKept(
      path, sound, otherKinds,
      [&] {
        UserDefaults::resetAll();
        EXPECT_TRUE(defaults.dictionaryRepresentation().empty());
      },
      [&] {
        // The next write makes a new file.
        defaults.setBool("ok", true);
        ASSERT_TRUE(defaults.synchronize());
        EXPECT_EQ(kit::readPlist(path), Value::dictionary({{"ok", true}}));
      });
}

TEST_F(UserDefaultsTest, FailedWriteKeepsTheChangeForTheNextOne) {
  auto logged = std::make_shared<std::atomic<int>>(0);  // the background writer may log too
  kit::setLogSink([logged](kit::LogLevel, const std::string&) { ++*logged; });
  std::string folder = home_.path() + "/Library/Preferences";
  defaults.setString("k", "v");
  ASSERT_TRUE(defaults.synchronize());
  // Writes have nowhere to go: a file stands in the home's place (the home is the user's, never
  // set aside, while a folder in it would be made again).
  ASSERT_TRUE(kit::FileManager::removeItem(home_.path()));
  ASSERT_TRUE(kit::FileManager::writeFileAtomically(home_.path(), std::string("not a folder")));
  defaults.setString("k", "changed");
  EXPECT_FALSE(defaults.synchronize());
  EXPECT_GT(logged->load(), 0);
  kit::setLogSink(nullptr);

  ASSERT_TRUE(kit::FileManager::removeItem(home_.path()));
  ASSERT_TRUE(kit::FileManager::createDirectory(folder));
  EXPECT_TRUE(defaults.synchronize());
  EXPECT_EQ(onDisk(defaults), Value::dictionary({{"k", "changed"}}));
}

TEST_F(UserDefaultsTest, ConcurrentWritersLoseNothing) {
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < 50; ++i) {
        std::string key = "t" + std::to_string(t) + "." + std::to_string(i);
        defaults.setInteger(key, i);
        EXPECT_EQ(defaults.integerForKey(key), i);
      }
    });
  for (auto& t : threads) t.join();
  ASSERT_TRUE(defaults.synchronize());
  auto stored = onDisk(defaults);
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->size(), 200u);
  EXPECT_EQ((*stored)["t3.49"], Value(49));
}

// A change made just before a normal exit, without synchronize(), is on disk afterwards.
// The child process finds the parent's home through the environment.
TEST(UserDefaultsExitTest, ChangeWithoutSynchronizeSurvivesNormalExit) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  constexpr const char* kVariable = "KIT_TEST_DEFAULTS_EXIT_HOME";
  std::unique_ptr<kit_test::TempDir> dir;
  std::string home;
  if (const char* inherited = std::getenv(kVariable)) {
    home = inherited;
  } else {
    dir = std::make_unique<kit_test::TempDir>();
    home = dir->path();
    ::setenv(kVariable, home.c_str(), 1);
  }
  EXPECT_EXIT(
      {
        kit::AppFolders::setHome(home);
        for (int i = 0; i < 100; ++i) UserDefaults::standard().setInteger("last", i);
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "");
  ::unsetenv(kVariable);

  kit::AppFolders::setHome(home);
  auto stored = kit::readPlist(UserDefaults::standard().filePath());
  ASSERT_TRUE(stored);
  EXPECT_EQ((*stored)["last"], Value(99));
  UserDefaults::resetAll();
}

}  // namespace
