#include "kit/testing/Barriers.h"

#include <memory>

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

bool httpBarrier(double timeout) {
  auto& client = net::HttpClient::shared();
  // A cached request looks its answer up on the cache's queue first and is sent from there on
  // a miss: quiet also means no cache operation still to run. A reply decoded off the main
  // thread is on its way until its outcome has run on the main queue.
  auto idle = [&client] {
    return client.pendingCount() == 0 && Cache::pendingOperations() == 0 &&
           pendingMainHandoffs() == 0;
  };
  // A completion may send a follow-up request: quiet only when nothing is pending after the
  // main queue ran what the last completions posted.
  for (;;) {
    if (!RunLoop::main().runUntil(idle, timeout)) return false;
    if (!mainQueueBarrier(timeout)) return false;
    if (idle()) return true;
  }
}

}  // namespace kit::testing
