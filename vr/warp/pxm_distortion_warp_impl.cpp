#include "vr/warp/pxm_distortion_warp_impl.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <numbers>

#include "kit/core/Log.h"
#include "vr/render/GlUtils.h"

namespace {

// Vertex attribute locations, bound before every link.
enum Attribute : GLuint {
  kPosition = 0,
  kNormal = 1,
  kTangent = 2,
  kColor = 4,
  kTexcoord0 = 5,
  kTexcoord1 = 6,
};

const char* const kPlainWarpVertex = R"(
attribute highp vec2 a_position;
attribute highp vec2 a_texcoord0;
uniform highp mat4 u_texm;
varying highp vec2 oTexCoord;
void main() {
  gl_Position = vec4(a_position, 0.0, 1.0);
  oTexCoord = (u_texm * vec4(a_texcoord0, -1.0, 1.0)).xy;
}
)";

const char* const kTextureFragment = R"(
precision highp float;
uniform sampler2D Texture0;
varying highp vec2 oTexCoord;
void main() {
  gl_FragColor = texture2D(Texture0, oTexCoord);
}
)";

const char* const kChromaWarpVertex = R"(
attribute highp vec2 a_position;
attribute highp vec2 a_normal;
attribute highp vec2 a_tangent;
attribute highp vec2 a_texcoord0;
attribute highp vec4 a_color;
uniform highp mat4 u_texm;
uniform highp mat4 u_texm2;
varying highp vec2 oTexCoordr;
varying highp vec2 oTexCoordg;
varying highp vec2 oTexCoordb;
highp vec2 lensCoord(highp vec2 t) {
  highp vec3 proj = mix((u_texm * vec4(t, -1.0, 1.0)).xyz, (u_texm2 * vec4(t, -1.0, 1.0)).xyz,
                        a_color.x);
  highp float projIZ = 1.0 / max(proj.z, 0.00001);
  return proj.xy * projIZ;
}
void main() {
  gl_Position = vec4(a_position, 0.0, 1.0);
  oTexCoordr = lensCoord(a_normal);
  oTexCoordg = lensCoord(a_texcoord0);
  oTexCoordb = lensCoord(a_tangent);
}
)";

const char* const kChromaWarpFragment = R"(
precision highp float;
uniform sampler2D Texture0;
varying highp vec2 oTexCoordr;
varying highp vec2 oTexCoordg;
varying highp vec2 oTexCoordb;
void main() {
  gl_FragColor = vec4(texture2D(Texture0, oTexCoordr).r, texture2D(Texture0, oTexCoordg).g,
                      texture2D(Texture0, oTexCoordb).b, 1.0);
}
)";

const char* const kSceneVertex = R"(
attribute highp vec3 a_position;
attribute highp vec2 a_texcoord0;
uniform highp mat4 u_mvp;
varying highp vec2 oTexCoord;
void main() {
  gl_Position = u_mvp * vec4(a_position, 1.0);
  oTexCoord = a_texcoord0;
}
)";

const char* const kBorderVertex = R"(
attribute highp vec2 a_position;
void main() {
  gl_Position = vec4(a_position, 0.0, 1.0);
}
)";

const char* const kBorderFragment = R"(
precision highp float;
uniform highp vec4 u_fade_color;
void main() {
  gl_FragColor = u_fade_color;
}
)";

// Tangents -1..1 onto texture coordinates 0..1 on both axes (column order); for an input
// (t, -1, 1) the z and w of the result are 1, so the perspective divide changes nothing.
const float kWarpMatrix[16] = {0.5f, 0, 0, 0, 0, 0.5f, 0, 0, -0.5f, -0.5f, -1, -1, 0, 0, 0, 0};

constexpr float kSphereRadius = 16.0f;
constexpr int kSphereRowVertices = kSphereColumns + 1;
constexpr int kSphereVertexCount = (kSphereRows + 1) * kSphereRowVertices;
constexpr int kIndicesPerCell = 6;

