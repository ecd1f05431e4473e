#include "vr/warp/pxm_lens_model.h"

#include <cmath>

float catmullRomSpline(const float* K, int n, float x) {
  float f = std::floor(x);
  if (f > float(n - 1)) f = float(n - 1);
  if (!(f >= 0.0f)) f = 0.0f;  // also catches NaN, which then stays in t
  const float t = x - f;
  const int k = int(f);

  float p0, p1, m0, m1;
  if (k == 0) {
    p0 = K[0];
    p1 = K[1];
    m0 = K[1] - K[0];
    m1 = (K[2] - K[0]) / 2.0f;
  } else if (k < n - 2) {
    p0 = K[k];
    p1 = K[k + 1];
    m0 = (K[k + 1] - K[k - 1]) / 2.0f;
    m1 = (K[k + 2] - K[k]) / 2.0f;
  } else if (k == n - 2) {
    p0 = K[n - 2];
    p1 = K[n - 1];
    m1 = K[n - 1] - K[n - 2];
    m0 = m1 / 2.0f;
  } else {
    // At or beyond the last knot: a straight line with the last segment's slope, evaluated as
    // one (the Hermite form's terms cancel only approximately in single precision, far from
    // the knot).
    return K[n - 1] + (K[n - 1] - K[n - 2]) * t;
  }
  const float u = 1.0f - t;
  return u * u * (p0 * (1.0f + 2.0f * t) + m0 * t) + t * t * (p1 * (1.0f + 2.0f * u) - m1 * u);
}

std::array<float, 3> distortionScale(const pxm_lens_config& lens, float r2) {
  const float* K = lens.K;
  float s = 1.0f;
  switch (lens.equation) {
    case 0:
      s = K[0] + r2 * (K[1] + r2 * (K[2] + r2 * K[3]));
      break;
    case 1:
      s = 1.0f / (K[0] + r2 * (K[1] + r2 * (K[2] + r2 * K[3])));
      break;
    case 2:
      s = catmullRomSpline(K, 11, 10.0f * r2);
      break;
    case 3:
      s = catmullRomSpline(K, 21, 20.0f * r2);
      break;
    default:
      break;
  }
  const float* c = lens.chromatic;
  return {s * (1.0f + c[0] + r2 * c[1]), s, s * (1.0f + c[2] + r2 * c[3])};
}

pxm_lens_config lensFromGlass(const pxm_glass_numbers& glass) {
  pxm_lens_config lens;
  lens.equation = 2;
  for (int i = 0; i < 11; ++i) lens.K[i] = glass[size_t(i) + 1];
  lens.metersPerTanAngle = glass[0];
  lens.chromatic[0] = -0.006f;
  lens.chromatic[1] = 0.0f;
  lens.chromatic[2] = 0.014f;
  lens.chromatic[3] = 0.0f;
  return lens;
}

bool isUsableGlass(const pxm_glass_numbers& glass) {
  for (float g : glass)
    if (!std::isfinite(g)) return false;
  return glass[0] > 0.0f;
}

pxm_mesh_params usableMeshParams(const pxm_mesh_params& mesh) {
  const pxm_mesh_params defaults;
  pxm_mesh_params usable = mesh;
  if (mesh.winW <= 0 || mesh.winH <= 0) {
    usable.winW = defaults.winW;
    usable.winH = defaults.winH;
  }
  auto positive = [](float v) { return std::isfinite(v) && v > 0.0f; };
  if (!positive(mesh.wm) || !positive(mesh.hm) || !std::isfinite(mesh.eyelen)) {
    usable.eyelen = defaults.eyelen;
    usable.wm = defaults.wm;
    usable.hm = defaults.hm;
  }
  return usable;
}

