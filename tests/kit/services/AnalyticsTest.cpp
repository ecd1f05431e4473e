/*
 * Tests the analytics log that writes each call as one JSON line, and the swapping of the current
 * analytics object. Each test runs in a temporary home with a hand-moved clock, so file contents
 * and times are exact. Calls go through Analytics::current() or a JsonLinesAnalytics made on the
 * spot, and the fixture then reads the file back and parses it. Home, clock and current analytics
 * are process-wide settings, so they must be in place before the first call and put back after
 * each test.
 */
#include "kit/services/Analytics.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "kit/core/AppFolders.h"
#include "kit/core/Clock.h"
#include "kit/core/FileManager.h"
#include "kit/core/Json.h"
#include "kit/core/Log.h"
#include "kit/testing/TempDir.h"

namespace {

class JsonLinesAnalyticsTest : public ::testing::Test {
 protected:
  // The home is set before anything can log, otherwise lines would land outside the temporary
  // folder. The second clock argument is the wall time the log lines carry; advance() moves it
  // without any real waiting.
  void SetUp() override {
    kit::AppFolders::setHome(home_.path());
    clock_ = std::make_shared<kit::ManualClock>(1000.0, 1'780'000'000.0);
    kit::setClock(clock_);
  }
  // Undoes the global settings even when a test stops at a failed ASSERT, so no later test
  // inherits a double, a stopped clock or a deleted home.
  void TearDown() override {
    kit::Analytics::setCurrent(nullptr);
    kit::setClock(nullptr);
    kit::AppFolders::setHome("");
  }
  // Gives the log's entries in file order, or an empty list when there is no file. The path is
  // spelled out instead of taken from logPath(), so a moved log fails the tests. A line that
  // doesn't parse fails the test and is left out of the result.
  std::vector<kit::json> lines() const {
    std::vector<kit::json> out;
    auto text = kit::FileManager::readText(home_.path() + "/Library/Logs/analytics.jsonl");
    if (!text) return out;
    std::istringstream in(*text);
    for (std::string line; std::getline(in, line);) {
      auto parsed = kit::parseJson(line);
      EXPECT_TRUE(parsed) << line;
      if (parsed) out.push_back(*parsed);
    }
    return out;
  }
  kit::testing::TempDir home_;
  std::shared_ptr<kit::ManualClock> clock_;
};

TEST_F(JsonLinesAnalyticsTest, OneLinePerCallWithTheClocksTimeAndNoKey) {
  auto analytics = kit::Analytics::current();
  ASSERT_TRUE(std::dynamic_pointer_cast<kit::JsonLinesAnalytics>(analytics));
  analytics->setLogEnabled(false);
  analytics->start("0123456789abcdef01234567", "2.1.3", 0);
  // Only the two page calls come after this step: 1'780'000'000.0 + 2.5 gives the 1'780'000'002.5
  // expected in got[2].
  clock_->advance(2.5);
  analytics->beginLogPageView("我的收藏");
  analytics->endLogPageView("我的收藏");

  auto got = lines();
  ASSERT_EQ(got.size(), 4u);
  EXPECT_EQ(got[0],
            (kit::json{{"time", 1'780'000'000.0}, {"call", "setLogEnabled"}, {"enabled", false}}));
  EXPECT_EQ(got[1], (kit::json{{"time", 1'780'000'000.0},
                               {"call", "start"},
                               {"appKeySet", true},
                               {"version", "2.1.3"},
                               {"reportPolicy", 0}}));
  EXPECT_EQ(
      got[2],
      (kit::json{{"time", 1'780'000'002.5}, {"call", "beginLogPageView"}, {"page", "我的收藏"}}));
  EXPECT_EQ(got[3]["call"], "endLogPageView");
  auto raw = kit::FileManager::readText(kit::JsonLinesAnalytics::logPath());
  ASSERT_TRUE(raw);
  // Searches for the first 16 of the key's 24 characters, so a key cut short to 16 or more is
  // caught as well as a whole one.
  EXPECT_EQ(raw->find("0123456789abcdef"), std::string::npos) << "the key reached the log";
}

// Lines go on after a restart of the process: the file is appended to, never replaced.
TEST_F(JsonLinesAnalyticsTest, AppendsToAnExistingLog) {
  // Two separate objects stand in for two runs of the process: the second shares no state with the
  // first except the file.
  kit::JsonLinesAnalytics first;
  first.beginLogPageView("a");
  kit::JsonLinesAnalytics second;
  second.beginLogPageView("b");
  auto got = lines();
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0]["page"], "a");
  EXPECT_EQ(got[1]["page"], "b");
}

// A log or a log folder that is a symbolic link, or a log that is a hard link, is not written
// through (it could lead out of the home): either is kept aside with a warning (as a pipe there
// would be, kit::testing::checkWritesMakeWay and checkFoldersMadeAgain) and a new log begun in
// the home. The file it leads to stays as it was.
TEST_F(JsonLinesAnalyticsTest, RefusesALogOrAFolderThatIsALink) {
  kit::testing::TempDir outside;
  outside.write("target.txt", "someone else's file\n");
  struct Case {
    const char* what;
    std::string link;    // made a link to `target`
    std::string target;  // in the other folder
    const char* warning;
    size_t lines;  // in the new log
    bool hard = false;  // a hard link instead
  };
  const std::string logs = home_.path() + "/Library/Logs";
  const Case cases[] = {
      {"the log", logs + "/analytics.jsonl", outside / "target.txt", "kept as", 1},
      {"its folder", logs, outside.path(), "not a folder; kept as", 1},
      {"the log, a hard link", logs + "/analytics.jsonl", outside / "target.txt", "(a hard link)", 1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // remove_all deletes a symbolic link itself and doesn't follow it, so clearing the previous
    // case leaves the outside folder intact.
    std::filesystem::remove_all(logs);
    std::filesystem::create_directories(home_.path() + "/Library");
    // When the folder itself is to be the link, its path must stay free, since create_symlink
    // fails on an existing name.
    if (c.link != logs) std::filesystem::create_directories(logs);
    if (c.hard) std::filesystem::create_hard_link(c.target, c.link);
    else std::filesystem::create_symlink(c.target, c.link);
    std::vector<std::string> logged;
    kit::setLogSink([&](kit::LogLevel, const std::string& line) { logged.push_back(line); });
    kit::JsonLinesAnalytics().beginLogPageView("p");
    // The sink holds a reference to `logged`, which ends with this pass of the loop, so it is
    // removed first.
    kit::setLogSink(nullptr);
    EXPECT_EQ(kit::FileManager::readText(outside / "target.txt"), "someone else's file\n");
    // Catches the folder case, where writing through the link would create the log in the outside
    // folder and leave target.txt unchanged.
    EXPECT_FALSE(std::filesystem::exists(outside / "analytics.jsonl"));
    EXPECT_EQ(lines().size(), c.lines);
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_NE(logged[0].find(c.warning), std::string::npos) << logged[0];
  }
}

// Keeps the calls in order as short strings, with the page name where there is one, e.g. "begin
// p", and writes no file.
struct RecordingAnalytics : kit::Analytics {
  std::vector<std::string> calls;
  void setLogEnabled(bool) override { calls.push_back("log"); }
  void start(const std::string&, const std::string&, int) override { calls.push_back("start"); }
  void beginLogPageView(const std::string& name) override { calls.push_back("begin " + name); }
  void endLogPageView(const std::string& name) override { calls.push_back("end " + name); }
};

TEST_F(JsonLinesAnalyticsTest, AnInstalledDoubleTakesTheCallsUntilRemoved) {
  auto recording = std::make_shared<RecordingAnalytics>();
  kit::Analytics::setCurrent(recording);
  kit::Analytics::current()->beginLogPageView("p");
  EXPECT_EQ(recording->calls, std::vector<std::string>{"begin p"});
  EXPECT_TRUE(lines().empty());
  kit::Analytics::setCurrent(nullptr);
  // Setting null doesn't leave current() empty: it gives the JSON lines logger again.
  EXPECT_TRUE(std::dynamic_pointer_cast<kit::JsonLinesAnalytics>(kit::Analytics::current()));
}

}  // namespace
