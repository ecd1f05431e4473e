// libFuzzer target: the list reply framing and decoder.

#include <cstdlib>

#include "FlyScreenFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!fly_fuzz::checkReply(data, size)) std::abort();
  return 0;
}
