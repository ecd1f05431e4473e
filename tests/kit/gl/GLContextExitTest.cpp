// The end of a process that used GL: the shared context ends at exit with its EGL display, so
// that none of the driver's threads (llvmpipe's rasterisers) is left while the exit handlers,
// the leak checker's among them, run.

#include <sys/wait.h>
#include <unistd.h>

#include <GLES2/gl2.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "kit/gl/GLContext.h"
#include "kit/testing/ProcessThreads.h"
#include "kit/testing/TempDir.h"

namespace kit {
namespace {

constexpr const char* kReportVariable = "VRV_GL_EXIT_REPORT";

using kit::testing::threadNames;

std::string joined(const std::vector<std::string>& names) {
  std::string out;
  for (const std::string& name : names) out += name + "\n";
  return out;
}

std::string gThreadsBefore;

// Run by GLContextExit.EndsTheDriversThreads in a process of its own: uses GL and exits as a
// test executable does. Its exit handler, registered before the context is made, runs after the
// context's own and writes which threads are left.
TEST(GLContextExit, DISABLED_ChildUsesGLAndExits) {
  const char* report = std::getenv(kReportVariable);
  ASSERT_TRUE(report);
  gThreadsBefore = joined(threadNames());
  std::atexit([] {
    std::ofstream out(std::getenv(kReportVariable));
    out << gThreadsBefore << "--\n" << joined(threadNames());
  });
  GLContext* context = GLContext::shared();
  ASSERT_TRUE(context) << GLContext::creationError();
  glClearColor(0, 1, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  glFinish();
  EXPECT_GT(threadNames().size(), 1u) << "the driver started no threads of its own";
}

TEST(GLContextExit, EndsTheDriversThreads) {
  testing::TempDir dir;
  std::string report = dir / "threads.txt";
  char self[4096] = {};
  ASSERT_GT(::readlink("/proc/self/exe", self, sizeof self - 1), 0);
  std::string command = std::string(kReportVariable) + "='" + report + "' '" + self +
                        "' --gtest_also_run_disabled_tests "
                        "--gtest_filter=GLContextExit.DISABLED_ChildUsesGLAndExits >'" +
                        (dir / "child.log") + "' 2>&1";
  int status = std::system(command.c_str());
  std::ifstream log(dir / "child.log");
  std::stringstream childLog;
  childLog << log.rdbuf();
  // A clean exit: the test passed and the leak checker finished its work.
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << childLog.str();

  std::ifstream in(report);
  std::stringstream text;
  text << in.rdbuf();
  std::string before = text.str().substr(0, text.str().find("--\n"));
  std::string after = text.str().substr(text.str().find("--\n") + 3);
  ASSERT_FALSE(before.empty()) << childLog.str();
  EXPECT_EQ(after, before) << "threads left at exit:\n" << after;
  EXPECT_EQ(after.find("llvmpipe"), std::string::npos);
}

}  // namespace
}  // namespace kit
