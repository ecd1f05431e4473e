// What an SVG document may make the renderer decode or allocate: pictures it embeds or names
// (in any of the ways SVG and CSS have) are not drawn, and the surfaces the drawing needs are
// held to the limit of any picture.

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "RenderTestSupport.h"
#include "kit/crypto/Base64.h"
#include "kit/render/Image.h"
#include "kit/testing/TempDir.h"

namespace {

using kit::Color;
using kit::Image;
using kit::rendertest::colorNear;
using kit::rendertest::makeImage;

std::string base64(const std::vector<uint8_t>& bytes) {
  return kit::crypto::base64Encode(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

std::string base64(const std::string& text) {
  return kit::crypto::base64Encode(text);
}

uint32_t crc32(const uint8_t* data, size_t size) {
  uint32_t crc = 0xFFFFFFFFu;
  for (size_t i = 0; i < size; ++i) {
    crc ^= data[i];
    for (int k = 0; k < 8; ++k) crc = crc & 1 ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
  }
  return ~crc;
}

// A red PNG of 2 × 2 pixels whose header states `side` × `side` (its own size when 0): a few
// hundred bytes that a decoder sizes its picture by before it reads the data.
std::vector<uint8_t> redPng(uint32_t side = 0) {
  std::vector<uint8_t> png = makeImage(2, 2, 1, [](int, int) { return 0xFFFF0000u; })->pngData();
  if (side == 0) return png;
  // The signature (8 bytes), then IHDR: length (4), type (4), width and height (big-endian).
  for (int i = 0; i < 4; ++i) png[16 + i] = png[20 + i] = uint8_t(side >> (24 - 8 * i));
  const uint32_t crc = crc32(png.data() + 12, 4 + 13);
  for (int i = 0; i < 4; ++i) png[29 + i] = uint8_t(crc >> (24 - 8 * i));
  return png;
}

std::vector<uint8_t> redJpeg() {
  return makeImage(16, 16, 1, [](int, int) { return 0xFFFF0000u; })->jpegData(0.9);
}

const char* kSvgOpen =
    R"x(<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" )x"
    R"x(xmlns:xi="http://www.w3.org/2001/XInclude" width="8" height="8">)x"
    R"x(<rect width="8" height="8" fill="#00f"/>)x";

// A document of 8 × 8 points on blue in which `picture` (a PNG) would cover everything, each in
// one of the ways SVG and CSS have to draw a picture, or a document that is not this one.
struct Variant {
  const char* name;
  std::function<std::string(const std::vector<uint8_t>& png)> svg;
};

std::vector<Variant> variants() {
  auto pngUrl = [](const std::vector<uint8_t>& png) {
    return "data:image/png;base64," + base64(png);
  };
  auto inner = [](const std::string& body) {
    return R"x(<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" )x"
           R"x(width="8" height="8">)x" + body + "</svg>";
  };
  auto image = [=](const std::vector<uint8_t>& png) {
    return R"x(<image width="8" height="8" preserveAspectRatio="none" href=")x" + pngUrl(png) + R"x("/>)x";
  };
  return {
      {"image href", [=](auto& png) { return kSvgOpen + image(png) + "</svg>"; }},
      {"image xlink:href",
       [=](auto& png) {
         return std::string(kSvgOpen) + R"x(<image width="8" height="8" preserveAspectRatio="none" xlink:href=")x" +
                pngUrl(png) + R"x("/></svg>)x";
       }},
      {"image href with spaces, upper-case scheme",
       [=](auto& png) {
         return std::string(kSvgOpen) + R"x(<image width="8" height="8" preserveAspectRatio="none" href="  DATA:image/png;base64,)x" +
                base64(png) + R"x("/></svg>)x";
       }},
      {"image of a JPEG",
       [=](auto&) {
         return std::string(kSvgOpen) + R"x(<image width="8" height="8" preserveAspectRatio="none" href="data:image/jpeg;base64,)x" +
                base64(redJpeg()) + R"x("/></svg>)x";
       }},
      {"image of an SVG that holds the picture",
       [=](auto& png) {
         return std::string(kSvgOpen) + R"x(<image width="8" height="8" href="data:image/svg+xml;base64,)x" +
                base64(inner(image(png))) + R"x("/></svg>)x";
       }},
      {"image under another prefix of the SVG namespace",
       [=](auto& png) {
         return std::string(kSvgOpen) + R"x(<s:image xmlns:s="http://www.w3.org/2000/svg" width="8" height="8" preserveAspectRatio="none" href=")x" +
                pngUrl(png) + R"x("/></svg>)x";
       }},
      {"image address in an entity",
       [=](auto& png) {
         return R"x(<!DOCTYPE svg [<!ENTITY picture ")x" + pngUrl(png) + R"x(">]>)x" + kSvgOpen +
                R"x(<image width="8" height="8" preserveAspectRatio="none" href="&picture;"/></svg>)x";
       }},
      {"feImage",
       [=](auto& png) {
         return std::string(kSvgOpen) + R"x(<filter id="f" x="0" y="0" width="1" height="1"><feImage preserveAspectRatio="none" href=")x" +
                pngUrl(png) + R"x("/></filter><rect width="8" height="8" filter="url(#f)"/></svg>)x";
       }},
      {"use of an element of another document",
       [=](auto& png) {
         return std::string(kSvgOpen) + R"x(<use href="data:image/svg+xml;base64,)x" +
                base64(inner(R"x(<g id="p">)x" + image(png) + "</g>")) + R"x(#p"/></svg>)x";
       }},
      {"fill from a pattern of another document, in a style attribute",
       [=](auto& png) {
         return std::string(kSvgOpen) + R"x(<rect width="8" height="8" style="fill: url( 'data:image/svg+xml;base64,)x" +
                base64(inner(R"x(<pattern id="p" width="8" height="8" patternUnits="userSpaceOnUse">)x" +
                             image(png) + "</pattern>")) +
                R"x(#p')"/></svg>)x";
       }},
      {"fill from another document, the function name escaped",
       [=](auto& png) {
         return std::string(kSvgOpen) + R"x(<rect width="8" height="8" style="fill: u\72 l(data:image/svg+xml;base64,)x" +
                base64(inner(R"x(<pattern id="p" width="8" height="8" patternUnits="userSpaceOnUse">)x" +
                             image(png) + "</pattern>")) +
                R"x(#p)"/></svg>)x";
       }},
      {"style sheet imported from a data: address",
       [=](auto&) {
         return std::string(kSvgOpen) + R"x(<style>@import url("data:text/css;base64,)x" +
                base64(std::string("rect { fill: #f00 !important }")) + R"x(");</style></svg>)x";
       }},
      {"style sheet of a processing instruction",
       [=](auto&) {
         return R"x(<?xml-stylesheet type="text/css" href="data:text/css;base64,)x" +
                base64(std::string("rect { fill: #f00 !important }")) + R"x("?>)x" + kSvgOpen + "</svg>";
       }},
      {"XInclude of another document",
       [=](auto&) {
         return std::string(kSvgOpen) + R"x(<xi:include parse="xml" href="data:text/xml;base64,)x" +
                base64(std::string(R"x(<rect xmlns="http://www.w3.org/2000/svg" width="8" height="8" fill="#f00"/>)x")) +
                R"x("/></svg>)x";
       }},
      {"a pattern that draws the picture",
       [=](auto& png) {
         return std::string(kSvgOpen) +
                R"x(<pattern id="p" width="8" height="8" patternUnits="userSpaceOnUse">)x" +
                image(png) + R"x(</pattern><rect width="8" height="8" fill="url(#p)"/></svg>)x";
       }},
  };
}

