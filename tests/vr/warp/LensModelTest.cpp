// The lens model: the knot spline, the distortion scale with its per-channel part, the
// tangent grid, the warp mesh, the lens presets and the guards against unusable geometry.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

#include "vr/warp/pxm_distortion_warp_impl.h"
#include "vr/warp/pxm_lens_model.h"

namespace {

const float kDefaultKnots[11] = {1.0f,      1.040278f, 1.091463f, 1.153945f, 1.226389f, 1.327778f,
                                 1.431944f, 1.569056f, 1.644444f, 1.869444f, 2.116667f};

float squares[21];
struct SquaresInit {
  SquaresInit() {
    for (int i = 0; i < 21; ++i) squares[i] = float(i * i);
  }
} squaresInit;

TEST(CatmullRomSplineTest, PassesThroughEveryKnot) {
  for (int k = 0; k <= 10; ++k)
    EXPECT_FLOAT_EQ(catmullRomSpline(kDefaultKnots, 11, float(k)), kDefaultKnots[k]) << k;
  for (int k = 0; k <= 20; ++k)
    EXPECT_FLOAT_EQ(catmullRomSpline(squares, 21, float(k)), squares[k]) << k;
}

TEST(CatmullRomSplineTest, SegmentsUseTheirOwnTangents) {
  struct Case {
    float x;
    float expected;
  };
  // Knots k²: inner segments have the true slopes and reproduce x² exactly; the first segment
  // starts with the slope K[1] - K[0] and the last one ends with K[n-1] - K[n-2], starting at
  // half of it.
  const Case cases[] = {
      {0.5f, 0.375f},     // first: 0.25 (0 + 0.5) + 0.25 (2 - 1)
      {1.5f, 2.25f},      // inner
      {4.25f, 18.0625f},  // inner
      {8.75f, 76.5625f},  // inner (k = 8 = n - 3)
      {9.5f, 89.3125f},   // last: 0.25 (162 + 4.75) + 0.25 (200 - 9.5)
  };
  for (const Case& c : cases)
    EXPECT_FLOAT_EQ(catmullRomSpline(squares, 11, c.x), c.expected) << c.x;
}

TEST(CatmullRomSplineTest, BeyondTheLastKnotContinuesInAStraightLine) {
  const float slope = kDefaultKnots[10] - kDefaultKnots[9];
  for (float beyond : {0.25f, 1.0f, 2.5f, 7.0f})
    EXPECT_NEAR(catmullRomSpline(kDefaultKnots, 11, 10.0f + beyond),
                kDefaultKnots[10] + beyond * slope, 1e-4f)
        << beyond;
  // A flat lens stays exactly flat however far out (r² = 2.4 is 14 knots past the end).
  const float ones[11] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
  for (float x : {10.0f, 13.7f, 24.0f, 240.0f}) EXPECT_EQ(catmullRomSpline(ones, 11, x), 1.0f) << x;
  // Under equation 2, r² = 1.25 is 2.5 knots past the end; never clamped.
  pxm_lens_config lens;
  lens.chromatic[0] = lens.chromatic[2] = 0;
  EXPECT_NEAR(distortionScale(lens, 1.25f)[1], kDefaultKnots[10] + 2.5f * slope, 1e-5f);
  EXPECT_GT(distortionScale(lens, 4.0f)[1], distortionScale(lens, 2.0f)[1]);
}

TEST(DistortionScaleTest, EquationsOverTheKnots) {
  struct Case {
    uint32_t equation;
    std::vector<float> knots;
    float r2;
    float expected;
  };
  const Case cases[] = {
      {0, {1, 0.1f, 0.01f, 0.001f}, 2.0f, 1.248f},
      {1, {1, 0.1f, 0.01f, 0.001f}, 2.0f, 1.0f / 1.248f},
      {2, std::vector<float>(11, 2.0f), 0.37f, 2.0f},
      {2, {3, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}, 0.0f, 3.0f},  // K[0] scales the centre too
      {3, std::vector<float>(21, 1.5f), 0.8f, 1.5f},
      {3, std::vector<float>(squares, squares + 21), 0.125f, 6.25f},  // 20 r² = 2.5, inner segment
      {4, {5, 5, 5, 5}, 0.5f, 1.0f},
      {99, {5, 5, 5, 5}, 0.5f, 1.0f},
  };
  for (const Case& c : cases) {
    pxm_lens_config lens;
    lens.equation = c.equation;
    for (size_t i = 0; i < 21; ++i) lens.K[i] = i < c.knots.size() ? c.knots[i] : 0.0f;
    for (float& ch : lens.chromatic) ch = 0;
    const auto s = distortionScale(lens, c.r2);
    EXPECT_FLOAT_EQ(s[0], c.expected) << "equation " << c.equation;
    EXPECT_FLOAT_EQ(s[1], c.expected) << "equation " << c.equation;
    EXPECT_FLOAT_EQ(s[2], c.expected) << "equation " << c.equation;
  }
}

TEST(DistortionScaleTest, NeutralGlassLeavesOnlyTheChromaticPart) {
  const pxm_lens_config lens = lensFromGlass(kNeutralGlass);
  EXPECT_EQ(lens.equation, 2u);
  EXPECT_FLOAT_EQ(lens.metersPerTanAngle, 0.02775f);
  for (float r2 : {0.0f, 0.3f, 1.0f, 2.5f}) {
    const auto s = distortionScale(lens, r2);
    EXPECT_FLOAT_EQ(s[1], 1.0f) << r2;
    EXPECT_FLOAT_EQ(s[0], 0.994f) << r2;
    EXPECT_FLOAT_EQ(s[2], 1.014f) << r2;
  }
}

TEST(DistortionScaleTest, ChromaticSlopesGrowWithTheRadius) {
  pxm_lens_config lens = lensFromGlass(kNeutralGlass);
  lens.chromatic[1] = 0.01f;
  lens.chromatic[3] = 0.02f;
  const auto s = distortionScale(lens, 2.0f);
  EXPECT_FLOAT_EQ(s[0], 1.0f - 0.006f + 2.0f * 0.01f);
  EXPECT_FLOAT_EQ(s[2], 1.0f + 0.014f + 2.0f * 0.02f);
}

TEST(LensFromGlassTest, KnotsFollowTheMetresPerTanAngle) {
  pxm_glass_numbers glass{};
  glass[0] = 0.0401f;
  for (int i = 0; i < 11; ++i) glass[size_t(i) + 1] = kDefaultKnots[i];
  const pxm_lens_config lens = lensFromGlass(glass);
  const pxm_lens_config defaults;
  EXPECT_FLOAT_EQ(lens.metersPerTanAngle, 0.0401f);
  for (int i = 0; i < 11; ++i) EXPECT_FLOAT_EQ(lens.K[i], defaults.K[i]);
  EXPECT_FLOAT_EQ(lens.chromatic[0], -0.006f);
  EXPECT_FLOAT_EQ(lens.chromatic[2], 0.014f);
}

TEST(TanGridTest, TangentsOfAPoint) {
  const pxm_mesh_params mesh;  // 0.125 m wide, 1920 × 1080
  const pxm_lens_config lens = lensFromGlass(kNeutralGlass);
  const pxm_tan_chroma t = tanAngleChroma(mesh, lens, 0.75f, 0.5f);
  const float tx = 0.125f * (0.5f * 1080 * 0.5f) / 1920 / 0.02775f;
  EXPECT_FLOAT_EQ(t.green[0], tx);
  EXPECT_FLOAT_EQ(t.green[1], 0.0f);
  EXPECT_FLOAT_EQ(t.red[0], 0.994f * tx);
  EXPECT_FLOAT_EQ(t.blue[0], 1.014f * tx);
  const pxm_tan_chroma below = tanAngleChroma(mesh, lens, 0.5f, 0.25f);
  EXPECT_FLOAT_EQ(below.green[0], 0.0f);
  EXPECT_FLOAT_EQ(below.green[1], -tx);  // both axes use the same metres per pixel
}

TEST(TanGridTest, GridIndicesHoldThePointsOfEachEye) {
  pxm_mesh_params mesh;
  mesh.eyelen = 0.07f;
  const pxm_lens_config lens;
  pxm_tan_grid grid;
  buildTanGrid(grid, mesh, lens, 32);
  ASSERT_EQ(grid.N, 32);
  ASSERT_EQ(grid.count, 4 * 33 * 33);
  for (const auto& channel : grid.channel) ASSERT_EQ(channel.size(), size_t(grid.count));
  EXPECT_EQ(grid.index(0, 0, 0), 0u);
  EXPECT_EQ(grid.index(1, 0, 0), 66u);
  EXPECT_EQ(grid.index(1, 2, 3), 2u * 132 + 66 + 6);
  EXPECT_EQ(grid.index(1, 32, 32), size_t(grid.count) - 2);

  const float a = 960.0f / 1080.0f;
  const float c = 2 * a * (0.07f * 0.5f - 0.125f * 0.25f) / 0.125f;
  struct Case {
    int e, j, i;
  };
  for (const Case& p : {Case{0, 0, 0}, Case{0, 5, 17}, Case{1, 2, 3}, Case{1, 32, 32}}) {
    const float u = (1 - a) / 2 + ((p.e == 0 ? c : -c) + a * float(p.i) / 32);
    const pxm_tan_chroma t = tanAngleChroma(mesh, lens, u, float(p.j) / 32);
    const size_t at = grid.index(p.e, p.j, p.i);
    EXPECT_FLOAT_EQ(grid.channel[0][at], t.red[0]);
    EXPECT_FLOAT_EQ(grid.channel[1][at + 1], t.green[1]);
    EXPECT_FLOAT_EQ(grid.channel[2][at], t.blue[0]);
  }
  freeTanGrid(grid);
  EXPECT_TRUE(grid.empty());
  EXPECT_EQ(grid.count, 0);
}

TEST(TanGridTest, LensOffsetMirrorsTheEyes) {
  const pxm_lens_config lens;
  pxm_mesh_params centred;
  centred.eyelen = centred.wm / 2;  // lens centres at the half-screen centres
  pxm_tan_grid grid;
  buildTanGrid(grid, centred, lens, 32);
  for (int j : {0, 9, 32})
    for (int i : {0, 7, 16, 32})
      EXPECT_EQ(grid.channel[1][grid.index(0, j, i)], grid.channel[1][grid.index(1, j, i)])
          << j << "," << i;

  pxm_mesh_params apart;
  apart.eyelen = 0.07f;
  buildTanGrid(grid, apart, lens, 32);
  EXPECT_GT(grid.channel[1][grid.index(0, 16, 16)], 0.0f)
      << "the left lens sits right of its half's centre";
  for (int j : {0, 9, 32})
    for (int i : {0, 7, 16, 32})
      EXPECT_NEAR(grid.channel[1][grid.index(0, j, i)], -grid.channel[1][grid.index(1, j, 32 - i)],
                  1e-5f);
}

TEST(WarpMeshTest, VerticesAndIndices) {
  const pxm_mesh_params mesh;
  const pxm_lens_config lens;
  pxm_tan_grid grid;
  buildTanGrid(grid, mesh, lens, kWarpMeshN);
  const pxm_warp_mesh_data one = buildWarpMeshData(grid, 1.0f);
  const pxm_warp_mesh_data two = buildWarpMeshData(grid, 2.0f);
  ASSERT_EQ(one.vertices.size(), size_t(2 * 1089 * 10));
  ASSERT_EQ(one.indices.size(), 12288u);

  struct Case {
    int e, j, i;
    float x, y;
  };
  for (const Case& v : {Case{0, 0, 0, -1, -1}, Case{0, 32, 32, 0, 1}, Case{1, 0, 0, 0, -1},
                        Case{1, 16, 8, 0.25f, 0}}) {
    const size_t at = size_t(v.e * 1089 + v.j * 33 + v.i) * 10;
    EXPECT_FLOAT_EQ(one.vertices[at], v.x);
    EXPECT_FLOAT_EQ(one.vertices[at + 1], v.y);
    const size_t g = grid.index(v.e, v.j, v.i);
    EXPECT_FLOAT_EQ(one.vertices[at + 2], grid.channel[0][g]);
    EXPECT_FLOAT_EQ(one.vertices[at + 5], grid.channel[1][g + 1]);
    EXPECT_FLOAT_EQ(one.vertices[at + 6], grid.channel[2][g]);
    EXPECT_FLOAT_EQ(two.vertices[at + 4], 2 * one.vertices[at + 4]);
    EXPECT_FLOAT_EQ(one.vertices[at + 8], float(v.i) / 32);
    EXPECT_FLOAT_EQ(one.vertices[at + 9], 1.0f);
  }
  for (uint16_t index : one.indices) ASSERT_LT(index, 2 * 1089);
}

TEST(WarpMeshTest, DiagonalsTurnAtTheEyeCentreLines) {
  pxm_tan_grid grid;
  buildTanGrid(grid, pxm_mesh_params(), pxm_lens_config(), kWarpMeshN);
  const pxm_warp_mesh_data mesh = buildWarpMeshData(grid, 1.0f);
  struct Case {
    int e, i, j;
    bool alongBC;  // (A, B, C), (C, B, D) rather than (A, B, D), (A, D, C)
  };
  const Case cases[] = {{0, 0, 0, true},    {0, 15, 15, true}, {0, 16, 16, true},
                        {0, 31, 31, true},  {0, 0, 31, false}, {0, 15, 16, false},
                        {0, 16, 15, false}, {1, 31, 0, false}, {1, 3, 4, true},
                        {1, 20, 2, false}};
  for (const Case& c : cases) {
    const size_t at = size_t(c.e) * 6144 + size_t(c.i * 32 + c.j) * 6;  // column by column
    const int base = c.e * 1089;
    const uint16_t A = uint16_t(base + c.j * 33 + c.i), B = uint16_t(A + 1), C = uint16_t(A + 33),
                   D = uint16_t(A + 34);
    const std::vector<uint16_t> got(mesh.indices.begin() + long(at),
                                    mesh.indices.begin() + long(at) + 6);
    const std::vector<uint16_t> expected = c.alongBC ? std::vector<uint16_t>{A, B, C, C, B, D}
                                                     : std::vector<uint16_t>{A, B, D, A, D, C};
    EXPECT_EQ(got, expected) << "eye " << c.e << " column " << c.i << " row " << c.j;
  }
}

TEST(UsableGeometryTest, UnusableGeometryFallsBackToTheDefaults) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  const pxm_mesh_params d;
  struct Case {
    const char* name;
    pxm_mesh_params given;
    pxm_mesh_params expected;
  };
  const Case cases[] = {
      {"usable", {0.063f, 0.104f, 0.0586f, 1334, 750}, {0.063f, 0.104f, 0.0586f, 1334, 750}},
      {"no screen size", {0.063f, 0, 0, 1334, 750}, {d.eyelen, d.wm, d.hm, 1334, 750}},
      {"no screen height", {0.063f, 0.104f, 0, 1334, 750}, {d.eyelen, d.wm, d.hm, 1334, 750}},
      {"NaN width", {0.063f, nan, 0.0586f, 1334, 750}, {d.eyelen, d.wm, d.hm, 1334, 750}},
      {"infinite separation", {inf, 0.104f, 0.0586f, 1334, 750}, {d.eyelen, d.wm, d.hm, 1334, 750}},
      {"no window width",
       {0.063f, 0.104f, 0.0586f, 0, 750},
       {0.063f, 0.104f, 0.0586f, d.winW, d.winH}},
      {"no window height",
       {0.063f, 0.104f, 0.0586f, 1334, 0},
       {0.063f, 0.104f, 0.0586f, d.winW, d.winH}},
  };
  for (const Case& c : cases) {
    const pxm_mesh_params got = usableMeshParams(c.given);
    EXPECT_EQ(got.eyelen, c.expected.eyelen) << c.name;
    EXPECT_EQ(got.wm, c.expected.wm) << c.name;
    EXPECT_EQ(got.hm, c.expected.hm) << c.name;
    EXPECT_EQ(got.winW, c.expected.winW) << c.name;
    EXPECT_EQ(got.winH, c.expected.winH) << c.name;
  }

