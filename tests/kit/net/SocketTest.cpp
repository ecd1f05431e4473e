// The asio sockets: reads framed by the caller, queued work, who hears a disconnect, and the
// one-datagram-per-arming UDP receive. A plain POSIX peer on loopback plays the other side.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "kit/core/Dispatch.h"
#include "kit/net/SocketQueue.h"
#include "kit/net/TcpSocket.h"
#include "kit/net/UdpSocket.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes bytesOf(const std::string& text) {
  return Bytes(text.begin(), text.end());
}
std::string textOf(const Bytes& bytes) {
  return std::string(bytes.begin(), bytes.end());
}

// Every event a socket reports, in order, as text.
class Recorder : public kit::net::TcpSocketDelegate, public kit::net::UdpSocketDelegate {
 public:
  void socketDidConnect(kit::net::TcpSocket&, const std::string& host, uint16_t) override {
    add("connect " + host);
  }
  void socketDidReadData(kit::net::TcpSocket&, const Bytes& data, int64_t tag) override {
    add("read " + std::to_string(tag) + " " + textOf(data));
  }
  void socketDidWriteData(kit::net::TcpSocket&, int64_t tag) override {
    add("wrote " + std::to_string(tag));
  }
  void socketDidDisconnect(kit::net::TcpSocket&, const std::optional<kit::Error>& error) override {
    add(error ? "disconnect " + error->domain + " " + std::to_string(error->code) : "disconnect");
  }
  void udpSocketDidReceiveData(kit::net::UdpSocket&, const Bytes& data, const std::string& host,
                               uint16_t) override {
    add("datagram " + host + " " + textOf(data));
  }
  void udpSocketDidClose(kit::net::UdpSocket&, const std::optional<kit::Error>& error) override {
    add(error ? "close " + error->message : "close");
  }

  std::vector<std::string> events() {
    std::lock_guard lock(mutex_);
    return events_;
  }
  // Waits (real time) until `count` events came.
  std::vector<std::string> waitFor(size_t count, double seconds = 5) {
    std::unique_lock lock(mutex_);
    cv_.wait_for(lock, std::chrono::duration<double>(seconds),
                 [&] { return events_.size() >= count; });
    return events_;
  }

 private:
  void add(std::string event) {
    {
      std::lock_guard lock(mutex_);
      events_.push_back(std::move(event));
    }
    cv_.notify_all();
  }
  std::mutex mutex_;
  std::condition_variable cv_;
  std::vector<std::string> events_;
};

// One accepted connection on 127.0.0.1.
class Peer {
 public:
  Peer() {
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    inet_pton(AF_INET, "127.0.0.1", &addr.sin_addr);
    ::bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    ::listen(listener_, 1);
    socklen_t len = sizeof addr;
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
  }
  ~Peer() {
    if (fd_ >= 0) ::close(fd_);
    ::close(listener_);
  }
  uint16_t port() const { return port_; }
  void accept() { fd_ = ::accept(listener_, nullptr, nullptr); }
  // A connection waits to be accepted.
  bool pending() const {
    pollfd waiting{listener_, POLLIN, 0};
    return ::poll(&waiting, 1, 0) > 0;
  }
  // Bytes received and not read yet.
  int available() const {
    int count = 0;
    return ::ioctl(fd_, FIONREAD, &count) == 0 ? count : -1;
  }
  void send(const std::string& text) { ::send(fd_, text.data(), text.size(), MSG_NOSIGNAL); }
  std::string receive(size_t count) {
    std::string out(count, '\0');
    size_t got = 0;
    while (got < count) {
      ssize_t n = ::recv(fd_, out.data() + got, count - got, 0);
      if (n <= 0) break;
      got += size_t(n);
    }
    out.resize(got);
    return out;
  }
  void close() {
    ::close(fd_);
    fd_ = -1;
  }

 private:
  int listener_ = -1;
  int fd_ = -1;
  uint16_t port_ = 0;
};

// Messages of a one-byte length and that many bytes.
size_t lengthPrefixed(const uint8_t* bytes, size_t length) {
  if (length < 1 || length < size_t(1) + bytes[0]) return 0;
  return size_t(1) + bytes[0];
}

class SocketTest : public ::testing::Test {
 protected:
  // The socket queue hands on what it has, then the event queue reports it.
  void settle() {
    queue_.flush();
    events_->sync([] {});
  }

  kit::net::SocketQueue queue_{"test_socket_queue"};
  std::shared_ptr<kit::SerialQueue> events_ =
      std::make_shared<kit::SerialQueue>("test_socket_events");
  std::shared_ptr<Recorder> recorder_ = std::make_shared<Recorder>();
};

