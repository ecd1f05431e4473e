// Pictures from outside the app (Image::decodeRaster) and from local files another process may
// replace (Image::decodeRasterFile): PNG and JPEG only, within their bounds, reduced by area
// averaging, and stopped, not failed, when the workers end. The app's own PNGs are read within
// the same bounds.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "RenderTestSupport.h"
#include "SolidPictures.h"
#include "kit/core/Dispatch.h"
#include "kit/core/FileManager.h"
#include "kit/render/DecodeWork.h"
#include "kit/render/Image.h"
#include "kit/testing/ExifJpeg.h"
#include "kit/testing/TempDir.h"
#include "tests/support/HostileLocalFiles.h"

// The address sanitizer's allocator tells what a decoding holds.
#if VRV_UNDER_ADDRESS_SANITIZER
#include <sanitizer/allocator_interface.h>
#endif

namespace raster_pictures_test {

using kit::DecodeOutcome;
using kit::DownscaleMode;
using kit::Image;
using kit::testing::pngWithDataPastItsRows;
using kit::testing::withRepeatedScan;

std::vector<uint8_t> bytesOf(const std::string& text) {
  return std::vector<uint8_t>(text.begin(), text.end());
}

// The pixels a poster may state (kit::RemoteImageLoader's default bound): 4096 x 4096.
constexpr double kPosterPixels = 16.0 * 1024 * 1024;

kit::DecodedPicture decodeAll(const std::vector<uint8_t>& bytes, kit::Size box = {0, 0}) {
  return Image::decodeRaster(bytes.data(), bytes.size(), box, DownscaleMode::AspectFit, 64e6);
}

// Documents of the kinds that have ended the app as posters or adverts (test_support::
// hostileSvgDocuments) never reach the SVG library: each is no image, and nothing in it is
// opened or measured.
TEST(RasterPicturesTest, SvgDocumentsFromOutsideNeverReachTheSvgLibrary) {
  const std::vector<std::string> svgs = test_support::hostileSvgDocuments();
  const uint64_t opened = Image::svgDocumentsOpened();
  for (const std::string& svg : svgs) {
    SCOPED_TRACE(svg.substr(0, 120));
    const auto bytes = bytesOf(svg);
    EXPECT_FALSE(Image::rasterPixelSize(bytes.data(), bytes.size()));
    for (const kit::Size box : {kit::Size{0, 0}, kit::Size{200, 200}}) {
      const kit::DecodedPicture picture = decodeAll(bytes, box);
      EXPECT_EQ(picture.outcome, DecodeOutcome::NotAnImage);
      EXPECT_FALSE(picture.image);
    }
  }
  EXPECT_EQ(Image::svgDocumentsOpened(), opened);
  // The same documents do reach it by the way that takes the app's own pictures.
  Image::fromData(bytesOf(svgs.back()));
  EXPECT_EQ(Image::svgDocumentsOpened(), opened + 1);
}

// PNG and JPEG decode, whole or reduced; a header stating more pixels than allowed is refused
// before any pixel is made.
TEST(RasterPicturesTest, PngAndJpegDecodeAndTooManyPixelsAreRefused) {
  using kit::testing::PngKind;
  const auto png = kit::testing::solidPng(300, 200, PngKind::Rgb8, 30, 90, 200);
  const auto jpeg = kit::testing::solidJpeg(300, 200, true, 30, 90, 200);
  for (const auto* bytes : {&png, &jpeg}) {
    const kit::DecodedPicture whole = decodeAll(*bytes);
    ASSERT_EQ(whole.outcome, DecodeOutcome::Decoded);
    EXPECT_EQ(whole.full, (kit::Size{300, 200}));
    EXPECT_EQ(whole.image->pixelWidth(), 300);
    EXPECT_EQ(whole.image->pixelHeight(), 200);
    EXPECT_TRUE(kit::rendertest::colorNear(whole.image->pixel(150, 100),
                                           kit::Color::rgb(30, 90, 200), 0.03));
    const kit::DecodedPicture reduced = decodeAll(*bytes, {60, 60});
    ASSERT_EQ(reduced.outcome, DecodeOutcome::Decoded);
    EXPECT_EQ(reduced.image->pixelWidth(), 60);
    EXPECT_EQ(reduced.image->pixelHeight(), 40);
    const kit::DecodedPicture refused =
        Image::decodeRaster(bytes->data(), bytes->size(), {0, 0}, DownscaleMode::AspectFit, 59999);
    EXPECT_EQ(refused.outcome, DecodeOutcome::TooLarge);
    EXPECT_FALSE(refused.image);
  }
  const auto cut = std::vector<uint8_t>(jpeg.begin(), jpeg.begin() + 40);
  EXPECT_EQ(decodeAll(cut).outcome, DecodeOutcome::NotAnImage);
}

// The most bytes the calling thread holds at once, of those it allocates while `work` runs.
// Zero where the allocator cannot tell (a build without the address sanitizer).
#if VRV_UNDER_ADDRESS_SANITIZER
thread_local bool tCounting = false;
thread_local size_t tHeld = 0, tMostHeld = 0;

template <class Work>
size_t mostBytesHeldDuring(Work work) {
  static const bool installed = __sanitizer_install_malloc_and_free_hooks(
      [](const volatile void*, size_t size) {
        if (!tCounting) return;
        tHeld += size;
        tMostHeld = std::max(tMostHeld, tHeld);
      },
      [](const volatile void* p) {
        if (!tCounting || !p) return;
        const size_t size = __sanitizer_get_allocated_size(const_cast<const void*>(p));
        tHeld -= std::min(tHeld, size);
      });
  if (!installed) return 0;
  tHeld = tMostHeld = 0;
  tCounting = true;
  work();
  tCounting = false;
  return tMostHeld;
}
#else
template <class Work>
size_t mostBytesHeldDuring(Work work) {
  work();
  return 0;
}
#endif

// Writes a 64 × 64 RGB picture of `row` repeated, with `texts` text chunks; false when libpng
// failed. libpng's errors jump back here, so this holds no object with a destructor.
bool writeTextPng(png_structp png, png_infop info, png_text* chunks, int texts,
                  const png_byte* row) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_IHDR(png, info, 64, 64, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_set_text(png, info, chunks, texts);
  png_write_info(png, info);
  for (int y = 0; y < 64; ++y) png_write_row(png, row);
  png_write_end(png, info);
  return true;
}

// A 64 × 64 PNG of one colour (30, 90, 200) that carries `texts` compressed texts (zTXt, or iTXt
// with `international`), each of `inflated` bytes once inflated (a few kilobytes in the file).
std::vector<uint8_t> pngWithTexts(int texts, size_t inflated, bool international) {
  std::vector<uint8_t> out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    return out;
  }
  std::string body(inflated, 'a');
  std::vector<std::string> keys;
  for (int i = 0; i < texts; ++i) keys.push_back("note" + std::to_string(i));
  std::vector<png_text> chunks(static_cast<size_t>(texts));
  for (int i = 0; i < texts; ++i) {
    png_text& t = chunks[size_t(i)];
    t = {};
    t.compression = international ? PNG_ITXT_COMPRESSION_zTXt : PNG_TEXT_COMPRESSION_zTXt;
    t.key = keys[size_t(i)].data();
    t.text = body.data();
    if (international) t.itxt_length = body.size(); else t.text_length = body.size();
  }
  std::vector<uint8_t> row(64 * 3);
  for (size_t x = 0; x < 64; ++x) row[x * 3] = 30, row[x * 3 + 1] = 90, row[x * 3 + 2] = 200;
  kit::testing::writePngInto(png, out);
  const bool written = writeTextPng(png, info, chunks.data(), texts, row.data());
  png_destroy_write_struct(&png, &info);
  if (!written) return {};
  return out;
}

