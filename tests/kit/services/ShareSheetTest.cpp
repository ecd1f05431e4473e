/*
 * Drives the share sheet by the texts on screen and checks what each choice does to the
 * pasteboard, the current URLOpener and the completion callback. The fixture installs a recording
 * opener and shows a blank page; shareAndChoose then presents the sheet, taps one choice and
 * gathers the callback's answers in reported_. The later tests need no screen: they check the
 * pasteboard's backend, the social client that refuses everything through the main queue, and the
 * availability rule it overrides. The pasteboard and the current opener are shared by the whole
 * process, so tests that expect no change first write a known text, and TearDown takes the opener
 * out again.
 */
#include "kit/services/ShareSheet.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kit/services/SocialShare.h"
#include "kit/services/URLOpener.h"
#include "kit/testing/Barriers.h"
#include "kit/testing/DriverTest.h"
#include "kit/testing/Snapshot.h"
#include "kit/ui/AlertController.h"
#include "kit/ui/Pasteboard.h"

namespace {

// Takes the addresses that isWebURL accepts and records those alone, so a refusal shows twice: in
// the false result and in an `opened` that did not grow.
struct RecordingOpener : kit::URLOpener {
  std::vector<std::string> opened;
  bool canOpenURL(const std::string& url) const override { return kit::isWebURL(url); }
  bool openURL(const std::string& url) override {
    if (!canOpenURL(url)) return false;
    opened.push_back(url);
    return true;
  }
};

struct Reported {
  bool success;
  std::optional<std::string> message;
  // Lets a test compare the whole list of reports at once, which checks the number of callbacks
  // along with their contents.
  bool operator==(const Reported&) const = default;
};

class ShareSheetTest : public kit::testing::DriverTest {
 protected:
  void SetUp() override {
    DriverTest::SetUp();
    opener_ = std::make_shared<RecordingOpener>();
    // The fixture keeps its own pointer to the opener, so that a test can read `opened` after the
    // sheet has reached it through the current one.
    kit::URLOpener::setCurrent(opener_);
    auto page = std::make_shared<kit::ViewController>();
    page->view()->setBackgroundColor(kit::Color::whiteColor());
    show(page);
  }
  void TearDown() override {
    // Null brings the default opener back, so no later test in this process goes on using the
    // recorder.
    kit::URLOpener::setCurrent(nullptr);
    DriverTest::TearDown();
  }
  // Opens the sheet for `url` and taps `choice` on it.
  void shareAndChoose(const std::string& url, const std::string& choice) {
    auto sheet = kit::presentShareSheet({"分享的标题", "正文", url, ""},
                                        [this](bool ok, std::optional<std::string> message) {
                                          reported_.push_back({ok, message});
                                        });
    // A failed ASSERT leaves this helper only, not the test that called it, whose own expectations
    // still run.
    ASSERT_TRUE(sheet);
    // The sheet gets half a second of the driver's time to come up before the tap, and as much
    // afterwards to go away before the check that nothing is presented.
    driver().advance(0.5);
    ASSERT_TRUE(driver().tapText(choice)) << driver().dump();
    driver().advance(0.5);
    EXPECT_EQ(window_->rootViewController()->presentedViewController(), nullptr)
        << "sheet still up";
  }

