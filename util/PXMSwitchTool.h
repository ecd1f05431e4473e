#pragma once

#include <cstdint>

// The server's application switches and the "normal user" mark, stored in the user-defaults
// suite "USER_VERFY" under the getters' names. The getters answer fixed values and do not
// read what is stored: the fly-screen feature is always offered, the review mode is always
// off and every user is a normal user.
class PXMSwitchTool {
 public:
  PXMSwitchTool() = delete;

  static constexpr const char* kSuiteName = "USER_VERFY";
  static constexpr const char* kFlyScreenOpenKey = "isFlyScreenOpen";
  static constexpr const char* kVerifyKey = "isVerify";
  static constexpr const char* kNormalUserKey = "isNormalUser";

  // Each writes its value into the suite and synchronizes it to disk, under one lock shared
  // by the three, so concurrent writers never interleave a write and its synchronize.
  static void setFlyScreenSwitch(bool open);
  static void setVerifyServerVersionNumber(int64_t version);
  static void setNormalUser(bool normal);

  static bool isFlyScreenOpen() { return true; }
  static bool isVerify() { return false; }
  static bool isNormalUser() { return true; }
};