std::vector<uint8_t> bytesOf(const std::string& text) {
  return {text.begin(), text.end()};
}

// In no way of drawing a picture does the red picture show: refused pictures (and style that
// names them) are not drawn, the rest of the document is.
TEST(SvgPicturesTest, PicturesTheDocumentEmbedsOrNamesAreNotDrawn) {
  const std::vector<uint8_t> png = redPng();
  ASSERT_TRUE(Image::fromData(png));  // the picture itself decodes
  for (const Variant& variant : variants()) {
    SCOPED_TRACE(variant.name);
    const std::vector<uint8_t> svg = bytesOf(variant.svg(png));
    const auto image = Image::fromData(svg);
    ASSERT_TRUE(image);
    ASSERT_EQ(image->pixelWidth(), 16);
    for (int y = 1; y < 16; y += 4)
      for (int x = 1; x < 16; x += 4) ASSERT_FALSE(colorNear(image->pixel(x, y), Color::red(), 0.2)) << x << "," << y;
    EXPECT_EQ(Image::pixelSizeOfData(svg), (kit::Size{16, 16}));
  }
}

// What a document states about references within itself stays: gradients, uses of its own
// elements, filters and style sheets with their url(#...).
TEST(SvgPicturesTest, ReferencesWithinTheDocumentStay) {
  const std::string svg =
      R"x(<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" width="8" height="4">)x"
      R"x(<style>.b { fill: url( "#blue" ) }</style>)x"
      R"x(<defs><linearGradient id="green"><stop offset="0" stop-color="#0f0"/><stop offset="1" stop-color="#0f0"/></linearGradient>)x"
      R"x(<linearGradient id="blue" xlink:href="#green"><stop offset="0" stop-color="#00f"/><stop offset="1" stop-color="#00f"/></linearGradient>)x"
      R"x(<rect id="left" width="4" height="4" fill="url(#green)"/></defs>)x"
      R"x(<use xlink:href="#left"/><rect class="b" x="4" width="4" height="4"/></svg>)x";
  const auto image = Image::fromData(bytesOf(svg));
  ASSERT_TRUE(image);
  EXPECT_TRUE(colorNear(image->pixel(2, 4), Color::green()));
  EXPECT_TRUE(colorNear(image->pixel(13, 4), Color::blue()));
}

constexpr const char* kHugeChildVariable = "VRV_SVG_HUGE_CHILD";

