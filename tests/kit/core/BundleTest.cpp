#include "kit/core/Bundle.h"

#include <gtest/gtest.h>

#include "CoreTestSupport.h"
#include "kit/core/FileManager.h"

namespace {

using kit::Bundle;
using kit::Value;

class BundleTest : public ::testing::Test {
 protected:
  void TearDown() override { bundle.setInfoOverride(std::nullopt); }
  Bundle& bundle = Bundle::main();
};

TEST_F(BundleTest, InfoPlistDescribesTheApp) {
  EXPECT_EQ(bundle.bundleIdentifier(), "com.vrvideo.app");
  EXPECT_EQ(bundle.shortVersion(), "2.3.0");
  EXPECT_EQ(bundle.buildNumber(), "230");
  EXPECT_EQ(bundle.objectForInfoKey("CFBundleDisplayName"), Value("VR视频"));
  EXPECT_EQ(bundle.objectForInfoKey("CFBundleName"), Value("vrvideo"));
  EXPECT_EQ(bundle.objectForInfoKey("NoSuchKey"), std::nullopt);
}

TEST_F(BundleTest, OverrideLaysKeysOverTheFileUntilCleared) {
  bundle.setInfoOverride(
      Value::Dictionary{{kit::kBundleVersionKey, "231"}, {kit::kBundleNameKey, Value()}});
  EXPECT_EQ(bundle.buildNumber(), "231");
  EXPECT_EQ(bundle.shortVersion(), "2.3.0");  // untouched keys still come from the file
  EXPECT_EQ(bundle.objectForInfoKey(kit::kBundleNameKey), std::nullopt);
  bundle.setInfoOverride(std::nullopt);
  EXPECT_EQ(bundle.buildNumber(), "230");
}

TEST_F(BundleTest, FindsResourcesByNameTypeAndFolder) {
  auto info = bundle.pathForResource("Info", "plist");
  ASSERT_TRUE(info);
  EXPECT_EQ(*info, bundle.resourcePath() + "/Info.plist");
  EXPECT_EQ(bundle.pathForResource("Info.plist", ""), info);
  EXPECT_EQ(bundle.pathForResource("Info", ".plist"), info);
  EXPECT_EQ(bundle.pathForResource("Info", "json"), std::nullopt);
  EXPECT_EQ(bundle.pathForResource("images", ""), std::nullopt);  // a folder is not a resource
  EXPECT_EQ(bundle.pathForResource("", "plist"), std::nullopt);

  auto viaFolder = bundle.pathForResource("Info", "plist", "images/..");
  ASSERT_TRUE(viaFolder);
  EXPECT_EQ(*viaFolder, bundle.resourcePath() + "/images/../Info.plist");
  EXPECT_EQ(bundle.pathForResource("Info", "plist", "images"), std::nullopt);
}

}  // namespace
