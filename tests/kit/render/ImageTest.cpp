#include "kit/render/Image.h"

#include <gtest/gtest.h>

// jpeglib.h needs size_t and FILE declared first.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <jpeglib.h>
#include <sys/stat.h>
#include <unistd.h>

#include "RenderTestSupport.h"
#include "SolidPictures.h"
#include "kit/core/FileManager.h"
#include "kit/core/Log.h"
#include "kit/core/LogListener.h"
#include "kit/render/JpegHead.h"
#include "kit/testing/ExifJpeg.h"
#include "kit/testing/TempDir.h"

namespace {

using kit::Color;
using kit::Image;
using kit::rendertest::colorNear;
using kit::rendertest::makeImage;
namespace fs = std::filesystem;

// Opaque quadrants: red, green (top right), blue, white.
std::shared_ptr<Image> quadrantPhoto(int w, int h) {
  return makeImage(w, h, 1, [&](int x, int y) -> uint32_t {
    bool right = x >= w / 2, bottom = y >= h / 2;
    return !right && !bottom  ? 0xFFFF0000
           : right && !bottom ? 0xFF00FF00
           : !right           ? 0xFF0000FF
                              : 0xFFFFFFFF;
  });
}

std::shared_ptr<Image> solidPhoto(int w, int h, uint32_t colour) {
  return makeImage(w, h, 1, [&](int, int) { return colour; });
}

// Four quadrants: red, half-transparent green, blue, clear.
std::shared_ptr<Image> quadrants(int w, int h, double scale = 1) {
  return makeImage(w, h, scale, [&](int x, int y) -> uint32_t {
    bool right = x >= w / 2, bottom = y >= h / 2;
    if (!right && !bottom) return 0xFFFF0000;
    if (right && !bottom) return 0x8000FF00;
    if (!right && bottom) return 0xFF0000FF;
    return 0;
  });
}

// Left orange-ish and right teal-ish (grey: dark and light), at quality 95.
std::vector<uint8_t> encodeJpegWithLibjpeg(int w, int h, bool progressive, bool gray) {
  return kit::testing::jpegOfRows(w, h, gray ? 1 : 3, progressive, 95, [&](uint32_t, unsigned char* row) {
    for (int x = 0; x < w; ++x) {
      const bool left = x < w / 2;
      if (gray) {
        row[x] = left ? 40 : 220;
      } else {
        row[x * 3] = left ? 250 : 10;
        row[x * 3 + 1] = 128;
        row[x * 3 + 2] = left ? 0 : 200;
      }
    }
  });
}

class TempDir {
 public:
  TempDir() {
    std::string tmpl = (fs::temp_directory_path() / "kit-render-XXXXXX").string();
    path_ = mkdtemp(tmpl.data());
  }
  ~TempDir() { fs::remove_all(path_); }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

void writeBytes(const fs::path& p, const std::vector<uint8_t>& bytes) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

std::vector<uint8_t> solidPng(uint32_t argb, int w = 2, int h = 2) {
  return makeImage(w, h, 1, [&](int, int) { return argb; })->pngData();
}

TEST(ImageTest, PngRoundTripKeepsPixelsAndAlpha) {
  auto image = quadrants(8, 6, 2);
  auto png = image->pngData();
  ASSERT_FALSE(png.empty());
  auto back = Image::fromData(png, 2);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->pixelWidth(), 8);
  EXPECT_EQ(back->pixelHeight(), 6);
  EXPECT_EQ(back->size(), (kit::Size{4, 3}));
  for (auto [x, y] : {std::pair{0, 0}, {7, 0}, {0, 5}, {7, 5}, {3, 2}, {4, 3}})
    EXPECT_TRUE(colorNear(back->pixel(x, y), image->pixel(x, y), 0.01)) << x << "," << y;
  // pixel() reports straight (un-premultiplied) colour.
  EXPECT_TRUE(colorNear(back->pixel(6, 0), Color(0, 1, 0, 128 / 255.0), 0.01));
  EXPECT_TRUE(colorNear(back->pixel(-1, 0), Color::clear(), 0));
}

// Pixels whose alpha byte means nothing (a web page's frame) come out opaque with their colour,
// whatever that byte held, from rows wider than the picture and starting off a 4-byte boundary.
TEST(ImageTest, OpaquePixelsKeepTheirColourWhateverTheirAlphaByteHolds) {
  const int w = 3, h = 2, stride = 4 * w + 5;
  const uint32_t colours[h][w] = {{0x00ff0000u, 0x7f00ff00u, 0x130000ffu},
                                  {0xff102030u, 0x00ffffffu, 0x80000000u}};
  std::vector<uint8_t> bytes(1 + size_t(stride) * h, 0xee);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      std::memcpy(bytes.data() + 1 + size_t(y) * stride + size_t(x) * 4, &colours[y][x], 4);
  auto image = Image::fromOpaquePixels(w, h, bytes.data() + 1, stride, 2);
  ASSERT_TRUE(image);
  EXPECT_EQ(image->size(), (kit::Size{1.5, 1}));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const uint32_t c = colours[y][x];
      EXPECT_TRUE(colorNear(image->pixel(x, y), Color::rgb((c >> 16) & 0xff, (c >> 8) & 0xff, c & 0xff), 0))
          << x << "," << y;
    }
  EXPECT_FALSE(Image::fromOpaquePixels(w, h, bytes.data(), 4 * w - 1));
}

