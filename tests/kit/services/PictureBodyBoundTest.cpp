#include "kit/services/PictureBodyBound.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kit/testing/ExifJpeg.h"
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
// they tell nothing. Other bytes are no picture to decode: they are bound as a small document.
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
                                std::string("\xFF\xD8\xFF\xDA\x00\x02", 6),  // scans, no frame
                                std::string("\x89PNG\r\n\x1a\n\0\0\0\x0dIDAT", 16) +
                                    std::string(13, 'x')};  // no header chunk
  for (const std::string& other : others) {
    SCOPED_TRACE(other);
    EXPECT_EQ(kit::pictureBodyBound(other), kit::kNoPictureBodyBytes);
  }
}

// A picture's body ends where its decoder stops reading: a JPEG just past its end marker, found
// through its segments and scans (an end marker inside a segment, an EXIF thumbnail's own, is
// none), a PNG just past its IEND chunk; what follows (noise, another picture) is no part of it.
// A body without such an end (cut short, damaged, no PNG or JPEG) is taken whole; as a download
// arrives, the end is told once the bytes hold it.
TEST(PictureBodyBoundTest, ThePictureEndsWhereItsDecoderStopsReading) {
  using kit::testing::withExif;
  const auto jpeg = solidJpeg(640, 360, false, 30, 90, 200);
  const auto progressive = solidJpeg(640, 360, true, 30, 90, 200);
  const auto png = solidPng(64, 36, PngKind::Rgb8, 30, 90, 200);
  const auto interlaced = quadrantPng(64, 36, true);
  const auto thumbnailed = withExif(jpeg, {1, solidJpeg(160, 90, false, 30, 90, 200), false, {}});
  // A comment whose text holds an end marker.
  std::vector<uint8_t> commented = jpeg;
  commented.insert(commented.begin() + 2, {0xFF, 0xFE, 0x00, 0x06, 0xFF, 0xD9, 0xFF, 0xD9});
  // A chunk after the picture's data, before its end.
  std::vector<uint8_t> texted(png.begin(), png.end() - 12);
  appendPngChunk(texted, "tEXt", std::vector<uint8_t>{'I', 'E', 'N', 'D', 0, 'x'});
  texted.insert(texted.end(), png.end() - 12, png.end());
  auto cut = [](std::vector<uint8_t> bytes, size_t less) {
    bytes.resize(bytes.size() - less);
    return bytes;
  };
  struct Case {
    const char* name;
    std::vector<uint8_t> body;
    size_t picture;
  } cases[] = {
      {"a JPEG followed by noise", withTail(jpeg, 5 * kMB), jpeg.size()},
      {"a progressive JPEG followed by noise", withTail(progressive, 100000), progressive.size()},
      {"a JPEG followed by another", withTail(jpeg, 0), jpeg.size()},
      {"a JPEG with an EXIF thumbnail, then noise", withTail(thumbnailed, 100000),
       thumbnailed.size()},
      {"a JPEG with an end marker in a comment", withTail(commented, 1000), commented.size()},
      {"a PNG followed by noise", withTail(png, 5 * kMB), png.size()},
      {"an interlaced PNG followed by noise", withTail(interlaced, 1000), interlaced.size()},
      {"a PNG with a text chunk named IEND", withTail(texted, 1000), texted.size()},
      {"a JPEG cut short", cut(jpeg, 2), jpeg.size() - 2},
      {"a PNG cut short", cut(png, 1), png.size() - 1},
      {"a GIF", {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0, 0, 0, 0x3B, 0xFF, 0xD9}, 16},
  };
  cases[2].body.insert(cases[2].body.end(), jpeg.begin(), jpeg.end());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(kit::pictureLength(viewOf(c.body)), c.picture);
  }
  // As a download arrives: no end until the bytes hold it, then the picture's.
  for (const auto* picture : {&jpeg, &thumbnailed, &png}) {
    const std::vector<uint8_t> body = withTail(*picture, 1000);
    for (size_t length : {size_t(0), size_t(2), picture->size() / 2, picture->size() - 1})
      EXPECT_FALSE(kit::pictureEnd(viewOf(body).substr(0, length))) << length;
    for (size_t length : {picture->size(), picture->size() + 1, body.size()})
      EXPECT_EQ(kit::pictureEnd(viewOf(body).substr(0, length)), picture->size()) << length;
  }
}

}  // namespace
