#pragma once

// Barriers for tests that check that something did not happen: each returns once the work
// already handed to a queue has run, so that a check after it sees all of that work's effects
// without waiting for time to pass. Main thread only.

#include <cstddef>
#include <functional>

namespace kit::testing {

// Turns the main run loop until a block posted to the main queue now has run, i.e. until
// everything posted before it has run. False when it did not run within `timeout` real seconds.
bool mainQueueBarrier(double timeout = 10);

// Turns the main run loop until the process's HTTP client has no request on its way, no cache
// operation is still to run (a reply being stored, a cache listing its disk), no work handed
// off the main thread is still to come back (kit::dispatchThenMain: a reply being decoded, a
// stored reply being read) and the completions of the requests have run on the main queue,
// including the requests that those completions sent in turn. False after `timeout` real
// seconds without that state.
bool httpBarrier(double timeout = 20);

// httpBarrier for a test whose server holds replies back until the test lets them go: the
// requests it holds count as quiet. Returns once the requests on their way are exactly the
// `heldBack()` ones the server holds (its count, asked again at each look) and everything else
// has come back as above. False after `timeout` real seconds without that state.
bool httpBarrierBeside(const std::function<size_t()>& heldBack, double timeout = 20);

// For a test that checks what work does while the main thread is busy (replies that come
// meanwhile wait in their order): polls `done` without turning the main run loop, so that what
// is posted to it stays there. False after `timeout` real seconds without `done`.
bool waitWithoutTurningTheLoop(const std::function<bool()>& done, double timeout = 20);

}  // namespace kit::testing
