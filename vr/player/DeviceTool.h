#pragma once

// The phone's audio session as the engine needs it.
class DeviceTool {
 public:
  // Puts the shared audio session into the playback category and makes it active; true only
  // when both succeed (a failure is logged with both errors).
  static bool activeDeviceAudioSession();
};
