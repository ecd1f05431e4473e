#include "api/transport/PXMSecurityTools.h"

#include <utility>

#include "api/transport/JoDes.h"
#include "kit/core/Settings.h"

namespace {
// Read at every call: tests and the --api options may change the settings while running.
std::string payloadKey() {
  return kit::Settings::shared().string(kPXMPayloadKeySetting);
}
}  // namespace

std::string PXMSecurityTools::encryptWithText(const std::string& text) {
  return JoDes::encode(text, payloadKey());
}

std::string PXMSecurityTools::decryptWithText(const std::string& text) {
  return JoDes::decode(text, payloadKey());
}

std::string PXMSecurityTools::decryptWithText(std::string&& text) {
  return JoDes::decode(std::move(text), payloadKey());
}