// A PNG's pixels are all that is read of it: its compressed texts (7 MB each once inflated, a
// thousand of them fit in a file of a few megabytes, which took a run past a gigabyte) are
// neither inflated nor kept, and the picture decodes as it would without them.
TEST(RasterPicturesTest, APngsCompressedTextsAreNotInflated) {
  for (const bool international : {false, true}) {
    SCOPED_TRACE(international ? "iTXt" : "zTXt");
    const auto png = pngWithTexts(6, 7'000'000, international);
    ASSERT_FALSE(png.empty());
    ASSERT_LT(png.size(), 200'000u);
    kit::DecodedPicture picture;
    const size_t held = mostBytesHeldDuring([&] { picture = decodeAll(png, {32, 32}); });
    ASSERT_EQ(picture.outcome, DecodeOutcome::Decoded);
    EXPECT_EQ(picture.image->pixelWidth(), 32);
    EXPECT_TRUE(kit::rendertest::colorNear(picture.image->pixel(16, 16),
                                           kit::Color::rgb(30, 90, 200), 0.03));
    EXPECT_LT(held, 4'000'000u);
  }
}

// A PNG is read no further than its last row: the compressed data after it (258 MB once
// inflated, which took a core for minutes in a poster of 1 x 1 pixel) is neither inflated nor
// read, whether the picture is interlaced or not, whole or reduced, and whether its last row
// comes in the last pass or in an earlier one.
TEST(RasterPicturesTest, APngIsReadNoFurtherThanItsLastRow) {
  struct Case {
    uint32_t width, height;
    bool interlaced;
    double box;  // 0: the whole picture
  };
  const Case cases[] = {
      {1, 1, false, 0}, {5, 4, false, 0},  {64, 64, false, 8}, {1, 1, true, 0},
      {3, 3, true, 0},  {4, 2, true, 0},   {64, 64, true, 8},  {64, 64, true, 48},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height) +
                 (c.interlaced ? " interlaced" : "") + " in " + std::to_string(int(c.box)));
    const auto png = pngWithDataPastItsRows(c.width, c.height, c.interlaced, 1u << 20);
    ASSERT_GT(png.size(), 1'600'000u);
    const uint64_t before = kit::render_detail::decodeWorkOnThisThread().pngBytes;
    const kit::DecodedPicture picture = decodeAll(png, {c.box, c.box});
    const uint64_t read = kit::render_detail::decodeWorkOnThisThread().pngBytes - before;
    ASSERT_EQ(picture.outcome, DecodeOutcome::Decoded);
    const kit::Image& image = *picture.image;
    for (const auto& [x, y] : {std::pair{0, 0}, std::pair{image.pixelWidth() - 1,
                                                          image.pixelHeight() - 1}})
      EXPECT_TRUE(kit::rendertest::colorNear(image.pixel(x, y), kit::Color::rgb(30, 90, 200),
                                             0.03));
    EXPECT_LT(read, 64'000u);
  }
}

