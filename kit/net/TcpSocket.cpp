#include "kit/net/TcpSocket.h"

#include <algorithm>
#include <array>
#include <deque>

#include "kit/core/Dispatch.h"
#include "kit/net/SocketLoop.h"

namespace kit::net {

namespace {
constexpr size_t kReadChunk = 64 * 1024;

enum class State { Disconnected, Connecting, Connected };

struct PendingRead {
  TcpSocket::FrameFunction frame;
  size_t maxLength;
  double timeout;
  int64_t tag;
};

struct PendingWrite {
  std::vector<uint8_t> data;
  double timeout;
  int64_t tag;
};
}  // namespace

struct TcpSocket::Impl {
  explicit Impl(std::shared_ptr<SocketQueue::Loop> l)
      : loop(std::move(l)),
        socket(loop->io),
        resolver(loop->io),
        connectDeadline(loop->io),
        readDeadline(loop->io),
        writeDeadline(loop->io) {}

  std::shared_ptr<SocketQueue::Loop> loop;

  mutable std::mutex mutex;  // guards what follows
  std::weak_ptr<TcpSocketDelegate> delegate;
  std::shared_ptr<SerialQueue> delegateQueue;
  State state = State::Disconnected;
  uint64_t connection = 0;  // counts connections, so that work of an ended one is ignored
  std::string host;
  uint16_t port = 0;
  bool autoDisconnect = true;

  // Loop only.
  asio::ip::tcp::socket socket;
  asio::ip::tcp::resolver resolver;
  ClockDeadline connectDeadline;
  ClockDeadline readDeadline;
  ClockDeadline writeDeadline;
  std::deque<PendingRead> reads;
  std::deque<PendingWrite> writes;
  std::vector<uint8_t> buffer;  // received, not yet handed out
  std::array<uint8_t, kReadChunk> chunk{};
  bool receiving = false;       // a receive is in flight
  bool writing = false;         // a write is in flight
  bool readTimerArmed = false;  // for the read at the front
  bool readClosed = false;      // the peer closed its side (with auto-disconnect off)

  bool isCurrent(uint64_t generation) const {
    std::lock_guard lock(mutex);
    return generation == connection && state != State::Disconnected;
  }

  template <class F>
  void notifyWith(std::weak_ptr<TcpSocketDelegate> d, std::shared_ptr<SerialQueue> queue,
                  F&& call) {
    if (queue)
      queue->async([d, call = std::forward<F>(call)] {
        if (auto strong = d.lock()) call(*strong);
      });
  }
  template <class F>
  void notify(F&& call) {
    std::weak_ptr<TcpSocketDelegate> d;
    std::shared_ptr<SerialQueue> queue;
    {
      std::lock_guard lock(mutex);
      d = delegate;
      queue = delegateQueue;
    }
    notifyWith(d, queue, std::forward<F>(call));
  }

