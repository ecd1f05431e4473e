#pragma once

// Fixture of the game page's and the special landing page's tests: the video detail fixture
// (feature screens, the sandbox, Wi-Fi, a first screen in the app's navigation container) with
// the opening of any page and a recording opener of outside addresses. Include from tests only.

#include <memory>
#include <string>
#include <vector>

#include "kit/services/URLOpener.h"
#include "tests/catalogue/VideoDetailTestSupport.h"

namespace game_test {

// Remembers every address it is asked to open; opens what the default opener would.
struct RecordingOpener : kit::URLOpener {
  std::vector<std::string> opened;
  bool canOpenURL(const std::string& url) const override { return kit::isWebURL(url); }
  bool openURL(const std::string& url) override {
    if (!canOpenURL(url)) return false;
    opened.push_back(url);
    return true;
  }
};

class GamePageTest : public detail_test::VideoDetailTest {
 protected:
  void SetUp() override {
    VideoDetailTest::SetUp();
    opener_ = std::make_shared<RecordingOpener>();
    kit::URLOpener::setCurrent(opener_);
  }
  void TearDown() override {
    kit::URLOpener::setCurrent(nullptr);
    pushed_.reset();
    VideoDetailTest::TearDown();
  }

  // Pushes `page` over the first screen and waits until `ready` says it has loaded; then the
  // push and the pictures.
  template <class P, class Ready>
  P& push(std::shared_ptr<P> page, Ready ready) {
    pushed_ = page;
    pushOnStack(page);
    driver().pump();
    EXPECT_TRUE(driver().runUntil([&] { return ready(*page); }, 10));
    settleTransition(0.5);
    settleLoads();
    // The loading shade fades once the answers are in.
    driver().advance(1);
    settleLoads();
    return *page;
  }

  std::shared_ptr<RecordingOpener> opener_;
  std::shared_ptr<kit::ViewController> pushed_;
};

}  // namespace game_test
