#include "kit/core/Settings.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace kit {
namespace {

class SettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() / ("vrv-settings-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir_);
    file_ = (dir_ / "settings.json").string();
    std::ofstream(file_) << R"({"api.baseURL": "http://file.example/", "api.retries": 3, "only.file": "x"})";
    setenv("VRV_SETTINGS_FILE", file_.c_str(), 1);
    Settings::shared().reload();
  }
  void TearDown() override {
    unsetenv("VRV_SETTINGS_FILE");
    unsetenv("VRV_API_BASEURL");
    Settings::shared().reload();
    std::filesystem::remove_all(dir_);
  }
  std::filesystem::path dir_;
  std::string file_;
};

TEST_F(SettingsTest, OverridesBeatTheEnvironmentWhichBeatsTheFile) {
  Settings& s = Settings::shared();
  EXPECT_EQ(s.string("api.baseURL"), "http://file.example/");
  EXPECT_EQ(s.integer("api.retries"), 3);
  EXPECT_EQ(s.value("missing"), std::nullopt);
  EXPECT_EQ(s.string("missing", "fallback"), "fallback");

  setenv("VRV_API_BASEURL", "http://env.example/", 1);
  EXPECT_EQ(s.string("api.baseURL"), "http://env.example/");
  s.set("api.baseURL", "http://option.example/");
  EXPECT_EQ(s.string("api.baseURL"), "http://option.example/");
  s.set("api.baseURL", std::nullopt);
  EXPECT_EQ(s.string("api.baseURL"), "http://env.example/");
  EXPECT_EQ(s.string("only.file"), "x");
}

TEST_F(SettingsTest, EnvironmentNamesAreUpperCaseWithUnderscores) {
  EXPECT_EQ(Settings::environmentName("api.baseURL"), "VRV_API_BASEURL");
  EXPECT_EQ(Settings::environmentName("wechat.app-id2"), "VRV_WECHAT_APP_ID2");
}

TEST_F(SettingsTest, TheBundledFileHasTheApiSettings) {
  unsetenv("VRV_SETTINGS_FILE");
  Settings::shared().reload();
  EXPECT_EQ(Settings::shared().string("api.payloadKey").size(), 8u);
  std::string base = Settings::shared().string("api.baseURL");
  ASSERT_FALSE(base.empty());
  EXPECT_EQ(base.back(), '/');
}

}  // namespace
}  // namespace kit
