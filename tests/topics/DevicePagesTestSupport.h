#pragma once

// Fixture of the VR device pages' tests: the feature screens, the API sandbox on loopback
// answering from its data files (pictures and the device's web pages from its static folder),
// a recording stand-in for the system's address opener, and the pages pushed over a first
// screen in the app's navigation container. Include from tests only.

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/base/PXMBaseNavigationController.h"
#include "app/base/PXMBaseViewController.h"
#include "app/base/UINavigationBar+Extension.h"
#include "app/base/UIViewController+PXMAnimation.h"
#include "session/PXMUserAccount.h"
#include "session/PXMUserAccountViewModel.h"
#include "kit/services/RemoteImageLoader.h"
#include "kit/services/URLOpener.h"
#include "kit/testing/Barriers.h"
#include "kit/ui/Label.h"
#include "kit/ui/NavigationController.h"
#include "kit/widgets/ProgressOverlay.h"
#include "tests/support/FeatureScreenTest.h"

namespace device_test {

using nlohmann::json;

// Records the addresses handed to the system.
class RecordingOpener : public kit::URLOpener {
 public:
  std::vector<std::string> opened;
  bool canOpenURL(const std::string& url) const override { return kit::isWebURL(url); }
  bool openURL(const std::string& url) override {
    opened.push_back(url);
    return true;
  }
};

// `n` devices of category `cate` as the lists answer them; `own` is each device's own cate_id.
inline json devices(int n, const std::string& own, int firstId = 200) {
  json list = json::array();
  for (int i = 0; i < n; ++i)
    list.push_back({{"device_id", std::to_string(firstId + i)},
                    {"device_name", "测试眼镜 " + std::to_string(i + 1)},
                    {"summary", "第" + std::to_string(i + 1) + "款"},
                    {"img", ""},
                    {"url", ""},
                    {"cate_id", own}});
  return list;
}

class DevicePagesTest : public test_support::FeatureScreenTest {
 protected:
  // The engine starts processes of its own: waits for the web page are generous.
  static constexpr double kWebTimeout = 60;

  void SetUp() override {
    FeatureScreenTest::SetUp();
    if (HasFatalFailure()) return;
    setWallClockToRealTime();
    startDataSandbox();
    if (HasFatalFailure()) return;
    UINavigationBar_Extension::load();
    opener_ = std::make_shared<RecordingOpener>();
    kit::URLOpener::setCurrent(opener_);
  }
  void TearDown() override {
    closeScreens();
    kit::URLOpener::setCurrent(nullptr);
    FeatureScreenTest::TearDown();
  }

  // Pushes `page` over a first screen, lets the push end and the replies and pictures arrive.
  template <class T>
  T& open(std::shared_ptr<T> page) {
    pushOnStack(page);
    settleTransition(0.1);
    settleLoads(0.5);
    return *page;
  }
  void popTo(kit::ViewController* page) {
    navigation_->popToViewController(page, false);
    driver().pump();
  }

  static bool shadeShown(kit::ViewController& page) {
    auto shade = UIViewController_PXMAnimation::animation_shadeView(page);
    return shade && shade->superview() != nullptr;
  }

  std::shared_ptr<RecordingOpener> opener_;
};

}  // namespace device_test
