#include "kit/core/Log.h"
#include "kit/core/LogListener.h"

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
  kit::log(LogLevel::Error, "%s", std::string(5000, 'x').c_str());  // longer than any fixed buffer
  auto got = lines();
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0],
            (std::pair<LogLevel, std::string>{LogLevel::Warn, "request /list failed: 404"}));
  EXPECT_EQ(got[1].second.size(), 5000u);

  kit::setLogLevel(LogLevel::Debug);
  kit::log(LogLevel::Debug, "now shown");
  EXPECT_EQ(lines().size(), 3u);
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