GLuint buildWarpProgram(const char* vertexSource, const char* fragmentSource) {
  GLuint vertex = loadShader(GL_VERTEX_SHADER, vertexSource);
  if (!vertex) return 0;
  GLuint fragment = loadShader(GL_FRAGMENT_SHADER, fragmentSource);
  if (!fragment) {
    glDeleteShader(vertex);
    return 0;
  }
  GLuint program = glCreateProgram();
  if (!program) {
    glDeleteShader(vertex);
    glDeleteShader(fragment);
    return 0;
  }
  glAttachShader(program, vertex);
  glAttachShader(program, fragment);
  glBindAttribLocation(program, kPosition, "a_position");
  glBindAttribLocation(program, kNormal, "a_normal");
  glBindAttribLocation(program, kTangent, "a_tangent");
  glBindAttribLocation(program, kColor, "a_color");
  glBindAttribLocation(program, kTexcoord0, "a_texcoord0");
  glBindAttribLocation(program, kTexcoord1, "a_texcoord1");
  glLinkProgram(program);
  GLint linked = 0;
  glGetProgramiv(program, GL_LINK_STATUS, &linked);
  if (!linked) {
    kit::log(kit::LogLevel::Error, "lens warp program did not link");
    glDetachShader(program, vertex);
    glDetachShader(program, fragment);
    glDeleteShader(vertex);
    glDeleteShader(fragment);
    glDeleteProgram(program);
    return 0;
  }
  glDeleteShader(vertex);
  glDeleteShader(fragment);
  glUseProgram(program);
  glUseProgram(0);
  return program;
}

void deleteBuffer(GLuint& name) {
  if (name) glDeleteBuffers(1, &name);
  name = 0;
}

void deleteProgram(GLuint& name) {
  if (name) glDeleteProgram(name);
  name = 0;
}

// Knots of the fixed lens presets.
const float kPresetA[11] = {1,         1.040278f, 1.091463f, 1.153945f, 1.226389f, 1.327778f,
                            1.431944f, 1.569056f, 1.644444f, 1.869444f, 2.116667f};
const float kPresetC[11] = {1,         1.03772f,  1.081226f, 1.116415f, 1.137511f, 1.167057f,
                            1.213214f, 1.261808f, 1.327663f, 1.394335f, 1.48156f};
const float kPresetD[11] = {1,      1.029f, 1.0565f, 1.088f, 1.127f, 1.175f,
                            1.232f, 1.298f, 1.375f,  1.464f, 1.57f};

std::unique_ptr<pxm_distortion_warp_impl> gWarp;

// Whether the warp cell of these six indices samples only beyond the eye picture in every
// colour channel: for each channel all its corners lie beyond one and the same edge of the
// texture. Coordinates are interpolated linearly over the cell, so every pixel of it then
// reads the picture's outermost texels (clamped), which are black.
bool cellShowsOnlyBlack(const std::vector<float>& vertices, const uint16_t* cell) {
  for (int ch = 0; ch < 3; ++ch) {
    bool below[2] = {true, true}, above[2] = {true, true};
    for (int k = 0; k < 6; ++k) {
      const float* v = &vertices[size_t(cell[k]) * kWarpVertexFloats + 2 + 2 * ch];
      for (int axis = 0; axis < 2; ++axis) {
        // The warp's texture matrix: tangent t onto coordinate 0.5 t + 0.5.
        const float coordinate = 0.5f * v[axis] + 0.5f;
        below[axis] = below[axis] && coordinate <= 0.0f;
        above[axis] = above[axis] && coordinate >= 1.0f;
      }
    }
    if (!(below[0] || below[1] || above[0] || above[1])) return false;
  }
  return true;
}

}  // namespace

pxm_sphere_mesh_data buildSphereMeshData(float hSpan, float vSpan) {
  pxm_sphere_mesh_data sphere;
  const int columns = kSphereColumns + 1;
  sphere.vertices.reserve(size_t((kSphereRows + 1) * columns * 5));
  for (int i = 0; i <= kSphereRows; ++i) {
    const double v = double(i) / kSphereRows;
    const double lat = (v - 0.5) * vSpan;
    for (int j = 0; j <= kSphereColumns; ++j) {
      const double u = double(j) / kSphereColumns;
      const double lon = u * hSpan + std::numbers::pi;
      sphere.vertices.push_back(float(kSphereRadius * std::cos(lat) * std::cos(lon)));
      sphere.vertices.push_back(float(kSphereRadius * std::sin(lat)));
      sphere.vertices.push_back(float(kSphereRadius * std::cos(lat) * std::sin(lon)));
      const bool pole = i == 0 || i == kSphereRows;
      sphere.vertices.push_back(pole ? 0.5f : float(u));
      sphere.vertices.push_back(float(v));
    }
  }
  sphere.indices.reserve(size_t(kSphereRows * kSphereColumns * 6));
  for (int j = 0; j < kSphereColumns; ++j) {
    for (int i = 0; i < kSphereRows; ++i) {
      const auto k = uint16_t(columns * i + j);
      sphere.indices.insert(sphere.indices.end(),
                            {k, uint16_t(k + 1), uint16_t(k + columns), uint16_t(k + columns),
                             uint16_t(k + 1), uint16_t(k + columns + 1)});
    }
  }
  return sphere;
}

