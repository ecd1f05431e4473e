#include "api/transport/RMUUid.h"

#include <sys/random.h>

#include <array>
#include <cstdint>
#include <mutex>
#include <random>

#include "kit/core/ResetHooks.h"
#include "kit/core/Text.h"
#include "kit/core/UserDefaults.h"
#include "kit/crypto/Md5.h"
#include "kit/services/SecureStore.h"

namespace {

constexpr size_t kUUIDLength = 36;

std::mutex gMutex;  // guards gInstance
std::shared_ptr<RMUUid> gInstance;
// Callers are on the main queue; the lock keeps a stray caller elsewhere from sharing the
// holder half-way.
std::mutex gWorkMutex;

void randomBytes(uint8_t* out, size_t count) {
  size_t filled = 0;
  while (filled < count) {
    ssize_t got = ::getrandom(out + filled, count - filled, 0);
    if (got <= 0) break;
    filled += static_cast<size_t>(got);
  }
  if (filled == count) return;
  std::random_device device;
  for (; filled < count; ++filled) out[filled] = static_cast<uint8_t>(device());
}

}  // namespace

std::shared_ptr<RMUUid> RMUUid::_instance() {
  static const bool hooked =
      kit::registerResetHook("RMUUid", kit::ResetStage::State, [] { resetForTesting(); });
  (void)hooked;
  std::lock_guard lock(gMutex);
  if (!gInstance) gInstance = std::make_shared<RMUUid>();
  return gInstance;
}

void RMUUid::resetForTesting() {
  std::lock_guard lock(gMutex);
  gInstance.reset();
}

std::string RMUUid::makeUUIDString() {
  std::array<uint8_t, 16> bytes{};
  randomBytes(bytes.data(), bytes.size());
  bytes[6] = static_cast<uint8_t>((bytes[6] & 0x0F) | 0x40);  // version 4
  bytes[8] = static_cast<uint8_t>((bytes[8] & 0x3F) | 0x80);  // RFC 4122 variant
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string text;
  text.reserve(kUUIDLength);
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) text += '-';
    text += kHex[bytes[i] >> 4];
    text += kHex[bytes[i] & 0x0F];
  }
  return text;
}

std::string RMUUid::getUUid() {
  std::lock_guard work(gWorkMutex);
  // A value in the secure store wins: it survives the removal of the app's data.
  std::optional<std::string> stored =
      kit::SecureStore::read(kPXMKeyChainSever, kPXMKeyChainAccount);
  if (stored && !stored->empty()) return *stored;

  std::shared_ptr<RMUUid> holder = _instance();
  kit::UserDefaults& defaults = kit::UserDefaults::standard();
  // The text form of the defaults copy; a missing one reads as "(null)", which is too short.
  holder->setUuid(defaults.stringForKey(kMFDevelopUUIDKey).value_or("(null)"));

  if (!holder->uuid() || kit::utf16Length(*holder->uuid()) < kUUIDLength) {
    holder->setUuid(makeUUIDString());
    defaults.setString(kMFDevelopUUIDKey, *holder->uuid());
    defaults.synchronize();
  }

  // A failed write is not reported: the next call makes do with the defaults copy.
  kit::SecureStore::write(kPXMKeyChainSever, kPXMKeyChainAccount, *holder->uuid());
  return *holder->uuid();
}

std::string RMUUid::getMD5UUid() {
  return kit::crypto::md5Hex(getUUid());
}