TEST(ImageTest, WritePngIsAtomicAndReadable) {
  TempDir dir;
  auto path = (dir.path() / "shot.png").string();
  ASSERT_TRUE(quadrants(4, 4)->writePNG(path));
  auto back = Image::fromFile(path);
  ASSERT_TRUE(back);
  EXPECT_TRUE(colorNear(back->pixel(0, 0), Color::red()));
  // Only the final file is left behind.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
  EXPECT_FALSE(quadrants(4, 4)->writePNG((dir.path() / "missing" / "x.png").string()));
}

TEST(ImageTest, DecodesBaselineProgressiveAndGreyJpegs) {
  struct Case {
    bool progressive, gray;
    Color left, right;
  } cases[] = {
      {false, false, Color::rgb(250, 128, 0), Color::rgb(10, 128, 200)},
      {true, false, Color::rgb(250, 128, 0), Color::rgb(10, 128, 200)},
      {false, true, Color::rgb(40, 40, 40), Color::rgb(220, 220, 220)},
  };
  for (const auto& c : cases) {
    auto image = Image::fromData(encodeJpegWithLibjpeg(32, 16, c.progressive, c.gray));
    ASSERT_TRUE(image) << c.progressive << c.gray;
    EXPECT_EQ(image->pixelWidth(), 32);
    EXPECT_EQ(image->pixelHeight(), 16);
    EXPECT_TRUE(colorNear(image->pixel(4, 8), c.left, 0.04));
    EXPECT_TRUE(colorNear(image->pixel(28, 8), c.right, 0.04));
  }
}

TEST(ImageTest, JpegDataRoundTripsOpaquePixels) {
  auto image = makeImage(16, 16, 1, [](int x, int) { return x < 8 ? 0xFF204080u : 0xFFE0C020u; });
  auto jpeg = image->jpegData(0.9);
  ASSERT_GT(jpeg.size(), 2u);
  EXPECT_EQ(jpeg[0], 0xFF);
  EXPECT_EQ(jpeg[1], 0xD8);
  auto back = Image::fromData(jpeg);
  ASSERT_TRUE(back);
  EXPECT_TRUE(colorNear(back->pixel(2, 8), image->pixel(2, 8), 0.04));
  EXPECT_TRUE(colorNear(back->pixel(13, 8), image->pixel(13, 8), 0.04));
}

TEST(ImageTest, SvgIsRasterisedAtTwiceItsSizeInPoints) {
  std::string svg =
      R"(<svg xmlns="http://www.w3.org/2000/svg" width="10" height="6">)"
      R"(<rect width="5" height="6" fill="#ff0000"/><rect x="5" width="5" height="6" fill="#0000ff"/></svg>)";
  auto image = Image::fromData(std::vector<uint8_t>(svg.begin(), svg.end()));
  ASSERT_TRUE(image);
  EXPECT_EQ(image->scale(), 2);
  EXPECT_EQ(image->pixelWidth(), 20);
  EXPECT_EQ(image->pixelHeight(), 12);
  EXPECT_EQ(image->size(), (kit::Size{10, 6}));
  EXPECT_TRUE(colorNear(image->pixel(2, 6), Color::red()));
  EXPECT_TRUE(colorNear(image->pixel(17, 6), Color::blue()));
}

TEST(ImageTest, RejectsDataThatIsNotAnImage) {
  EXPECT_FALSE(Image::fromData({}));
  EXPECT_FALSE(Image::fromData({'h', 'e', 'l', 'l', 'o'}));
  auto png = solidPng(0xFFFF0000);
  png.resize(png.size() / 2);  // truncated
  EXPECT_FALSE(Image::fromData(png));
  auto jpeg = encodeJpegWithLibjpeg(8, 8, false, false);
  jpeg.resize(20);
  EXPECT_FALSE(Image::fromData(jpeg));
  EXPECT_FALSE(Image::fromFile("/nonexistent/image.png"));
}

TEST(ImageTest, PixelSizeIsReadFromTheHeaderAlone) {
  std::string svgText = R"(<svg xmlns="http://www.w3.org/2000/svg" width="10" height="6"/>)";
  const std::vector<uint8_t> svg(svgText.begin(), svgText.end());
  // A PNG header that claims 100000 x 70000 pixels, with no pixel data after it.
  auto huge = solidPng(0xFF00FF00, 3, 5);
  huge.resize(33);
  for (int i = 0; i < 4; ++i) {
    huge[16 + i] = uint8_t(100000u >> (24 - 8 * i));
    huge[20 + i] = uint8_t(70000u >> (24 - 8 * i));
  }
  auto shortPng = solidPng(0xFF00FF00);
  shortPng.resize(20);
  auto shortJpeg = encodeJpegWithLibjpeg(8, 8, false, false);
  shortJpeg.resize(20);
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    double scale;
    std::optional<kit::Size> size;
  };
  const Case cases[] = {
      {"png", solidPng(0xFF00FF00, 3, 5), 1, kit::Size{3, 5}},
      {"jpeg", encodeJpegWithLibjpeg(32, 16, true, false), 1, kit::Size{32, 16}},
      {"svg at 2x", svg, 1, kit::Size{20, 12}},
      {"svg at 3x", svg, 3, kit::Size{30, 18}},
      {"png header only", huge, 1, kit::Size{100000, 70000}},
      {"png cut inside its header", shortPng, 1, std::nullopt},
      {"jpeg cut inside its header", shortJpeg, 1, std::nullopt},
      {"text", {'h', 'e', 'l', 'l', 'o'}, 1, std::nullopt},
  };
  for (auto& c : cases) {
    EXPECT_EQ(Image::pixelSizeOfData(c.bytes, c.scale), c.size) << c.name;
    if (auto image = Image::fromData(c.bytes, c.scale); image && c.size) {
      EXPECT_EQ((kit::Size{double(image->pixelWidth()), double(image->pixelHeight())}), *c.size)
          << c.name;
    }
  }
}

