// The facade's shared rules around the login: the re-login retry with its process-wide counter,
// overlapping re-logins, and the login guard.

#include <gtest/gtest.h>

#include <fstream>

#include "FacadeTestSupport.h"
#include "session/PXMUserArchive.h"

namespace facade_test {
namespace {

// Drives the facade against a scripted server and checks how an expired login is renewed behind
// the caller's back. Each test archives a logged-in account, queues expired statuses for a path,
// makes a facade call, and waits on the Outcome its completion fills. The proof lies mostly in
// counts: logins sent, calls repeated, completions run and the value left on the retry counter.
// That counter outlives a single call, so tests that loop over cases reset it, while others let it
// build up across operations on purpose.
class ReloginTest : public FacadeTest {
 protected:
  // The demo user, logged in and archived (so that a failed re-login can load it again).
  void logInAndSave() {
    logIn();
    loginState().account()->save();
  }
  // Compared with the whole parameter object of a login request, so an extra key fails a test just
  // as a missing one does.
  json loginSent() const {
    return {{"phone", kUserName}, {"password", kPasswordToken}, {"type", 2}};
  }
};

TEST_F(ReloginTest, AnExpiredLoginIsRenewedOnceAndTheSameCallIsMadeAgain) {
  const std::string photo = root_ / "photo.jpg";
  std::ofstream(photo) << "jpeg";
  struct Case {
    const char* name;
    int status;
    const char* path;
    std::function<void(const Out&)> call;
    // Everything the first request must carry, including what the facade adds to the caller's
    // parameters. The additions differ by operation: the share update gets user_id and token but
    // no system.
    json firstSent;
  } cases[] = {
      {"list read, status 3",
       3,
       "member/collection-list",
       [](const Out& out) {
         PXMDBToNetManager::getCollectionList({{"type", "1"}, {"page", 2}}, resultInto(out));
       },
       {{"type", "1"}, {"page", 2}, {"user_id", kUserId}, {"token", kToken}, {"system", "2"}}},
      {"share update with images, status 4",
       4,
       "share/update",
       [photo](const Out& out) {
         PXMDBToNetManager::updateShareContent({{"post_id", "88"}, {"title", "合集"}},
                                               {"file://" + photo}, resultInto(out));
       },
       {{"post_id", "88"}, {"title", "合集"}, {"user_id", kUserId}, {"token", kToken}}},
      {"mirror fetch, status 30",
       30,
       "member/all-collections",
       [](const Out& out) {
         PXMDBToNetManager::getCollectionFirstLogIn({{"user_id", kUserId}}, resultInto(out));
       },
       {{"user_id", kUserId}, {"token", kToken}, {"system", "2"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Replies, recorded requests and the counter would otherwise carry over from the previous case
    // and spoil the exact counts below.
    server_->clearScripts();
    server_->clearRequests();
    PXMDBToNetManager::resetForTesting();
    logInAndSave();
    // The scripted reply is used up by the first request, and the standing reply set next answers
    // the repeated one. Content reading "second" therefore proves that the call was made again.
    server_->script(c.path, {Reply::envelope(c.status)});
    server_->setReply(c.path, Reply::envelope(1, json::array({{{"page", "second"}}})));
    server_->setReply("member/login", Reply::envelope(1, accountReply()));
    auto out = std::make_shared<Outcome>();
    c.call(out);
    ASSERT_TRUE(waitFor(out));
    // Leaves time for a surplus completion or login to turn up before they are counted.
    settle();

    EXPECT_EQ(out->calls, 1) << "the expired reply reaches no completion";
    EXPECT_FALSE(out->error);
    ASSERT_TRUE(out->content);
    EXPECT_EQ((*out->content)[0]["page"], "second");
    auto logins = requestsOf("member/login");
    ASSERT_EQ(logins.size(), 1u);
    EXPECT_EQ(*logins[0].params, loginSent())
        << "the automatic login sends the login name as phone";
    auto sent = requestsOf(c.path);
    // Only the first two requests are compared and more are tolerated, whereas the login count
    // above must be exactly one.
    ASSERT_GE(sent.size(), 2u);
    EXPECT_EQ(*sent[0].params, c.firstSent);
    EXPECT_EQ(*sent[1].params, c.firstSent);
    EXPECT_EQ(sent[1].files.size(), sent[0].files.size());
    EXPECT_EQ(PXMDBToNetManager::reloginRetryCount(), 0) << "a success resets the counter";
  }
}

// Status 3 must give one login and two history requests, while 31, right beside the renewing 30,
// must give no login and one request. The wait accepts content or error, since the rows end
// differently.
TEST_F(ReloginTest, WhichStatusesRenewTheLogin) {
  struct Case {
    int status;
    bool renews;
  } cases[] = {{3, true}, {4, true}, {30, true}, {31, false}, {2, false}, {23, false}, {37, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.status);
    server_->clearScripts();
    server_->clearRequests();
    // The rows repeat the same read and count its requests, so nothing cached by an earlier row
    // may answer in the server's place.
    RQCache::shareCache().removeAllObjects();
    PXMDBToNetManager::resetForTesting();
    logInAndSave();
    server_->script("video/history-list", {Reply::envelope(c.status)});
    server_->setReply("video/history-list", Reply::envelope(1));
    server_->setReply("member/login", Reply::envelope(1, accountReply()));
    auto out = std::make_shared<Outcome>();
    PXMDBToNetManager::getMovieHistoryParams({{"page", 1}}, resultInto(out));
    ASSERT_TRUE(waitFor(out));
    EXPECT_EQ(requestsOf("member/login").size(), c.renews ? 1u : 0u);
    EXPECT_EQ(requestsOf("video/history-list").size(), c.renews ? 2u : 1u);
  }
}

TEST_F(ReloginTest, ThreeFailedRenewalsLetTheFourthExpiryThrough) {
  logInAndSave();
  // A standing reply, not a scripted one, so the login stays expired however often the call is
  // repeated.
  server_->setReply("member/collection-list", Reply::envelope(3));
  server_->setReply("member/login", Reply::envelope(6));  // the stored password is no longer valid
  auto out = std::make_shared<Outcome>();
  PXMDBToNetManager::getCollectionList({{"type", "2"}, {"page", 1}}, resultInto(out));
  ASSERT_TRUE(waitFor(out));
  settle();

  EXPECT_EQ(out->calls, 1);
  ASSERT_TRUE(out->error);
  EXPECT_EQ(out->error->code, 3);
  EXPECT_EQ(out->error->info("errorUserInfoDesKey"), "用户过期,请重新登录");
  EXPECT_EQ(requestsOf("member/login").size(), 3u);
  // The call is repeated even after a login that failed: the first send plus one after each of the
  // three logins makes four. The fourth expired reply finds the counter at 3 and goes to the
  // caller as error 3.
  EXPECT_EQ(requestsOf("member/collection-list").size(), 4u);
  EXPECT_EQ(PXMDBToNetManager::reloginRetryCount(), 3);
  EXPECT_FALSE(loginState().account()) << "a failed automatic login drops the account from memory";
  EXPECT_TRUE(std::filesystem::exists(PXMUserArchive::accountPath())) << "but keeps its archive";

  // At 3 the next expiry gets no renewal at all, until a retrying operation succeeds again.
  server_->clearRequests();
  server_->setReply("video/history-list", Reply::envelope(3));
  auto next = std::make_shared<Outcome>();
  PXMDBToNetManager::getMovieHistoryParams({{"page", 1}}, resultInto(next));
  ASSERT_TRUE(waitFor(next));
  EXPECT_EQ(next->error->code, 3);
  EXPECT_TRUE(requestsOf("member/login").empty());

  server_->setReply("video/add-history", Reply::envelope(1));
  auto write = std::make_shared<Outcome>();
  // Any operation that takes part in the retry can bring the counter back. This write succeeds at
  // its first attempt, without a renewal, and still takes it from 3 to 0.
  PXMDBToNetManager::addMovieLookHistory({{"video_id", "12"}}, successInto(write));
  ASSERT_TRUE(waitFor(write));
  EXPECT_EQ(write->success, true);
  EXPECT_EQ(PXMDBToNetManager::reloginRetryCount(), 0);
}

TEST_F(ReloginTest, TheCounterIsSharedByAllRetryingOperations) {
  logInAndSave();
  server_->setReply("member/login", Reply::envelope(1, accountReply()));
  // Two operations whose retried call fails otherwise: each leaves one renewal on the counter.
  server_->script("member/collection-list", {Reply::envelope(3), Reply::envelope(2)});
  server_->script("video/history-list", {Reply::envelope(4), Reply::envelope(2)});
  auto a = std::make_shared<Outcome>();
  PXMDBToNetManager::getCollectionList({{"page", 1}}, resultInto(a));
  ASSERT_TRUE(waitFor(a));
  auto b = std::make_shared<Outcome>();
  PXMDBToNetManager::getMovieHistoryParams({{"page", 1}}, resultInto(b));
  ASSERT_TRUE(waitFor(b));
  EXPECT_EQ(PXMDBToNetManager::reloginRetryCount(), 2);

  // An operation without the retry hands a 3 on and leaves the counter alone.
  server_->setReply("comment/list", Reply::envelope(3));
  auto c = std::make_shared<Outcome>();
  PXMDBToNetManager::getCommonList({{"page", 1}}, resultInto(c));
  ASSERT_TRUE(waitFor(c));
  EXPECT_EQ(c->error->code, 3);
  EXPECT_EQ(PXMDBToNetManager::reloginRetryCount(), 2);
  EXPECT_EQ(requestsOf("member/login").size(), 2u);

  // The third renewal is the last one; its retried call succeeds and the counter is back at 0.
  server_->script("comment/add", {Reply::envelope(30), Reply::envelope(1)});
  auto d = std::make_shared<Outcome>();
  PXMDBToNetManager::sendComment({{"comment", "好看"}}, successInto(d));
  ASSERT_TRUE(waitFor(d));
  EXPECT_EQ(d->success, true);
  // Requests are not cleared in this test, so the three are the two earlier logins plus this one.
  EXPECT_EQ(requestsOf("member/login").size(), 3u);
  EXPECT_EQ(PXMDBToNetManager::reloginRetryCount(), 0);
}

TEST_F(ReloginTest, OverlappingRenewalsShareOneLogin) {
  logInAndSave();
  server_->script("member/collection-list",
                  {Reply::envelope(3), Reply::envelope(1, json::array({"videos"}))});
  server_->script("video/history-list",
                  {Reply::envelope(4), Reply::envelope(1, json::array({"history"}))});
  // The login is held back until both expired replies have been judged while it is in flight.
  server_->setReply("member/login", Reply::envelope(1, accountReply()).heldBack());
  auto a = std::make_shared<Outcome>();
  auto b = std::make_shared<Outcome>();
  PXMDBToNetManager::getCollectionList({{"page", 1}}, resultInto(a));
  PXMDBToNetManager::getMovieHistoryParams({{"page", 1}}, resultInto(b));
  // The release must not come before this point. If the login finished before the second expired
  // reply was judged, the two renewals would follow one another and no longer overlap.
  ASSERT_TRUE(kit::testing::httpBarrierBeside([&] { return server_->heldCount(); }));
  // Two held requests here would mean that each expired reply had started a login of its own.
  EXPECT_EQ(server_->heldCount(), 1u);
  EXPECT_EQ(a->calls + b->calls, 0);
  server_->release("member/login");
  ASSERT_TRUE(waitFor(a));
  ASSERT_TRUE(waitFor(b));

  EXPECT_EQ(requestsOf("member/login").size(), 1u);
  EXPECT_EQ(a->calls, 1);
  EXPECT_EQ(b->calls, 1);
  ASSERT_TRUE(a->content && b->content);
  // The two contents differ, so this also shows that each waiting operation repeats its own call
  // and hands the result to its own completion.
  EXPECT_EQ(*a->content, json::array({"videos"}));
  EXPECT_EQ(*b->content, json::array({"history"}));
  EXPECT_EQ(requestsOf("member/collection-list").size(), 2u);
  EXPECT_EQ(requestsOf("video/history-list").size(), 2u);
}

TEST_F(ReloginTest, GuardedOperationsWithoutAnAccountSendNothing) {
  struct Case {
    const char* name;
    void (*call)(const json&, PXMResultCompletion);
  } cases[] = {{"rateBrandVideo", PXMDBToNetManager::rateBrandVideo},
               {"followBrand", PXMDBToNetManager::followBrand},
               {"getUserFollowList", PXMDBToNetManager::getUserFollowList},
               {"setLikeDevice", PXMDBToNetManager::setLikeDevice}};
  logOut();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto out = std::make_shared<Outcome>();
    // One set of parameters serves all four operations, because the guard must answer before any
    // request is built from them.
    c.call({{"topic_id", "21"}, {"type", "6"}}, resultInto(out));
    // Read straight after the call with no wait in between, so a completion that was merely posted
    // for later would fail here.
    EXPECT_EQ(out->calls, 1) << "answered at once, inside the call";
    EXPECT_FALSE(out->content);
    ASSERT_TRUE(out->error);
    EXPECT_EQ(out->error->domain, "NSURLErrorDomain");
    EXPECT_EQ(out->error->code, -1);
    EXPECT_EQ(out->error->message, "用户未登陆");
  }
  // Gives a request that was sent in spite of the guard time to reach the server before the list
  // is checked for being empty.
  settle();
  EXPECT_TRUE(server_->requests().empty());

  // The guard asks only for an account, not for a complete one.
  auto partial = std::make_shared<PXMUserAccount>();
  // Only the user id is set, no token or login name, and the request must still go out.
  partial->setUser_id("10086");
  loginState().setAccount(partial);
  server_->setReply("member/follow_topic", Reply::envelope(1));
  auto out = std::make_shared<Outcome>();
  PXMDBToNetManager::followBrand({{"topic_id", "21"}}, resultInto(out));
  ASSERT_TRUE(waitFor(out));
  EXPECT_EQ(requestsOf("member/follow_topic").size(), 1u);
}

}  // namespace
}  // namespace facade_test
