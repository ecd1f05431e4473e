#pragma once

#include "kit/core/Dispatch.h"

namespace kit::testing {

// While it lives, the global pool runs at most `workers` tasks at once and globalWorkerCount()
// answers `workers`, as on a machine with that many hardware threads; then the machine's count
// is back. One at a time.
class GlobalWorkerLimit {
 public:
  explicit GlobalWorkerLimit(unsigned workers) { setGlobalWorkerLimitForTesting(workers); }
  ~GlobalWorkerLimit() { setGlobalWorkerLimitForTesting(0); }
  GlobalWorkerLimit(const GlobalWorkerLimit&) = delete;
  GlobalWorkerLimit& operator=(const GlobalWorkerLimit&) = delete;
};

}  // namespace kit::testing
