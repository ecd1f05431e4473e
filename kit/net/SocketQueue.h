#pragma once

#include <memory>
#include <string>

namespace kit::net {

// The thread on which sockets do their input and output (the platform's socket queue): an
// event loop of its own that runs every operation of the sockets created on it. The queue
// outlives nothing it must not: sockets keep its loop alive, and destroying the queue closes
// the sockets still open on it and waits for their operations to end.
class SocketQueue {
 public:
  explicit SocketQueue(std::string label);
  ~SocketQueue();
  SocketQueue(const SocketQueue&) = delete;
  SocketQueue& operator=(const SocketQueue&) = delete;

  const std::string& label() const { return label_; }

  // Returns once the queue has run what was queued on it and has handed the input already
  // waiting on its sockets to their handlers (tests: a barrier before checking that nothing
  // happened). Not to be called on the queue itself.
  void flush();

  struct Loop;  // the event loop, shared with the sockets (defined in SocketLoop.h)
  const std::shared_ptr<Loop>& loop() const { return loop_; }

 private:
  std::string label_;
  std::shared_ptr<Loop> loop_;
};

// Errors of the sockets: kSocketErrorDomain with one of these codes, or kPOSIXErrorDomain.
inline constexpr const char* kSocketErrorDomain = "kit.net.Socket";
// What the operating system refused, with its errno value as the code.
inline constexpr const char* kPOSIXErrorDomain = "NSPOSIXErrorDomain";
enum SocketErrorCode : int {
  kSocketBadParamError = 1,  // a call that cannot start (empty host, bad port, wrong state)
  kSocketConnectTimeoutError = 2,
  kSocketReadTimeoutError = 3,
  kSocketWriteTimeoutError = 4,
  kSocketReadMaxedOutError = 5,  // more bytes than a read may hold, without a whole message
  kSocketClosedError = 6,        // the peer closed the connection
  kSocketNotBoundError = 7,
};

}  // namespace kit::net
