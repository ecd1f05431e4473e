#pragma once

#include <cstdint>

namespace kit {

// The web engine's processes (this process's children named WPE*), watched from the app's side.
// The web view starts the watch when the engine opens; a web process the watch ends for its
// memory makes the page's load (or the page shown) fail as too large.
class EngineProcesses {
 public:
  // Starts the watch (once; later calls do nothing).
  static void startWatching();
  // Processes ended for their memory so far.
  static uint64_t memoryEndings();
  // Ends every engine process now (the process's exit).
  static void endAll();
};

}  // namespace kit
