#pragma once

// The byte level of the fly-screen messages between the phone and a PC companion: constants,
// the little-endian byte functions that the encoder and the decoders share, the list request
// and the framing of a list reply on the TCP stream.
//
// Every integer on the wire is unsigned little-endian, whatever the host's byte order, and
// fields follow each other without padding. The byte functions work at a running offset that
// they advance by the field's width; each checks its bounds and reports false, without
// reading or writing, when the field does not fit.

#include <cstddef>
#include <cstdint>
#include <vector>

// UDP port on which the phone hears the PCs' discovery datagrams (the setting
// "flyScreen.udpPort" replaces it, so that tests run on a free port).
inline constexpr uint16_t kFlyScreenUDPPort = 7171;
inline constexpr const char* kFlyScreenUDPPortSetting = "flyScreen.udpPort";

// The magic that opens a request and a reply, the bytes "rqvr", as the little-endian u32 that
// a reply's `head` holds; and the four bytes that end a reply.
inline constexpr uint32_t kFlyScreenMagicValue = 0x72767172;
inline constexpr uint8_t kFlyScreenEndMarker[4] = {'r', 'v', 'q', 'r'};
inline constexpr uint8_t kFlyScreenVersion = 1;

// List types: the videos added on the PC, the videos it transcoded; and the reply command of
// a server error.
inline constexpr uint16_t kFlyScreenVideoList = 256;
inline constexpr uint16_t kFlyScreenTranscodeList = 257;
inline constexpr uint16_t kFlyScreenServerErrorCmd = 0xFFFF;

inline constexpr size_t kFlyUDPDataLength = 77;  // head, version, address, two ports
inline constexpr size_t kFlyUDPAddressLength = 64;
inline constexpr size_t kFlyScreenRequestLength = 11;      // magic, version, type, timestamp
inline constexpr size_t kFlyScreenReplyHeaderLength = 11;  // magic, version, cmd, timestamp
// A text of an entry is refused from this length on.
inline constexpr size_t kFlyScreenMaxTextLength = 1024;
// More than this many bytes without a whole reply ends the connection.
inline constexpr size_t kFlyScreenMaxReplyLength = 1024 * 1024;

namespace FlyScreenBytes {

bool putU8(std::vector<uint8_t>& buffer, uint8_t value, uint32_t& offset);
bool putU16(std::vector<uint8_t>& buffer, uint16_t value, uint32_t& offset);
bool putU32(std::vector<uint8_t>& buffer, uint32_t value, uint32_t& offset);
bool getU8(const uint8_t* bytes, size_t length, uint8_t& value, uint32_t& offset);
bool getU16(const uint8_t* bytes, size_t length, uint16_t& value, uint32_t& offset);
bool getU32(const uint8_t* bytes, size_t length, uint32_t& value, uint32_t& offset);
// Copies `count` bytes into `out`.
bool getBytes(const uint8_t* bytes, size_t length, uint8_t* out, size_t count, uint32_t& offset);

}  // namespace FlyScreenBytes

// The 11-byte list request: magic, version 1, the list type, and the timestamp of the list
// of that type that the phone holds (0 when it holds none).
std::vector<uint8_t> FlyScreenListRequest(uint16_t type, uint32_t timestamp);

// How many bytes the list reply at the front of `bytes` takes, as its length fields tell:
// 15 for a reply of a header and the end marker only, else the header, the count, the
// entries and four more bytes for the marker; 0 while the bytes received do not yet tell.
// The length fields alone frame a reply (a name holding the marker's bytes does not end
// it); whether the reply is sound is the decoder's question.
size_t FlyScreenReplyLength(const uint8_t* bytes, size_t length);