TEST_F(SocketTest, ReadsTakeOneMessageEachAndLeaveTheRestForTheNext) {
  Peer peer;
  auto socket = kit::net::TcpSocket::create(queue_, recorder_, events_);
  // Work queued before the connection is up goes out once it is.
  ASSERT_TRUE(socket->connectToHost("127.0.0.1", peer.port(), 5));
  socket->writeData(bytesOf("hello"), 5, 7);
  socket->readData(lengthPrefixed, 1024, 5, 1);
  socket->readData(lengthPrefixed, 1024, 5, 2);
  socket->readDataToData(bytesOf("\r\n"), 1024, 5, 3);
  socket->readData(lengthPrefixed, 1024, 5, 4);
  peer.accept();
  EXPECT_EQ(peer.receive(5), "hello");
  // Two messages in one segment, then a line with the next message behind it, then a
  // message in pieces.
  peer.send(
      std::string("\x03"
                  "abc"
                  "\x02"
                  "de",
                  7));
  peer.send("line\r\n\x04wx");
  ASSERT_EQ(recorder_->waitFor(5).size(), 5u);  // the line is out; half a message waits
  peer.send("yz");
  auto events = recorder_->waitFor(6);
  EXPECT_EQ(events, (std::vector<std::string>{"connect 127.0.0.1", "wrote 7",
                                              "read 1 \x03"
                                              "abc",
                                              "read 2 \x02"
                                              "de",
                                              "read 3 line\r\n", "read 4 \x04wxyz"}));
  EXPECT_TRUE(socket->isConnected());
  socket->disconnect();
  EXPECT_EQ(recorder_->waitFor(7).back(), "disconnect");
}

TEST_F(SocketTest, AReadThatOutgrowsItsLimitEndsTheConnection) {
  Peer peer;
  auto socket = kit::net::TcpSocket::create(queue_, recorder_, events_);
  ASSERT_TRUE(socket->connectToHost("127.0.0.1", peer.port(), 5));
  socket->readDataToData(bytesOf("END"), 16, 5, 1);
  peer.accept();
  peer.send(std::string(40, 'x'));
  auto events = recorder_->waitFor(2);
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[1],
            "disconnect kit.net.Socket " + std::to_string(kit::net::kSocketReadMaxedOutError));
  EXPECT_TRUE(socket->isDisconnected());
}

TEST_F(SocketTest, ThePeerClosingAndARefusedConnectEndWithErrors) {
  {
    Peer peer;
    auto socket = kit::net::TcpSocket::create(queue_, recorder_, events_);
    ASSERT_TRUE(socket->connectToHost("127.0.0.1", peer.port(), 5));
    socket->readData(lengthPrefixed, 1024, 5, 1);
    peer.accept();
    peer.close();
    auto events = recorder_->waitFor(2);
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[1],
              "disconnect kit.net.Socket " + std::to_string(kit::net::kSocketClosedError));
  }
  uint16_t closedPort;
  {
    Peer gone;
    closedPort = gone.port();
  }
  auto socket = kit::net::TcpSocket::create(queue_, recorder_, events_);
  ASSERT_TRUE(socket->connectToHost("127.0.0.1", closedPort, 5));
  auto events = recorder_->waitFor(3);
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[2], "disconnect NSPOSIXErrorDomain " + std::to_string(ECONNREFUSED));

  kit::Error error;
  EXPECT_FALSE(socket->connectToHost("", 80, 5, &error));
  EXPECT_EQ(error.code, kit::net::kSocketBadParamError);
  EXPECT_FALSE(socket->connectToHost("127.0.0.1", 0, 5, &error));
}

TEST_F(SocketTest, ADisconnectIsHeardByTheDelegateOfTheMoment) {
  Peer peer;
  auto socket = kit::net::TcpSocket::create(queue_, recorder_, events_);
  ASSERT_TRUE(socket->connectToHost("127.0.0.1", peer.port(), 5));
  peer.accept();
  ASSERT_EQ(recorder_->waitFor(1).size(), 1u);
  socket->setDelegate({}, nullptr);
  socket->disconnect();
  socket->disconnect();            // nothing more
  EXPECT_EQ(peer.receive(1), "");  // the peer sees the end
  settle();
  EXPECT_EQ(recorder_->events().size(), 1u);
}

