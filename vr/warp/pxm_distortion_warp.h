#pragma once

#include <GLES2/gl2.h>

#include "vr/warp/pxm_lens_model.h"

// The lens-warp stage of the VR view. Each eye's picture is drawn into an off-screen eye
// target (by the renderer between beginEye and endEye, or by the warp itself from a textured
// 360 or 180 degree sphere in renderScene); warpToScreen then draws both targets through the
// distortion mesh onto the bound framebuffer. Everything runs on the thread that owns the GL
// context.
class pxm_distortion_warp {
 public:
  virtual ~pxm_distortion_warp() = default;
  virtual void setMeshParams(const pxm_mesh_params& mesh) = 0;
  // Builds the mesh, the spheres, the programs and the eye targets for a drawable of
  // width × height pixels; false when a program could not be built.
  virtual bool init(int width, int height, bool chroma, float zoom) = 0;
  virtual bool setGlassType(int type, float x) = 0;
  virtual bool setLensParams(const pxm_glass_numbers& glass) = 0;
  virtual void beginEye(int eye) = 0;
  virtual void endEye(int eye) = 0;
  virtual void warpToScreen() = 0;
  virtual void setChromaticAberration(bool on) = 0;
  virtual void setEyeTextures(GLuint left, GLuint right) = 0;
  // Kind 3 draws the 360 sphere, kind 5 the 180 sphere, into both eye targets; `view` is a
  // column-order 4×4 matrix.
  virtual void renderScene(int kind, const float* view) = 0;
  virtual void releaseGL() = 0;
  virtual void warpTextures(GLuint left, GLuint right) = 0;
};

// Scene kinds of renderScene.
inline constexpr int kSceneSphere360 = 3;
inline constexpr int kSceneSphere180 = 5;

// The part of the eye textures a sphere pass samples for one view: rectangles in texture
// coordinates (u0, v0) to (u1, v1) that together hold every coordinate the pass interpolates
// (the filter's reach of a texel around them not included). Texels outside them do not reach
// the eyes, so whoever fills the eye textures may leave them alone.
struct pxm_texture_region {
  struct Rect {
    float u0, v0, u1, v1;
  };
  static constexpr int kMaxRects = 18;
  Rect rects[kMaxRects];
  int count = 0;
};

// The process's one warp. Every function but create and destroy answers false and does
// nothing while no warp exists.
//
// Creates the warp (only when none exists: false otherwise, leaving it untouched) with the
// lens, the geometry, per-channel warping when `chroma` is not 0 and the texture zoom. Lens
// numbers that are not finite or have no positive metres per tan-angle, and geometry with an
// empty window or screen, are replaced by the defaults so that no NaN reaches the mesh. False,
// with no warp left, when the warp could not build its programs.
bool pxm_warp_create(const pxm_glass_numbers& glass, const pxm_mesh_params& mesh, int chroma,
                     float zoom);
bool pxm_warp_beginEye(int eye);
bool pxm_warp_endEye(int eye);
bool pxm_warp_toScreen();
bool pxm_warp_setEyeTextures(GLuint left, GLuint right);
bool pxm_warp_renderScene(const float* view, int kind);
// What renderScene with this view and kind will sample of the eye textures (nothing, when
// the view misses the 180 sphere); false, with the region empty, when no warp exists or the
// kind is not a sphere.
bool pxm_warp_sceneRegion(const float* view, int kind, pxm_texture_region& region);
// Releases the warp's GL objects and deletes it; always true.
bool pxm_warp_destroy();
// The warp, or null (for the renderer's tests and diagnostics).
pxm_distortion_warp* pxm_warp_instance();
