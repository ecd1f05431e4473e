// The fly-screen client against a fake PC companion on loopback: discovery with expiry on a
// manual clock, the poll with its newness rule, server errors, dropped links, stops, restarts
// and the application's life cycle.

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "tests/support/FlyScreenFakePC.h"
#include "downloads/FlyScreenDataManager.h"
#include "downloads/FlyScreenWire.h"
#include "kit/core/Clock.h"
#include "kit/core/NotificationCenter.h"
#include "kit/core/RunLoop.h"
#include "kit/core/Settings.h"
#include "kit/net/SocketQueue.h"
#include "kit/testing/Barriers.h"
#include "kit/ui/Application.h"

namespace {

using fly_test::Bytes;
using fly_test::Entry;
using fly_test::FakeFlyPC;
using fly_test::Reply;

constexpr double kWait = 10;  // real seconds a step may take before the test gives up

class FlyScreenDataManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    clock_ = std::make_shared<kit::ManualClock>();
    kit::setClock(clock_);
    udpPort_ = fly_test::freeUdpPort();
    kit::Settings::shared().set(kFlyScreenUDPPortSetting, std::to_string(udpPort_));
    FlyScreenDataManager::resetForTesting();
    client_ = FlyScreenDataManager::shareManager();
  }
  void TearDown() override {
    client_.reset();
    FlyScreenDataManager::resetForTesting();
    kit::testing::mainQueueBarrier();
    kit::Application::shared().reset();
    kit::Settings::shared().reload();
    kit::setClock(nullptr);
  }

  bool runUntil(const std::function<bool()>& done) {
    return kit::RunLoop::main().runUntil(done, kWait);
  }
  // For checks that something did not happen: lets the client's queues hand on what they hold
  // and runs the main queue behind it; with a PC, first waits until what the PC sent is on its
  // way and nothing from the phone waits at the PC.
  void settle() {
    client_->flushQueuesForTesting();
    ASSERT_TRUE(kit::testing::mainQueueBarrier());
  }
  void settle(FakeFlyPC& pc) {
    ASSERT_TRUE(runUntil([&] { return pc.acted(); }));
    settle();
    ASSERT_TRUE(runUntil([&] { return pc.quiet(); }));
  }

  // Discovery with recorders.
  void listen() {
    client_->listenUDPBordcast(
        [this](const std::vector<std::shared_ptr<FlyUDPData>>& pcs) {
          ++udpCalls_;
          lastPCs_ = pcs;
        },
        [this](const std::optional<kit::Error>& error) { udpErrors_.push_back(error); });
  }
  std::set<std::string> addresses() const {
    std::set<std::string> out;
    for (auto& pc : lastPCs_) out.insert(pc->address());
    return out;
  }
  // Sends a datagram and waits until the client has handled it.
  void hear(const std::string& from, const Bytes& bytes) {
    int before = udpCalls_;
    ASSERT_TRUE(fly_test::sendDatagram(from, udpPort_, bytes));
    ASSERT_TRUE(runUntil([&] { return udpCalls_ > before; }))
        << "datagram from " << from << " not handled";
  }
  void announce(const std::string& address, uint32_t http = 8080, uint32_t tcp = 9090) {
    hear(address, fly_test::datagram(address, http, tcp));
  }
  // Moves past the pause after a datagram or a reply.
  void pass(double seconds) { clock_->advance(seconds); }

  // The poll with recorders.
  void connect(FakeFlyPC& pc) {
    client_->setTCPDataCallBackBlock(
        [this](const std::shared_ptr<DeFlyScreenData>& list) { lists_.push_back(list); });
    client_->setTCPCompletionCallBackBlock(
        [this](const std::optional<kit::Error>& error) { ends_.push_back(error); });
    client_->connectTCPServer("127.0.0.1", pc.port());
  }
  bool waitForRequests(FakeFlyPC& pc, size_t count) {
    return runUntil([&] { return pc.requests().size() >= count; });
  }
  // Answers the outstanding request, then lets the pause pass so that the next one goes out
  // (the pause counts from when the client has the reply; one still running before it ends
  // first).
  void answer(FakeFlyPC& pc, const Bytes& bytes) {
    size_t before = pc.requests().size();
    pc.reply(bytes);
    for (int step = 0; step < 5; ++step) {
      settle(pc);
      if (pc.requests().size() > before) return;
      pass(0.6);
    }
    FAIL() << "no request after the reply";
  }

  std::shared_ptr<kit::ManualClock> clock_;
  uint16_t udpPort_ = 0;
  std::shared_ptr<FlyScreenDataManager> client_;
  int udpCalls_ = 0;
  std::vector<std::shared_ptr<FlyUDPData>> lastPCs_;
  std::vector<std::optional<kit::Error>> udpErrors_;
  std::vector<std::shared_ptr<DeFlyScreenData>> lists_;
  std::vector<std::optional<kit::Error>> ends_;
};

