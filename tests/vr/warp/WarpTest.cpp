// The distortion warp drawn for real: texture coordinates at the mesh vertices, the sphere
// pass, the eye targets and their border, the process's warp functions.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "tests/vr/render/RenderTestSupport.h"
#include "vr/render/GlUtils.h"
#include "vr/render/RenderMath.h"
#include "vr/warp/pxm_distortion_warp.h"
#include "vr/warp/pxm_distortion_warp_impl.h"

namespace vrtest {
namespace {

const float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// A 256 × 256 texture whose texel (x, y) holds (x, y, x) (or (y, x, y) when `swapped`): a
// sample at (s, t) reads back as s × 256 - 0.5 in the first channel.
GLuint coordinateTexture(bool swapped) {
  std::vector<uint8_t> texels(256 * 256 * 4);
  for (int y = 0; y < 256; ++y)
    for (int x = 0; x < 256; ++x) {
      uint8_t* p = &texels[size_t(y * 256 + x) * 4];
      p[0] = uint8_t(swapped ? y : x);
      p[1] = uint8_t(swapped ? x : y);
      p[2] = uint8_t(swapped ? y : x);
      p[3] = 255;
    }
  GLuint texture = 0;
  glGenTextures(1, &texture);
  glBindTexture(GL_TEXTURE_2D, texture);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 256, 256, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glBindTexture(GL_TEXTURE_2D, 0);
  return texture;
}

double decode(double channel) {
  return (channel + 0.5) / 256.0;
}

// The pixels of a render target, bottom row first, RGBA.
std::vector<uint8_t> readTarget(const RenderTarget& target) {
  std::vector<uint8_t> pixels(size_t(target.width()) * target.height() * 4);
  GLint previous = 0;
  glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previous);
  glBindFramebuffer(GL_FRAMEBUFFER, target.framebuffer());
  glReadPixels(0, 0, GLsizei(target.width()), GLsizei(target.height()), GL_RGBA, GL_UNSIGNED_BYTE,
               pixels.data());
  glBindFramebuffer(GL_FRAMEBUFFER, GLuint(previous));
  return pixels;
}
const uint8_t* pixelAt(const std::vector<uint8_t>& pixels, const RenderTarget& target, int x,
                       int yFromBottom) {
  return &pixels[(size_t(yFromBottom) * target.width() + x) * 4];
}

class WarpTest : public GlTest {
 protected:
  void TearDown() override {
    pxm_warp_destroy();
    GlTest::TearDown();
  }
};

TEST_F(WarpTest, MeshVerticesSampleHalfTheTangentTimesZoomPlusAHalf) {
  constexpr int W = 512, H = 256, N = kWarpMeshN;
  pxm_mesh_params mesh;
  mesh.eyelen = 0.07f;
  mesh.winW = W;
  mesh.winH = H;
  const GLuint xy = coordinateTexture(false), yx = coordinateTexture(true);
  for (float zoom : {1.0f, 0.6f}) {
    pxm_distortion_warp_impl warp;
    warp.setMeshParams(mesh);
    warp.setLensParams(kNeutralGlass);
    ASSERT_TRUE(warp.init(W, H, /*chroma=*/true, zoom));
    const pxm_tan_grid& grid = warp.tanGrid();
    TestCanvas first(W, H), second(W, H);
    for (auto [canvas, texture] : {std::pair{&first, xy}, {&second, yx}}) {
      canvas->bind();
      warp.warpTextures(texture, texture);
      canvas->read();
    }
    int checked = 0;
    for (int e = 0; e < 2; ++e)
      for (int j = 2; j < N; j += 3)
        for (int i = 2; i < N; i += 3) {
          const size_t g = grid.index(e, j, i);
          // Expected coordinates: red x, green y, blue x (first canvas); red y, green x, blue y.
          const double expected[2][3] = {
              {0.5 * grid.channel[0][g] * zoom + 0.5, 0.5 * grid.channel[1][g + 1] * zoom + 0.5,
               0.5 * grid.channel[2][g] * zoom + 0.5},
              {0.5 * grid.channel[0][g + 1] * zoom + 0.5, 0.5 * grid.channel[1][g] * zoom + 0.5,
               0.5 * grid.channel[2][g + 1] * zoom + 0.5}};
          bool inside = true;
          for (const auto& row : expected)
            for (double c : row) inside = inside && c > 0.03 && c < 0.97;
          if (!inside) continue;
          // The vertex sits on a pixel corner: average the four pixels around it.
          const int px = e * (W / 2) + i * (W / 2) / N, pyFromTop = H - j * H / N;
          for (int canvas = 0; canvas < 2; ++canvas) {
            const TestCanvas& c = canvas == 0 ? first : second;
            double sum[3] = {0, 0, 0};
            for (int dy = -1; dy <= 0; ++dy)
              for (int dx = -1; dx <= 0; ++dx) {
                const Rgb p = c.at(px + dx, pyFromTop + dy);
                sum[0] += p.r, sum[1] += p.g, sum[2] += p.b;
              }
            for (int ch = 0; ch < 3; ++ch)
              EXPECT_NEAR(decode(sum[ch] / 4), expected[canvas][ch], 1.5 / 256)
                  << "zoom " << zoom << " eye " << e << " row " << j << " column " << i
                  << " channel " << ch;
          }
          ++checked;
        }
    EXPECT_GT(checked, 40) << "zoom " << zoom;
    warp.releaseGL();
  }
  glDeleteTextures(1, &xy);
  glDeleteTextures(1, &yx);
}

TEST_F(WarpTest, SpherePassWithTheIdentityViewLooksAtTheCentreColumn) {
  // Two textures of the same content: the stereo path, each eye drawn from its own.
  const GLuint left = coordinateTexture(false), right = coordinateTexture(false);
  struct Case {
    int kind;
    double aheadU;
  };
  for (const Case& c : {Case{kSceneSphere360, 0.25}, Case{kSceneSphere180, 0.5}}) {
    pxm_distortion_warp_impl warp;
    pxm_mesh_params mesh;
    mesh.winW = 400;
    mesh.winH = 200;
    warp.setMeshParams(mesh);
    ASSERT_TRUE(warp.init(400, 200, true, 1.0f));
    warp.setEyeTextures(left, right);
    warp.renderScene(c.kind, kIdentity);
    for (int eye = 0; eye < 2; ++eye) {
      const RenderTarget& target = warp.eyeTarget(eye);
      ASSERT_EQ(target.width(), 200u);
      const auto pixels = readTarget(target);
      // The centre sits between four pixels: average them.
      double u = 0, v = 0;
      for (int dy = -1; dy <= 0; ++dy)
        for (int dx = -1; dx <= 0; ++dx) {
          const uint8_t* p = pixelAt(pixels, target, 100 + dx, 100 + dy);
          u += p[0] / 4.0, v += p[1] / 4.0;
        }
      EXPECT_NEAR(decode(u), c.aheadU, 1.5 / 256) << "kind " << c.kind << " eye " << eye;
      EXPECT_NEAR(decode(v), 0.5, 1.5 / 256) << "kind " << c.kind << " eye " << eye;
      EXPECT_LT(pixelAt(pixels, target, 60, 100)[0], pixelAt(pixels, target, 140, 100)[0])
          << "u grows to the right";
      EXPECT_GT(pixelAt(pixels, target, 100, 160)[1], pixelAt(pixels, target, 100, 40)[1])
          << "v grows upwards";
      const uint8_t* corner = pixelAt(pixels, target, 0, 0);
      EXPECT_EQ(corner[0] + corner[1] + corner[2], 0) << "the border is black";
    }
    warp.releaseGL();
  }
  glDeleteTextures(1, &left);
  glDeleteTextures(1, &right);
}

// The sphere pass as it would be without leaving any cell out: every index of the sphere
// drawn with the scene program's shaders, into a target like an eye's.
class WholeSphere {
 public:
  WholeSphere(float hSpan, int width, int height) {
    const char* vertex = R"(
attribute highp vec3 a_position;
attribute highp vec2 a_texcoord0;
uniform highp mat4 u_mvp;
varying highp vec2 oTexCoord;
void main() {
  gl_Position = u_mvp * vec4(a_position, 1.0);
  oTexCoord = a_texcoord0;
}
)";
    const char* fragment = R"(
precision highp float;
uniform sampler2D Texture0;
varying highp vec2 oTexCoord;
void main() {
  gl_FragColor = texture2D(Texture0, oTexCoord);
}
)";
    const GLuint shaders[2] = {loadShader(GL_VERTEX_SHADER, vertex),
                               loadShader(GL_FRAGMENT_SHADER, fragment)};
    program_ = glCreateProgram();
    for (GLuint shader : shaders) glAttachShader(program_, shader);
    glBindAttribLocation(program_, 0, "a_position");
    glBindAttribLocation(program_, 5, "a_texcoord0");
    glLinkProgram(program_);
    for (GLuint shader : shaders) glDeleteShader(shader);
    const pxm_sphere_mesh_data sphere = buildSphereMeshData(hSpan, float(M_PI));
    count_ = GLsizei(sphere.indices.size());
    glGenBuffers(1, &vertices_);
    glBindBuffer(GL_ARRAY_BUFFER, vertices_);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(sphere.vertices.size() * sizeof(float)),
                 sphere.vertices.data(), GL_STATIC_DRAW);
    glGenBuffers(1, &indices_);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indices_);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(sphere.indices.size() * sizeof(uint16_t)),
                 sphere.indices.data(), GL_STATIC_DRAW);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    target_.create(uint32_t(width), uint32_t(height));
  }
  ~WholeSphere() {
    glDeleteProgram(program_);
    glDeleteBuffers(1, &vertices_);
    glDeleteBuffers(1, &indices_);
  }
  const RenderTarget& draw(const float* mvp, GLuint texture) {
    target_.bind();
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, texture);
    glUseProgram(program_);
    glUniformMatrix4fv(glGetUniformLocation(program_, "u_mvp"), 1, GL_FALSE, mvp);
    glBindBuffer(GL_ARRAY_BUFFER, vertices_);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indices_);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 5 * sizeof(float), nullptr);
    glVertexAttribPointer(5, 2, GL_FLOAT, GL_FALSE, 5 * sizeof(float),
                          reinterpret_cast<const void*>(3 * sizeof(float)));
    glEnableVertexAttribArray(0);
    glEnableVertexAttribArray(5);
    glDrawElements(GL_TRIANGLES, count_, GL_UNSIGNED_SHORT, nullptr);
    glDisableVertexAttribArray(0);
    glDisableVertexAttribArray(5);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    glUseProgram(0);
    target_.unbind();
    return target_;
  }

 private:
  GLuint program_ = 0, vertices_ = 0, indices_ = 0;
  GLsizei count_ = 0;
  RenderTarget target_;
};

