#include "vr/player/DeviceTool.h"

#include <optional>
#include <string>

#include "kit/media/AudioSession.h"
#include "vr/player/EngineLog.h"

namespace {
std::string describe(const std::optional<kit::Error>& error) {
  if (!error) return "(null)";
  return "Error Domain=" + error->domain + " Code=" + std::to_string(error->code) + " \"" +
         error->message + "\"";
}
}  // namespace

bool DeviceTool::activeDeviceAudioSession() {
  auto& session = kit::AudioSession::sharedInstance();
  kit::Error error;
  std::optional<kit::Error> categoryError, activeError;
  if (!session.setCategory(kit::AudioSession::kCategoryPlayback, &error)) categoryError = error;
  if (!session.setActive(true, &error)) activeError = error;
  if (!categoryError && !activeError) return true;
  PXM_ENGINE_LOG("Could not use AVAudioSessionCategoryPlayback categoreError = %s activeError = %s",
                 describe(categoryError).c_str(), describe(activeError).c_str());
  return false;
}
