#include "vr/render/PlayerRender.h"

#include <algorithm>
#include <cmath>

#include "kit/core/Log.h"
#include "vr/render/RenderMath.h"
#include "vr/render/YuvProgram.h"
#include "vr/warp/pxm_distortion_warp.h"
#include "vr/warp/pxm_distortion_warp_impl.h"

namespace {

// Which part of the frame a quad shows: (scale u, offset u, scale v, offset v). v = 0 is the
// frame's first (top) row.
const float kOffsetLeft[4] = {0.5f, 0.0f, 1.0f, 0.0f};
const float kOffsetRight[4] = {0.5f, 0.5f, 1.0f, 0.0f};
const float kOffsetTop[4] = {1.0f, 0.0f, 0.5f, 0.0f};
const float kOffsetBottom[4] = {1.0f, 0.0f, 0.5f, 0.5f};
const float kOffsetFull[4] = {1.0f, 0.0f, 1.0f, 0.0f};

const float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// A quad from (x0, y0) to (x1, y1) at depth z, the frame's top row at y1.
void makeQuad(GLuint& buffer, float x0, float y0, float x1, float y1, float z) {
  const float vertices[20] = {x0, y0, z, 0, 1, x1, y0, z, 1, 1, x1, y1, z, 1, 0, x0, y1, z, 0, 0};
  if (!buffer) glGenBuffers(1, &buffer);
  glBindBuffer(GL_ARRAY_BUFFER, buffer);
  glBufferData(GL_ARRAY_BUFFER, sizeof(vertices), vertices, GL_STATIC_DRAW);
  glBindBuffer(GL_ARRAY_BUFFER, 0);
}

GLuint boundFramebuffer() {
  GLint bound = 0;
  glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
  return GLuint(bound);
}

void deleteBuffer(GLuint& buffer) {
  if (buffer) glDeleteBuffers(1, &buffer);
  buffer = 0;
}

// Scissor boxes of a render target (in its pixels, which are the texels of its texture).
struct Box {
  GLint x0, y0, x1, y1;  // x1 and y1 excluded
};
struct Boxes {
  Box boxes[pxm_texture_region::kMaxRects];
  int count = 0;
  Box bounds{0, 0, 0, 0};
};

// The texels of a width × height texture that linear filtering reads for the coordinates of
// `region`: a coordinate u reads texels floor(u × width − 0.5) and the one after; one more
// texel on each side covers rounding in the interpolated coordinates.
Boxes texelBoxes(const pxm_texture_region& region, uint32_t width, uint32_t height) {
  Boxes result;
  const auto texels = [](float from, float to, uint32_t size, GLint& lo, GLint& hi) {
    const double n = double(size);
    lo = GLint(std::clamp(std::floor(double(from) * n - 0.5) - 1, 0.0, n));
    hi = GLint(std::clamp(std::floor(double(to) * n - 0.5) + 3, 0.0, n));
  };
  for (int r = 0; r < region.count; ++r) {
    const pxm_texture_region::Rect& rect = region.rects[r];
    Box box{};
    texels(rect.u0, rect.u1, width, box.x0, box.x1);
    texels(rect.v0, rect.v1, height, box.y0, box.y1);
    if (box.x0 >= box.x1 || box.y0 >= box.y1) continue;
    Box& bounds = result.bounds;
    if (result.count == 0) {
      bounds = box;
    } else {
      bounds = {std::min(bounds.x0, box.x0), std::min(bounds.y0, box.y0),
                std::max(bounds.x1, box.x1), std::max(bounds.y1, box.y1)};
    }
    result.boxes[result.count++] = box;
  }
  return result;
}

void scissor(const Box& box) {
  glScissor(box.x0, box.y0, box.x1 - box.x0, box.y1 - box.y0);
}

}  // namespace

PlayerRender::PlayerRender(HeadTracking tracking) : tracking_(std::move(tracking)) {
  if (tracking_.start) tracking_.start();
}

PlayerRender::~PlayerRender() {
  deleteBuffer(letterboxBuffer_);
  deleteBuffer(fullBuffer_);
  deleteBuffer(screenBuffer_);
  deleteBuffer(leftHalfBuffer_);
  deleteBuffer(rightHalfBuffer_);
  pxm_warp_destroy();
  targetA_.release();
  targetB_.release();
  if (program_) program_->release();
  program_.reset();
  if (tracking_.stop) tracking_.stop();
}

bool PlayerRender::init() {
  program_ = std::make_unique<YuvProgram>();
  if (!program_->init()) {
    program_.reset();
    return false;
  }
  // The lens warp is built lazily on the first frame; a shader it cannot build must fail the
  // set-up now rather than leave a black screen later.
  if (!pxm_distortion_warp_impl::programsBuild()) {
    program_->release();
    program_.reset();
    return false;
  }
  return true;
}

void PlayerRender::setPlayModel(int32_t model) {
  if (model == playModel_) return;
  playModel_ = model;
  needRebuild_ = true;
}