  std::shared_ptr<RecordingOpener> opener_;
  std::vector<Reported> reported_;
};

TEST_F(ShareSheetTest, OffersCopyOpenAndCancelAtTheBottom) {
  auto sheet = kit::presentShareSheet({"分享的标题", "正文", "https://example.com/a", ""}, nullptr);
  ASSERT_TRUE(sheet);
  driver().advance(0.5);
  EXPECT_EQ(sheet->preferredStyle(), kit::AlertControllerStyle::ActionSheet);
  std::vector<std::string> titles;
  for (const auto& action : sheet->actions()) titles.push_back(action.title);
  EXPECT_EQ(titles, (std::vector<std::string>{"复制链接", "在浏览器中打开", "取消"}));
  for (const char* text : {"分享的标题", "复制链接", "在浏览器中打开", "取消"}) {
    kit::View* view = driver().find(text);
    ASSERT_TRUE(view) << text;
    // The view's own origin is converted, so the top left corner of each text must lie below
    // 333.5; dividing by 2.0 keeps the half that integer division would drop.
    EXPECT_GT(view->convertPointTo({0, 0}, nullptr).y, 667 / 2.0)
        << text << " is not in the lower half";
  }
  kit::testing::writeScreenSnapshot(*window_, "kit_share_sheet");
}

TEST_F(ShareSheetTest, CopyLinkPutsTheAddressOnThePasteboard) {
  shareAndChoose("https://example.com/a?b=1", "复制链接");
  EXPECT_EQ(kit::Pasteboard::general().string(), "https://example.com/a?b=1");
  // One entry in the list means that the callback ran exactly once, with success and no message.
  EXPECT_EQ(reported_, (std::vector<Reported>{{true, std::nullopt}}));
  EXPECT_TRUE(opener_->opened.empty());
}

TEST_F(ShareSheetTest, CopyWithoutAnAddressLeavesThePasteboardAlone) {
  // With a known text in place, a pasteboard left alone can be told from one overwritten with the
  // empty address.
  kit::Pasteboard::general().setString("before");
  shareAndChoose("", "复制链接");
  EXPECT_EQ(kit::Pasteboard::general().string(), "before");
  EXPECT_EQ(reported_, (std::vector<Reported>{{false, std::nullopt}}));
}

TEST_F(ShareSheetTest, OpenInBrowserGoesToTheOpenerAndReportsOnlyARefusal) {
  shareAndChoose("https://example.com/page", "在浏览器中打开");
  EXPECT_EQ(opener_->opened, std::vector<std::string>{"https://example.com/page"});
  // A successful opening never calls the callback. That also leaves the list empty for the second
  // round, whose single entry can then only come from the refused address.
  EXPECT_TRUE(reported_.empty());

  shareAndChoose("weixin://dl/moments", "在浏览器中打开");
  EXPECT_EQ(opener_->opened.size(), 1u);
  EXPECT_EQ(reported_, (std::vector<Reported>{{false, std::nullopt}}));
}

TEST_F(ShareSheetTest, CancelReportsNothing) {
  kit::Pasteboard::general().setString("before");
  shareAndChoose("https://example.com/", "取消");
  EXPECT_TRUE(reported_.empty());
  EXPECT_TRUE(opener_->opened.empty());
  EXPECT_EQ(kit::Pasteboard::general().string(), "before");
}

TEST(PasteboardTest, ABackendTakesOverUntilReset) {
  auto& board = kit::Pasteboard::general();
  board.setString("memory");
  std::string clipboard = "desktop";
  // Both functions hold `clipboard` by reference, so the shared pasteboard must drop them before
  // this test returns; reset() below does that.
  board.setBackend([&] { return clipboard; }, [&](const std::string& text) { clipboard = text; });
  EXPECT_EQ(board.string(), "desktop");
  board.setString("copied");
  EXPECT_EQ(clipboard, "copied");
  board.reset();
  // The reset clears the pasteboard's own text too: neither "memory" from before the backend nor
  // "copied" comes back.
  EXPECT_EQ(board.string(), "");
  EXPECT_FALSE(board.hasStrings());
}

// Without a social app on the desktop, every target and login answers "not available", later.
TEST(UnavailableSocialShareTest, TargetsAndLoginAreNotAvailable) {
  auto client = kit::SocialShare::current();
  ASSERT_TRUE(std::dynamic_pointer_cast<kit::UnavailableSocialShare>(client));
  EXPECT_FALSE(client->isWeChatInstalled());
  EXPECT_FALSE(client->isQQInstalled());
  for (const char* target : {kit::kSocialTargetWeChatSession, kit::kSocialTargetWeChatTimeline,
                             kit::kSocialTargetQQ, kit::kSocialTargetQzone, kit::kSocialTargetSina})
    EXPECT_FALSE(client->isTargetAvailable(target)) << target;
  EXPECT_FALSE(client->handleOpenURL("wx0123456789abcdef://oauth?code=1"));
  EXPECT_FALSE(client->handleWeChatOpenURL("wx0123456789abcdef://oauth?code=1"));

  std::optional<kit::SocialShareResponse> posted;
  client->post({{kit::kSocialTargetSina}, "标题http://example.com", ""}, nullptr,
               [&](const kit::SocialShareResponse& r) { posted = r; });
  std::optional<kit::Error> loginError;
  // False is also the expected end value, so it cannot show that the login callback ran; the error
  // compared at the end does.
  bool loggedIn = false;
  client->login(kit::kSocialTargetQQ, nullptr,
                [&](std::optional<kit::SocialLoginResult> result, std::optional<kit::Error> error) {
                  loggedIn = result.has_value();
                  loginError = error;
                });
  EXPECT_FALSE(posted) << "answered inside post()";
  // The answers were queued on the main queue before this barrier, so both have run once it is
  // passed. They write to locals of this test and must not come after its end.
  ASSERT_TRUE(kit::testing::mainQueueBarrier());

  ASSERT_TRUE(posted);
  EXPECT_NE(posted->responseCode, kit::kSocialResponseSuccess);
  EXPECT_EQ(posted->error, kit::UnavailableSocialShare::notAvailableError());
  EXPECT_EQ(posted->error->message, "not available on this platform");
  EXPECT_FALSE(loggedIn);
  EXPECT_EQ(loginError, kit::UnavailableSocialShare::notAvailableError());
}

}  // namespace

namespace {
// A client with the two installed-app checks only: the availability query follows them.
class InstalledChecksOnly : public kit::UnavailableSocialShare {
 public:
  InstalledChecksOnly(bool weChat, bool qq) : weChat_(weChat), qq_(qq) {}
  bool isWeChatInstalled() const override { return weChat_; }
  bool isQQInstalled() const override { return qq_; }
  bool isTargetAvailable(const std::string& target) const override {
    // The qualified call goes past the parent's override, which refuses every target, to the base
    // rule; that rule then asks the two virtual checks above.
    return kit::SocialShare::isTargetAvailable(target);
  }

 private:
  bool weChat_, qq_;
};
}  // namespace

// Each target follows its own app's check; a target without one (Weibo) is available.
TEST(SocialShareTest, TargetAvailabilityFollowsTheInstalledApps) {
  // With only one app installed at a time, a target tied to the wrong app's check shows up: QQ
  // with weChat=true and qq=false must be unavailable. A name the kit has no check for, such as
  // "facebook", is available with neither app.
  struct Case {
    bool weChat, qq;
    const char* target;
    bool available;
  } cases[] = {
      {true, false, kit::kSocialTargetWeChatSession, true},
      {true, false, kit::kSocialTargetWeChatTimeline, true},
      {false, true, kit::kSocialTargetWeChatSession, false},
      {false, true, kit::kSocialTargetQQ, true},
      {false, true, kit::kSocialTargetQzone, true},
      {true, false, kit::kSocialTargetQQ, false},
      {false, false, kit::kSocialTargetSina, true},
      {false, false, "facebook", true},
  };
  for (const Case& c : cases) {
    InstalledChecksOnly client(c.weChat, c.qq);
    EXPECT_EQ(client.isTargetAvailable(c.target), c.available)
        << c.target << " weChat=" << c.weChat << " qq=" << c.qq;
  }
}
