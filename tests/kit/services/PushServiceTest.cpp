/*
 * Drives a local push service against a temporary home folder, a hand-moved clock and the real
 * main run loop, and checks what reaches the application's delegate. Payloads come from files
 * dropped into an inbox folder or from a file queued before the start; tokens come from
 * registering. Tests place files, call start() and then either move time with advance() or pass a
 * main queue barrier, since nothing is delivered inside the calls themselves. The application,
 * clock, log sink and run loop are process-wide, so the fixture installs its own for each test and
 * puts them back afterwards.
 */
#include "kit/services/PushService.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include <memory>
#include <string>
#include <vector>

#include "kit/core/AppFolders.h"
#include "kit/core/Clock.h"
#include "kit/core/Dispatch.h"
#include "kit/core/FileManager.h"
#include "kit/core/Json.h"
#include "kit/core/Log.h"
#include "kit/core/RunLoop.h"
#include "kit/testing/Barriers.h"
#include "kit/testing/TempDir.h"
#include "kit/ui/Application.h"

namespace {

using kit::Application;
using kit::ApplicationState;
using kit::LocalPushService;

// Records what the application hears, with the application's state at each call.
struct RecordingDelegate : kit::ApplicationDelegate {
  std::vector<std::string> calls;
  std::vector<std::vector<uint8_t>> tokens;
  std::vector<kit::json> payloads;
  // Grows in step with payloads: entry i is the state in which payload i arrived.
  std::vector<ApplicationState> statesAtReceive;

  void didBecomeActive() override { calls.emplace_back("didBecomeActive"); }
  void willResignActive() override { calls.emplace_back("willResignActive"); }
  void didRegisterForRemoteNotifications(const std::vector<uint8_t>& token) override {
    calls.push_back("didRegister");
    tokens.push_back(token);
  }
  void didReceiveRemoteNotification(const kit::json& userInfo) override {
    calls.push_back("didReceive");
    payloads.push_back(userInfo);
    // Read during the call, because the application is Active again once the delivery is over.
    statesAtReceive.push_back(Application::shared().applicationState());
  }
};

class LocalPushServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Set before any test asks for inboxPath(), so that the inbox lies in the temporary folder.
    kit::AppFolders::setHome(home_.path());
    clock_ = std::make_shared<kit::ManualClock>();
    kit::setClock(clock_);
    delegate_ = std::make_shared<RecordingDelegate>();
    Application::shared().setDelegate(delegate_);
    kit::setLogSink([this](kit::LogLevel, const std::string& line) { logged_.push_back(line); });
    // The tests read back the service's report and rejection lines, so the level is opened to Info
    // here; TearDown sets it to Warn.
    kit::setLogLevel(kit::LogLevel::Info);
  }
  void TearDown() override {
    // The service goes first, while the clock, run loop and home folder it worked with are still
    // in place.
    push_.reset();
    kit::setLogLevel(kit::LogLevel::Warn);
    // The sink captures this fixture, so it must be gone before the fixture is destroyed.
    kit::setLogSink(nullptr);
    Application::shared().reset();
    kit::RunLoop::main().reset();
    kit::setClock(nullptr);
    kit::AppFolders::setHome("");
  }
  // Moves the clock, runs what fell due and waits for the inbox's files to have been read and
  // their payloads delivered.
  void advance(double seconds) {
    // Time moves first, so that drain() finds the timers that fell due. Files are handled off the
    // main thread and handed back, hence the wait for pending handoffs, up to 10 real seconds.
    // advance(0) does the same without letting any timer become due by time. A failed assertion
    // ends this helper, not the test that called it.
    clock_->advance(seconds);
    kit::RunLoop::main().drain();
    ASSERT_TRUE(kit::RunLoop::main().runUntil([] { return kit::pendingMainHandoffs() == 0; }, 10));
  }
  std::string dropIntoInbox(const std::string& name, const std::string& bytes) {
    return inbox_.write(name, bytes);
  }

  kit::testing::TempDir home_;
  std::shared_ptr<kit::ManualClock> clock_;
  std::shared_ptr<RecordingDelegate> delegate_;
  // Built with the fixture but not started: each test calls start() itself, so it can fill the
  // inbox or queue a payload beforehand.
  std::unique_ptr<LocalPushService> push_ = std::make_unique<LocalPushService>();
  std::vector<std::string> logged_;

 private:
  struct Inbox {
    std::string write(const std::string& name, const std::string& bytes) const {
      std::string path = LocalPushService::inboxPath() + "/" + name;
      // Lets a test drop files before start() has been called.
      kit::FileManager::createDirectory(LocalPushService::inboxPath());
      // EXPECT, not ASSERT: a fatal assertion needs a function returning void, and this one
      // returns the path.
      EXPECT_TRUE(kit::FileManager::writeFileAtomically(path, std::string_view(bytes)));
      return path;
    }
  } inbox_;
};

