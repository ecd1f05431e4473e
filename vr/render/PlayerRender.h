#pragma once

#include <GLES2/gl2.h>

#include <cstdint>
#include <memory>

#include "vr/render/HeadTracking.h"
#include "vr/render/RenderTarget.h"
#include "vr/warp/pxm_lens_model.h"

class YuvProgram;

// Draws one decoded video frame (a luma and a chroma texture) per call in the play model:
// flat, split screen for a headset (with or without the lens warp), or a 360 or 180 degree
// panorama turned with the head and warped for the lenses. It keeps the window, video and
// glass parameters and draws nothing until all of them are known. Main thread, GL context
// current, no lock: every setter runs on the drawing thread.
class PlayerRender {
 public:
  // Readiness bits; the renderer draws only while all five are set.
  enum Flag : uint32_t {
    kWindowGiven = 0x01,
    kVideoGiven = 0x02,
    kGlassGiven = 0x04,
    kWarpBuilt = 0x08,
    kQuadsBuilt = 0x10,
    kReady = 0x1F,
  };
  // Play models.
  enum PlayModel : int32_t {
    kSplitScreen = 0,
    k3DLeftRight = 1,
    k3DTopBottom = 2,
    k360 = 3,
    kFlat = 4,
    k360LeftRight = 5,
    k360TopBottom = 6,
    k180 = 7,
    k180LeftRight = 8,
    k180TopBottom = 9,
  };
  // How far ahead the panorama models ask for the head orientation (one refresh).
  static constexpr double kPredictionSeconds = 0.0167;

  // Starts head tracking.
  explicit PlayerRender(HeadTracking tracking = HeadTracking::sensors());
  // Deletes the renderer's GL objects and the lens warp and stops head tracking.
  ~PlayerRender();
  PlayerRender(const PlayerRender&) = delete;
  PlayerRender& operator=(const PlayerRender&) = delete;

  // Builds the video program and checks that the lens warp's programs build; false when a
  // shader or program fails, and then draw must not be called.
  bool init();
  // A model outside 0..9 draws only the cleared screen.
  void setPlayModel(int32_t model);
  // The frame size; a new size remakes the render targets and the quads.
  void setVideoSize(int32_t width, int32_t height);
  // The window in pixels; sets the viewport. After the first call drawing waits for the glass
  // to be given again, and the quads and the warp are made again.
  void setWindowSize(int32_t width, int32_t height);
  // The headset's twelve lens numbers, the screen's width and height and the lens separation
  // in metres, and the virtual screen's depth; the quads and the warp are made again.
  void setGlassInfo(const pxm_glass_numbers& glass, float wm, float hm, float eyelen, float z);
  // Taken when 0.3 ≤ zoom ≤ 4.0 and it changes; the warp is then made again.
  void setZoom(float zoom);
  void setDistortionFlag(bool on);
  // Draws one frame into the bound framebuffer. False when nothing was drawn: parameters
  // missing, or a texture name 0 (a frame whose textures could not be made).
  bool draw(GLenum lumaTarget, GLuint luma, GLenum chromaTarget, GLuint chroma);

  uint32_t flags() const { return flags_; }
  int32_t playModel() const { return playModel_; }
  float zoom() const { return zoom_; }
  bool distortionFlag() const { return distortionFlag_; }
  const RenderTarget& targetA() const { return targetA_; }
  const RenderTarget& targetB() const { return targetB_; }

 private:
  void buildQuads();
  void buildWarp();

  HeadTracking tracking_;
  std::unique_ptr<YuvProgram> program_;
  GLuint letterboxBuffer_ = 0;
  GLuint fullBuffer_ = 0;
  GLuint screenBuffer_ = 0;
  GLuint leftHalfBuffer_ = 0;
  GLuint rightHalfBuffer_ = 0;
  int32_t playModel_ = 1;
  pxm_mesh_params meshParams_;
  pxm_glass_numbers glass_{};
  float eyelen_ = 0, wm_ = 0, hm_ = 0, z_ = 0;
  int32_t winW_ = 0, winH_ = 0;
  float winAspect_ = 0;
  int32_t videoW_ = 0, videoH_ = 0;
  RenderTarget targetA_;
  RenderTarget targetB_;
  uint32_t flags_ = 0;
  bool needRebuild_ = true;
  bool distortionFlag_ = false;
  bool warpFailed_ = false;  // the last warp build failed; not tried again until a setter asks
  float zoom_ = 1.0f;
};
