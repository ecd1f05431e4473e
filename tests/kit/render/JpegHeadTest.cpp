// The head of a JPEG read without decoding: the picture's size, the EXIF orientation and where
// the EXIF thumbnail lies, from sound files and from files whose EXIF block lies; and the work
// of its scans, read from its markers as libjpeg reads them.

#include "kit/render/JpegHead.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "RenderTestSupport.h"
#include "SolidPictures.h"
#include "kit/render/DecodeWork.h"
#include "kit/render/Image.h"
#include "kit/testing/ExifJpeg.h"

namespace {

using kit::readJpegHead;
using kit::testing::ExifFields;
using kit::testing::withExif;
using Bytes = std::vector<uint8_t>;

Bytes jpeg(int w, int h) {
  return kit::rendertest::makeImage(w, h, 1, [](int, int) { return 0xFF336699u; })->jpegData(0.8);
}

// Where `needle` starts in `hay`.
size_t find(const Bytes& hay, const Bytes& needle) {
  for (size_t i = 0; i + needle.size() <= hay.size(); ++i)
    if (std::memcmp(hay.data() + i, needle.data(), needle.size()) == 0) return i;
  return std::string::npos;
}

TEST(JpegHeadTest, SizeOrientationAndThumbnailOfSoundFiles) {
  const Bytes thumbnail = jpeg(160, 120);
  const Bytes main = jpeg(400, 300);
  struct Case {
    const char* name;
    Bytes bytes;
    int orientation;
    bool thumbnail;
  } cases[] = {
      {"no EXIF block", main, 1, false},
      {"orientation only, little-endian", withExif(main, {6, {}, false, {}}), 6, false},
      {"thumbnail, little-endian", withExif(main, {1, thumbnail, false, {}}), 1, true},
      {"thumbnail and orientation, big-endian", withExif(main, {8, thumbnail, true, {}}), 8, true},
      {"thumbnail without orientation", withExif(main, {0, thumbnail, false, {}}), 1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto head = readJpegHead(c.bytes.data(), c.bytes.size());
    ASSERT_TRUE(head);
    EXPECT_EQ(head->width, 400);
    EXPECT_EQ(head->height, 300);
    EXPECT_EQ(head->orientation, c.orientation);
    if (!c.thumbnail) {
      EXPECT_EQ(head->thumbnailLength, 0u);
      continue;
    }
    EXPECT_EQ(head->thumbnailOffset, find(c.bytes, thumbnail));
    EXPECT_EQ(head->thumbnailLength, thumbnail.size());
  }
}

// Lying offsets and lengths give no thumbnail (and never a read past the bytes: the sanitizers
// watch); bytes that are no JPEG, or end before the frame header, give nothing.
TEST(JpegHeadTest, DamagedOrLyingHeadsGiveNoThumbnailOrNothing) {
  const Bytes thumbnail = jpeg(160, 120);
  const Bytes main = jpeg(400, 300);
  const Bytes sound = withExif(main, {6, thumbnail, false, {}});
  const size_t tiff = find(sound, {'E', 'x', 'i', 'f', 0, 0}) + 6;
  // Bytes of `sound` with the 32-bit little-endian value at `at` (from the TIFF start) replaced.
  auto patched = [&](size_t at, uint32_t value) {
    Bytes b = sound;
    for (int i = 0; i < 4; ++i) b[tiff + at + size_t(i)] = uint8_t(value >> (8 * i));
    return b;
  };
  // IFD0 at 8 holds one entry; IFD1 follows at 26 with the compression, offset and length.
  const size_t ifd0Next = 8 + 2 + 12, ifd1 = 26;
  const size_t offsetValue = ifd1 + 2 + 12 + 8, lengthValue = ifd1 + 2 + 24 + 8;
  struct Case {
    const char* name;
    Bytes bytes;
    bool head;  // a head is read at all
    int orientation;
  } cases[] = {
      {"thumbnail length past the block", withExif(main, {6, thumbnail, false, 1u << 20}), true, 6},
      {"thumbnail length of 0xFFFFFFFF", withExif(main, {6, thumbnail, false, 0xFFFFFFFFu}), true,
       6},
      {"thumbnail offset past the block", patched(offsetValue, 0xFFFFFFF0u), true, 6},
      {"thumbnail offset into the TIFF header", patched(offsetValue, 2), true, 6},
      {"IFD1 pointing back to IFD0", patched(ifd0Next, 8), true, 6},
      {"IFD1 past the block", patched(ifd0Next, 0x7FFFFFFFu), true, 6},
      {"IFD0 past the block", patched(4, 0xFFFFFF00u), true, 1},
      {"orientation out of range", withExif(main, {9, {}, false, {}}), true, 1},
      {"thumbnail length one past the block", patched(lengthValue, uint32_t(thumbnail.size() + 1)),
       true, 6},
      {"cut before the frame header", Bytes(sound.begin(), sound.begin() + long(tiff) + 40), false,
       0},
      {"no bytes", {}, false, 0},
      {"a PNG",
       kit::rendertest::makeImage(4, 4, 1, [](int, int) { return 0xFF000000u; })->pngData(), false,
       0},
      {"only the start marker", {0xFF, 0xD8, 0xFF, 0xD9}, false, 0},
      {"a segment longer than the file", {0xFF, 0xD8, 0xFF, 0xE1, 0xFF, 0xFF, 'E', 'x'}, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto head = readJpegHead(c.bytes.data(), c.bytes.size());
    ASSERT_EQ(bool(head), c.head);
    if (!head) continue;
    EXPECT_EQ(head->thumbnailLength, 0u);
    EXPECT_EQ(head->orientation, c.orientation);
    EXPECT_EQ(head->width, 400);
  }
  // An IFD0 stating 65,535 entries reads no further than the block.
  Bytes many = sound;
  many[tiff + 8] = 0xFF;
  many[tiff + 9] = 0xFF;
  auto head = readJpegHead(many.data(), many.size());
  ASSERT_TRUE(head);
  EXPECT_EQ(head->orientation, 1);
  EXPECT_EQ(head->thumbnailLength, 0u);
}

// `jpeg` with `junk` put before the marker of its `scan`th scan (from 1), where libjpeg skips it.
Bytes withJunkBeforeScan(const Bytes& jpeg, int scan, const Bytes& junk) {
  int seen = 0;
  for (size_t i = 2; i + 1 < jpeg.size(); ++i)
    if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xDA && ++seen == scan) {
      Bytes out(jpeg.begin(), jpeg.begin() + long(i));
      out.insert(out.end(), junk.begin(), junk.end());
      out.insert(out.end(), jpeg.begin() + long(i), jpeg.end());
      return out;
    }
  return jpeg;
}

// The scans read from the markers of sound JPEGs of every kind are those libjpeg reads, each
// going over as many blocks, and their DC scans hold a byte for every eight blocks at least:
// baseline and progressive, sizes that are no whole MCUs, 4:2:0, 4:4:4, grey, CMYK, a
// searched script, restart markers, several scans of a baseline picture, and bytes that are no
// marker between two scans.
TEST(JpegHeadTest, ScansAreReadFromTheMarkersAsLibjpegReadsThem) {
  using kit::testing::JpegCoding;
  using kit::testing::solidJpegCoded;
  // A baseline picture's components one scan each.
  std::vector<jpeg_scan_info> oneByOne;
  for (int c = 0; c < 3; ++c) oneByOne.push_back({1, {c, 0, 0, 0}, 0, 63, 0, 0});
  struct Case {
    const char* name;
    Bytes bytes;
    bool wholePicture;
    uint64_t pictureBlocks;
  };
  // 33 x 17 pixels: at 4:2:0 the luma's 5 x 3 blocks are padded to 6 x 4, the chroma's are
  // 3 x 2 each; at 4:4:4 each component has 5 x 3.
  const Case cases[] = {
      {"baseline, 4:2:0", solidJpegCoded(33, 17, 3, false, {}), false, 24 + 6 + 6},
      {"progressive, 4:2:0", solidJpegCoded(33, 17, 3, true, {}), true, 24 + 6 + 6},
      {"progressive, 4:4:4", solidJpegCoded(33, 17, 3, true, JpegCoding().fullChromaToo()), true,
       45},
      {"progressive, grey", solidJpegCoded(33, 17, 1, true, {}), true, 15},
      {"progressive, CMYK", solidJpegCoded(33, 17, 4, true, {}), true, 60},
      {"a searched script",
       solidJpegCoded(33, 17, 3, true, JpegCoding().scansToo(kit::testing::searchedJpegScript(3))),
       true,
       36},
      {"restart markers", solidJpegCoded(33, 17, 3, true, JpegCoding().restartRowsToo(1)), true,
       36},
      {"a baseline picture in three scans",
       solidJpegCoded(33, 17, 3, false, JpegCoding().fullChromaToo().scansToo(oneByOne)), true,
       45},
      {"bytes that are no marker before a scan",
       withJunkBeforeScan(solidJpegCoded(33, 17, 3, true, {}), 3,
                          {0x12, 0xFF, 0x00, 0xFF, 0xD3, 7}),
       true, 36},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<kit::JpegScans> scans = kit::readJpegScans(c.bytes.data(), c.bytes.size());
    ASSERT_TRUE(scans);
    EXPECT_EQ(scans->wholePicture, c.wholePicture);
    EXPECT_EQ(scans->pictureBlocks, c.pictureBlocks);
    EXPECT_GE(scans->dcBytes * 8, scans->dcBlocks);
    const kit::render_detail::DecodeWork before = kit::render_detail::decodeWorkOnThisThread();
    const kit::DecodedPicture picture = kit::Image::decodeRaster(
        c.bytes.data(), c.bytes.size(), {0, 0}, kit::DownscaleMode::AspectFit, 1e6);
    ASSERT_EQ(picture.outcome, kit::DecodeOutcome::Decoded);
    const kit::render_detail::DecodeWork after = kit::render_detail::decodeWorkOnThisThread();
    EXPECT_EQ(scans->scans, after.jpegScans - before.jpegScans);
    EXPECT_EQ(scans->blocksRead, after.jpegBlocks - before.jpegBlocks);
  }
}

// Bytes that are no JPEG, or that end or start a scan before a frame header, tell no scans; a
// JPEG cut short tells the scans up to the cut.
TEST(JpegHeadTest, ScansOfDamagedFiles) {
  const Bytes sound = kit::testing::solidJpegCoded(33, 17, 3, true, {});
  const auto scansOf = [](const Bytes& bytes) {
    return kit::readJpegScans(bytes.data(), bytes.size());
  };
  EXPECT_FALSE(scansOf({}));
  EXPECT_FALSE(scansOf({0xFF, 0xD8, 0xFF, 0xD9}));
  EXPECT_FALSE(scansOf({0xFF, 0xD8, 0xFF, 0xDA, 0x00, 0x08, 1, 1, 0, 0, 63, 0}));
  const Bytes png =
      kit::rendertest::makeImage(4, 4, 1, [](int, int) { return 0xFF000000u; })->pngData();
  EXPECT_FALSE(scansOf(png));
  size_t third = 0;
  for (size_t i = 2, seen = 0; i + 1 < sound.size(); ++i)
    if (sound[i] == 0xFF && sound[i + 1] == 0xDA && ++seen == 3) third = i;
  ASSERT_GT(third, 0u);
  const auto cut = scansOf(Bytes(sound.begin(), sound.begin() + long(third) + 4));
  ASSERT_TRUE(cut);
  EXPECT_EQ(cut->scans, 2u);
  EXPECT_EQ(scansOf(sound)->scans, 10u);
}

}  // namespace