TEST_F(LocalPushServiceTest, RegisteringDeliversOneMadeUpTokenAfterTheCall) {
  kit::NotificationCategory category{
      "category1",
      {{"action1_identifier", "Accept", kit::NotificationAction::ActivationMode::Foreground, false,
        false},
       {"action2_identifier", "Reject", kit::NotificationAction::ActivationMode::Background, true,
        true}}};
  push_->registerForRemoteNotifications({category});
  EXPECT_TRUE(delegate_->tokens.empty()) << "the token came inside the call";
  ASSERT_TRUE(kit::testing::mainQueueBarrier());
  push_->registerForRemoteNotifications({category});
  ASSERT_TRUE(kit::testing::mainQueueBarrier());

  // Each registration is answered, so two calls give two deliveries of the same 32 bytes.
  ASSERT_EQ(delegate_->tokens.size(), 2u);
  EXPECT_EQ(delegate_->tokens[0].size(), 32u);
  EXPECT_EQ(delegate_->tokens[0], delegate_->tokens[1]) << "one device, one token";
  EXPECT_EQ(push_->categories(), std::vector<kit::NotificationCategory>{category});
}

// Files dropped into the inbox after the start arrive with the first look, a second later, in
// name order, as notifications the user opened; other files stay; broken ones are dropped with
// a log line.
TEST_F(LocalPushServiceTest, InboxPayloadsArriveAsOpenedNotifications) {
  push_->start("", {});
  // Written before a.json, so that the order of arrival below can only come from the names.
  dropIntoInbox("b.json", R"({"skip_type":"2"})");
  dropIntoInbox("a.json", R"({"aps":{"category":2},"skip_type":"1"})");
  dropIntoInbox("broken.json", "{not json");
  dropIntoInbox("list.json", "[1,2]");
  std::string note = dropIntoInbox("note.txt", "{}");
  std::string hidden = dropIntoInbox(".partial.json", "{}");

  advance(0.5);
  EXPECT_TRUE(delegate_->payloads.empty());
  advance(0.5);

  ASSERT_EQ(delegate_->payloads.size(), 2u);
  EXPECT_EQ(delegate_->payloads[0]["aps"]["category"], 2);
  EXPECT_EQ(delegate_->payloads[1]["skip_type"], "2");
  EXPECT_EQ(
      delegate_->statesAtReceive,
      (std::vector<ApplicationState>{ApplicationState::Inactive, ApplicationState::Inactive}));
  // Each payload gets its own round of resigning, receiving and becoming active; two payloads are
  // not joined into one.
  EXPECT_EQ(delegate_->calls,
            (std::vector<std::string>{"willResignActive", "didReceive", "didBecomeActive",
                                      "willResignActive", "didReceive", "didBecomeActive"}));
  EXPECT_EQ(Application::shared().applicationState(), ApplicationState::Active);
  // Both the delivered files and the broken ones are gone; a name starting with a dot or not
  // ending in .json is left alone.
  EXPECT_EQ(kit::FileManager::contentsOfDirectory(LocalPushService::inboxPath()),
            (std::vector<std::string>{".partial.json", "note.txt"}));
  int rejected = 0;
  for (const auto& line : logged_) rejected += line.find("no JSON object") != std::string::npos;
  // broken.json does not parse, and list.json parses but holds an array instead of an object.
  EXPECT_EQ(rejected, 2);

  // Delivered once: the next checks find nothing.
  advance(2);
  EXPECT_EQ(delegate_->payloads.size(), 2u);
}

