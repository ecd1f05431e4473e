#include "downloads/FlyScreenDataManager.h"

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>

#include "downloads/FlyScreenWire.h"
#include "downloads/Flyp.h"
#include "kit/core/Clock.h"
#include "kit/core/Dispatch.h"
#include "kit/core/NotificationCenter.h"
#include "kit/core/ResetHooks.h"
#include "kit/core/Settings.h"
#include "kit/net/SocketQueue.h"
#include "kit/ui/Application.h"

namespace {

constexpr double kSocketTimeout = 30;
constexpr double kUDPPause = 0.5;
constexpr double kTCPPause = 0.6;
// A PC unheard for longer than this leaves the table.
constexpr double kPCLifetime = 20.0;

std::mutex gSharedMutex;
std::shared_ptr<FlyScreenDataManager>& sharedInstance() {
  static std::shared_ptr<FlyScreenDataManager> instance;
  return instance;
}

// The network activity indicator is the main thread's.
void showActivity(bool visible) {
  kit::dispatchMain(
      [visible] { kit::Application::shared().setNetworkActivityIndicatorVisible(visible); });
}

template <class T>
bool sameObject(const std::weak_ptr<T>& weak, const T* object) {
  auto strong = weak.lock();
  return strong && strong.get() == object;
}

template <class T>
bool takeClosed(std::vector<std::weak_ptr<T>>& closed, const T* object) {
  bool found = false;
  std::erase_if(closed, [&](const std::weak_ptr<T>& weak) {
    if (sameObject(weak, object)) found = true;
    return weak.expired() || sameObject(weak, object);
  });
  return found;
}

}  // namespace

