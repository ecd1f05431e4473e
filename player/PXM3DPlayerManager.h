#pragma once

#include <cstdint>
#include <optional>
#include <string>

// Conversions between the server's video types (0..11) and the engine's play models (0..9),
// their labels, and the phone's screen geometry that the lens warp and the overlays' two
// copies need. Class-level operations only.
//
// Play models: 0 split screen, 1 3D left-right, 2 3D top-bottom, 3 360, 4 flat,
// 5 360 left-right, 6 360 top-bottom, 7 180, 8 180 left-right, 9 180 top-bottom.
class PXM3DPlayerManager {
 public:
  PXM3DPlayerManager() = delete;

  // The shorter and the longer side of the main screen's current mode, in pixels, truncated.
  static int windowPixelH();
  static int windowPixelW();

  // Physical screen size in landscape (metres), lens separation (metres) and the depth of the
  // virtual screen, by the device's marketing name. A phone the table does not know gets 0 for
  // the screen size; the renderer and the overlays fall back to their defaults then.
  static float windowFrameH();
  static float windowFrameW();
  static float eyelen();
  static float z();

  struct Geometry {
    float windowFrameW;
    float windowFrameH;
    float eyelen;
    float z;
  };
  // The table behind the four above, for any marketing name.
  static Geometry geometryForHardwareName(const std::string& name);

  // Both compare their argument as an unsigned number: a negative value takes the last row.
  static int playModelWithVideoType(int videoType);
  static int videoTypeFromPlaymodel(int playModel);

  // The label of a video type ("原片", "分屏", "3D左右", …); anything unknown is "原片".
  static std::string descriptionVideoType(int videoType);
  // The label of a video type given as text; a text that is not a number counts as 0.
  static std::string descriptionVideoTypeStr(const std::string& videoType);

  // The row of the local play-model menu that is selected when it opens for a video type:
  // 1..8, row 1 ("原片") for types without a row of their own.
  static int localMenuSelectedRow(int videoType);

  // --- Play positions ---
  // Sub-folder of the archive store holding one "current_duration" text per video name.
  static constexpr const char* kPlayTimeFolder = ".video_playtime";
  // A video stopped this close to its end (or closer) starts from the beginning next time.
  static constexpr int64_t kRestartMargin = 5;

  // Stores where the named video stopped, as "%ld_%ld" of (current, duration) whole seconds,
  // or (0, duration) when at most 5 seconds were left. Nothing without a name. Main thread.
  static void savePlayTimeForVideoNamed(const std::optional<std::string>& name,
                                        int64_t playerDuration, int64_t currentTime);
  // The stored (current, duration) of the named video; (0, 0) without a readable record.
  struct PlayTime {
    int64_t current = 0;
    int64_t duration = 0;
  };
  static PlayTime playTimeRecordForVideoNamed(const std::string& name);
  // Seconds of a media time truncated towards zero; a time that is not a finite number is 0.
  static int64_t wholeSeconds(double seconds);
};