// The inbox is watched, not looked into every second: a file written there arrives at once,
// with no time passing, and nothing runs meanwhile. Looks stay at least a second apart; one that
// leaves files beyond its 64 asks for the next; something made there that is no file written (a
// folder) is removed a second later; an inbox removed is made and watched again.
TEST_F(LocalPushServiceTest, TheInboxIsWatchedAndLookedIntoAtMostOnceASecond) {
  push_->start("", {});
  advance(1);  // the first look
  EXPECT_EQ(kit::RunLoop::main().timerCount(), 0u) << "a timer runs while the inbox is quiet";
  // The last look is now long past, so the next file need not wait out the one-second gap.
  advance(30);

  dropIntoInbox("a.json", R"({"n":1})");
  advance(0);
  ASSERT_EQ(delegate_->payloads.size(), 1u) << "the file waited for a timer";
  dropIntoInbox("b.json", R"({"n":2})");
  // The look for a.json happened at this same clock time, so b.json is due only after 0.5 + 0.5
  // seconds.
  advance(0.5);
  EXPECT_EQ(delegate_->payloads.size(), 1u) << "two looks within a second";
  advance(0.5);
  ASSERT_EQ(delegate_->payloads.size(), 2u);

  advance(5);
  // Counting from 1000 keeps every number four digits long, so name order is also number order. An
  // empty object is a valid payload.
  for (int i = 0; i < 100; ++i) dropIntoInbox("flood-" + std::to_string(1000 + i) + ".json", "{}");
  advance(0);
  // The 2 payloads from before plus the 64 that one look takes; the remaining 36 come a second
  // later and make 102.
  EXPECT_EQ(delegate_->payloads.size(), 66u);
  advance(1);
  EXPECT_EQ(delegate_->payloads.size(), 102u);
  advance(5);
  EXPECT_EQ(kit::RunLoop::main().timerCount(), 0u);

  const std::string inbox = LocalPushService::inboxPath();
  ASSERT_TRUE(std::filesystem::create_directory(inbox + "/folder.json"));
  advance(0);
  advance(0.9);
  EXPECT_TRUE(std::filesystem::exists(inbox + "/folder.json"));
  advance(0.1);
  EXPECT_FALSE(std::filesystem::exists(inbox + "/folder.json"));

  advance(5);
  std::filesystem::remove_all(inbox);
  advance(1);
  // Checked before the next drop, because dropIntoInbox() would create the folder itself and hide
  // a missing one.
  EXPECT_TRUE(kit::FileManager::isDirectory(inbox)) << "the inbox was not made again";
  advance(5);
  dropIntoInbox("c.json", R"({"n":3})");
  // No time passes here, so the file can arrive only if the new folder is being watched, not
  // merely present.
  advance(0);
  ASSERT_EQ(delegate_->payloads.size(), 103u);
  EXPECT_EQ(delegate_->payloads.back()["n"], 3);
}

// Whatever another process puts into the inbox is removed without being read whole or waited
// on: a sparse file of gigabytes, a pipe without a writer, a device, links out of the inbox
// (their targets stay); a payload up to 64 kB still arrives.
TEST_F(LocalPushServiceTest, InboxFilesThatAreNoSmallPayloadAreRemovedUnread) {
  kit::testing::TempDir outside;
  const std::string target = outside.write("elsewhere.json", R"({"skip_type":"9"})");
  const std::string inbox = LocalPushService::inboxPath();
  std::string large = R"({"pad":")";
  const std::string tail = R"("})";
  // The wrapping text is 8 + 2 bytes, so 65526 letters make a file of exactly 65536 bytes; the
  // next one is a single byte longer.
  std::string fits = large + std::string(64 * 1024 - large.size() - tail.size(), 'x') + tail;
  std::string over = large + std::string(64 * 1024 + 1 - large.size() - tail.size(), 'x') + tail;
  dropIntoInbox("a-fits.json", fits);
  dropIntoInbox("b-over.json", over);
  {
    // The folder exists by now, made by the drops above. ftruncate() gives the file a length of 2
    // GiB without writing data; off_t comes first because 2 << 30 does not fit a 32-bit int.
    int fd = ::open((inbox + "/c-sparse.json").c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, off_t{2} << 30), 0);
    ::close(fd);
  }
  // A plain open for reading would block here until a writer came, and a hang would keep
  // z-last.json from arriving.
  ASSERT_EQ(::mkfifo((inbox + "/d-pipe.json").c_str(), 0600), 0);
  std::filesystem::create_symlink(target, inbox + "/e-link.json");
  std::filesystem::create_symlink("/dev/zero", inbox + "/f-device.json");
  std::filesystem::create_symlink(inbox + "/d-pipe.json", inbox + "/g-link-to-pipe.json");
  std::filesystem::create_directory(inbox + "/h-folder.json");
  // Last in name order: its arrival shows that none of the entries before it stopped the look.
  dropIntoInbox("z-last.json", R"({"skip_type":"1"})");

  push_->start("", {});
  advance(1);

  ASSERT_EQ(delegate_->payloads.size(), 2u);
  // The 10 bytes taken off are the JSON around the padding, so the payload arrived uncut.
  EXPECT_EQ(delegate_->payloads[0]["pad"].get<std::string>().size(), fits.size() - 10);
  EXPECT_EQ(delegate_->payloads[1]["skip_type"], "1");
  EXPECT_EQ(kit::FileManager::contentsOfDirectory(inbox), std::vector<std::string>{});
  EXPECT_EQ(kit::FileManager::readText(target), R"({"skip_type":"9"})") << "a link's target stays";
}