// A texture of `detailedFrame`'s kind, RGBA.
GLuint detailedTexture(int width, int height) {
  std::vector<uint8_t> texels(size_t(width) * height * 4);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const unsigned h = unsigned(x) * 73856093u ^ unsigned(y) * 19349663u;
      uint8_t* p = &texels[size_t(y * width + x) * 4];
      p[0] = uint8_t(h), p[1] = uint8_t(h >> 8), p[2] = uint8_t(x * 255 / width), p[3] = 255;
    }
  GLuint texture = 0;
  glGenTextures(1, &texture);
  glBindTexture(GL_TEXTURE_2D, texture);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
               texels.data());
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glBindTexture(GL_TEXTURE_2D, 0);
  return texture;
}

struct SphereKind {
  int kind;
  float hSpan;
  const char* name;
};
const SphereKind kSpheres[] = {{kSceneSphere360, float(2 * M_PI), "360"},
                               {kSceneSphere180, float(M_PI), "180"}};

// The sphere pass leaves out the cells a view cannot show; its pictures stay those of the
// whole sphere, wherever the head turns (the seam, the poles, rolled).
TEST_F(WarpTest, SpherePassShowsWhatTheWholeSphereShows) {
  constexpr int W = 360, H = 200;  // eyes of 180 × 200
  pxm_distortion_warp_impl warp;
  pxm_mesh_params mesh;
  mesh.winW = W;
  mesh.winH = H;
  warp.setMeshParams(mesh);
  ASSERT_TRUE(warp.init(W, H, true, 1.0f));
  const GLuint texture = detailedTexture(384, 192);
  warp.setEyeTextures(texture, texture);
  for (const SphereKind& sphere : kSpheres) {
    WholeSphere whole(sphere.hSpan, W / 2, H);
    for (const Orientation& look : kLookAround) {
      const auto q = headQuaternion(look);
      float view[16], mvp[16];
      quatToMatrix(q[0], q[1], q[2], q[3], view);
      pxm_mat4_multiply(view, warp.eyeProjection(), mvp);
      warp.renderScene(sphere.kind, view);
      const auto got = readTarget(warp.eyeTarget(1));
      const RenderTarget& reference = whole.draw(mvp, texture);
      const auto expected = readTarget(reference);
      // Inside the eye's black frame.
      int differing = 0;
      for (int y = 2; y < H - 2; ++y)
        for (int x = 2; x < W / 2 - 2; ++x)
          differing += std::memcmp(pixelAt(got, reference, x, y),
                                   pixelAt(expected, reference, x, y), 3) != 0;
      EXPECT_EQ(differing, 0) << sphere.name << " sphere, yaw " << look.yaw << " pitch "
                              << look.pitch << " roll " << look.roll;
    }
  }
  glDeleteTextures(1, &texture);
  warp.releaseGL();
}

