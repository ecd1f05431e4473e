#pragma once

// What the fuzz targets of the fly-screen decoders check on every input, shared with the
// test that replays their corpus: nothing crashes or reads outside the bytes (the sanitizers
// watch that), and what decodes is consistent with the framing and the limits.

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "downloads/DeFlyScreenData.h"
#include "downloads/FlyScreenWire.h"

namespace fly_fuzz {

// False when a decoded datagram breaks a rule of the decoder.
inline bool checkDatagram(const uint8_t* data, size_t size) {
  bool ok = true;
  DeFlyScreenData::updateUDPData(
      data, static_cast<uint32_t>(size), [&](const std::shared_ptr<FlyUDPData>& pc) {
        if (size < kFlyUDPDataLength || pc->udp_header().version != kFlyScreenVersion) ok = false;
        // At most 63 bytes of the field, which GB 18030 may widen by half in UTF-8.
        if (pc->address().size() >= 2 * kFlyUDPAddressLength ||
            pc->address().find('\0') != std::string::npos)
          ok = false;
        if (pc->local_time_stamp() != 0) ok = false;
        (void)pc->isAnnouncedBy(pc->address());
        (void)pc->description();
      });
  return ok;
}

// False when a decoded reply breaks a rule of the decoder or disagrees with the framing.
inline bool checkReply(const uint8_t* data, size_t size) {
  bool ok = true;
  const size_t framed = FlyScreenReplyLength(data, size);
  if (framed > size) return false;
  auto check = [&](const std::shared_ptr<DeFlyScreenData>& reply, size_t length) {
    // A reply decodes only when its length fields take exactly its bytes.
    if (FlyScreenReplyLength(data, length) != length) ok = false;
    if (std::memcmp(data + length - 4, kFlyScreenEndMarker, 4) != 0) ok = false;
    if (reply->dataList().size() > length / 6) ok = false;
    for (const auto& entry : reply->dataList()) {
      if (entry->cmd() != reply->header().cmd) ok = false;
      if (entry->name() && entry->name()->size() >= 4 * kFlyScreenMaxTextLength) ok = false;
    }
    if (length == 15 && reply->header().cmd != kFlyScreenServerErrorCmd) ok = false;
    (void)reply->description();
  };
  DeFlyScreenData::updateTCPData(
      data, static_cast<uint32_t>(size),
      [&](const std::shared_ptr<DeFlyScreenData>& reply) { check(reply, size); });
  if (framed > 0 && framed < size)
    DeFlyScreenData::updateTCPData(
        data, static_cast<uint32_t>(framed),
        [&](const std::shared_ptr<DeFlyScreenData>& reply) { check(reply, framed); });
  return ok;
}

}  // namespace fly_fuzz
