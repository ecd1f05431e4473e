#pragma once

// The event loop behind a SocketQueue, shared by the sockets created on it. Only the socket
// sources include this (it brings in asio).

#include <sys/socket.h>
#include <unistd.h>
#include <asio.hpp>

#include <cerrno>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "kit/core/Clock.h"
#include "kit/core/Error.h"
#include "kit/net/SocketQueue.h"

namespace kit::net {

struct SocketQueue::Loop {
  asio::io_context io;
  std::optional<asio::executor_work_guard<asio::io_context::executor_type>> work;
  std::thread thread;

  // Every socket registers how to close it, so that the queue can close them all when it ends.
  std::mutex mutex;
  std::vector<std::pair<std::weak_ptr<void>, std::function<void()>>> members;

  void add(std::weak_ptr<void> life, std::function<void()> close) {
    std::lock_guard lock(mutex);
    std::erase_if(members, [](auto& m) { return m.first.expired(); });
    members.emplace_back(std::move(life), std::move(close));
  }

  bool finished = false;  // the loop's thread has ended (guarded by `mutex`)

  ~Loop() {
    // The thread holds the loop until its last handler is done, so it may be the one that
    // ends it.
    if (thread.joinable()) {
      if (isCurrent())
        thread.detach();
      else
        thread.join();
    }
  }

  bool isCurrent() const { return std::this_thread::get_id() == thread.get_id(); }

  // Runs `task` on the loop and waits for its answer; inline when already on the loop, or
  // when the loop has ended (nothing else runs the sockets then).
  template <class T>
  T sync(std::function<T()> task) {
    if (isCurrent()) return task();
    std::packaged_task<T()> packaged(std::move(task));
    auto answer = packaged.get_future();
    {
      std::unique_lock lock(mutex);
      if (finished) {
        lock.unlock();
        packaged();
        return answer.get();
      }
      asio::post(io, [&packaged] { packaged(); });
    }
    return answer.get();
  }

  // The body of the loop's thread.
  void run() {
    io.run();
    {
      std::lock_guard lock(mutex);
      finished = true;
    }
    // What was posted while the loop was ending still runs.
    io.restart();
    io.poll();
  }
};

// Opens `socket` (closed) for `protocol` with close-on-exec set from the start. asio opens its
// sockets without it, and the processes the app starts (the web engine's, which inherit every
// descriptor without the flag) would keep such a socket, and its port, after the app closed
// it: a port bound again at once would then be "in use".
template <class Socket, class Protocol>
void openCloseOnExec(Socket& socket, const Protocol& protocol, std::error_code& ec) {
  const int fd = ::socket(protocol.family(), protocol.type() | SOCK_CLOEXEC, protocol.protocol());
  if (fd < 0) {
    ec = std::error_code(errno, std::system_category());
    return;
  }
  socket.assign(protocol, fd, ec);
  if (ec) ::close(fd);
}

inline Error posixError(const std::error_code& ec) {
  return Error{kPOSIXErrorDomain, ec.value(), ec.message(), {}};
}

inline Error socketError(SocketErrorCode code, const std::string& message) {
  return Error{kSocketErrorDomain, code, message, {}};
}

// A time-out on kit::clock(): fires `onFire` on the loop once the clock has passed the
// deadline. With a manual clock the timer looks at the clock every few milliseconds, since
// nothing tells it when a test moves the clock.
class ClockDeadline {
 public:
  explicit ClockDeadline(asio::io_context& io) : timer_(io) {}

  // `keepAlive` is held by the pending wait (the owner of this deadline).
  void arm(double seconds, std::shared_ptr<void> keepAlive, std::function<void()> onFire) {
    cancel();
    if (seconds <= 0) return;
    deadline_ = clock().now() + seconds;
    onFire_ = std::move(onFire);
    schedule(generation_, std::move(keepAlive));
  }
  void cancel() {
    ++generation_;
    onFire_ = nullptr;
    timer_.cancel();
  }

 private:
  void schedule(uint64_t generation, std::shared_ptr<void> keepAlive) {
    const Clock& c = clock();
    double remaining = deadline_ - c.now();
    auto wait = c.isManual() ? std::chrono::milliseconds(2)
                             : std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                   std::chrono::duration<double>(std::max(remaining, 0.0)));
    timer_.expires_after(wait);
    timer_.async_wait([this, generation, keepAlive](const std::error_code& ec) {
      if (ec || generation != generation_) return;
      if (clock().now() < deadline_) {
        schedule(generation, keepAlive);
        return;
      }
      auto fire = std::move(onFire_);
      onFire_ = nullptr;
      if (fire) fire();
    });
  }

  asio::steady_timer timer_;
  double deadline_ = 0;
  uint64_t generation_ = 0;
  std::function<void()> onFire_;
};

}  // namespace kit::net