TEST_F(LocalPushServiceTest, NothingIsWatchedBeforeStartOrAfterTheServiceIsGone) {
  // Stays in the folder untouched until start(), and is then delivered by the first look.
  dropIntoInbox("early.json", R"({"n":1})");
  advance(3);
  EXPECT_TRUE(delegate_->payloads.empty());

  push_->start("", {});
  advance(1);
  ASSERT_EQ(delegate_->payloads.size(), 1u);

  // Destroying the service ends the watch, so late.json is never picked up although the clock
  // moves on.
  push_.reset();
  dropIntoInbox("late.json", R"({"n":2})");
  advance(3);
  EXPECT_EQ(delegate_->payloads.size(), 1u);
}

TEST_F(LocalPushServiceTest, ALaunchPayloadFileArrivesOnceAfterStart) {
  kit::testing::TempDir files;
  // Queued through a static call before start(), so the payload belongs to no particular service
  // object.
  LocalPushService::queueLaunchPayloadFile(files.write("push.json", R"({"skip_type":"8"})"));
  push_->start("", {});
  EXPECT_TRUE(delegate_->payloads.empty()) << "delivered inside start()";
  // The clock does not move in this test: the payload needs only a turn of the main queue, not the
  // inbox's first look.
  ASSERT_TRUE(kit::testing::mainQueueBarrier());
  ASSERT_EQ(delegate_->payloads.size(), 1u);
  EXPECT_EQ(delegate_->payloads[0]["skip_type"], "8");
  EXPECT_EQ(delegate_->statesAtReceive[0], ApplicationState::Inactive);
  EXPECT_TRUE(kit::FileManager::fileExists(files / "push.json")) << "the user's file stays";

  // A second service in the same process finds nothing queued, because the first start() used the
  // payload up.
  LocalPushService again;
  again.start("", {});
  ASSERT_TRUE(kit::testing::mainQueueBarrier());
  EXPECT_EQ(delegate_->payloads.size(), 1u);
}

// The reports are logged, the key and the token never.
TEST_F(LocalPushServiceTest, ReportsAreLoggedWithoutSecrets) {
  push_->start("secret-app-key", {});
  // These four bytes spell "deadbeef" in hex, which is why the log is searched for "dead" in both
  // cases below; only their number may appear.
  push_->registerDeviceToken({0xde, 0xad, 0xbe, 0xef});
  push_->setAutoAlert(false);
  push_->didReceiveRemoteNotification(kit::json{{"skip_type", "1"}});
  push_->sendClickReport(kit::json{{"skip_type", "1"}});
  // Joined so that one search covers every line and a failure prints the whole log.
  std::string all;
  for (const auto& line : logged_) all += line + "\n";
  EXPECT_NE(all.find("click report"), std::string::npos) << all;
  EXPECT_NE(all.find("device token of 4 bytes"), std::string::npos) << all;
  EXPECT_EQ(all.find("secret-app-key"), std::string::npos);
  EXPECT_EQ(all.find("dead"), std::string::npos);
  EXPECT_EQ(all.find("DEAD"), std::string::npos);
}

}  // namespace
