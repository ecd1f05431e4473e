#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "downloads/DeFlyScreenData.h"
#include "downloads/FlyUDPData.h"
#include "kit/core/Error.h"
#include "kit/core/Object.h"
#include "kit/net/TcpSocket.h"
#include "kit/net/UdpSocket.h"

namespace kit {
class SerialQueue;
namespace net {
class SocketQueue;
}
}  // namespace kit

class FlyScreenPause;

// The one client of the PC companions on the local network. It hears their discovery
// datagrams on UDP port 7171 (the setting "flyScreen.udpPort" replaces the port) and keeps the
// PCs heard within the last 20 seconds; on request it connects to one PC and polls it, one
// request at a time, for the list of the current type, reporting a list only when it is new.
//
// Socket input and output run on the queue "rq_fly_socket_queue", socket events one at a time
// on "rq_fly_socket_delegate_queue", which also paces both loops (0.5 s after a datagram,
// 0.6 s after a reply, on kit::clock()). Every result reaches the callers on the main queue.
// The operations below are called on the main thread. Both activities stop when the
// application resigns active or terminates, and resume when it enters the foreground unless
// the user stopped them.
class FlyScreenDataManager : public kit::Object,
                             public kit::net::UdpSocketDelegate,
                             public kit::net::TcpSocketDelegate,
                             public std::enable_shared_from_this<FlyScreenDataManager> {
 public:
  using UDPDataBlock = std::function<void(const std::vector<std::shared_ptr<FlyUDPData>>& pcs)>;
  using ErrorBlock = std::function<void(const std::optional<kit::Error>& error)>;
  using TCPDataBlock = std::function<void(const std::shared_ptr<DeFlyScreenData>& list)>;

  static std::shared_ptr<FlyScreenDataManager> shareManager();
  // Tests: stops and forgets the shared client; the next shareManager makes a new one.
  static void resetForTesting();
  ~FlyScreenDataManager() override;

  // Starts discovery. `dataBlock` gets the live PCs after every datagram; `completion` the
  // error of a failed bind or receive start (synchronously), of a later failed receive, or of
  // the socket's close (none after a plain close).
  void listenUDPBordcast(UDPDataBlock dataBlock, ErrorBlock completion);
  // The user's stop of discovery: drops its blocks and the table of PCs, then runs `block`.
  void stopUDP(std::function<void()> block);
  // Stops discovery, keeping its blocks and table (the application going inactive).
  void stopUDP();

  // Connects to a PC's list service and polls it (ends discovery as a user stop). Changes
  // nothing when already connected to that host and port. A connect that cannot start reaches
  // the end-of-connection block synchronously.
  void connectTCPServer(const std::string& host, int64_t port);
  // The list type of the next request: 256 added videos, 257 transcoded videos.
  void setDataType(int16_t type);
  int16_t type() const { return type_.load(); }
  void setTCPDataCallBackBlock(TCPDataBlock block);
  // Gets the error that ended the connection (none for a plain end) or the server's error.
  void setTCPCompletionCallBackBlock(ErrorBlock block);
  // The user's stop of the poll: drops the held lists, both poll blocks and the target, then
  // runs `block`; the connection it ends reports nothing.
  void stopTCP(std::function<void()> block);
  // Stops the poll, keeping its blocks, lists and target (the application going inactive).
  void stopTCP();

  // The last discovery socket or connection ended with an error, or the PC reported one.
  bool isServerBreak();

  void applicationWillResignActive();
  void applicationWillTerminate();
  void applicationWillEnterForeground();

  // The error that a PC's server-error reply gives.
  static kit::Error serverError();

  // Tests: returns once the socket queue has run what was queued on it and handed on the input
  // already waiting on its sockets, the delegate queue has run what was queued before (or
  // sleeps out a pause that the clock has not ended), and the socket queue what that sent.
  // What they post to the main queue is queued there by then. Not on either queue.
  void flushQueuesForTesting();

 private:
  FlyScreenDataManager();
  void start();

  // Socket events, on the delegate queue.
  void udpSocketDidReceiveData(kit::net::UdpSocket& socket, const std::vector<uint8_t>& data,
                               const std::string& fromHost, uint16_t fromPort) override;
  void udpSocketDidClose(kit::net::UdpSocket& socket,
                         const std::optional<kit::Error>& error) override;
  void socketDidConnect(kit::net::TcpSocket& socket, const std::string& host,
                        uint16_t port) override;
  void socketDidReadData(kit::net::TcpSocket& socket, const std::vector<uint8_t>& data,
                         int64_t tag) override;
  void socketDidDisconnect(kit::net::TcpSocket& socket,
                           const std::optional<kit::Error>& error) override;

  void sendTCPReuqestData(const std::shared_ptr<kit::net::TcpSocket>& socket);
  void handleReply(const std::shared_ptr<DeFlyScreenData>& reply, int64_t tag);
  // Runs `then` on the delegate queue once kit::clock() reaches `deadline`, unless the client
  // ends first.
  void pauseThen(double deadline, std::function<void(FlyScreenDataManager&)> then);
  // The plain stops; a silent one keeps the socket's last report from the callers.
  void plainStopUDP(bool silent);
  void plainStopTCP(bool silent);
  void deliverUDPList();

  std::atomic<int16_t> type_{256};

  std::unique_ptr<kit::net::SocketQueue> socket_queue;
  std::shared_ptr<kit::SerialQueue> socket_delegate_queue;
  std::shared_ptr<FlyScreenPause> pause_;

  // One lock guards the state below. It is never held while calling out.
  std::mutex mutex_;
  std::optional<std::map<std::string, std::shared_ptr<FlyUDPData>>> udp_data_dict;
  std::shared_ptr<DeFlyScreenData> tcp_data_video;
  std::shared_ptr<DeFlyScreenData> tcp_data_transcode;
  UDPDataBlock udp_data_block;
  ErrorBlock udp_completion_block;
  TCPDataBlock tcp_data_block;
  ErrorBlock tcp_completion_block;
  std::shared_ptr<kit::net::UdpSocket> udp_socket;
  std::shared_ptr<kit::net::TcpSocket> tcp_socket;
  // Sockets stopped by the client itself, whose last report still reaches the callers.
  std::vector<std::weak_ptr<kit::net::UdpSocket>> closedUdpSockets_;
  std::vector<std::weak_ptr<kit::net::TcpSocket>> closedTcpSockets_;
  std::string currentConnectServer;
  uint64_t currentConnectServerPort = 0;
  bool userStopUdp = false;
  bool userStopTcp = false;
  bool isServerBreak_ = false;
};

// The error that a PC's server-error reply ends the poll with.
inline constexpr const char* kFlyScreenGlobalErrorDomain = "NSGlobalDomain";
inline constexpr const char* kFlyScreenServerErrorText = "服务器错误";
// Names of the client's two serial queues.
inline constexpr const char* kFlySocketQueueName = "rq_fly_socket_queue";
inline constexpr const char* kFlySocketDelegateQueueName = "rq_fly_socket_delegate_queue";
