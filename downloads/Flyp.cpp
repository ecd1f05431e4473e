#include "downloads/Flyp.h"

#include <cstdio>
#include <string>

void Flyp(const char* label, const uint8_t* bytes, size_t length) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out =
      std::string(label ? label : "") + " " + std::to_string(static_cast<int>(length)) + ":\n";
  for (size_t row = 0; bytes && row < length; row += 16) {
    for (size_t i = row; i < length && i < row + 16; ++i) {
      out += kHex[bytes[i] >> 4];
      out += kHex[bytes[i] & 0x0F];
      out += ' ';
      if ((i - row) % 4 == 3 || i + 1 == length) out += ' ';
    }
    out += '\n';
  }
  // One write, so that dumps from two threads do not interleave line by line.
  std::fwrite(out.data(), 1, out.size(), stdout);
  std::fflush(stdout);
}
