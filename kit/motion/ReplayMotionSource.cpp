#include "kit/motion/ReplayMotionSource.h"

#include <algorithm>
#include <charconv>
#include <optional>
#include <sstream>
#include <string_view>

#include "kit/core/FileManager.h"
#include "kit/core/Log.h"

namespace kit {

namespace {

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
    s.remove_suffix(1);
  return s;
}

std::optional<double> number(std::string_view s) {
  s = trim(s);
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  double v = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || end != s.data() + s.size() || !std::isfinite(v)) return std::nullopt;
  return v;
}

std::optional<MotionSensor> kind(std::string_view s) {
  s = trim(s);
  std::string k(s);
  std::transform(k.begin(), k.end(), k.begin(),
                 [](unsigned char c) { return char(std::tolower(c)); });
  if (k == "accelerometer" || k == "accel" || k == "0") return MotionSensor::Accelerometer;
  if (k == "gyroscope" || k == "gyro" || k == "1") return MotionSensor::Gyroscope;
  if (k == "magnetometer" || k == "mag" || k == "2") return MotionSensor::Magnetometer;
  return std::nullopt;
}

std::optional<ReplayMotionSource::Row> parseRow(std::string_view line) {
  std::string_view fields[5];
  int n = 0;
  while (n < 5) {
    size_t comma = line.find(',');
    fields[n++] = line.substr(0, comma);
    if (comma == std::string_view::npos) break;
    line.remove_prefix(comma + 1);
    if (n == 5) return std::nullopt;  // a sixth field
  }
  if (n != 5) return std::nullopt;
  auto time = number(fields[0]);
  auto sensor = kind(fields[1]);
  auto x = number(fields[2]), y = number(fields[3]), z = number(fields[4]);
  if (!time || *time < 0 || !sensor || !x || !y || !z) return std::nullopt;
  return ReplayMotionSource::Row{*time, *sensor, {*x, *y, *z}};
}

}  // namespace

std::shared_ptr<ReplayMotionSource> ReplayMotionSource::fromText(const std::string& text,
                                                                 Error* error) {
  std::vector<Row> rows;
  int skipped = 0;
  std::istringstream in(text);
  std::string line;
  bool first = true;
  while (std::getline(in, line)) {
    std::string_view l = trim(line);
    bool header = first && !l.empty() && !number(l.substr(0, l.find(',')));
    if (!l.empty()) first = false;
    if (l.empty() || l.front() == '#' || header) continue;
    if (auto row = parseRow(l))
      rows.push_back(*row);
    else
      ++skipped;
  }
  if (rows.empty()) {
    if (error) *error = Error{kErrorDomain, kNoReadings, "the recording holds no readings", {}};
    return nullptr;
  }
  if (skipped)
    log(LogLevel::Warn, "motion replay: %d lines are not readings and were skipped", skipped);
  auto source = std::make_shared<ReplayMotionSource>(std::move(rows));
  source->skippedLines_ = skipped;
  return source;
}

std::shared_ptr<ReplayMotionSource> ReplayMotionSource::fromFile(const std::string& path,
                                                                 Error* error) {
  std::optional<std::string> text = FileManager::readText(path);
  if (!text) {
    if (error) *error = Error{kErrorDomain, kUnreadable, "cannot read " + path, {}};
    return nullptr;
  }
  return fromText(*text, error);
}

ReplayMotionSource::ReplayMotionSource(std::vector<Row> rows) {
  for (auto& row : rows) rows_[int(row.sensor)].push_back(row);
  for (auto& list : rows_)
    std::stable_sort(list.begin(), list.end(),
                     [](const Row& a, const Row& b) { return a.time < b.time; });
}

double ReplayMotionSource::nextTime(MotionSensor sensor, const Schedule& schedule) const {
  const auto& list = rows_[int(sensor)];
  // The first reading at or after the start that comes after the last one delivered.
  auto it = std::partition_point(list.begin(), list.end(), [&](const Row& r) {
    double t = origin_ + r.time;
    return t < schedule.start || t <= schedule.last;
  });
  return it == list.end() ? kNever : origin_ + it->time;
}

MotionVector ReplayMotionSource::read(MotionSensor sensor, double t) {
  const auto& list = rows_[int(sensor)];
  auto it = std::partition_point(list.begin(), list.end(),
                                 [&](const Row& r) { return origin_ + r.time < t; });
  return it == list.end() ? MotionVector{} : it->value;
}

}  // namespace kit
