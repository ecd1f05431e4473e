/*
 * Composes shell commands for ffmpeg and runs them, either piping raw RGB frames into the encoder
 * or working on a clip that already exists. The output on disk is the cache: each maker returns
 * early when its target is there, so within one folder a name has to stand for one spec. A failed
 * command is kept in lastError_ and the caller gets an empty string. The luma reader at the end
 * undoes the block pattern that make() paints, so the band and block arithmetic of the two must
 * change together.
 */
#include "kit/testing/MediaClips.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <vector>

namespace kit::testing {

namespace {

// Inside single quotes the shell expands nothing. A quote in the text closes the string, adds an
// escaped quote and opens a new string, so it's becomes 'it'\''s'.
std::string quote(const std::string& text) {
  std::string out = "'";
  for (char c : text) {
    if (c == '\'')
      out += "'\\''";
    else
      out += c;
  }
  return out + "'";
}

}  // namespace

bool MediaClips::toolAvailable() {
  // Asked in every media test's set-up; the tool does not come or go during a run.
  static const bool available = std::system("ffmpeg -version >/dev/null 2>&1") == 0;
  return available;
}

std::string MediaClips::make(const std::string& name, const ClipSpec& spec) {
  const std::string path = folder_ + "/" + name + "." + spec.extension;
  if (std::filesystem::exists(path)) return path;
  // Rounds to the nearest whole frame: 0.99 s at 30 fps is 29.7, hence 30 frames. The -t value is
  // then computed back from this count ("1.000"), so it agrees with the frames that are piped in.
  const int frames = int(spec.seconds * spec.fps + 0.5);
  char seconds[32];
  std::snprintf(seconds, sizeof seconds, "%.3f", frames / double(spec.fps));
  char size[32];
  std::snprintf(size, sizeof size, "%dx%d", spec.width, spec.height);
  std::string command = "ffmpeg -hide_banner -loglevel error -y -f rawvideo -pix_fmt rgb24 -s " +
                        std::string(size) + " -r " + std::to_string(spec.fps) + " -i -";
  if (spec.audio) {
    char tone[160];
    std::snprintf(tone, sizeof tone, "aevalsrc=%.4f*sin(2*PI*%.3f*t):s=48000:d=%.3f",
                  spec.toneAmplitude, spec.toneHz, spec.seconds);
    command += " -f lavfi -i " + quote(tone) + " -c:a aac -b:a 96k";
  }
  command += " -c:v libx264 -preset " + spec.preset + " -g " + std::to_string(spec.gop) +
             " -pix_fmt " +
             (spec.fullRange ? "yuvj420p -color_range pc" : "yuv420p -color_range tv") + " -t " +
             seconds + (spec.faststart ? " -movflags +faststart " : " ") + quote(path) + " 2>&1";
  FILE* pipe = ::popen(command.c_str(), "w");
  if (!pipe) {
    lastError_ = command;
    return {};
  }
  // One buffer serves all frames, since the loops below rewrite every pixel. The cast makes the
  // product size_t arithmetic from the first factor on.
  std::vector<uint8_t> rgb(size_t(spec.width) * spec.height * 3);
  const int band = spec.height / 4, blockWidth = spec.width / 8;
  for (int n = 0; n < frames; ++n) {
    for (int y = 0; y < spec.height; ++y) {
      for (int x = 0; x < spec.width; ++x) {
        uint8_t* p = &rgb[(size_t(y) * spec.width + x) * 3];
        const bool top = y < band, bottom = y >= spec.height - band;
        if (spec.numbered && (top || bottom)) {
          // The min folds the columns left over by a width that is no multiple of 8 into the last
          // block: at width 330 a block is 41 wide and x = 329 gives 8, taken as 7. The max avoids
          // dividing by zero below 8 pixels.
          const int bit = std::min(x / std::max(blockWidth, 1), 7);
          // Frame 5 is binary 101, so blocks 0 and 2 are white on top. Eight bits are drawn, so
          // frame 256 looks like frame 0.
          bool set = (n >> bit) & 1;
          if (bottom) set = !set;
          p[0] = p[1] = p[2] = set ? 255 : 0;
        } else {
          p[0] = spec.colour[0];
          p[1] = spec.colour[1];
          p[2] = spec.colour[2];
        }
      }
    }
    if (std::fwrite(rgb.data(), 1, rgb.size(), pipe) != rgb.size()) break;
  }
  // Closing the pipe is ffmpeg's end of input, and pclose also waits for it to exit, so the file
  // is finished before it is looked for.
  const int status = ::pclose(pipe);
  if (status != 0 || !std::filesystem::exists(path)) {
    lastError_ = command;
    // A broken file left here would be taken for a finished clip by the next call with this name.
    // The error_code form keeps a failed removal from throwing.
    std::error_code ec;
    std::filesystem::remove(path, ec);
    return {};
  }
  return path;
}

std::string MediaClips::makeHls(const std::string& name, const std::string& source,
                                double segmentSeconds) {
  const std::string dir = folder_ + "/" + name;
  // The playlist marks the work as done, not the folder, so a folder without one is filled on the
  // next call.
  if (std::filesystem::exists(dir + "/index.m3u8")) return dir;
  std::filesystem::create_directories(dir);
  char seconds[32];
  std::snprintf(seconds, sizeof seconds, "%.3f", segmentSeconds);
  // The streams are copied, not encoded again, so a segment can begin only at a keyframe of the
  // source and the segment length is approximate.
  const std::string command =
      "ffmpeg -hide_banner -loglevel error -y -i " + quote(source) + " -c copy -f hls -hls_time " +
      seconds + " -hls_playlist_type vod -hls_segment_filename " + quote(dir + "/seg%d.ts") + " " +
      quote(dir + "/index.m3u8") + " >/dev/null 2>&1";
  if (std::system(command.c_str()) != 0 || !std::filesystem::exists(dir + "/index.m3u8")) {
    lastError_ = command;
    return {};
  }
  return dir;
}

std::string MediaClips::makeSound(const std::string& name, const std::string& source) {
  const std::string path = folder_ + "/" + name + ".m4a";
  if (std::filesystem::exists(path)) return path;
  // The map has no trailing question mark, so a source without an audio stream makes ffmpeg fail
  // instead of writing a file without sound.
  const std::string command = "ffmpeg -hide_banner -loglevel error -y -i " + quote(source) +
                              " -map 0:a:0 -vn -c:a copy -movflags +faststart " + quote(path) +
                              " >/dev/null 2>&1";
  if (std::system(command.c_str()) != 0 || !std::filesystem::exists(path)) {
    lastError_ = command;
    std::error_code ec;
    std::filesystem::remove(path, ec);
    return {};
  }
  return path;
}

int frameNumberFromLuma(const uint8_t* luma, int stride, int width, int height) {
  if (!luma || width < 8 || height < 8) return -1;
  const int band = height / 4, blockWidth = width / 8;
  int number = 0;
  for (int bit = 0; bit < 8; ++bit) {
    // Samples the centre of each block, away from edges that compression blurs: at width 320, bit
    // 2 is read at 2 * 40 + 20 = 100.
    const int x = bit * blockWidth + blockWidth / 2;
    const int top = luma[size_t(band / 2) * stride + x];
    // Mirrors the top row: at height 240 the rows read are 30 and 209, each in the middle of its
    // band.
    const int bottom = luma[size_t(height - band / 2 - 1) * stride + x];
    // Blocks are near 16 (black) or 235 (white) in video range; anything in between is
    // unreadable, and the bottom must say the opposite of the top.
    const bool topSet = top > 170, topClear = top < 80;
    const bool bottomSet = bottom > 170, bottomClear = bottom < 80;
    if (!(topSet || topClear) || !(bottomSet || bottomClear) || topSet == bottomSet) return -1;
    if (topSet) number |= 1 << bit;
  }
  return number;
}

}  // namespace kit::testing
