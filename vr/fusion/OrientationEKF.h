#pragma once

#include <array>
#include <cmath>

#include "vr/fusion/Mat3d.h"
#include "vr/fusion/Vec3d.h"

namespace pxm {

// An extended Kalman filter on the rotation group: the gyroscope turns the estimate, the
// gravity direction from the accelerometer (m/s^2) corrects its tilt and, when fed, the
// magnetometer its heading. The state is R, the rotation from the world (z up) to the sensor
// frame; the error state is a rotation vector with covariance P.
class OrientationEKF {
 public:
  OrientationEKF();
  virtual ~OrientationEKF() = default;

  void reset();
  void addGyro(const std::array<float, 3>& g, double timeSeconds);
  void addAccel(const std::array<float, 3>& a);
  void addMag(const std::array<float, 3>& m);
  bool isAligned() const { return alignedToGravity_; }
  bool isAlignedToNorth() const { return alignedToNorth_; }

  // R turned on by the last rate for `dt` seconds (with the rate's change when it changed
  // sharply), as a 4 x 4 column-major matrix.
  std::array<float, 16> predictedMatrix(double dt) const;
  // The same rotation as four numbers (y, -x, w, z) of its unit quaternion (x, y, z, w).
  std::array<float, 4> predictedQuaternion(double dt) const;

  const Mat3d& rotation() const { return R_; }
  const Mat3d& covariance() const { return P_; }
  double accelNoiseSigma() const { return std::sqrt(Ra_.get(0, 0)); }
  double lastStep() const { return lastStep_; }

  static constexpr double kPredictionSecondOrderThreshold = 0.085;  // rad/s of rate change

 private:
  void propagate();  // P := M P M^T, M := I
  void gravityInnovation(const Mat3d& X, Vec3d& out);
  void northInnovation(const Mat3d& X, Vec3d& out);
  void adaptAccelNoise(double norm);
  // The correction of steps innovation .. update with the given innovation function and noise.
  template <typename Innovation>
  void correct(const Mat3d& noise, Innovation innovation);

  Mat3d R_, M_, P_, Q_, Rm_, Ra_, S_, H_, K_;
  Vec3d innovation_, measurement_, predictedMeasurement_, motionVector_, correction_;
  Vec3d down_, north_;
  std::array<float, 3> gyroDelta_{0, 0, 0};
  double lastStep_ = 0;
  double lastGyroTime_ = 0;
  std::array<float, 3> lastGyro_{0, 0, 0};
  double previousAccelNorm_ = 9.81;
  double smoothedNormChange_ = 0;
  bool alignedToGravity_ = false;
  bool alignedToNorth_ = false;

  float initialCovariance_ = 25.0f;
  float gyroNoise_ = 1.0f;
  float magNoise_ = 0.0625f;
  float initialAccelNoise_ = 0.5625f;
  float normChangeSmoothing_ = 0.5f;
  float largestNormChange_ = 0.15f;
  float leastNoiseSigma_ = 0.75f;
  float largestNoiseSigma_ = 7.0f;
};

}  // namespace pxm