void pxm_mat4_multiply(const float* a, const float* b, float* out) {
  float r[16];
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) {
      float sum = 0;
      for (int k = 0; k < 4; ++k) sum += a[4 * i + k] * b[4 * k + j];
      r[4 * i + j] = sum;
    }
  for (int n = 0; n < 16; ++n) out[n] = r[n];
}

void findVisibleSphereCells(const float* positions, const float* mvp,
                            pxm_sphere_visibility& visible) {
  // One bit per plane of the view volume that a vertex lies beyond (in clip space, before the
  // divide, so that vertices behind the eye count as well). The slack keeps a vertex that GL's
  // own arithmetic might put on the near side of a plane counted as inside.
  uint8_t beyond[kSphereVertexCount];
  for (int n = 0; n < kSphereVertexCount; ++n) {
    const double x = positions[3 * n], y = positions[3 * n + 1], z = positions[3 * n + 2];
    double clip[4];
    for (int row = 0; row < 4; ++row)
      clip[row] = mvp[row] * x + mvp[4 + row] * y + mvp[8 + row] * z + mvp[12 + row];
    const double w = clip[3];
    uint8_t bits = 0;
    for (int axis = 0; axis < 3; ++axis) {
      const double c = clip[axis];
      const double slack = 1e-4 * (std::fabs(c) + std::fabs(w)) + 1e-6;
      if (c > w + slack) bits |= uint8_t(1u << (2 * axis));
      if (c < -w - slack) bits |= uint8_t(2u << (2 * axis));
    }
    beyond[n] = bits;
  }
  for (int j = 0; j < kSphereColumns; ++j) {
    int first = kSphereRows, last = -1;
    for (int i = 0; i < kSphereRows; ++i) {
      const int k = kSphereRowVertices * i + j;
      const uint8_t common = beyond[k] & beyond[k + 1] & beyond[k + kSphereRowVertices] &
                             beyond[k + kSphereRowVertices + 1];
      if (common) continue;
      first = std::min(first, i);
      last = i;
    }
    visible.first[j] = int16_t(first);
    visible.last[j] = int16_t(last);
  }
}

void sphereTextureRegion(const pxm_sphere_visibility& visible, pxm_texture_region& region) {
  region.count = 0;
  constexpr float du = 1.0f / kSphereColumns, dv = 1.0f / kSphereRows;
  constexpr int kGroup = 8;
  // A pole cell spans from its column to the pole's u = 0.5, in the outermost row of cells.
  float bottomU0 = 2, bottomU1 = -1, topU0 = 2, topU1 = -1;
  for (int group = 0; group < kSphereColumns / kGroup; ++group) {
    int firstColumn = kSphereColumns, lastColumn = -1, firstRow = kSphereRows, lastRow = -1;
    for (int j = group * kGroup; j < (group + 1) * kGroup; ++j) {
      const int first = visible.first[j], last = visible.last[j];
      if (first > last) continue;
      const float u0 = float(j) * du, u1 = float(j + 1) * du;
      if (first == 0) {
        bottomU0 = std::min({bottomU0, u0, 0.5f});
        bottomU1 = std::max({bottomU1, u1, 0.5f});
      }
      if (last == kSphereRows - 1) {
        topU0 = std::min({topU0, u0, 0.5f});
        topU1 = std::max({topU1, u1, 0.5f});
      }
      // The cells between the pole rows.
      const int from = std::max(first, 1), to = std::min(last, kSphereRows - 2);
      if (from > to) continue;
      firstColumn = std::min(firstColumn, j);
      lastColumn = j;
      firstRow = std::min(firstRow, from);
      lastRow = std::max(lastRow, to);
    }
    if (lastColumn < 0) continue;
    const pxm_texture_region::Rect rect{float(firstColumn) * du, float(firstRow) * dv,
                                        float(lastColumn + 1) * du, float(lastRow + 1) * dv};
    // Neighbouring groups over the same rows become one rectangle.
    pxm_texture_region::Rect* previous = region.count ? &region.rects[region.count - 1] : nullptr;
    if (previous && previous->u1 == rect.u0 && previous->v0 == rect.v0 && previous->v1 == rect.v1)
      previous->u1 = rect.u1;
    else
      region.rects[region.count++] = rect;
  }
  if (bottomU0 <= bottomU1) region.rects[region.count++] = {bottomU0, 0.0f, bottomU1, dv};
  if (topU0 <= topU1) region.rects[region.count++] = {topU0, 1.0f - dv, topU1, 1.0f};
}

