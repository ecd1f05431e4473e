#include "util/PXMSwitchTool.h"

#include <gtest/gtest.h>

#include "kit/core/AppFolders.h"
#include "kit/core/UserDefaults.h"
#include "kit/testing/TempDir.h"

namespace {

class PXMSwitchToolTest : public ::testing::Test {
 protected:
  void SetUp() override {
    kit::AppFolders::setHome(home_.path());
    kit::UserDefaults::resetAll();
  }
  void TearDown() override {
    kit::UserDefaults::resetAll();
    kit::AppFolders::setHome("");
  }
  // The suite as a fresh read from disk sees it.
  kit::UserDefaults& reread() {
    kit::UserDefaults::resetAll();
    return kit::UserDefaults::suite(PXMSwitchTool::kSuiteName);
  }
  kit::testing::TempDir home_;
};

// The server's answer is stored as it came, in its own suite, written through at once; the
// getters keep their fixed answers whatever is stored.
TEST_F(PXMSwitchToolTest, StoresTheServerValuesButAnswersFixedValues) {
  EXPECT_TRUE(PXMSwitchTool::isFlyScreenOpen());
  EXPECT_FALSE(PXMSwitchTool::isVerify());
  EXPECT_TRUE(PXMSwitchTool::isNormalUser());

  PXMSwitchTool::setVerifyServerVersionNumber(3);
  PXMSwitchTool::setFlyScreenSwitch(false);
  PXMSwitchTool::setNormalUser(true);

  kit::UserDefaults& suite = reread();
  EXPECT_EQ(suite.integerForKey("isVerify"), 3);
  ASSERT_TRUE(suite.objectForKey("isFlyScreenOpen"));
  EXPECT_FALSE(suite.boolForKey("isFlyScreenOpen"));
  EXPECT_TRUE(suite.boolForKey("isNormalUser"));
  // Not in the standard domain.
  EXPECT_FALSE(kit::UserDefaults::standard().objectForKey("isVerify"));

  EXPECT_TRUE(PXMSwitchTool::isFlyScreenOpen());
  EXPECT_FALSE(PXMSwitchTool::isVerify());
  EXPECT_TRUE(PXMSwitchTool::isNormalUser());
}

}  // namespace