// Every texture coordinate an eye shows lies in the region the warp names for the view, and
// the region is the part of the panorama in sight, not all of it.
TEST_F(WarpTest, SceneRegionHoldsEveryCoordinateTheEyesShow) {
  constexpr int W = 360, H = 200;
  pxm_mesh_params mesh;
  mesh.winW = W;
  mesh.winH = H;
  ASSERT_TRUE(pxm_warp_create(kNeutralGlass, mesh, 1, 1.0f));
  auto* warp = static_cast<pxm_distortion_warp_impl*>(pxm_warp_instance());
  // Texel (x, y) holds (x, y, 255): blue tells the sphere from the cleared background (the
  // back of the 180 sphere). Clamped at the edges as the renderer's targets are.
  std::vector<uint8_t> texels(256 * 256 * 4);
  for (int y = 0; y < 256; ++y)
    for (int x = 0; x < 256; ++x) {
      uint8_t* p = &texels[size_t(y * 256 + x) * 4];
      p[0] = uint8_t(x), p[1] = uint8_t(y), p[2] = 255, p[3] = 255;
    }
  GLuint coordinates = 0;
  glGenTextures(1, &coordinates);
  glBindTexture(GL_TEXTURE_2D, coordinates);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 256, 256, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
  for (GLenum filter : {GL_TEXTURE_MIN_FILTER, GL_TEXTURE_MAG_FILTER})
    glTexParameteri(GL_TEXTURE_2D, filter, GL_LINEAR);
  for (GLenum wrap : {GL_TEXTURE_WRAP_S, GL_TEXTURE_WRAP_T})
    glTexParameteri(GL_TEXTURE_2D, wrap, GL_CLAMP_TO_EDGE);
  glBindTexture(GL_TEXTURE_2D, 0);
  ASSERT_TRUE(pxm_warp_setEyeTextures(coordinates, coordinates));
  for (const SphereKind& sphere : kSpheres) {
    for (const Orientation& look : kLookAround) {
      const auto q = headQuaternion(look);
      float view[16];
      quatToMatrix(q[0], q[1], q[2], q[3], view);
      pxm_texture_region region;
      ASSERT_TRUE(pxm_warp_sceneRegion(view, sphere.kind, region));
      ASSERT_TRUE(pxm_warp_renderScene(view, sphere.kind));
      const RenderTarget& eye = warp->eyeTarget(1);
      const auto pixels = readTarget(eye);
      // A sample reads back within a texel of its coordinate.
      const double reach = 1.5 / 256;
      int outside = 0;
      for (int y = 2; y < H - 2; ++y)
        for (int x = 2; x < W / 2 - 2; ++x) {
          const uint8_t* p = pixelAt(pixels, eye, x, y);
          if (p[2] < 128) continue;  // no sphere here
          const double u = decode(p[0]), v = decode(p[1]);
          bool held = false;
          for (int r = 0; r < region.count && !held; ++r) {
            const auto& rect = region.rects[r];
            held = u >= rect.u0 - reach && u <= rect.u1 + reach && v >= rect.v0 - reach &&
                   v <= rect.v1 + reach;
          }
          outside += !held;
        }
      double area = 0;
      for (int r = 0; r < region.count; ++r)
        area +=
            (region.rects[r].u1 - region.rects[r].u0) * (region.rects[r].v1 - region.rects[r].v0);
      const std::string where = std::string(sphere.name) + " sphere, yaw " +
                                std::to_string(look.yaw) + " pitch " + std::to_string(look.pitch);
      EXPECT_EQ(outside, 0) << where;
      // Even straight up, where every column shows, most of each column is behind the head.
      EXPECT_LT(area, sphere.kind == kSceneSphere360 ? 0.5 : 0.8) << where;
    }
  }
  // Looking ahead at the 360 sphere: around u = 0.25 on the horizon, nothing of the back.
  float ahead[16];
  quatToMatrix(0, 0, 0, 1, ahead);
  pxm_texture_region region;
  ASSERT_TRUE(pxm_warp_sceneRegion(ahead, kSceneSphere360, region));
  float u0 = 1, u1 = 0, v0 = 1, v1 = 0;
  for (int r = 0; r < region.count; ++r) {
    u0 = std::min(u0, region.rects[r].u0), u1 = std::max(u1, region.rects[r].u1);
    v0 = std::min(v0, region.rects[r].v0), v1 = std::max(v1, region.rects[r].v1);
  }
  EXPECT_LT(u0, 0.25f - 0.11f);
  EXPECT_GT(u1, 0.25f + 0.11f);
  EXPECT_GT(u0, 0.05f);
  EXPECT_LT(u1, 0.45f);
  EXPECT_GT(v0, 0.1f);
  EXPECT_LT(v1, 0.9f);
  EXPECT_FALSE(pxm_warp_sceneRegion(ahead, 4, region)) << "only the spheres";
  glDeleteTextures(1, &coordinates);
}

