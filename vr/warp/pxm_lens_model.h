#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

// The numbers behind the lens warp: the screen and window the mesh is laid over, the lens's
// radial distortion (with its per-channel scale), the grid of viewing tangents and the warp
// mesh built from it. Pure arithmetic, no GL.

// Screen geometry of the warp.
struct pxm_mesh_params {
  float eyelen = 0.064f;  // distance between the two lens centres, metres
  float wm = 0.125f;      // physical width of the whole screen, metres
  float hm = 0.0707f;     // physical height of the screen, metres (carried, not used)
  int32_t winW = 1920;    // drawable width in pixels, both eyes together
  int32_t winH = 1080;    // drawable height in pixels
};

// One lens. Equation 0 polynomial, 1 reciprocal polynomial (both over K[0..3]), 2 a spline
// over the 11 knots K[0..10] (one every 0.1 of r²), 3 a spline over 21 knots (one every 0.05).
struct pxm_lens_config {
  uint32_t equation = 2;
  float K[21] = {1.0f,      1.040278f, 1.091463f, 1.153945f, 1.226389f, 1.327778f,
                 1.431944f, 1.569056f, 1.644444f, 1.869444f, 2.116667f};
  float metersPerTanAngle = 0.0401f;  // screen distance for a tangent of 1 near the lens centre
  float chromatic[4] = {-0.006f, 0.0f, 0.014f,
                        0.0f};  // red offset, red slope, blue offset, blue slope
};

// The twelve numbers of a headset: [0] metres per tan-angle, [1..11] the spline knots.
using pxm_glass_numbers = std::array<float, 12>;
// What the renderer hands over when lens distortion is off: every spline value is 1.
inline constexpr pxm_glass_numbers kNeutralGlass = {0.02775f, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};

// Red, green and blue distortion scale at the squared tangent radius r2.
std::array<float, 3> distortionScale(const pxm_lens_config& lens, float r2);
// Catmull-Rom spline through n knots (11 or 21) at x (knot k sits at x = k); beyond the last
// knot the last segment's slope continues in a straight line, before the first the first
// segment is used.
float catmullRomSpline(const float* K, int n, float x);

// A lens block from glass numbers: equation 2, the knots, the metres per tan-angle and the
// fixed chromatic coefficients.
pxm_lens_config lensFromGlass(const pxm_glass_numbers& glass);
// Whether glass numbers can be turned into a mesh: all finite and a metres per tan-angle above
// 0 (anything else would put NaN or infinity into the mesh).
bool isUsableGlass(const pxm_glass_numbers& glass);
// The geometry with defaults in place of what would break the mesh: a window without width or
// height gets the default window size, a screen without a positive finite width and height or
// a lens separation that is not finite gets the default screen and separation.
pxm_mesh_params usableMeshParams(const pxm_mesh_params& mesh);

// The red, green and blue tangent pairs at which the lens shows one point.
struct pxm_tan_chroma {
  float red[2];
  float green[2];
  float blue[2];
};
// Tangents of the point (u, v), given in units of the screen height from the eye's top-left
// with (0.5, 0.5) at the lens centre.
pxm_tan_chroma tanAngleChroma(const pxm_mesh_params& mesh, const pxm_lens_config& lens, float u,
                              float v);

// The tangent grid: for each colour channel 4 × (N + 1)² floats; grid row j holds the row of
// eye 0 and then the row of eye 1, each (N + 1) pairs (tan x, tan y).
struct pxm_tan_grid {
  std::vector<float> channel[3];  // red, green, blue
  int N = 0;
  int count = 0;  // floats per channel

  bool empty() const { return channel[0].empty(); }
  // Float index of the pair of (eye e, row j, column i).
  std::size_t index(int e, int j, int i) const {
    return std::size_t(j) * 4 * (N + 1) + std::size_t(e) * 2 * (N + 1) + std::size_t(2 * i);
  }
};
void buildTanGrid(pxm_tan_grid& grid, const pxm_mesh_params& mesh, const pxm_lens_config& lens,
                  int N);
void freeTanGrid(pxm_tan_grid& grid);

// The warp mesh over both eyes: per vertex 10 floats (position x, y; red, green and blue
// tangent pairs × zoom; column fraction, 1), eye 0's (N + 1)² vertices first, rows bottom-up;
// 6 indices per grid cell, eye 0's cells first, column by column.
inline constexpr int kWarpMeshN = 32;
inline constexpr int kWarpVertexFloats = 10;
struct pxm_warp_mesh_data {
  std::vector<float> vertices;
  std::vector<uint16_t> indices;
};
pxm_warp_mesh_data buildWarpMeshData(const pxm_tan_grid& grid, float zoom);
