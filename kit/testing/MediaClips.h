#pragma once

// Video clips for the media tests, made at test time with the ffmpeg tool: numbered frames
// (the frame number drawn as blocks that survive compression), solid colours, a tone for the
// sound, full- or video-range pixels, and HLS playlists cut from a clip.

#include <cstdint>
#include <string>

namespace kit::testing {

struct ClipSpec {
  int width = 320;
  int height = 240;
  double seconds = 2.0;
  int fps = 30;
  // Frame numbers as blocks: the top quarter holds 8 blocks, white for the set bits (the
  // lowest on the left), the bottom quarter their complement; the middle is `colour`.
  bool numbered = true;
  uint8_t colour[3] = {40, 90, 160};
  // A sine tone of `toneHz` at `toneAmplitude` (0..1), mono AAC at 48 kHz.
  bool audio = false;
  double toneHz = 440;
  double toneAmplitude = 0.5;
  // Full-range pixels (yuvj420p) instead of video range.
  bool fullRange = false;
  int gop = 15;
  // The index first, so that the file plays while it downloads.
  bool faststart = false;
  std::string preset = "veryfast";
  std::string extension = "mp4";
};

class MediaClips {
 public:
  // Clips are written into `folder`, which must exist.
  explicit MediaClips(std::string folder) : folder_(std::move(folder)) {}

  // The path of the clip `name` made to `spec` (made on the first call for that name); empty
  // when ffmpeg failed, with its command in lastError().
  std::string make(const std::string& name, const ClipSpec& spec);
  // Cuts `source` into MPEG-TS segments of about `segmentSeconds` under the sub-folder `name`
  // with a VOD playlist "index.m3u8"; returns the folder (empty on failure).
  std::string makeHls(const std::string& name, const std::string& source, double segmentSeconds);
  // The sound of the clip `source` alone, its audio copied into `name`.m4a; returns its path
  // (empty on failure, or when `source` has no sound).
  std::string makeSound(const std::string& name, const std::string& source);

  const std::string& folder() const { return folder_; }
  const std::string& lastError() const { return lastError_; }
  static bool toolAvailable();

 private:
  std::string folder_;
  std::string lastError_;
};

// The number of a numbered clip's frame read from its luma plane; -1 when the blocks cannot
// be read (not a numbered frame, or damaged).
int frameNumberFromLuma(const uint8_t* luma, int stride, int width, int height);

}  // namespace kit::testing
