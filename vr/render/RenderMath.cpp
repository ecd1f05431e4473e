#include "vr/render/RenderMath.h"

#include <cmath>

void quatToMatrix(float x, float y, float z, float w, float* m) {
  m[0] = x * x + w * w - y * y - z * z;
  m[1] = 2 * x * y - 2 * z * w;
  m[2] = 2 * x * z + 2 * y * w;
  m[3] = 0;
  m[4] = 2 * x * y + 2 * z * w;
  m[5] = y * y + w * w - x * x - z * z;
  m[6] = 2 * y * z - 2 * x * w;
  m[7] = 0;
  m[8] = 2 * x * z - 2 * y * w;
  m[9] = 2 * y * z + 2 * x * w;
  m[10] = z * z + w * w - x * x - y * y;
  m[11] = 0;
  m[12] = 0;
  m[13] = 0;
  m[14] = 0;
  m[15] = 1;
}

void perspectiveMatrix(float fovy, float aspect, float nearZ, float farZ, float* m) {
  for (int i = 0; i < 16; ++i) m[i] = 0;
  const float f = float(1.0 / std::tan(double(fovy) / 2.0));
  m[0] = f / aspect;
  m[5] = f;
  m[10] = -(nearZ + farZ) / (farZ - nearZ);
  m[11] = -1;
  m[14] = -2 * farZ * nearZ / (farZ - nearZ);
  m[15] = 0;
}
