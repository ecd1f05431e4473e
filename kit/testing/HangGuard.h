#pragma once

#include <functional>

namespace kit::testing {

// For a test that checks that a call does not wait for something the test holds back (a server
// that stalls its reply, a client that never finishes its request): runs `call` on the calling
// thread, and should it not have returned after `bound` real seconds, runs `letGo` on a helper
// thread to end whatever the call may be waiting for (stopping the server), so that the test
// fails instead of hanging. The bound only guards a hang; it is no measure of speed. Answers
// whether `call` returned by itself, with `letGo` never run.
bool returnsWhileHeldBack(const std::function<void()>& call, const std::function<void()>& letGo,
                          double bound = 60);

}  // namespace kit::testing