pxm_distortion_warp_impl::pxm_distortion_warp_impl() {
  for (int n = 0; n < 16; ++n) eyeProjection_[n] = (n % 5 == 0) ? 1.0f : 0.0f;
}

pxm_distortion_warp_impl::~pxm_distortion_warp_impl() {
  eyeTargets_[0].release();
  eyeTargets_[1].release();
  freeTanGrid(grid_);
}

void pxm_distortion_warp_impl::setMeshParams(const pxm_mesh_params& mesh) {
  mesh_ = usableMeshParams(mesh);
  if (mesh_.winW != mesh.winW || mesh_.winH != mesh.winH || mesh_.wm != mesh.wm ||
      mesh_.hm != mesh.hm)
    kit::log(kit::LogLevel::Warn,
             "lens warp: unusable screen geometry (%dx%d px, %gx%g m), using the defaults",
             mesh.winW, mesh.winH, double(mesh.wm), double(mesh.hm));
}

bool pxm_distortion_warp_impl::setLensParams(const pxm_glass_numbers& glass) {
  if (!isUsableGlass(glass)) {
    kit::log(kit::LogLevel::Warn, "lens warp: unusable lens numbers, using the default lens");
    lens_ = pxm_lens_config();
    return true;
  }
  lens_ = lensFromGlass(glass);
  return true;
}

bool pxm_distortion_warp_impl::setGlassType(int type, float x) {
  pxm_lens_config lens;
  lens.equation = 2;
  const float* knots = nullptr;
  float metres = 0.0401f;
  float linear[11];
  switch (type) {
    case 1:
    case 2:
    case 4:
    case 10:
      knots = kPresetA;
      break;
    case 3:
    case 5:
    case 6:
    case 7:
    case 8:
    case 9:
      for (int i = 0; i < 11; ++i) linear[i] = 1.0f + 0.22f * float(i) / 11.0f;
      knots = linear;
      break;
    case 11:
      knots = kPresetC;
      break;
    case 12:
      knots = kPresetD;
      metres = 0.0365f;
      break;
    default:
      for (float& k : linear) k = 1.0f;
      knots = linear;
      metres = x * 0.25f;
      break;
  }
  for (int i = 0; i < 11; ++i) lens.K[i] = knots[i];
  lens.metersPerTanAngle = metres;
  lens_ = lens;
  glassType_ = type;
  return true;
}

void pxm_distortion_warp_impl::buildWarpMesh(float zoom) {
  buildTanGrid(grid_, mesh_, lens_, kWarpMeshN);
  pxm_warp_mesh_data data = buildWarpMeshData(grid_, zoom);
  // The cells that show only black are drawn in plain black rather than sampled three times a
  // pixel; they follow the two eyes' picture cells.
  const size_t cells = data.indices.size() / 6, cellsPerEye = cells / 2;
  std::vector<uint16_t> picture[2], black;
  for (size_t c = 0; c < cells; ++c) {
    const uint16_t* cell = &data.indices[c * 6];
    std::vector<uint16_t>& into =
        cellShowsOnlyBlack(data.vertices, cell) ? black : picture[c < cellsPerEye ? 0 : 1];
    into.insert(into.end(), cell, cell + 6);
  }
  data.indices.clear();
  for (int eye = 0; eye < 2; ++eye) {
    warpPictureFirst_[eye] = int(data.indices.size());
    warpPictureCount_[eye] = int(picture[eye].size());
    data.indices.insert(data.indices.end(), picture[eye].begin(), picture[eye].end());
  }
  warpBlackFirst_ = int(data.indices.size());
  warpBlackCount_ = int(black.size());
  data.indices.insert(data.indices.end(), black.begin(), black.end());
  glGenBuffers(1, &warpVertexBuffer_);
  glBindBuffer(GL_ARRAY_BUFFER, warpVertexBuffer_);
  glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(data.vertices.size() * sizeof(float)),
               data.vertices.data(), GL_STATIC_DRAW);
  glGenBuffers(1, &warpIndexBuffer_);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, warpIndexBuffer_);
  glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(data.indices.size() * sizeof(uint16_t)),
               data.indices.data(), GL_STATIC_DRAW);
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
  warpIndexCount_ = int(data.indices.size());
}