Bytes list(uint16_t cmd, uint32_t timestamp,
           std::vector<Entry> entries = {Entry{1, 1, "片名", "a.mp4"}}) {
  Reply reply;
  reply.cmd = cmd;
  reply.timestamp = timestamp;
  reply.entries = std::move(entries);
  return reply.bytes();
}

// ---- Discovery ----

TEST_F(FlyScreenDataManagerTest, DiscoveryKeepsEachPCOnceUnderItsFirstDatagram) {
  listen();
  announce("127.0.0.2", 8080, 9090);
  ASSERT_EQ(lastPCs_.size(), 1u);
  EXPECT_EQ(lastPCs_[0]->address(), "127.0.0.2");
  EXPECT_EQ(lastPCs_[0]->http_port(), 8080);
  EXPECT_EQ(lastPCs_[0]->local_time_stamp(), static_cast<uint32_t>(clock_->wallTime()));

  pass(0.5);
  announce("127.0.0.3");
  EXPECT_EQ(addresses(), (std::set<std::string>{"127.0.0.2", "127.0.0.3"}));

  // The same PC with other ports: only its stamp changes.
  pass(3);
  announce("127.0.0.2", 1111, 2222);
  ASSERT_EQ(lastPCs_.size(), 2u);
  for (auto& pc : lastPCs_) {
    if (pc->address() != "127.0.0.2") continue;
    EXPECT_EQ(pc->http_port(), 8080);
    EXPECT_EQ(pc->tcp_port(), 9090);
    EXPECT_EQ(pc->local_time_stamp(), static_cast<uint32_t>(clock_->wallTime()));
  }
  EXPECT_TRUE(udpErrors_.empty());
}

TEST_F(FlyScreenDataManagerTest, APCExpiresMoreThanTwentySecondsAfterItsLastDatagram) {
  listen();
  announce("127.0.0.2");
  pass(0.5);
  announce("127.0.0.3");
  // 20 s after .2's datagram (its stamp is the whole second) it is still listed...
  pass(19.5);
  announce("127.0.0.3");
  EXPECT_EQ(addresses(), (std::set<std::string>{"127.0.0.2", "127.0.0.3"}));
  // ...and a moment later it is gone, with the next datagram of any PC.
  pass(0.5);
  announce("127.0.0.3");
  EXPECT_EQ(addresses(), (std::set<std::string>{"127.0.0.3"}));
  // Without datagrams nothing changes, however long.
  int calls = udpCalls_;
  pass(60);
  settle();
  EXPECT_EQ(udpCalls_, calls);
}

TEST_F(FlyScreenDataManagerTest, DatagramsThatCannotBeBelievedChangeNothingButAreReported) {
  listen();
  announce("127.0.0.2");
  struct Case {
    const char* name;
    std::string from;
    Bytes bytes;
  } cases[] = {
      {"points at another host", "127.0.0.4", fly_test::datagram("10.1.2.3", 8080, 9090)},
      {"port 0", "127.0.0.4", fly_test::datagram("127.0.0.4", 0, 9090)},
      {"port above 65535", "127.0.0.4", fly_test::datagram("127.0.0.4", 8080, 70000)},
      {"version 2", "127.0.0.4", fly_test::datagram("127.0.0.4", 8080, 9090, 2)},
      {"short", "127.0.0.4", Bytes(20, 1)},
  };
  for (const Case& c : cases) {
    pass(0.5);
    hear(c.from, c.bytes);
    EXPECT_EQ(addresses(), (std::set<std::string>{"127.0.0.2"})) << c.name;
  }
}

