#include "kit/net/UdpSocket.h"

#include <array>

#include "kit/core/Dispatch.h"
#include "kit/net/SocketLoop.h"

namespace kit::net {

namespace {
constexpr size_t kMaxDatagram = 65536;

// An IPv4 address received on a dual-stack socket reads as its plain dotted form.
std::string hostText(const asio::ip::address& address) {
  if (address.is_v6() && address.to_v6().is_v4_mapped())
    return asio::ip::make_address_v4(asio::ip::v4_mapped, address.to_v6()).to_string();
  return address.to_string();
}
}  // namespace

struct UdpSocket::Impl {
  explicit Impl(std::shared_ptr<SocketQueue::Loop> l) : loop(std::move(l)), socket(loop->io) {}

  std::shared_ptr<SocketQueue::Loop> loop;
  asio::ip::udp::socket socket;  // used on the loop only

  std::mutex mutex;  // guards what follows
  std::weak_ptr<UdpSocketDelegate> delegate;
  std::shared_ptr<SerialQueue> delegateQueue;
  bool bound = false;
  bool armed = false;
  bool closed = false;
  uint16_t port = 0;

  // Loop only.
  std::array<uint8_t, kMaxDatagram> buffer{};
  asio::ip::udp::endpoint sender;

  template <class F>
  void notify(F&& call) {
    std::weak_ptr<UdpSocketDelegate> d;
    std::shared_ptr<SerialQueue> queue;
    {
      std::lock_guard lock(mutex);
      d = delegate;
      queue = delegateQueue;
    }
    if (queue)
      queue->async([d, call = std::forward<F>(call)] {
        if (auto strong = d.lock()) call(*strong);
      });
  }
};

std::shared_ptr<UdpSocket> UdpSocket::create(SocketQueue& queue,
                                             std::weak_ptr<UdpSocketDelegate> delegate,
                                             std::shared_ptr<SerialQueue> delegateQueue) {
  std::shared_ptr<UdpSocket> socket(new UdpSocket());
  socket->impl_ = std::make_unique<Impl>(queue.loop());
  socket->impl_->delegate = std::move(delegate);
  socket->impl_->delegateQueue = std::move(delegateQueue);
  std::weak_ptr<UdpSocket> weak = socket;
  queue.loop()->add(weak, [weak] {
    if (auto s = weak.lock()) s->close();
  });
  return socket;
}

UdpSocket::~UdpSocket() {
  if (!impl_) return;
  // The last owner may be a finished handler on the loop or anyone else; closing the handle
  // needs no loop.
  std::error_code ec;
  impl_->socket.close(ec);
}

bool UdpSocket::bindToPort(uint16_t port, Error* error) {
  auto self = shared_from_this();
  std::optional<Error> failure =
      impl_->loop->sync<std::optional<Error>>([self, port]() -> std::optional<Error> {
        Impl& d = *self->impl_;
        {
          std::lock_guard lock(d.mutex);
          if (d.closed) return socketError(kSocketBadParamError, "the socket is closed");
          if (d.bound) return socketError(kSocketBadParamError, "the socket is already bound");
        }
        std::error_code ec;
        openCloseOnExec(d.socket, asio::ip::udp::v4(), ec);
        if (!ec) d.socket.bind(asio::ip::udp::endpoint(asio::ip::address_v4::any(), port), ec);
        if (ec) {
          std::error_code ignored;
          d.socket.close(ignored);
          return posixError(ec);
        }
        std::lock_guard lock(d.mutex);
        d.bound = true;
        d.port = d.socket.local_endpoint(ec).port();
        return std::nullopt;
      });
  if (failure && error) *error = *failure;
  return !failure;
}

bool UdpSocket::receiveOnce(Error* error) {
  {
    std::lock_guard lock(impl_->mutex);
    std::optional<Error> failure;
    if (impl_->closed)
      failure = socketError(kSocketBadParamError, "the socket is closed");
    else if (!impl_->bound)
      failure = socketError(kSocketNotBoundError, "the socket is not bound");
    if (failure) {
      if (error) *error = *failure;
      return false;
    }
    if (impl_->armed) return true;
    impl_->armed = true;
  }
  auto self = shared_from_this();
  asio::post(impl_->loop->io, [self] {
    Impl& d = *self->impl_;
    {
      std::lock_guard lock(d.mutex);
      if (d.closed) return;
    }
    d.socket.async_receive_from(
        asio::buffer(d.buffer), d.sender, [self](const std::error_code& ec, size_t length) {
          Impl& d = *self->impl_;
          {
            std::lock_guard lock(d.mutex);
            d.armed = false;
            if (d.closed) return;
          }
          if (ec) {
            // Receiving failed for good: the socket closes with the reason.
            Error failure = posixError(ec);
            {
              std::lock_guard lock(d.mutex);
              d.closed = true;
            }
            std::error_code ignored;
            d.socket.close(ignored);
            d.notify([self, failure](UdpSocketDelegate& delegate) {
              delegate.udpSocketDidClose(*self, failure);
            });
            return;
          }
          std::vector<uint8_t> data(d.buffer.begin(),
                                    d.buffer.begin() + static_cast<std::ptrdiff_t>(length));
          std::string host = hostText(d.sender.address());
          uint16_t port = d.sender.port();
          d.notify([self, data = std::move(data), host, port](UdpSocketDelegate& delegate) {
            delegate.udpSocketDidReceiveData(*self, data, host, port);
          });
        });
  });
  return true;
}

void UdpSocket::close() {
  {
    std::lock_guard lock(impl_->mutex);
    if (impl_->closed) return;
    impl_->closed = true;
  }
  auto self = shared_from_this();
  impl_->notify(
      [self](UdpSocketDelegate& delegate) { delegate.udpSocketDidClose(*self, std::nullopt); });
  asio::post(impl_->loop->io, [self] {
    std::error_code ignored;
    self->impl_->socket.close(ignored);
  });
}

void UdpSocket::setDelegate(std::weak_ptr<UdpSocketDelegate> delegate,
                            std::shared_ptr<SerialQueue> delegateQueue) {
  std::lock_guard lock(impl_->mutex);
  impl_->delegate = std::move(delegate);
  impl_->delegateQueue = std::move(delegateQueue);
}

bool UdpSocket::isClosed() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->closed;
}

uint16_t UdpSocket::localPort() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->port;
}

}  // namespace kit::net
