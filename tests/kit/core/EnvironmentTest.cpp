// The variables the app points at its own folders for the programs that work for it, and the
// user's values, which the programs the user asked for get back.

#include "kit/core/Environment.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

TEST(EnvironmentTest, AReplacedVariableKeepsTheUsersValueForTheUsersPrograms) {
  ::setenv("VRV_ENVIRONMENT_TEST_SET", "user", 1);
  ::unsetenv("VRV_ENVIRONMENT_TEST_UNSET");
  EXPECT_TRUE(kit::Environment::replace("VRV_ENVIRONMENT_TEST_SET", "app"));
  EXPECT_TRUE(kit::Environment::replace("VRV_ENVIRONMENT_TEST_SET", "app again"));
  EXPECT_STREQ(std::getenv("VRV_ENVIRONMENT_TEST_SET"), "app again");
  // One that is not set is not added: that could move the environment under another thread.
  EXPECT_FALSE(kit::Environment::replace("VRV_ENVIRONMENT_TEST_UNSET", "app"));
  EXPECT_EQ(std::getenv("VRV_ENVIRONMENT_TEST_UNSET"), nullptr);

  const std::vector<std::string> user = kit::Environment::forUserPrograms();
  const auto has = [&](const std::string& entry) { return std::count(user.begin(), user.end(), entry); };
  EXPECT_EQ(has("VRV_ENVIRONMENT_TEST_SET=user"), 1);
  EXPECT_EQ(has("VRV_ENVIRONMENT_TEST_SET=app again"), 0);
  EXPECT_FALSE(std::any_of(user.begin(), user.end(), [](const std::string& entry) {
    return entry.rfind("VRV_ENVIRONMENT_TEST_UNSET=", 0) == 0;
  }));
  ASSERT_NE(std::getenv("PATH"), nullptr);
  EXPECT_EQ(has(std::string("PATH=") + std::getenv("PATH")), 1) << "the other variables as they are";
  ::unsetenv("VRV_ENVIRONMENT_TEST_SET");
}

}  // namespace
