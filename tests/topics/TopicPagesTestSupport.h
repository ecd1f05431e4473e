#pragma once

// Fixture of the topic and brand pages' tests: the device pages' fixture (sandbox with its
// data, pictures, a recording address opener, pages pushed in the app's navigation container)
// with what these pages add: the login screen's round trip, the continue-play requests and the
// wait for a page's first load. Include from tests only.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "account/PXMLogAndRegViewController.h"
#include "app/feedback/PXMRefreshFooter.h"
#include "kit/testing/Barriers.h"
#include "kit/ui/Button.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/ScrollView.h"
#include "tests/topics/DevicePagesTestSupport.h"

namespace topic_test {

using nlohmann::json;

class TopicPagesTest : public device_test::DevicePagesTest {
 protected:
  // Ends the presented login screen: logged in (its report runs after it has gone) or left.
  void finishLogin(bool loggedIn) {
    auto* login = presented<PXMLogAndRegViewController>();
    ASSERT_NE(login, nullptr);
    EXPECT_TRUE(login->isDismiss());
    auto report = login->dismissBlock();
    ASSERT_TRUE(report);
    if (loggedIn) logIn();
    navigation_->dismissViewController(false);
    driver().pump();
    report(loggedIn);
    settleLoads(0.5);
  }
  // The ids the continue-play queue asked for, one text per request ("13,15").
  std::vector<std::string> continuePlayRequests() {
    std::vector<std::string> out;
    for (const auto& p : paramsOf("video/play-urls"))
      out.push_back(p.value("video_ids", std::string()));
    return out;
  }
  // Lets time run until `done` holds (the first request of a test may wait for others).
  template <class Pred>
  void waitFor(Pred done) {
    EXPECT_TRUE(driver().runUntil(
        [&] {
          driver().advance(1.0 / 60);
          return done();
        },
        10));
    settleLoads(0.5);
  }
  // Until the page's first load has ended: its shade gone or its no-network view up.
  void waitForLoad(kit::ViewController& page) {
    waitFor([&] { return noNetworkShown(page) || !shadeShown(page); });
  }
  // Taps the retry of the page's no-network view and waits for the load.
  void retry(kit::ViewController& page) {
    ASSERT_TRUE(tapRetry(page));
    driver().pump();
    waitForLoad(page);
  }
  // The page pushed after `count` pages, of class T, after the push has ended.
  template <class T>
  T* pushedPage() {
    settleTransition(0.1);
    settleLoads(0.5);
    return top<T>();
  }
};

}  // namespace topic_test
