#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace kit {

// The app's settings: addresses, keys and switches that must not be literals in code (the API
// base URL, the payload key, the outside services' keys). They come from resources/settings.json
// (a flat JSON object of text values), or the file named by $VRV_SETTINGS_FILE, and each one can
// be overridden by an environment variable: "VRV_" followed by the key in upper case with every
// character outside A-Z and 0-9 turned into "_" ("api.baseURL" -> VRV_API_BASEURL).
// Values are secrets or addresses: never log them.
class Settings {
 public:
  static Settings& shared();

  // The value, or nullopt when neither the file nor the environment has it.
  std::optional<std::string> value(const std::string& key) const;
  std::string string(const std::string& key, const std::string& fallback = "") const;
  int64_t integer(const std::string& key, int64_t fallback = 0) const;

  // Overrides a value for this process (command-line options, tests); nullopt removes the
  // override.
  void set(const std::string& key, std::optional<std::string> value);
  // Reads the file again and drops the overrides (between tests).
  void reload();

  static std::string environmentName(const std::string& key);

 private:
  Settings();
  mutable std::mutex mutex_;
  std::map<std::string, std::string> file_;
  std::map<std::string, std::string> overrides_;
};

}  // namespace kit
