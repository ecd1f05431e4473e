// scripts/run-test, the runner CTest starts every test program with.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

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

}  // namespace
