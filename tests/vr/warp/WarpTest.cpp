// The distortion warp drawn for real: texture coordinates at the mesh vertices, the sphere
// pass, the eye targets and their border, the process's warp functions.

#include <cmath>
#include <vector>

#include "tests/vr/render/RenderTestSupport.h"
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
