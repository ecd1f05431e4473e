#include "downloads/VAZOdurovurezM3u8SegmentInfo.h"

void VAZOdurovurezM3u8SegmentInfo::encode(kit::Coder& coder) const {
  coder.encodeInt(kIndexKey, index_);
  coder.encodeDouble(kDurationKey, double(float(duration_)));
  coder.encodeString(kUrlKey, url_);
}

std::shared_ptr<VAZOdurovurezM3u8SegmentInfo> VAZOdurovurezM3u8SegmentInfo::initWithCoder(
    const kit::Coder& coder) {
  if (coder.className() != kClassName) return nullptr;
  return std::make_shared<VAZOdurovurezM3u8SegmentInfo>(
      coder.decodeInt(kIndexKey), coder.decodeDouble(kDurationKey), coder.decodeString(kUrlKey));
}

std::shared_ptr<VAZOdurovurezM3u8SegmentInfo> VAZOdurovurezM3u8SegmentInfo::copy() const {
  return std::make_shared<VAZOdurovurezM3u8SegmentInfo>(index_, duration_, url_);
}

std::shared_ptr<VAZOdurovurezM3u8SegmentInfo> VAZOdurovurezM3u8SegmentInfo::mutableCopy() const {
  kit::Coder coder(kClassName);
  encode(coder);
  auto round = kit::Coder::fromValue(coder.toValue());
  return round ? initWithCoder(*round) : nullptr;
}