TEST(ImageTest, ContentsOfFileTakesTheScaleFromTheFileName) {
  TempDir dir;
  const std::string svgText =
      R"(<svg xmlns="http://www.w3.org/2000/svg" width="3" height="3"><rect width="3" height="3" fill="#00f"/></svg>)";
  const std::vector<uint8_t> svg(svgText.begin(), svgText.end());
  struct Case {
    const char* file;
    std::optional<std::vector<uint8_t>> bytes;  // nullopt: no such file
    double scale;
    kit::Size points;
  };
  const Case cases[] = {
      {"level@2x.png", solidPng(0xFFFF0000, 6, 6), 2, {3, 3}},
      {"level@3x.png", solidPng(0xFFFF0000, 6, 6), 3, {2, 2}},
      {"SHOUT@2X.PNG", solidPng(0xFFFF0000, 6, 6), 2, {3, 3}},
      {"plain.png", solidPng(0xFFFF0000, 6, 6), 1, {6, 6}},
      {"photo@2x.jpg", encodeJpegWithLibjpeg(8, 4, false, false), 2, {4, 2}},
      // Only the end of the name before its extension counts.
      {"inner@2x.part.png", solidPng(0xFFFF0000, 6, 6), 1, {6, 6}},
      {"noext@3x", solidPng(0xFFFF0000, 6, 6), 3, {2, 2}},
      {"icon.svg", svg, 2, {3, 3}},  // vectors are still rasterised at 2x at least
      {"icon@3x.svg", svg, 3, {3, 3}},
      {"missing@2x.png", std::nullopt, 0, {}},
      {"text@2x.png", std::vector<uint8_t>{'h', 'i'}, 0, {}},
  };
  for (const auto& c : cases) {
    const fs::path path = dir.path() / c.file;
    if (c.bytes) writeBytes(path, *c.bytes);
    auto image = Image::withContentsOfFile(path.string());
    if (c.scale == 0) {
      EXPECT_FALSE(image) << c.file;
      continue;
    }
    ASSERT_TRUE(image) << c.file;
    EXPECT_EQ(image->scale(), c.scale) << c.file;
    EXPECT_EQ(image->size(), c.points) << c.file;
  }
}

TEST(ImageTest, ContentsOfFileReadsTheFileAgainOnEveryCall) {
  TempDir dir;
  const fs::path path = dir.path() / "pic@2x.png";
  writeBytes(path, solidPng(0xFFFF0000));
  auto first = Image::withContentsOfFile(path.string());
  writeBytes(path, solidPng(0xFF00FF00));
  auto second = Image::withContentsOfFile(path.string());
  ASSERT_TRUE(first && second);
  EXPECT_NE(first, second);
  EXPECT_TRUE(colorNear(first->pixel(0, 0), Color::red()));
  EXPECT_TRUE(colorNear(second->pixel(0, 0), Color::green()));
}

class NamedImageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (auto& [name, saved] : saved_)
      if (const char* old = std::getenv(name)) saved = old;
    setenv("VRV_RESOURCES", dir_.path().c_str(), 1);
    setenv("VRV_RASTER_IMAGES", (dir_.path() / "raster").c_str(), 1);
    fs::create_directories(dir_.path() / "raster");
    Image::clearCache();
  }
  void TearDown() override {
    for (auto& [name, saved] : saved_) {
      if (saved)
        setenv(name, saved->c_str(), 1);
      else
        unsetenv(name);
    }
    Image::clearCache();
  }
  fs::path images() const { return dir_.path() / "images"; }

  TempDir dir_;
  std::pair<const char*, std::optional<std::string>> saved_[2] = {{"VRV_RESOURCES", {}},
                                                                  {"VRV_RASTER_IMAGES", {}}};
};

TEST_F(NamedImageTest, LooksUpScaledPngsThenPlainPngJpegAndSvg) {
  const std::string svg =
      R"(<svg xmlns="http://www.w3.org/2000/svg" width="3" height="3"><rect width="3" height="3" fill="#00f"/></svg>)";
  // Each step removes the file found before, so the next candidate in the order must win.
  writeBytes(images() / "icon@2x.png", solidPng(0xFFFF0000));
  writeBytes(images() / "icon@3x.png", solidPng(0xFF00FF00, 3, 3));
  writeBytes(images() / "icon.png", solidPng(0xFF0000FF, 1, 1));
  writeBytes(images() / "icon.jpg", encodeJpegWithLibjpeg(2, 2, false, true));
  writeBytes(images() / "icon.svg", std::vector<uint8_t>(svg.begin(), svg.end()));
  struct Step {
    const char* file;
    double scale;
    kit::Size size;
  } steps[] = {
      {"icon@2x.png", 2, {1, 1}}, {"icon@3x.png", 3, {1, 1}}, {"icon.png", 1, {1, 1}},
      {"icon.jpg", 1, {2, 2}},    {"icon.svg", 2, {3, 3}},
  };
  for (const auto& s : steps) {
    Image::clearCache();
    auto image = Image::named("icon");
    ASSERT_TRUE(image) << s.file;
    EXPECT_EQ(image->scale(), s.scale) << s.file;
    EXPECT_EQ(image->size(), s.size) << s.file;
    EXPECT_EQ(image->name(), "icon");
    fs::remove(images() / s.file);
  }
  Image::clearCache();
  EXPECT_FALSE(Image::named("icon"));
}