TEST_F(FlyScreenDataManagerTest, OneDatagramIsHandledEveryHalfSecond) {
  listen();
  announce("127.0.0.2");
  ASSERT_TRUE(fly_test::sendDatagram("127.0.0.3", udpPort_, fly_test::datagram("127.0.0.3", 1, 2)));
  settle();
  EXPECT_EQ(udpCalls_, 1);  // waits in the socket
  pass(0.5);
  ASSERT_TRUE(runUntil([&] { return udpCalls_ == 2; }));
  EXPECT_EQ(addresses(), (std::set<std::string>{"127.0.0.2", "127.0.0.3"}));
}

TEST_F(FlyScreenDataManagerTest, TheUsersStopDropsTheTableAndTheBlocks) {
  listen();
  announce("127.0.0.2");
  bool ran = false;
  client_->stopUDP([&] { ran = true; });
  EXPECT_TRUE(ran);
  pass(0.5);
  ASSERT_TRUE(fly_test::sendDatagram("127.0.0.3", udpPort_, fly_test::datagram("127.0.0.3", 1, 2)));
  settle();
  EXPECT_EQ(udpCalls_, 1);
  EXPECT_TRUE(udpErrors_.empty());  // the stop reports nothing

  // Listening again starts from an empty table.
  listen();
  announce("127.0.0.3");
  EXPECT_EQ(addresses(), (std::set<std::string>{"127.0.0.3"}));
}

