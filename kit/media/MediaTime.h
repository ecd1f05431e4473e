#pragma once

#include <compare>
#include <cstdint>
#include <string>

namespace kit {

// A point or span on a media timeline (the platform's CMTime): value / timescale seconds,
// with flags for the times that are not numbers (invalid, indefinite, infinite).
struct MediaTime {
  enum Flags : uint32_t {
    kValid = 1u << 0,
    kPositiveInfinity = 1u << 2,
    kNegativeInfinity = 1u << 3,
    kIndefinite = 1u << 4,
  };

  int64_t value = 0;
  int32_t timescale = 0;
  uint32_t flags = 0;  // no kValid: the invalid time

  static MediaTime make(int64_t value, int32_t timescale);
  // The nearest time at `timescale` (600 by default, the platform's preferred one); a
  // non-finite number gives the invalid time.
  static MediaTime withSeconds(double seconds, int32_t timescale = 600);
  static MediaTime zero() { return make(0, 1); }
  static MediaTime invalid() { return {}; }
  static MediaTime indefinite() { return {0, 0, kValid | kIndefinite}; }
  static MediaTime positiveInfinity() { return {0, 0, kValid | kPositiveInfinity}; }

  bool isValid() const { return flags & kValid; }
  bool isIndefinite() const { return isValid() && (flags & kIndefinite); }
  bool isInfinite() const { return isValid() && (flags & (kPositiveInfinity | kNegativeInfinity)); }
  // Valid and finite: a number of seconds.
  bool isNumeric() const {
    return isValid() && !(flags & (kIndefinite | kPositiveInfinity | kNegativeInfinity));
  }
  // The seconds, NaN for the invalid and the indefinite time, ±inf for the infinite ones.
  double seconds() const;

  // The platform's ordering: numeric times by their value (1/30 equals 2/60); the invalid
  // time equals itself and lies after everything, +inf after every number, -inf before.
  friend int compare(const MediaTime& a, const MediaTime& b);
  friend bool operator==(const MediaTime& a, const MediaTime& b) { return compare(a, b) == 0; }
  friend std::strong_ordering operator<=>(const MediaTime& a, const MediaTime& b) {
    return compare(a, b) <=> 0;
  }

  std::string description() const;
};

// A span of a media timeline (the platform's CMTimeRange).
struct MediaTimeRange {
  MediaTime start;
  MediaTime duration;

  MediaTime end() const;
  bool operator==(const MediaTimeRange&) const = default;
};

}  // namespace kit
