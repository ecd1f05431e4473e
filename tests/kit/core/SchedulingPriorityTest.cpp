#include "kit/core/SchedulingPriority.h"

#include <gtest/gtest.h>

#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

// One way a thread may change its own scheduling, answering the errno it got (0: done).
struct Attempt {
  const char* name;
  std::function<int()> run;
  int refusedWith;  // under the rule; 0 where the rule lets it through
};

int errnoOf(long result) { return result == 0 ? 0 : errno; }

int niceNow() { return getpriority(PRIO_PROCESS, 0); }

std::vector<Attempt> attempts() {
  const sched_param none{};
  return {
      {"the idle policy", [none] { return errnoOf(sched_setscheduler(0, SCHED_IDLE, &none)); }, EPERM},
      {"the idle policy through pthreads, reset at fork",
       [none] { return pthread_setschedparam(pthread_self(), SCHED_IDLE | SCHED_RESET_ON_FORK, &none); },
       EPERM},
      {"the batch policy", [none] { return pthread_setschedparam(pthread_self(), SCHED_BATCH, &none); }, EPERM},
      {"a higher nice value", [] { return errnoOf(setpriority(PRIO_PROCESS, 0, niceNow() + 1)); }, EPERM},
      {"the lowest priority", [] { return errnoOf(setpriority(PRIO_PROCESS, 0, 19)); }, EPERM},
      {"the extended call", [] {
         // The normal policy at nice 0, which keeps or raises the thread's level: refused as
         // unknown all the same, so that callers fall back to the calls that are checked.
         char attributes[64] = {};
         return errnoOf(syscall(SYS_sched_setattr, 0, attributes, 0));
       }, ENOSYS},
      // What keeps the level stays allowed.
      {"the normal policy", [none] { return errnoOf(sched_setscheduler(0, SCHED_OTHER, &none)); }, 0},
      {"the same nice value", [] { return errnoOf(setpriority(PRIO_PROCESS, 0, niceNow())); }, 0},
  };
}

// What each attempt gets on the calling thread, and whether its thread is still at the normal
// policy and its nice value afterwards.
struct Outcome {
  std::vector<int> errors;
  bool levelKept = false;
};

Outcome attemptAll(int nice) {
  Outcome outcome;
  for (const Attempt& a : attempts()) outcome.errors.push_back(a.run());
  outcome.levelKept = (sched_getscheduler(0) & ~SCHED_RESET_ON_FORK) == SCHED_OTHER && niceNow() == nice;
  return outcome;
}

void expectRefused(const Outcome& outcome, const std::string& where) {
  const auto all = attempts();
  ASSERT_EQ(outcome.errors.size(), all.size());
  for (size_t i = 0; i < all.size(); ++i) {
    if (all[i].refusedWith == 0)
      EXPECT_EQ(outcome.errors[i], 0) << where << ": " << all[i].name;
    else
      EXPECT_EQ(outcome.errors[i], all[i].refusedWith) << where << ": " << all[i].name;
  }
  EXPECT_TRUE(outcome.levelKept) << where << ": the thread's policy or nice value changed";
}

// A thread that keeps its priority, the threads it starts and the processes it forks, also once
// they exec another program, cannot lower theirs; each may still set what keeps its level.
TEST(SchedulingPriorityTest, AThreadAndWhatItStartsCannotLowerTheirPriority) {
  const int nice = niceNow();
  Outcome onThread, onItsThread;
  int childStatus = -1, execStatus = -1;
  bool kept = false;
  std::thread([&] {
    kept = kit::keepSchedulingPriority();
    if (!kept) return;
    onThread = attemptAll(nice);
    std::thread([&] { onItsThread = attemptAll(nice); }).join();
    // A forked process: each attempt's error, one byte each, through a pipe.
    int fds[2];
    if (pipe(fds) != 0) return;
    const pid_t child = fork();
    if (child == 0) {
      close(fds[0]);
      const Outcome outcome = attemptAll(nice);
      std::vector<char> bytes;
      for (int e : outcome.errors) bytes.push_back(char(e));
      bytes.push_back(outcome.levelKept ? 1 : 0);
      const bool written = write(fds[1], bytes.data(), bytes.size()) == ssize_t(bytes.size());
      _exit(written ? 0 : 1);
    }
    close(fds[1]);
    char bytes[64] = {};
    const ssize_t n = read(fds[0], bytes, sizeof bytes);
    close(fds[0]);
    waitpid(child, &childStatus, 0);
    Outcome forked;
    for (ssize_t i = 0; i + 1 < n; ++i) forked.errors.push_back(bytes[i]);
    forked.levelKept = n > 0 && bytes[n - 1] == 1;
    expectRefused(forked, "a forked process");
    // Another program, started as a library starts its helpers: the system's tool that sets a
    // policy fails to set the idle one.
    if (access("/usr/bin/chrt", X_OK) == 0) {
      char chrt[] = "/usr/bin/chrt", idle[] = "--idle", zero[] = "0", truth[] = "/bin/true";
      char* argv[] = {chrt, idle, zero, truth, nullptr};
      posix_spawn_file_actions_t actions;
      posix_spawn_file_actions_init(&actions);
      posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
      pid_t pid = 0;
      if (posix_spawn(&pid, chrt, &actions, nullptr, argv, environ) == 0) waitpid(pid, &execStatus, 0);
      posix_spawn_file_actions_destroy(&actions);
    }
  }).join();
  if (!kept) GTEST_SKIP() << "this system has no seccomp filters";
  expectRefused(onThread, "the thread");
  expectRefused(onItsThread, "a thread it started");
  EXPECT_TRUE(WIFEXITED(childStatus) && WEXITSTATUS(childStatus) == 0);
  if (execStatus != -1) {
    EXPECT_FALSE(WIFEXITED(execStatus) && WEXITSTATUS(execStatus) == 0)
        << "chrt set the idle policy in a process started by the thread";
  }
}

// The rule is the thread's: the process's other threads may still lower their own priority.
TEST(SchedulingPriorityTest, TheOtherThreadsAreNotConcerned) {
  std::thread([] { kit::keepSchedulingPriority(); }).join();
  int batch = -1, policy = -1, back = -1;
  std::thread([&] {
    const sched_param none{};
    // The batch policy, not the idle one: a thread left idle may get no time on a busy machine.
    batch = pthread_setschedparam(pthread_self(), SCHED_BATCH, &none);
    policy = sched_getscheduler(0);
    back = pthread_setschedparam(pthread_self(), SCHED_OTHER, &none);
  }).join();
  EXPECT_EQ(batch, 0);
  EXPECT_EQ(policy, SCHED_BATCH);
  EXPECT_EQ(back, 0);
}

}  // namespace
