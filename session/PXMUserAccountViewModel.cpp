/*
 * Keeps the current account for the whole process behind a mutex, fills it from the archive on
 * request, and stores the Wi-Fi setting inverted in the user defaults.
 */
#include "session/PXMUserAccountViewModel.h"

#include "kit/core/ResetHooks.h"
#include "kit/core/UserDefaults.h"

PXMUserAccountViewModel& PXMUserAccountViewModel::shareUserAccount() {
  static const bool hooked = kit::registerResetHook(
      "PXMUserAccountViewModel", kit::ResetStage::State, [] { resetForTesting(); });
  (void)hooked;
  static PXMUserAccountViewModel* shared = new PXMUserAccountViewModel;  // lives for the process
  return *shared;
}

std::shared_ptr<PXMUserAccount> PXMUserAccountViewModel::account() const {
  std::lock_guard lock(mutex_);
  return account_;
}

void PXMUserAccountViewModel::setAccount(std::shared_ptr<PXMUserAccount> account) {
  std::lock_guard lock(mutex_);
  account_ = std::move(account);
}

void PXMUserAccountViewModel::loadUserInfo() {
  if (account()) return;
  if (auto archived = PXMUserAccount::loadArchived()) setAccount(std::move(archived));
}

bool PXMUserAccountViewModel::isUserLogin() const {
  // One copy serves both tests, so a concurrent setAccount cannot swap the account between them.
  auto held = account();
  return held && held->isAvailable();
}

void PXMUserAccountViewModel::setIsWifi(bool isWifi) {
  auto& defaults = kit::UserDefaults::standard();
  // Stored negated: setIsWifi(true) writes false, which isWifi turns back into true.
  defaults.setBool(kPXMIsWifiDefaultsKey, !isWifi);
  defaults.synchronize();
}

bool PXMUserAccountViewModel::isWifi() const {
  return !kit::UserDefaults::standard().boolForKey(kPXMIsWifiDefaultsKey);
}

void PXMUserAccountViewModel::clear() {
  // The file goes first: with the order reversed, a loadUserInfo in between could bring the old
  // account back.
  PXMUserAccount::clearAccount();
  setAccount(nullptr);
}

// Leaves the archive file alone, so loadUserInfo can still restore an account from it.
void PXMUserAccountViewModel::resetForTesting() {
  shareUserAccount().setAccount(nullptr);
}
