// The app's lazy linking (cmake/LazyLink.cmake), in a test program linked the same way
// (VRV_LAZY_LINK): no library of a lazily linked group is mapped before its first use, the
// first call through a stub opens its group and passes integer and floating-point arguments
// through, and groups that nothing used stay closed.
#include <GLES2/gl2.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "kit/core/LazyLibraries.h"
#include "kit/gl/GLContext.h"
#include "kit/media/MediaAsset.h"
#include "kit/render/Color.h"
#include "kit/render/GraphicsContext.h"

KIT_LAZY_LIBRARIES(ffmpeg);

namespace {

bool mapped(const std::string& library) {
  std::ifstream maps("/proc/self/maps");
  std::string line;
  while (std::getline(maps, line))
    if (line.find("/" + library) != std::string::npos) return true;
  return false;
}

// One case, in order: what the process maps depends on what ran before.
TEST(LazyLinkTest, GroupsOpenOnFirstUseOnly) {
  for (const char* library :
       {"libcairo.so", "libpango-1.0.so", "libSDL2", "libavformat.so", "libavcodec.so", "libEGL.so",
        "libGLESv2.so", "libWPEWebKit", "libcurl.so", "libxml2.so"})
    EXPECT_FALSE(mapped(library)) << library << " is mapped before its first use";

  // Cairo takes doubles (vector registers) and the surface's integers: a half-pixel offset
  // covers the pixel under the rectangle's edge half.
  std::vector<uint32_t> pixels(4 * 4, 0);
  {
    auto context =
        kit::GraphicsContext::forPixels(reinterpret_cast<uint8_t*>(pixels.data()), 4, 4, 16, 1);
    ASSERT_NE(context, nullptr);
    context->fillRect(kit::Rect{1.5, 1, 2, 2}, kit::Color(1, 0, 0, 1));
  }
  EXPECT_TRUE(mapped("libcairo.so"));
  EXPECT_EQ(pixels[1 * 4 + 2], 0xffff0000u);  // inside
  EXPECT_EQ(pixels[1 * 4 + 0], 0u);           // outside
  const uint32_t edge = pixels[1 * 4 + 1];    // half covered: premultiplied half red
  EXPECT_NEAR(double(edge >> 24), 128, 2);
  EXPECT_NEAR(double((edge >> 16) & 0xff), 128, 2);

  // A kit call that needs FFmpeg opens it and then fails as FFmpeg says, not for want of it.
  EXPECT_FALSE(mapped("libavformat.so"));
  EXPECT_TRUE(kit::loadLazyLibraries(vrv_lazy_load_ffmpeg));
  EXPECT_TRUE(mapped("libavformat.so"));
  auto asset = kit::MediaAsset::assetWithURL("/nonexistent/clip.mp4");
  ASSERT_NE(asset, nullptr);
  kit::Error error;
  EXPECT_FALSE(asset->copyImageAtTime(0.5, &error));
  EXPECT_EQ(error.message.find("could not be loaded"), std::string::npos) << error.message;

  // The GL context opens EGL and GLES; floats reach the driver through the stubs.
  EXPECT_FALSE(mapped("libEGL.so"));
  kit::GLContext* gl = kit::GLContext::shared();
  ASSERT_NE(gl, nullptr) << kit::GLContext::creationError();
  EXPECT_TRUE(mapped("libEGL.so"));
  ASSERT_TRUE(gl->makeCurrent());
  GLuint texture = 0, framebuffer = 0;
  glGenTextures(1, &texture);
  glBindTexture(GL_TEXTURE_2D, texture);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  glGenFramebuffers(1, &framebuffer);
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
  glClearColor(0.25f, 0.5f, 0.75f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  uint8_t rgba[4] = {};
  glReadPixels(0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
  EXPECT_NEAR(rgba[0], 64, 1);
  EXPECT_NEAR(rgba[1], 128, 1);
  EXPECT_NEAR(rgba[2], 191, 1);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glDeleteFramebuffers(1, &framebuffer);
  glDeleteTextures(1, &texture);

  // Nothing here used the web engine.
  EXPECT_FALSE(mapped("libWPEWebKit"));
}

// A program that links a group directly has no loader for it: the group is there.
TEST(LazyLinkTest, DirectlyLinkedGroupsAreAlwaysThere) {
  std::string error = "unchanged";
  EXPECT_TRUE(kit::loadLazyLibraries(nullptr, &error));
  EXPECT_EQ(error, "unchanged");
}

}  // namespace