void pxm_distortion_warp_impl::buildSphereMesh(float hSpan, float vSpan, GLuint& vertexBuffer,
                                               GLuint& indexBuffer, std::vector<float>& positions) {
  pxm_sphere_mesh_data data = buildSphereMeshData(hSpan, vSpan);
  positions.resize(size_t(kSphereVertexCount) * 3);
  for (int n = 0; n < kSphereVertexCount; ++n)
    std::memcpy(&positions[size_t(n) * 3], &data.vertices[size_t(n) * 5], 3 * sizeof(float));
  glGenBuffers(1, &vertexBuffer);
  glBindBuffer(GL_ARRAY_BUFFER, vertexBuffer);
  glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(data.vertices.size() * sizeof(float)),
               data.vertices.data(), GL_STATIC_DRAW);
  glGenBuffers(1, &indexBuffer);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indexBuffer);
  glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(data.indices.size() * sizeof(uint16_t)),
               data.indices.data(), GL_STATIC_DRAW);
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
  sphereIndexCount_ = int(data.indices.size());
}

void pxm_distortion_warp_impl::buildWarpPrograms() {
  plainProgram_ = buildWarpProgram(kPlainWarpVertex, kTextureFragment);
  chromaProgram_ = buildWarpProgram(kChromaWarpVertex, kChromaWarpFragment);
  texm2Location_ = chromaProgram_ ? glGetUniformLocation(chromaProgram_, "u_texm2") : -1;
  GLuint selected = chroma_ ? chromaProgram_ : plainProgram_;
  texmLocation_ = selected ? glGetUniformLocation(selected, "u_texm") : -1;
}

void pxm_distortion_warp_impl::buildBorderProgram() {
  const float corners[8] = {-1, -1, -1, 1, 1, 1, 1, -1};
  glGenBuffers(1, &borderVertexBuffer_);
  glBindBuffer(GL_ARRAY_BUFFER, borderVertexBuffer_);
  glBufferData(GL_ARRAY_BUFFER, sizeof(corners), corners, GL_STATIC_DRAW);
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  borderProgram_ = buildWarpProgram(kBorderVertex, kBorderFragment);
  if (borderProgram_) {
    fadeColorLocation_ = glGetUniformLocation(borderProgram_, "u_fade_color");
    glUseProgram(borderProgram_);
    glUniform4f(fadeColorLocation_, 1, 0, 0, 0);
    glUseProgram(0);
  }
}

bool pxm_distortion_warp_impl::programsBuild() {
  const char* sources[4][2] = {{kPlainWarpVertex, kTextureFragment},
                               {kChromaWarpVertex, kChromaWarpFragment},
                               {kSceneVertex, kTextureFragment},
                               {kBorderVertex, kBorderFragment}};
  bool all = true;
  for (const auto& pair : sources) {
    GLuint program = buildWarpProgram(pair[0], pair[1]);
    if (!program)
      all = false;
    else
      glDeleteProgram(program);
  }
  return all;
}

bool pxm_distortion_warp_impl::init(int width, int height, bool chroma, float zoom) {
  if (width <= 0 || height <= 0) {
    width = mesh_.winW;
    height = mesh_.winH;
  }
  chroma_ = chroma;
  buildWarpMesh(zoom);
  buildSphereMesh(float(std::numbers::pi), float(std::numbers::pi), sphere180VertexBuffer_,
                  sphere180IndexBuffer_, sphere180Positions_);
  buildSphereMesh(float(2 * std::numbers::pi), float(std::numbers::pi), sphere360VertexBuffer_,
                  sphere360IndexBuffer_, sphere360Positions_);
  visibleKind_ = 0;
  buildWarpPrograms();
  sceneProgram_ = buildWarpProgram(kSceneVertex, kTextureFragment);
  mvpLocation_ = sceneProgram_ ? glGetUniformLocation(sceneProgram_, "u_mvp") : -1;
  buildBorderProgram();

  width_ = width;
  height_ = height;
  eyeTargets_[0].create(uint32_t(width / 2), uint32_t(height));
  eyeTargets_[1].create(uint32_t(width / 2), uint32_t(height));

  // A perspective of 90 degrees vertical field, near 0.01, far 100, for one eye's aspect.
  for (float& e : eyeProjection_) e = 0;
  eyeProjection_[0] = 1.0f / (float(width / 2) / float(height));
  eyeProjection_[5] = 1.0f;
  eyeProjection_[10] = -1.0002f;
  eyeProjection_[11] = -1.0f;
  eyeProjection_[14] = -0.020002f;

  if (!plainProgram_ || !chromaProgram_ || !sceneProgram_ || !borderProgram_) {
    kit::log(kit::LogLevel::Error, "lens warp: a GL program could not be built");
    return false;
  }
  return true;
}