// A PNG of 8-bit RGBA whose header states `width` × `height` pixels and whose data holds a few
// pixels of its first row, then ends.
std::vector<uint8_t> pngCutInItsFirstRow(uint32_t width, uint32_t height) {
  kit::testing::DeflateBits deflate;
  deflate.bytes = {0x78, 0x01};
  deflate.put(0, 1);  // not the last block
  deflate.put(1, 2);  // in the fixed code
  deflate.literal(0);  // no filter
  for (int i = 0; i < 16; ++i) deflate.literal(uint8_t(i * 8));
  deflate.code(0, 7);  // the end of the block
  if (deflate.count > 0) deflate.put(0, 8 - deflate.count);
  return kit::testing::pngOfData(width, height, false, deflate.bytes);
}

// The app's own PNGs (the bundle's, what it drew and stored) are read whole by the reader that
// reads pictures from outside, within the same bounds: only their pixels (their compressed
// texts are never inflated), nothing past their last row, and no picture stating more pixels
// than any may have is made.
TEST(RasterPicturesTest, TheAppsOwnPngsAreReadWithinTheBoundsOfEveryPng) {
  struct Case {
    const char* name;
    std::vector<uint8_t> png;
    bool decodes;
    uint64_t mostRead;  // bytes of the file read (0: any)
  };
  const Case cases[] = {
      {"6 zTXt of 7 MB", pngWithTexts(6, 7'000'000, false), true, 0},
      {"6 iTXt of 7 MB", pngWithTexts(6, 7'000'000, true), true, 0},
      {"258 MB of data past its rows", pngWithDataPastItsRows(64, 64, false, 1u << 20), true,
       64'000},
      {"12000 x 6000 pixels stated", pngCutInItsFirstRow(12000, 6000), false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_FALSE(c.png.empty());
    const uint64_t before = kit::render_detail::decodeWorkOnThisThread().pngBytes;
    std::shared_ptr<Image> image;
    const size_t held = mostBytesHeldDuring([&] { image = Image::fromData(c.png, 2); });
    const uint64_t read = kit::render_detail::decodeWorkOnThisThread().pngBytes - before;
    ASSERT_EQ(bool(image), c.decodes);
    if (image) {
      EXPECT_EQ(image->pixelWidth(), 64);
      EXPECT_EQ(image->scale(), 2);
      EXPECT_TRUE(kit::rendertest::colorNear(image->pixel(63, 63), kit::Color::rgb(30, 90, 200),
                                             0.03));
    }
    EXPECT_LT(held, 4'000'000u);
    if (c.mostRead > 0) {
      EXPECT_LT(read, c.mostRead);
    }
  }
}

// libpng's reading of a PNG stops between two of its reads once the workers end: in its header
// (the decoding says that it stopped, not that the data is no picture) and within a row (a
// picture of one row of 20000 pixels, read 8 kB at a time).
TEST(RasterPicturesTest, APngStopsBetweenReadsWhenTheWorkersEnd) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const auto png = pngWithDataPastItsRows(20000, 1, false, 0);
  ASSERT_GT(png.size(), 60'000u);
  // Reads 1 to 4 are the signature and the header chunk; the row's data starts at read 6.
  for (const int endAtRead : {2, 8}) {
    EXPECT_EXIT(
        {
          int reads = 0;
          kit::render_detail::setPngReadHookForTesting([&reads, endAtRead] {
            if (++reads == endAtRead) kit::endWorkersForExit(3);
          });
          const DecodeOutcome outcome = decodeAll(png).outcome;
          std::_Exit(outcome == DecodeOutcome::Stopped ? 0 : 4);
        },
        ::testing::ExitedWithCode(0), "")
        << "ended at read " << endAtRead;
  }
}

// `jpeg` cut after its first `scans` scans (the rest of the file gone, as a download cut short).
std::vector<uint8_t> cutAfterScans(const std::vector<uint8_t>& jpeg, int scans) {
  int seen = 0;
  for (size_t i = 2; i + 1 < jpeg.size(); ++i)
    if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xDA && ++seen == scans + 1)
      return std::vector<uint8_t>(jpeg.begin(), jpeg.begin() + long(i));
  return jpeg;
}

// Each scan of a progressive JPEG goes over every block of its components however few bytes it
// holds, and libjpeg makes the coefficients of the whole picture before its first scan: the
// work of a JPEG is bounded, told from its markers before libjpeg makes anything. Scans repeated
// past 16 passes over the picture's blocks, more scans than encoders write (100), and a picture
// of millions of pixels in a few bytes (a decompression bomb) are no picture, refused without
// a block read; the scans of real progressions decode (libjpeg's, an optimising encoder's
// searched script, 4:2:0, 4:4:4, grey and CMYK), and so does one cut short after its DC.
TEST(RasterPicturesTest, AJpegsScansAreBoundedByTheirWork) {
  using kit::testing::JpegCoding;
  using kit::testing::searchedJpegScript;
  using kit::testing::solidJpegCoded;
  const auto progressive = kit::testing::solidJpeg(64, 48, true, 30, 90, 200);
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    bool decodes;
    bool colourKept;  // the picture's colour comes out (a CMYK or grey one's is not checked)
  };
  const Case cases[] = {
      {"libjpeg's progression, 4:2:0", progressive, true, true},
      {"libjpeg's progression, 4:4:4",
       solidJpegCoded(64, 48, 3, true, JpegCoding().fullChromaToo()), true, true},
      {"libjpeg's progression, grey", solidJpegCoded(64, 48, 1, true, {}), true, false},
      {"libjpeg's progression, CMYK", solidJpegCoded(64, 48, 4, true, {}), true, false},
      {"a searched script, 4:2:0",
       solidJpegCoded(64, 48, 3, true, JpegCoding().scansToo(searchedJpegScript(3))), true, true},
      {"a searched script, 4:4:4",
       solidJpegCoded(64, 48, 3, true,
                      JpegCoding().fullChromaToo().scansToo(searchedJpegScript(3))),
       true, true},
      {"a searched script, CMYK",
       solidJpegCoded(64, 48, 4, true, JpegCoding().scansToo(searchedJpegScript(4))),
       true, false},
      {"cut short after its DC", cutAfterScans(progressive, 1), true, false},
      {"8 empty scans more", withRepeatedScan(progressive, 8), true, true},
      {"40 empty scans more", withRepeatedScan(progressive, 40), false, false},
      {"3000 empty scans more", withRepeatedScan(progressive, 3000), false, false},
      {"4096 x 4096 pixels in a few bytes", kit::testing::jpegStating(progressive, 4096, 4096),
       false, false},
  };
  kit::testing::TempDir dir("vrv-jpeg-scans");
  const std::string path = dir.path() + "/picture.jpg";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_GT(c.bytes.size(), 100u);
    ASSERT_TRUE(kit::FileManager::writeFileAtomically(path, c.bytes));
    const uint64_t blocksBefore = kit::render_detail::decodeWorkOnThisThread().jpegBlocks;
    const kit::DecodedPicture pictures[] = {
        Image::decodeRaster(c.bytes.data(), c.bytes.size(), {32, 32}, DownscaleMode::AspectFit,
                            kPosterPixels),
        Image::decodeRasterFile(path, {32, 32}, DownscaleMode::AspectFit,
                                {1u << 20, kPosterPixels, 64u << 20}),
    };
    for (const kit::DecodedPicture& picture : pictures) {
      EXPECT_EQ(picture.outcome, c.decodes ? DecodeOutcome::Decoded : DecodeOutcome::NotAnImage);
      if (picture.image && c.colourKept) {
        EXPECT_TRUE(kit::rendertest::colorNear(picture.image->pixel(16, 12),
                                               kit::Color::rgb(30, 90, 200), 0.04));
      }
    }
    if (!c.decodes) {
      EXPECT_EQ(kit::render_detail::decodeWorkOnThisThread().jpegBlocks, blocksBefore)
          << "refused from its markers";
    }
  }
}