std::vector<uint8_t> squareSvg(const char* fill) {
  const std::string svg = std::string(R"(<svg xmlns="http://www.w3.org/2000/svg" width="4" )") +
                          R"(height="4"><rect width="4" height="4" fill=")" + fill + R"("/></svg>)";
  return {svg.begin(), svg.end()};
}

// An SVG image comes from its raster copy only while the copy was made from the same bytes
// and is whole; otherwise the SVG is drawn. The copy here has its last pixel turned red, so
// the corner tells where the image came from.
TEST_F(NamedImageTest, SvgImagesComeFromTheirRasterCopyWhileItMatches) {
  const fs::path copy = Image::rasterCopyPath("badge.svg");
  ASSERT_EQ(copy, dir_.path() / "raster" / "badge.svg.argb");
  struct Case {
    const char* what;
    std::function<void()> change;  // after the copy was made
    bool copyUsed;
  } cases[] = {
      {"matching copy", [] {}, true},
      {"SVG edited after the copy", [&] { writeBytes(images() / "badge.svg", squareSvg("#0000fe")); },
       false},
      {"copy cut short", [&] { fs::resize_file(copy, fs::file_size(copy) - 4); }, false},
      {"copy of another SVG",
       [&] { ASSERT_TRUE(Image::writeRasterCopy(squareSvg("#0f0"), copy.string())); }, false},
      {"no folder of copies", [] { setenv("VRV_RASTER_IMAGES", "", 1); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    setenv("VRV_RASTER_IMAGES", (dir_.path() / "raster").c_str(), 1);
    writeBytes(images() / "badge.svg", squareSvg("#00f"));
    ASSERT_TRUE(Image::writeRasterCopy(squareSvg("#00f"), copy.string()));
    {
      std::fstream file(copy, std::ios::binary | std::ios::in | std::ios::out);
      file.seekp(-4, std::ios::end);
      const uint32_t red = 0xFFFF0000;
      file.write(reinterpret_cast<const char*>(&red), 4);
    }
    c.change();
    Image::clearCache();
    auto image = Image::named("badge");
    ASSERT_TRUE(image);
    EXPECT_EQ(image->scale(), 2);
    EXPECT_EQ(image->size(), (kit::Size{4, 4}));
    EXPECT_TRUE(colorNear(image->pixel(0, 0), Color::blue()));
    EXPECT_TRUE(colorNear(image->pixel(7, 7), c.copyUsed ? Color::red() : Color::blue()));
  }
  EXPECT_FALSE(Image::writeRasterCopy(solidPng(0xFFFF0000), (dir_.path() / "raster" / "png").string()));
  EXPECT_FALSE(fs::exists(dir_.path() / "raster" / "png"));
}

TEST_F(NamedImageTest, CachesByNameAndAcceptsExtensions) {
  writeBytes(images() / "btn@2x.png", solidPng(0xFFFF0000));
  auto a = Image::named("btn");
  ASSERT_TRUE(a);
  EXPECT_EQ(Image::named("btn"), a);
  auto withExt = Image::named("btn.png");
  ASSERT_TRUE(withExt);
  EXPECT_EQ(withExt->scale(), 2);
  EXPECT_FALSE(Image::named("btn.jpg"));
  EXPECT_FALSE(Image::named(""));
}

// Image names can come from a server ("\u0000" once did: the path then ended at the images
// folder itself and reading the folder threw out of the lookup). A name that names no bundle
// file and a file that cannot be read give no image, never throw nor wait, and are logged
// once; plain names and names with a folder of the bundle still work.
TEST_F(NamedImageTest, HostileNamesAndUnreadableFilesGiveNoImageAndAreLoggedOnce) {
  writeBytes(images() / "ok@2x.png", solidPng(0xFFFF0000));
  writeBytes(images() / "sub" / "inner.png", solidPng(0xFF00FF00));
  fs::create_directories(images() / "folder@2x.png");  // a folder where a file should be
  ASSERT_EQ(::mkfifo((images() / "pipe.png").c_str(), 0600), 0);  // nothing to read
  writeBytes(images() / "closed.png", solidPng(0xFF0000FF));
  fs::permissions(images() / "closed.png", fs::perms::none);
  struct Case {
    std::string name;
    bool logged;
  } cases[] = {
      {std::string("\0", 1), true},        // the images folder itself
      {std::string("\0ok", 3), true},
      {std::string("ok\0", 3), true},      // not "ok"
      {std::string("o\0k.png", 7), true},
      {"/", true},
      {"..", true},
      {"../x", true},
      {"../images/ok", true},
      {"/etc/hostname", true},
      {"sub/../ok", true},
      {"ok/", true},
      {"", false},
      {"folder", true},
      {"pipe", true},
      {"missing", true},  // a plain name the bundle lacks
  };
  std::vector<std::string> lines;
  kit::setLogSink([&](kit::LogLevel, const std::string& line) { lines.push_back(line); });
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.name));
    for (int i = 0; i < 2; ++i) {
      std::shared_ptr<Image> image;
      EXPECT_NO_THROW(image = Image::named(c.name));
      EXPECT_FALSE(image);
    }
    EXPECT_EQ(lines.size(), c.logged ? 1u : 0u);
    lines.clear();
  }
  // Mode 000 keeps the file only from another user than root.
  std::shared_ptr<Image> closed;
  EXPECT_NO_THROW(closed = Image::named("closed"));
  EXPECT_EQ(closed != nullptr, ::geteuid() == 0);
  EXPECT_EQ(lines.size(), ::geteuid() == 0 ? 0u : 1u);
  kit::setLogSink(nullptr);
  EXPECT_FALSE(Image::fromFile(images().string()));
  EXPECT_FALSE(Image::withContentsOfFile((images() / "folder@2x.png").string()));
  EXPECT_TRUE(Image::named("ok"));
  EXPECT_TRUE(Image::named("sub/inner"));
}

