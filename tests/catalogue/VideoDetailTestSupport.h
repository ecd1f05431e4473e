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
#include "app/base/UIViewController+PXMAnimation.h"
#include "app/feedback/PXMNoNetworkView.h"
#include "app/state/PXMUserAccount.h"
#include "app/state/PXMUserAccountViewModel.h"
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
    first_.reset();
    navigation_.reset();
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
  void logIn() {
    PXMUserAccountViewModel::shareUserAccount().setAccount(PXMUserAccount::userAccountModelWithDict(
        {{"user_id", "10086"},
         {"password_encrypt", "e10adc3949ba59abbe56e057f20f883e"},
         {"token", "7f3a9c1e5b2d4f6a8c0e2b4d6f8a1c3e"},
         {"phone", "13800138000"}}));
  }

  static std::shared_ptr<PXMMovieModel> movie(const std::string& id,
                                              const std::string& cate = "1") {
    return PXMMovieModel::fromJson({{"video_id", id}, {"cate_id", cate}});
  }

  // Pushes the page over a first screen and waits for its loads and pictures.
  PXMVideoDetailController& open(std::shared_ptr<PXMVideoDetailController> page) {
    page_ = std::move(page);
    if (!navigation_) {
      first_ = std::make_shared<PXMBaseViewController>();
      navigation_ = std::make_shared<PXMBaseNavigationController>(first_);
      show(navigation_);
    }
    page_->setHidesBottomBarWhenPushed(true);
    navigation_->pushViewController(page_, true);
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
    driver().advance(kit::NavigationController::kTransitionDuration + 0.5);
    settle();
  }
  static bool noNetworkShown(PXMVideoDetailController& page) {
    auto view = UIViewController_PXMAnimation::animation_noNetView(page);
    return view && view->superview() != nullptr;
  }
  // Lets the requests on their way and the pictures asked for arrive.
  void settle() {
    for (int i = 0; i < 3; ++i) {
      kit::testing::httpBarrier();
      driver().pump();
      driver().runUntil([] { return kit::RemoteImageLoader::shared().pendingCount() == 0; }, 10);
      kit::testing::mainQueueBarrier();
    }
    driver().pump();
  }
  // The text of a toast on the window or in the page's view, or empty.
  std::string toast() {
    for (kit::View* host :
         {static_cast<kit::View*>(window_.get()), page_ ? page_->view().get() : nullptr}) {
      if (!host) continue;
      auto overlay = kit::ProgressOverlay::overlayForView(*host);
      if (overlay && overlay->alpha() > 0 && !overlay->label().text().empty())
        return overlay->label().text();
    }
    return "";
  }
  // The parameters of every request of `path`.
  std::vector<json> paramsOf(const std::string& path) {
    std::vector<json> out;
    for (const auto& r : requestsOf(path)) out.push_back(r.params.value_or(json()));
    return out;
  }

  std::shared_ptr<PXMBaseViewController> first_;
  std::shared_ptr<PXMBaseNavigationController> navigation_;
  std::shared_ptr<PXMVideoDetailController> page_;
};

}  // namespace detail_test