TEST_F(SocketTest, UdpDeliversOneDatagramPerArming) {
  auto socket = kit::net::UdpSocket::create(queue_, recorder_, events_);
  kit::Error error;
  EXPECT_FALSE(socket->receiveOnce(&error));
  EXPECT_EQ(error.code, kit::net::kSocketNotBoundError);
  ASSERT_TRUE(socket->bindToPort(0, &error)) << error.message;
  ASSERT_NE(socket->localPort(), 0);
  EXPECT_FALSE(socket->bindToPort(0, &error));

  int sender = ::socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(socket->localPort());
  inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
  auto send = [&](const std::string& text) {
    ::sendto(sender, text.data(), text.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
  };
  ASSERT_TRUE(socket->receiveOnce());
  ASSERT_TRUE(socket->receiveOnce());  // already armed: still one datagram
  send("one");
  send("two");
  EXPECT_EQ(recorder_->waitFor(1), (std::vector<std::string>{"datagram 127.0.0.1 one"}));
  settle();
  EXPECT_EQ(recorder_->events().size(), 1u);  // "two" waits in the socket
  ASSERT_TRUE(socket->receiveOnce());
  EXPECT_EQ(recorder_->waitFor(2).back(), "datagram 127.0.0.1 two");
  socket->close();
  EXPECT_EQ(recorder_->waitFor(3).back(), "close");
  EXPECT_TRUE(socket->isClosed());
  EXPECT_FALSE(socket->receiveOnce());
  ::close(sender);
}

// A connect to an address is the socket queue's own work: once the queue has run what was
// queued, the connection waits at the peer, with the bytes written before it was up.
TEST_F(SocketTest, AConnectToAnAddressIsDoneWhenTheQueueIsFlushed) {
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE(round);
    Peer peer;
    auto socket = kit::net::TcpSocket::create(queue_, recorder_, events_);
    ASSERT_TRUE(socket->connectToHost("127.0.0.1", peer.port(), 5));
    socket->writeData(bytesOf("hi"), 5, 1);
    queue_.flush();
    ASSERT_TRUE(peer.pending()) << "no connection at the peer";
    peer.accept();
    EXPECT_EQ(peer.available(), 2);
    socket->disconnect();
    settle();
  }
}

// The sockets ("socket:[inode]") among the open descriptors of process `pid`.
std::set<std::string> socketsOf(const std::string& pid) {
  std::set<std::string> out;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/" + pid + "/fd", ec)) {
    std::error_code unreadable;
    const std::string target = std::filesystem::read_symlink(entry.path(), unreadable).string();
    if (!unreadable && target.rfind("socket:", 0) == 0) out.insert(target);
  }
  return out;
}

// A process the test starts (as the web engine starts its own) and ends.
class Child {
 public:
  Child() {
    char sleep[] = "sleep";
    char seconds[] = "60";
    char* argv[] = {sleep, seconds, nullptr};
    started_ = ::posix_spawnp(&pid_, "sleep", nullptr, nullptr, argv, environ) == 0;
  }
  ~Child() {
    if (!started_) return;
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  bool started() const { return started_; }
  std::string pid() const { return std::to_string(pid_); }

 private:
  pid_t pid_ = 0;
  bool started_ = false;
};

// A process started while the sockets are open holds none of them: a UDP port closed by the
// app can be bound again at once while that process lives.
TEST_F(SocketTest, ProcessesStartedMeanwhileInheritNoSocket) {
  Peer peer;
  const std::set<std::string> before = socketsOf("self");
  auto udp = kit::net::UdpSocket::create(queue_, recorder_, events_);
  ASSERT_TRUE(udp->bindToPort(0));
  const uint16_t port = udp->localPort();
  auto tcp = kit::net::TcpSocket::create(queue_, recorder_, events_);
  ASSERT_TRUE(tcp->connectToHost("127.0.0.1", peer.port(), 5));
  ASSERT_EQ(recorder_->waitFor(1), (std::vector<std::string>{"connect 127.0.0.1"}));
  std::set<std::string> ours;
  for (const std::string& socket : socketsOf("self"))
    if (!before.count(socket)) ours.insert(socket);
  ASSERT_EQ(ours.size(), 2u) << "the UDP and the TCP socket";

  Child child;
  ASSERT_TRUE(child.started());
  const std::set<std::string> inherited = socketsOf(child.pid());
  for (const std::string& socket : ours) EXPECT_EQ(inherited.count(socket), 0u) << socket;

  udp->close();
  settle();
  auto again = kit::net::UdpSocket::create(queue_, recorder_, events_);
  kit::Error error;
  EXPECT_TRUE(again->bindToPort(port, &error)) << error.message;
  tcp->disconnect();
}

}  // namespace
