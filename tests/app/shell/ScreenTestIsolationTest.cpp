// Screen tests start alike whatever ran before them, in the same process or in test processes
// beside them: none sees the keychain another test wrote, none reaches the network, and what one
// test sent is answered within it, never at the start of the next. One test runs two lifetimes
// of the fixture in turn, so that it needs no other test to have run before it.

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "api/facade/PXMDBToNetManager.h"
#include "api/transport/RMUUid.h"
#include "kit/core/Dispatch.h"
#include "kit/net/HttpClient.h"
#include "kit/services/SecureStore.h"
#include "kit/testing/ScriptedHttpServer.h"
#include "tests/app/shell/ShellTest.h"

namespace {

// One lifetime of the shell's screen-test fixture, begun when made and ended when it goes, as
// the test runner begins and ends it around a test.
class FixtureLifetime : public shelltest::ShellTest {
 public:
  FixtureLifetime() { SetUp(); }
  ~FixtureLifetime() override { TearDown(); }
  using ShellTest::launch;

 private:
  void TestBody() override {}
};

TEST(ScreenTestIsolationTest, ATestStartsCleanAfterOneThatLeftAKeychainAndARequestOnItsWay) {
  // The late request's reply is held until the first test's body has ended.
  kit::testing::ScriptedHttpServer lateServer;
  auto gate = std::make_shared<kit::testing::ReplyGate>();
  auto held = kit::testing::ScriptedReply::stall();
  held.body = "late";
  held.partialBody = 0;
  held.gate = gate;
  lateServer.setDefault("GET", "/late", held);
  auto lateAnswered = std::make_shared<bool>(false);

  std::string firstKeychain;
  std::string firstIdentifier;
  {
    FixtureLifetime first;
    // The held reply goes out as the body ends, before the fixture's end waits for it.
    struct OpenAtEnd {
      kit::testing::ReplyGate& gate;
      ~OpenAtEnd() { gate.open(); }
    } openAtEnd{*gate};
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    firstKeychain = kit::SecureStore::path();
    firstIdentifier = RMUUid::getUUid();
    ASSERT_EQ(kit::SecureStore::read(kPXMKeyChainSever, kPXMKeyChainAccount), firstIdentifier);

    // The app's requests are refused on this machine at once, with no name to look up.
    std::optional<kit::Error> failure;
    bool answered = false;
    PXMDBToNetManager::getSlideShowList({}, [&](PXMContent, std::optional<kit::Error> error) {
      answered = true;
      failure = error;
    });
    ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return answered; }, 10));
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->code, kit::net::kNetCannotConnect) << failure->message;

    // A launch sends the tab root's requests, and one more request is still on its way when
    // the body ends: its reply goes out only then.
    first.launch();
    kit::net::HttpRequest request;
    request.url = lateServer.url("/late");
    kit::net::HttpClient::shared().send(
        std::move(request),
        [lateAnswered](kit::net::HttpResponse, std::optional<kit::Error>) { *lateAnswered = true; });
    ASSERT_TRUE(lateServer.waitForRequests(1));
    EXPECT_GE(kit::net::HttpClient::shared().pendingCount(), 1u);
    EXPECT_FALSE(*lateAnswered);
  }
  EXPECT_TRUE(*lateAnswered) << "the first test's request is answered before it ends";

  FixtureLifetime second;
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  EXPECT_EQ(kit::net::HttpClient::shared().pendingCount(), 0u);
  EXPECT_EQ(kit::pendingMainHandoffs(), 0u);
  EXPECT_NE(kit::SecureStore::path(), firstKeychain);
  EXPECT_EQ(kit::SecureStore::read(kPXMKeyChainSever, kPXMKeyChainAccount), std::nullopt);
  EXPECT_NE(RMUUid::getUUid(), firstIdentifier);
}

}  // namespace
