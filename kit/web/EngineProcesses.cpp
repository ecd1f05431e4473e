#include "kit/web/EngineProcesses.h"

// A stand-in with the watch's interface, until the watch itself is in: it watches nothing.

namespace kit {

void EngineProcesses::startWatching() {}

uint64_t EngineProcesses::memoryEndings() { return 0; }

void EngineProcesses::endAll() {}

}  // namespace kit