void pxm_distortion_warp_impl::beginEye(int eye) {
  if (eye != 0 && eye != 1) return;
  sharedEyePicture_ = false;
  eyeTargets_[eye].bind();
}

void pxm_distortion_warp_impl::endEye(int eye) {
  if (eye != 0 && eye != 1) return;
  drawEyeBorder();
  eyeTargets_[eye].unbind();
}

void pxm_distortion_warp_impl::bindWarpMesh() {
  glBindBuffer(GL_ARRAY_BUFFER, warpVertexBuffer_);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, warpIndexBuffer_);
  const GLsizei stride = kWarpVertexFloats * sizeof(float);
  auto at = [](int floats) {
    return reinterpret_cast<const void*>(size_t(floats) * sizeof(float));
  };
  glVertexAttribPointer(kPosition, 2, GL_FLOAT, GL_FALSE, stride, at(0));
  glEnableVertexAttribArray(kPosition);
  glVertexAttribPointer(kTexcoord0, 2, GL_FLOAT, GL_FALSE, stride, at(4));
  glEnableVertexAttribArray(kTexcoord0);
  glVertexAttribPointer(kColor, 2, GL_FLOAT, GL_FALSE, stride, at(8));
  glEnableVertexAttribArray(kColor);
  if (chroma_) {
    glVertexAttribPointer(kNormal, 2, GL_FLOAT, GL_FALSE, stride, at(2));
    glEnableVertexAttribArray(kNormal);
    glVertexAttribPointer(kTangent, 2, GL_FLOAT, GL_FALSE, stride, at(6));
    glEnableVertexAttribArray(kTangent);
  }
}

void pxm_distortion_warp_impl::unbindWarpMesh() {
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
  for (GLuint attribute : {kPosition, kTexcoord0, kNormal, kTangent, kColor})
    glDisableVertexAttribArray(attribute);
}

void pxm_distortion_warp_impl::drawWarpEyes(const GLuint textures[2], bool clampTextures) {
  glUseProgram(chroma_ ? chromaProgram_ : plainProgram_);
  glUniformMatrix4fv(texmLocation_, 1, GL_FALSE, kWarpMatrix);
  if (chroma_) glUniformMatrix4fv(texm2Location_, 1, GL_FALSE, kWarpMatrix);
  bindWarpMesh();
  auto drawIndices = [](int first, int count) {
    if (count > 0)
      glDrawElements(GL_TRIANGLES, count, GL_UNSIGNED_SHORT,
                     reinterpret_cast<const void*>(size_t(first) * sizeof(uint16_t)));
  };
  for (int eye = 0; eye < 2; ++eye) {
    glBindTexture(GL_TEXTURE_2D, textures[eye]);
    if (clampTextures) {
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    }
    drawIndices(warpPictureFirst_[eye], warpPictureCount_[eye]);
  }
  if (warpBlackCount_ > 0) {
    // What the warp program gives there: black, opaque.
    glUseProgram(borderProgram_);
    glUniform4f(fadeColorLocation_, 0, 0, 0, 1);
    drawIndices(warpBlackFirst_, warpBlackCount_);
  }
}

void pxm_distortion_warp_impl::warpToScreen() {
  glViewport(0, 0, width_, height_);
  glDisable(GL_BLEND);
  glDisable(GL_CULL_FACE);
  glActiveTexture(GL_TEXTURE0);
  // The mesh covers the whole window: it needs no clearing first unless there is none.
  if (warpIndexCount_ == 0) {
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
  }
  const GLuint targets[2] = {eyeTargets_[sharedEyePicture_ ? 1 : 0].texture(),
                             eyeTargets_[1].texture()};
  drawWarpEyes(targets, false);
  glUseProgram(0);
  unbindWarpMesh();
  glFinish();
}

void pxm_distortion_warp_impl::warpTextures(GLuint left, GLuint right) {
  const GLuint textures[2] = {left, right};
  glActiveTexture(GL_TEXTURE0);
  drawWarpEyes(textures, true);
  unbindWarpMesh();
  glUseProgram(0);
}

void pxm_distortion_warp_impl::setChromaticAberration(bool on) {
  chroma_ = on;
  GLuint selected = chroma_ ? chromaProgram_ : plainProgram_;
  if (selected) texmLocation_ = glGetUniformLocation(selected, "u_texm");
}