// A picture inside a picture is held to the picture's bounds. The EXIF thumbnail, which a
// reduced JPEG comes from when it will do, states no more pixels than the picture may (else
// the picture is TooLarge: a thumbnail stating 32768 x 32768 in a JPEG of 870 bytes took
// libjpeg to gigabytes), takes no more of libjpeg's memory and no more work than the picture
// may (else the picture is no image), and is not used when it is larger than its picture;
// a sound thumbnail is used. From bytes and from files, short and long (whose head is read
// first, for the thumbnail).
TEST(RasterPicturesTest, AnEmbeddedThumbnailIsHeldToThePicturesBounds) {
  using kit::testing::jpegStating;
  using kit::testing::solidJpeg;
  using kit::testing::withExif;
  const auto blue = [](uint32_t w, uint32_t h, bool progressive = false) {
    return solidJpeg(w, h, progressive, 30, 90, 200);
  };
  const auto red = [](uint32_t w, uint32_t h, bool progressive = false) {
    return solidJpeg(w, h, progressive, 200, 30, 30);
  };
  const auto withThumbnail = [](const std::vector<uint8_t>& main,
                                const std::vector<uint8_t>& thumbnail) {
    return withExif(main, {1, thumbnail, false, {}});
  };
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    double maxPixels;
    size_t jpegMemory;  // for the file
    DecodeOutcome outcome;
    kit::Color colour;  // of the picture decoded
  };
  const kit::Color kBlue = kit::Color::rgb(30, 90, 200), kRed = kit::Color::rgb(200, 30, 30);
  const Case cases[] = {
      {"a progressive thumbnail stating 32768 x 32768 in a picture of 4096 x 4096",
       withThumbnail(jpegStating(blue(64, 64), 4096, 4096),
                     jpegStating(red(64, 64, true), 32768, 32768)),
       kPosterPixels, 64u << 20, DecodeOutcome::TooLarge, kBlue},
      {"a thumbnail stating more pixels than allowed",
       withThumbnail(jpegStating(blue(64, 64), 1000, 1000), jpegStating(red(64, 64), 2000, 2000)),
       1e6, 64u << 20, DecodeOutcome::TooLarge, kBlue},
      {"a thumbnail past libjpeg's memory", withThumbnail(blue(400, 300), red(400, 300, true)),
       1e6, 256 * 1024, DecodeOutcome::NotAnImage, kBlue},
      {"a thumbnail of 3000 empty scans",
       withThumbnail(blue(400, 300), withRepeatedScan(red(160, 120, true), 3000)), 1e6,
       64u << 20, DecodeOutcome::NotAnImage, kBlue},
      {"a thumbnail larger than its picture", withThumbnail(blue(100, 75), red(400, 300)), 1e6,
       64u << 20, DecodeOutcome::Decoded, kBlue},
      {"a sound thumbnail", withThumbnail(blue(400, 300), red(160, 120, true)), 1e6, 64u << 20,
       DecodeOutcome::Decoded, kRed},
  };
  kit::testing::TempDir dir("vrv-thumbnails");
  const std::string path = dir.path() + "/photo.jpg";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_LT(c.bytes.size(), 64u * 1024);
    std::vector<kit::DecodedPicture> pictures;
    pictures.push_back(Image::decodeRaster(c.bytes.data(), c.bytes.size(), {100, 100},
                                           DownscaleMode::AspectFit, c.maxPixels));
    for (const size_t length : {c.bytes.size(), size_t(200 * 1024)}) {
      auto bytes = c.bytes;
      bytes.resize(length, 0);  // after the end of the picture, where decoders never look
      ASSERT_TRUE(kit::FileManager::writeFileAtomically(path, bytes));
      pictures.push_back(Image::decodeRasterFile(path, {100, 100}, DownscaleMode::AspectFit,
                                                 {1u << 20, c.maxPixels, c.jpegMemory}));
    }
    for (size_t i = 0; i < pictures.size(); ++i) {
      SCOPED_TRACE(i == 0 ? "bytes" : i == 1 ? "a short file" : "a long file");
      const kit::DecodedPicture& picture = pictures[i];
      // A memory bound the files alone have (the bytes' is that of a million pixels).
      if (i == 0 && c.jpegMemory < (1u << 20)) continue;
      EXPECT_EQ(picture.outcome, c.outcome);
      EXPECT_EQ(bool(picture.image), c.outcome == DecodeOutcome::Decoded);
      if (picture.image) {
        EXPECT_TRUE(kit::rendertest::colorNear(
            picture.image->pixel(picture.image->pixelWidth() / 2, picture.image->pixelHeight() / 2),
            c.colour, 0.04));
      }
    }
  }
}

