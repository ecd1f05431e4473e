#pragma once

// Class-level helpers that many screens share.
class CoBaseUtils {
 public:
  CoBaseUtils() = delete;

  // Device classes, by the current device's marketing name. A device is in at most one of
  // them; callers test them in the order 4, 5, 6, 6 Plus and treat "none" as the larger
  // screens.
  static bool isiPhone4();  // "iPhone 4…" or "iPod 4…" (the iPhone 4S counts)
  static bool isiPhone5();  // "iPhone 5…" or "iPod 5…" (5c and 5s count; "iPod touch 5" not)
  static bool isiPhone6();  // exactly "iPhone 6"
  static bool isiPhone6Plus();  // exactly "iPhone 6 Plus"
};
