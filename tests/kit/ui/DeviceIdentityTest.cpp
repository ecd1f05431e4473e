// The model the phone runs as is held below the UI, where the API client reads it without a
// screen; kit::Device sets it together with the main screen and refuses a model it has no
// screen for.

#include <gtest/gtest.h>

#include <string>

#include "kit/core/DeviceIdentity.h"
#include "kit/ui/Device.h"
#include "kit/ui/Screen.h"

namespace kit {
namespace {

class DeviceIdentityTest : public ::testing::Test {
 protected:
  void TearDown() override { ASSERT_TRUE(Device::current().setModelIdentifier("iPhone7,2")); }
};

TEST_F(DeviceIdentityTest, TheDeviceSetsTheIdentityAndTheScreenTogether) {
  struct Case {
    const char* model;
    bool known;              // the device has a screen for it
    const char* identifier;  // the identity's afterwards
    const char* kind;
    double width;  // of the main screen afterwards, in points
  } cases[] = {
      {"iPhone5,2", true, "iPhone5,2", "iPhone", 320},
      {"iPhone7,1", true, "iPhone7,1", "iPhone", 414},
      {"iPod7,1", true, "iPod7,1", "iPod touch", 320},
      {"iPad4,1", false, "iPod7,1", "iPod touch", 320},  // no screen for it: nothing changes
      {"", false, "iPod7,1", "iPod touch", 320},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Device::current().setModelIdentifier(c.model), c.known) << c.model;
    EXPECT_EQ(DeviceIdentity::current().modelIdentifier(), c.identifier) << c.model;
    EXPECT_EQ(Device::current().modelIdentifier(), c.identifier) << c.model;
    EXPECT_EQ(DeviceIdentity::current().model(), c.kind) << c.model;
    EXPECT_EQ(Screen::main().bounds().width(), c.width) << c.model;
  }
}

// Without the device the identity takes any model and leaves the screen as it is.
TEST_F(DeviceIdentityTest, TheIdentityAloneLeavesTheScreen) {
  ASSERT_TRUE(Device::current().setModelIdentifier("iPhone7,2"));
  DeviceIdentity::current().setModelIdentifier("iPad4,1");
  EXPECT_EQ(DeviceIdentity::current().model(), "iPad");
  EXPECT_EQ(Screen::main().bounds().width(), 375);
  EXPECT_EQ(DeviceIdentity::current().systemName(), "iOS");
}

}  // namespace
}  // namespace kit
