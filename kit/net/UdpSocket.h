#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kit/core/Error.h"
#include "kit/net/SocketQueue.h"

namespace kit {
class SerialQueue;
}

namespace kit::net {

class UdpSocket;

// What a UDP socket reports, on its delegate queue. Every operation has an empty default.
class UdpSocketDelegate {
 public:
  virtual ~UdpSocketDelegate() = default;
  // One datagram and the IPv4 or IPv6 address (as text) and port that sent it.
  virtual void udpSocketDidReceiveData(UdpSocket& socket, const std::vector<uint8_t>& data,
                                       const std::string& fromHost, uint16_t fromPort) {
    (void)socket, (void)data, (void)fromHost, (void)fromPort;
  }
  // The socket closed: by `close` (no error) or because receiving failed.
  virtual void udpSocketDidClose(UdpSocket& socket, const std::optional<Error>& error) {
    (void)socket, (void)error;
  }
};

// A UDP socket that receives one datagram each time it is armed (the platform's "receive
// once"), doing its work on a SocketQueue and reporting on a serial delegate queue. Every
// operation may be called from any thread.
class UdpSocket : public std::enable_shared_from_this<UdpSocket> {
 public:
  static std::shared_ptr<UdpSocket> create(SocketQueue& queue,
                                           std::weak_ptr<UdpSocketDelegate> delegate,
                                           std::shared_ptr<SerialQueue> delegateQueue);
  ~UdpSocket();

  // Binds to `port` on every IPv4 address (0: a free port). Fails when already bound or closed.
  bool bindToPort(uint16_t port, Error* error = nullptr);
  // Arms the delivery of exactly one datagram; arming an armed socket changes nothing. Fails
  // when the socket is not bound or is closed.
  bool receiveOnce(Error* error = nullptr);
  // Closes the socket; the delegate set at the time of the call hears udpSocketDidClose with
  // no error. Closing a closed socket does nothing.
  void close();
  // Replaces (or, with nulls, clears) the delegate and its queue.
  void setDelegate(std::weak_ptr<UdpSocketDelegate> delegate,
                   std::shared_ptr<SerialQueue> delegateQueue);

  bool isClosed() const;
  uint16_t localPort() const;

  struct Impl;

 private:
  UdpSocket() = default;
  std::unique_ptr<Impl> impl_;
};

}  // namespace kit::net
