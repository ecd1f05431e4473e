// libFuzzer target: the discovery datagram decoder.

#include <cstdlib>

#include "FlyScreenFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!fly_fuzz::checkDatagram(data, size)) std::abort();
  return 0;
}
