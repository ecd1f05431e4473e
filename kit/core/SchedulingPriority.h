#pragma once

namespace kit {

// Keeps the calling thread, and every thread and process it starts from now on (and theirs in
// turn, across exec too), at the scheduling priority the thread has now: each of them may still
// raise its own or change it within that level, but a request to lower it is refused with EPERM
// (the idle and batch policies; a nice value above the one the thread has now), and the extended
// call sched_setattr answers ENOSYS, as on a kernel without it, so that its callers use the one
// that is checked. The app's other threads are not concerned.
//
// For work a user waits for that a library runs on threads and processes of its own and that
// lowers some of them by itself: a thread of the idle policy gets no time while normal work fills
// the machine's cores, so a thread that waits for one (one made at the idle policy, waited for
// until it has started) waits as long as the cores stay busy.
//
// The thread is also barred from gaining privileges through exec (set-user-ID programs run
// without theirs), as the system requires of a thread that sets such a rule for itself: call it
// on a thread of its own that starts only what it needs. Answers whether the rule is in force
// (false on a system without seccomp filters, whose threads then go on as before).
bool keepSchedulingPriority();

}  // namespace kit
