#pragma once

// The API sandbox for tests of screens: started in-process with the app's API stack pointed at
// it, and the stack's shared state set back afterwards, so that every screen fixture starts and
// ends the same way (a service added to the stack is reset in one place).

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "api/facade/PXMDBToNetManager.h"
#include "api/transport/PXMNetworkTools.h"
#include "api/transport/RMUUid.h"
#include "api/transport/RQCache.h"
#include "session/PXMUserAccountViewModel.h"
#include "kit/core/Settings.h"
#include "kit/services/SecureStore.h"
#include "kit/testing/Barriers.h"
#include "tools/api-sandbox/ApiSandbox.h"

namespace test_support {

class ApiStack {
 public:
  static constexpr const char* kPayloadKey = "T3stK3y!";

  // Starts a sandbox with `options` (its key is set here) and points the keychain (the file
  // `keychain`), the payload key and the API's address at it, on a fresh API stack. A failure to
  // start is a fatal test failure; check HasFatalFailure() after it.
  void start(sandbox::Options options, const std::filesystem::path& keychain) {
    kit::SecureStore::setPath(keychain);
    kit::Settings::shared().set("api.payloadKey", kPayloadKey);
    options.key = kPayloadKey;
    if (!options.dataDir.empty()) std::filesystem::create_directories(options.dataDir);
    if (!options.staticDir.empty()) std::filesystem::create_directories(options.staticDir);
    server_ = std::make_unique<sandbox::ApiSandbox>(options);
    ASSERT_TRUE(server_->start()) << server_->lastError();
    kit::Settings::shared().set("api.baseURL", server_->baseURL());
    PXMNetworkTools::resetForTesting();
    RQCache::resetShareCache();
    RMUUid::resetForTesting();
    PXMDBToNetManager::resetForTesting();
    PXMUserAccountViewModel::resetForTesting();
  }

  sandbox::ApiSandbox* server() const { return server_.get(); }

  // Waits for the requests still on their way and stops the sandbox (nothing when not started).
  void stop() {
    if (!server_) return;
    EXPECT_TRUE(kit::testing::httpBarrier()) << "a request is still on its way";
    server_->stop();
  }

  // Sets back the API stack, the settings and the keychain.
  static void reset() {
    RQCache::resetShareCache();
    PXMNetworkTools::resetForTesting();
    PXMDBToNetManager::resetForTesting();
    PXMUserAccountViewModel::resetForTesting();
    kit::Settings::shared().reload();
    kit::SecureStore::setPath("");
  }

 private:
  std::unique_ptr<sandbox::ApiSandbox> server_;
};

}  // namespace test_support
