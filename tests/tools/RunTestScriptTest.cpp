// scripts/run-test, the runner CTest starts every test program with.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The end of a run of the stand-in test program.
enum class End {
  Passed,         // "[  PASSED  ]", status 0
  Failed,         // "[  FAILED  ]", status 1
  TracerCrash,    // "[  PASSED  ]", then the leak checker's tracer crashed: status 134
  FailedAndCrash  // "[  FAILED  ]", and the tracer crashed too
};

class RunTestScript : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/vrv-run-test-test.XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Runs the runner on a program whose n-th run ends as ends[n] (the last one repeats); returns
  // the runner's exit status and sets `runs` to how often the program ran.
  int run(const std::vector<End>& ends, int& runs) {
    std::ostringstream program;
    program << "#!/bin/sh\n"
            << prelude_ << "\n"
            << "n=$(cat '" << dir_.string() << "/runs' 2>/dev/null || echo 0); echo $((n+1)) > '" << dir_.string() << "/runs'\n"
            << "case $n in\n";
    for (size_t i = 0; i < ends.size(); ++i) {
      program << (i + 1 == ends.size() ? std::string("*") : std::to_string(i)) << ") ";
      switch (ends[i]) {
        case End::Passed:
          program << "echo '[  PASSED  ] 2 tests.'; exit 0;;\n";
          break;
        case End::Failed:
          program << "echo '[  FAILED  ] Suite.Case'; exit 1;;\n";
          break;
        case End::TracerCrash:
          program << "echo '[  PASSED  ] 2 tests.'; echo 'Tracer caught signal 11: addr=0x2788' >&2; "
                     "echo '==7==LeakSanitizer has encountered a fatal error.' >&2; exit 134;;\n";
          break;
        case End::FailedAndCrash:
          program << "echo '[  FAILED  ] Suite.Case'; echo 'Tracer caught signal 11: addr=0x2788' >&2; "
                     "echo '==7==LeakSanitizer has encountered a fatal error.' >&2; exit 134;;\n";
          break;
      }
    }
    program << "esac\n";
    const fs::path path = dir_ / "program";
    std::ofstream(path) << program.str();
    fs::permissions(path, fs::perms::owner_all);
    fs::remove(dir_ / "runs");
    const std::string command = std::string(VRV_RUN_TEST_SCRIPT) + " '" + path.string() + "' > /dev/null 2>&1";
    const int status = std::system(command.c_str());
    std::ifstream counted(dir_ / "runs");
    runs = 0;
    counted >> runs;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  fs::path dir_;
  std::string prelude_;  // shell lines each run of the program starts with
};

TEST_F(RunTestScript, OnlyATracerCrashAfterPassingTestsRunsTheProgramAgain) {
  struct Case {
    const char* what;
    std::vector<End> ends;
    int status;
    int runs;
  };
  const Case cases[] = {
      {"passed", {End::Passed}, 0, 1},
      {"failed", {End::Failed}, 1, 1},
      {"tracer crash, then passed", {End::TracerCrash, End::Passed}, 0, 2},
      {"tracer crash twice", {End::TracerCrash}, 134, 2},
      {"tracer crash, then a failed test", {End::TracerCrash, End::Failed}, 1, 2},
      {"a failed test and a tracer crash", {End::FailedAndCrash, End::Passed}, 134, 1},
  };
  for (const Case& c : cases) {
    int runs = 0;
    EXPECT_EQ(run(c.ends, runs), c.status) << c.what;
    EXPECT_EQ(runs, c.runs) << c.what;
  }
}

// Programs that CTest runs side by side share nothing outside their tests' own folders: each run
// has data, config and cache folders, a home folder and a keychain file of its own (a second run
// after a tracer crash starts afresh too), never the caller's, and they are gone once the runner
// ends.
TEST_F(RunTestScript, EveryRunHasFoldersOfItsOwnThatGoAfterwards) {
  const std::vector<std::string> variables = {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "HOME",
                                              "VRV_KEYCHAIN"};
  std::vector<std::pair<std::string, std::string>> kept;
  for (const std::string& variable : variables) {
    if (const char* value = std::getenv(variable.c_str())) kept.emplace_back(variable, value);
    ::setenv(variable.c_str(), (dir_ / ("caller-" + variable)).c_str(), 1);
  }
  const fs::path seen = dir_ / "seen";
  // Each run notes its folders and whether an earlier run's file is in one, then leaves one in each.
  prelude_ = "echo \"$XDG_DATA_HOME $XDG_CONFIG_HOME $XDG_CACHE_HOME $HOME $VRV_KEYCHAIN "
             "$(ls -A \"$XDG_DATA_HOME\")$(ls -A \"$XDG_CACHE_HOME\")$(ls -A \"$HOME\")\" >> '" + seen.string() +
             "'; touch \"$XDG_DATA_HOME/left\" \"$XDG_CACHE_HOME/left\" \"$HOME/left\" \"$VRV_KEYCHAIN\"";
  int runs = 0;
  EXPECT_EQ(run({End::Passed}, runs), 0);
  EXPECT_EQ(run({End::TracerCrash, End::Passed}, runs), 0);
  for (const std::string& variable : variables) ::unsetenv(variable.c_str());
  for (const auto& [variable, value] : kept) ::setenv(variable.c_str(), value.c_str(), 1);

  std::ifstream in(seen);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  ASSERT_EQ(lines.size(), 3u);
  std::set<std::string> folders;
  for (const std::string& line : lines) {
    std::istringstream words(line);
    std::vector<std::string> paths(variables.size());
    for (std::string& path : paths) words >> path;
    std::string rest;
    std::getline(words, rest);
    EXPECT_EQ(rest.find("left"), std::string::npos) << "an earlier run's file is there: " << line;
    for (const std::string& path : paths) {
      EXPECT_EQ(path.rfind(dir_.string(), 0), std::string::npos) << "the caller's: " << path;
      EXPECT_FALSE(fs::exists(path)) << path << " is left";
      folders.insert(path);
    }
  }
  EXPECT_EQ(folders.size(), 2 * variables.size()) << "the two runner calls shared a folder";
}

}  // namespace