TEST_F(WarpTest, MonoPanoramasShowOnePictureToBothEyes) {
  constexpr int W = 400, H = 200;
  const GLuint picture = coordinateTexture(false), other = coordinateTexture(true);
  pxm_distortion_warp_impl warp;
  pxm_mesh_params mesh;
  mesh.winW = W;
  mesh.winH = H;
  mesh.eyelen = mesh.wm / 2;  // both eyes' meshes alike
  warp.setMeshParams(mesh);
  warp.setLensParams(kNeutralGlass);
  ASSERT_TRUE(warp.init(W, H, true, 1.0f));
  TestCanvas mono(W, H), stereo(W, H);
  warp.setEyeTextures(picture, picture);
  warp.renderScene(kSceneSphere360, kIdentity);
  mono.bind();
  warp.warpToScreen();
  mono.read();
  for (int x : {20, 100, 180})
    for (int y : {30, 100, 170}) EXPECT_EQ(mono.at(x, y), mono.at(x + W / 2, y)) << x << "," << y;
  EXPECT_NEAR(decode(mono.at(W / 4, H / 2).r), 0.25, 3.0 / 256);

  // A stereo pass afterwards draws each eye from its own target again.
  warp.setEyeTextures(picture, other);
  warp.renderScene(kSceneSphere360, kIdentity);
  stereo.bind();
  warp.warpToScreen();
  stereo.read();
  EXPECT_NE(stereo.at(W / 4, H / 2 + 30), stereo.at(3 * W / 4, H / 2 + 30));
  warp.releaseGL();
  glDeleteTextures(1, &picture);
  glDeleteTextures(1, &other);
}

