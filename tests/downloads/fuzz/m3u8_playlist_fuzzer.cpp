// libFuzzer target: the HLS playlist parser and the local playlist written from it.

#include <cstdlib>

#include "M3u8PlaylistFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!m3u8_fuzz::checkPlaylist(data, size)) std::abort();
  return 0;
}
