#include "kit/crypto/OpenSsl.h"

#include <openssl/crypto.h>

#include <mutex>

#include "kit/core/Dispatch.h"

namespace kit::crypto {

void initOpenSsl() {
  static std::once_flag once;
  std::call_once(once, [] {
    OPENSSL_init_crypto(0, nullptr);
    kit::endWorkersBeforeExitHandlers();
  });
}

}  // namespace kit::crypto
