/*
 * Answers questions about video types, play models and the phone's screen from constant tables,
 * and keeps the position where a video stopped. Lookups by video type share one row finder, so a
 * type's play model, label and menu row sit together in one table. The geometry calls fetch the
 * device's name and match it against a list of names. Positions travel as text through RQCache and
 * are parsed again on reading, so the class itself holds no state.
 */
#include "player/PXM3DPlayerManager.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "api/transport/RQCache.h"
#include "util/UIDevice+HardwareModel.h"
#include "kit/core/Text.h"
#include "kit/ui/Device.h"
#include "kit/ui/Screen.h"

namespace {

struct TypeRow {
  const char* label;
  int playModel;
  int selectedRow;  // of the local menu when it opens
};

// By video type 0..11; anything else is the flat row.
constexpr std::array<TypeRow, 12> kTypes{{
    {"原片", 4, 1},
    {"分屏", 0, 8},
    {"3D左右", 1, 2},
    {"3D左右", 1, 2},
    {"3D上下", 2, 3},
    {"3D上下", 2, 3},
    {"360", 3, 4},
    {"360左右", 5, 5},
    {"360上下", 6, 6},
    {"180", 7, 1},
    {"180左右", 8, 7},
    {"180上下", 9, 1},
}};
// Equal to row 0 of the table, so an unknown type behaves exactly like type 0.
constexpr TypeRow kOtherType{"原片", 4, 1};

// Both ends are tested before the cast to size_t, so a negative number cannot become a huge index:
// -1 and 12 both give kOtherType.
const TypeRow& typeRow(int64_t videoType) {
  return videoType >= 0 && videoType < int64_t(kTypes.size()) ? kTypes[size_t(videoType)] : kOtherType;
}

// By play model 0..9.
constexpr std::array<int, 10> kVideoTypeOfModel{1, 2, 4, 6, 0, 7, 8, 9, 10, 11};

bool startsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

PXM3DPlayerManager::Geometry currentGeometry() {
  return PXM3DPlayerManager::geometryForHardwareName(UIDevice_HardwareModel::hardwareName(kit::Device::current()));
}

}  // namespace

// Taking the smaller side makes the answer independent of orientation: a 750 x 1334 screen gives
// 750 here and 1334 from windowPixelW.
int PXM3DPlayerManager::windowPixelH() {
  kit::Size size = kit::Screen::main().nativeSize();
  return static_cast<int>(std::min(size.width, size.height));
}

int PXM3DPlayerManager::windowPixelW() {
  kit::Size size = kit::Screen::main().nativeSize();
  return static_cast<int>(std::max(size.width, size.height));
}

// The values follow the field order of Geometry: width, height, eyelen, z. The first matching line
// wins.
PXM3DPlayerManager::Geometry PXM3DPlayerManager::geometryForHardwareName(const std::string& name) {
  if (startsWith(name, "iPhone 4")) return {0.0749f, 0.05f, 0.063f, -3.6f};
  if (startsWith(name, "iPhone 5") || startsWith(name, "iPhone SE")) return {0.0889f, 0.05f, 0.063f, -3.2f};
  // Compared whole, because the prefix "iPhone 6" would also catch the Plus models, which have
  // their own line below.
  if (name == "iPhone 6" || name == "iPhone 6s") return {0.104f, 0.0586f, 0.063f, -1.9f};
  if (startsWith(name, "iPhone 6 Plus") || startsWith(name, "iPhone 6s Plus")) return {0.122f, 0.069f, 0.063f, -1.8f};
  if (name == "iPad mini 2") return {0.16f, 0.1197f, 0.063f, -1.8f};
  return {0, 0, 0.063f, -1.8f};
}

float PXM3DPlayerManager::windowFrameH() { return currentGeometry().windowFrameH; }
float PXM3DPlayerManager::windowFrameW() { return currentGeometry().windowFrameW; }
float PXM3DPlayerManager::eyelen() { return currentGeometry().eyelen; }
float PXM3DPlayerManager::z() { return currentGeometry().z; }

int PXM3DPlayerManager::playModelWithVideoType(int videoType) { return typeRow(videoType).playModel; }

// The cast turns a negative model into a large number, so one comparison rejects both ends. The
// way back is not exact: type 3 has model 1, and model 1 gives type 2.
int PXM3DPlayerManager::videoTypeFromPlaymodel(int playModel) {
  auto index = static_cast<unsigned>(playModel);
  return index < kVideoTypeOfModel.size() ? kVideoTypeOfModel[index] : 0;
}

std::string PXM3DPlayerManager::descriptionVideoType(int videoType) {
  return descriptionVideoTypeStr(std::to_string(videoType));
}

std::string PXM3DPlayerManager::descriptionVideoTypeStr(const std::string& videoType) {
  return typeRow(kit::integerValue(videoType)).label;
}

int PXM3DPlayerManager::localMenuSelectedRow(int videoType) { return typeRow(videoType).selectedRow; }

// --- Play positions ---------------------------------------------------------------------------

int64_t PXM3DPlayerManager::wholeSeconds(double seconds) {
  if (!std::isfinite(seconds)) return 0;
  // Beyond the range of the integer the value cannot be a real position; clamp instead of
  // leaving the conversion undefined.
  if (seconds >= 9.2e18) return INT64_MAX;
  if (seconds <= -9.2e18) return INT64_MIN;
  return int64_t(seconds);
}

void PXM3DPlayerManager::savePlayTimeForVideoNamed(const std::optional<std::string>& name,
                                                   int64_t playerDuration, int64_t currentTime) {
  if (!name) return;
  // With a duration of 100, stopping at 94 leaves 6 seconds and stores "94_100"; stopping at 95
  // leaves 5 and stores "0_100". A position past the end also stores 0.
  const int64_t current = playerDuration - currentTime > kRestartMargin ? currentTime : 0;
  char text[64];
  std::snprintf(text, sizeof text, "%lld_%lld", static_cast<long long>(current),
                static_cast<long long>(playerDuration));
  // Folder first, then name; the reading call below takes them the other way round.
  RQCache::archiveValue(kit::Value(std::string(text)), std::string(kPlayTimeFolder), *name);
}

PXM3DPlayerManager::PlayTime PXM3DPlayerManager::playTimeRecordForVideoNamed(
    const std::string& name) {
  PlayTime record;
  auto value = RQCache::unarchiveValueWithName(name, std::string(kPlayTimeFolder));
  if (!value || !value->isString()) return record;
  const std::string& text = value->asString();
  // "current_duration": the first part and the last part, each read as far as it is a number.
  const size_t first = text.find('_');
  const size_t last = text.rfind('_');
  // Text without an underscore is read whole for both fields, so "42" gives 42 and 42. A part that
  // does not start with a number gives 0.
  record.current = std::strtoll(text.substr(0, first).c_str(), nullptr, 10);
  record.duration = std::strtoll(
      text.substr(last == std::string::npos ? 0 : last + 1).c_str(), nullptr, 10);
  return record;
}