pxm_tan_chroma tanAngleChroma(const pxm_mesh_params& mesh, const pxm_lens_config& lens, float u,
                              float v) {
  // Screen pixels are taken as square: both axes use wm / winW metres per pixel.
  auto tangent = [&](float p) {
    return mesh.wm * ((2.0f * (p - 0.5f)) * float(mesh.winH) * 0.5f) / float(mesh.winW) /
           lens.metersPerTanAngle;
  };
  const float tx = tangent(u), ty = tangent(v);
  const auto s = distortionScale(lens, tx * tx + ty * ty);
  return {{s[0] * tx, s[0] * ty}, {s[1] * tx, s[1] * ty}, {s[2] * tx, s[2] * ty}};
}

void buildTanGrid(pxm_tan_grid& grid, const pxm_mesh_params& mesh, const pxm_lens_config& lens,
                  int N) {
  freeTanGrid(grid);
  grid.N = N;
  grid.count = 4 * (N + 1) * (N + 1);
  for (auto& channel : grid.channel) channel.assign(size_t(grid.count), 0.0f);

  // a: one eye's width in units of the screen height; c: how far the lens centre sits from
  // the middle of its eye's half-screen, in the same units.
  const float a = float((double(mesh.winW) * 0.5) / double(mesh.winH));
  const float c = 2.0f * a * (mesh.eyelen * 0.5f - mesh.wm * 0.25f) / mesh.wm;
  for (int e = 0; e < 2; ++e) {
    const float side = e == 0 ? 1.0f : -1.0f;
    for (int j = 0; j <= N; ++j) {
      for (int i = 0; i <= N; ++i) {
        const float u = (1.0f - a) / 2.0f + (side * c + a * float(i) / float(N));
        const float v = float(j) / float(N);
        const pxm_tan_chroma t = tanAngleChroma(mesh, lens, u, v);
        const size_t at = grid.index(e, j, i);
        const float* pairs[3] = {t.red, t.green, t.blue};
        for (int ch = 0; ch < 3; ++ch) {
          grid.channel[ch][at] = pairs[ch][0];
          grid.channel[ch][at + 1] = pairs[ch][1];
        }
      }
    }
  }
}

void freeTanGrid(pxm_tan_grid& grid) {
  for (auto& channel : grid.channel) std::vector<float>().swap(channel);
  grid.N = 0;
  grid.count = 0;
}

pxm_warp_mesh_data buildWarpMeshData(const pxm_tan_grid& grid, float zoom) {
  pxm_warp_mesh_data mesh;
  const int N = grid.N;
  if (grid.empty() || N <= 0) return mesh;
  const int perEye = (N + 1) * (N + 1);
  mesh.vertices.resize(size_t(2 * perEye * kWarpVertexFloats));
  for (int e = 0; e < 2; ++e) {
    for (int j = 0; j <= N; ++j) {
      for (int i = 0; i <= N; ++i) {
        float* v = &mesh.vertices[size_t(e * perEye + j * (N + 1) + i) * kWarpVertexFloats];
        v[0] = float(e - 1) + float(i) / float(N);
        v[1] = 2.0f * float(j) / float(N) - 1.0f;
        const size_t at = grid.index(e, j, i);
        for (int ch = 0; ch < 3; ++ch) {
          v[2 + 2 * ch] = grid.channel[ch][at] * zoom;
          v[3 + 2 * ch] = grid.channel[ch][at + 1] * zoom;
        }
        v[8] = float(i) / float(N);
        v[9] = 1.0f;
      }
    }
  }

  mesh.indices.reserve(size_t(2 * N * N * 6));
  for (int e = 0; e < 2; ++e) {
    const int base = e * perEye;
    for (int i = 0; i < N; ++i) {
      for (int j = 0; j < N; ++j) {
        const auto at = [&](int row, int column) {
          return uint16_t(base + row * (N + 1) + column);
        };
        const uint16_t A = at(j, i), B = at(j, i + 1), C = at(j + 1, i), D = at(j + 1, i + 1);
        // The cell diagonals change direction at the eye's centre lines, so the mesh is
        // symmetric about them.
        if ((i < N / 2) == (j < N / 2))
          mesh.indices.insert(mesh.indices.end(), {A, B, C, C, B, D});
        else
          mesh.indices.insert(mesh.indices.end(), {A, B, D, A, D, C});
      }
    }
  }
  return mesh;
}
