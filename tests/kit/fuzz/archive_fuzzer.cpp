// libFuzzer target: the keyed-archive reader (property list bytes to a record's coder).

#include <cstdlib>

#include "ArchiveFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!archive_fuzz::checkArchive(data, size)) std::abort();
  return 0;
}
