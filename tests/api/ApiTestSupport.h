#pragma once

// Fixtures shared by the API transport tests: a temporary app home, a secure store file of the
// test's own and a known payload key, so that no test touches the real home, the real store or
// depends on the bundled key.

#include <gtest/gtest.h>

#include "kit/testing/TempDir.h"
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "kit/core/AppFolders.h"
#include "kit/core/Settings.h"
#include "kit/core/UserDefaults.h"
#include "kit/services/SecureStore.h"

namespace api_test {

inline constexpr const char* kTestPayloadKey = "T3stK3y!";

using TempDir = kit::testing::TempDir;

// The payload key set to kTestPayloadKey for the test, the bundled settings restored after.
class PayloadKeyTest : public ::testing::Test {
 protected:
  void SetUp() override { kit::Settings::shared().set("api.payloadKey", kTestPayloadKey); }
  void TearDown() override { kit::Settings::shared().reload(); }
};

// A temporary home (Documents, Library, user defaults) and a secure store inside the test's
// own folder, outside that home as the real store is outside the real one.
class SandboxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(root_.path().empty());
    home_ = root_ / "home";
    keychain_ = root_ / "config/vrvideo/keychain.json";
    kit::AppFolders::setHome(home_);
    kit::SecureStore::setPath(keychain_);
  }
  void TearDown() override {
    kit::UserDefaults::resetAll();
    kit::SecureStore::setPath("");
  }
  TempDir root_;
  std::string home_;
  std::string keychain_;
};

}  // namespace api_test
