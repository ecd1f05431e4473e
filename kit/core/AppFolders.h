#pragma once

#include <cstdint>
#include <string>

namespace kit {

// The app's home folder, laid out like a phone app's sandbox:
//   home/Documents, home/Library, home/Library/Caches, home/Library/Preferences, home/tmp.
// The home is `setHome(path)` (the --home option, tests), else $XDG_DATA_HOME/vrvideo, else
// $HOME/.local/share/vrvideo. Getters create their folder (and missing parents) with mode 0700
// when it is missing; an existing folder keeps its mode. Every folder below the home is the
// app's own: whatever stands in place of one is set aside as FileManager::createDirectory says
// and the folder made; the home itself is used as it is. Thread-safe.
class AppFolders {
 public:
  static void setHome(const std::string& path);  // empty: back to the default
  static std::string home();
  // The home's path, without making it.
  static std::string homePath();
  static std::string documents();
  static std::string library();
  static std::string caches();
  static std::string preferences();
  static std::string tmp();
  // Changes whenever the home does, so holders of paths (user defaults) know to reload.
  static uint64_t generation();
  // The home the environment gives, without creating it.
  static std::string defaultHome();
};

}  // namespace kit
