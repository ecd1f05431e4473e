#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "kit/core/KeyedArchive.h"

// One media segment of an HLS playlist.
class VAZOdurovurezM3u8SegmentInfo : public kit::Codable {
 public:
  static constexpr const char* kClassName = "VAZOdurovurezM3u8SegmentInfo";
  static constexpr const char* kIndexKey = "index";
  static constexpr const char* kDurationKey = "duration";
  static constexpr const char* kUrlKey = "url";

  VAZOdurovurezM3u8SegmentInfo() = default;
  VAZOdurovurezM3u8SegmentInfo(int64_t index, double duration, std::optional<std::string> url)
      : index_(index), duration_(duration), url_(std::move(url)) {}

  // "index" (integer), "duration" (a 32-bit float) and "url" (text).
  void encode(kit::Coder& coder) const override;
  static std::shared_ptr<VAZOdurovurezM3u8SegmentInfo> initWithCoder(const kit::Coder& coder);
  std::shared_ptr<VAZOdurovurezM3u8SegmentInfo> copy() const;
  // Through the archive form and back.
  std::shared_ptr<VAZOdurovurezM3u8SegmentInfo> mutableCopy() const;

  // The position in the playlist, from 0.
  int64_t index() const { return index_; }
  void setIndex(int64_t v) { index_ = v; }
  // Seconds, from the segment's "#EXTINF:" entry.
  double duration() const { return duration_; }
  void setDuration(double v) { duration_ = v; }
  // Absolute and percent-encoded.
  const std::optional<std::string>& url() const { return url_; }
  void setUrl(std::optional<std::string> v) { url_ = std::move(v); }

 private:
  int64_t index_ = 0;
  double duration_ = 0;
  std::optional<std::string> url_;
};
