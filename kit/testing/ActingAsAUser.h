#pragma once

// Tests run as root in CI, and root opens, makes and renames whatever it likes, whatever the
// modes say. For a case about what a user may not do (a folder the user cannot write, a file of
// mode 000, another owner's file), this takes root's power over files away from the calling
// thread while it lives, and gives it back after: capabilities are per thread, so the rest of
// the process keeps them. For a user's process it does nothing. Include from tests only.

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace kit::testing {

class ActingAsAUser {
 public:
  ActingAsAUser() {
    if (::geteuid() != 0) return;
    if (::syscall(SYS_capget, &header_, saved_) != 0) {
      ok_ = false;
      return;
    }
    __user_cap_data_struct data[2] = {saved_[0], saved_[1]};
    for (const int cap : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER})
      data[cap / 32].effective &= ~(1u << (cap % 32));
    ok_ = ::syscall(SYS_capset, &header_, data) == 0;
    dropped_ = ok_;
  }
  ~ActingAsAUser() {
    if (dropped_) ::syscall(SYS_capset, &header_, saved_);  // still permitted: taken back
  }
  ActingAsAUser(const ActingAsAUser&) = delete;
  ActingAsAUser& operator=(const ActingAsAUser&) = delete;

  // Whether the thread now acts as a user would.
  bool ok() const { return ok_; }

 private:
  __user_cap_header_struct header_{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct saved_[2]{};
  bool ok_ = true;
  bool dropped_ = false;
};

}  // namespace kit::testing
