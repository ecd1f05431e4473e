#include "kit/services/PictureBodyBound.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "services/LongPictures.h"

namespace {

using namespace kit::testing;

std::string_view viewOf(const std::vector<uint8_t>& bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

constexpr size_t kMB = 1024 * 1024;

// Pictures as long as honest ones get keep within the bound their header sets: noise stored
// uncompressed in every kind of PNG, noise at JPEG's best quality, metadata of megabytes (an ICC
// profile) beside a pixel. A picture whose file goes on far past its pixels does not: data no
// row needs inside a PNG, bytes past either's end, metadata past its room before a JPEG's frame.
TEST(PictureBodyBoundTest, HonestPicturesKeepWithinTheirBoundLongerOnesDoNot) {
  const auto pixel = solidPng(1, 1, PngKind::Rgb8, 30, 90, 200);
  const auto smallJpeg = solidJpeg(8, 8, false, 30, 90, 200);
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    bool within;
  } cases[] = {
      {"RGB noise stored", storedNoisePng(800, 600, PNG_COLOR_TYPE_RGB, 8, false), true},
      {"16-bit RGBA noise stored, interlaced",
       storedNoisePng(400, 300, PNG_COLOR_TYPE_RGB_ALPHA, 16, true), true},
      {"1-bit grey noise stored, interlaced",
       storedNoisePng(1601, 1199, PNG_COLOR_TYPE_GRAY, 1, true), true},
      {"a pixel with an ICC profile of 3.9 MB",
       storedNoisePng(1, 1, PNG_COLOR_TYPE_RGB, 8, false, 3900 * 1024), true},
      {"a colour JPEG of noise at its best", noiseJpegAtBest(640, 480, 3, false), true},
      {"the same, progressive", noiseJpegAtBest(640, 480, 3, true), true},
      {"a grey JPEG of noise at its best", noiseJpegAtBest(640, 480, 1, true), true},
      {"a JPEG with an ICC profile of 3.9 MB", withSegments(smallJpeg, 0xE2, 3900 * 1024), true},
      {"a pixel with 4.5 MB past its row", pixelWithStoredData(4 * kMB + kMB / 2), false},
      {"a pixel followed by 4.5 MB", withTail(pixel, 4 * kMB + kMB / 2), false},
      {"a stored picture followed by twice its length",
       withTail(storedNoisePng(600, 400, PNG_COLOR_TYPE_RGB, 8, false), 2 * 600 * 401 * 3 + 4 * kMB),
       false},
      {"a JPEG followed by 4.5 MB", withTail(smallJpeg, 4 * kMB + kMB / 2), false},
      {"a JPEG's frame after 4.5 MB of comments", withSegments(smallJpeg, 0xFE, 4 * kMB + kMB / 2),
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_GT(c.bytes.size(), 100u);
    const std::optional<int64_t> bound = kit::pictureBodyBound(viewOf(c.bytes));
    ASSERT_TRUE(bound.has_value());
    ASSERT_GT(*bound, 0);
    if (c.within)
      EXPECT_LE(int64_t(c.bytes.size()), *bound);
    else
      EXPECT_GT(int64_t(c.bytes.size()), *bound);
  }
}

// The first bytes tell the bound once they hold the header (a PNG's first chunk, a JPEG's frame
// header after whatever metadata comes first), and tell it as the whole file does; until then
// they tell nothing. Other bytes are no picture to bound.
TEST(PictureBodyBoundTest, TheFirstBytesTellOnceTheyHoldTheHeader) {
  const auto png = solidPng(640, 360, PngKind::Rgb8, 30, 90, 200);
  const auto jpeg = withSegments(solidJpeg(640, 360, true, 30, 90, 200), 0xE1, 200 * 1024);
  // The frame header (progressive), past the EXIF segments: it ends 10 bytes on.
  size_t frame = 2 + 4 * 4 + 200 * 1024;
  while (frame + 1 < jpeg.size() && !(jpeg[frame] == 0xFF && jpeg[frame + 1] == 0xC2)) ++frame;
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    size_t tellsFrom;  // the shortest head that tells (0: none does)
  } cases[] = {
      {"a PNG", png, 8 + 8 + 13},  // its signature and header chunk, without its check
      {"a JPEG after 200 kB of EXIF", jpeg, frame + 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<int64_t> whole = kit::pictureBodyBound(viewOf(c.bytes));
    ASSERT_TRUE(whole && *whole > 0);
    for (size_t length : {size_t(0), size_t(1), size_t(7), c.tellsFrom / 2, c.tellsFrom - 1})
      EXPECT_FALSE(kit::pictureBodyBound(viewOf(c.bytes).substr(0, length))) << length;
    EXPECT_LE(c.tellsFrom, c.bytes.size());
    const std::optional<int64_t> head =
        kit::pictureBodyBound(viewOf(c.bytes).substr(0, c.tellsFrom + 64));
    EXPECT_EQ(head, whole);
  }
  const std::string others[] = {"<svg xmlns=\"http://www.w3.org/2000/svg\"/>", "GIF89a....",
                                std::string("\xFF\xD8\xFF\xDA\x00\x02", 6)};  // scans, no frame
  for (const std::string& other : others) {
    SCOPED_TRACE(other);
    EXPECT_EQ(kit::pictureBodyBound(other), 0);
  }
}

}  // namespace