  pxm_glass_numbers good = kNeutralGlass;
  EXPECT_TRUE(isUsableGlass(good));
  for (auto [index, value] : {std::pair{0, 0.0f}, {0, -0.04f}, {0, nan}, {5, nan}, {11, inf}}) {
    pxm_glass_numbers bad = good;
    bad[size_t(index)] = value;
    EXPECT_FALSE(isUsableGlass(bad)) << "glass[" << index << "] = " << value;
  }
}

TEST(SphereMeshTest, SpheresLookAheadAtTheirCentreColumn) {
  struct Case {
    float hSpan;
    int aheadColumn;  // u = 0.25 on the 360 sphere, 0.5 on the 180 one
  };
  for (const Case& c : {Case{float(2 * std::numbers::pi), 32}, Case{float(std::numbers::pi), 64}}) {
    const pxm_sphere_mesh_data sphere = buildSphereMeshData(c.hSpan, float(std::numbers::pi));
    ASSERT_EQ(sphere.vertices.size(), size_t(65 * 129 * 5));
    ASSERT_EQ(sphere.indices.size(), 49152u);
    const float* ahead = &sphere.vertices[size_t(32 * 129 + c.aheadColumn) * 5];
    EXPECT_NEAR(ahead[0], 0.0f, 1e-4f);
    EXPECT_NEAR(ahead[1], 0.0f, 1e-4f);
    EXPECT_NEAR(ahead[2], -16.0f, 1e-4f);
    const float* left = &sphere.vertices[size_t(32 * 129 + c.aheadColumn - 8) * 5];
    EXPECT_LT(left[0], 0.0f) << "smaller u lies to the left";
    for (int j : {0, 40, 128}) {
      EXPECT_FLOAT_EQ(sphere.vertices[size_t(j) * 5 + 3], 0.5f) << "bottom pole";
      EXPECT_FLOAT_EQ(sphere.vertices[size_t(64 * 129 + j) * 5 + 3], 0.5f) << "top pole";
      EXPECT_NEAR(sphere.vertices[size_t(64 * 129 + j) * 5 + 1], 16.0f, 1e-4f)
          << "v = 1 is straight up";
    }
    for (uint16_t index : sphere.indices) ASSERT_LT(index, 65 * 129);
  }
}

