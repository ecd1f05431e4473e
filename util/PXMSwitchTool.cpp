/*
 * Passes all three setters through one helper, which writes to the suite and synchronizes it
 * before the next writer may start.
 */
#include "util/PXMSwitchTool.h"

#include <mutex>
#include <string>

#include "kit/core/UserDefaults.h"
#include "kit/core/Value.h"

namespace {

std::mutex& switchLock() {
  // Built on first use, so a setter called during static initialisation still finds a constructed
  // mutex.
  static std::mutex lock;
  return lock;
}

void store(const std::string& key, const kit::Value& value) {
  std::lock_guard guard(switchLock());
  kit::UserDefaults::suite(PXMSwitchTool::kSuiteName).setObject(key, value);
  kit::UserDefaults::suite(PXMSwitchTool::kSuiteName).synchronize();
}

}  // namespace

void PXMSwitchTool::setFlyScreenSwitch(bool open) { store(kFlyScreenOpenKey, kit::Value(open)); }

void PXMSwitchTool::setVerifyServerVersionNumber(int64_t version) {
  store(kVerifyKey, kit::Value(version));
}

void PXMSwitchTool::setNormalUser(bool normal) { store(kNormalUserKey, kit::Value(normal)); }