// A name the bundle lacks is a warning naming it, once: asking again stays quiet until the
// cache is cleared. A name found says nothing.
TEST_F(NamedImageTest, AMissingImageIsWarnedOncePerName) {
  std::vector<std::pair<kit::LogLevel, std::string>> heard;
  const kit::LogLevel level = kit::logLevel();
  kit::setLogLevel(kit::LogLevel::Warn);
  const int listener = kit::addLogListener(
      [&](kit::LogLevel l, const std::string& line) { heard.emplace_back(l, line); });
  writeBytes(images() / "here@2x.png", solidPng(0xFFFF0000));
  EXPECT_TRUE(Image::named("here"));
  EXPECT_FALSE(Image::named("gone_shade"));
  EXPECT_FALSE(Image::named("gone_shade"));
  EXPECT_FALSE(Image::named("other.png"));
  Image::clearCache();
  EXPECT_FALSE(Image::named("gone_shade"));
  kit::removeLogListener(listener);
  kit::setLogLevel(level);

  std::vector<std::string> names;
  for (const auto& [l, line] : heard) {
    if (line.find(Image::kMissingImageMessage) == std::string::npos) continue;
    EXPECT_EQ(l, kit::LogLevel::Warn) << line;
    names.push_back(line.substr(line.find('"')));
  }
  ASSERT_EQ(names.size(), 3u);
  EXPECT_EQ(names[0].rfind("\"gone_shade\"", 0), 0u) << names[0];
  EXPECT_EQ(names[1].rfind("\"other.png\"", 0), 0u) << names[1];
  EXPECT_EQ(names[2].rfind("\"gone_shade\"", 0), 0u) << names[2];
}

// A name of a megabyte, as a server may send one, fails as too long for a file name: what is
// logged of it stays within a few kilobytes, the system's error text with the path included.
TEST_F(NamedImageTest, AMegabyteNameLogsAFewKilobytes) {
  size_t bytes = 0, lines = 0;
  kit::setLogSink([&](kit::LogLevel, const std::string& line) {
    bytes += line.size();
    ++lines;
  });
  EXPECT_FALSE(Image::named(std::string(1 << 20, 'n')));
  kit::setLogSink(nullptr);
  EXPECT_GT(lines, 0u);
  EXPECT_LE(bytes, lines * (kit::kMaxLogLineBytes + 64));
}

TEST_F(NamedImageTest, DecodesFromSeveralThreadsIntoOneCachedImage) {
  writeBytes(images() / "shared@2x.png", solidPng(0xFF00FF00, 64, 64));
  std::vector<std::shared_ptr<Image>> got(6);
  std::vector<std::thread> threads;
  for (size_t i = 0; i < got.size(); ++i)
    threads.emplace_back([&, i] { got[i] = Image::named("shared"); });
  for (auto& t : threads) t.join();
  for (auto& g : got) {
    ASSERT_TRUE(g);
    EXPECT_EQ(g, Image::named("shared"));
  }
}

TEST(ImageTest, CapInsetsAndVariantsShareThePixels) {
  auto image = quadrants(20, 10, 2);  // 10 × 5 points
  auto s = image->stretchable(4, 2);
  EXPECT_EQ(s->capInsets(), (kit::EdgeInsets{2, 4, 2, 5}));
  EXPECT_EQ(s->resizingMode(), kit::ImageResizingMode::Stretch);
  EXPECT_EQ(image->stretchable(0, 0)->capInsets(), kit::EdgeInsets{});
  EXPECT_EQ(s->surface(), image->surface());
  auto t = image->withRenderingMode(kit::ImageRenderingMode::AlwaysTemplate);
  EXPECT_EQ(t->renderingMode(), kit::ImageRenderingMode::AlwaysTemplate);
  EXPECT_EQ(image->renderingMode(), kit::ImageRenderingMode::Automatic);
}

TEST(ImageTest, CroppedAndScaledMakeNewBitmaps) {
  auto image = quadrants(20, 10, 2);
  auto crop = image->cropped({10, 0, 20, 5});  // clamped to the image
  ASSERT_TRUE(crop);
  EXPECT_EQ(crop->pixelWidth(), 10);
  EXPECT_EQ(crop->pixelHeight(), 5);
  EXPECT_EQ(crop->scale(), 2);
  EXPECT_TRUE(colorNear(crop->pixel(0, 0), Color(0, 1, 0, 128 / 255.0), 0.01));
  EXPECT_FALSE(image->cropped({30, 30, 5, 5}));

  auto scaled = image->scaledTo({20, 10});
  ASSERT_TRUE(scaled);
  EXPECT_EQ(scaled->pixelWidth(), 40);
  EXPECT_EQ(scaled->pixelHeight(), 20);
  EXPECT_TRUE(colorNear(scaled->pixel(5, 5), Color::red()));
  EXPECT_TRUE(colorNear(scaled->pixel(5, 15), Color::blue()));

  auto filled = Image::filled({3, 2}, Color::rgb(255, 128, 0));
  EXPECT_EQ(filled->pixelWidth(), 6);
  EXPECT_TRUE(colorNear(filled->pixel(5, 3), Color::rgb(255, 128, 0)));
}