TEST(GlassTypeTest, PresetsAndTheQuarterRule) {
  struct Case {
    int type;
    float k1, k10, metres;
  };
  const Case cases[] = {
      {1, 1.040278f, 2.116667f, 0.0401f},
      {10, 1.040278f, 2.116667f, 0.0401f},
      {3, 1.02f, 1.2f, 0.0401f},
      {9, 1.02f, 1.2f, 0.0401f},
      {11, 1.03772f, 1.48156f, 0.0401f},
      {12, 1.029f, 1.57f, 0.0365f},
      {0, 1.0f, 1.0f, 0.25f},
      {-3, 1.0f, 1.0f, 0.25f},
      {13, 1.0f, 1.0f, 0.25f},
  };
  for (const Case& c : cases) {
    pxm_distortion_warp_impl warp;
    EXPECT_TRUE(warp.setGlassType(c.type, 1.0f));
    EXPECT_EQ(warp.glassType(), c.type);
    const pxm_lens_config& lens = warp.lensConfig();
    EXPECT_EQ(lens.equation, 2u);
    EXPECT_FLOAT_EQ(lens.K[0], 1.0f) << c.type;
    EXPECT_NEAR(lens.K[1], c.k1, 1e-6f) << c.type;
    EXPECT_NEAR(lens.K[10], c.k10, 1e-6f) << c.type;
    EXPECT_FLOAT_EQ(lens.metersPerTanAngle, c.metres) << c.type;
    EXPECT_FLOAT_EQ(lens.chromatic[2], 0.014f);
  }
}

TEST(Mat4Test, MultiplyIsTheSecondTimesTheFirstInColumnOrder) {
  // a: translation by (1, 2, 3); b: scale by 2. b × a maps the origin to (2, 4, 6).
  const float a[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 2, 3, 1};
  const float b[16] = {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1};
  float out[16];
  pxm_mat4_multiply(a, b, out);
  EXPECT_FLOAT_EQ(out[12], 2);
  EXPECT_FLOAT_EQ(out[13], 4);
  EXPECT_FLOAT_EQ(out[14], 6);
  EXPECT_FLOAT_EQ(out[0], 2);
  EXPECT_FLOAT_EQ(out[15], 1);
}

}  // namespace
