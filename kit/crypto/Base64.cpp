#include "kit/crypto/Base64.h"

#include <array>
#include <cstdint>

namespace kit::crypto {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

constexpr std::array<int8_t, 256> makeReverse() {
  std::array<int8_t, 256> table{};
  for (auto& v : table) v = -1;
  for (int i = 0; i < 64; ++i) table[static_cast<uint8_t>(kAlphabet[i])] = static_cast<int8_t>(i);
  return table;
}
constexpr auto kReverse = makeReverse();

}  // namespace

std::string base64Encode(std::string_view bytes) {
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    uint32_t v = (uint8_t(bytes[i]) << 16) | (uint8_t(bytes[i + 1]) << 8) | uint8_t(bytes[i + 2]);
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += kAlphabet[(v >> 6) & 63];
    out += kAlphabet[v & 63];
  }
  size_t rest = bytes.size() - i;
  if (rest == 1) {
    uint32_t v = uint8_t(bytes[i]) << 16;
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += "==";
  } else if (rest == 2) {
    uint32_t v = (uint8_t(bytes[i]) << 16) | (uint8_t(bytes[i + 1]) << 8);
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += kAlphabet[(v >> 6) & 63];
    out += '=';
  }
  return out;
}

namespace {

// Decodes strict Base64 into `to`, which may be the text's own first byte (each group of four
// characters is read before its three bytes are written, and those land before the next group);
// the number of bytes, or nullopt.
std::optional<size_t> decodeInto(std::string_view text, char* to) {
  if (text.size() % 4 != 0) return std::nullopt;
  size_t pad = 0;
  if (!text.empty() && text.back() == '=') pad = (text.size() >= 2 && text[text.size() - 2] == '=') ? 2 : 1;
  char* const start = to;
  const size_t full = pad ? text.size() - 4 : text.size();
  for (size_t i = 0; i < full; i += 4) {
    const int32_t a = kReverse[static_cast<uint8_t>(text[i])];
    const int32_t b = kReverse[static_cast<uint8_t>(text[i + 1])];
    const int32_t c = kReverse[static_cast<uint8_t>(text[i + 2])];
    const int32_t d = kReverse[static_cast<uint8_t>(text[i + 3])];
    if ((a | b | c | d) < 0) return std::nullopt;
    const uint32_t v = (uint32_t(a) << 18) | (uint32_t(b) << 12) | (uint32_t(c) << 6) | uint32_t(d);
    *to++ = static_cast<char>((v >> 16) & 0xff);
    *to++ = static_cast<char>((v >> 8) & 0xff);
    *to++ = static_cast<char>(v & 0xff);
  }
  if (pad) {
    // The last group: 4 - pad digits, the rest padding.
    const size_t i = full, valid = 4 - pad;
    uint32_t v = 0;
    for (size_t k = 0; k < 4; ++k) {
      int8_t d = 0;
      if (k < valid) {
        d = kReverse[static_cast<uint8_t>(text[i + k])];
        if (d < 0) return std::nullopt;
      }
      v = (v << 6) | static_cast<uint32_t>(d);
    }
    *to++ = static_cast<char>((v >> 16) & 0xff);
    if (valid > 2) *to++ = static_cast<char>((v >> 8) & 0xff);
  }
  return static_cast<size_t>(to - start);
}

}  // namespace

std::optional<std::string> base64Decode(std::string_view text) {
  if (text.size() % 4 != 0) return std::nullopt;
  // Written through a pointer into a buffer sized once: a text may be several megabytes.
  std::string out(text.size() / 4 * 3, '\0');
  const std::optional<size_t> length = decodeInto(text, out.data());
  if (!length) return std::nullopt;
  out.resize(*length);
  return out;
}

bool base64DecodeInPlace(std::string& text) {
  const std::optional<size_t> length = decodeInto(text, text.data());
  if (!length) {
    text.clear();
    return false;
  }
  text.resize(*length);
  return true;
}

}  // namespace kit::crypto
