// The variables the app points at its own folders for the programs that work for it.

#include "kit/core/Environment.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "kit/core/LaunchEnvironment.h"

namespace {

TEST(EnvironmentTest, OnlyAVariableThatIsSetIsReplacedAndTheLaunchEnvironmentKeepsItsValue) {
  ::setenv("VRV_ENVIRONMENT_TEST_SET", "user", 1);
  ::unsetenv("VRV_ENVIRONMENT_TEST_UNSET");
  EXPECT_TRUE(kit::Environment::replace("VRV_ENVIRONMENT_TEST_SET", "app"));
  EXPECT_TRUE(kit::Environment::replace("VRV_ENVIRONMENT_TEST_SET", "app again"));
  EXPECT_STREQ(std::getenv("VRV_ENVIRONMENT_TEST_SET"), "app again");
  // One that is not set is not added: that could move the environment under another thread.
  EXPECT_FALSE(kit::Environment::replace("VRV_ENVIRONMENT_TEST_UNSET", "app"));
  EXPECT_EQ(std::getenv("VRV_ENVIRONMENT_TEST_UNSET"), nullptr);
  ::unsetenv("VRV_ENVIRONMENT_TEST_SET");

  // What the user's programs are started with is what the process was started with.
  const char* path = std::getenv("PATH");
  ASSERT_NE(path, nullptr);
  const std::string was = path;
  ASSERT_TRUE(kit::Environment::replace("PATH", "/the-app-s/bin"));
  const auto& launched = kit::launchEnvironment();
  EXPECT_EQ(std::count(launched.begin(), launched.end(), "PATH=" + was), 1);
  EXPECT_EQ(std::count(launched.begin(), launched.end(), std::string("PATH=/the-app-s/bin")), 0);
  ::setenv("PATH", was.c_str(), 1);
}

}  // namespace