// Pictures from outside hold libjpeg to the memory a picture of their pixel bound may take:
// every ordinary progressive picture at that bound decodes (4:2:0, 4:4:4, and CMYK, whose
// coefficients take 8 bytes a pixel), one whose blocks take far more for its pixels (a CMYK
// picture a pixel wide, its blocks padded to MCUs 32 pixels wide) is no image.
TEST(RasterPicturesTest, PicturesFromOutsideHoldLibjpegToAMemoryBound) {
  using kit::testing::JpegCoding;
  // Each component's DC and then the rest, one scan each: an MCU of four components sampled
  // 4 x 1 holds more blocks than an interleaved scan may.
  std::vector<jpeg_scan_info> oneByOne;
  for (int c = 0; c < 4; ++c) {
    oneByOne.push_back({1, {c, 0, 0, 0}, 0, 0, 0, 0});
    oneByOne.push_back({1, {c, 0, 0, 0}, 1, 63, 0, 0});
  }
  struct Case {
    const char* name;
    uint32_t width, height;
    int components;
    JpegCoding coding;
    DecodeOutcome outcome;
  };
  const Case cases[] = {
      {"4:2:0", 640, 480, 3, {}, DecodeOutcome::Decoded},
      {"4:4:4", 640, 480, 3, JpegCoding().fullChromaToo(), DecodeOutcome::Decoded},
      {"CMYK", 2048, 1536, 4, {}, DecodeOutcome::Decoded},
      {"CMYK a pixel wide", 1, 65500, 4,
       JpegCoding().scansToo(oneByOne).samplingToo({{4, 1}, {4, 1}, {4, 1}, {4, 1}}),
       DecodeOutcome::NotAnImage},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto bytes =
        kit::testing::solidJpegCoded(c.width, c.height, c.components, true, c.coding);
    ASSERT_FALSE(bytes.empty());
    const kit::DecodedPicture picture =
        Image::decodeRaster(bytes.data(), bytes.size(), {64, 64}, DownscaleMode::AspectFit,
                            double(c.width) * c.height);
    EXPECT_EQ(picture.outcome, c.outcome);
  }
}

