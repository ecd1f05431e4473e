#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kit/core/Error.h"

namespace kit {

// A local media file and still images of it (the platform's URL asset with its image
// generator). Each call opens the file anew, so an asset may be used from any thread.
class MediaAsset {
 public:
  // One decoded picture: opaque native-endian ARGB32 pixels, `stride` bytes per row.
  struct Frame {
    int width = 0;
    int height = 0;
    int stride = 0;
    std::vector<uint8_t> argb;
  };

  // From a file path or a "file://" URL text (percent-escapes decoded); null for anything else.
  static std::shared_ptr<MediaAsset> assetWithURL(const std::string& pathOrFileURL);

  const std::string& path() const { return path_; }
  // Seconds; nullopt when the file cannot be read as media or tells no duration.
  std::optional<double> duration() const;
  // The picture shown at `seconds` (or the last one before it; the last picture of the file
  // when the time lies past its end), decoded from the key frame before it. Null with
  // `error` filled when the file has no video or cannot be decoded.
  std::optional<Frame> copyImageAtTime(double seconds, Error* error = nullptr) const;

 private:
  explicit MediaAsset(std::string path) : path_(std::move(path)) {}
  std::string path_;
};

}  // namespace kit