// A photo scaled down to a box: JPEGs through libjpeg's reduced decoding, PNGs row by row;
// the aspect and the picture's orientation kept, never enlarged.
TEST(ImageTest, ScaledDownDecodingCoversOrFitsTheBoxWithTheAspectKept) {
  struct Case {
    const char* name;
    int w, h;
    bool png;
    double boxW, boxH;
    kit::DownscaleMode mode;
    int outW, outH;
  } cases[] = {
      {"12 MP JPEG to a thumbnail", 4000, 3000, false, 184, 184, kit::DownscaleMode::AspectFill, 245, 184},
      {"12 MP JPEG to the screen", 4000, 3000, false, 750, 1334, kit::DownscaleMode::AspectFit, 750, 563},
      {"portrait JPEG, odd size", 1001, 1999, false, 100, 100, kit::DownscaleMode::AspectFill, 100, 200},
      {"PNG", 640, 480, true, 64, 64, kit::DownscaleMode::AspectFit, 64, 48},
      {"smaller than the box", 300, 200, false, 750, 750, kit::DownscaleMode::AspectFill, 300, 200},
      {"an infinite box", 300, 200, true, INFINITY, INFINITY, kit::DownscaleMode::AspectFit, 300, 200},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto source = quadrantPhoto(c.w, c.h);
    auto bytes = c.png ? source->pngData() : source->jpegData(0.95);
    auto image = Image::fromDataScaledDown(bytes, {c.boxW, c.boxH}, c.mode);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->scale(), 1);
    EXPECT_EQ(image->pixelWidth(), c.outW);
    EXPECT_EQ(image->pixelHeight(), c.outH);
    const int qx = c.outW / 4, qy = c.outH / 4;
    EXPECT_TRUE(colorNear(image->pixel(qx, qy), Color::red(), 0.06));
    EXPECT_TRUE(colorNear(image->pixel(3 * qx, qy), Color::green(), 0.06));
    EXPECT_TRUE(colorNear(image->pixel(qx, 3 * qy), Color::blue(), 0.06));
    EXPECT_TRUE(colorNear(image->pixel(3 * qx, 3 * qy), Color::whiteColor(), 0.06));
  }
  EXPECT_FALSE(Image::fromDataScaledDown({1, 2, 3}, {10, 10}, kit::DownscaleMode::AspectFit));
  EXPECT_FALSE(Image::decodeRasterFile("/nonexistent/photo.jpg", {10, 10},
                                       kit::DownscaleMode::AspectFit, {1u << 20, 1e6, 1u << 20})
                   .image);
}

// A document is drawn at the reduced size itself, not whole and then reduced: one that states
// more points than any picture may have pixels still comes out at its box, quadrants in place.
TEST(ImageTest, ScaledDownSvgsAreDrawnAtTheirReducedSize) {
  struct Case {
    const char* name;
    int w, h;  // points the document states
    double boxW, boxH;  // pixels
    kit::DownscaleMode mode;
    int outW, outH;
  };
  const Case cases[] = {
      {"square, filled", 8000, 8000, 200, 200, kit::DownscaleMode::AspectFill, 200, 200},
      {"wide, fitted", 12000, 3000, 200, 200, kit::DownscaleMode::AspectFit, 200, 50},
      {"tall, filled", 3000, 12000, 200, 200, kit::DownscaleMode::AspectFill, 200, 800},
      {"small, kept at two pixels a point", 40, 30, 750, 750, kit::DownscaleMode::AspectFit, 80, 60},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string w = std::to_string(c.w), h = std::to_string(c.h);
    const std::string hw = std::to_string(c.w / 2), hh = std::to_string(c.h / 2);
    const std::string svg =
        "<svg xmlns='http://www.w3.org/2000/svg' width='" + w + "' height='" + h + "'>"
        "<rect width='" + hw + "' height='" + hh + "' fill='#f00'/>"
        "<rect x='" + hw + "' width='" + hw + "' height='" + hh + "' fill='#0f0'/>"
        "<rect y='" + hh + "' width='" + hw + "' height='" + hh + "' fill='#00f'/>"
        "<rect x='" + hw + "' y='" + hh + "' width='" + hw + "' height='" + hh + "' fill='#fff'/>"
        "</svg>";
    auto image = Image::fromDataScaledDown(std::vector<uint8_t>(svg.begin(), svg.end()),
                                           {c.boxW, c.boxH}, c.mode);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->scale(), 1);
    EXPECT_EQ(image->pixelWidth(), c.outW);
    EXPECT_EQ(image->pixelHeight(), c.outH);
    const int qx = image->pixelWidth() / 4, qy = image->pixelHeight() / 4;
    EXPECT_TRUE(colorNear(image->pixel(qx, qy), Color::red(), 0.06));
    EXPECT_TRUE(colorNear(image->pixel(3 * qx, qy), Color::green(), 0.06));
    EXPECT_TRUE(colorNear(image->pixel(qx, 3 * qy), Color::blue(), 0.06));
    EXPECT_TRUE(colorNear(image->pixel(3 * qx, 3 * qy), Color::whiteColor(), 0.06));
  }
}

