#include "kit/testing/Barriers.h"

#include <chrono>
#include <memory>
#include <thread>

#include "kit/core/Cache.h"
#include "kit/core/Dispatch.h"
#include "kit/core/RunLoop.h"
#include "kit/net/HttpClient.h"

namespace kit::testing {

bool mainQueueBarrier(double timeout) {
  auto reached = std::make_shared<bool>(false);
  RunLoop::main().post([reached] { *reached = true; });
  return RunLoop::main().runUntil([reached] { return *reached; }, timeout);
}

namespace {

// Turns the main run loop until `quiet` holds after the main queue ran what the last
// completions posted (a completion may send a follow-up request).
bool runUntilQuiet(const std::function<bool()>& quiet, double timeout) {
  for (;;) {
    if (!RunLoop::main().runUntil(quiet, timeout)) return false;
    if (!mainQueueBarrier(timeout)) return false;
    if (quiet()) return true;
  }
}

// No request on its way beyond `held`, no cache operation still to run and no reply still being
// decoded off the main thread.
bool quietBeside(size_t held) {
  // A reply is stored on the cache's queue after its completions: quiet also means no cache
  // operation still to run. A reply handed off the main thread (decoded, or read from a cache's
  // disk) is on its way until its outcome has run on the main queue; a request sent from there
  // is counted by the client before that hand-off ends.
  //
  // Work passes from one count to the other both ways (the HTTP worker hands a reply off before
  // the client stops counting it; a stored reply's read sends the request before its hand-off
  // ends), so the hand-offs are read before and after the client: a request that moved between
  // the two counts while they were read is seen in one of them.
  return pendingMainHandoffs() == 0 && net::HttpClient::shared().pendingCount() == held &&
         Cache::pendingOperations() == 0 && pendingMainHandoffs() == 0;
}

}  // namespace

bool httpBarrier(double timeout) {
  return runUntilQuiet([] { return quietBeside(0); }, timeout);
}

bool httpBarrierBeside(const std::function<size_t()>& heldBack, double timeout) {
  return runUntilQuiet([&heldBack] { return quietBeside(heldBack()); }, timeout);
}

bool waitWithoutTurningTheLoop(const std::function<bool()>& done, double timeout) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeout);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::yield();
  }
  return true;
}

}  // namespace kit::testing
