// Accuracy of head tracking on scripted motion with a known truth: the fusion in use fed at 100
// Hz as the sensor reader feeds it, its answer turned into the renderer's frame and held
// against the true head.
//
// For each trace: tilt RMS error (how far the estimated "up" is from the true one), yaw drift
// per minute (the change of the heading error from the end of a settling time to the end of
// the trace), and the RMS error of the orientation predicted 50 ms ahead against the truth
// 50 ms later (beside it, the error of using the current orientation unchanged).

#include <cmath>
#include <cstdio>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "kit/core/Clock.h"
#include "kit/motion/SyntheticMotionSource.h"
#include "vr/fusion/pxm_sensor_deal_cb.h"
#include "vr/sensor/WendSensorReader.h"
#include "vr/sensor/pxm_sensor.h"

namespace {

using kit::MotionQuaternion;
using kit::MotionScript;
using kit::MotionSensor;
using kit::MotionVector;

constexpr double kDegree = std::numbers::pi / 180;
constexpr double kStep = 0.01;
constexpr double kPredictAhead = 0.05;

// The true head in the renderer's world (y up, looking along -z when the phone is held in
// landscape facing north): the device attitude between the axis change of the world and that
// of the head.
MotionQuaternion trueHead(const MotionQuaternion& device) {
  // Renderer world from phone world (z up, y north): x stays, y north becomes -z, z up becomes y.
  static const MotionQuaternion world =
      MotionQuaternion::fromRotationVector({-std::numbers::pi / 2, 0, 0});
  // Device from head: the head's x (right) is the device's -y, its y (up) the device's x.
  static const MotionQuaternion head =
      MotionQuaternion::fromRotationVector({0, 0, -std::numbers::pi / 2});
  return (world * device * head).normalized();
}

MotionQuaternion estimate(pxm_sensor_deal& deal, double ahead) {
  float x, y, z, w;
  deal.getOrientation(ahead, x, y, z, w);
  pxm_sensor_frameChange(x, y, z, w);
  return MotionQuaternion{w, x, y, z}.normalized();
}

// Heading part of a rotation of the renderer's world: its twist about y.
double twistAboutUp(const MotionQuaternion& q) {
  double angle = 2 * std::atan2(q.y, q.w);
  return std::remainder(angle, 2 * std::numbers::pi);
}

double tiltError(const MotionQuaternion& error) {
  MotionVector up = error.rotate({0, 1, 0});
  return std::acos(std::min(1.0, std::max(-1.0, up.y)));
}

struct Trace {
  std::string name;
  MotionScript script;
  double duration;
  double settle;  // seconds before errors count
};

struct Result {
  double tiltRms = 0, yawDriftPerMinute = 0, predictionRms = 0, unpredictedRms = 0;
};

Result run(const Trace& trace) {
  auto clock = std::make_shared<kit::ManualClock>(1000.0);
  kit::setClock(clock);
  kit::SyntheticMotionSource source(trace.script);
  pxm_sensor_deal_cb deal;
  const double origin = clock->now();
  double tiltSum = 0, predictionSum = 0, unpredictedSum = 0;
  int counted = 0;
  double yawAtSettle = 0, yawAtEnd = 0;
  int steps = int(std::lround(trace.duration / kStep));
  for (int k = 1; k <= steps; ++k) {
    double s = k * kStep;
    clock->set(origin + s);
    MotionVector a = source.reading(MotionSensor::Accelerometer, s);
    MotionVector g = source.reading(MotionSensor::Gyroscope, s);
    deal.process(WendSensorReader::sampleFrom(kit::AccelerometerData{{a.x, a.y, a.z}, origin + s}));
    deal.process(WendSensorReader::sampleFrom(kit::GyroData{{g.x, g.y, g.z}, origin + s}));
    if (s < trace.settle) continue;

    MotionQuaternion now = estimate(deal, 0);
    MotionQuaternion error = now * trueHead(source.attitudeAt(s)).conjugate();
    double yaw = twistAboutUp(error);
    if (counted == 0) yawAtSettle = yaw;
    yawAtEnd = yaw;
    tiltSum += std::pow(tiltError(error), 2);

    // The prediction against the truth to come, less the error the estimate has now.
    MotionQuaternion later = trueHead(source.attitudeAt(s + kPredictAhead));
    MotionQuaternion predicted = estimate(deal, kPredictAhead);
    predictionSum += std::pow(((predicted * later.conjugate()) * error.conjugate()).angle(), 2);
    unpredictedSum += std::pow(((now * later.conjugate()) * error.conjugate()).angle(), 2);
    ++counted;
  }
  kit::setClock(nullptr);
  Result r;
  r.tiltRms = std::sqrt(tiltSum / counted) / kDegree;
  double minutes = (trace.duration - trace.settle) / 60;
  r.yawDriftPerMinute =
      std::abs(std::remainder(yawAtEnd - yawAtSettle, 2 * std::numbers::pi)) / kDegree / minutes;
  r.predictionRms = std::sqrt(predictionSum / counted) / kDegree;
  r.unpredictedRms = std::sqrt(unpredictedSum / counted) / kDegree;
  return r;
}

// A phone's sensors: about 0.06 degrees a second of gyroscope noise and 2 mg of accelerometer
// noise at 100 Hz.
MotionScript phone() {
  MotionScript s;
  s.gyroscopeNoise = 0.001;
  s.accelerometerNoise = 0.002;
  return s;
}

std::vector<Trace> traces() {
  std::vector<Trace> list;
  {
    MotionScript s = phone();
    s.gyroscopeBias = {0.01, 0.004, -0.006};  // 0.01 rad/s about the vertical
    s.still(190);
    list.push_back({"static, gyroscope bias 0.01 rad/s", s, 190, 10});
  }
  {
    MotionScript s = phone();
    s.still(2).turn({-30 * kDegree, 0, 0}, 60).still(2);
    list.push_back({"constant-rate yaw 30 deg/s", s, 64, 2});
  }
  {
    MotionScript s = phone();
    s.still(2);
    for (int i = 0; i < 10; ++i)  // 30 degrees up in 0.1 s, hold, back down, hold
      s.turn({0, -300 * kDegree, 0}, 0.1).still(2).turn({0, 300 * kDegree, 0}, 0.1).still(2);
    list.push_back({"tilt steps 30 deg in 0.1 s", s, 44, 2});
  }
  {
    MotionScript s = phone();
    s.gyroscopeNoise = 0.003;
    s.accelerometerNoise = 0.01;
    s.tremor = 0.5 * kDegree;
    s.still(62);
    list.push_back({"hand-held noise and tremor", s, 62, 2});
  }
  {
    MotionScript s = phone();
    s.still(2).turn({-3 * kDegree, 0, 0}, 60).still(2);
    list.push_back({"slow turn 3 deg/s", s, 64, 2});
  }
  return list;
}

}  // namespace

int main() {
  std::printf("%-36s %12s %16s %14s %16s\n", "trace", "tilt RMS deg", "yaw drift deg/min",
              "pred 50ms deg", "unpredicted deg");
  bool ok = true;
  for (const auto& trace : traces()) {
    Result r = run(trace);
    std::printf("%-36s %12.3f %16.3f %14.3f %16.3f\n", trace.name.c_str(), r.tiltRms,
                r.yawDriftPerMinute, r.predictionRms, r.unpredictedRms);
    if (r.tiltRms >= 1) ok = false;
    if (trace.name.starts_with("static") && r.yawDriftPerMinute >= 1) ok = false;
  }
  std::printf("targets (tilt RMS under 1 deg; still with bias: yaw drift under 1 deg/min): %s\n",
              ok ? "met" : "MISSED");
  return ok ? 0 : 1;
}
