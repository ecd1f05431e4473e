// The renderer's pictures held against reference frames: one per play model, with the lens
// distortion on and off, at two head poses (one for the split screen, which does not turn), kept as
// PNG files in tests/vr/render/reference. Faster ways of drawing the same picture must stay within
// two levels per channel on 99.9% of the pixels. The references were drawn by this machine's GL
// (Mesa's software renderer); with VRV_WRITE_REFERENCES=<folder> the test writes the frames it
// draws there instead of comparing, which is how the references are made again when the picture is
// meant to change.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "kit/render/Image.h"
#include "tests/vr/render/RenderTestSupport.h"
#include "vr/render/PlayerRender.h"

namespace vrtest {
namespace {

constexpr int kWindowWidth = 667, kWindowHeight = 375;
constexpr int kFrameWidth = 960, kFrameHeight = 480;

// An equirectangular picture of smooth colour waves (as in filmed video, most of it changes
// over several pixels) with a thin grid every 30 degrees, different in every quadrant so that a
// wrong half or a wrong eye shows.
Nv12Image referencePicture() {
  return Nv12Image::fromRgb(kFrameWidth, kFrameHeight, [](int x, int y) {
    const double u = (x + 0.5) / kFrameWidth, v = (y + 0.5) / kFrameHeight;
    if (x % (kFrameWidth / 12) < 2 || y % (kFrameHeight / 6) < 2) return Rgb{225, 225, 210};
    const double pi = 3.14159265358979;
    const int r = int(120 + 70 * std::sin(2 * pi * (3 * u + v)) + (u < 0.5 ? 30 : -30));
    const int g = int(110 + 60 * std::cos(2 * pi * (5 * v - u)) + (v < 0.5 ? 25 : -25));
    const int b = int(120 + 80 * std::sin(2 * pi * (7 * u * v + 0.3)));
    return Rgb{r, g, b};
  });
}

struct Case {
  int32_t model;
  bool distortion;
  int pose;  // 0: a little up and to the side; 1: steeply up, near the zenith
};

void PrintTo(const Case& c, std::ostream* out) {
  *out << "model " << c.model << (c.distortion ? ", lens" : ", no lens") << ", pose " << c.pose;
}

std::string fileName(const Case& c) {
  return "model" + std::to_string(c.model) + (c.distortion ? "-lens" : "-flat") + "-pose" +
         std::to_string(c.pose) + ".png";
}

HeadTracking headAt(int pose) {
  return pose == 0 ? HeadTracking::fixed(0.1f, 0.2f, 0.0f, 0.97f)
                   : HeadTracking::looking(-35.0, 70.0);
}

// RGB rows, top row first.
using Pixels = std::vector<uint8_t>;

Pixels drawFrame(const Case& c, const Nv12Textures& textures) {
  const pxm_glass_numbers glass = {0.0401f,   1.0f,      1.040278f, 1.091463f,
                                   1.153945f, 1.226389f, 1.327778f, 1.431944f,
                                   1.569056f, 1.644444f, 1.869444f, 2.116667f};
  TestCanvas canvas(kWindowWidth, kWindowHeight);
  Pixels rgb;
  {
    PlayerRender render(headAt(c.pose));
    render.setWindowSize(kWindowWidth, kWindowHeight);
    render.setPlayModel(c.model);
    render.setDistortionFlag(c.distortion);
    // An iPhone 6's screen at half its resolution, a common headset lens.
    render.setGlassInfo(glass, 0.104f, 0.0586f, 0.063f, -1.9f);
    EXPECT_TRUE(render.init());
    render.setVideoSize(kFrameWidth, kFrameHeight);
    // Twice: the second frame is drawn over what the first left in the renderer's targets.
    for (int n = 0; n < 2; ++n) {
      canvas.bind();
      EXPECT_TRUE(
          render.draw(textures.target(), textures.luma(), textures.target(), textures.chroma()));
    }
    canvas.read();
  }
  rgb.reserve(size_t(kWindowWidth) * kWindowHeight * 3);
  for (int y = 0; y < kWindowHeight; ++y)
    for (int x = 0; x < kWindowWidth; ++x) {
      const Rgb p = canvas.at(x, y);
      rgb.insert(rgb.end(), {uint8_t(p.r), uint8_t(p.g), uint8_t(p.b)});
    }
  return rgb;
}

bool writeReference(const Pixels& rgb, const std::string& path) {
  std::vector<uint8_t> argb(size_t(kWindowWidth) * kWindowHeight * 4);
  for (size_t i = 0; i < size_t(kWindowWidth) * kWindowHeight; ++i) {
    const uint32_t pixel = 0xFF000000u | uint32_t(rgb[i * 3]) << 16 |
                           uint32_t(rgb[i * 3 + 1]) << 8 | uint32_t(rgb[i * 3 + 2]);
    std::memcpy(&argb[i * 4], &pixel, 4);
  }
  auto image = kit::Image::fromPixels(kWindowWidth, kWindowHeight, argb.data(), kWindowWidth * 4);
  return image && image->writePNG(path);
}

Pixels readReference(const std::string& path) {
  auto image = kit::Image::fromFile(path);
  if (!image || image->pixelWidth() != kWindowWidth || image->pixelHeight() != kWindowHeight)
    return {};
  Pixels rgb;
  rgb.reserve(size_t(kWindowWidth) * kWindowHeight * 3);
  for (int y = 0; y < kWindowHeight; ++y)
    for (int x = 0; x < kWindowWidth; ++x) {
      const kit::Color c = image->pixel(x, y);
      for (double channel : {c.r, c.g, c.b}) rgb.push_back(uint8_t(std::lround(channel * 255)));
    }
  return rgb;
}

class ReferenceFrameTest : public GlTest, public ::testing::WithParamInterface<Case> {};

TEST_P(ReferenceFrameTest, StaysWithinTwoLevelsOfTheReference) {
  const Case c = GetParam();
  const Nv12Image picture = referencePicture();
  Nv12Textures textures;
  ASSERT_TRUE(textures.upload(picture.frame()));
  const Pixels drawn = drawFrame(c, textures);
  textures.release();

  if (const char* folder = std::getenv("VRV_WRITE_REFERENCES")) {
    std::filesystem::create_directories(folder);
    ASSERT_TRUE(writeReference(drawn, (std::filesystem::path(folder) / fileName(c)).string()));
    return;
  }
  const Pixels reference = readReference(std::string(VRV_VR_REFERENCE_DIR) + "/" + fileName(c));
  ASSERT_EQ(reference.size(), drawn.size()) << "no reference " << fileName(c);

  // The reference is not blank: the lenses show the picture over a good part of the window.
  size_t lit = 0;
  for (size_t i = 0; i < reference.size(); i += 3)
    lit += (reference[i] + reference[i + 1] + reference[i + 2]) > 30;
  EXPECT_GT(lit, reference.size() / 3 / 5) << fileName(c);

  const size_t pixels = size_t(kWindowWidth) * kWindowHeight;
  size_t off = 0;
  int worst = 0, worstX = 0, worstY = 0;
  for (size_t i = 0; i < pixels; ++i) {
    int difference = 0;
    for (int k = 0; k < 3; ++k)
      difference = std::max(difference, std::abs(int(drawn[i * 3 + k]) - reference[i * 3 + k]));
    if (difference > 2) ++off;
    if (difference > worst) {
      worst = difference;
      worstX = int(i % kWindowWidth);
      worstY = int(i / kWindowWidth);
    }
  }
  EXPECT_LE(off, pixels / 1000) << fileName(c) << ": " << off << " pixels differ by more than 2; "
                                << "the most (" << worst << ") at " << worstX << "," << worstY;
}

std::vector<Case> allCases() {
  std::vector<Case> cases;
  for (int32_t model : {0, 3, 5, 7})
    for (bool distortion : {true, false})
      for (int pose : {0, 1})
        // The split screen does not turn with the head: one pose is enough.
        if (model != 0 || pose == 0) cases.push_back({model, distortion, pose});
  return cases;
}

INSTANTIATE_TEST_SUITE_P(PlayModels, ReferenceFrameTest, ::testing::ValuesIn(allCases()),
                         [](const ::testing::TestParamInfo<Case>& info) {
                           const Case& c = info.param;
                           return "model" + std::to_string(c.model) +
                                  (c.distortion ? "Lens" : "Flat") + "Pose" +
                                  std::to_string(c.pose);
                         });

}  // namespace
}  // namespace vrtest
