#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace kit::testing {

// The names of this process's threads as the system has them (/proc/self/task/*/comm), in no
// particular order.
std::vector<std::string> threadNames();

// Whether thread `tid` of this process sleeps in a futex wait (a contended mutex, a condition
// variable, a join), as /proc/self/task/TID/syscall tells: a test that must know that another
// thread has come to a wait, without waiting for time to pass.
bool threadWaitsOnFutex(pid_t tid);
// Whether thread `tid` of this process sleeps in poll(2) (or ppoll), as above.
bool threadWaitsInPoll(pid_t tid);

// The numbers of this process's threads named `name`.
std::vector<pid_t> threadsNamed(const std::string& name);
// How many times thread `tid` of this process has gone to sleep of its own (its voluntary
// context switches): what its wake-ups cost, counted by the system, not timed.
long threadSleeps(pid_t tid);

}  // namespace kit::testing
