#include <gtest/gtest.h>

#include <string>

#include "util/CoBaseUtils.h"
#include "util/UIDevice+HardwareModel.h"
#include "kit/ui/Device.h"

namespace {

using namespace UIDevice_HardwareModel;

class DeviceClassTest : public ::testing::Test {
 protected:
  void TearDown() override { kit::Device::current().setModelIdentifier(kDefaultModel); }
  static constexpr const char* kDefaultModel = "iPhone7,2";
};

enum class Class { None, Four, Five, Six, SixPlus };

TEST_F(DeviceClassTest, ClassesFollowTheMarketingName) {
  struct Case {
    const char* model;
    const char* name;
    Class expected;
  };
  const Case cases[] = {
      {"iPhone3,1", "iPhone 4 (GSM)", Class::Four}, {"iPhone4,1", "iPhone 4S", Class::Four},
      {"iPhone5,1", "iPhone 5", Class::Five},       {"iPhone5,3", "iPhone 5c", Class::Five},
      {"iPhone6,2", "iPhone 5s", Class::Five},      {"iPod5,1", "iPod touch 5", Class::None},
      {"iPhone7,2", "iPhone 6", Class::Six},        {"iPhone7,1", "iPhone 6 Plus", Class::SixPlus},
      {"iPhone8,1", "iPhone 6s", Class::None},      {"iPhone8,2", "iPhone 6s Plus", Class::None},
      {"iPhone8,4", "iPhone SE", Class::None},      {"x86_64", "Simulator x64", Class::None},
  };
  kit::Device& device = kit::Device::current();
  for (const Case& c : cases) {
    ASSERT_TRUE(device.setModelIdentifier(c.model)) << c.model;
    EXPECT_EQ(machineModel(device), c.model);
    EXPECT_EQ(hardwareName(device), c.name) << c.model;
    EXPECT_EQ(CoBaseUtils::isiPhone4(), c.expected == Class::Four) << c.model;
    EXPECT_EQ(CoBaseUtils::isiPhone5(), c.expected == Class::Five) << c.model;
    EXPECT_EQ(CoBaseUtils::isiPhone6(), c.expected == Class::Six) << c.model;
    EXPECT_EQ(CoBaseUtils::isiPhone6Plus(), c.expected == Class::SixPlus) << c.model;
  }
}

TEST(HardwareModelTable, NamesOfTheTableAndUnknownModels) {
  const std::pair<const char*, const char*> cases[] = {
      {"Watch1,2", "Apple Watch"},
      {"iPod7,1", "iPod touch 6"},
      {"iPhone1,1", "iPhone 1G"},
      {"iPhone3,3", "iPhone 4 (CDMA)"},
      {"iPad2,7", "iPad mini 1"},
      {"iPad3,3", "iPad 3 (4G)"},
      {"iPad6,8", "iPad Pro (12.9 inch)"},
      {"AppleTV5,3", "Apple TV 4"},
      {"i386", "Simulator x86"},
      // Unknown identifiers are their own names.
      {"iPhone9,9", "iPhone9,9"},
      {"iPhone10,3", "iPhone10,3"},
      {"", ""},
  };
  for (auto [model, name] : cases) EXPECT_EQ(hardwareNameForModel(model), name) << model;
}

}  // namespace
