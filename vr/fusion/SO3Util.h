#pragma once

#include "vr/fusion/Mat3d.h"
#include "vr/fusion/Vec3d.h"

// Rotations of the orientation filter: rotation matrices and rotation vectors (axis times
// angle) on the rotation group.
namespace pxm {

// I + kA [w]x + kB [w]x^2, with [w]x the cross-product matrix of w.
void rodriguesMatrix(const Vec3d& w, double kA, double kB, Mat3d& out);
// The rotation by |w| radians about w.
void expRotation(const Vec3d& w, Mat3d& out);
// The rotation vector of a rotation matrix (the inverse of expRotation).
void logRotation(const Mat3d& X, Vec3d& out);
// The rotation that turns direction a into direction b about their common normal (a half turn
// about an axis orthogonal to a when they are opposite).
void rotationFromTwoVectors(const Vec3d& a, const Vec3d& b, Mat3d& out);
// The half turn about v.
void rotationHalfTurn(const Vec3d& v, Mat3d& out);
// A unit vector orthogonal to v.
void orthogonalUnit(const Vec3d& v, Vec3d& out);

}  // namespace pxm
