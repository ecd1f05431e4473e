#pragma once

#include <optional>
#include <string>

namespace kit {

// A keychain-like store of generic passwords, each named by a service and an account.
//
// It lives in one file outside the app's home, so that it outlives the app's data as a
// keychain outlives an app: `setPath()` (tests), else $VRV_KEYCHAIN, else
// $XDG_CONFIG_HOME/vrvideo/keychain.json, else ~/.config/vrvideo/keychain.json. Folders it
// makes get mode 0700, the file mode 0600; every change is written atomically (temporary
// file, flushed, renamed). A file that cannot be read as a store (cut short, not JSON, values
// of other kinds, unreadable, a folder in its place) is never written over: it is moved beside
// itself as "keychain.json.damaged-<UTC time>" with a warning naming both, and the store goes
// on with the items that could still be read (often none). Values are secrets: never logged.
// Thread-safe.
class SecureStore {
 public:
  SecureStore() = delete;

  // The stored value, or nullopt when there is none (or the file cannot be read now).
  static std::optional<std::string> read(const std::string& service, const std::string& account);
  // Adds or replaces the value; false when it could not be stored (a value, service or
  // account that is not UTF-8 text, a file that cannot be written).
  static bool write(const std::string& service, const std::string& account,
                    const std::string& value);
  // Removes the value; false when there was none or the file could not be written.
  static bool remove(const std::string& service, const std::string& account);

  // The store's file; an empty path goes back to the environment's choice.
  static void setPath(const std::string& path);
  static std::string path();
};

}  // namespace kit
