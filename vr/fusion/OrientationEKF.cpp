#include "vr/fusion/OrientationEKF.h"

#include <algorithm>
#include <cmath>

#include "vr/fusion/SO3Util.h"

namespace pxm {

namespace {

constexpr double kJacobianStep = 1e-7;

Vec3d toVec(const std::array<float, 3>& v) {
  return {double(v[0]), double(v[1]), double(v[2])};
}

// The unit quaternion (x, y, z, w) of the rotation in the upper left of a column-major 4 x 4
// matrix.
std::array<float, 4> quaternionOf(const std::array<float, 16>& m) {
  auto at = [&](int r, int c) { return m[4 * c + r]; };
  float trace = at(0, 0) + at(1, 1) + at(2, 2);
  float x, y, z, w;
  if (trace > 0) {
    float s = std::sqrt(trace + 1.0f) * 2;
    w = 0.25f * s;
    x = (at(2, 1) - at(1, 2)) / s;
    y = (at(0, 2) - at(2, 0)) / s;
    z = (at(1, 0) - at(0, 1)) / s;
  } else if (at(0, 0) > at(1, 1) && at(0, 0) > at(2, 2)) {
    float s = std::sqrt(1.0f + at(0, 0) - at(1, 1) - at(2, 2)) * 2;
    w = (at(2, 1) - at(1, 2)) / s;
    x = 0.25f * s;
    y = (at(0, 1) + at(1, 0)) / s;
    z = (at(0, 2) + at(2, 0)) / s;
  } else if (at(1, 1) > at(2, 2)) {
    float s = std::sqrt(1.0f + at(1, 1) - at(0, 0) - at(2, 2)) * 2;
    w = (at(0, 2) - at(2, 0)) / s;
    x = (at(0, 1) + at(1, 0)) / s;
    y = 0.25f * s;
    z = (at(1, 2) + at(2, 1)) / s;
  } else {
    float s = std::sqrt(1.0f + at(2, 2) - at(0, 0) - at(1, 1)) * 2;
    w = (at(1, 0) - at(0, 1)) / s;
    x = (at(0, 2) + at(2, 0)) / s;
    y = (at(1, 2) + at(2, 1)) / s;
    z = 0.25f * s;
  }
  return {x, y, z, w};
}

}  // namespace

OrientationEKF::OrientationEKF() {
  reset();
}

void OrientationEKF::reset() {
  R_.setIdentity();
  M_.setIdentity();
  P_.setZero();
  P_.setSameDiagonal(initialCovariance_);
  Q_.setZero();
  Q_.setSameDiagonal(gyroNoise_);
  Rm_.setZero();
  Rm_.setSameDiagonal(magNoise_);
  Ra_.setZero();
  Ra_.setSameDiagonal(initialAccelNoise_);
  S_.setZero();
  H_.setZero();
  K_.setZero();
  innovation_.setZero();
  measurement_.setZero();
  predictedMeasurement_.setZero();
  motionVector_.setZero();
  correction_.setZero();
  down_.set(0, 0, 9.81);
  north_.set(0, 1, 0);
  gyroDelta_ = {0, 0, 0};
  lastStep_ = 0;
  lastGyroTime_ = 0;
  lastGyro_ = {0, 0, 0};
  alignedToGravity_ = false;
  alignedToNorth_ = false;
}

void OrientationEKF::propagate() {
  Mat3d MP, Mt;
  Mat3d::mult(M_, P_, MP);
  M_.transpose(Mt);
  Mat3d::mult(MP, Mt, P_);
  M_.setIdentity();
}

void OrientationEKF::addGyro(const std::array<float, 3>& g, double timeSeconds) {
  if (lastGyroTime_ != 0) {
    lastStep_ = timeSeconds - lastGyroTime_;
    motionVector_ = toVec(g);
    motionVector_.scale(-lastStep_);
    expRotation(motionVector_, M_);
    Mat3d turned;
    Mat3d::mult(M_, R_, turned);
    R_ = turned;
    propagate();
    Mat3d noise = Q_;
    noise.scale(lastStep_ * lastStep_);
    P_.plusEquals(noise);
  }
  for (int i = 0; i < 3; ++i) gyroDelta_[i] = g[i] - lastGyro_[i];
  lastGyroTime_ = timeSeconds;
  lastGyro_ = g;
}

void OrientationEKF::adaptAccelNoise(double norm) {
  double change = std::abs(norm - previousAccelNorm_);
  previousAccelNorm_ = norm;
  smoothedNormChange_ =
      normChangeSmoothing_ * smoothedNormChange_ + (1 - normChangeSmoothing_) * change;
  double sigma = std::min(double(largestNoiseSigma_),
                          leastNoiseSigma_ + (smoothedNormChange_ / largestNormChange_) *
                                                 (double(largestNoiseSigma_) - leastNoiseSigma_));
  Ra_.setSameDiagonal(sigma * sigma);
}

void OrientationEKF::gravityInnovation(const Mat3d& X, Vec3d& out) {
  Mat3d::mult(X, down_, predictedMeasurement_);
  Mat3d turn;
  rotationFromTwoVectors(predictedMeasurement_, measurement_, turn);
  logRotation(turn, out);
}

void OrientationEKF::northInnovation(const Mat3d& X, Vec3d& out) {
  Mat3d::mult(X, north_, predictedMeasurement_);
  Mat3d turn;
  rotationFromTwoVectors(predictedMeasurement_, measurement_, turn);
  logRotation(turn, out);
}

template <typename Innovation>
void OrientationEKF::correct(const Mat3d& noise, Innovation innovation) {
  innovation(R_, innovation_);
  // Numerical Jacobian of the innovation with respect to a small turn of R about each axis.
  for (int k = 0; k < 3; ++k) {
    Vec3d delta;
    delta.setComponent(k, kJacobianStep);
    Mat3d turn, Rk;
    expRotation(delta, turn);
    Mat3d::mult(turn, R_, Rk);
    Vec3d moved, column;
    innovation(Rk, moved);
    Vec3d::sub(innovation_, moved, column);
    column.scale(1 / kJacobianStep);
    H_.setColumn(k, column);
  }
  Mat3d Ht, PHt;
  H_.transpose(Ht);
  Mat3d::mult(P_, Ht, PHt);
  Mat3d::mult(H_, PHt, S_);
  S_.plusEquals(noise);
  Mat3d Sinv;
  if (!S_.invert(Sinv)) return;  // cannot happen: H P H^T is never negative and the noise is not 0
  Mat3d::mult(PHt, Sinv, K_);
  Mat3d::mult(K_, innovation_, correction_);
  Mat3d KH, IminusKH, newP;
  Mat3d::mult(K_, H_, KH);
  IminusKH.setIdentity();
  IminusKH.minusEquals(KH);
  Mat3d::mult(IminusKH, P_, newP);
  P_ = newP;
  expRotation(correction_, M_);
  Mat3d corrected;
  Mat3d::mult(M_, R_, corrected);
  R_ = corrected;
  propagate();
}

void OrientationEKF::addAccel(const std::array<float, 3>& a) {
  measurement_ = toVec(a);
  adaptAccelNoise(measurement_.length());
  if (!alignedToGravity_) {
    rotationFromTwoVectors(down_, measurement_, R_);
    alignedToGravity_ = true;
    return;
  }
  correct(Ra_, [this](const Mat3d& X, Vec3d& out) { gravityInnovation(X, out); });
}

void OrientationEKF::addMag(const std::array<float, 3>& m) {
  measurement_ = toVec(m);
  measurement_.normalize();
  // The field projected on the horizontal plane of the sensor frame.
  Vec3d up, east;
  R_.getColumn(2, up);
  Vec3d::cross(measurement_, up, east);
  east.normalize();
  Vec3d::cross(up, east, measurement_);
  measurement_.normalize();
  if (!alignedToNorth_) {
    // Turn the heading about the vertical so that the north lies along the field; both are
    // horizontal, so the tilt stays.
    Mat3d::mult(R_, north_, predictedMeasurement_);
    Mat3d turn, turned;
    rotationFromTwoVectors(predictedMeasurement_, measurement_, turn);
    Mat3d::mult(turn, R_, turned);
    R_ = turned;
    alignedToNorth_ = true;
    return;
  }
  correct(Rm_, [this](const Mat3d& X, Vec3d& out) { northInnovation(X, out); });
}

std::array<float, 16> OrientationEKF::predictedMatrix(double dt) const {
  double change =
      std::sqrt(double(gyroDelta_[0]) * gyroDelta_[0] + double(gyroDelta_[1]) * gyroDelta_[1] +
                double(gyroDelta_[2]) * gyroDelta_[2]);
  Vec3d motion = toVec(lastGyro_);
  if (change >= kPredictionSecondOrderThreshold) {
    // The rate changed sharply: carry its change on through the prediction.
    Vec3d slope = toVec(gyroDelta_);
    slope.scale(lastStep_ != 0 ? 1 / lastStep_ : 0);
    slope.scale(dt / 2);
    motion.set(motion.x + slope.x, motion.y + slope.y, motion.z + slope.z);
  }
  motion.scale(-dt);
  Mat3d turn, Rp;
  expRotation(motion, turn);
  Mat3d::mult(turn, R_, Rp);
  std::array<float, 16> out{};
  for (int c = 0; c < 3; ++c)
    for (int r = 0; r < 3; ++r) out[4 * c + r] = float(Rp.get(r, c));
  out[15] = 1;
  return out;
}

std::array<float, 4> OrientationEKF::predictedQuaternion(double dt) const {
  auto q = quaternionOf(predictedMatrix(dt));  // (x, y, z, w)
  return {q[1], -q[0], q[3], q[2]};
}

}  // namespace pxm