// Files of the app's home that another process put in place of a picture (test_support::
// hostileLocalFiles): none is read whole, waited on or given to the SVG library, and none is a
// picture; a sound JPEG in the same place is one, decoded for the box.
TEST(RasterPicturesTest, HostileLocalFilesAreNoPicture) {
  kit::testing::TempDir dir("vrv-local-pictures");
  const std::string path = dir.path() + "/head.jpg";
  const kit::LocalPictureBounds bounds{64 * 1024, 512 * 512, 0};
  const uint64_t opened = Image::svgDocumentsOpened();
  for (const auto& file : test_support::hostileLocalFiles()) {
    SCOPED_TRACE(file.name);
    ASSERT_TRUE(file.put(path));
    const kit::DecodedPicture picture =
        Image::decodeRasterFile(path, {144, 144}, DownscaleMode::AspectFill, bounds);
    EXPECT_EQ(picture.outcome,
              file.statesTooManyPixels ? DecodeOutcome::TooLarge : DecodeOutcome::NotAnImage);
    EXPECT_FALSE(picture.image);
  }
  EXPECT_EQ(Image::svgDocumentsOpened(), opened);
  std::filesystem::remove_all(path);
  ASSERT_TRUE(kit::FileManager::writeFileAtomically(
      path, kit::testing::solidJpeg(500, 400, false, 30, 90, 200)));
  const kit::DecodedPicture sound =
      Image::decodeRasterFile(path, {144, 144}, DownscaleMode::AspectFill, bounds);
  ASSERT_EQ(sound.outcome, DecodeOutcome::Decoded);
  EXPECT_EQ(sound.full, (kit::Size{500, 400}));
  EXPECT_EQ(sound.image->pixelWidth(), 180);
  EXPECT_EQ(sound.image->pixelHeight(), 144);
  EXPECT_TRUE(kit::rendertest::colorNear(sound.image->pixel(90, 72), kit::Color::rgb(30, 90, 200),
                                         0.03));
}