// The pauses of the two loops: a sleep on kit::clock() that the client's end cuts short.
class FlyScreenPause {
 public:
  // Sleeps until the clock reaches `deadline`; false when cancelled meanwhile.
  bool sleepUntil(double deadline) {
    std::unique_lock lock(mutex_);
    sleepingUntil_ = deadline;
    while (!cancelled_) {
      double remaining = deadline - kit::clock().now();
      if (remaining <= 0) {
        sleepingUntil_.reset();
        return true;
      }
      // A manual clock moves without telling anyone: look at it often.
      auto wait = kit::clock().isManual() ? std::chrono::duration<double>(0.001)
                                          : std::chrono::duration<double>(remaining);
      cv_.wait_for(lock, wait);
    }
    sleepingUntil_.reset();
    return false;
  }
  void cancel() {
    {
      std::lock_guard lock(mutex_);
      cancelled_ = true;
    }
    cv_.notify_all();
  }
  // Whether a pause holds its queue until a time the clock has not reached.
  bool holdsTheQueue() {
    std::lock_guard lock(mutex_);
    return sleepingUntil_ && !cancelled_ && *sleepingUntil_ > kit::clock().now();
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  bool cancelled_ = false;
  std::optional<double> sleepingUntil_;
};

kit::Error FlyScreenDataManager::serverError() {
  return kit::Error{
      kFlyScreenGlobalErrorDomain, kFlyScreenServerErrorCmd, kFlyScreenServerErrorText, {}};
}

std::shared_ptr<FlyScreenDataManager> FlyScreenDataManager::shareManager() {
  static const bool hooked = kit::registerResetHook("FlyScreenDataManager", kit::ResetStage::Work,
                                                    [] { resetForTesting(); });
  (void)hooked;
  std::lock_guard lock(gSharedMutex);
  auto& instance = sharedInstance();
  if (!instance) {
    instance.reset(new FlyScreenDataManager());
    instance->start();
  }
  return instance;
}

void FlyScreenDataManager::resetForTesting() {
  std::shared_ptr<FlyScreenDataManager> old;
  {
    std::lock_guard lock(gSharedMutex);
    old = std::move(sharedInstance());
  }
  if (!old) return;
  old->pause_->cancel();
  old->stopTCP(nullptr);
  old->stopUDP(nullptr);
  // Let the events already queued finish while the client is still whole.
  old->socket_delegate_queue->sync([] {});
}

FlyScreenDataManager::FlyScreenDataManager()
    : socket_queue(std::make_unique<kit::net::SocketQueue>(kFlySocketQueueName)),
      socket_delegate_queue(std::make_shared<kit::SerialQueue>(kFlySocketDelegateQueueName)),
      pause_(std::make_shared<FlyScreenPause>()) {}

void FlyScreenDataManager::start() {
  auto& center = kit::NotificationCenter::defaultCenter();
  std::weak_ptr<FlyScreenDataManager> weak = weak_from_this();
  auto on = [&center, this, weak](const char* name, void (FlyScreenDataManager::*handler)()) {
    center.addObserver(this, name, nullptr, [weak, handler](const kit::Notification&) {
      if (auto self = weak.lock()) ((*self).*handler)();
    });
  };
  on(kit::kApplicationWillResignActiveNotification,
     &FlyScreenDataManager::applicationWillResignActive);
  on(kit::kApplicationWillTerminateNotification, &FlyScreenDataManager::applicationWillTerminate);
  on(kit::kApplicationWillEnterForegroundNotification,
     &FlyScreenDataManager::applicationWillEnterForeground);
}

FlyScreenDataManager::~FlyScreenDataManager() {
  kit::NotificationCenter::defaultCenter().removeObserver(this);
  pause_->cancel();
  // Both user stops, without the blocks' owners hearing of it.
  std::shared_ptr<kit::net::UdpSocket> udp;
  std::shared_ptr<kit::net::TcpSocket> tcp;
  {
    std::lock_guard lock(mutex_);
    udp = std::move(udp_socket);
    tcp = std::move(tcp_socket);
  }
  if (udp) {
    udp->setDelegate({}, nullptr);
    udp->close();
  }
  if (tcp) {
    tcp->setDelegate({}, nullptr);
    tcp->disconnect();
  }
}

// ---- Discovery ----

void FlyScreenDataManager::listenUDPBordcast(UDPDataBlock dataBlock, ErrorBlock completion) {
  showActivity(true);
  bool hadSocket;
  {
    std::lock_guard lock(mutex_);
    hadSocket = udp_socket != nullptr;
  }
  if (hadSocket) plainStopUDP(false);
  auto socket = kit::net::UdpSocket::create(*socket_queue, weak_from_this(), socket_delegate_queue);
  {
    std::lock_guard lock(mutex_);
    udp_data_block = dataBlock;
    udp_completion_block = completion;
    udp_socket = socket;
  }
  int64_t port = kit::Settings::shared().integer(kFlyScreenUDPPortSetting, kFlyScreenUDPPort);
  kit::Error error;
  if (port < 0 || port > 65535 || !socket->bindToPort(static_cast<uint16_t>(port), &error)) {
    if (port < 0 || port > 65535)
      error = kit::Error{
          kit::net::kSocketErrorDomain, kit::net::kSocketBadParamError, "Invalid port", {}};
    plainStopUDP(false);
    if (completion) completion(error);
    return;
  }
  if (!socket->receiveOnce(&error)) {
    if (completion) completion(error);
    plainStopUDP(false);
  }
}

void FlyScreenDataManager::stopUDP() {
  plainStopUDP(false);
}

void FlyScreenDataManager::stopUDP(std::function<void()> block) {
  plainStopUDP(true);
  {
    std::lock_guard lock(mutex_);
    udp_data_block = nullptr;
    udp_completion_block = nullptr;
    udp_data_dict.reset();
    userStopUdp = true;
    isServerBreak_ = false;
  }
  if (block) block();
}

void FlyScreenDataManager::plainStopUDP(bool silent) {
  std::shared_ptr<kit::net::UdpSocket> socket;
  {
    std::lock_guard lock(mutex_);
    socket = std::move(udp_socket);
    userStopUdp = false;
    if (socket && !silent) closedUdpSockets_.push_back(socket);
  }
  if (socket) {
    // A silent stop is heard by nobody: the socket forgets its delegate before it closes.
    if (silent) socket->setDelegate({}, nullptr);
    socket->close();
    socket->setDelegate({}, nullptr);
  }
  showActivity(false);
}

void FlyScreenDataManager::udpSocketDidReceiveData(kit::net::UdpSocket& socket,
                                                   const std::vector<uint8_t>& data,
                                                   const std::string& fromHost, uint16_t) {
  std::shared_ptr<kit::net::UdpSocket> current;
  {
    std::lock_guard lock(mutex_);
    current = udp_socket;
  }
  if (current.get() != &socket) return;  // a datagram for a socket already stopped
  const double resume = kit::clock().now() + kUDPPause;
  showActivity(true);
  Flyp("UDP didReceiveData", data.data(), data.size());

  std::shared_ptr<FlyUDPData> pc;
  DeFlyScreenData::updateUDPData(
      data.data(), static_cast<uint32_t>(data.size()),
      [&pc](std::shared_ptr<FlyUDPData> decoded) { pc = std::move(decoded); });
  if (pc && !pc->isAnnouncedBy(fromHost)) pc = nullptr;

  const double now = kit::clock().wallTime();
  {
    std::lock_guard lock(mutex_);
    if (!udp_data_dict) udp_data_dict.emplace();
    if (pc) {
      auto stamp = static_cast<uint32_t>(std::floor(now));
      auto it = udp_data_dict->find(pc->address());
      if (it == udp_data_dict->end()) {
        pc->setLocal_time_stamp(stamp);
        udp_data_dict->emplace(pc->address(), pc);
      } else {
        // The first datagram's ports stay until the PC expires.
        it->second->setLocal_time_stamp(stamp);
      }
    }
    std::erase_if(*udp_data_dict, [now](const auto& entry) {
      return now - static_cast<double>(entry.second->local_time_stamp()) > kPCLifetime;
    });
  }
  std::weak_ptr<FlyScreenDataManager> weak = weak_from_this();
  kit::dispatchMain([weak] {
    if (auto self = weak.lock()) self->deliverUDPList();
  });

  pauseThen(resume, [socket = current](FlyScreenDataManager& self) {
    {
      std::lock_guard lock(self.mutex_);
      if (self.udp_socket != socket) return;
    }
    kit::Error error;
    if (!socket->receiveOnce(&error)) {
      ErrorBlock completion;
      {
        std::lock_guard lock(self.mutex_);
        completion = self.udp_completion_block;
      }
      if (completion) kit::dispatchMain([completion, error] { completion(error); });
    }
  });
}

void FlyScreenDataManager::deliverUDPList() {
  UDPDataBlock block;
  std::vector<std::shared_ptr<FlyUDPData>> pcs;
  {
    std::lock_guard lock(mutex_);
    block = udp_data_block;
    if (udp_data_dict)
      for (auto& [address, pc] : *udp_data_dict) pcs.push_back(pc);
  }
  if (block) block(pcs);
}

void FlyScreenDataManager::udpSocketDidClose(kit::net::UdpSocket& socket,
                                             const std::optional<kit::Error>& error) {
  bool current;
  bool stoppedByUs;
  {
    std::lock_guard lock(mutex_);
    current = udp_socket.get() == &socket;
    stoppedByUs = takeClosed(closedUdpSockets_, &socket);
  }
  if (!current && !stoppedByUs) return;
  if (error) {
    if (current) plainStopUDP(false);
    std::lock_guard lock(mutex_);
    isServerBreak_ = true;
  }
  ErrorBlock completion;
  {
    std::lock_guard lock(mutex_);
    completion = udp_completion_block;
  }
  if (completion) kit::dispatchMain([completion, error] { completion(error); });
}

// ---- The poll ----

void FlyScreenDataManager::connectTCPServer(const std::string& host, int64_t port) {
  showActivity(true);
  std::shared_ptr<kit::net::TcpSocket> existing;
  {
    std::lock_guard lock(mutex_);
    existing = tcp_socket;
  }
  if (existing && existing->isConnected() && existing->connectedHost() == host &&
      static_cast<int64_t>(existing->connectedPort()) == port)
    return;
  if (existing) plainStopTCP(false);
  stopUDP(nullptr);

  auto socket = kit::net::TcpSocket::create(*socket_queue, weak_from_this(), socket_delegate_queue);
  socket->setAutoDisconnectOnClosedReadStream(true);
  {
    std::lock_guard lock(mutex_);
    tcp_socket = socket;
    currentConnectServer = host;
    currentConnectServerPort = static_cast<uint64_t>(port);
  }
  kit::Error error;
  if (!socket->connectToHost(host, static_cast<uint16_t>(port), kSocketTimeout, &error)) {
    plainStopTCP(false);
    ErrorBlock completion;
    {
      std::lock_guard lock(mutex_);
      completion = tcp_completion_block;
    }
    if (completion) completion(error);
    return;
  }
  sendTCPReuqestData(socket);
}

void FlyScreenDataManager::setDataType(int16_t type) {
  type_.store(type);
}

void FlyScreenDataManager::setTCPDataCallBackBlock(TCPDataBlock block) {
  std::lock_guard lock(mutex_);
  tcp_data_block = std::move(block);
}

void FlyScreenDataManager::setTCPCompletionCallBackBlock(ErrorBlock block) {
  std::lock_guard lock(mutex_);
  tcp_completion_block = std::move(block);
}

void FlyScreenDataManager::stopTCP() {
  plainStopTCP(false);
}

void FlyScreenDataManager::stopTCP(std::function<void()> block) {
  plainStopTCP(true);
  {
    std::lock_guard lock(mutex_);
    userStopTcp = true;
    tcp_data_video = nullptr;
    tcp_data_transcode = nullptr;
    tcp_data_block = nullptr;
    tcp_completion_block = nullptr;
    currentConnectServer.clear();
    currentConnectServerPort = 0;
  }
  if (block) block();
}

void FlyScreenDataManager::plainStopTCP(bool silent) {
  std::shared_ptr<kit::net::TcpSocket> socket;
  {
    std::lock_guard lock(mutex_);
    socket = std::move(tcp_socket);
    userStopTcp = false;
    if (socket && !silent) closedTcpSockets_.push_back(socket);
  }
  if (socket) {
    // A silent stop is heard by nobody: the socket forgets its delegate before it ends.
    if (silent) socket->setDelegate({}, nullptr);
    socket->disconnect();
    socket->setDelegate({}, nullptr);
  }
  showActivity(false);
}

void FlyScreenDataManager::sendTCPReuqestData(const std::shared_ptr<kit::net::TcpSocket>& socket) {
  const auto type = static_cast<uint16_t>(type_.load());
  uint32_t timestamp = 0;
  {
    std::lock_guard lock(mutex_);
    if (tcp_socket != socket) return;
    const auto& held = type == kFlyScreenTranscodeList ? tcp_data_transcode : tcp_data_video;
    if (held) timestamp = held->timestamp();
  }
  std::vector<uint8_t> request = FlyScreenListRequest(type, timestamp);
  socket->writeData(request, kSocketTimeout, 0);
  Flyp("发出", request.data(), request.size());
  // The reply is framed by its own length fields; the tag carries the timestamp asked with.
  socket->readData(FlyScreenReplyLength, kFlyScreenMaxReplyLength, kSocketTimeout, timestamp);
}

void FlyScreenDataManager::socketDidConnect(kit::net::TcpSocket& socket, const std::string&,
                                            uint16_t) {
  std::lock_guard lock(mutex_);
  if (tcp_socket.get() == &socket) isServerBreak_ = false;
}

void FlyScreenDataManager::socketDidReadData(kit::net::TcpSocket& socket,
                                             const std::vector<uint8_t>& data, int64_t tag) {
  std::shared_ptr<kit::net::TcpSocket> current;
  {
    std::lock_guard lock(mutex_);
    current = tcp_socket;
  }
  // A reply of a connection already stopped asks for nothing more.
  if (current.get() != &socket) return;
  const double resume = kit::clock().now() + kTCPPause;
  showActivity(true);
  Flyp("收到", data.data(), data.size());
  if (!socket.isDisconnected()) {
    std::shared_ptr<DeFlyScreenData> reply;
    DeFlyScreenData::updateTCPData(
        data.data(), static_cast<uint32_t>(data.size()),
        [&reply](std::shared_ptr<DeFlyScreenData> decoded) { reply = std::move(decoded); });
    if (reply) handleReply(reply, tag);
  }
  pauseThen(resume,
            [socket = current](FlyScreenDataManager& self) { self.sendTCPReuqestData(socket); });
}

void FlyScreenDataManager::handleReply(const std::shared_ptr<DeFlyScreenData>& reply, int64_t tag) {
  const DeFlyScreenHeader& header = reply->header();
  if (header.cmd == kFlyScreenServerErrorCmd) {
    // The server's error is the one report of this end.
    plainStopTCP(true);
    ErrorBlock completion;
    {
      std::lock_guard lock(mutex_);
      isServerBreak_ = true;
      completion = tcp_completion_block;
    }
    if (completion) kit::dispatchMain([completion] { completion(serverError()); });
    return;
  }
  if (header.head != kFlyScreenMagicValue || header.version != kFlyScreenVersion) return;
  if (header.cmd != static_cast<uint16_t>(type_.load())) return;  // the type switched meanwhile
  TCPDataBlock block;
  {
    std::lock_guard lock(mutex_);
    auto& held = header.cmd == kFlyScreenTranscodeList ? tcp_data_transcode : tcp_data_video;
    bool isNew = !held || (held->timestamp() != reply->timestamp() &&
                           static_cast<int64_t>(held->timestamp()) == tag);
    if (!isNew) return;
    held = reply;
    block = tcp_data_block;
  }
  if (block) kit::dispatchMain([block, reply] { block(reply); });
}

void FlyScreenDataManager::socketDidDisconnect(kit::net::TcpSocket& socket,
                                               const std::optional<kit::Error>& error) {
  bool current;
  bool stoppedByUs;
  ErrorBlock completion;
  {
    std::lock_guard lock(mutex_);
    current = tcp_socket.get() == &socket;
    stoppedByUs = takeClosed(closedTcpSockets_, &socket);
    if (!current && !stoppedByUs) return;
    if (current) tcp_socket = nullptr;
    if (error) isServerBreak_ = true;
    completion = tcp_completion_block;
  }
  if (current) {
    socket.setDelegate({}, nullptr);
    showActivity(false);
  }
  if (completion) kit::dispatchMain([completion, error] { completion(error); });
}

void FlyScreenDataManager::pauseThen(double deadline,
                                     std::function<void(FlyScreenDataManager&)> then) {
  std::weak_ptr<FlyScreenDataManager> weak = weak_from_this();
  // The pause holds the queue, as a sleep in the event handler would, without holding the
  // client.
  socket_delegate_queue->async([weak, pause = pause_, deadline, then = std::move(then)] {
    if (!pause->sleepUntil(deadline)) return;
    if (auto self = weak.lock()) then(*self);
  });
}

void FlyScreenDataManager::flushQueuesForTesting() {
  // Input first, then the events it caused, then what those sent.
  socket_queue->flush();
  struct Marker {
    std::mutex mutex;
    std::condition_variable cv;
    bool reached = false;
  };
  auto marker = std::make_shared<Marker>();
  socket_delegate_queue->async([marker] {
    {
      std::lock_guard lock(marker->mutex);
      marker->reached = true;
    }
    marker->cv.notify_all();
  });
  {
    std::unique_lock lock(marker->mutex);
    // A pause does not say when it starts sleeping: look at it often.
    while (!marker->cv.wait_for(lock, std::chrono::milliseconds(1),
                                [&] { return marker->reached; }))
      if (pause_->holdsTheQueue()) break;
  }
  // What the events sent goes out.
  socket_queue->flush();
}

bool FlyScreenDataManager::isServerBreak() {
  std::lock_guard lock(mutex_);
  return isServerBreak_;
}

// ---- Life cycle ----

void FlyScreenDataManager::applicationWillResignActive() {
  stopTCP();
  stopUDP();
}

void FlyScreenDataManager::applicationWillTerminate() {
  stopTCP();
  stopUDP();
}

void FlyScreenDataManager::applicationWillEnterForeground() {
  std::string host;
  uint64_t port;
  bool reconnect;
  bool relisten;
  UDPDataBlock dataBlock;
  ErrorBlock completion;
  {
    std::lock_guard lock(mutex_);
    host = currentConnectServer;
    port = currentConnectServerPort;
    reconnect =
        !userStopTcp && !host.empty() && port != 0 && tcp_data_block && tcp_completion_block;
  }
  if (reconnect) connectTCPServer(host, static_cast<int64_t>(port));
  {
    std::lock_guard lock(mutex_);
    relisten = !userStopUdp && udp_data_block && udp_completion_block;
    dataBlock = udp_data_block;
    completion = udp_completion_block;
  }
  if (relisten) listenUDPBordcast(dataBlock, completion);
}
