#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "vr/render/RenderTarget.h"
#include "vr/warp/pxm_distortion_warp.h"

// A sphere of radius 16 seen from its centre: 65 rows of 129 vertices (x, y, z, u, v), rows
// from the bottom pole (v = 0) to the top one (v = 1), longitude u × hSpan + π; the poles
// sample texture column 0.5. 49152 indices: 6 per cell of 64 rows × 128 columns, column by
// column, each column's cells bottom-up.
inline constexpr int kSphereRows = 64;
inline constexpr int kSphereColumns = 128;
struct pxm_sphere_mesh_data {
  std::vector<float> vertices;
  std::vector<uint16_t> indices;
};
pxm_sphere_mesh_data buildSphereMeshData(float hSpan, float vSpan);

// The cells of a sphere that may show through a view: per column of cells the lowest and the
// highest row of such cells (first > last when the column shows nothing). A cell is left out
// only when all its corners lie beyond one and the same plane of the view volume, so that
// none of its pixels is lost; the cells kept between first and last of a column may still be
// out of sight.
struct pxm_sphere_visibility {
  int16_t first[kSphereColumns];
  int16_t last[kSphereColumns];
};
// `positions`: the sphere's vertices as x, y, z; `mvp`: column-order clip matrix.
void findVisibleSphereCells(const float* positions, const float* mvp,
                            pxm_sphere_visibility& visible);
// The texture coordinates those cells interpolate, as at most kMaxRects rectangles: the
// columns in groups of eight, and the cells at the poles (which reach to u = 0.5) as a band
// each.
void sphereTextureRegion(const pxm_sphere_visibility& visible, pxm_texture_region& region);

// Column-order 4×4 product with element [4i + j] = Σk a[4i + k] × b[4k + j]: read as GL
// matrices this is b × a.
void pxm_mat4_multiply(const float* a, const float* b, float* out);

// The warp: eye targets, warp mesh, 360 and 180 spheres and their programs.
class pxm_distortion_warp_impl : public pxm_distortion_warp {
 public:
  pxm_distortion_warp_impl();
  ~pxm_distortion_warp_impl() override;

  void setMeshParams(const pxm_mesh_params& mesh) override;
  bool init(int width, int height, bool chroma, float zoom) override;
  bool setGlassType(int type, float x) override;
  bool setLensParams(const pxm_glass_numbers& glass) override;
  void beginEye(int eye) override;
  void endEye(int eye) override;
  void warpToScreen() override;
  void setChromaticAberration(bool on) override;
  void setEyeTextures(GLuint left, GLuint right) override;
  void renderScene(int kind, const float* view) override;
  void releaseGL() override;
  void warpTextures(GLuint left, GLuint right) override;

  // What renderScene(kind, view) samples of the eye textures; empty for another kind.
  void sceneRegion(int kind, const float* view, pxm_texture_region& region);

  // Whether the four programs compile and link here (built and deleted again).
  static bool programsBuild();

  const pxm_mesh_params& meshParams() const { return mesh_; }
  const pxm_lens_config& lensConfig() const { return lens_; }
  const pxm_tan_grid& tanGrid() const { return grid_; }
  const RenderTarget& eyeTarget(int eye) const { return eyeTargets_[eye == 1 ? 1 : 0]; }
  const float* eyeProjection() const { return eyeProjection_; }
  int glassType() const { return glassType_; }
  int width() const { return width_; }
  int height() const { return height_; }
  bool chroma() const { return chroma_; }
  int warpIndexCount() const { return warpIndexCount_; }
  int sphereIndexCount() const { return sphereIndexCount_; }

 private:
  void buildWarpMesh(float zoom);
  void buildSphereMesh(float hSpan, float vSpan, GLuint& vertexBuffer, GLuint& indexBuffer,
                       std::vector<float>& positions);
  // The sphere of a scene kind (null for another kind) and the cells of it the view shows
  // through the eye projection, kept for the next call with the same view.
  const std::vector<float>* spherePositions(int kind) const;
  const pxm_sphere_visibility& visibleCells(int kind, const float* view);
  void buildWarpPrograms();
  void buildBorderProgram();
  void bindWarpMesh();
  void unbindWarpMesh();
  void drawWarpEyes(const GLuint textures[2], bool clampTextures);
  void drawEyeBorder();

  int glassType_ = 0;
  int width_ = 0;
  int height_ = 0;
  pxm_mesh_params mesh_;
  pxm_lens_config lens_;
  pxm_tan_grid grid_;
  RenderTarget eyeTargets_[2];
  bool chroma_ = false;
  GLuint warpVertexBuffer_ = 0;
  GLuint warpIndexBuffer_ = 0;
  int warpIndexCount_ = 0;
  // The index buffer holds each eye's cells that show some of the eye picture (eye 0's, then
  // eye 1's), then the cells of both eyes that show only its black frame.
  int warpPictureFirst_[2] = {0, 0};
  int warpPictureCount_[2] = {0, 0};
  int warpBlackFirst_ = 0;
  int warpBlackCount_ = 0;
  GLuint plainProgram_ = 0;
  GLuint chromaProgram_ = 0;
  GLint texmLocation_ = -1;
  GLint texm2Location_ = -1;
  GLuint sphere180VertexBuffer_ = 0;
  GLuint sphere180IndexBuffer_ = 0;
  GLuint sphere360VertexBuffer_ = 0;
  GLuint sphere360IndexBuffer_ = 0;
  int sphereIndexCount_ = 0;
  // The spheres' vertex positions (x, y, z) as uploaded, to find what a view leaves out.
  std::vector<float> sphere180Positions_;
  std::vector<float> sphere360Positions_;
  int visibleKind_ = 0;  // what visible_ was found for: kind (0: nothing yet) and view
  float visibleView_[16] = {};
  pxm_sphere_visibility visible_{};
  GLuint sceneProgram_ = 0;
  GLint mvpLocation_ = -1;
  float eyeProjection_[16];
  GLuint eyeTextures_[2] = {0, 0};
  bool sharedEyePicture_ = false;  // the last sphere pass drew one picture for both eyes
  GLuint borderVertexBuffer_ = 0;
  GLuint borderProgram_ = 0;
  GLint fadeColorLocation_ = -1;
};