void pxm_distortion_warp_impl::setEyeTextures(GLuint left, GLuint right) {
  eyeTextures_[0] = left;
  eyeTextures_[1] = right;
}

void pxm_distortion_warp_impl::drawEyeBorder() {
  glBindBuffer(GL_ARRAY_BUFFER, borderVertexBuffer_);
  glVertexAttribPointer(kPosition, 2, GL_FLOAT, GL_FALSE, 2 * sizeof(float), nullptr);
  glEnableVertexAttribArray(kPosition);
  glUseProgram(borderProgram_);
  glUniform4f(fadeColorLocation_, 0, 0, 0, 0);
  glLineWidth(2.0f);
  glDrawArrays(GL_LINE_LOOP, 0, 4);
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  glDisableVertexAttribArray(kPosition);
  glUseProgram(0);

  // The outermost pixel frame of the eye picture becomes transparent black, so the warp,
  // clamping beyond the picture, shows black there.
  const int w = mesh_.winW / 2, h = mesh_.winH;
  glEnable(GL_SCISSOR_TEST);
  glClearColor(0, 0, 0, 0);
  const int strips[4][4] = {{w - 1, 0, 1, h}, {0, 0, 1, h}, {0, 0, w, 1}, {0, h - 1, w, 1}};
  for (const auto& s : strips) {
    glScissor(s[0], s[1], s[2], s[3]);
    glClear(GL_COLOR_BUFFER_BIT);
  }
  glDisable(GL_SCISSOR_TEST);
  glViewport(0, 0, w, h);
}

void pxm_distortion_warp_impl::renderScene(int kind, const float* view) {
  GLuint vertexBuffer = 0, indexBuffer = 0;
  if (kind == kSceneSphere360) {
    vertexBuffer = sphere360VertexBuffer_;
    indexBuffer = sphere360IndexBuffer_;
  } else if (kind == kSceneSphere180) {
    vertexBuffer = sphere180VertexBuffer_;
    indexBuffer = sphere180IndexBuffer_;
  } else {
    return;  // only the two spheres are drawn
  }
  float mvp[16];
  pxm_mat4_multiply(view, eyeProjection_, mvp);
  // Only the columns of cells that can show are drawn: the rest would give no pixel, but GL
  // would still transform and clip them.
  const pxm_sphere_visibility& visible = visibleCells(kind, view);
  struct Span {
    int first, count;
  };
  Span spans[kSphereColumns / 2 + 1];
  int spanCount = 0;
  for (int j = 0; j < kSphereColumns;) {
    if (visible.first[j] > visible.last[j]) {
      ++j;
      continue;
    }
    const int from = j * kSphereRows + visible.first[j];
    while (j + 1 < kSphereColumns && visible.first[j + 1] <= visible.last[j + 1]) ++j;
    const int to = j * kSphereRows + visible.last[j] + 1;
    spans[spanCount++] = {from * kIndicesPerCell, (to - from) * kIndicesPerCell};
    ++j;
  }
  // Both eyes look with the same matrix; with one source picture for both (a mono panorama)
  // their pictures are the same, so the right eye's is drawn once and the warp shows it twice.
  sharedEyePicture_ = eyeTextures_[0] == eyeTextures_[1];
  for (int eye : {1, 0}) {
    if (eye == 0 && sharedEyePicture_) break;
    RenderTarget& target = eyeTargets_[eye];
    target.bind();
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
    glDisable(GL_CULL_FACE);
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    if (eyeTextures_[eye]) {
      glActiveTexture(GL_TEXTURE0);
      glBindTexture(GL_TEXTURE_2D, eyeTextures_[eye]);
    }
    glUseProgram(sceneProgram_);
    glUniformMatrix4fv(mvpLocation_, 1, GL_FALSE, mvp);
    glBindBuffer(GL_ARRAY_BUFFER, vertexBuffer);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indexBuffer);
    glVertexAttribPointer(kPosition, 3, GL_FLOAT, GL_FALSE, 5 * sizeof(float), nullptr);
    glEnableVertexAttribArray(kPosition);
    glVertexAttribPointer(kTexcoord0, 2, GL_FLOAT, GL_FALSE, 5 * sizeof(float),
                          reinterpret_cast<const void*>(3 * sizeof(float)));
    glEnableVertexAttribArray(kTexcoord0);
    for (int n = 0; n < spanCount && sphereIndexCount_ > 0; ++n)
      glDrawElements(GL_TRIANGLES, spans[n].count, GL_UNSIGNED_SHORT,
                     reinterpret_cast<const void*>(size_t(spans[n].first) * sizeof(uint16_t)));
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    drawEyeBorder();
    glDisableVertexAttribArray(kPosition);
    glDisableVertexAttribArray(kTexcoord0);
    glFinish();
    target.unbind();
  }
  glUseProgram(0);
}

