#include "downloads/FlyScreenWire.h"

#include <cstring>

namespace FlyScreenBytes {

namespace {
bool fits(size_t length, uint32_t offset, size_t width) {
  return offset <= length && width <= length - offset;
}

bool put(std::vector<uint8_t>& buffer, uint64_t value, size_t width, uint32_t& offset) {
  if (!fits(buffer.size(), offset, width)) return false;
  for (size_t i = 0; i < width; ++i) buffer[offset + i] = static_cast<uint8_t>(value >> (8 * i));
  offset += static_cast<uint32_t>(width);
  return true;
}

template <class T>
bool get(const uint8_t* bytes, size_t length, T& value, uint32_t& offset) {
  if (!bytes || !fits(length, offset, sizeof(T))) return false;
  uint64_t composed = 0;
  for (size_t i = 0; i < sizeof(T); ++i)
    composed |= static_cast<uint64_t>(bytes[offset + i]) << (8 * i);
  value = static_cast<T>(composed);
  offset += sizeof(T);
  return true;
}
}  // namespace

bool putU8(std::vector<uint8_t>& buffer, uint8_t value, uint32_t& offset) {
  return put(buffer, value, 1, offset);
}
bool putU16(std::vector<uint8_t>& buffer, uint16_t value, uint32_t& offset) {
  return put(buffer, value, 2, offset);
}
bool putU32(std::vector<uint8_t>& buffer, uint32_t value, uint32_t& offset) {
  return put(buffer, value, 4, offset);
}
bool getU8(const uint8_t* bytes, size_t length, uint8_t& value, uint32_t& offset) {
  return get(bytes, length, value, offset);
}
bool getU16(const uint8_t* bytes, size_t length, uint16_t& value, uint32_t& offset) {
  return get(bytes, length, value, offset);
}
bool getU32(const uint8_t* bytes, size_t length, uint32_t& value, uint32_t& offset) {
  return get(bytes, length, value, offset);
}

bool getBytes(const uint8_t* bytes, size_t length, uint8_t* out, size_t count, uint32_t& offset) {
  if (!bytes || !fits(length, offset, count)) return false;
  if (count > 0) std::memcpy(out, bytes + offset, count);
  offset += static_cast<uint32_t>(count);
  return true;
}

}  // namespace FlyScreenBytes

std::vector<uint8_t> FlyScreenListRequest(uint16_t type, uint32_t timestamp) {
  std::vector<uint8_t> request(kFlyScreenRequestLength);
  uint32_t offset = 0;
  FlyScreenBytes::putU32(request, kFlyScreenMagicValue, offset);
  FlyScreenBytes::putU8(request, kFlyScreenVersion, offset);
  FlyScreenBytes::putU16(request, type, offset);
  FlyScreenBytes::putU32(request, timestamp, offset);
  return request;
}

size_t FlyScreenReplyLength(const uint8_t* bytes, size_t length) {
  const size_t header = kFlyScreenReplyHeaderLength;
  const size_t marker = sizeof(kFlyScreenEndMarker);
  if (!bytes || length < header + 4) return 0;
  if (std::memcmp(bytes + header, kFlyScreenEndMarker, marker) == 0) return header + marker;
  uint32_t count = 0;
  uint32_t offset = header;
  FlyScreenBytes::getU32(bytes, length, count, offset);
  size_t at = offset;
  // Each entry takes at least six bytes, so the walk ends once the bytes run out, whatever
  // the count claims.
  for (uint32_t i = 0; i < count; ++i) {
    if (length < at + 4) return 0;
    size_t nameLength = bytes[at + 2] | (static_cast<size_t>(bytes[at + 3]) << 8);
    at += 4 + nameLength;
    if (length < at + 2) return 0;
    size_t fileNameLength = bytes[at] | (static_cast<size_t>(bytes[at + 1]) << 8);
    at += 2 + fileNameLength;
  }
  if (length < at + marker) return 0;
  return at + marker;
}
