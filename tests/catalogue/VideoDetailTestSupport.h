#pragma once

// Fixture of the video detail page's tests: the feature screens, the API sandbox on loopback
// answering from its data files (pictures from its static folder), Wi-Fi, and the page pushed
// over a first screen in the app's navigation container. Include from tests only.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "api/transport/PXMNetworkTools.h"
#include "app/base/PXMBaseNavigationController.h"
#include "app/base/PXMBaseViewController.h"
#include "app/base/UINavigationBar+Extension.h"
#include "session/PXMUserAccount.h"
#include "session/PXMUserAccountViewModel.h"
#include "catalogue/PXMVideoDetailController.h"
#include "kit/core/UserDefaults.h"
#include "kit/net/Reachability.h"
#include "kit/services/RemoteImageLoader.h"
#include "kit/testing/Barriers.h"
#include "kit/ui/Label.h"
#include "kit/ui/NavigationController.h"
#include "kit/widgets/ProgressOverlay.h"
#include "records/PXMMovieModel.h"
#include "tests/support/FeatureScreenTest.h"
#include "topics/PXMMyDeviceViewController.h"

namespace detail_test {

using nlohmann::json;

// `n` comments as "comment/list" answers them.
inline json comments(int n) {
  json list = json::array();
  for (int i = 0; i < n; ++i)
    list.push_back({{"commenter_id", std::to_string(20000 + i)},
                    {"commenter_name", "观众" + std::to_string(i + 1)},
                    {"commente_time", std::to_string(1513036800 + i * 3600)},
                    {"comment", "第" + std::to_string(i + 1) + "条评论：云海真美"},
                    {"star", "5"},
                    {"avatar", ""}});
  return list;
}

class VideoDetailTest : public test_support::FeatureScreenTest {
 protected:
  void SetUp() override {
    FeatureScreenTest::SetUp();
    if (HasFatalFailure()) return;
    startDataSandbox();
    if (HasFatalFailure()) return;
    UINavigationBar_Extension::load();
    setNetwork(kit::net::NetworkStatus::ReachableViaWiFi);
    chooseHeadset(true);
  }
  void TearDown() override {
    closeScreens();
    page_.reset();
    FeatureScreenTest::TearDown();
  }

  void setNetwork(kit::net::NetworkStatus status) {
    kit::net::Reachability::setOverride(status);
    const int64_t wanted = status == kit::net::NetworkStatus::ReachableViaWiFi ? 2 : 1;
    PXMNetworkTools::checkNetWorkStatus([](int64_t) {});
    ASSERT_TRUE(driver().runUntil(
        [&] { return PXMNetworkTools::shareNeworTools().networkStatus() == wanted; }));
  }
  void chooseHeadset(bool chosen) {
    PXMMyDeviceViewController::resetForTesting();
    kit::UserDefaults::standard().setString(PXMMyDeviceViewController::kChoseDeviceIndexKey,
                                            chosen ? "3_6" : "0_0");
  }

  static std::shared_ptr<PXMMovieModel> movie(const std::string& id,
                                              const std::string& cate = "1") {
    return PXMMovieModel::fromJson({{"video_id", id}, {"cate_id", cate}});
  }

  // Pushes the page over a first screen and waits for its loads and pictures.
  PXMVideoDetailController& open(std::shared_ptr<PXMVideoDetailController> page) {
    page_ = std::move(page);
    pushOnStack(page_);
    waitForLoad(*page_);
    return *page_;
  }
  PXMVideoDetailController& open(const std::string& id) {
    return open(PXMVideoDetailController::videoDetailVCWithModel(movie(id)));
  }

  // Until the page has its detail, its deleted state or its no-network view; then the shade's
  // fade, the push and the pictures.
  void waitForLoad(PXMVideoDetailController& page) {
    driver().pump();
    EXPECT_TRUE(driver().runUntil(
        [&] { return !page.isLoading() || page.isCode31Error() || noNetworkShown(page); }, 10));
    settleTransition(0.5);
    settleLoads();
  }

  std::shared_ptr<PXMVideoDetailController> page_;
};

}  // namespace detail_test
