#pragma once

// Fixture of the headset chooser's tests: a key window with a manual clock and a fresh home
// (FeatureScreenTest), the application's own glasses database "DefaultGlass", and the API sandbox
// on loopback answering from its data files (the reader's update finds nothing newer).
//
// DefaultGlass holds four families (family: headsets by id):
//   1 通用眼镜: 1 纸盒眼镜 一代, 2 纸盒眼镜 二代
//   2 幻镜: 3 幻镜 3代, 4 幻镜 4代, 5 幻镜 Pro
//   3 清风: 6 清风VR 二代
//   4 极光: 7 极光 X1

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <memory>
#include <string>

#include "api/facade/PXMDBToNetManager.h"
#include "api/transport/PXMNetworkTools.h"
#include "api/transport/RMUUid.h"
#include "api/transport/RQCache.h"
#include "app/feedback/LoadingClass.h"
#include "kit/core/RunLoop.h"
#include "kit/core/Settings.h"
#include "kit/core/UserDefaults.h"
#include "kit/services/SecureStore.h"
#include "kit/testing/Barriers.h"
#include "kit/testing/TempDir.h"
#include "player/PXMChosenHeadset.h"
#include "tests/support/FeatureScreenTest.h"
#include "tools/api-sandbox/ApiSandbox.h"
#include "topics/PXMGlassDBManager.h"
#include "topics/PXMMyDeviceViewController.h"

namespace chooser_test {

class ChooserTest : public test_support::FeatureScreenTest {
 protected:
  void SetUp() override {
    FeatureScreenTest::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_FALSE(root_.path().empty());
    sandbox::Options options;
    options.dataDir = VRV_SANDBOX_DATA_DIR;
    options.staticDir = root_ / "static";
    server_ = startSandbox(options);
    if (HasFatalFailure()) return;
    // The reader, created on the default copy, asks for an update: nothing newer.
    server_->setReply("conf/glass-db", sandbox::Reply::envelope(1, nlohmann::json::array()));
    ASSERT_TRUE(PXMGlassDBManager::defaultDatabasePath()) << "the bundle lacks DefaultGlass";
  }

  kit::UserDefaults& defaults() { return kit::UserDefaults::standard(); }
  std::optional<std::string> storedIndex() {
    return defaults().stringForKey(PXMMyDeviceViewController::kChoseDeviceIndexKey);
  }
  // The headset of DefaultGlass with this id, read from the file.
  static std::shared_ptr<GlassDBModel> headset(int64_t id) {
    for (auto& m : PXMGlassDBManager::glassManager()->getAllGlassInfo())
      if (m->ID() == id) return m;
    return nullptr;
  }

  kit::testing::TempDir root_;
  sandbox::ApiSandbox* server_ = nullptr;
};

}  // namespace chooser_test