const std::vector<float>* pxm_distortion_warp_impl::spherePositions(int kind) const {
  if (kind == kSceneSphere360) return &sphere360Positions_;
  if (kind == kSceneSphere180) return &sphere180Positions_;
  return nullptr;
}

const pxm_sphere_visibility& pxm_distortion_warp_impl::visibleCells(int kind, const float* view) {
  if (kind == visibleKind_ && std::equal(view, view + 16, visibleView_)) return visible_;
  const std::vector<float>* positions = spherePositions(kind);
  if (!positions || positions->size() != size_t(kSphereVertexCount) * 3) {
    // No sphere to look at: every cell counts.
    for (int j = 0; j < kSphereColumns; ++j) {
      visible_.first[j] = 0;
      visible_.last[j] = kSphereRows - 1;
    }
    visibleKind_ = 0;
    return visible_;
  }
  float mvp[16];
  pxm_mat4_multiply(view, eyeProjection_, mvp);
  findVisibleSphereCells(positions->data(), mvp, visible_);
  visibleKind_ = kind;
  std::copy(view, view + 16, visibleView_);
  return visible_;
}

void pxm_distortion_warp_impl::sceneRegion(int kind, const float* view,
                                           pxm_texture_region& region) {
  region.count = 0;
  if (kind != kSceneSphere360 && kind != kSceneSphere180) return;
  sphereTextureRegion(visibleCells(kind, view), region);
}

void pxm_distortion_warp_impl::releaseGL() {
  freeTanGrid(grid_);
  sphere180Positions_.clear();
  sphere360Positions_.clear();
  visibleKind_ = 0;
  eyeTargets_[0].release();
  eyeTargets_[1].release();
  deleteBuffer(warpVertexBuffer_);
  deleteBuffer(warpIndexBuffer_);
  warpIndexCount_ = 0;
  warpPictureCount_[0] = warpPictureCount_[1] = warpBlackCount_ = 0;
  deleteProgram(plainProgram_);
  deleteProgram(chromaProgram_);
  deleteBuffer(sphere180VertexBuffer_);
  deleteBuffer(sphere180IndexBuffer_);
  sphereIndexCount_ = 0;
  deleteBuffer(sphere360VertexBuffer_);
  deleteBuffer(sphere360IndexBuffer_);
  deleteProgram(sceneProgram_);
  deleteBuffer(borderVertexBuffer_);
  deleteProgram(borderProgram_);
}

// --- The process's warp ---

bool pxm_warp_create(const pxm_glass_numbers& glass, const pxm_mesh_params& mesh, int chroma,
                     float zoom) {
  if (gWarp) return false;
  auto warp = std::make_unique<pxm_distortion_warp_impl>();
  warp->setLensParams(glass);
  warp->setMeshParams(mesh);
  const pxm_mesh_params& usable = warp->meshParams();
  if (!warp->init(usable.winW, usable.winH, chroma != 0, zoom)) {
    warp->releaseGL();
    return false;
  }
  gWarp = std::move(warp);
  return true;
}

bool pxm_warp_beginEye(int eye) {
  if (!gWarp) return false;
  gWarp->beginEye(eye);
  return true;
}

bool pxm_warp_endEye(int eye) {
  if (!gWarp) return false;
  gWarp->endEye(eye);
  return true;
}

bool pxm_warp_toScreen() {
  if (!gWarp) return false;
  gWarp->warpToScreen();
  return true;
}

bool pxm_warp_setEyeTextures(GLuint left, GLuint right) {
  if (!gWarp) return false;
  gWarp->setEyeTextures(left, right);
  return true;
}

bool pxm_warp_renderScene(const float* view, int kind) {
  if (!gWarp) return false;
  gWarp->renderScene(kind, view);
  return true;
}

bool pxm_warp_sceneRegion(const float* view, int kind, pxm_texture_region& region) {
  region.count = 0;
  if (!gWarp) return false;
  if (kind != kSceneSphere360 && kind != kSceneSphere180) return false;
  gWarp->sceneRegion(kind, view, region);
  return true;
}

bool pxm_warp_destroy() {
  if (gWarp) {
    gWarp->releaseGL();
    gWarp.reset();
  }
  return true;
}

pxm_distortion_warp* pxm_warp_instance() {
  return gWarp.get();
}