// Documents that would make the renderer allocate far more than any picture may take: each is
// refused or drawn without it, at once.
std::vector<std::pair<std::string, std::string>> hugeDocuments() {
  std::vector<std::pair<std::string, std::string>> out;
  const std::vector<uint8_t> huge = redPng(65535);
  for (const Variant& variant : variants()) out.emplace_back(variant.name, variant.svg(huge));
  const std::string open = R"x(<svg xmlns="http://www.w3.org/2000/svg" width="100" height="100">)x";
  // A pattern's tile is a surface of its own at its size on screen.
  out.emplace_back("pattern tile of 12000 points",
                   open + R"x(<pattern id="p" width="12000" height="12000" patternUnits="userSpaceOnUse">)x"
                          R"x(<rect width="12000" height="12000" fill="red"/></pattern>)x"
                          R"x(<rect width="100" height="100" fill="url(#p)"/></svg>)x");
  out.emplace_back("pattern tile scaled 8000 times",
                   open + R"x(<pattern id="p" width="1" height="1" patternUnits="userSpaceOnUse" patternTransform="scale(8000)">)x"
                          R"x(<rect width="1" height="1" fill="red"/></pattern>)x"
                          R"x(<rect width="100" height="100" fill="url(#p)"/></svg>)x");
  // Each group with opacity is a surface of the whole picture, nested.
  std::string nested = R"x(<svg xmlns="http://www.w3.org/2000/svg" width="1000" height="1000">)x";
  for (int i = 0; i < 120; ++i) nested += R"x(<g opacity="0.9"><rect width="1000" height="1000" fill="red"/>)x";
  for (int i = 0; i < 120; ++i) nested += "</g>";
  out.emplace_back("120 groups with opacity nested", nested + "</svg>");
  // The same through references: each use draws the next group inside it.
  std::string chained = R"x(<svg xmlns="http://www.w3.org/2000/svg" width="1000" height="1000"><defs>)x";
  for (int i = 0; i < 120; ++i)
    chained += "<g id=\"g" + std::to_string(i) + "\" opacity=\"0.9\"><rect width=\"1000\" height=\"1000\"/>" +
               (i + 1 < 120 ? "<use href=\"#g" + std::to_string(i + 1) + "\"/>" : std::string()) + "</g>";
  out.emplace_back("120 groups with opacity chained by use", chained + R"x(</defs><use href="#g0"/></svg>)x");
  out.emplace_back("a filter of 200 primitives",
                   R"x(<svg xmlns="http://www.w3.org/2000/svg" width="1000" height="1000"><filter id="f">)x" +
                       [] {
                         std::string s;
                         for (int i = 0; i < 200; ++i) s += "<feFlood flood-color=\"red\" result=\"r" + std::to_string(i) + "\"/>";
                         return s;
                       }() +
                       R"x(</filter><rect width="1000" height="1000" filter="url(#f)"/></svg>)x");
  out.emplace_back("declared size of 1e12 points",
                   R"x(<svg xmlns="http://www.w3.org/2000/svg" width="1e12" height="1e12"/>)x");
  out.emplace_back("view box of 1e12 points",
                   R"x(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 1e12 1e12"/>)x");
  return out;
}

// Run by HugeDocumentsAllocateNothingHuge in a process of its own, under a bound on memory (the
// address sanitizer's largest allocation and resident size, else the address space): every
// document decodes without a large allocation, or the process ends there.
TEST(SvgPicturesTest, DISABLED_ChildDecodesHugeDocuments) {
  ASSERT_TRUE(std::getenv(kHugeChildVariable));
#if !VRV_UNDER_ADDRESS_SANITIZER
  const rlimit limit{size_t(3) << 30, size_t(3) << 30};
  ASSERT_EQ(::setrlimit(RLIMIT_AS, &limit), 0);
#endif
  for (const auto& [name, svg] : hugeDocuments()) {
    std::fprintf(stderr, "decoding: %s\n", name.c_str());
    const auto image = Image::fromData(bytesOf(svg));
    if (image) {
      EXPECT_LE(size_t(image->pixelWidth()) * size_t(image->pixelHeight()), size_t(64) << 20) << name;
      EXPECT_FALSE(colorNear(image->pixel(1, 1), Color::red())) << name;
    }
    Image::pixelSizeOfData(bytesOf(svg));
  }
}

TEST(SvgPicturesTest, HugeDocumentsAllocateNothingHuge) {
  kit::testing::TempDir dir;
  char self[4096] = {};
  ASSERT_GT(::readlink("/proc/self/exe", self, sizeof self - 1), 0);
  const std::string command =
      std::string(kHugeChildVariable) +
      "=1 ASAN_OPTIONS=max_allocation_size_mb=512:hard_rss_limit_mb=800:detect_leaks=0 '" + self +
      "' --gtest_also_run_disabled_tests --gtest_filter=SvgPicturesTest.DISABLED_ChildDecodesHugeDocuments >'" +
      (dir / "child.log") + "' 2>&1";
  const int status = std::system(command.c_str());
  std::stringstream childLog;
  childLog << std::ifstream(dir / "child.log").rdbuf();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << childLog.str();
}

}  // namespace