void PlayerRender::setVideoSize(int32_t width, int32_t height) {
  if ((flags_ & kVideoGiven) && width == videoW_ && height == videoH_) return;
  videoW_ = width;
  videoH_ = height;
  if (width > 0 && height > 0) {
    // Making a target binds framebuffer 0; the caller's framebuffer stays bound.
    const GLuint bound = boundFramebuffer();
    targetA_.create(uint32_t(width), uint32_t(height));
    targetB_.create(uint32_t(width), uint32_t(height));
    glBindFramebuffer(GL_FRAMEBUFFER, bound);
  }
  flags_ |= kVideoGiven;
  flags_ &= ~uint32_t(kQuadsBuilt);
}

void PlayerRender::setWindowSize(int32_t width, int32_t height) {
  winW_ = width;
  winH_ = height;
  winAspect_ = (width > 0 && height > 0) ? float(width) / float(height) : 0.0f;
  glViewport(0, 0, width, height);
  if (!(flags_ & kWindowGiven)) {
    flags_ |= kWindowGiven;
  } else {
    flags_ &= ~uint32_t(kGlassGiven | kQuadsBuilt | kWarpBuilt);
    warpFailed_ = false;
  }
}

void PlayerRender::setGlassInfo(const pxm_glass_numbers& glass, float wm, float hm, float eyelen,
                                float z) {
  glass_ = glass;
  wm_ = wm;
  hm_ = hm;
  eyelen_ = eyelen;
  z_ = z;
  // New glass numbers make the warp again, so a change of headset changes the lens.
  flags_ &= ~uint32_t(kQuadsBuilt | kWarpBuilt);
  flags_ |= kGlassGiven;
  warpFailed_ = false;
}

void PlayerRender::setZoom(float zoom) {
  if (!(zoom >= 0.3f && zoom <= 4.0f) || zoom == zoom_) return;
  zoom_ = zoom;
  flags_ &= ~uint32_t(kWarpBuilt);
  warpFailed_ = false;
}

void PlayerRender::setDistortionFlag(bool on) {
  if (on == distortionFlag_) return;
  distortionFlag_ = on;
  needRebuild_ = true;
  flags_ &= ~uint32_t(kWarpBuilt);
  warpFailed_ = false;
}

void PlayerRender::buildQuads() {
  // The virtual screen: a 16:9 plane at the glass's depth, seen through the headset.
  makeQuad(screenBuffer_, -1, -0.5625f, 1, 0.5625f, z_);
  // Each half of the window shows a 16:9 picture across its full width.
  const float r = (winAspect_ * 0.5f) / 1.7777778f;
  makeQuad(leftHalfBuffer_, -1, -r, 0, r, 0);
  makeQuad(rightHalfBuffer_, 0, -r, 1, r, 0);
  // The flat picture keeps the video's aspect inside the window: bars above and below for a
  // wider video, left and right for a narrower one.
  const float a = (videoW_ > 0 && videoH_ > 0) ? float(videoW_) / float(videoH_) : 0.0f;
  const float w = winAspect_;
  if (a > w) {
    const float y = w / a;
    makeQuad(letterboxBuffer_, -1, -y, 1, y, 0);
  } else {
    const float x = w > 0 ? a / w : 0.0f;
    makeQuad(letterboxBuffer_, -x, -1, x, 1, 0);
  }
  if (!fullBuffer_) makeQuad(fullBuffer_, -1, -1, 1, 1, 0);
  flags_ |= kQuadsBuilt;
}

void PlayerRender::buildWarp() {
  pxm_warp_destroy();
  meshParams_ = {eyelen_, wm_, hm_, winW_, winH_};
  const pxm_glass_numbers& lens = distortionFlag_ ? glass_ : kNeutralGlass;
  if (!pxm_warp_create(lens, meshParams_, 1, zoom_)) {
    kit::log(kit::LogLevel::Error, "player render: the lens warp could not be built");
    warpFailed_ = true;
    return;
  }
  flags_ |= kWarpBuilt;
}

