#include "kit/core/SchedulingPriority.h"

#include <errno.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sched.h>
#include <stddef.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>

#include "kit/core/Log.h"

namespace kit {

namespace {

#if defined(__x86_64__)
constexpr uint32_t kArch = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
constexpr uint32_t kArch = AUDIT_ARCH_AARCH64;
#else
constexpr uint32_t kArch = 0;  // not known here: no rule
#endif

// The low 32 bits of a call's argument (an int: a policy, a nice value).
constexpr uint32_t argLow(int index) {
  return uint32_t(offsetof(seccomp_data, args) + sizeof(uint64_t) * size_t(index)) +
#if __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
         4
#else
         0
#endif
      ;
}

// A nice value as the filter compares it: plus 20, so that the range -20..19 is 0..39 and a
// value below -20 wraps to above it.
constexpr uint32_t kNiceOffset = 20;

}  // namespace

bool keepSchedulingPriority() {
  if (kArch == 0) return false;
  errno = 0;
  const int nice = getpriority(PRIO_PROCESS, 0);  // this thread's
  if (nice == -1 && errno != 0) return false;
  const uint32_t niceKept = uint32_t(nice) + kNiceOffset;
  constexpr uint32_t kPolicyMask = ~uint32_t(SCHED_RESET_ON_FORK);
  constexpr uint32_t kRefused = SECCOMP_RET_ERRNO | (EPERM & SECCOMP_RET_DATA);
  constexpr uint32_t kUnknown = SECCOMP_RET_ERRNO | (ENOSYS & SECCOMP_RET_DATA);
  // Jumps count the instructions skipped after the one that jumps.
  sock_filter program[] = {
      /* 0 */ BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
      /* 1 */ BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kArch, 1, 0),
      /* 2 */ BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),  // another ABI's calls
      /* 3 */ BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
      /* 4 */ BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_sched_setscheduler, 4, 0),
      /* 5 */ BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_setpriority, 9, 0),
      /* 6 */ BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_sched_setattr, 1, 0),
      /* 7 */ BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
      /* 8 */ BPF_STMT(BPF_RET | BPF_K, kUnknown),
      // sched_setscheduler(pid, policy, param): the idle and batch policies are refused.
      /* 9 */ BPF_STMT(BPF_LD | BPF_W | BPF_ABS, argLow(1)),
      /* 10 */ BPF_STMT(BPF_ALU | BPF_AND | BPF_K, kPolicyMask),
      /* 11 */ BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SCHED_IDLE, 2, 0),
      /* 12 */ BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SCHED_BATCH, 1, 0),
      /* 13 */ BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
      /* 14 */ BPF_STMT(BPF_RET | BPF_K, kRefused),
      // setpriority(which, who, nice): a nice value above the one kept is refused.
      /* 15 */ BPF_STMT(BPF_LD | BPF_W | BPF_ABS, argLow(2)),
      /* 16 */ BPF_STMT(BPF_ALU | BPF_ADD | BPF_K, kNiceOffset),
      /* 17 */ BPF_JUMP(BPF_JMP | BPF_JGT | BPF_K, niceKept, 1, 0),
      /* 18 */ BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
      /* 19 */ BPF_STMT(BPF_RET | BPF_K, kRefused),
  };
  sock_fprog filter{static_cast<unsigned short>(sizeof program / sizeof program[0]), program};
  // Required of a thread without CAP_SYS_ADMIN; it is this thread's, as the filter is (no
  // SECCOMP_FILTER_FLAG_TSYNC): the other threads of the process keep theirs.
  if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 ||
      syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, 0, &filter) != 0) {
    log(LogLevel::Warn, "keepSchedulingPriority: no filter of system calls (%s): threads started "
        "here may lower their priority", std::strerror(errno));
    return false;
  }
  return true;
}

}  // namespace kit
