// The media back end: the queue of URLs with start positions, its statuses and delegate
// reports through a whole queue, failures, pausing, seeking, the output's recovery and release.

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "PlayerTestSupport.h"
#include "kit/core/Dispatch.h"
#include "kit/media/VideoOutput.h"
#include "kit/testing/HangGuard.h"
#include "kit/testing/ProcessThreads.h"
#include "kit/testing/ScriptedHttpServer.h"
#include "vr/player/AVPlayerItem+PlayerSafe.h"
#include "vr/player/DeviceTool.h"

namespace vrplayertest {
namespace {

using kit::MediaTime;

// Records every report of the back end, with its status at the time.
class RecordingDelegate : public PlayerManagerDelegate {
 public:
  explicit RecordingDelegate(std::shared_ptr<EventLog> log) : log_(std::move(log)) {}
  void playerManagerWillPlayNextVideo(PlayerManager&) override { log_->add("next"); }
  void playerManagerLoadingVideo(PlayerManager&) override { log_->add("loading"); }
  void playerManagerReadyToPlay(PlayerManager&) override { log_->add("ready"); }
  // Just the code goes into the record, as in "failed 7", so tests can match the "failed " prefix
  // without knowing the code or its text.
  void playerManager(PlayerManager&, const kit::Error& error) override {
    log_->add("failed " + std::to_string(error.code));
  }
  // An end without an error is recorded as the bare word "end", one with an error as "end" and its
  // code, so the two cannot be mistaken for each other in an expected list.
  void playerManagerPlayEnd(PlayerManager&, const std::optional<kit::Error>& error) override {
    log_->add(error ? "end " + std::to_string(error->code) : "end");
  }

 private:
  std::shared_ptr<EventLog> log_;
};

// Holds the first readiness report where it is told (the media report thread) until let go.
class HoldingDelegate : public RecordingDelegate {
 public:
  using RecordingDelegate::RecordingDelegate;
  // Blocks the calling thread on the first call and records after that, so "ready" enters the log
  // once letGo() was called. Later calls find held_ set and pass straight through to the base
  // class.
  void playerManagerReadyToPlay(PlayerManager& manager) override {
    {
      std::unique_lock lock(mutex_);
      if (!held_) {
        held_ = true;
        changed_.notify_all();
        // Waiting gives the mutex up, which lets waitUntilHeld() and letGo() take it meanwhile.
        // The predicate also covers a letGo() that came first: let_ is already true and nothing
        // blocks.
        changed_.wait(lock, [&] { return let_; });
      }
    }
    // Reached after the block above has dropped the lock, so the log is written without holding
    // mutex_.
    RecordingDelegate::playerManagerReadyToPlay(manager);
  }
  bool waitUntilHeld() {
    std::unique_lock lock(mutex_);
    // The ten-second limit turns a report that does not come into a false result instead of a
    // hang.
    return changed_.wait_for(lock, std::chrono::seconds(10), [&] { return held_; });
  }
  // May be called more than once, since let_ just stays true; the release test does so by hand and
  // again from its guard.
  void letGo() {
    std::lock_guard lock(mutex_);
    let_ = true;
    changed_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  // Both are guarded by mutex_ and go from false to true once, so one object can hold a single
  // report.
  bool held_ = false, let_ = false;
};

// Joins the shared back end to a log for each test. The delegate and the status observer write
// into the same log_, so a test can check the order between reports and status changes. The back
// end outlives the test; the base class releases it and removes the delegate and observers in
// TearDown.
class PlayerManagerTest : public MediaClockTest {
 protected:
  void SetUp() override {
    // Comes first because it installs the manual clock and the engine's log sink before the back
    // end is touched.
    MediaClockTest::SetUp();
    manager_ = PlayerManager::shareManager();
    delegate_ = std::make_shared<RecordingDelegate>(log_);
    manager_->setDelegate(delegate_);
    // The observer takes its own shared_ptr to the log, so a late status change cannot write to a
    // dead one. The new value must hold a uint32_t exactly, as any_cast throws for any other type.
    manager_->addObserver(
        PlayerManager::kPlayerStatusKey,
        [log = log_](const void*, const std::string&, const kit::PropertyChange& change) {
          log->add("status " + std::to_string(std::any_cast<uint32_t>(change.newValue)));
        });
  }
  // Plays until the queue reports its end (or `seconds` of clock time passed).
  bool playToTheEnd(double seconds) {
    // Both ways a queue can finish stop the playing: its last item played out or its last item
    // failed. Callers that care which one it was have to check the status or the log.
    return playUntil(
        [&] {
          return manager_->playerStatus() == PlayerManager::kStatusEnded ||
                 manager_->playerStatus() == PlayerManager::kStatusFailedLast;
        },
        seconds);
  }

