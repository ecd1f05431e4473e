#pragma once

// Fixture of the topic video page's tests: the video page's fixture (feature screens, API
// sandbox with its data files and pictures, Wi-Fi, a chosen headset) with the topic page pushed
// over a first screen. Include from tests only.

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "account/PXMLogAndRegViewController.h"
#include "api/facade/PXMDBToNetManager.h"
#include "kit/ui/Window.h"
#include "records/PXMMovieModel.h"
#include "tests/catalogue/VideoDetailTestSupport.h"
#include "topics/RQTopicDetailGradedCell.h"
#include "topics/RQTopicDetailSummaryCell.h"
#include "topics/RQTopicDetailViewController.h"

namespace topic_test {

using nlohmann::json;
using Topic = RQTopicDetailViewController;

class TopicDetailTest : public detail_test::VideoDetailTest {
 protected:
  void TearDown() override {
    closeScreens();
    topic_.reset();
    VideoDetailTest::TearDown();
  }

  // A video of a topic's list, as the topic pages hand it over.
  static std::shared_ptr<PXMMovieModel> listed(const std::string& videoID,
                                               const std::optional<std::string>& topicID,
                                               const std::optional<std::string>& brandID) {
    json record = {{"video_id", videoID}, {"cate_id", "1"}};
    if (topicID) record["topic_id"] = *topicID;
    if (brandID) record["brand_id"] = *brandID;
    return PXMMovieModel::fromJson(record);
  }

  // Pushes the page over a first screen and waits for its loads and pictures.
  Topic& openTopic(std::shared_ptr<PXMMovieModel> movie) {
    topic_ = Topic::topicDetailViewControllerWithMovieModel(std::move(movie));
    pushOnStack(topic_);
    waitForTopic(*topic_);
    return *topic_;
  }
  // Video 12 of brand topic 21 (brand 12).
  Topic& openBrandTwelve() { return openTopic(listed("12", "21", "12")); }

  void waitForTopic(Topic& page) {
    driver().pump();
    EXPECT_TRUE(driver().runUntil(
        [&] { return !page.isLoading() || page.isCode31Error() || noNetworkShown(page); }, 10));
    settleTransition(0.5);
    settleLoads();
  }

  // The demo user logged in, with the mirror of favourites, follows and ratings fetched.
  void logInWithMirror() {
    logIn();
    bool done = false;
    PXMDBToNetManager::getCollectionFirstLogIn(
        {}, [&](PXMContent, std::optional<kit::Error>) { done = true; });
    ASSERT_TRUE(driver().runUntil([&] { return done; }, 10));
  }

  // Logs in on the presented login screen (or leaves it) and reports back as it does.
  void finishLogin(bool loggedIn) {
    auto* login = presented<PXMLogAndRegViewController>();
    ASSERT_NE(login, nullptr);
    EXPECT_TRUE(login->isDismiss());
    if (!loggedIn) {
      login->backButtonClick();
      driver().advance(1);
      return;
    }
    logIn();
    auto report = login->dismissBlock();
    ASSERT_TRUE(report);
    navigation_->dismissViewController(false);
    driver().pump();
    report(true);
  }
  void settleRequests() {
    for (int i = 0; i < 3; ++i) {
      kit::testing::httpBarrier();
      driver().pump();
    }
  }

  RQTopicDetailSummaryCell* summaryCell() {
    return dynamic_cast<RQTopicDetailSummaryCell*>(
        topic_->tableView()->cellForRow(kit::IndexPath::forRow(0, 0)).get());
  }
  RQTopicDetailGradedCell* gradedCell() {
    return dynamic_cast<RQTopicDetailGradedCell*>(
        topic_->tableView()->cellForRow(kit::IndexPath::forRow(0, 1)).get());
  }
  // A tap on the rating stars at `fraction` of their width.
  void tapStars(double fraction) {
    PXMStarRateView* stars = gradedCell()->starRateView();
    const kit::Rect b = stars->bounds();
    driver().tap(stars->convertPointTo({b.width() * fraction, b.height() / 2}, nullptr));
    driver().pump();
  }

  std::shared_ptr<Topic> topic_;
};

}  // namespace topic_test
