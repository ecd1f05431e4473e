#pragma once

// A fixture that launches the app's delegate over the recording doubles of ShellFakes.h, with
// the manual clock, the fresh home and the registered screens of FeatureScreenTest. Include
// from tests only.

#include <atomic>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "app/base/PXMScreenRegistry.h"
#include "shell/PXMAppDelegate.h"
#include "shell/PXMLaunchManager.h"
#include "kit/core/Bundle.h"
#include "kit/core/FileManager.h"
#include "kit/render/Image.h"
#include "kit/testing/UIDriver.h"
#include "tests/app/shell/ShellFakes.h"
#include "tests/support/FeatureScreenTest.h"

namespace shelltest {

class ShellTest : public test_support::FeatureScreenTest {
 protected:
  void SetUp() override {
    FeatureScreenTest::SetUp();
    if (HasFatalFailure()) return;
    fakes_ = std::make_unique<InstalledFakes>();
    // The process-wide once-guard of the network hook, set back for this launch.
    PXMAppDelegate::resetForTesting();
  }
  void TearDown() override {
    appDriver_.reset();
    if (delegate_ && delegate_->window()) {
      delegate_->window()->cancelAllTouches();
      delegate_->window()->setRootViewController(nullptr);
      kit::RunLoop::main().drain();
    }
    delegate_.reset();
    fakes_.reset();
    FeatureScreenTest::TearDown();
  }

  // Runs the start-up sequence and drives the delegate's window from then on.
  void launch() {
    delegate_ = std::make_shared<PXMAppDelegate>();
    kit::Application::shared().setDelegate(delegate_);
    ASSERT_TRUE(delegate_->didFinishLaunching({}));
    appDriver_ = std::make_unique<kit::testing::UIDriver>(delegate_->window(), clock_);
    appDriver_->pump();
  }

  // Stores an advertisement as an earlier launch would have: its record archived and its
  // image downloaded (the bytes of `imageFile`, else a small picture).
  void storeAdvertisement(nlohmann::json record, const std::string& imageFile = "") {
    std::string bytes;
    if (!imageFile.empty()) bytes = kit::FileManager::readText(imageFile).value_or("");
    if (bytes.empty()) {
      const auto png = kit::Image::filled({8, 8}, kit::Color::rgb(200, 40, 40), 1)->pngData();
      bytes.assign(png.begin(), png.end());
    }
    storeAdvertisementBytes(std::move(record), bytes);
  }
  void storeAdvertisementBytes(nlohmann::json record, const std::string& bytes) {
    fakes_->services->adReply = nlohmann::json::array({record});
    std::atomic<bool> done{false};
    PXMLaunchManager::defaultManager().loadAdImageFromService([&] { done = true; });
    ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return done.load(); }, 10));
    fakes_->services->adReply.reset();
    PXMLaunchManager::resetForTesting();
    auto model = PXMAdResourceModel::fromJson(record);
    kit::FileManager::writeFileAtomically(*PXMLaunchManager::getImagePath(model.get()), bytes);
    fakes_->log->clear();
  }

  static nlohmann::json advertisement(const std::string& browserType,
                                      const std::string& url = "http://127.0.0.1:9/ad",
                                      const std::string& click = "1") {
    return {{"id", "51"},
            {"browser_type", browserType},
            {"title", "年末VR眼镜限时特惠"},
            {"img", "http://127.0.0.1:9/51.png"},
            {"url", url},
            {"click", click},
            {"percent", "100"},
            {"update_time", "1"}};
  }

  kit::testing::UIDriver& app() { return *appDriver_; }
  kit::ViewController* root() { return delegate_->window()->rootViewController().get(); }

  std::unique_ptr<InstalledFakes> fakes_;
  std::shared_ptr<PXMAppDelegate> delegate_;
  std::unique_ptr<kit::testing::UIDriver> appDriver_;
};

}  // namespace shelltest
