// The play reports against the sandbox's request log: logged in, the server's time first and
// then the history entry; logged out, the play count; nothing for a missing id, and nothing
// more after a failed or empty server-information answer.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "session/PXMUserAccount.h"
#include "catalogue/RQMovieHistoryTool.h"
#include "tests/account/AccountScreenSupport.h"

namespace {

using namespace account_test;

// Each test compares the whole request log, in order, with the expected paths, so a surplus,
// missing or swapped request fails it.
class PlayReportTest : public AccountScreenTest {
 protected:
  void logIn() {
    // The account goes straight into the shared view model, so no login request appears in the log
    // that the tests compare exactly.
    PXMUserAccountViewModel::shareUserAccount().setAccount(PXMUserAccount::userAccountModelWithDict(
        {{"user_id", "10086"},
         {"password_encrypt", "e14fcd72fc01736928c70c08a0328de5"},
         {"token", "7f3a9c1e5b2d4f6a8c0e2b4d6f8a1c3e"},
         {"phone", kDemoPhone}}));
  }
  // Lets every request of the report and the completions that send the next one run out.
  void settleRequests() {
    // The barrier waits for the transport and the pump then runs the completions, which may send a
    // further request. The logged-in report chains two requests, so one round would miss the
    // second.
    for (int i = 0; i < 3; ++i) {
      ASSERT_TRUE(kit::testing::httpBarrier());
      driver().pump();
    }
  }
  std::vector<std::string> paths() {
    std::vector<std::string> out;
    for (const auto& r : sandbox()->requests()) out.push_back(r.path);
    return out;
  }
};

TEST_F(PlayReportTest, LoggedInTheServersLastTimeStampsTheHistoryEntry) {
  logIn();
  RQMovieHistoryTool::addMoviePlayHistoryNotesWithCateID("1", "12", 754);
  settleRequests();
  EXPECT_EQ(paths(), (std::vector<std::string>{"game/get-server-info", "video/add-history"}));
  const auto sent = requestsOf("video/add-history");
  ASSERT_EQ(sent.size(), 1u);
  ASSERT_TRUE(sent[0].params);
  const nlohmann::json& p = *sent[0].params;
  EXPECT_EQ(p["cate_id"], "1");
  EXPECT_EQ(p["video_id"], "12");
  // A string here but a number for the duration below: JSON equality tells "754" from 754, so the
  // types are checked too.
  EXPECT_EQ(p["play_time"], "1797148800") << "the last element's time, as the server sent it";
  EXPECT_EQ(p["play_duration"], 754) << "a number";
  EXPECT_EQ(p["user_id"], "10086");
  EXPECT_EQ(p["system"], "2");
}

TEST_F(PlayReportTest, NothingMoreAfterAFailedOrEmptyServerAnswer) {
  logIn();
  // No answer at all, an envelope with 2, and an envelope with 1 around an empty array, which has
  // no last element to take a time from.
  const sandbox::Reply answers[] = {sandbox::Reply::drop(), sandbox::Reply::envelope(2),
                                    sandbox::Reply::envelope(1, nlohmann::json::array())};
  for (const sandbox::Reply& answer : answers) {
    // Without this the second round would find two paths in the log instead of one.
    sandbox()->clearRequests();
    sandbox()->script("game/get-server-info", {answer});
    RQMovieHistoryTool::addMoviePlayHistoryNotesWithCateID("1", "12", 0);
    settleRequests();
    EXPECT_EQ(paths(), std::vector<std::string>{"game/get-server-info"});
  }
}

TEST_F(PlayReportTest, LoggedOutOnlyCountsAndAMissingIdSendsNothing) {
  RQMovieHistoryTool::addMoviePlayHistoryNotesWithCateID("1", "12", 30);
  settleRequests();
  EXPECT_EQ(paths(), std::vector<std::string>{"video/play-count"});
  const auto sent = requestsOf("video/play-count");
  ASSERT_TRUE(sent[0].params);
  // The whole object is compared, so the duration of 30 must not be sent along.
  EXPECT_EQ(*sent[0].params, (nlohmann::json{{"cate_id", "1"}, {"video_id", "12"}}));

  // Logged out comes first because the login of the second round is not undone.
  for (const bool loggedIn : {false, true}) {
    if (loggedIn) logIn();
    sandbox()->clearRequests();
    RQMovieHistoryTool::addMoviePlayHistoryNotesWithCateID("1", std::nullopt, 30);
    RQMovieHistoryTool::addMoviePlayHistoryNotesWithCateID(std::nullopt, "12", 30);
    settleRequests();
    // Emptiness means something only after settling; earlier, a request could still be on its way.
    EXPECT_TRUE(paths().empty());
  }
}

}  // namespace