  // Loop only: drops the transport and everything queued on it.
  void closeTransport() {
    connectDeadline.cancel();
    readDeadline.cancel();
    writeDeadline.cancel();
    resolver.cancel();
    std::error_code ignored;
    socket.shutdown(asio::ip::tcp::socket::shutdown_both, ignored);
    socket.close(ignored);
    reads.clear();
    writes.clear();
    buffer.clear();
    readTimerArmed = false;
    readClosed = false;
  }
};

namespace {

// Loop only: ends connection `generation` with `error`, once.
void fail(const std::shared_ptr<TcpSocket>& self, TcpSocket::Impl& d, uint64_t generation,
          Error error) {
  {
    std::lock_guard lock(d.mutex);
    if (generation != d.connection || d.state == State::Disconnected) return;
    d.state = State::Disconnected;
    ++d.connection;
  }
  d.closeTransport();
  d.notify(
      [self, error](TcpSocketDelegate& delegate) { delegate.socketDidDisconnect(*self, error); });
}

void pumpWrites(const std::shared_ptr<TcpSocket>& self, TcpSocket::Impl& d, uint64_t generation);
void pumpReads(const std::shared_ptr<TcpSocket>& self, TcpSocket::Impl& d, uint64_t generation);

// Loop only: connects to the resolved addresses in turn, each on a socket opened with
// close-on-exec (asio's own connect over a range would open them without it), and once
// connected starts the queued writes and reads. `last` is the error to fail with when no
// address is left.
void connectInTurn(const std::shared_ptr<TcpSocket>& self, TcpSocket::Impl& d, uint64_t generation,
                   const std::string& host, uint16_t port,
                   std::shared_ptr<const std::vector<asio::ip::tcp::endpoint>> endpoints,
                   size_t next, std::error_code last) {
  while (next < endpoints->size()) {
    const asio::ip::tcp::endpoint endpoint = (*endpoints)[next++];
    std::error_code ignored;
    d.socket.close(ignored);
    openCloseOnExec(d.socket, endpoint.protocol(), last);
    if (last) continue;
    d.socket.async_connect(
        endpoint, [self, &d, generation, host, port, endpoints, next](std::error_code ec) {
          if (!d.isCurrent(generation)) return;
          if (!ec && !d.socket.is_open()) ec = asio::error::operation_aborted;
          if (ec) {
            if (ec == asio::error::operation_aborted)
              fail(self, d, generation, posixError(ec));
            else
              connectInTurn(self, d, generation, host, port, endpoints, next, ec);
            return;
          }
          d.connectDeadline.cancel();
          {
            std::lock_guard lock(d.mutex);
            d.state = State::Connected;
          }
          d.notify([self, host, port](TcpSocketDelegate& delegate) {
            delegate.socketDidConnect(*self, host, port);
          });
          pumpWrites(self, d, generation);
          pumpReads(self, d, generation);
        });
    return;
  }
  fail(self, d, generation, posixError(last));
}

void pumpWrites(const std::shared_ptr<TcpSocket>& self, TcpSocket::Impl& d, uint64_t generation) {
  {
    std::lock_guard lock(d.mutex);
    if (generation != d.connection || d.state != State::Connected) return;
  }
  if (d.writing || d.writes.empty()) return;
  d.writing = true;
  PendingWrite& write = d.writes.front();
  d.writeDeadline.arm(write.timeout, self, [self, &d, generation] {
    fail(self, d, generation, socketError(kSocketWriteTimeoutError, "Write operation timed out"));
  });
  asio::async_write(d.socket, asio::buffer(write.data),
                    [self, &d, generation](const std::error_code& ec, size_t) {
                      d.writing = false;
                      if (!d.isCurrent(generation)) return;
                      d.writeDeadline.cancel();
                      if (ec) {
                        fail(self, d, generation, posixError(ec));
                        return;
                      }
                      int64_t tag = d.writes.front().tag;
                      d.writes.pop_front();
                      d.notify([self, tag](TcpSocketDelegate& delegate) {
                        delegate.socketDidWriteData(*self, tag);
                      });
                      pumpWrites(self, d, generation);
                    });
}

void pumpReads(const std::shared_ptr<TcpSocket>& self, TcpSocket::Impl& d, uint64_t generation) {
  {
    std::lock_guard lock(d.mutex);
    if (generation != d.connection || d.state != State::Connected) return;
  }
  while (!d.reads.empty()) {
    PendingRead& read = d.reads.front();
    size_t length = d.buffer.empty() ? 0 : read.frame(d.buffer.data(), d.buffer.size());
    if (length > 0) {
      length = std::min(length, d.buffer.size());
      std::vector<uint8_t> message(d.buffer.begin(),
                                   d.buffer.begin() + static_cast<std::ptrdiff_t>(length));
      d.buffer.erase(d.buffer.begin(), d.buffer.begin() + static_cast<std::ptrdiff_t>(length));
      int64_t tag = read.tag;
      d.reads.pop_front();
      d.readDeadline.cancel();
      d.readTimerArmed = false;
      d.notify([self, message = std::move(message), tag](TcpSocketDelegate& delegate) {
        delegate.socketDidReadData(*self, message, tag);
      });
      continue;
    }
    if (d.buffer.size() >= read.maxLength) {
      fail(self, d, generation,
           socketError(kSocketReadMaxedOutError, "Read operation reached set maximum length"));
      return;
    }
    if (!d.readTimerArmed) {
      d.readTimerArmed = true;
      d.readDeadline.arm(read.timeout, self, [self, &d, generation] {
        fail(self, d, generation, socketError(kSocketReadTimeoutError, "Read operation timed out"));
      });
    }
    break;
  }
  if (d.reads.empty() || d.receiving || d.readClosed) return;
  d.receiving = true;
  size_t room = std::min(kReadChunk, d.reads.front().maxLength - d.buffer.size());
  d.socket.async_read_some(asio::buffer(d.chunk.data(), room), [self, &d, generation](
                                                                   const std::error_code& ec,
                                                                   size_t received) {
    d.receiving = false;
    if (!d.isCurrent(generation)) return;
    if (ec == asio::error::eof) {
      bool autoDisconnect;
      {
        std::lock_guard lock(d.mutex);
        autoDisconnect = d.autoDisconnect;
      }
      if (autoDisconnect) {
        fail(self, d, generation, socketError(kSocketClosedError, "Socket closed by remote peer"));
      } else {
        d.readClosed = true;
      }
      return;
    }
    if (ec) {
      fail(self, d, generation, posixError(ec));
      return;
    }
    d.buffer.insert(d.buffer.end(), d.chunk.begin(),
                    d.chunk.begin() + static_cast<std::ptrdiff_t>(received));
    pumpReads(self, d, generation);
  });
}

}  // namespace

std::shared_ptr<TcpSocket> TcpSocket::create(SocketQueue& queue,
                                             std::weak_ptr<TcpSocketDelegate> delegate,
                                             std::shared_ptr<SerialQueue> delegateQueue) {
  std::shared_ptr<TcpSocket> socket(new TcpSocket());
  socket->impl_ = std::make_shared<Impl>(queue.loop());
  socket->impl_->delegate = std::move(delegate);
  socket->impl_->delegateQueue = std::move(delegateQueue);
  std::weak_ptr<TcpSocket> weak = socket;
  queue.loop()->add(weak, [weak] {
    if (auto s = weak.lock()) s->disconnect();
  });
  return socket;
}

TcpSocket::~TcpSocket() {
  if (!impl_) return;
  std::error_code ignored;
  impl_->socket.close(ignored);
}

void TcpSocket::setAutoDisconnectOnClosedReadStream(bool on) {
  std::lock_guard lock(impl_->mutex);
  impl_->autoDisconnect = on;
}

bool TcpSocket::connectToHost(const std::string& host, uint16_t port, double timeout,
                              Error* error) {
  uint64_t generation;
  {
    std::lock_guard lock(impl_->mutex);
    std::optional<Error> failure;
    if (host.empty())
      failure = socketError(kSocketBadParamError, "Invalid host parameter (nil or \"\")");
    else if (port == 0)
      failure = socketError(kSocketBadParamError, "Invalid port 0");
    else if (impl_->state != State::Disconnected)
      failure = socketError(kSocketBadParamError,
                            "Attempting to connect while connected or accepting connections");
    if (failure) {
      if (error) *error = *failure;
      return false;
    }
    impl_->state = State::Connecting;
    generation = ++impl_->connection;
    impl_->host = host;
    impl_->port = port;
  }
  auto self = shared_from_this();
  asio::post(impl_->loop->io, [self, host, port, timeout, generation] {
    Impl& d = *self->impl_;
    if (!d.isCurrent(generation)) return;
    d.connectDeadline.arm(timeout, self, [self, &d, generation] {
      fail(self, d, generation,
           socketError(kSocketConnectTimeoutError, "Attempt to connect to host timed out"));
    });
    // An address needs no resolving (the resolver would answer from a thread of its own).
    std::error_code notAnAddress;
    const asio::ip::address address = asio::ip::make_address(host, notAnAddress);
    if (!notAnAddress) {
      connectInTurn(self, d, generation, host, port,
                    std::make_shared<std::vector<asio::ip::tcp::endpoint>>(
                        1, asio::ip::tcp::endpoint(address, port)),
                    0, asio::error::not_found);
      return;
    }
    d.resolver.async_resolve(
        host, std::to_string(port), asio::ip::resolver_base::numeric_service,
        [self, &d, generation, host, port](const std::error_code& ec,
                                           asio::ip::tcp::resolver::results_type results) {
          if (!d.isCurrent(generation)) return;
          if (ec) {
            fail(self, d, generation, posixError(ec));
            return;
          }
          auto endpoints = std::make_shared<std::vector<asio::ip::tcp::endpoint>>();
          for (const auto& entry : results) endpoints->push_back(entry.endpoint());
          connectInTurn(self, d, generation, host, port, std::move(endpoints), 0,
                        asio::error::not_found);
        });
  });
  return true;
}

void TcpSocket::writeData(std::vector<uint8_t> data, double timeout, int64_t tag) {
  uint64_t generation;
  {
    std::lock_guard lock(impl_->mutex);
    if (impl_->state == State::Disconnected) return;
    generation = impl_->connection;
  }
  auto self = shared_from_this();
  asio::post(impl_->loop->io, [self, data = std::move(data), timeout, tag, generation]() mutable {
    Impl& d = *self->impl_;
    if (!d.isCurrent(generation)) return;
    d.writes.push_back(PendingWrite{std::move(data), timeout, tag});
    pumpWrites(self, d, generation);
  });
}

void TcpSocket::readData(FrameFunction frame, size_t maxLength, double timeout, int64_t tag) {
  if (!frame || maxLength == 0) return;
  uint64_t generation;
  {
    std::lock_guard lock(impl_->mutex);
    if (impl_->state == State::Disconnected) return;
    generation = impl_->connection;
  }
  auto self = shared_from_this();
  asio::post(impl_->loop->io,
             [self, frame = std::move(frame), maxLength, timeout, tag, generation]() mutable {
               Impl& d = *self->impl_;
               if (!d.isCurrent(generation)) return;
               d.reads.push_back(PendingRead{std::move(frame), maxLength, timeout, tag});
               pumpReads(self, d, generation);
             });
}

void TcpSocket::readDataToData(std::vector<uint8_t> separator, size_t maxLength, double timeout,
                               int64_t tag) {
  if (separator.empty()) return;
  readData(
      [separator = std::move(separator)](const uint8_t* bytes, size_t length) -> size_t {
        const uint8_t* end = bytes + length;
        const uint8_t* found = std::search(bytes, end, separator.begin(), separator.end());
        return found == end ? 0 : static_cast<size_t>(found - bytes) + separator.size();
      },
      maxLength, timeout, tag);
}

void TcpSocket::disconnect() {
  std::weak_ptr<TcpSocketDelegate> d;
  std::shared_ptr<SerialQueue> queue;
  {
    std::lock_guard lock(impl_->mutex);
    if (impl_->state == State::Disconnected) return;
    impl_->state = State::Disconnected;
    ++impl_->connection;
    d = impl_->delegate;
    queue = impl_->delegateQueue;
  }
  auto self = shared_from_this();
  impl_->notifyWith(d, queue, [self](TcpSocketDelegate& delegate) {
    delegate.socketDidDisconnect(*self, std::nullopt);
  });
  asio::post(impl_->loop->io, [self] { self->impl_->closeTransport(); });
}

void TcpSocket::setDelegate(std::weak_ptr<TcpSocketDelegate> delegate,
                            std::shared_ptr<SerialQueue> delegateQueue) {
  std::lock_guard lock(impl_->mutex);
  impl_->delegate = std::move(delegate);
  impl_->delegateQueue = std::move(delegateQueue);
}

bool TcpSocket::isConnected() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->state == State::Connected;
}

bool TcpSocket::isDisconnected() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->state == State::Disconnected;
}

std::string TcpSocket::connectedHost() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->host;
}

uint16_t TcpSocket::connectedPort() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->port;
}

}  // namespace kit::net
