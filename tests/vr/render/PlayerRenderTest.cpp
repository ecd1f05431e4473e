// The frame renderer: what each play model shows of a four-colour frame, the letterbox, the
// readiness rules, zoom acceptance and what makes the quads and the lens warp again.

#include <array>
#include <cmath>
#include <limits>
#include <string>

#include "tests/vr/render/RenderTestSupport.h"
#include "vr/render/Nv12Textures.h"
#include "vr/render/Player.h"
#include "vr/render/PlayerRender.h"
#include "vr/render/RenderMath.h"
#include "vr/render/RenderTarget.h"
#include "vr/render/YuvProgram.h"
#include "vr/sensor/pxm_sensor.h"
#include "vr/warp/pxm_distortion_warp.h"
#include "vr/warp/pxm_distortion_warp_impl.h"

namespace vrtest {
namespace {

constexpr int W = 320, H = 180;  // a 16:9 window
// A headset's lens (metres per tan-angle, then the knots) and a phone's screen.
const pxm_glass_numbers kGlass = {0.0401f,   1.0f,      1.040278f, 1.091463f, 1.153945f, 1.226389f,
                                  1.327778f, 1.431944f, 1.569056f, 1.644444f, 1.869444f, 2.116667f};
const pxm_glass_numbers kOtherGlass = {0.0365f, 1.0f,   1.029f, 1.0565f, 1.088f, 1.127f,
                                       1.175f,  1.232f, 1.298f, 1.375f,  1.464f, 1.57f};
constexpr float kWm = 0.104f, kHm = 0.0586f, kEyelen = 0.063f, kZ = -1.9f;

const Rgb& R = kTopLeft;
const Rgb& G = kTopRight;
const Rgb& B = kBottomLeft;
const Rgb& Wh = kBottomRight;

std::string name(const Rgb& c) {
  if (c == R) return "red";
  if (c == G) return "green";
  if (c == B) return "blue";
  if (c == Wh) return "white";
  if (c == kBlack) return "black";
  return "?";
}

class PlayerRenderTest : public GlTest {
 protected:
  void SetUp() override {
    GlTest::SetUp();
    frame_ = fourColourFrame(192, 108);
    ASSERT_TRUE(textures_.upload(frame_.frame()));
  }
  void TearDown() override {
    render_.reset();  // with the GL context current
    textures_.release();
    GlTest::TearDown();
  }

  // A renderer with everything but the glass (and the looking direction fixed ahead).
  PlayerRender& makeRender(int32_t model, bool distortion, bool giveGlass = true) {
    render_ = std::make_unique<PlayerRender>(HeadTracking::fixed(0, 0, 0, 1));
    render_->setWindowSize(W, H);
    render_->setPlayModel(model);
    render_->setDistortionFlag(distortion);
    if (giveGlass) render_->setGlassInfo(kGlass, kWm, kHm, kEyelen, kZ);
    EXPECT_TRUE(render_->init());
    render_->setVideoSize(textures_.width(), textures_.height());
    return *render_;
  }

