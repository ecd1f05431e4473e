#pragma once

#include <GLES2/gl2.h>

#include <cstdint>
#include <memory>

#include "vr/render/HeadTracking.h"
#include "vr/warp/pxm_lens_model.h"

class PlayerRender;

// The flat front of the renderer through which the engine controller drives it: every
// operation forwards to the PlayerRender it owns and does nothing once that is gone.
class Player {
 public:
  // A player with a new renderer (head tracking starts).
  static std::unique_ptr<Player> create(HeadTracking tracking = HeadTracking::sensors());
  ~Player();
  Player(const Player&) = delete;
  Player& operator=(const Player&) = delete;

  // Deletes the renderer (its GL objects, the lens warp, head tracking); the GL context must be
  // current.
  void destroy();
  // The renderer's GL set-up; false when it failed or there is no renderer.
  bool init();
  void setPlayModel(int32_t model);
  void draw(GLenum lumaTarget, GLuint luma, GLenum chromaTarget, GLuint chroma);
  void setVideoSize(int32_t width, int32_t height);
  void setWindowSize(int32_t width, int32_t height);
  void setGlassInfo(const pxm_glass_numbers& glass, float wm, float hm, float eyelen, float z);
  void setZoom(float zoom);
  void setDistortionFlag(bool on);

  PlayerRender* render() const { return render_.get(); }

 private:
  Player() = default;
  std::unique_ptr<PlayerRender> render_;
};
