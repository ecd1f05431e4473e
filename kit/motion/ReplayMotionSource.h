#pragma once

#include <memory>
#include <string>
#include <vector>

#include "kit/core/Error.h"
#include "kit/motion/MotionSource.h"

namespace kit {

// Plays back a recording of the phone's sensors: a CSV text with one reading per line,
// "time,kind,x,y,z": seconds from the start of the recording, the sensor ("accelerometer",
// "gyroscope", "magnetometer", or 0, 1, 2), and the values as the phone reports them. Blank
// lines, lines starting with '#' and a header line are skipped. Each reading is delivered
// when its time has passed since the updates started, whatever the update interval; a sensor
// is available when the recording has readings of it.
class ReplayMotionSource : public MotionSource {
 public:
  struct Row {
    double time = 0;
    MotionSensor sensor = MotionSensor::Accelerometer;
    MotionVector value;
  };

  static constexpr const char* kErrorDomain = "kit.motion.replay";
  enum ErrorCode { kUnreadable = 1, kNoReadings = 2 };

  // Null with `error` set when the file cannot be read or holds no reading. Lines that are not
  // readings are skipped (and counted in `skippedLines`).
  static std::shared_ptr<ReplayMotionSource> fromFile(const std::string& path,
                                                      Error* error = nullptr);
  static std::shared_ptr<ReplayMotionSource> fromText(const std::string& text,
                                                      Error* error = nullptr);
  explicit ReplayMotionSource(std::vector<Row> rows);

  bool hasSensor(MotionSensor sensor) const override { return !rows_[int(sensor)].empty(); }
  double nextTime(MotionSensor sensor, const Schedule& schedule) const override;
  MotionVector read(MotionSensor sensor, double t) override;

  size_t readingCount(MotionSensor sensor) const { return rows_[int(sensor)].size(); }
  int skippedLines() const { return skippedLines_; }

 private:
  std::vector<Row> rows_[3];  // per sensor, in time order
  int skippedLines_ = 0;
};

}  // namespace kit
