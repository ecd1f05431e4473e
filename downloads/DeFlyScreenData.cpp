#include "downloads/DeFlyScreenData.h"

#include <cstring>
#include <optional>
#include <string_view>

#include "downloads/FlyScreenWire.h"
#include "kit/core/TextEncoding.h"

using namespace FlyScreenBytes;

namespace {

// The text of a field: up to its first NUL, UTF-8 or GB 18030.
std::optional<std::string> textOf(const uint8_t* field, size_t length) {
  std::string_view bytes(reinterpret_cast<const char*>(field), length);
  bytes = bytes.substr(0, bytes.find('\0'));
  return kit::decodeUtf8OrGB18030(bytes);
}

// One text of an entry: a u16 length and that many bytes.
bool readText(const uint8_t* data, size_t len, uint32_t& offset, std::optional<std::string>& text) {
  uint16_t length = 0;
  if (!getU16(data, len, length, offset)) return false;
  if (length >= kFlyScreenMaxTextLength) return false;
  if (offset > len || length > len - offset) return false;
  text = textOf(data + offset, length);
  offset += length;
  return true;
}

}  // namespace

void DeFlyScreenData::updateUDPData(const uint8_t* data, uint32_t len,
                                    const UDPCompletion& completion) {
  if (!data || len < kFlyUDPDataLength) return;
  // Everything is read from the first 77 bytes only.
  const size_t length = kFlyUDPDataLength;
  uint32_t offset = 0;
  FlyUDPHeader header;
  getU32(data, length, header.head, offset);
  getU8(data, length, header.version, offset);
  if (header.version != kFlyScreenVersion) return;
  uint8_t field[kFlyUDPAddressLength] = {};
  getBytes(data, length, field, sizeof field, offset);
  uint32_t httpPort = 0;
  uint32_t tcpPort = 0;
  getU32(data, length, httpPort, offset);
  getU32(data, length, tcpPort, offset);
  // The PCs are known by their address text, so a datagram must give one: its field ends
  // inside the 64 bytes and reads as text.
  if (!std::memchr(field, 0, sizeof field)) return;
  std::optional<std::string> address = textOf(field, sizeof field);
  if (!address) return;
  auto pc = std::make_shared<FlyUDPData>();
  pc->setUdp_header(header);
  pc->setAddress(std::move(*address));
  pc->setHttp_port(static_cast<int32_t>(httpPort));
  pc->setTcp_port(static_cast<int32_t>(tcpPort));
  if (completion) completion(pc);
}

void DeFlyScreenData::updateTCPData(const uint8_t* data, uint32_t len,
                                    const TCPCompletion& completion) {
  const size_t marker = sizeof(kFlyScreenEndMarker);
  if (!data || len < kFlyScreenReplyHeaderLength + marker) return;
  uint32_t offset = 0;
  DeFlyScreenHeader header;
  uint32_t timestamp = 0;
  getU32(data, len, header.head, offset);
  getU8(data, len, header.version, offset);
  getU16(data, len, header.cmd, offset);
  getU32(data, len, timestamp, offset);
  auto reply = std::make_shared<DeFlyScreenData>();
  reply->setHeader(header);
  reply->setTimestamp(timestamp);

  // A reply of the header and the marker only carries no list; it means something only as
  // the server error.
  if (len == kFlyScreenReplyHeaderLength + marker &&
      std::memcmp(data + kFlyScreenReplyHeaderLength, kFlyScreenEndMarker, marker) == 0) {
    if (header.cmd == kFlyScreenServerErrorCmd && completion) completion(reply);
    return;
  }

  uint32_t count = 0;
  if (!getU32(data, len, count, offset)) return;
  std::vector<std::shared_ptr<FlayScreenModel>> entries;
  // No room is made for `count` entries up front: the bytes present bound the list.
  for (uint32_t i = 0; i < count; ++i) {
    auto entry = std::make_shared<FlayScreenModel>();
    entry->setCmd(header.cmd);
    uint8_t alive = 0;
    uint8_t thumb = 0;
    if (!getU8(data, len, alive, offset) || !getU8(data, len, thumb, offset)) return;
    entry->setAlive(static_cast<int8_t>(alive));
    entry->setThumb(static_cast<int8_t>(thumb));
    std::optional<std::string> name;
    std::optional<std::string> fileName;
    if (!readText(data, len, offset, name) || !readText(data, len, offset, fileName)) return;
    entry->setName(std::move(name));
    entry->setFileName(std::move(fileName));
    entries.push_back(std::move(entry));
  }
  // The marker must follow the last entry and end the bytes.
  if (len - offset != marker || std::memcmp(data + offset, kFlyScreenEndMarker, marker) != 0)
    return;
  reply->setDataList(std::move(entries));
  if (completion) completion(reply);
}

std::string DeFlyScreenData::description() const {
  std::string list = "(";
  for (size_t i = 0; i < dataList_.size(); ++i) {
    list +=
        (i == 0 ? "\n    " : ",\n    ") + (dataList_[i] ? dataList_[i]->description() : "(null)");
  }
  list += dataList_.empty() ? ")" : "\n)";
  return "--head " + std::to_string(static_cast<int>(header_.head)) + " --version " +
         std::to_string(static_cast<int>(header_.version)) + " --timestamp " +
         std::to_string(static_cast<int>(timestamp_)) + " dataList " + list;
}