TEST_F(FlyScreenDataManagerTest, ABindThatFailsIsReportedAtOnce) {
  int holder = ::socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(udpPort_);
  addr.sin_addr.s_addr = htonl(INADDR_ANY);
  ASSERT_EQ(::bind(holder, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  listen();
  ASSERT_EQ(udpErrors_.size(), 1u);  // synchronously
  ASSERT_TRUE(udpErrors_[0]);
  EXPECT_EQ(udpErrors_[0]->domain, kit::net::kPOSIXErrorDomain);
  EXPECT_EQ(udpErrors_[0]->code, EADDRINUSE);
  ::close(holder);
}

// ---- The poll ----

TEST_F(FlyScreenDataManagerTest, PollsBothListTypesAndReportsOnlyNewLists) {
  FakeFlyPC pc;
  connect(pc);
  ASSERT_TRUE(waitForRequests(pc, 1));
  EXPECT_EQ(pc.requests()[0].raw, FlyScreenListRequest(256, 0));

  answer(pc, list(256, 100));
  ASSERT_EQ(lists_.size(), 1u);
  EXPECT_EQ(lists_[0]->header().cmd, 256);
  EXPECT_EQ(lists_[0]->timestamp(), 100u);
  EXPECT_EQ(lists_[0]->dataList()[0]->name(), "片名");
  EXPECT_EQ(pc.requests()[1].timestamp, 100u);  // asks with the list it holds

  answer(pc, list(256, 100));  // unchanged
  EXPECT_EQ(lists_.size(), 1u);
  answer(pc, list(256, 200, {}));
  ASSERT_EQ(lists_.size(), 2u);
  EXPECT_EQ(lists_[1]->timestamp(), 200u);
  EXPECT_EQ(pc.requests().back().timestamp, 200u);

  // The type switches while a request for 256 is out: its reply is dropped, the next request
  // asks for the transcoded list with no timestamp, and that list is reported.
  client_->setDataType(257);
  answer(pc, list(256, 300));
  EXPECT_EQ(lists_.size(), 2u);
  EXPECT_EQ(pc.requests().back().raw, FlyScreenListRequest(257, 0));
  answer(pc, list(257, 7));
  ASSERT_EQ(lists_.size(), 3u);
  EXPECT_EQ(lists_[2]->header().cmd, 257);
  EXPECT_EQ(lists_[2]->dataList()[0]->cmd(), 257);
  EXPECT_EQ(pc.requests().back().raw, FlyScreenListRequest(257, 7));

  // Back to 256: the held added-videos list's stamp goes out again.
  client_->setDataType(256);
  answer(pc, list(257, 7));
  EXPECT_EQ(pc.requests().back().raw, FlyScreenListRequest(256, 200));
  EXPECT_EQ(pc.connections(), 1);
  EXPECT_TRUE(ends_.empty());
}

TEST_F(FlyScreenDataManagerTest, RequestsArePacedByReplies) {
  FakeFlyPC pc;
  connect(pc);
  ASSERT_TRUE(waitForRequests(pc, 1));
  pc.reply(list(256, 1));
  ASSERT_TRUE(runUntil([&] { return lists_.size() == 1; }));
  settle(pc);
  EXPECT_EQ(pc.requests().size(), 1u);  // 0.6 s have not passed
  pass(0.59);
  settle(pc);
  EXPECT_EQ(pc.requests().size(), 1u);
  pass(0.01);
  EXPECT_TRUE(waitForRequests(pc, 2));
}

TEST_F(FlyScreenDataManagerTest, MalformedRepliesAreDroppedAndThePollGoesOn) {
  FakeFlyPC pc;
  connect(pc);
  ASSERT_TRUE(waitForRequests(pc, 1));
  Reply wrongMagic;
  wrongMagic.magic = 0x41414141;
  wrongMagic.timestamp = 5;
  Reply wrongVersion;
  wrongVersion.version = 2;
  wrongVersion.timestamp = 5;
  Reply longName;
  longName.timestamp = 5;
  longName.entries = {Entry{1, 1, std::string(1024, 'x'), "f"}};
  Reply wrongMarker;
  wrongMarker.timestamp = 5;
  wrongMarker.marker = "abcd";
  struct Case {
    const char* name;
    Bytes bytes;
  } cases[] = {
      {"wrong magic", wrongMagic.bytes()},
      {"wrong version", wrongVersion.bytes()},
      {"a name of 1024 bytes", longName.bytes()},
      {"wrong end marker", wrongMarker.bytes()},
      {"header only", fly_test::headerOnlyReply(256)},
      {"another list type", list(300, 5)},
  };
  for (const Case& c : cases) {
    answer(pc, c.bytes);
    EXPECT_TRUE(lists_.empty()) << c.name;
    EXPECT_EQ(pc.requests().back().timestamp, 0u) << c.name;
  }
  // A name holding the end marker's bytes is framed by its length, and the stream stays in step.
  answer(pc, list(256, 9, {Entry{1, 1, "rvqr", "x rvqr.mp4"}}));
  ASSERT_EQ(lists_.size(), 1u);
  EXPECT_EQ(lists_[0]->dataList()[0]->fileName(), "x rvqr.mp4");
  EXPECT_TRUE(ends_.empty());
  EXPECT_FALSE(client_->isServerBreak());
}

TEST_F(FlyScreenDataManagerTest, AServerErrorEndsThePoll) {
  for (Bytes reply : {fly_test::headerOnlyReply(0xFFFF),
                      fly_test::headerOnlyReply(0xFFFF, 0x42424242, 3), list(0xFFFF, 1, {})}) {
    FakeFlyPC pc;
    ends_.clear();
    connect(pc);
    ASSERT_TRUE(waitForRequests(pc, 1));
    pc.reply(reply);
    ASSERT_TRUE(runUntil([&] { return !ends_.empty(); }));
    ASSERT_TRUE(ends_[0]);
    EXPECT_EQ(*ends_[0], FlyScreenDataManager::serverError());
    EXPECT_EQ(ends_[0]->domain, "NSGlobalDomain");
    EXPECT_EQ(ends_[0]->code, 65535);
    EXPECT_EQ(ends_[0]->message, "服务器错误");
    EXPECT_TRUE(client_->isServerBreak());
    pass(1);
    settle(pc);
    EXPECT_EQ(pc.requests().size(), 1u);  // nothing more is asked
    EXPECT_EQ(ends_.size(), 1u);          // and the end is reported once
  }
}

TEST_F(FlyScreenDataManagerTest, ALinkThePCDropsEndsWithAnError) {
  FakeFlyPC pc;
  connect(pc);
  ASSERT_TRUE(waitForRequests(pc, 1));
  answer(pc, list(256, 1));
  EXPECT_FALSE(client_->isServerBreak());
  pc.closeConnection();
  ASSERT_TRUE(runUntil([&] { return !ends_.empty(); }));
  ASSERT_TRUE(ends_[0]);
  EXPECT_EQ(ends_[0]->code, kit::net::kSocketClosedError);
  EXPECT_TRUE(client_->isServerBreak());
  pass(5);
  settle(pc);
  EXPECT_EQ(pc.connections(), 1);  // no reconnect by itself
}

TEST_F(FlyScreenDataManagerTest, ASilentPCTimesOutAfterThirtySeconds) {
  FakeFlyPC pc;
  connect(pc);
  ASSERT_TRUE(waitForRequests(pc, 1));
  // The PC can see the request before the socket's loop has queued the read behind it; the
  // read's thirty seconds start only then, so let the loop get there before time moves.
  settle();
  pass(29);
  settle(pc);
  EXPECT_TRUE(ends_.empty());
  pass(1.5);
  ASSERT_TRUE(runUntil([&] { return !ends_.empty(); }));
  ASSERT_TRUE(ends_[0]);
  EXPECT_EQ(ends_[0]->code, kit::net::kSocketReadTimeoutError);
  EXPECT_TRUE(client_->isServerBreak());
  pc.reply({});  // lets the fake notice the closed link
}

TEST_F(FlyScreenDataManagerTest, AReplyThatNeverEndsDropsTheLinkAtOneMebibyte) {
  FakeFlyPC pc;
  connect(pc);
  ASSERT_TRUE(waitForRequests(pc, 1));
  Reply endless;
  endless.count = 0xFFFFFFFF;
  endless.entries = {Entry{1, 1, std::string(60000, 'n'), std::string(60000, 'f')}};
  Bytes start = endless.bytes();
  start.resize(start.size() - 4);
  pc.reply(start);
  Reply piece;
  piece.entries = {Entry{1, 1, std::string(60000, 'n'), std::string(60000, 'f')}};
  Bytes entryBytes = piece.bytes();
  Bytes more(entryBytes.begin() + 15, entryBytes.end() - 4);
  // 9 x 120 kB more brings the reply past 1 MiB.
  for (int i = 0; i < 9; ++i) pc.sendNow(more);
  ASSERT_TRUE(runUntil([&] { return !ends_.empty(); }));
  ASSERT_TRUE(ends_[0]);
  EXPECT_EQ(ends_[0]->code, kit::net::kSocketReadMaxedOutError);
  EXPECT_TRUE(lists_.empty());
}

TEST_F(FlyScreenDataManagerTest, ConnectingAgainToTheLiveConnectionChangesNothing) {
  FakeFlyPC pc;
  connect(pc);
  ASSERT_TRUE(waitForRequests(pc, 1));
  answer(pc, list(256, 1));
  client_->connectTCPServer("127.0.0.1", pc.port());
  answer(pc, list(256, 2));
  EXPECT_EQ(pc.connections(), 1);
  EXPECT_EQ(lists_.size(), 2u);
}

TEST_F(FlyScreenDataManagerTest, TheUsersStopIsSilentAndTheNextConnectionStartsAfresh) {
  FakeFlyPC pc;
  connect(pc);
  ASSERT_TRUE(waitForRequests(pc, 1));
  answer(pc, list(256, 100));
  bool ran = false;
  client_->stopTCP([&] { ran = true; });
  EXPECT_TRUE(ran);
  pc.reply(list(256, 100));  // lets the fake notice the closed link
  ASSERT_TRUE(runUntil([&] { return pc.peerClosed(); }));
  settle(pc);
  EXPECT_TRUE(ends_.empty());  // the stop reports nothing
  pass(1);
  settle(pc);
  EXPECT_EQ(pc.requests().size(), 2u);

  // A new connection holds no list: it asks with 0 and hears the same list as new.
  connect(pc);
  ASSERT_TRUE(waitForRequests(pc, 3));
  EXPECT_EQ(pc.requests()[2].connection, 2);
  EXPECT_EQ(pc.requests()[2].timestamp, 0u);
  answer(pc, list(256, 100));
  EXPECT_EQ(lists_.size(), 2u);

  // The user's stop also forgets the end-of-connection block: a later connect that cannot
  // start tells nobody who set it before the stop.
  client_->stopTCP(nullptr);
  int oldBlockCalls = 0;
  client_->setTCPCompletionCallBackBlock(
      [&](const std::optional<kit::Error>&) { ++oldBlockCalls; });
  client_->stopTCP(nullptr);
  client_->connectTCPServer("", 1);
  EXPECT_EQ(oldBlockCalls, 0);
}

TEST_F(FlyScreenDataManagerTest, AConnectThatCannotStartIsReportedAtOnce) {
  std::vector<std::optional<kit::Error>> ends;
  client_->setTCPCompletionCallBackBlock(
      [&](const std::optional<kit::Error>& error) { ends.push_back(error); });
  client_->connectTCPServer("", 9090);
  ASSERT_EQ(ends.size(), 1u);
  ASSERT_TRUE(ends[0]);
  EXPECT_EQ(ends[0]->code, kit::net::kSocketBadParamError);
}

TEST_F(FlyScreenDataManagerTest, ConnectingEndsDiscoveryAsTheUsersStop) {
  listen();
  announce("127.0.0.2");
  FakeFlyPC pc;
  connect(pc);
  ASSERT_TRUE(waitForRequests(pc, 1));
  pass(0.5);
  ASSERT_TRUE(fly_test::sendDatagram("127.0.0.3", udpPort_, fly_test::datagram("127.0.0.3", 1, 2)));
  settle(pc);
  EXPECT_EQ(udpCalls_, 1);
  EXPECT_TRUE(udpErrors_.empty());
  pc.reply({});
}

// ---- Life cycle ----

TEST_F(FlyScreenDataManagerTest, BothStopWhenTheAppGoesAndComeBackInTheForeground) {
  auto& app = kit::Application::shared();
  // Discovery comes back with its blocks and table.
  listen();
  announce("127.0.0.2");
  app.setApplicationState(kit::ApplicationState::Background);
  // The close is reported once the pause after the datagram is over.
  pass(0.5);
  ASSERT_TRUE(runUntil([&] { return !udpErrors_.empty(); }));
  EXPECT_FALSE(udpErrors_[0]);  // the close, without error
  ASSERT_TRUE(fly_test::sendDatagram("127.0.0.3", udpPort_, fly_test::datagram("127.0.0.3", 1, 2)));
  settle();
  EXPECT_EQ(udpCalls_, 1);
  app.setApplicationState(kit::ApplicationState::Active);
  announce("127.0.0.4");
  EXPECT_EQ(addresses(), (std::set<std::string>{"127.0.0.2", "127.0.0.4"}));

  // The poll reconnects to its PC, keeping the lists it holds.
  FakeFlyPC pc;
  connect(pc);
  ASSERT_TRUE(waitForRequests(pc, 1));
  answer(pc, list(256, 100));
  app.setApplicationState(kit::ApplicationState::Inactive);
  ASSERT_TRUE(runUntil([&] { return !ends_.empty(); }));
  EXPECT_FALSE(ends_[0]);
  pc.reply(list(256, 100));
  ASSERT_TRUE(runUntil([&] { return pc.peerClosed(); }));
  app.setApplicationState(kit::ApplicationState::Background);
  app.setApplicationState(kit::ApplicationState::Active);
  ASSERT_TRUE(waitForRequests(pc, 3));
  EXPECT_EQ(pc.connections(), 2);
  EXPECT_EQ(pc.requests()[2].timestamp, 100u);
  // Discovery stayed stopped: connecting ended it as the user's stop.
  int calls = udpCalls_;
  ASSERT_TRUE(fly_test::sendDatagram("127.0.0.5", udpPort_, fly_test::datagram("127.0.0.5", 1, 2)));
  settle(pc);
  EXPECT_EQ(udpCalls_, calls);
  pc.reply({});
}

TEST_F(FlyScreenDataManagerTest, NothingComesBackAfterTheUsersStops) {
  auto& app = kit::Application::shared();
  FakeFlyPC pc;
  connect(pc);
  ASSERT_TRUE(waitForRequests(pc, 1));
  client_->stopTCP(nullptr);
  pc.reply({});
  ASSERT_TRUE(runUntil([&] { return pc.peerClosed(); }));
  app.setApplicationState(kit::ApplicationState::Background);
  app.setApplicationState(kit::ApplicationState::Active);
  settle(pc);
  EXPECT_EQ(pc.connections(), 1);
}

}  // namespace