TEST_F(WarpTest, EyesOutsideZeroAndOneDoNothingAndEndEyeFramesThePicture) {
  pxm_distortion_warp_impl warp;
  pxm_mesh_params mesh;
  mesh.winW = 65;  // odd: each eye is 32 pixels wide
  mesh.winH = 20;
  warp.setMeshParams(mesh);
  ASSERT_TRUE(warp.init(65, 20, true, 1.0f));
  ASSERT_EQ(warp.eyeTarget(0).width(), 32u);

  TestCanvas canvas(8, 8);
  for (int eye : {-1, 2, 7}) {
    warp.beginEye(eye);
    warp.endEye(eye);
    GLint bound = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
    EXPECT_EQ(GLuint(bound), canvas.framebuffer()) << eye;
  }

  warp.beginEye(1);
  glClearColor(1, 1, 1, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  warp.endEye(1);
  const auto pixels = readTarget(warp.eyeTarget(1));
  auto sum = [&](int x, int y) {  // the targets are RGB: only the colour counts
    const uint8_t* p = pixelAt(pixels, warp.eyeTarget(1), x, y);
    return p[0] + p[1] + p[2];
  };
  for (auto [x, y] : {std::pair{0, 10}, {31, 10}, {15, 0}, {15, 19}, {0, 0}, {31, 19}})
    EXPECT_EQ(sum(x, y), 0) << x << "," << y;
  for (auto [x, y] : {std::pair{1, 1}, {30, 18}, {15, 10}})
    EXPECT_EQ(sum(x, y), 3 * 255) << x << "," << y;
  warp.releaseGL();
}

TEST_F(WarpTest, WarpToScreenDrawsTheEyeTargetsInEitherProgram) {
  constexpr int W = 240, H = 120;
  for (bool chroma : {true, false}) {
    pxm_distortion_warp_impl warp;
    pxm_mesh_params mesh;
    mesh.winW = W;
    mesh.winH = H;
    mesh.eyelen = mesh.wm / 2;
    warp.setMeshParams(mesh);
    warp.setLensParams(kNeutralGlass);
    ASSERT_TRUE(warp.init(W, H, true, 1.0f));
    warp.setChromaticAberration(chroma);
    const float colours[2][3] = {{1, 0, 0}, {0, 1, 0}};
    for (int eye = 0; eye < 2; ++eye) {
      warp.beginEye(eye);
      glClearColor(colours[eye][0], colours[eye][1], colours[eye][2], 1);
      glClear(GL_COLOR_BUFFER_BIT);
      warp.endEye(eye);
    }
    const GLuint other = coordinateTexture(false);
    warp.setEyeTextures(other, other);  // not what warpToScreen draws
    TestCanvas canvas(W, H);
    warp.warpToScreen();
    canvas.read();
    EXPECT_EQ(canvas.at(W / 4, H / 2), (Rgb{255, 0, 0})) << "chroma " << chroma;
    EXPECT_EQ(canvas.at(3 * W / 4, H / 2), (Rgb{0, 255, 0})) << "chroma " << chroma;
    glDeleteTextures(1, &other);
    warp.releaseGL();
  }
}

TEST_F(WarpTest, ProcessWarpExistsOnceAndFunctionsNeedIt) {
  const float view[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  TestCanvas canvas(64, 32);
  // The eye passes leave framebuffer 0 bound; the caller binds its own again before drawing.
  auto all = [&] {
    std::vector<bool> results{pxm_warp_beginEye(0), pxm_warp_endEye(0),
                              pxm_warp_setEyeTextures(0, 0),
                              pxm_warp_renderScene(view, kSceneSphere360)};
    canvas.bind();
    results.push_back(pxm_warp_toScreen());
    return results;
  };
  ASSERT_EQ(pxm_warp_instance(), nullptr);
  EXPECT_EQ(all(), std::vector<bool>(5, false));

  pxm_mesh_params mesh;
  mesh.winW = 64;
  mesh.winH = 32;
  ASSERT_TRUE(pxm_warp_create(kNeutralGlass, mesh, 1, 1.0f));
  pxm_distortion_warp* first = pxm_warp_instance();
  ASSERT_NE(first, nullptr);
  mesh.winW = 128;
  EXPECT_FALSE(pxm_warp_create(kNeutralGlass, mesh, 1, 2.0f));
  EXPECT_EQ(pxm_warp_instance(), first);
  EXPECT_EQ(static_cast<pxm_distortion_warp_impl*>(first)->width(), 64);
  EXPECT_EQ(all(), std::vector<bool>(5, true));

  EXPECT_TRUE(pxm_warp_destroy());
  EXPECT_EQ(pxm_warp_instance(), nullptr);
  EXPECT_TRUE(pxm_warp_destroy());
  EXPECT_EQ(all(), std::vector<bool>(5, false));
}

TEST_F(WarpTest, UnusableLensAndGeometryBuildTheDefaultMesh) {
  pxm_glass_numbers glass = kNeutralGlass;
  glass[3] = std::nanf("");
  pxm_mesh_params mesh;  // the device table's answer for an unknown phone: no screen size
  mesh.wm = 0;
  mesh.hm = 0;
  mesh.eyelen = 0.063f;
  mesh.winW = 320;
  mesh.winH = 180;
  ASSERT_TRUE(pxm_warp_create(glass, mesh, 1, 1.0f));
  auto* warp = static_cast<pxm_distortion_warp_impl*>(pxm_warp_instance());
  const pxm_mesh_params defaults;
  EXPECT_EQ(warp->meshParams().wm, defaults.wm);
  EXPECT_EQ(warp->meshParams().eyelen, defaults.eyelen);
  EXPECT_EQ(warp->meshParams().winW, 320);
  EXPECT_EQ(warp->lensConfig().metersPerTanAngle, pxm_lens_config().metersPerTanAngle);
  EXPECT_EQ(warp->width(), 320);
  EXPECT_EQ(warp->eyeTarget(0).width(), 160u);
  EXPECT_FLOAT_EQ(warp->eyeProjection()[0], 180.0f / 160.0f);
  for (const auto& channel : warp->tanGrid().channel)
    for (float t : channel) ASSERT_TRUE(std::isfinite(t));
}

}  // namespace
}  // namespace vrtest