  // Draws into the canvas (cleared to `before` first) as the GL view's refresh does.
  bool drawInto(TestCanvas& canvas, Rgb before = kBlack) {
    canvas.bind();
    glClearColor(before.r / 255.0f, before.g / 255.0f, before.b / 255.0f, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    bool drawn =
        render_->draw(textures_.target(), textures_.luma(), textures_.target(), textures_.chroma());
    canvas.read();
    return drawn;
  }

  pxm_distortion_warp_impl* warp() const {
    return static_cast<pxm_distortion_warp_impl*>(pxm_warp_instance());
  }

  Nv12Image frame_;
  Nv12Textures textures_;
  std::unique_ptr<PlayerRender> render_;
};

// What one eye shows near its centre: up-left, up-right, down-left, down-right.
using Quad = std::array<Rgb, 4>;

struct ModelCase {
  int32_t model;
  bool distortion;
  Quad left, right;  // for the flat model only `left` (the window's centre)
};

TEST_F(PlayerRenderTest, EveryPlayModelShowsItsPartOfTheFrame) {
  const ModelCase cases[] = {
      {0, true, {R, G, B, Wh}, {R, G, B, Wh}}, {0, false, {R, G, B, Wh}, {R, G, B, Wh}},
      {1, true, {R, R, B, B}, {G, G, Wh, Wh}}, {1, false, {R, R, B, B}, {G, G, Wh, Wh}},
      {2, true, {R, G, R, G}, {B, Wh, B, Wh}}, {2, false, {R, G, R, G}, {B, Wh, B, Wh}},
      {3, true, {R, R, B, B}, {R, R, B, B}},   {4, true, {R, G, B, Wh}, {}},
      {4, false, {R, G, B, Wh}, {}},           {5, true, {R, R, B, B}, {G, G, Wh, Wh}},
      {6, true, {R, R, R, R}, {B, B, B, B}},   {7, true, {R, G, B, Wh}, {R, G, B, Wh}},
      {8, true, {R, R, B, B}, {G, G, Wh, Wh}}, {9, true, {R, G, R, G}, {B, Wh, B, Wh}},
      {3, false, {R, R, B, B}, {R, R, B, B}},  {7, false, {R, G, B, Wh}, {R, G, B, Wh}},
  };
  // Eye centres: the lens centres when the picture goes through the lens warp (r × the width
  // with r = ((wm - eyelen) / 2) / wm), the centres of the halves otherwise.
  const double lensX = (kWm - kEyelen) / 2 / kWm * W;
  TestCanvas canvas(W, H);
  makeRender(0, true);  // one renderer switches through all models, as the player's menu does
  for (const ModelCase& c : cases) {
    render_->setPlayModel(c.model);
    render_->setDistortionFlag(c.distortion);
    ASSERT_TRUE(drawInto(canvas)) << "model " << c.model;
    const bool flat = c.model == 4;
    const bool warped = c.model >= 3 || c.distortion;
    const double centres[2] = {flat     ? W / 2.0
                               : warped ? lensX
                                        : W / 4.0,
                               warped ? W - lensX : 3 * W / 4.0};
    const int dx = flat ? 40 : 16, dy = flat ? 30 : 12;
    for (int eye = 0; eye < (flat ? 1 : 2); ++eye) {
      const Quad& expected = eye == 0 ? c.left : c.right;
      const int cx = int(centres[eye]), cy = H / 2;
      const Rgb got[4] = {canvas.at(cx - dx, cy - dy), canvas.at(cx + dx, cy - dy),
                          canvas.at(cx - dx, cy + dy), canvas.at(cx + dx, cy + dy)};
      for (int p = 0; p < 4; ++p)
        EXPECT_TRUE(near(got[p], expected[size_t(p)], 40))
            << "model " << c.model << (c.distortion ? " with" : " without") << " distortion, eye "
            << eye << ", probe " << p << ": expected " << name(expected[size_t(p)]) << ", got "
            << got[p];
    }
  }
}

// The panorama models copy the frame only where the sphere pass will sample it. With all
// the rest of their targets spoilt, the window still shows what full copies of the frame give,
// wherever the head turns.
TEST_F(PlayerRenderTest, PanoramasShowWhatFullCopiesOfTheFrameShow) {
  constexpr int VW = 480, VH = 240, WW = 400, WH = 200;
  const Nv12Image detailed = detailedFrame(VW, VH);
  ASSERT_TRUE(textures_.upload(detailed.frame()));
  std::array<float, 4> head{0, 0, 0, 1};
  HeadTracking tracking;
  tracking.predictedOrientation = [&head](float& x, float& y, float& z, float& w, double) {
    x = head[0], y = head[1], z = head[2], w = head[3];
  };
  render_ = std::make_unique<PlayerRender>(tracking);
  render_->setWindowSize(WW, WH);
  render_->setDistortionFlag(true);
  render_->setGlassInfo(kGlass, kWm, kHm, kEyelen, kZ);
  ASSERT_TRUE(render_->init());
  render_->setVideoSize(VW, VH);

  // The reference: the whole frame (or half) into targets of its own, then the same warp.
  const float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  YuvProgram program;
  ASSERT_TRUE(program.init());
  program.setMVP(kIdentity);
  RenderTarget fullA, fullB;
  fullA.create(VW, VH);
  fullB.create(VW, VH);
  const float quad[20] = {-1, -1, 0, 0, 1, 1, -1, 0, 1, 1, 1, 1, 0, 1, 0, -1, 1, 0, 0, 0};
  GLuint quadBuffer = 0;
  glGenBuffers(1, &quadBuffer);
  glBindBuffer(GL_ARRAY_BUFFER, quadBuffer);
  glBufferData(GL_ARRAY_BUFFER, sizeof(quad), quad, GL_STATIC_DRAW);
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  auto copy = [&](RenderTarget& target, const float* offsets) {
    target.bind();
    program.drawQuad(quadBuffer, offsets, textures_.target(), textures_.luma(), textures_.target(),
                     textures_.chroma());
    target.unbind();
  };

  const float full[4] = {1, 0, 1, 0}, left[4] = {0.5f, 0, 1, 0}, right[4] = {0.5f, 0.5f, 1, 0},
              top[4] = {1, 0, 0.5f, 0}, bottom[4] = {1, 0, 0.5f, 0.5f};
  struct Case {
    int32_t model;
    const float* offsets[2];  // the second only for stereo
    int scene;
  };
  const Case cases[] = {
      {3, {full, nullptr}, kSceneSphere360}, {5, {left, right}, kSceneSphere360},
      {6, {top, bottom}, kSceneSphere360},   {7, {full, nullptr}, kSceneSphere180},
      {8, {left, right}, kSceneSphere180},   {9, {top, bottom}, kSceneSphere180}};
  TestCanvas canvas(WW, WH), expected(WW, WH);
  for (const Case& c : cases) {
    render_->setPlayModel(c.model);
    for (const Orientation& look : kLookAround) {
      head = headQuaternion(look);
      for (const RenderTarget* target : {&render_->targetA(), &render_->targetB()}) {
        glBindFramebuffer(GL_FRAMEBUFFER, target->framebuffer());
        glClearColor(1, 0, 1, 1);
        glClear(GL_COLOR_BUFFER_BIT);
      }
      ASSERT_TRUE(drawInto(canvas));

      copy(fullA, c.offsets[0]);
      if (c.offsets[1]) copy(fullB, c.offsets[1]);
      pxm_warp_setEyeTextures(fullA.texture(), c.offsets[1] ? fullB.texture() : fullA.texture());
      float view[16];
      quatToMatrix(head[0], head[1], head[2], head[3], view);
      pxm_warp_renderScene(view, c.scene);
      expected.bind();
      pxm_warp_toScreen();
      expected.read();

      int differing = 0, magenta = 0;
      for (int y = 0; y < WH; ++y)
        for (int x = 0; x < WW; ++x) {
          const Rgb got = canvas.at(x, y);
          differing += got != expected.at(x, y) || canvas.alphaAt(x, y) != expected.alphaAt(x, y);
          magenta += got.r > 200 && got.g < 60 && got.b > 200;
        }
      EXPECT_EQ(differing, 0) << "model " << c.model << ", yaw " << look.yaw << " pitch "
                              << look.pitch << " roll " << look.roll << " (" << magenta
                              << " pixels of the spoilt targets)";
    }
  }
  glDeleteBuffers(1, &quadBuffer);
}

// Whatever the window held before a frame is gone afterwards, in every model: the bars and
// the eyes' black frames are cleared, the warp covers the rest.
TEST_F(PlayerRenderTest, NothingOfThePreviousPictureStays) {
  const Rgb before{40, 80, 120};
  TestCanvas canvas(W, H);
  makeRender(0, true);
  for (int32_t model : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10})
    for (bool distortion : {true, false}) {
      render_->setPlayModel(model);
      render_->setDistortionFlag(distortion);
      ASSERT_TRUE(drawInto(canvas, before));
      int stayed = 0;
      for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) stayed += canvas.at(x, y) == before;
      EXPECT_EQ(stayed, 0) << "model " << model << (distortion ? " with" : " without")
                           << " distortion";
    }
}

TEST_F(PlayerRenderTest, HalfPicturesAre16By9AcrossTheirHalf) {
  makeRender(0, false);
  TestCanvas canvas(W, H);
  ASSERT_TRUE(drawInto(canvas, Rgb{40, 40, 40}));
  // y from -0.5 to 0.5: rows H/4 .. 3H/4; the cleared rest is transparent black.
  for (int x : {5, W / 4, W / 2 + 5, W - 5}) {
    EXPECT_EQ(canvas.at(x, H / 4 - 3), kBlack) << x;
    EXPECT_NE(canvas.at(x, H / 4 + 3), kBlack) << x;
    EXPECT_NE(canvas.at(x, 3 * H / 4 - 3), kBlack) << x;
    EXPECT_EQ(canvas.at(x, 3 * H / 4 + 3), kBlack) << x;
  }
}

TEST_F(PlayerRenderTest, LetterboxBarsFollowTheAspects) {
  struct Case {
    const char* name;
    int videoW, videoH;
    std::array<std::pair<int, int>, 2> barProbes;  // black
    std::array<std::pair<int, int>, 2> pictureProbes;
  };
  // The window is 16:9 (aspect 1.78). A 4:1 video fills the width, 0.444 of the height (rows
  // 50..130); a square one fills the height, 0.5625 of the width (columns 70..250).
  const Case cases[] = {
      {"wider", 400, 100, {{{W / 2, 45}, {20, H - 46}}}, {{{W / 2, 55}, {3, H - 56}}}},
      {"narrower", 100, 100, {{{65, H / 2}, {W - 66, 5}}}, {{{75, H / 2}, {W - 76, 5}}}},
      {"equal", 1920, 1080, {{{-1, -1}, {-1, -1}}}, {{{1, 1}, {W - 2, H - 2}}}},
  };
  for (const Case& c : cases) {
    Nv12Image frame = fourColourFrame(c.videoW, c.videoH);
    ASSERT_TRUE(textures_.upload(frame.frame()));
    makeRender(4, false);
    TestCanvas canvas(W, H);
    ASSERT_TRUE(drawInto(canvas, Rgb{40, 40, 40})) << c.name;
    for (auto [x, y] : c.barProbes) {
      if (x >= 0) {
        EXPECT_EQ(canvas.at(x, y), kBlack) << c.name << " bar at " << x << "," << y;
      }
    }
    for (auto [x, y] : c.pictureProbes)
      EXPECT_NE(quadrantOf(canvas.at(x, y)), 4) << c.name << " picture at " << x << "," << y;
  }
}

TEST_F(PlayerRenderTest, NothingIsDrawnUntilTheGlassIsGiven) {
  TestCanvas canvas(W, H);
  const Rgb untouched{40, 80, 120};
  for (int32_t model : {0, 3, 4}) {
    makeRender(model, true, /*giveGlass=*/false);
    EXPECT_FALSE(drawInto(canvas, untouched)) << model;
    EXPECT_EQ(canvas.at(W / 2, H / 2), untouched) << "not even the clear, model " << model;
    EXPECT_EQ(render_->flags(), uint32_t(PlayerRender::kWindowGiven | PlayerRender::kVideoGiven));
    EXPECT_EQ(pxm_warp_instance(), nullptr);

    // The first draw after the glass arrives builds the quads and the warp together.
    render_->setGlassInfo(kGlass, kWm, kHm, kEyelen, kZ);
    EXPECT_TRUE(drawInto(canvas, untouched)) << model;
    EXPECT_EQ(render_->flags(), uint32_t(PlayerRender::kReady));
    EXPECT_NE(pxm_warp_instance(), nullptr);
  }
}

TEST_F(PlayerRenderTest, ANewWindowSizeWaitsForTheGlassAndRebuildsTheWarp) {
  makeRender(0, true);
  TestCanvas canvas(W, H);
  ASSERT_TRUE(drawInto(canvas));
  ASSERT_EQ(warp()->width(), W);

  render_->setWindowSize(W / 2, H / 2);
  EXPECT_FALSE(drawInto(canvas));
  EXPECT_EQ(render_->flags() & PlayerRender::kGlassGiven, 0u);

  render_->setGlassInfo(kGlass, kWm, kHm, kEyelen, kZ);
  TestCanvas small(W / 2, H / 2);
  EXPECT_TRUE(drawInto(small));
  EXPECT_EQ(warp()->width(), W / 2) << "the warp follows the new window";
  EXPECT_EQ(warp()->meshParams().winH, H / 2);
}

TEST_F(PlayerRenderTest, ANewHeadsetChangesTheLens) {
  makeRender(1, true);
  TestCanvas canvas(W, H);
  ASSERT_TRUE(drawInto(canvas));
  EXPECT_FLOAT_EQ(warp()->lensConfig().metersPerTanAngle, kGlass[0]);
  render_->setGlassInfo(kOtherGlass, kWm, kHm, 0.06f, kZ);
  ASSERT_TRUE(drawInto(canvas));
  EXPECT_FLOAT_EQ(warp()->lensConfig().metersPerTanAngle, kOtherGlass[0]);
  EXPECT_FLOAT_EQ(warp()->lensConfig().K[10], kOtherGlass[11]);
  EXPECT_FLOAT_EQ(warp()->meshParams().eyelen, 0.06f);
}

TEST_F(PlayerRenderTest, DistortionOffUsesTheNeutralLensForPanoramas) {
  makeRender(3, false);
  TestCanvas canvas(W, H);
  ASSERT_TRUE(drawInto(canvas));
  EXPECT_FLOAT_EQ(warp()->lensConfig().metersPerTanAngle, kNeutralGlass[0]);
  render_->setDistortionFlag(true);
  EXPECT_EQ(render_->flags() & PlayerRender::kWarpBuilt, 0u);
  ASSERT_TRUE(drawInto(canvas));
  EXPECT_FLOAT_EQ(warp()->lensConfig().metersPerTanAngle, kGlass[0]);
}

TEST_F(PlayerRenderTest, ZoomIsTakenWithinItsRangeWhenItChanges) {
  struct Case {
    float zoom;
    bool taken;
  };
  const Case cases[] = {{0.29f, false}, {0.3f, true},
                        {4.0f, true},   {4.01f, false},
                        {1.0f, false},  {2.5f, true},
                        {-1.0f, false}, {std::numeric_limits<float>::quiet_NaN(), false}};
  // How wide the picture is in the left eye, along the middle row.
  auto pictureWidth = [](const TestCanvas& canvas) {
    int width = 0;
    for (int x = 0; x < W / 2; ++x) width += canvas.at(x, H / 2) != kBlack;
    return width;
  };
  TestCanvas canvas(W, H);
  makeRender(0, true);
  ASSERT_TRUE(drawInto(canvas));
  const int atOne = pictureWidth(canvas);
  for (const Case& c : cases) {
    render_->setZoom(1.0f);
    ASSERT_TRUE(drawInto(canvas));
    ASSERT_FLOAT_EQ(render_->zoom(), 1.0f);
    render_->setZoom(c.zoom);
    EXPECT_EQ((render_->flags() & PlayerRender::kWarpBuilt) == 0, c.taken)
        << "warp rebuilt for " << c.zoom;
    EXPECT_FLOAT_EQ(render_->zoom(), c.taken ? c.zoom : 1.0f) << c.zoom;
    ASSERT_TRUE(drawInto(canvas));
    // A zoom above 1 spreads the samples further out, so the picture shows smaller.
    const int width = pictureWidth(canvas);
    if (!c.taken)
      EXPECT_EQ(width, atOne) << c.zoom;
    else if (c.zoom > 1)
      EXPECT_LT(width, atOne * 0.6) << c.zoom;
    else
      EXPECT_GT(width, atOne + 16) << c.zoom;  // up to the whole eye
  }
}

TEST_F(PlayerRenderTest, ANewVideoSizeRemakesTheLetterbox) {
  Nv12Image wide = fourColourFrame(400, 100), square = fourColourFrame(100, 100);
  ASSERT_TRUE(textures_.upload(wide.frame()));
  makeRender(4, false);
  TestCanvas canvas(W, H);
  ASSERT_TRUE(drawInto(canvas));
  EXPECT_EQ(canvas.at(W / 2, 10), kBlack);
  EXPECT_NE(canvas.at(10, H / 2), kBlack);

  ASSERT_TRUE(textures_.upload(square.frame()));
  render_->setVideoSize(100, 100);
  EXPECT_EQ(render_->targetA().width(), 100u);
  ASSERT_TRUE(drawInto(canvas));
  EXPECT_NE(canvas.at(W / 2, 10), kBlack);
  EXPECT_EQ(canvas.at(10, H / 2), kBlack);
}

TEST_F(PlayerRenderTest, FramesWithoutTexturesAndUnknownModels) {
  makeRender(4, false);
  TestCanvas canvas(W, H);
  const Rgb previous{40, 80, 120};
  canvas.bind();
  glClearColor(previous.r / 255.0f, previous.g / 255.0f, previous.b / 255.0f, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  EXPECT_FALSE(render_->draw(GL_TEXTURE_2D, 0, GL_TEXTURE_2D, textures_.chroma()));
  EXPECT_FALSE(render_->draw(GL_TEXTURE_2D, textures_.luma(), GL_TEXTURE_2D, 0));
  canvas.read();
  EXPECT_EQ(canvas.at(W / 2, H / 2), previous) << "the last picture stays";

  render_->setPlayModel(12);
  EXPECT_TRUE(drawInto(canvas, previous));
  EXPECT_EQ(canvas.at(W / 2, H / 2), kBlack);
  EXPECT_EQ(canvas.alphaAt(W / 2, H / 2), 0);
}

TEST_F(PlayerRenderTest, AnUnknownPhoneAndBrokenLensNumbersStillDrawThePicture) {
  // The device table gives no screen size for an unknown phone; a database row may hold junk.
  pxm_glass_numbers broken = kGlass;
  broken[4] = std::numeric_limits<float>::quiet_NaN();
  makeRender(0, true, /*giveGlass=*/false);
  render_->setGlassInfo(broken, 0, 0, kEyelen, -1.8f);
  TestCanvas canvas(W, H);
  ASSERT_TRUE(drawInto(canvas));
  // The default screen (0.125 m, lenses 0.064 m apart) puts the lens centres at 0.244 × W.
  const pxm_mesh_params defaults;
  const int lensX = int((defaults.wm - defaults.eyelen) / 2 / defaults.wm * W);
  EXPECT_TRUE(near(canvas.at(lensX - 16, H / 2 - 12), R, 40));
  EXPECT_TRUE(near(canvas.at(W - lensX + 16, H / 2 + 12), Wh, 40));
  EXPECT_FLOAT_EQ(warp()->lensConfig().metersPerTanAngle, pxm_lens_config().metersPerTanAngle);
}

TEST_F(PlayerRenderTest, PlayerForwardsUntilItsRendererIsGone) {
  auto player = Player::create(HeadTracking::fixed(0, 0, 0, 1));
  ASSERT_NE(player->render(), nullptr);
  player->setWindowSize(W, H);
  player->setPlayModel(4);
  player->setGlassInfo(kGlass, kWm, kHm, kEyelen, kZ);
  player->setZoom(2.0f);
  ASSERT_TRUE(player->init());
  player->setVideoSize(textures_.width(), textures_.height());
  TestCanvas canvas(W, H);
  player->draw(textures_.target(), textures_.luma(), textures_.target(), textures_.chroma());
  canvas.read();
  EXPECT_TRUE(near(canvas.at(W / 2 - 40, H / 2 - 30), R, 40));
  EXPECT_FLOAT_EQ(player->render()->zoom(), 2.0f);

  player->destroy();
  EXPECT_EQ(player->render(), nullptr);
  EXPECT_EQ(pxm_warp_instance(), nullptr) << "the renderer takes the warp with it";
  EXPECT_FALSE(player->init());
  player->setPlayModel(0);
  player->draw(textures_.target(), textures_.luma(), textures_.target(), textures_.chroma());
}

TEST(HeadTrackingTest, RendererStartsAndStopsTracking) {
  kit::GLContext* context = kit::GLContext::shared();
  ASSERT_NE(context, nullptr);
  int started = 0, stopped = 0;
  HeadTracking tracking;
  tracking.start = [&] { ++started; };
  tracking.stop = [&] { ++stopped; };
  {
    PlayerRender render(tracking);
    EXPECT_EQ(started, 1);
    EXPECT_EQ(stopped, 0);
  }
  EXPECT_EQ(stopped, 1);

  // By default the renderer runs the sensor fusion for its whole life.
  {
    PlayerRender render;
    EXPECT_EQ(pxm_sensor_deal_type(), 4);
  }
  EXPECT_EQ(pxm_sensor_deal_type(), 0);
}

// A fixed look by yaw and pitch is the same head as the turn-then-tilt quaternion the render
// tests look around with.
TEST(HeadTrackingTest, LookingIsTheTurnThenTheTilt) {
  for (const Orientation& look : kLookAround) {
    if (look.roll != 0) continue;
    float x = 0, y = 0, z = 0, w = 0;
    HeadTracking::looking(look.yaw, look.pitch).predictedOrientation(x, y, z, w, 0);
    const auto q = headQuaternion(look);
    const std::string where = "yaw " + std::to_string(look.yaw) + " pitch " + std::to_string(look.pitch);
    EXPECT_NEAR(x, q[0], 1e-6f) << where;
    EXPECT_NEAR(y, q[1], 1e-6f) << where;
    EXPECT_NEAR(z, q[2], 1e-6f) << where;
    EXPECT_NEAR(w, q[3], 1e-6f) << where;
  }
}

}  // namespace
}  // namespace vrtest
