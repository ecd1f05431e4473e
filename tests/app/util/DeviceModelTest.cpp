#include <gtest/gtest.h>

#include <set>
#include <string>

#include "app/util/UIDevice+HardwareModel.h"
#include "app/util/UIDevice+Info.h"
#include "kit/core/Text.h"
#include "kit/ui/Device.h"

namespace {

TEST(HardwareNameTable, EveryIdentifierHasItsMarketingName) {
  const std::pair<const char*, const char*> table[] = {
      {"Watch1,1", "Apple Watch"},
      {"Watch1,2", "Apple Watch"},
      {"iPod1,1", "iPod touch 1"},
      {"iPod2,1", "iPod touch 2"},
      {"iPod3,1", "iPod touch 3"},
      {"iPod4,1", "iPod touch 4"},
      {"iPod5,1", "iPod touch 5"},
      {"iPod7,1", "iPod touch 6"},
      {"iPhone1,1", "iPhone 1G"},
      {"iPhone1,2", "iPhone 3G"},
      {"iPhone2,1", "iPhone 3GS"},
      {"iPhone3,1", "iPhone 4 (GSM)"},
      {"iPhone3,2", "iPhone 4"},
      {"iPhone3,3", "iPhone 4 (CDMA)"},
      {"iPhone4,1", "iPhone 4S"},
      {"iPhone5,1", "iPhone 5"},
      {"iPhone5,2", "iPhone 5"},
      {"iPhone5,3", "iPhone 5c"},
      {"iPhone5,4", "iPhone 5c"},
      {"iPhone6,1", "iPhone 5s"},
      {"iPhone6,2", "iPhone 5s"},
      {"iPhone7,1", "iPhone 6 Plus"},
      {"iPhone7,2", "iPhone 6"},
      {"iPhone8,1", "iPhone 6s"},
      {"iPhone8,2", "iPhone 6s Plus"},
      {"iPhone8,4", "iPhone SE"},
      {"iPad1,1", "iPad 1"},
      {"iPad2,1", "iPad 2 (WiFi)"},
      {"iPad2,2", "iPad 2 (GSM)"},
      {"iPad2,3", "iPad 2 (CDMA)"},
      {"iPad2,4", "iPad 2"},
      {"iPad2,5", "iPad mini 1"},
      {"iPad2,6", "iPad mini 1"},
      {"iPad2,7", "iPad mini 1"},
      {"iPad3,1", "iPad 3 (WiFi)"},
      {"iPad3,2", "iPad 3 (4G)"},
      {"iPad3,3", "iPad 3 (4G)"},
      {"iPad3,4", "iPad 4"},
      {"iPad3,5", "iPad 4"},
      {"iPad3,6", "iPad 4"},
      {"iPad4,1", "iPad Air"},
      {"iPad4,2", "iPad Air"},
      {"iPad4,3", "iPad Air"},
      {"iPad4,4", "iPad mini 2"},
      {"iPad4,5", "iPad mini 2"},
      {"iPad4,6", "iPad mini 2"},
      {"iPad4,7", "iPad mini 3"},
      {"iPad4,8", "iPad mini 3"},
      {"iPad4,9", "iPad mini 3"},
      {"iPad5,1", "iPad mini 4"},
      {"iPad5,2", "iPad mini 4"},
      {"iPad5,3", "iPad Air 2"},
      {"iPad5,4", "iPad Air 2"},
      {"iPad6,3", "iPad Pro (9.7 inch)"},
      {"iPad6,4", "iPad Pro (9.7 inch)"},
      {"iPad6,7", "iPad Pro (12.9 inch)"},
      {"iPad6,8", "iPad Pro (12.9 inch)"},
      {"AppleTV2,1", "Apple TV 2"},
      {"AppleTV3,1", "Apple TV 3"},
      {"AppleTV3,2", "Apple TV 3"},
      {"AppleTV5,3", "Apple TV 4"},
      {"i386", "Simulator x86"},
      {"x86_64", "Simulator x64"},
  };
  std::set<std::string> names;
  for (auto [model, name] : table) {
    EXPECT_EQ(UIDevice_HardwareModel::hardwareNameForModel(model), name) << model;
    names.insert(name);
  }
  EXPECT_EQ(std::size(table), 63u);
  EXPECT_EQ(names.size(), 43u);
  // Near misses are not in the table: they are their own names.
  for (const char* unknown : {"iPhone8,3", "iphone7,2", "iPhone7,2 ", "iPad6,5", "Watch1,3"})
    EXPECT_EQ(UIDevice_HardwareModel::hardwareNameForModel(unknown), unknown);
}

class DeviceInfoTest : public ::testing::Test {
 protected:
  void TearDown() override { kit::Device::current().setModelIdentifier("iPhone7,2"); }
};

TEST_F(DeviceInfoTest, KeyPathsAndLabelsInReportOrder) {
  const std::pair<const char*, const char*> expected[] = {
      {"isPad", "是否是iPad"},
      {"isJailbroken", "是否越狱"},
      {"canMakePhoneCalls", "是否可以拨打电话"},
      {"machineModel", "手机类型"},
      {"machineModelName", "手机名称"},
      {"systemUptime", "系统开启时间"},
      {"ipAddressWIFI", "wifi地址"},
      {"ipAddressCell", "蜂窝网络地址"},
      {"diskSpace", "磁盘空间"},
      {"diskSpaceFree", "磁盘剩余空间"},
      {"diskSpaceUsed", "磁盘使用空间"},
      {"memoryTotal", "总内存"},
      {"memoryUsed", "使用内存"},
      {"memoryFree", "剩余内存"},
      {"memoryActive", "活跃内存"},
      {"memoryInactive", "不活跃内存"},
      {"memoryWired", "在线内存"},
      {"memoryPurgable", "清洗内存"},
      {"cpuCount", "cpu个数"},
      {"cpuUsage", "cpu使用量"},
      {"cpuUsagePerProcessor", "每个进程的cpu使用量"},
  };
  const kit::Device& device = kit::Device::current();
  auto paths = UIDevice_Info::keyPaths(device);
  ASSERT_EQ(paths.size(), std::size(expected));
  for (size_t i = 0; i < paths.size(); ++i) {
    EXPECT_EQ(paths[i], expected[i].first);
    EXPECT_EQ(UIDevice_Info::stringValueForKeyPath(device, paths[i]), expected[i].second);
  }
  EXPECT_EQ(UIDevice_Info::stringValueForKeyPath(device, "batteryLevel"), "batteryLevel");
  EXPECT_EQ(UIDevice_Info::stringValueForKeyPath(device, ""), "");
}

TEST_F(DeviceInfoTest, DictionaryHasATextForEveryLabel) {
  kit::Device& device = kit::Device::current();
  ASSERT_TRUE(device.setModelIdentifier("iPhone8,4"));
  auto info = UIDevice_Info::deviceInfoDict();
  ASSERT_EQ(info.size(), 21u);
  for (const auto& path : UIDevice_Info::keyPaths(device)) {
    auto it = info.find(UIDevice_Info::stringValueForKeyPath(device, path));
    ASSERT_NE(it, info.end()) << path;
    EXPECT_FALSE(it->second.empty()) << path;
  }
  EXPECT_EQ(info["是否是iPad"], "0");
  EXPECT_EQ(info["是否越狱"], "0");
  EXPECT_EQ(info["是否可以拨打电话"], "1");
  EXPECT_EQ(info["手机类型"], "iPhone8,4");
  EXPECT_EQ(info["手机名称"], "iPhone SE");
  // Sizes are whole byte counts; the parts of the disk add up.
  for (const char* label : {"磁盘空间", "磁盘剩余空间", "磁盘使用空间", "总内存", "cpu个数"})
    EXPECT_GT(kit::integerValue(info[label]), 0) << label << " " << info[label];
  EXPECT_EQ(kit::integerValue(info["磁盘剩余空间"]) + kit::integerValue(info["磁盘使用空间"]),
            kit::integerValue(info["磁盘空间"]));
  EXPECT_TRUE(
      kit::Regex("\\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}:\\d{2} \\+0000").matches(info["系统开启时间"]))
      << info["系统开启时间"];
  EXPECT_TRUE(kit::hasPrefix(info["每个进程的cpu使用量"], "(")) << info["每个进程的cpu使用量"];

  ASSERT_TRUE(device.setModelIdentifier("iPod5,1"));
  info = UIDevice_Info::deviceInfoDict();
  EXPECT_EQ(info["是否是iPad"], "0");
  EXPECT_EQ(info["是否可以拨打电话"], "0");
  EXPECT_EQ(info["手机名称"], "iPod touch 5");
}

TEST_F(DeviceInfoTest, DescriptionIsOneEntryPerKeyPathEndingWithALineBreak) {
  const kit::Device& device = kit::Device::current();
  std::string text = UIDevice_Info::deviceInfo();
  ASSERT_TRUE(kit::hasSuffix(text, "\n"));
  EXPECT_TRUE(
      kit::hasPrefix(text,
                     "是否是iPad: 0\n是否越狱: 0\n是否可以拨打电话: 1\n手机类型: iPhone7,2\n"
                     "手机名称: iPhone 6\n"))
      << text;
  // Every entry starts a line, in key-path order (the per-core list spans several lines).
  size_t at = 0;
  for (const auto& path : UIDevice_Info::keyPaths(device)) {
    std::string entry = UIDevice_Info::stringValueForKeyPath(device, path) + ": ";
    size_t found = text.find(entry, at);
    ASSERT_NE(found, std::string::npos) << path;
    EXPECT_TRUE(found == 0 || text[found - 1] == '\n') << path;
    at = found + entry.size();
  }
  EXPECT_TRUE(kit::hasSuffix(text, ")\n")) << text;
}

}  // namespace
