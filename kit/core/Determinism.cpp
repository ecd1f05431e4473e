/*
 * Reads the settings that make runs repeatable and serves random numbers from one engine shared by
 * the process. The engine is seeded at its first use and its mutex guards each draw, so a later
 * change of seed takes effect only through reseedRandom(). The frozen motion and time settings are
 * read anew at each call.
 */
#include "kit/core/Determinism.h"

#include "kit/core/Settings.h"

#include <charconv>
#include <cmath>
#include <mutex>
#include <random>
#include <string>

namespace kit {
namespace {

std::mt19937 seededEngine() {
  if (auto text = Settings::shared().value("random.seed")) {
    uint32_t seed = 0;
    const char* end = text->data() + text->size();
    auto [ptr, ec] = std::from_chars(text->data(), end, seed);
    // The whole text must be a number that fits 32 bits; "12x" or "-1" falls through to a random
    // seed.
    if (ec == std::errc() && ptr == end) return std::mt19937(seed);
  }
  return std::mt19937(std::random_device{}());
}

struct Engine {
  std::mutex mutex;
  std::mt19937 engine = seededEngine();
};

Engine& engine() {
  static Engine shared;
  return shared;
}

}  // namespace

uint32_t randomNumber() {
  Engine& e = engine();
  std::lock_guard lock(e.mutex);
  return static_cast<uint32_t>(e.engine());
}

int randomInteger(int low, int high) {
  Engine& e = engine();
  std::lock_guard lock(e.mutex);
  return std::uniform_int_distribution<int>(low, high)(e.engine);
}

void reseedRandom() {
  Engine& e = engine();
  std::lock_guard lock(e.mutex);
  e.engine = seededEngine();
}

bool timedMotionFrozen() {
  const std::string value = Settings::shared().string("motion.frozen");
  return value == "1" || value == "true";
}

std::optional<double> frozenWallTime() {
  auto text = Settings::shared().value("wallclock.frozen");
  if (!text || text->empty()) return std::nullopt;
  double seconds = 0;
  const char* end = text->data() + text->size();
  auto [ptr, ec] = std::from_chars(text->data(), end, seconds);
  // from_chars also accepts "inf" and "nan", hence the finite check.
  if (ec != std::errc() || ptr != end || !std::isfinite(seconds)) return std::nullopt;
  return seconds;
}

}  // namespace kit
