#pragma once

#include <memory>
#include <mutex>

#include "session/PXMUserAccount.h"

// Posted on the default notification centre (no object, no user info, main thread) whenever
// the logged-in user changes: a login, an automatic login at start-up, a registration followed
// by its automatic login, an avatar change, a logout.
inline constexpr const char* kPXMUserHeadImageResetNotifaction = "PXMUserHeadImageResetNotifaction";

// The user-defaults key of the Wi-Fi-only switch. It holds the NEGATION of the switch, so that
// a fresh installation (no key) answers Wi-Fi only.
inline constexpr const char* kPXMIsWifiDefaultsKey = "iswifi";

// The one process-wide login state. It holds the logged-in user in memory only; nothing is read
// from disk when it is made, and setting the account writes nothing. It never talks to the
// server: the API facade logs in, out and again, and replaces, saves or clears the account
// through the operations below.
//
// Used on the main thread; the account reference itself may be read from any thread.
class PXMUserAccountViewModel {
 public:
  static PXMUserAccountViewModel& shareUserAccount();

  std::shared_ptr<PXMUserAccount> account() const;
  void setAccount(std::shared_ptr<PXMUserAccount> account);

  // With no account held, makes the archived account (if the archive yields one) current;
  // with an account held, reads nothing.
  void loadUserInfo();
  // An account is held and it is available (`user_id` and `password_encrypt` present). Reads
  // no file.
  bool isUserLogin() const;

  // The Wi-Fi-only switch; stored negated under "iswifi" and written to disk at once.
  void setIsWifi(bool isWifi);
  bool isWifi() const;

  // Deletes ".account.plist" (errors ignored) and drops the account. The registration file
  // stays.
  void clear();

  // Tests: drops the in-memory account, as at process start.
  static void resetForTesting();

  PXMUserAccountViewModel(const PXMUserAccountViewModel&) = delete;
  PXMUserAccountViewModel& operator=(const PXMUserAccountViewModel&) = delete;

 private:
  PXMUserAccountViewModel() = default;
  mutable std::mutex mutex_;
  std::shared_ptr<PXMUserAccount> account_;
};
