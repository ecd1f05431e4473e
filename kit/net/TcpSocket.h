#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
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

class TcpSocket;

// What a TCP socket reports, on its delegate queue. Every operation has an empty default.
class TcpSocketDelegate {
 public:
  virtual ~TcpSocketDelegate() = default;
  virtual void socketDidConnect(TcpSocket& socket, const std::string& host, uint16_t port) {
    (void)socket, (void)host, (void)port;
  }
  // One whole message of a read, with the read's tag.
  virtual void socketDidReadData(TcpSocket& socket, const std::vector<uint8_t>& data, int64_t tag) {
    (void)socket, (void)data, (void)tag;
  }
  virtual void socketDidWriteData(TcpSocket& socket, int64_t tag) { (void)socket, (void)tag; }
  // The connection ended: no error after `disconnect`; otherwise why (a refused or timed-out
  // connect, a read or write past its time-out, the peer closing, a read growing too long).
  virtual void socketDidDisconnect(TcpSocket& socket, const std::optional<Error>& error) {
    (void)socket, (void)error;
  }
};

// A TCP client socket with queued reads and writes (the platform's asynchronous socket): it
// does its work on a SocketQueue and reports on a serial delegate queue. Reads and writes
// may be queued before the connection is up; each starts once the connection is up and the
// ones queued before it are done, and its time-out counts from then. Time-outs are measured
// on kit::clock(), so a test's manual clock drives them. Any time-out, and any failure of the
// connection, ends the connection with an error. Every operation may be called from any
// thread.
class TcpSocket : public std::enable_shared_from_this<TcpSocket> {
 public:
  // How long the message at the front of the received bytes is: 0 while more bytes are
  // needed to tell, else its length in bytes (at least 1, at most the bytes given).
  using FrameFunction = std::function<size_t(const uint8_t* bytes, size_t length)>;

  static std::shared_ptr<TcpSocket> create(SocketQueue& queue,
                                           std::weak_ptr<TcpSocketDelegate> delegate,
                                           std::shared_ptr<SerialQueue> delegateQueue);
  ~TcpSocket();

  // The connection ends (with kSocketClosedError) when the peer closes its side. On by default.
  void setAutoDisconnectOnClosedReadStream(bool on);

  // Starts connecting to an IPv4 or IPv6 literal or a host name; `timeout` seconds (0 or
  // less: none) for the connection to come up. Fails at once, filling `error`, when the host
  // is empty, the port is 0 or the socket is not disconnected.
  bool connectToHost(const std::string& host, uint16_t port, double timeout,
                     Error* error = nullptr);
  void writeData(std::vector<uint8_t> data, double timeout, int64_t tag);
  // Reads one message as `frame` delimits it; a read that holds `maxLength` bytes without a
  // whole message ends the connection (kSocketReadMaxedOutError). Bytes after the message
  // stay for the next read.
  void readData(FrameFunction frame, size_t maxLength, double timeout, int64_t tag);
  // Reads up to and including the first occurrence of `separator`.
  void readDataToData(std::vector<uint8_t> separator, size_t maxLength, double timeout,
                      int64_t tag);
  // Ends the connection; the delegate set at the time of the call hears socketDidDisconnect
  // with no error. Queued reads and writes are dropped. Nothing happens when disconnected.
  void disconnect();
  void setDelegate(std::weak_ptr<TcpSocketDelegate> delegate,
                   std::shared_ptr<SerialQueue> delegateQueue);

  bool isConnected() const;
  bool isDisconnected() const;
  // The host and port given to connectToHost (empty and 0 before).
  std::string connectedHost() const;
  uint16_t connectedPort() const;

  struct Impl;

 private:
  TcpSocket() = default;
  std::shared_ptr<Impl> impl_;
};

}  // namespace kit::net
