#pragma once

#include <memory>
#include <optional>
#include <string>

// The device identifier the server tells devices apart by: a random UUID made once and kept
// in the secure store (which outlives the app's data), with a copy in the user defaults.
class RMUUid {
 public:
  // The identifier text: 36 characters, upper-case hexadecimal groups 8-4-4-4-12. Never empty.
  static std::string getUUid();
  // The lowercase hexadecimal MD5 of getUUid().
  static std::string getMD5UUid();

  // The process-wide holder of the value being worked out.
  static std::shared_ptr<RMUUid> _instance();

  const std::optional<std::string>& uuid() const { return uuid_; }
  void setUuid(std::optional<std::string> uuid) { uuid_ = std::move(uuid); }

  // A new random version-4 UUID text in upper case.
  static std::string makeUUIDString();

  // Tests: forgets the holder.
  static void resetForTesting();

 private:
  std::optional<std::string> uuid_;
};

// Where the identifier is kept.
inline constexpr const char* kPXMKeyChainSever = "kPXMKeyChainSever";
inline constexpr const char* kPXMKeyChainAccount = "kPXMKeyChainAccount";
inline constexpr const char* kMFDevelopUUIDKey = "MF_DEVELOP_UUID_KEY";