// A photo with an EXIF thumbnail comes from that thumbnail when it shows the whole picture and
// covers the box; otherwise (too small, another aspect, damaged) from the photo itself. The
// photo here is blue, its thumbnails green: the colour tells which was used. From bytes and
// from a file larger than the head that is read first.
TEST(ImageTest, ScaledDownPhotosComeFromTheirExifThumbnailWhenItWillDo) {
  using kit::testing::withExif;
  const auto main = solidPhoto(1600, 1200, 0xFF0000FF)->jpegData(0.9);
  const auto wide = solidPhoto(1500, 1000, 0xFF0000FF)->jpegData(0.9);
  auto green = [](int w, int h) { return solidPhoto(w, h, 0xFF00FF00)->jpegData(0.9); };
  auto cut = green(320, 240);
  cut.resize(cut.size() / 2);
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    double box;
    bool fromThumbnail;
    int outW, outH;
  } cases[] = {
      {"a 320 x 240 thumbnail for a 184-pixel cell",
       withExif(main, {1, green(320, 240), false, {}}), 184, true, 245, 184},
      {"a camera's 160 x 120 thumbnail is too small for it",
       withExif(main, {1, green(160, 120), false, {}}), 184, false, 245, 184},
      {"but will do for a 120-pixel cell", withExif(main, {1, green(160, 120), false, {}}), 120,
       true, 160, 120},
      {"a 4:3 thumbnail of a 3:2 photo (black bars)",
       withExif(wide, {1, green(160, 120), false, {}}), 100, false, 150, 100},
      {"a thumbnail cut short", withExif(main, {1, cut, false, {}}), 184, false, 245, 184},
      {"a thumbnail whose length lies", withExif(main, {1, green(320, 240), false, 900000u}), 184,
       false, 245, 184},
      {"a thumbnail too small for the screen", withExif(main, {1, green(320, 240), false, {}}), 750,
       false, 1000, 750},
  };
  kit::testing::TempDir dir("vrv-exif-thumbnail");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The file: the photo, then 200 KB after its end, which decoders never look at.
    auto padded = c.bytes;
    padded.resize(padded.size() + 200 * 1024, 0);
    const std::string path = dir.path() + "/photo.jpg";
    ASSERT_TRUE(kit::FileManager::writeFileAtomically(path, padded));
    for (int fromFile = 0; fromFile < 2; ++fromFile) {
      SCOPED_TRACE(fromFile ? "from the file" : "from the bytes");
      auto image =
          fromFile
              ? Image::decodeRasterFile(path, {c.box, c.box}, kit::DownscaleMode::AspectFill,
                                        {1u << 20, 4e6, 16u << 20})
                    .image
              : Image::fromDataScaledDown(c.bytes, {c.box, c.box}, kit::DownscaleMode::AspectFill);
      ASSERT_TRUE(image);
      EXPECT_EQ(image->pixelWidth(), c.outW);
      EXPECT_EQ(image->pixelHeight(), c.outH);
      EXPECT_TRUE(colorNear(image->pixel(c.outW / 2, c.outH / 2),
                            c.fromThumbnail ? Color::green() : Color::blue(), 0.06));
    }
  }
}

// A photo is turned the way its EXIF orientation says, whether it comes from its thumbnail or
// from its own pixels; the box is for the turned picture.
TEST(ImageTest, ScaledDownPhotosAreTurnedByTheirExifOrientation) {
  using kit::testing::withExif;
  const Color r = Color::red(), g = Color::green(), b = Color::blue(), w = Color::whiteColor();
  // The colours shown at the top left, top right, bottom left and bottom right.
  const Color shown[9][4] = {{},           {r, g, b, w}, {g, r, w, b}, {w, b, g, r}, {b, w, r, g},
                             {r, b, g, w}, {b, r, w, g}, {w, g, b, r}, {g, w, r, b}};
  const auto quadrants = quadrantPhoto(400, 300)->jpegData(0.95);
  // A black photo whose thumbnail holds the quadrants: they show only through the thumbnail.
  const auto black = solidPhoto(1600, 1200, 0xFF000000)->jpegData(0.9);
  const auto thumbnail = quadrantPhoto(320, 240)->jpegData(0.95);
  for (int orientation = 1; orientation <= 8; ++orientation) {
    for (const bool fromThumbnail : {false, true}) {
      SCOPED_TRACE(std::to_string(orientation) + (fromThumbnail ? " from the thumbnail" : ""));
      const auto bytes = fromThumbnail ? withExif(black, {orientation, thumbnail, false, {}})
                                       : withExif(quadrants, {orientation, {}, true, {}});
      auto image = Image::fromDataScaledDown(bytes, {100, 100}, kit::DownscaleMode::AspectFit);
      ASSERT_TRUE(image);
      const bool turned = orientation >= 5;
      EXPECT_EQ(image->pixelWidth(), turned ? 75 : 100);
      EXPECT_EQ(image->pixelHeight(), turned ? 100 : 75);
      const int qx = image->pixelWidth() / 4, qy = image->pixelHeight() / 4;
      EXPECT_TRUE(colorNear(image->pixel(qx, qy), shown[orientation][0], 0.08));
      EXPECT_TRUE(colorNear(image->pixel(3 * qx, qy), shown[orientation][1], 0.08));
      EXPECT_TRUE(colorNear(image->pixel(qx, 3 * qy), shown[orientation][2], 0.08));
      EXPECT_TRUE(colorNear(image->pixel(3 * qx, 3 * qy), shown[orientation][3], 0.08));
    }
  }
}

