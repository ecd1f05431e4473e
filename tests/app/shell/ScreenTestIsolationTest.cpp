// Screen tests start alike whatever ran before them, in the same process or in test processes
// beside them: none sees the keychain another test wrote, none reaches the network, and what one
// test sent is answered within it, never at the start of the next. The two tests run in order.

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

class ScreenTestIsolationTest : public shelltest::ShellTest {
 protected:
  // What the first test left for the second to compare with.
  static inline std::string firstKeychain;
  static inline std::string firstIdentifier;
  // Outlives the first test, whose last request it answers late.
  static inline std::unique_ptr<kit::testing::ScriptedHttpServer> lateServer;
};

TEST_F(ScreenTestIsolationTest, TheFirstKeepsAnIdentifierAndLeavesARequestOnItsWay) {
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

  // A launch sends the tab root's requests, and one more request is answered only after the
  // test's body has ended.
  launch();
  lateServer = std::make_unique<kit::testing::ScriptedHttpServer>();
  auto reply = kit::testing::ScriptedReply::text(200, "late", "text/plain");
  reply.delay = 0.3;
  lateServer->setDefault("GET", "/late", reply);
  kit::net::HttpRequest request;
  request.url = lateServer->url("/late");
  kit::net::HttpClient::shared().send(std::move(request),
                                      [](kit::net::HttpResponse, std::optional<kit::Error>) {});
}

TEST_F(ScreenTestIsolationTest, TheSecondHasAKeychainOfItsOwnAndNothingOnItsWay) {
  ASSERT_FALSE(firstKeychain.empty()) << "runs after the first";
  EXPECT_EQ(kit::net::HttpClient::shared().pendingCount(), 0u);
  EXPECT_EQ(kit::pendingMainHandoffs(), 0u);
  EXPECT_NE(kit::SecureStore::path(), firstKeychain);
  EXPECT_EQ(kit::SecureStore::read(kPXMKeyChainSever, kPXMKeyChainAccount), std::nullopt);
  EXPECT_NE(RMUUid::getUUid(), firstIdentifier);
  lateServer.reset();
}

}  // namespace
