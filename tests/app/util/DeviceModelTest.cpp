/*
 * Checks the lookup from model identifier to readable name and the device report built on it. The
 * report starts from an ordered list of key paths, each turned into a Chinese label; one function
 * returns the values keyed by label, another joins them into text in key-path order. The tests
 * change the model on the shared current device, and the report follows it. Each test must
 * therefore leave that device at iPhone7,2 for the ones that run after it.
 */
#include <gtest/gtest.h>

#include <string>

#include "util/UIDevice+HardwareModel.h"
#include "util/UIDevice+Info.h"
#include "kit/core/Text.h"
#include "kit/ui/Device.h"

namespace {

// The names that choose fonts, layout constants and the User-Agent: the phone the app runs as
// by default, phones of other screen sizes, an iPad and the simulators; an identifier the table
// does not know (a later phone, a near miss) is its own name, and the empty one stays empty.
TEST(HardwareNameTable, KnownModelsHaveTheirNamesOthersKeepTheIdentifier) {
  const std::pair<const char*, const char*> cases[] = {
      {"iPhone7,2", "iPhone 6"},
      {"iPhone7,1", "iPhone 6 Plus"},
      {"iPhone5,2", "iPhone 5"},
      {"iPhone8,4", "iPhone SE"},
      {"iPad4,1", "iPad Air"},
      {"i386", "Simulator x86"},
      {"x86_64", "Simulator x64"},
      {"iPhone10,3", "iPhone10,3"},
      {"iphone7,2", "iphone7,2"},
      {"iPhone7,2 ", "iPhone7,2 "},
      {"", ""},
  };
  // The identifier is matched whole and case-sensitively: "iphone7,2" and "iPhone7,2 " with its
  // trailing space both come back unchanged instead of as "iPhone 6".
  for (auto [model, name] : cases)
    EXPECT_EQ(UIDevice_HardwareModel::hardwareNameForModel(model), name) << model;
  // The device's name follows the model it runs as.
  ASSERT_TRUE(kit::Device::current().setModelIdentifier("iPhone8,4"));
  EXPECT_EQ(UIDevice_HardwareModel::hardwareName(kit::Device::current()), "iPhone SE");
  // This test has no fixture to restore the model, so its last switch also puts the shared device
  // back to iPhone7,2.
  ASSERT_TRUE(kit::Device::current().setModelIdentifier("iPhone7,2"));
  EXPECT_EQ(UIDevice_HardwareModel::hardwareName(kit::Device::current()), "iPhone 6");
}

class DeviceInfoTest : public ::testing::Test {
 protected:
  // GoogleTest runs this even when an ASSERT has ended the test early, so a changed model does not
  // leak into later tests.
  void TearDown() override { kit::Device::current().setModelIdentifier("iPhone7,2"); }
};

TEST_F(DeviceInfoTest, KeyPathsAndLabelsInReportOrder) {
  // The order of the rows matters, since the test compares them with the returned key paths index
  // by index.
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
  // Equal lengths are required before the loop, which indexes the expected rows by the position in
  // paths.
  ASSERT_EQ(paths.size(), std::size(expected));
  for (size_t i = 0; i < paths.size(); ++i) {
    EXPECT_EQ(paths[i], expected[i].first);
    EXPECT_EQ(UIDevice_Info::stringValueForKeyPath(device, paths[i]), expected[i].second);
  }
  // A key path without a label is returned as it is, and an empty one stays empty.
  EXPECT_EQ(UIDevice_Info::stringValueForKeyPath(device, "batteryLevel"), "batteryLevel");
  EXPECT_EQ(UIDevice_Info::stringValueForKeyPath(device, ""), "");
}

TEST_F(DeviceInfoTest, DictionaryHasATextForEveryLabel) {
  kit::Device& device = kit::Device::current();
  ASSERT_TRUE(device.setModelIdentifier("iPhone8,4"));
  auto info = UIDevice_Info::deviceInfoDict();
  // One entry for each of the 21 key paths; two paths sharing a label would collapse into one
  // entry and lower the count.
  ASSERT_EQ(info.size(), 21u);
  for (const auto& path : UIDevice_Info::keyPaths(device)) {
    auto it = info.find(UIDevice_Info::stringValueForKeyPath(device, path));
    // Must stop here on a missing label, because the next line dereferences the iterator.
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
  // The three figures are compared exactly, so free and used space must come from one consistent
  // reading of the disk.
  EXPECT_EQ(kit::integerValue(info["磁盘剩余空间"]) + kit::integerValue(info["磁盘使用空间"]),
            kit::integerValue(info["磁盘空间"]));
  EXPECT_TRUE(
      kit::Regex("\\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}:\\d{2} \\+0000").matches(info["系统开启时间"]))
      << info["系统开启时间"];
  // The per-processor usage is a list printed in parentheses, so only its opening is fixed; the
  // values vary from run to run.
  EXPECT_TRUE(kit::hasPrefix(info["每个进程的cpu使用量"], "(")) << info["每个进程的cpu使用量"];

  ASSERT_TRUE(device.setModelIdentifier("iPod5,1"));
  // The dictionary is a snapshot, so it has to be fetched again after the model changes.
  info = UIDevice_Info::deviceInfoDict();
  EXPECT_EQ(info["是否是iPad"], "0");
  // Being able to make calls depends on the model: "1" for the iPhone8,4 above, "0" for the iPod.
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
  // The search resumes after the previous label, so an entry out of order is not found. The check
  // of the preceding character rejects a label that turns up in the middle of a line.
  for (const auto& path : UIDevice_Info::keyPaths(device)) {
    std::string entry = UIDevice_Info::stringValueForKeyPath(device, path) + ": ";
    size_t found = text.find(entry, at);
    ASSERT_NE(found, std::string::npos) << path;
    EXPECT_TRUE(found == 0 || text[found - 1] == '\n') << path;
    at = found + entry.size();
  }
  // The last key path is the per-processor list, so the text ends with its closing parenthesis and
  // the line break.
  EXPECT_TRUE(kit::hasSuffix(text, ")\n")) << text;
}

}  // namespace