  std::shared_ptr<PlayerManager> manager_;
  // Made by the initialiser, before SetUp runs, because the delegate and the observer both need it
  // there.
  std::shared_ptr<EventLog> log_ = std::make_shared<EventLog>();
  std::shared_ptr<RecordingDelegate> delegate_;
};

TEST_F(PlayerManagerTest, AQueuePlaysItemAfterItemAndReportsItsEnd) {
  const std::string red = Clips::shared().solid("red", 255, 0, 0),
                    blue = Clips::shared().solid("blue", 0, 0, 255);
  EXPECT_EQ(manager_->indexOfCurrentPlay(), -1) << "nothing queued yet";
  ASSERT_TRUE(
      manager_->addVideosWithUrlStrs({red, blue}, {MediaTime::zero(), MediaTime::invalid()}));
  // The first URL becomes the current item at once, so of the two queued one is left pending.
  EXPECT_EQ(manager_->residueItems(), 1u);
  EXPECT_EQ(manager_->indexOfCurrentPlay(), 0);
  EXPECT_EQ(manager_->indexOfNextPlay(), 1);
  EXPECT_TRUE(manager_->canPlayNext());
  EXPECT_TRUE(manager_->isPlaying());
  ASSERT_NE(manager_->currentVideoOutput(), nullptr);
  EXPECT_EQ(manager_->currentVideoOutput()->item(), manager_->currentPlayerItem());

  // The red clip lasts 1 second, so 2 seconds of clock time leave a margin of one clip length
  // before this counts as a failure.
  ASSERT_TRUE(playUntil([&] { return manager_->indexOfCurrentPlay() == 1; }, 2.0));
  EXPECT_EQ(manager_->residueItems(), 0u);
  EXPECT_EQ(manager_->indexOfNextPlay(), 1) << "the last index when nothing is pending";
  EXPECT_EQ(manager_->currentVideoOutput()->item(), manager_->currentPlayerItem())
      << "the output moved along";
  // The blue clip needs another second. Both endings satisfy this call; the "status 4" at the end
  // of the expected list is what rules out a failed one.
  ASSERT_TRUE(playToTheEnd(2.0));
  // Ready twice per item: once for its status, once when it can keep up.
  EXPECT_EQ(log_->snapshot(),
            (std::vector<std::string>{"ready", "status 2", "ready", "next", "status 1", "ready",
                                      "status 2", "ready", "end", "status 4"}));
  EXPECT_FALSE(manager_->isPlaying()) << "the player pauses at the end of its last item";
  // The record keeps URLs that have been played, unlike the count of pending items, which is 0 by
  // now.
  EXPECT_EQ(manager_->recordUrls(), (std::vector<std::string>{red, blue}));
}

TEST_F(PlayerManagerTest, StartPositionsApplyToTheirOwnURLs) {
  const std::string clip = Clips::shared().numbered();
  ASSERT_TRUE(manager_->addVideosWithUrlStrs(
      {clip, clip}, {MediaTime::withSeconds(1.5), MediaTime::withSeconds(0.5)}));
  // The clock stands still while waiting, so the time read next is the start position itself and
  // not a position played on from it.
  ASSERT_TRUE(waitFor([&] { return manager_->playerStatus() == PlayerManager::kStatusReady; }));
  EXPECT_NEAR(manager_->playerCurrentTime().seconds(), 1.5, 0.01);
  EXPECT_NEAR(manager_->playerItemDuration().seconds(), 2.0, 0.05);
  EXPECT_EQ(manager_->indexOfNextPlay(), 0) << "the same URL twice: its first place in the record";
  // The clip lasts 2 seconds and starts at 1.5, so half a second of play reaches the second item.
  // Had the start position been ignored, the 1-second limit would run out first.
  ASSERT_TRUE(playUntil([&] { return manager_->indexOfCurrentPlay() == 1; }, 1.0));
  ASSERT_TRUE(waitFor([&] { return manager_->playerStatus() == PlayerManager::kStatusReady; }));
  EXPECT_NEAR(manager_->playerCurrentTime().seconds(), 0.5, 0.01);
  ASSERT_TRUE(playToTheEnd(2.0));
  // From 0.5 the second item has 1.5 seconds to play. The bound checks that its time stops near
  // the clip's 2 seconds rather than following the clock further.
  EXPECT_LT(manager_->playerCurrentTime().seconds(), 2.1);
}

TEST_F(PlayerManagerTest, ItemsThatFailGiveWayToTheNextURL) {
  const std::string good = Clips::shared().solid("green", 0, 255, 0);
  // Three kinds of failure: a file whose content is no video, a string that is no URL, and a path
  // with no file. Adding succeeds for each of them; the failure arrives later through the
  // delegate.
  for (const std::string& broken : {Clips::shared().corrupt(), std::string("not a url at all"),
                                    std::string("file:///no/such/file.mp4")}) {
    SCOPED_TRACE(broken);
    log_->clear();
    ASSERT_TRUE(
        manager_->addVideosWithUrlStrs({broken, good}, {MediaTime::zero(), MediaTime::zero()}));
    ASSERT_TRUE(playToTheEnd(2.0));
    const auto events = log_->snapshot();
    // Guards the access to events[0] and the range from begin() + 1 below, which would be
    // undefined on an empty record.
    ASSERT_GE(events.size(), 3u);
    // rfind with position 0 can match at the start alone, so this tests for a prefix. The code
    // behind it is left open, which lets one check serve the three kinds of failure.
    EXPECT_EQ(events[0].rfind("failed ", 0), 0u) << events[0];
    // After the failure the sequence is that of a healthy item: the failed status, the move to the
    // next URL, then readiness and the end.
    EXPECT_EQ(std::vector<std::string>(events.begin() + 1, events.end()),
              (std::vector<std::string>{"status 6", "next", "status 1", "ready", "status 2",
                                        "ready", "end", "status 4"}));
    // Empties the queue and the record for the next round. The status change this causes is wiped
    // by the clear() that follows, here or after the loop.
    manager_->releasePlayer();
  }
  // The last item failing ends the queue with its error.
  log_->clear();
  ASSERT_TRUE(manager_->addVideoWithUrlString(Clips::shared().corrupt(), MediaTime::zero()));
  ASSERT_TRUE(
      waitFor([&] { return manager_->playerStatus() == PlayerManager::kStatusFailedLast; }));
  // With nothing left to move to, the error comes in the end report instead of a "failed" one, and
  // ahead of the status change.
  EXPECT_EQ(log_->snapshot().at(0), "end " + std::to_string(kit::kMediaErrorCannotOpen));
}

TEST_F(PlayerManagerTest, AnEmptyQueueEndsWithAnErrorInsteadOfWaiting) {
  // A missing URL and an empty list are both refused, and neither creates a player.
  EXPECT_FALSE(manager_->addVideoWithUrlString(std::nullopt, MediaTime::zero()));
  EXPECT_EQ(manager_->playerInstance(), nullptr);
  EXPECT_FALSE(manager_->addVideosWithUrlStrs({}, {}));
  EXPECT_EQ(manager_->playerInstance(), nullptr);
  kit::RunLoop::main().drain();
  // The two refused calls together leave a single end report and a single status change.
  EXPECT_EQ(log_->snapshot(), (std::vector<std::string>{"end -1000", "status 5"}));
}

TEST_F(PlayerManagerTest, PausingHoldsBackReadinessUntilResume) {
  ASSERT_TRUE(manager_->addVideoWithUrlString(Clips::shared().numbered(), MediaTime::zero()));
  // Pausing straight after adding, before the main run loop has been drained, puts the pause ahead
  // of the item's readiness.
  manager_->pause();
  EXPECT_TRUE(manager_->userPaused());
  EXPECT_FALSE(manager_->isPlaying());
  ASSERT_TRUE(waitFor([&] { return manager_->currentPlayerItem()->isPlaybackLikelyToKeepUp(); }));
  // Moves the clock by 30 steps of 1/60 second. A player that ran in spite of the pause would show
  // 0.5 here.
  advance(0.5);
  EXPECT_EQ(manager_->playerCurrentTime().seconds(), 0.0);
  EXPECT_EQ(statuses(log_->snapshot()), std::vector<int>{})
      << "no ready status while paused by the user";

  manager_->resume();
  EXPECT_FALSE(manager_->userPaused());
  EXPECT_TRUE(manager_->isPlaying());
  // Compares the whole log, so it also proves that no delegate report slipped out during the
  // pause. No draining happens after resume(), so the held-back readiness must be told within that
  // call, and once rather than the two times of an unpaused start.
  EXPECT_EQ(log_->snapshot(), (std::vector<std::string>{"ready", "status 2"}));
  ASSERT_TRUE(playUntil([&] { return manager_->playerCurrentTime().seconds() >= 0.5; }, 1.0));

  // Adding to the queue plays on, also after a pause by the user.
  manager_->pause();
  EXPECT_TRUE(manager_->addVideoWithUrlString(Clips::shared().numbered(), MediaTime::zero()));
  EXPECT_TRUE(manager_->isPlaying());
  // The first clip is about 0.5 seconds into its 2, so the added one has to wait its turn.
  EXPECT_EQ(manager_->residueItems(), 1u);
}

TEST_F(PlayerManagerTest, SeekingStaysInsideAReadyItem) {
  // The clip comes from a server that holds its bytes back until the first seek was asked: the
  // item cannot be ready for it.
  std::ifstream in(Clips::shared().numbered().substr(7), std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  kit::testing::ScriptedHttpServer server;
  auto gate = std::make_shared<kit::testing::ReplyGate>();
  kit::testing::ScriptedReply held =
      kit::testing::ScriptedReply::text(200, bytes.str(), "video/mp4");
  // Stalling with a partial body of 0 and a gate sends none of the clip until the gate opens,
  // which keeps the item from becoming ready on a fast machine.
  held.action = kit::testing::ScriptedReply::Action::Stall;
  held.partialBody = 0;
  held.gate = gate;
  // The queued reply answers the first request and the served file the later ones, so opening the
  // gate once is enough.
  server.enqueue("GET", "/clip.mp4", held);
  server.serveFile("/clip.mp4", bytes.str(), true, "video/mp4");  // the reads after it
  ASSERT_TRUE(manager_->addVideoWithUrlString(server.url("clip.mp4"), MediaTime::zero()));
  // Once the request has arrived the item is known to be loading, and the seek below falls into
  // that phase.
  ASSERT_TRUE(server.waitForRequests(1));
  ASSERT_NE(manager_->currentPlayerItem()->status(), kit::MediaPlayerItem::Status::ReadyToPlay);
  manager_->seekTo(MediaTime::withSeconds(1.0));
  gate->open();
  ASSERT_TRUE(waitFor([&] { return manager_->playerStatus() == PlayerManager::kStatusReady; }));
  EXPECT_EQ(manager_->playerCurrentTime().seconds(), 0.0) << "not ready when asked: ignored";
  // The clip lasts 2 seconds, so 2.0 tests that the end itself is already outside the range, 7.0
  // lies beyond it, and the last is no time at all.
  for (const MediaTime& ignored :
       {MediaTime::withSeconds(2.0), MediaTime::withSeconds(7.0), MediaTime::invalid()}) {
    manager_->seekTo(ignored);
    EXPECT_EQ(manager_->playerCurrentTime().seconds(), 0.0) << ignored.description();
  }
  // A position inside the clip still works after the ignored ones, so the zeros above do not come
  // from seeking being broken altogether.
  manager_->seekTo(MediaTime::withSeconds(1.25));
  EXPECT_NEAR(manager_->playerCurrentTime().seconds(), 1.25, 0.001);
}

TEST_F(PlayerManagerTest, TheOutputIsMadeAgainWhenItHasNothingNew) {
  ASSERT_TRUE(manager_->addVideoWithUrlString(Clips::shared().numbered(), MediaTime::zero()));
  ASSERT_TRUE(waitFor([&] { return manager_->playerStatus() == PlayerManager::kStatusReady; }));
  // Keeping this reference holds the old output alive, so a new one cannot reuse its address and
  // compare equal, and its item can still be read after the exchange.
  auto first = manager_->currentVideoOutput();
  // A frame that nobody took yet: the output stays.
  ASSERT_TRUE(
      waitFor([&] { return first->hasNewPixelBufferForItemTime(manager_->playerCurrentTime()); }));
  // Calls the output's callback by hand, so the test decides whether a frame is waiting at that
  // moment.
  manager_->outputMediaDataWillChange(*first);
  EXPECT_EQ(manager_->currentVideoOutput(), first);
  // Taken: the output has nothing new for now and is made again, attached to the item.
  ASSERT_NE(first->copyPixelBufferForItemTime(manager_->playerCurrentTime()), nullptr);
  // The clock has not moved since the frame was taken, so the old output has no newer frame for
  // this time.
  manager_->outputMediaDataWillChange(*first);
  auto second = manager_->currentVideoOutput();
  EXPECT_NE(second, first);
  EXPECT_EQ(second->item(), manager_->currentPlayerItem());
  // The old output must be let go by the item, while the new one offers the frame for the same
  // time again.
  EXPECT_EQ(first->item(), nullptr);
  EXPECT_TRUE(second->hasNewPixelBufferForItemTime(manager_->playerCurrentTime()));

  // The watchdog's reset makes a new output only while playing.
  manager_->pause();
  manager_->resetVideoOutput();
  EXPECT_EQ(manager_->currentVideoOutput(), second);
  manager_->resume();
  manager_->resetVideoOutput();
  EXPECT_NE(manager_->currentVideoOutput(), second);
}

TEST_F(PlayerManagerTest, LoadedTimeAndPeriodicTimeReachTheirCallbacks) {
  std::vector<double> loaded, ticks;
  manager_->playerLoadedTimeCallBackInQueue(nullptr, [&](MediaTime t) {
    EXPECT_TRUE(kit::isMainThread());
    loaded.push_back(t.seconds());
  });
  // An interval of 1/30 second. Without a player there is nothing to observe, so this registration
  // leaves no observer behind and has to be repeated below.
  manager_->addPeriodicTimeObserverForInterval(MediaTime::make(1, 30), nullptr,
                                               [&](MediaTime t) { ticks.push_back(t.seconds()); });
  EXPECT_FALSE(manager_->hasPeriodicTimeObserver()) << "no player yet";
  ASSERT_TRUE(manager_->addVideoWithUrlString(Clips::shared().numbered(), MediaTime::zero()));
  manager_->playerLoadedTimeCallBackInQueue(nullptr,
                                            [&](MediaTime t) { loaded.push_back(t.seconds()); });
  manager_->addPeriodicTimeObserverForInterval(MediaTime::make(1, 30), nullptr,
                                               [&](MediaTime t) { ticks.push_back(t.seconds()); });
  EXPECT_TRUE(manager_->hasPeriodicTimeObserver());
  // Loading goes on while the clock stands, so nearly the whole 2-second clip can be reported
  // before playback moves.
  ASSERT_TRUE(waitFor([&] { return !loaded.empty() && loaded.back() > 1.9; }));
  ASSERT_TRUE(playUntil([&] { return manager_->playerCurrentTime().seconds() >= 0.5; }, 1.0));
  // Half a second at 30 ticks per second gives 15, and the tolerance allows for ticks at the
  // edges. A second observer ticking along would give about 30.
  EXPECT_NEAR(double(ticks.size()), 15, 2);
  manager_->removePeriodicTimeObserver();
  EXPECT_FALSE(manager_->hasPeriodicTimeObserver());
  const size_t before = ticks.size();
  // 0.3 seconds would bring about 9 more ticks if the observer were still attached.
  advance(0.3);
  EXPECT_EQ(ticks.size(), before);
}

TEST_F(PlayerManagerTest, ReleaseStopsEverythingAndLaterReportsDoNothing) {
  // Two items, so that the release has a pending one to drop as well as the current one.
  ASSERT_TRUE(
      manager_->addVideosWithUrlStrs({Clips::shared().numbered(), Clips::shared().numbered()},
                                     {MediaTime::zero(), MediaTime::zero()}));
  ASSERT_TRUE(waitFor([&] { return manager_->playerStatus() == PlayerManager::kStatusReady; }));
  // Held so that the item outlives the release: its observers are counted and its notification is
  // posted afterwards.
  auto item = manager_->currentPlayerItem();
  manager_->addPeriodicTimeObserverForInterval(MediaTime::make(1, 30), nullptr, [](MediaTime) {});
  manager_->releasePlayer();
  EXPECT_EQ(manager_->playerInstance(), nullptr);
  EXPECT_EQ(manager_->currentPlayerItem(), nullptr);
  EXPECT_EQ(manager_->currentVideoOutput(), nullptr);
  EXPECT_EQ(manager_->residueItems(), 0u);
  EXPECT_TRUE(manager_->recordUrls().empty());
  EXPECT_EQ(manager_->playerStatus(), PlayerManager::kStatusUnknown);
  EXPECT_EQ(AVPlayerItem_PlayerSafe::allObserverBlocks(*item)->count(), 0u)
      << "the item's observers went first";

  // Removes the release's own status change, so that whatever is found below came later.
  log_->clear();
  kit::NotificationCenter::defaultCenter().post(kit::kPlayerItemDidPlayToEndTimeNotification,
                                                item.get());
  // Hands the same notification to the handler directly, which tests the handler itself even if
  // the release has already unsubscribed it from the centre.
  manager_->playerNotify(
      kit::Notification{kit::kPlayerItemDidPlayToEndTimeNotification, item.get(), {}});
  // Reports may be queued on the main run loop, so it is emptied before the log is expected to be
  // empty.
  kit::RunLoop::main().drain();
  EXPECT_TRUE(log_->snapshot().empty())
      << "nothing after release: " << ::testing::PrintToString(log_->snapshot());

  // A new queue starts from scratch.
  ASSERT_TRUE(manager_->addVideoWithUrlString(Clips::shared().numbered(), MediaTime::zero()));
  EXPECT_EQ(manager_->indexOfCurrentPlay(), 0);
}

TEST_F(PlayerManagerTest, AReportUnderWayIsToldWholeBeforeTheReleaseGoesOn) {
  auto holding = std::make_shared<HoldingDelegate>(log_);
  manager_->setDelegate(holding);
  // An ASSERT that fails returns from the test at once. The destructor then still frees the held
  // report thread, which TearDown waits for and would otherwise hang on.
  struct LetGoAtTheEnd {
    HoldingDelegate& holding;
    ~LetGoAtTheEnd() { holding.letGo(); }
  } letGoAtTheEnd{*holding};
  ASSERT_TRUE(manager_->addVideoWithUrlString(Clips::shared().numbered(), MediaTime::zero()));
  // The main run loop is not drained here, so the report has to arrive on another thread while
  // this one waits.
  ASSERT_TRUE(holding->waitUntilHeld()) << "the item reports its readiness";

  // The release comes while the report is under way: it waits for the report (on the report
  // thread the delegate holds), or, were it not to, it would end before the report's status.
  std::atomic<pid_t> releaser{0};
  std::atomic<bool> released{false};
  std::thread release([&] {
    // Published first, so the loop below can ask whether this very thread has gone to sleep in the
    // release.
    releaser = gettid();
    manager_->releasePlayer();
    released = true;
  });
  // Uses the real steady clock, because the media clock of these tests moves by hand alone.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  // Ends when the release has returned, when its thread sleeps on a lock, or at the deadline. A
  // releaser of 0 means the thread has not started yet and must not be looked up.
  while (!released && !(releaser != 0 && kit::testing::threadWaitsOnFutex(releaser)) &&
         std::chrono::steady_clock::now() < deadline)
    std::this_thread::yield();
  // Must come before join(): a release that waits for the held report could not finish, and the
  // two threads would wait for each other.
  holding->letGo();
  release.join();

  const auto events = log_->snapshot();
  ASSERT_FALSE(events.empty());
  // Had the release overtaken the report, the report's "status 2" would stand after the "status
  // 0".
  EXPECT_EQ(events.back(), "status 0")
      << "the release's status comes last: " << ::testing::PrintToString(events);
  EXPECT_EQ(manager_->playerStatus(), PlayerManager::kStatusUnknown);
}

TEST_F(PlayerManagerTest, APauseEndsWithItsQueue) {
  ASSERT_TRUE(manager_->addVideoWithUrlString(Clips::shared().numbered(), MediaTime::zero()));
  manager_->pause();
  manager_->releasePlayer();
  EXPECT_FALSE(manager_->userPaused());
  log_->clear();
  ASSERT_TRUE(manager_->addVideoWithUrlString(Clips::shared().numbered(), MediaTime::zero()));
  // A pause carried over from the released queue would hold readiness back, and this wait would
  // run into its timeout.
  EXPECT_TRUE(waitFor([&] { return manager_->playerStatus() == PlayerManager::kStatusReady; }))
      << "the next queue reports its readiness";
}

TEST_F(PlayerManagerTest, ReleasingDuringPlaybackWithTheNetworkGoneDoesNotWaitForIt) {
  kit::testing::ScriptedHttpServer server;
  std::ifstream in(Clips::shared().numbered().substr(7), std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  kit::testing::ScriptedReply reply =
      kit::testing::ScriptedReply::text(200, bytes.str(), "video/mp4");
  // Each request gets the first 2000 bytes and then nothing. There is no gate here; stopping the
  // server is what ends the stall.
  reply.action = kit::testing::ScriptedReply::Action::Stall;
  reply.partialBody = 2000;
  server.setDefault("GET", "/clip.mp4", reply);
  ASSERT_TRUE(manager_->addVideoWithUrlString(server.url("clip.mp4"), MediaTime::zero()));
  // Makes sure the player is already talking to the server when the release comes, otherwise there
  // would be no network read to be stuck in.
  ASSERT_TRUE(server.waitForRequests(1));
  // The server holds the rest back for as long as it runs: the release returns without it.
  EXPECT_TRUE(kit::testing::returnsWhileHeldBack([&] { manager_->releasePlayer(); },
                                                 [&] { server.stop(); }));
  EXPECT_EQ(manager_->playerInstance(), nullptr);
}

// A 3-second clip in 0.5-second HLS segments whose fifth is held back. Played until it runs
// dry, the item reports loading once and, when the rest came, ready again. Played only until
// it is less than kKeepUpAhead ahead of the clock (no longer likely to keep up, yet not dry),
// the rest coming tells nothing new: readiness is told once until the item runs dry.
TEST_F(PlayerManagerTest, RunningDryReportsLoadingOnceAndKeepingUpAfterItReady) {
  kit::testing::ClipSpec spec;
  spec.seconds = 3.0;
  // Half-second segments cut the 3 seconds into six. The fifth, seg4.ts, covers 2.0 to 2.5
  // seconds, so playback has 2 seconds of media before it meets the gap.
  const std::string dir =
      Clips::shared().hls("hls", Clips::shared().make("numbered-3s", spec).substr(7), 0.5);
  struct Case {
    const char* name;
    bool runDry;  // else: only fall behind
    // Readiness is told twice at the start, for the item's status and for keeping up. Running dry
    // adds one "loading" and, after the refill, a third "ready".
    size_t loadings, readies;
    std::vector<int> statuses;
  };
  // In status numbers, running dry is ready, buffering, ready again and ended (2, 3, 2, 4), while
  // falling behind leaves just ready and ended (2, 4).
  for (const Case& c : {Case{"run dry", true, 1, 3, {2, 3, 2, 4}},
                        Case{"fallen behind", false, 0, 2, {2, 4}}}) {
    SCOPED_TRACE(c.name);
    log_->clear();
    kit::testing::ScriptedHttpServer server;
    // A fresh server and gate for each case, since the gate of the round before has already been
    // opened.
    auto gate = std::make_shared<kit::testing::ReplyGate>();
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
      std::ifstream in(entry.path(), std::ios::binary);
      std::stringstream bytes;
      bytes << in.rdbuf();
      const std::string name = entry.path().filename().string();
      if (name == "seg4.ts") {
        auto reply = kit::testing::ScriptedReply::text(200, bytes.str(), "video/mp2t");
        reply.action = kit::testing::ScriptedReply::Action::Stall;
        reply.partialBody = 0;
        reply.gate = gate;
        // A default reply holds back repeated requests for this segment too, where a queued one
        // would answer just the first.
        server.setDefault("GET", "/" + name, reply);
      } else {
        server.serveFile("/" + name, bytes.str());
      }
    }
    ASSERT_TRUE(manager_->addVideoWithUrlString(server.url("index.m3u8"), MediaTime::zero()));
    ASSERT_TRUE(waitFor([&] { return manager_->playerStatus() == PlayerManager::kStatusReady; }));
    auto item = manager_->playerInstance()->currentItem();
    ASSERT_TRUE(item);
    if (c.runDry) {
      // Media ends at 2.0 seconds, so a limit of 2.5 leaves half a second for the status to
      // change.
      ASSERT_TRUE(playUntil(
          [&] { return manager_->playerStatus() == PlayerManager::kStatusBuffering; }, 2.5));
    } else {
      // The four segments that came are read (but for the last frames, which the demuxer keeps
      // until the next segment starts), then the clock moves until they are less than
      // kKeepUpAhead ahead of it.
      ASSERT_TRUE(waitFor([&] {
        const auto loaded = item->loadedTimeRanges();
        return !loaded.empty() && loaded.back().end().seconds() >= 2.0 - 0.1;
      }));
      // The condition is checked before each step of 1/60 second, so the clock stops soon after
      // the item falls behind and well before the buffer is empty, which the next line confirms.
      ASSERT_TRUE(playUntil([&] { return !item->isPlaybackLikelyToKeepUp(); }, 1.5));
      EXPECT_FALSE(item->isPlaybackBufferEmpty());
    }
    gate->open();
    ASSERT_TRUE(waitFor([&] { return item->isPlaybackLikelyToKeepUp(); }));
    // The rest of the clip is served at once; played on only once it is all loaded, so that a
    // busy machine cannot make it run dry (again).
    ASSERT_TRUE(waitFor([&] {
      const auto loaded = item->loadedTimeRanges();
      return !loaded.empty() && loaded.back().end().seconds() >= item->duration().seconds() - 0.05;
    }));
    ASSERT_TRUE(playToTheEnd(3.0));
    EXPECT_EQ(log_->count("loading"), c.loadings) << "a refilled buffer is no loading";
    EXPECT_EQ(log_->count("ready"), c.readies);
    EXPECT_EQ(statuses(log_->snapshot()), c.statuses);
    // Comes after the checks because it adds a status of its own, and before the server of this
    // round is destroyed.
    manager_->releasePlayer();
  }
}

TEST_F(PlayerManagerTest, AnErrorLogEntryDoesNotFailAnItemThatKeepsPlaying) {
  std::ifstream in(Clips::shared().numbered().substr(7), std::ios::binary);
  std::stringstream stream;
  stream << in.rdbuf();
  std::string bytes = stream.str();
  // Overwrites 96 bytes at each of three places; in a file of 100,000 bytes these would be offsets
  // 30,000, 45,000 and 60,000. The length stays the same, so the positions stored in the file
  // still fit and the damage is met in decoding, not in opening.
  for (double at : {0.3, 0.45, 0.6})
    bytes.replace(size_t(bytes.size() * at), 96, std::string(96, '\xFF'));
  const std::string url = "file://" + Clips::shared().dir().write("damaged.mp4", bytes);
  ASSERT_TRUE(manager_->addVideosWithUrlStrs({url, Clips::shared().numbered()},
                                             {MediaTime::zero(), MediaTime::zero()}));
  // With the media fully loaded the clock cannot outrun it, so no buffering status can get into
  // the list compared at the end.
  ASSERT_TRUE(waitForLoaded());
  ASSERT_TRUE(playUntil([&] { return manager_->playerCurrentTime().seconds() >= 1.5; }, 2.0));
  // The decoder catches up with the clock and runs into the damage.
  EXPECT_TRUE(waitFor([&] {
    // The entry is looked for in the engine's own log, which the base fixture fills through the
    // log sink; the delegate's log must show nothing of it.
    for (const auto& line : engineLog_->snapshot())
      if (line.find("AVPlayerItemNewErrorLogEntryNotification") != std::string::npos) return true;
    return false;
  })) << "the damage was noticed";
  // About half a second of the damaged clip is left, so reaching index 1 within 1 second shows it
  // was played to its end and not stuck.
  ASSERT_TRUE(playUntil([&] { return manager_->indexOfCurrentPlay() == 1; }, 1.0));
  ASSERT_TRUE(waitFor([&] { return manager_->playerStatus() == PlayerManager::kStatusReady; }));
  for (const auto& e : log_->snapshot()) EXPECT_EQ(e.rfind("failed", 0), std::string::npos) << e;
  // Ready, moving on, ready: the status 6 of a failed item is absent.
  EXPECT_EQ(statuses(log_->snapshot()), (std::vector<int>{2, 1, 2}));
}

TEST_F(PlayerManagerTest, StatusObserversMayCallBackIn) {
  // Reads the back end from inside its own notification, which would deadlock if the setter still
  // held a lock these getters need. It also has to see the new value already. The raw pointer
  // keeps the back end from owning itself through its observer.
  manager_->addObserver(PlayerManager::kPlayerStatusKey,
                        [m = manager_.get(), log = log_](const void*, const std::string&,
                                                         const kit::PropertyChange&) {
                          log->add("observer sees " + std::to_string(m->playerStatus()) + " with " +
                                   std::to_string(m->residueItems()));
                        });
  manager_->setPlayerStatus(PlayerManager::kStatusBuffering);
  // Setting the same status again must notify nobody, so the log holds one entry from each of the
  // two observers.
  manager_->setPlayerStatus(PlayerManager::kStatusBuffering);
  EXPECT_EQ(log_->snapshot(), (std::vector<std::string>{"status 3", "observer sees 3 with 0"}))
      << "once per change";
}

// Runs without the fixture, so it does its own resetting of the session and the log sink.
TEST(DeviceToolTest, TheAudioSessionCanRefuse) {
  auto& session = kit::AudioSession::sharedInstance();
  session.reset();
  EXPECT_TRUE(DeviceTool::activeDeviceAudioSession());
  EXPECT_EQ(session.category(), kit::AudioSession::kCategoryPlayback);
  EXPECT_TRUE(session.isActive());
  std::vector<std::string> lines;
  // The sink refers to a local vector and therefore has to be removed before this function is
  // left.
  pxm_engine_set_log_sink([&](const std::string& line) { lines.push_back(line); });
  // The first argument is the error for setting the category, here none, and the second the one
  // for activating. The log line expected below shows them in that order.
  session.setFailuresForTesting(std::nullopt,
                                kit::Error{"NSOSStatusErrorDomain", 561017449, "busy", {}});
  EXPECT_FALSE(DeviceTool::activeDeviceAudioSession());
  // Sink and session are put back before the ASSERT that may return early, so a failure here does
  // not leak into other tests.
  pxm_engine_set_log_sink(nullptr);
  session.reset();
  ASSERT_EQ(lines.size(), 1u);
  // Checks the prefix up to the line number and not the number itself, which changes whenever the
  // source file is edited.
  EXPECT_EQ(lines[0].rfind("activeDeviceAudioSession [Line ", 0), 0u) << lines[0];
  EXPECT_NE(
      lines[0].find(
          "categoreError = (null) activeError = Error Domain=NSOSStatusErrorDomain Code=561017449"),
      std::string::npos)
      << lines[0];
}

}  // namespace
}  // namespace vrplayertest
