// Pictures from outside the app (Image::decodeRaster) and from local files another process may
// replace (Image::decodeRasterFile): PNG and JPEG only, within their bounds, reduced by area
// averaging, and stopped, not failed, when the workers end.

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
#include "kit/render/Image.h"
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

std::vector<uint8_t> bytesOf(const std::string& text) {
  return std::vector<uint8_t>(text.begin(), text.end());
}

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

// A progressive JPEG followed by `copies` more of one of its scans, each with no data: libjpeg
// passes over the coefficients of the whole picture for every scan, so that a file of some
// thousands of them takes a worker for minutes.
std::vector<uint8_t> withRepeatedScan(const std::vector<uint8_t>& jpeg, int copies) {
  // The last scan: its header from its SOS marker to the data, then copies before the EOI.
  size_t sos = 0;
  for (size_t i = 2; i + 3 < jpeg.size(); ++i)
    if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xDA) sos = i;
  if (sos == 0 || jpeg.size() < 2) return {};
  const size_t header = 2 + (size_t(jpeg[sos + 2]) << 8 | jpeg[sos + 3]);
  std::vector<uint8_t> out(jpeg.begin(), jpeg.end() - 2);
  for (int i = 0; i < copies; ++i) {
    out.insert(out.end(), jpeg.begin() + long(sos), jpeg.begin() + long(sos + header));
    out.insert(out.end(), 4, 0);
  }
  out.push_back(0xFF), out.push_back(0xD9);
  return out;
}

// A JPEG of more scans than any encoder writes is no picture, and is refused on its way (a
// thousand empty scans would otherwise decode, a picture of many thousands taking minutes); the
// scans of real progressions (libjpeg's ten, and tens more) decode, from bytes and from files.
TEST(RasterPicturesTest, AJpegOfMoreScansThanEncodersWriteIsNoPicture) {
  const auto progressive = kit::testing::solidJpeg(64, 48, true, 30, 90, 200);
  struct Case {
    int extraScans;
    DecodeOutcome outcome;
  };
  const Case cases[] = {
      {0, DecodeOutcome::Decoded},
      {40, DecodeOutcome::Decoded},
      {1000, DecodeOutcome::NotAnImage},
  };
  kit::testing::TempDir dir("vrv-jpeg-scans");
  const std::string path = dir.path() + "/picture.jpg";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.extraScans);
    const auto bytes = withRepeatedScan(progressive, c.extraScans);
    ASSERT_FALSE(bytes.empty());
    ASSERT_TRUE(kit::FileManager::writeFileAtomically(path, bytes));
    const kit::DecodedPicture pictures[] = {
        decodeAll(bytes, {32, 32}),
        Image::decodeRasterFile(path, {32, 32}, DownscaleMode::AspectFit,
                                {1u << 20, 1e6, 1u << 20}),
    };
    for (const kit::DecodedPicture& picture : pictures) {
      EXPECT_EQ(picture.outcome, c.outcome);
      if (picture.image) {
        EXPECT_TRUE(kit::rendertest::colorNear(picture.image->pixel(16, 12),
                                               kit::Color::rgb(30, 90, 200), 0.04));
      }
    }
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
  auto stating = [](std::vector<uint8_t> jpeg, int width, int height) {
    for (size_t i = 0; i + 8 < jpeg.size(); ++i)
      if (jpeg[i] == 0xFF && (jpeg[i + 1] == 0xC0 || jpeg[i + 1] == 0xC2)) {
        jpeg[i + 5] = uint8_t(height >> 8), jpeg[i + 6] = uint8_t(height);
        jpeg[i + 7] = uint8_t(width >> 8), jpeg[i + 8] = uint8_t(width);
        break;
      }
    return jpeg;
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
       padded(stating(baseline, 60000, 60000), 300 * 1024), {1u << 20, 16e6, 0},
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