// A PNG is reduced as it is read, a row at a time, whatever its kind (a palette with its
// transparency, 8-bit RGB, 16-bit grey with alpha, interlaced), into premultiplied pixels of its
// colour. A strip wider than any raster can be (Cairo's limit is 32767) is reduced too.
TEST(ImageTest, ScaledDownPngsAreReducedAsTheyAreRead) {
  using kit::testing::PngKind;
  const auto fill = kit::DownscaleMode::AspectFill, fit = kit::DownscaleMode::AspectFit;
  struct Case {
    const char* name;
    uint32_t w, h;
    PngKind kind;
    uint8_t r, g, b, a;
    bool interlaced;
    double box;
    kit::DownscaleMode mode;
    int outW, outH;
  } cases[] = {
      {"a 4096-pixel square poster for a 300-pixel cell", 4096, 4096, PngKind::Palette1, 255, 128,
       0, 255, false, 300, fill, 300, 300},
      {"a half transparent palette", 1000, 500, PngKind::Palette1, 0, 0, 255, 128, false, 100, fill,
       200, 100},
      {"8-bit RGB of odd sizes", 1001, 777, PngKind::Rgb8, 20, 200, 90, 255, false, 100, fit, 100,
       78},
      {"16-bit grey with alpha", 640, 480, PngKind::GreyAlpha16, 200, 200, 200, 64, false, 64, fit,
       64, 48},
      {"interlaced", 640, 480, PngKind::Rgb8, 20, 200, 90, 255, true, 64, fit, 64, 48},
      {"an interlaced 4096-pixel square poster", 4096, 4096, PngKind::GreyAlpha16, 200, 200, 200,
       64, true, 300, fill, 300, 300},
      {"a strip of 40000 x 100", 40000, 100, PngKind::Palette1, 255, 128, 0, 255, false, 750, fit,
       750, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto bytes = kit::testing::solidPng(c.w, c.h, c.kind, c.r, c.g, c.b, c.a, c.interlaced);
    ASSERT_FALSE(bytes.empty());
    auto image = Image::fromDataScaledDown(bytes, {c.box, c.box}, c.mode);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->scale(), 1);
    EXPECT_EQ(image->pixelWidth(), c.outW);
    EXPECT_EQ(image->pixelHeight(), c.outH);
    const Color color(c.r / 255.0, c.g / 255.0, c.b / 255.0, c.a / 255.0);
    const std::pair<int, int> points[] = {
        {0, 0}, {c.outW / 2, c.outH / 2}, {c.outW - 1, c.outH - 1}};
    for (auto [x, y] : points)
      EXPECT_TRUE(colorNear(image->pixel(x, y), color, 0.02)) << x << "," << y;
  }
  // The pixels land where they belong, from every pass of an interlaced one too, whether reduced
  // as read or (for a large target) decoded whole first.
  for (const bool interlaced : {false, true})
    for (const double box : {50.0, 300.0}) {
      SCOPED_TRACE(std::string(interlaced ? "interlaced" : "plain") + " to " + std::to_string(box));
      const auto bytes = kit::testing::quadrantPng(333, 333, interlaced);
      auto image = Image::fromDataScaledDown(bytes, {box, box}, fit);
      ASSERT_TRUE(image);
      ASSERT_EQ(image->pixelWidth(), int(box));
      const int q = int(box) / 4;
      EXPECT_TRUE(colorNear(image->pixel(q, q), Color::red(), 0.02));
      EXPECT_TRUE(colorNear(image->pixel(3 * q, q), Color::green(), 0.02));
      EXPECT_TRUE(colorNear(image->pixel(q, 3 * q), Color::blue(), 0.02));
      EXPECT_TRUE(colorNear(image->pixel(3 * q, 3 * q), Color::whiteColor(), 0.02));
    }
  // Cut short in its rows: no picture, as when decoded whole.
  auto cut = kit::testing::solidPng(1000, 1000, PngKind::Rgb8, 1, 2, 3);
  ASSERT_GT(cut.size(), 100u);
  cut.resize(cut.size() - 40);
  EXPECT_FALSE(Image::fromDataScaledDown(cut, {100, 100}, fit));
}

// Files that state more pixels than any photo, with a few bytes of data, are refused before
// anything that size is made (a worker would otherwise decode grey for seconds).
TEST(ImageTest, ScaledDownDecodingRefusesHugeStatedSizes) {
  auto jpeg = solidPhoto(64, 48, 0xFF808080)->jpegData(0.9);
  auto head = kit::readJpegHead(jpeg.data(), jpeg.size());
  ASSERT_TRUE(head);
  // The frame header's height and width follow its length and precision.
  for (size_t i = 0; i + 8 < jpeg.size(); ++i)
    if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xC0) {
      jpeg[i + 5] = 0xFF, jpeg[i + 6] = 0xDC;  // 65500
      jpeg[i + 7] = 0xFF, jpeg[i + 8] = 0xDC;
      break;
    }
  head = kit::readJpegHead(jpeg.data(), jpeg.size());
  ASSERT_TRUE(head);
  ASSERT_EQ(head->width, 65500);
  EXPECT_FALSE(Image::fromDataScaledDown(jpeg, {184, 184}, kit::DownscaleMode::AspectFill));
  EXPECT_FALSE(Image::fromDataScaledDown(jpeg, {750, 750}, kit::DownscaleMode::AspectFill));
}

}  // namespace
