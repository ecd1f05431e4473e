#include "kit/core/Log.h"
#include "kit/core/LogListener.h"
#include "kit/core/Text.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using kit::LogLevel;

class LogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = kit::logLevel();
    kit::setLogSink([this](LogLevel level, const std::string& line) {
      std::lock_guard lock(mutex_);
      lines_.emplace_back(level, line);
    });
  }
  void TearDown() override {
    kit::setLogSink(nullptr);
    kit::setLogLevel(saved_);
  }
  std::vector<std::pair<LogLevel, std::string>> lines() {
    std::lock_guard lock(mutex_);
    return lines_;
  }
  LogLevel saved_{};
  std::mutex mutex_;
  std::vector<std::pair<LogLevel, std::string>> lines_;
};

TEST_F(LogTest, ThresholdDropsLowerLevelsAndFormatsPrintfStyle) {
  kit::setLogLevel(LogLevel::Warn);
  kit::log(LogLevel::Debug, "hidden %d", 1);
  kit::log(LogLevel::Info, "hidden");
  kit::log(LogLevel::Warn, "request %s failed: %d\n", "/list", 404);
  // Longer than any fixed buffer, and as long as a line may be.
  kit::log(LogLevel::Error, "%s", std::string(kit::kMaxLogLineBytes, 'x').c_str());
  auto got = lines();
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0],
            (std::pair<LogLevel, std::string>{LogLevel::Warn, "request /list failed: 404"}));
  EXPECT_EQ(got[1].second, std::string(kit::kMaxLogLineBytes, 'x'));

  kit::setLogLevel(LogLevel::Debug);
  kit::log(LogLevel::Debug, "now shown");
  EXPECT_EQ(lines().size(), 3u);
}

// A value of a megabyte (a server's image name, an address) makes a line of a few kilobytes:
// its start and its end, cut between characters, around a marker that says how much is left
// out; to standard error too.
TEST_F(LogTest, ALongLineKeepsItsStartAndEndAroundAMarker) {
  kit::setLogLevel(LogLevel::Warn);
  struct Case {
    const char* what;
    std::string value;
  };
  const Case cases[] = {
      {"ASCII", std::string(1 << 20, 'n')},
      {"Chinese (three bytes a character)",
       [] {
         std::string s;
         for (int i = 0; i < 350000; ++i) s += "图";
         return s;
       }()},
      {"one byte over", std::string(kit::kMaxLogLineBytes - 12 + 1, 'o')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    kit::setLogSink([this](LogLevel level, const std::string& line) {
      std::lock_guard lock(mutex_);
      lines_.emplace_back(level, line);
    });
    lines_.clear();
    const std::string line = "image \"" + c.value + "\": no image";  // 12 bytes around it
    kit::log(LogLevel::Warn, "image \"%s\": no image", c.value.c_str());
    auto got = lines();
    ASSERT_EQ(got.size(), 1u);
    const std::string& logged = got[0].second;
    const std::string before = " …[", after = " bytes cut]… ";
    auto open = logged.find(before);
    auto close = logged.find(after);
    ASSERT_NE(open, std::string::npos);
    ASSERT_NE(close, std::string::npos);
    const std::string head = logged.substr(0, open);
    const std::string tail = logged.substr(close + after.size());
    const size_t cut =
        std::stoul(logged.substr(open + before.size(), close - open - before.size()));
    EXPECT_LE(head.size(), kit::kLogLineHeadBytes);
    EXPECT_LE(tail.size(), kit::kLogLineTailBytes);
    EXPECT_GT(head.size() + tail.size(), kit::kMaxLogLineBytes - 8);
    EXPECT_EQ(head.size() + cut + tail.size(), line.size()) << "the marker counts what it cut";
    EXPECT_EQ(line.compare(0, head.size(), head), 0);
    EXPECT_TRUE(line.ends_with(tail));
    EXPECT_TRUE(tail.ends_with("\": no image"));
    EXPECT_EQ(kit::fromUtf16(kit::toUtf16(logged)), logged) << "no character is split";

    kit::setLogSink(nullptr);
    testing::internal::CaptureStderr();
    kit::log(LogLevel::Warn, "image \"%s\": no image", c.value.c_str());
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_LT(err.size(), kit::kMaxLogLineBytes + 64);
    EXPECT_NE(err.find(" bytes cut]… "), std::string::npos);
  }
}

TEST_F(LogTest, LevelNamesParseWithAFallback) {
  const std::pair<const char*, LogLevel> cases[] = {
      {"debug", LogLevel::Debug},  {"INFO", LogLevel::Info},   {"warn", LogLevel::Warn},
      {"Warning", LogLevel::Warn}, {"error", LogLevel::Error}, {"loud", LogLevel::Info},
  };
  for (const auto& [text, level] : cases)
    EXPECT_EQ(kit::parseLogLevel(text, LogLevel::Info), level) << text;
}

TEST_F(LogTest, LinesFromManyThreadsArriveWhole) {
  kit::setLogLevel(LogLevel::Info);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([t] {
      for (int i = 0; i < 50; ++i) kit::log(LogLevel::Info, "thread %d line %d", t, i);
    });
  for (auto& t : threads) t.join();
  auto got = lines();
  ASSERT_EQ(got.size(), 200u);
  for (const auto& [level, line] : got) EXPECT_EQ(line.rfind("thread ", 0), 0u);
}

TEST_F(LogTest, WithoutASinkLinesGoToStandardError) {
  kit::setLogSink(nullptr);
  kit::setLogLevel(LogLevel::Warn);
  testing::internal::CaptureStderr();
  kit::log(LogLevel::Error, "disk full");
  kit::log(LogLevel::Info, "quiet");
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("disk full\n"), std::string::npos);
  EXPECT_EQ(err.find("quiet"), std::string::npos);
}

// A listener sees the lines that pass the threshold whatever the sink (a test that sets its
// own sink does not blind a fixture's listener), until it is removed.
TEST_F(LogTest, ListenersSeeEveryLineThatPassesBesideTheSink) {
  kit::setLogLevel(LogLevel::Warn);
  std::vector<std::string> heard;
  int id = kit::addLogListener([&](LogLevel, const std::string& line) { heard.push_back(line); });
  kit::log(LogLevel::Warn, "first %d", 1);
  kit::log(LogLevel::Debug, "below the threshold");
  kit::setLogSink(nullptr);
  testing::internal::CaptureStderr();
  kit::log(LogLevel::Error, "second");
  std::string err = testing::internal::GetCapturedStderr();
  kit::removeLogListener(id);
  kit::log(LogLevel::Error, "after removal");
  EXPECT_EQ(heard, (std::vector<std::string>{"first 1", "second"}));
  EXPECT_NE(err.find("second\n"), std::string::npos) << "stderr still gets the line";
  ASSERT_EQ(lines().size(), 1u);
  EXPECT_EQ(lines()[0].second, "first 1");
}

}  // namespace