// Each bound at its edge: the file's length (a picture padded to it is one, a byte more is
// none), the pixels its header states (also read from the head of a file longer than the head
// that is read first), and libjpeg's memory for a picture of several scans (a progressive JPEG
// needs its coefficients, a baseline one a row).
TEST(RasterPicturesTest, LocalFilesAreHeldToTheirBounds) {
  const auto baseline = kit::testing::solidJpeg(400, 300, false, 200, 30, 30);
  const auto progressive = kit::testing::solidJpeg(400, 300, true, 200, 30, 30);
  auto padded = [](std::vector<uint8_t> bytes, size_t size) {
    bytes.resize(size, 0);  // after the end of the picture, where decoders never look
    return bytes;
  };
  // 400 x 300 in 4:2:0 holds its coefficients in some 370 kB.
  constexpr size_t kEnoughForScans = 1u << 20;
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    kit::LocalPictureBounds bounds;
    DecodeOutcome outcome;
  };
  const Case cases[] = {
      {"a file of the bound's length", padded(baseline, 50000), {50000, 1e6, 0},
       DecodeOutcome::Decoded},
      {"a byte longer", padded(baseline, 50001), {50000, 1e6, 0}, DecodeOutcome::NotAnImage},
      {"the bound's pixels", baseline, {1u << 20, 400 * 300, 0}, DecodeOutcome::Decoded},
      {"a pixel more", baseline, {1u << 20, 400 * 300 - 1, 0}, DecodeOutcome::TooLarge},
      {"too many pixels, stated in the head of a long file",
       padded(kit::testing::jpegStating(baseline, 60000, 60000), 300 * 1024), {1u << 20, 16e6, 0},
       DecodeOutcome::TooLarge},
      {"a progressive JPEG with memory for its scans", progressive,
       {1u << 20, 1e6, kEnoughForScans}, DecodeOutcome::Decoded},
      {"a progressive JPEG without", progressive, {1u << 20, 1e6, 256 * 1024},
       DecodeOutcome::NotAnImage},
      {"a progressive JPEG where no JPEG of several scans may be", progressive, {1u << 20, 1e6, 0},
       DecodeOutcome::NotAnImage},
  };
  kit::testing::TempDir dir("vrv-local-bounds");
  const std::string path = dir.path() + "/picture.jpg";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(kit::FileManager::writeFileAtomically(path, c.bytes));
    const kit::DecodedPicture picture =
        Image::decodeRasterFile(path, {100, 100}, DownscaleMode::AspectFit, c.bounds);
    EXPECT_EQ(picture.outcome, c.outcome);
    EXPECT_EQ(bool(picture.image), c.outcome == DecodeOutcome::Decoded);
    if (picture.image) {
      EXPECT_EQ(picture.image->pixelWidth(), 100);
      EXPECT_EQ(picture.image->pixelHeight(), 75);
      EXPECT_TRUE(kit::rendertest::colorNear(picture.image->pixel(50, 37),
                                             kit::Color::rgb(200, 30, 30), 0.04));
    }
  }
}

// The mean of the source's pixels over the area output pixel (ox, oy) of a `tw` × `th`
// reduction covers, each pixel counted by the part of it inside, one channel (`shift`).
double areaMean(const Image& source, int tw, int th, int ox, int oy, int shift) {
  const double sx = double(source.pixelWidth()) / tw, sy = double(source.pixelHeight()) / th;
  const double x0 = ox * sx, x1 = (ox + 1) * sx, y0 = oy * sy, y1 = (oy + 1) * sy;
  double sum = 0;
  for (int y = int(y0); y < int(std::ceil(y1)); ++y)
    for (int x = int(x0); x < int(std::ceil(x1)); ++x) {
      const double cover = (std::min(x + 1.0, x1) - std::max(double(x), x0)) *
                           (std::min(y + 1.0, y1) - std::max(double(y), y0));
      const kit::Color c = source.pixel(x, y);
      const double channel = shift == 16 ? c.r : shift == 8 ? c.g : c.b;
      sum += cover * channel;
    }
  return sum / (sx * sy);
}

