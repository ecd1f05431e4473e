#pragma once

#include <mutex>
#include <optional>
#include <string>

#include "kit/core/Value.h"

namespace kit {

inline constexpr const char* kBundleIdentifierKey = "CFBundleIdentifier";
inline constexpr const char* kBundleShortVersionKey = "CFBundleShortVersionString";
inline constexpr const char* kBundleVersionKey = "CFBundleVersion";
inline constexpr const char* kBundleDisplayNameKey = "CFBundleDisplayName";
inline constexpr const char* kBundleNameKey = "CFBundleName";

// The app bundle: the resources folder (environment variable VRV_RESOURCES when set, else
// the source tree's resources/ folder) and its Info.plist. Thread-safe.
class Bundle {
 public:
  static Bundle& main();

  const std::string& resourcePath() const { return resourcePath_; }
  // The existing file "name.type" in the resources (or their `subdirectory`); with an empty
  // `type`, `name` is the whole file name ("logo.png").
  std::optional<std::string> pathForResource(const std::string& name, const std::string& type,
                                             const std::string& subdirectory = "") const;

  // Info.plist, with the test override laid over it.
  Value::Dictionary infoDictionary() const;
  std::optional<Value> objectForInfoKey(const std::string& key) const;
  std::string shortVersion() const;      // "2.3.0"
  std::string buildNumber() const;       // "230"
  std::string bundleIdentifier() const;  // "com.vrvideo.app"

  // Tests: keys laid over Info.plist (a null value hides a key); nullopt removes the override.
  void setInfoOverride(std::optional<Value::Dictionary> overrides);

 private:
  explicit Bundle(std::string resourcePath);
  std::string infoString(const std::string& key) const;
  std::string resourcePath_;
  mutable std::mutex mutex_;
  mutable std::optional<Value::Dictionary> info_;  // read on first use
  std::optional<Value::Dictionary> override_;
};

}  // namespace kit
