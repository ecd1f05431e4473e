#include "api/facade/PXMErrorMessageForError.h"

#include "api/transport/PXMServerReply.h"

std::optional<std::string> PXMErrorMessageForError(const std::optional<kit::Error>& error) {
  if (!error) return std::nullopt;
  const int64_t code = error->code;
  if (code >= 3 && code <= 40) {
    if (auto text = error->info(kPXMErrorUserInfoDesKey)) return text;
    return PXMStatusMessage(code);
  }
  if (code >= 0) return std::string(kPXMNetworkErrorText);
  if (auto text = error->info(kPXMErrorUserDefineKey)) return text;
  return std::string(kPXMNetworkErrorText);
}