// The largest difference, in levels of 255, between `reduced` and the exact area means of
// `source` at its size.
double largestError(const Image& source, const Image& reduced) {
  double worst = 0;
  const int tw = reduced.pixelWidth(), th = reduced.pixelHeight();
  for (int y = 0; y < th; ++y)
    for (int x = 0; x < tw; ++x) {
      const kit::Color c = reduced.pixel(x, y);
      const double got[3] = {c.r, c.g, c.b};
      for (int k = 0; k < 3; ++k)
        worst = std::max(worst, std::abs(got[k] - areaMean(source, tw, th, x, y, 16 - 8 * k)) * 255);
    }
  return worst;
}

// A banner's play ring (a white circle a pixel and a half wide) and a hard edge that falls
// between output pixels, reduced by 1.06 (a 750-pixel banner shown at 710) and by 4.08: every
// output pixel is the mean of the area it covers, pixels cut by its edges counted by the part
// inside, for a PNG as for a JPEG (read at libjpeg's nearest larger scale, then reduced).
TEST(RasterPicturesTest, ReductionsAverageTheAreaEachPixelCovers) {
  const int side = 53;
  auto ring = kit::rendertest::makeImage(side, side, 1, [&](int x, int y) -> uint32_t {
    const double d = std::hypot(x + 0.5 - 26.5, y + 0.5 - 26.5);
    if (std::abs(d - 20) < 0.75) return 0xFFFFFFFF;
    return x >= 17 ? 0xFF808080 : 0xFF000000;
  });
  const auto png = ring->pngData(), jpeg = ring->jpegData(1.0);
  struct Case {
    const char* name;
    const std::vector<uint8_t>& bytes;
    int target;
    double tolerance;  // levels of 255
  };
  const Case cases[] = {
      {"PNG by 1.06", png, 50, 1},
      {"PNG by 4.08", png, 13, 1},
      // The source is the JPEG as decoded whole, so that only the reduction is measured. By
      // 1.06 it is read whole and reduced as a PNG is; by 4.08 libjpeg reads it at 2/8 (14
      // pixels, the last covering one pixel of the picture), whose reduced transform is close
      // to an area mean but no exact one.
      {"JPEG by 1.06", jpeg, 50, 1},
      {"JPEG by 4.08", jpeg, 13, 30},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto source = Image::fromData(c.bytes);
    ASSERT_TRUE(source);
    const kit::DecodedPicture reduced = decodeAll(c.bytes, {double(c.target), double(c.target)});
    ASSERT_EQ(reduced.outcome, DecodeOutcome::Decoded);
    ASSERT_EQ(reduced.image->pixelWidth(), c.target);
    ASSERT_EQ(reduced.image->pixelHeight(), c.target);
    EXPECT_LE(largestError(*source, *reduced.image), c.tolerance);
  }
}

// At the end of the workers a decoding stops early and says that it stopped: the data may be
// fine. A progressive JPEG of 4096 x 4096 pixels of noise, whose scans libjpeg reads before the
// first row comes out (seconds of work), is decoded on the global queue, and the end is asked
// for once the decoding has begun: it stops within the grace the end gives (else the end would
// end the process with status 3), whole or reduced. The picture is made once, by the test, and
// read by the process the death test starts.
TEST(RasterPicturesTest, AProgressiveJpegStopsWhenTheWorkersEnd) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  constexpr const char* kVariable = "KIT_TEST_STOPPED_JPEG";
  std::unique_ptr<kit::testing::TempDir> dir;
  const std::string path = kit::testing::noiseJpegForDeathTests(kVariable, dir);
  ASSERT_FALSE(path.empty());
  for (const kit::Size box : {kit::Size{0, 0}, kit::Size{300, 300}}) {
    EXPECT_EXIT(
        {
          const auto bytes = kit::FileManager::readFile(path);
          if (!bytes) std::_Exit(6);
          std::promise<void> begun;
          std::promise<DecodeOutcome> outcome;
          kit::dispatchGlobal([&] {
            begun.set_value();
            outcome.set_value(Image::decodeRaster(bytes->data(), bytes->size(), box,
                                                  DownscaleMode::AspectFit, 64e6)
                                  .outcome);
          });
          begun.get_future().wait();
          // Grace enough for any machine, however busy: what is checked is that the decoding
          // comes back stopped, which one that went on to its end would not.
          kit::setWorkersExitGraceForTesting(60);
          kit::endWorkersForExit(3);
          std::_Exit(outcome.get_future().get() == DecodeOutcome::Stopped ? 0 : 4);
        },
        ::testing::ExitedWithCode(0), "")
        << box.width;
  }
  ::unsetenv(kVariable);
}

}  // namespace raster_pictures_test