bool PlayerRender::draw(GLenum lumaTarget, GLuint luma, GLenum chromaTarget, GLuint chroma) {
  if (!program_) return false;
  // Building the warp makes render targets, which binds framebuffer 0: the frame must still
  // go to the framebuffer bound now.
  const GLuint window = boundFramebuffer();
  if ((flags_ & (kWindowGiven | kVideoGiven | kGlassGiven | kQuadsBuilt)) ==
      (kWindowGiven | kVideoGiven | kGlassGiven))
    buildQuads();
  if ((flags_ & (kWindowGiven | kGlassGiven | kWarpBuilt)) == (kWindowGiven | kGlassGiven) &&
      !warpFailed_)
    buildWarp();
  glBindFramebuffer(GL_FRAMEBUFFER, window);
  if (flags_ != kReady) return false;
  if (!luma || !chroma) return false;

  const bool lensScreen =
      distortionFlag_ && playModel_ >= kSplitScreen && playModel_ <= k3DTopBottom;
  if (needRebuild_) {
    float projection[16];
    if (lensScreen) {
      float aspect = winAspect_ * 0.5f;
      perspectiveMatrix(1.5707f, aspect > 0 ? aspect : 1.0f, 0.01f, 10.0f, projection);
    } else {
      for (int i = 0; i < 16; ++i) projection[i] = kIdentity[i];
    }
    program_->setMVP(projection);
    needRebuild_ = false;
  }
  // The lens warp covers the window whole, so the window is only cleared here for the
  // pictures drawn straight onto it: a clear before the warp would cost a pass of its own over
  // the window (llvmpipe runs it before the eye targets are drawn).
  const bool panorama = playModel_ == k360 || playModel_ == k180 || playModel_ == k360LeftRight ||
                        playModel_ == k180LeftRight || playModel_ == k360TopBottom ||
                        playModel_ == k180TopBottom;
  if (!(lensScreen || panorama) || !pxm_warp_instance()) program_->clear();

  auto drawQuad = [&](GLuint buffer, const float* offsets, GLenum lumaFilter = GL_LINEAR) {
    program_->drawQuad(buffer, offsets, lumaTarget, luma, chromaTarget, chroma, lumaFilter);
  };
  const float* eyeOffsets[2] = {kOffsetFull, kOffsetFull};
  if (playModel_ == k3DLeftRight || playModel_ == k360LeftRight || playModel_ == k180LeftRight) {
    eyeOffsets[0] = kOffsetLeft;
    eyeOffsets[1] = kOffsetRight;
  } else if (playModel_ == k3DTopBottom || playModel_ == k360TopBottom ||
             playModel_ == k180TopBottom) {
    eyeOffsets[0] = kOffsetTop;
    eyeOffsets[1] = kOffsetBottom;
  }

  switch (playModel_) {
    case kSplitScreen:
    case k3DLeftRight:
    case k3DTopBottom:
      if (distortionFlag_) {
        for (int eye = 0; eye < 2; ++eye) {
          pxm_warp_beginEye(eye);
          drawQuad(screenBuffer_, eyeOffsets[eye]);
          pxm_warp_endEye(eye);
        }
        glBindFramebuffer(GL_FRAMEBUFFER, window);
        pxm_warp_toScreen();
      } else {
        drawQuad(leftHalfBuffer_, eyeOffsets[0]);
        drawQuad(rightHalfBuffer_, eyeOffsets[1]);
      }
      break;
    case k360:
    case k180:
    case k360LeftRight:
    case k180LeftRight:
    case k360TopBottom:
    case k180TopBottom: {
      const bool mono = playModel_ == k360 || playModel_ == k180;
      float x = 0, y = 0, z = 0, w = 0;
      if (tracking_.predictedOrientation)
        tracking_.predictedOrientation(x, y, z, w, kPredictionSeconds);
      float view[16];
      quatToMatrix(x, y, z, w, view);
      const bool half =
          playModel_ == k180 || playModel_ == k180LeftRight || playModel_ == k180TopBottom;
      const int scene = half ? kSceneSphere180 : kSceneSphere360;

      // The sphere pass looks at a part of the panorama only (an eighth of it when looking at
      // the horizon, a quarter at the zenith): the frame is copied where it will be sampled,
      // the rest of the targets keeps older pixels that no eye sees. Both targets have the
      // video's size and both eyes look with the same matrix, so they share the boxes.
      pxm_texture_region region;
      const bool limited = pxm_warp_sceneRegion(view, scene, region);
      const Boxes boxes =
          limited ? texelBoxes(region, targetA_.width(), targetA_.height()) : Boxes{};
      auto copyInto = [&](RenderTarget& target, const float* offsets) {
        // The whole frame into a target of the video's size puts every pixel on the centre of
        // a luma texel: it reads one texel instead of blending four.
        const GLenum lumaFilter = offsets == kOffsetFull ? GL_NEAREST : GL_LINEAR;
        if (!limited) {
          target.bind();
          drawQuad(fullBuffer_, offsets, lumaFilter);
          target.unbind();
          return;
        }
        if (boxes.count == 0) return;  // the head looks away from the 180 sphere
        glEnable(GL_SCISSOR_TEST);
        scissor(boxes.bounds);  // the target's clear stays inside what is copied
        target.bind();
        for (int n = 0; n < boxes.count; ++n) {
          scissor(boxes.boxes[n]);
          drawQuad(fullBuffer_, offsets, lumaFilter);
        }
        glDisable(GL_SCISSOR_TEST);
        target.unbind();
      };
      copyInto(targetA_, eyeOffsets[0]);
      if (!mono) copyInto(targetB_, eyeOffsets[1]);
      pxm_warp_setEyeTextures(targetA_.texture(), mono ? targetA_.texture() : targetB_.texture());
      pxm_warp_renderScene(view, scene);
      glBindFramebuffer(GL_FRAMEBUFFER, window);
      pxm_warp_toScreen();
      break;
    }
    case kFlat:
      drawQuad(letterboxBuffer_, kOffsetFull);
      break;
    default:
      break;  // an unknown model shows the cleared screen
  }
  return true;
}
