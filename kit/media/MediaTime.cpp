#include "kit/media/MediaTime.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

namespace kit {

MediaTime MediaTime::make(int64_t value, int32_t timescale) {
  if (timescale <= 0) return invalid();
  return {value, timescale, kValid};
}

MediaTime MediaTime::withSeconds(double seconds, int32_t timescale) {
  if (!std::isfinite(seconds) || timescale <= 0) return invalid();
  return make(std::llround(seconds * timescale), timescale);
}

double MediaTime::seconds() const {
  if (!isValid() || (flags & kIndefinite)) return std::numeric_limits<double>::quiet_NaN();
  if (flags & kPositiveInfinity) return std::numeric_limits<double>::infinity();
  if (flags & kNegativeInfinity) return -std::numeric_limits<double>::infinity();
  return double(value) / double(timescale);
}

namespace {
// Orders the kinds of time: -inf, numbers, +inf, indefinite, invalid.
int rank(const MediaTime& t) {
  if (!t.isValid()) return 4;
  if (t.flags & MediaTime::kIndefinite) return 3;
  if (t.flags & MediaTime::kPositiveInfinity) return 2;
  if (t.flags & MediaTime::kNegativeInfinity) return 0;
  return 1;
}
}  // namespace

int compare(const MediaTime& a, const MediaTime& b) {
  const int ra = rank(a), rb = rank(b);
  if (ra != rb) return ra < rb ? -1 : 1;
  if (ra != 1) return 0;
  // a.value / a.timescale against b.value / b.timescale, exactly.
  const __int128 left = static_cast<__int128>(a.value) * b.timescale;
  const __int128 right = static_cast<__int128>(b.value) * a.timescale;
  return left < right ? -1 : (left > right ? 1 : 0);
}

std::string MediaTime::description() const {
  if (!isValid()) return "invalid";
  if (flags & kIndefinite) return "indefinite";
  if (flags & kPositiveInfinity) return "+inf";
  if (flags & kNegativeInfinity) return "-inf";
  char text[64];
  std::snprintf(text, sizeof text, "%lld/%d = %.3f", static_cast<long long>(value), timescale,
                seconds());
  return text;
}

MediaTime MediaTimeRange::end() const {
  if (!start.isNumeric() || !duration.isNumeric()) {
    if (start.isValid() && duration.isInfinite()) return duration;
    return MediaTime::invalid();
  }
  if (start.timescale == duration.timescale)
    return MediaTime::make(start.value + duration.value, start.timescale);
  return MediaTime::withSeconds(start.seconds() + duration.seconds(),
                                std::max(start.timescale, duration.timescale));
}

}  // namespace kit
