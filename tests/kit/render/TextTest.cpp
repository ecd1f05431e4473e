/*
 * Checks fonts, text layout and attributed strings by what they report and by the pixels they
 * draw. Most layout tests build options with one shared helper, lay a string out, and compare
 * size, line count and caret positions with those of a second, simpler layout, so that few
 * expected numbers depend on the exact font. Where ink matters, the layout is drawn into a bitmap
 * context, turned into an image and read pixel by pixel. Offsets and ranges are in UTF-16 units
 * throughout, and the ranges are written as start and length. The tests share only constant text
 * and helpers, so they can run in any order.
 */
#include "kit/render/Text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "RenderTestSupport.h"
#include "kit/core/Text.h"
#include "kit/render/GraphicsContext.h"
#include "kit/render/Image.h"

namespace {

using kit::AttributedString;
using kit::Color;
using kit::Font;
using kit::FontWeight;
using kit::Image;
using kit::LineBreakMode;
using kit::Size;
using kit::TextAttributes;
using kit::TextLayout;
using kit::TextLayoutOptions;

// Holds no line break, so a layout without a width limit gives one line, and mixes Latin words
// with Chinese, so wrapping and font fallback are both exercised. The tests rely on it being far
// wider than 120 points at size 14.
const std::string kLong =
    "The quick brown fox jumps over the lazy dog while 精选推荐 videos keep playing";

// Zero means no limit, for the width as for the number of lines. Callers that need a height limit,
// an alignment or string drawing set those on the returned value.
TextLayoutOptions options(double width, int lines = 0,
                          LineBreakMode mode = LineBreakMode::WordWrap) {
  TextLayoutOptions o;
  o.maxWidth = width;
  o.numberOfLines = lines;
  o.lineBreakMode = mode;
  o.font = Font::systemFont(14);
  return o;
}

// The part after the hyphen chooses weight or slant. A known family with an unknown suffix is
// refused as a whole, as "HelveticaNeue-Sparkly" shows, rather than falling back to the regular
// face.
TEST(FontTest, PlatformNamesMapToInstalledFamiliesWithTheirWeight) {
  struct Case {
    const char* name;
    bool known;
    FontWeight weight;
    bool italic;
    // Checked only when true: such names must resolve to the family of the system font. False
    // makes no claim about the family.
    bool systemFamily;
  } cases[] = {
      {"HelveticaNeue", true, FontWeight::Regular, false, false},
      {"HelveticaNeue-Bold", true, FontWeight::Bold, false, false},
      {"HelveticaNeue-Light", true, FontWeight::Light, false, false},
      {"HelveticaNeue-Thin", true, FontWeight::Thin, false, false},
      {"Helvetica-Oblique", true, FontWeight::Regular, true, false},
      {"Arial-BoldMT", true, FontWeight::Bold, false, false},
      {"PingFangSC-Semibold", true, FontWeight::Semibold, false, true},
      {"PingFangSC-Light", true, FontWeight::Light, false, true},
      {"STHeitiSC-Medium", true, FontWeight::Medium, false, true},
      {"Heiti SC", true, FontWeight::Regular, false, true},
      {".SFUIText-Semibold", true, FontWeight::Semibold, false, true},
      {"NoSuchFont", false, FontWeight::Regular, false, false},
      {"HelveticaNeue-Sparkly", false, FontWeight::Regular, false, false},
  };
  // The family is pinned by name, so the test needs a machine where the system font resolves to
  // it.
  const std::string system = Font::systemFont(12).familyName();
  EXPECT_EQ(system, "WenQuanYi Micro Hei");
  for (const auto& c : cases) {
    auto f = Font::named(c.name, 15);
    // Compares presence with expectation before the value is used. A mismatch ends the test here,
    // so the accesses below never touch an empty optional.
    ASSERT_EQ(f.has_value(), c.known) << c.name;
    if (!f) continue;
    // The font keeps the name it was asked for, even where the family behind it is another one.
    EXPECT_EQ(f->fontName(), c.name);
    EXPECT_EQ(f->pointSize(), 15);
    EXPECT_EQ(f->weight(), c.weight) << c.name;
    EXPECT_EQ(f->isItalic(), c.italic) << c.name;
    if (c.systemFamily) {
      EXPECT_EQ(f->familyName(), system) << c.name;
    }
  }
}

TEST(FontTest, MetricsScaleWithSize) {
  for (auto font : {Font::systemFont(10), Font::systemFont(20, FontWeight::Bold),
                    *Font::named("HelveticaNeue", 20)}) {
    SCOPED_TRACE(font.pangoDescription());
    EXPECT_GT(font.ascender(), 0);
    // The descender is negative, measured down from the baseline, so ascender minus descender
    // below adds the two extents. The 1e-9 only absorbs floating-point rounding when the line
    // height equals that sum.
    EXPECT_LT(font.descender(), 0);
    EXPECT_GE(font.lineHeight() + 1e-9, font.ascender() - font.descender());
    EXPECT_LT(font.lineHeight(), font.pointSize() * 2);
    EXPECT_GT(font.capHeight(), font.xHeight());
    EXPECT_LT(font.capHeight(), font.ascender());
  }
  EXPECT_NEAR(Font::systemFont(20).ascender(), 2 * Font::systemFont(10).ascender(), 0.05);
}

TEST(TextLayoutTest, ChineseTextHasSizeAndEveryGlyph) {
  Font font = Font::systemFont(10);
  // Each of the two characters is about as wide as the point size, so 10 points should give about
  // 20, with 2 points of slack either way.
  Size s = kit::measureText("精选", font);
  EXPECT_GE(s.width, 18);
  EXPECT_LE(s.width, 22);
  EXPECT_GE(s.height, 10);
  // Measured widths are whole points, so a label given exactly this width has room for its text.
  EXPECT_EQ(s.width, std::ceil(s.width));
  EXPECT_TRUE(kit::missingGlyphs("精选 VR 视频，全景！", font).empty());
  // The named font is asked for Chinese as well as Latin, so this also covers characters that have
  // to come from a fallback font.
  EXPECT_TRUE(
      kit::missingGlyphs("Bold 精选", Font::named("HelveticaNeue-Bold", 14).value()).empty());
  // A private-use character of the last plane is drawn by no font.
  EXPECT_EQ(kit::missingGlyphs("a\U0010FFFDb\U0010FFFD", font), std::u32string(U"\U0010FFFD"));
  // Empty text has no height either, not the height of one empty line.
  EXPECT_EQ(kit::measureText("", font), (Size{0, 0}));
}

TEST(TextLayoutTest, DrawsInkInsideItsBox) {
  TextLayout layout("精选", options(0));
  // 40 × 30 points at scale 2 make 80 × 60 pixels. The loops below count pixels and halve them to
  // get points: pixel 10 is at 5.0, the first one inside the box.
  auto ctx = kit::GraphicsContext::bitmap({40, 30}, 2);
  ctx->fillRect({0, 0, 40, 30}, Color::whiteColor());
  ctx->drawText(layout, {5, 5});
  auto out = ctx->makeImage();
  Size s = layout.size();
  int dark = 0, outside = 0;
  for (int y = 0; y < out->pixelHeight(); ++y)
    for (int x = 0; x < out->pixelWidth(); ++x) {
      // The text is dark on white, so a low red channel marks ink. Antialiased edges lighter than
      // half are ignored, on both sides of the box.
      if (out->pixel(x, y).r > 0.5) continue;
      double px = x / 2.0, py = y / 2.0;
      if (px >= 5 && px < 5 + s.width && py >= 5 && py < 5 + s.height)
        ++dark;
      else
        ++outside;
    }
  EXPECT_GT(dark, 20);
  EXPECT_EQ(outside, 0);
}

TEST(TextLayoutTest, WrapsAtTheWidthAndStopsAtTheLineLimit) {
  // Serves as the measure of one line: the heights expected below are multiples of this one.
  TextLayout one(kLong, options(0));
  EXPECT_EQ(one.lineCount(), 1);
  EXPECT_FALSE(one.isTruncated());

  TextLayout wrapped(kLong, options(120));
  EXPECT_GE(wrapped.lineCount(), 3);
  EXPECT_LE(wrapped.size().width, 120);
  EXPECT_GT(wrapped.size().height, 2 * one.size().height);
  EXPECT_FALSE(wrapped.isTruncated());

  struct Case {
    LineBreakMode mode;
    int lines;
  } cases[] = {
      {LineBreakMode::TruncateTail, 1},   {LineBreakMode::TruncateHead, 1},
      {LineBreakMode::TruncateMiddle, 1}, {LineBreakMode::TruncateTail, 2},
      {LineBreakMode::WordWrap, 2},       {LineBreakMode::Clip, 1},
      {LineBreakMode::CharWrap, 2},
  };
  // A line limit marks the layout as truncated in every mode listed, the wrapping and clipping
  // ones too. The 2 points of slack leave room for rounding and for lines of slightly different
  // height.
  for (const auto& c : cases) {
    TextLayout cut(kLong, options(120, c.lines, c.mode));
    EXPECT_EQ(cut.lineCount(), c.lines) << int(c.mode);
    EXPECT_TRUE(cut.isTruncated()) << int(c.mode);
    EXPECT_LE(cut.size().width, 120) << int(c.mode);
    EXPECT_NEAR(cut.size().height, c.lines * one.size().height, 2) << int(c.mode);
  }
  // Text that fits is not truncated by a line limit.
  TextLayout fits("short", options(120, 1, LineBreakMode::TruncateTail));
  EXPECT_FALSE(fits.isTruncated());

  // Drawn as a string, a truncating mode keeps each paragraph on one line; wrapping modes wrap.
  struct StringCase {
    std::string text;
    LineBreakMode mode;
    int lines;
    bool truncated;
  } strings[] = {
      {kLong, LineBreakMode::TruncateTail, 1, true},
      {kLong + "\n" + kLong, LineBreakMode::TruncateTail, 2, true},
      {kLong, LineBreakMode::TruncateMiddle, 1, true},
      {"short", LineBreakMode::TruncateTail, 1, false},
      {kLong, LineBreakMode::WordWrap, wrapped.lineCount(), false},
  };
  for (const auto& c : strings) {
    // No line limit is set, so it is the mode alone that holds a paragraph to one line: the text
    // with one line break gives two lines, both from separate paragraphs. With word wrap the count
    // must match the plain layout above.
    auto o = options(120, 0, c.mode);
    o.stringDrawing = true;
    TextLayout drawn(c.text, o);
    EXPECT_EQ(drawn.lineCount(), c.lines) << c.text << " " << int(c.mode);
    EXPECT_EQ(drawn.isTruncated(), c.truncated) << c.text << " " << int(c.mode);
    EXPECT_LE(drawn.size().width, 120);
  }

  // A height limit keeps the lines that fit.
  auto o = options(120);
  // Two lines fit with 1 point to spare and a third does not. The text is reported as truncated
  // although the number of lines is unlimited.
  o.maxHeight = one.size().height * 2 + 1;
  TextLayout tall(kLong, o);
  EXPECT_EQ(tall.lineCount(), 2);
  EXPECT_TRUE(tall.isTruncated());
}

TEST(TextLayoutTest, CaretAndHitTestingCountUtf16AndSkipSurrogatePairs) {
  // "a", an emoji (two UTF-16 units), "b".
  TextLayout layout("a\U0001F600b", options(0));
  // Offset 0 is before "a", 1 before the emoji, 3 after it and 4 at the end. Offset 2 would split
  // the surrogate pair.
  auto c0 = layout.caretRect(0), c1 = layout.caretRect(1), c3 = layout.caretRect(3),
       c4 = layout.caretRect(4);
  EXPECT_LT(c0.x(), c1.x());
  EXPECT_LT(c1.x(), c3.x());
  EXPECT_LT(c3.x(), c4.x());
  EXPECT_GT(c1.height(), 10);
  EXPECT_EQ(layout.caretRect(2), c1);  // inside the pair: the caret stays before it
  std::set<size_t> offsets;
  // Sweeps in half points from left of the text to beyond its end. Points outside must clamp to
  // offsets 0 and 4, and no point may yield 2, so the set holds exactly the four caret stops.
  for (double x = -5; x < c4.x() + 10; x += 0.5) offsets.insert(layout.offsetAt({x, c1.midY()}));
  EXPECT_EQ(offsets, (std::set<size_t>{0, 1, 3, 4}));
  // Just right of the caret before "b" the nearest stop is still that caret, not the end of the
  // text.
  EXPECT_EQ(layout.offsetAt({c3.x() + 0.5, 1}), 3u);
}

TEST(TextLayoutTest, AttributesChangeTheLayout) {
  auto bigFont = Font::systemFont(28);
  AttributedString text("ab");
  TextAttributes big;
  big.font = bigFont;
  // Covers the "b" alone; one larger character is enough to raise the whole line.
  text.addAttributes(big, {1, 1});
  TextLayout mixed(text, options(0));
  TextLayout plain("ab", options(0));
  EXPECT_GT(mixed.size().height, plain.size().height + 10);
  EXPECT_GT(mixed.size().width, plain.size().width);

  TextAttributes kern;
  kern.kern = 5;
  AttributedString spaced("abcd", kern);
  // Four characters have three gaps, which is 15 points at a kern of 5. The bound of 14 leaves a
  // point for rounding and also passes if the last character gets kern after it.
  EXPECT_GE(TextLayout(spaced, options(0)).size().width,
            TextLayout("abcd", options(0)).size().width + 14);

  // An attachment takes its bounds in the line.
  auto attachment = std::make_shared<kit::TextAttachment>();
  // No bounds are set on the attachment, so it takes the size of its image, 20 × 30 points.
  attachment->image = Image::filled({20, 30}, Color::red());
  AttributedString withImage("a");
  withImage.append(AttributedString::withAttachment(attachment));
  TextLayout imageLayout(withImage, options(0));
  EXPECT_NEAR(imageLayout.size().width, TextLayout("a", options(0)).size().width + 20, 1.5);
  EXPECT_GE(imageLayout.size().height, 30);
  auto ctx = kit::GraphicsContext::bitmap(imageLayout.size(), 1);
  ctx->drawText(imageLayout, {0, 0});
  auto out = ctx->makeImage();
  auto base = imageLayout.firstBaseline();
  // The image fills the last 20 columns and stands on the baseline, so 10 from the right and 15
  // above the baseline is its middle. At scale 1 a pixel is a point.
  EXPECT_TRUE(kit::rendertest::colorNear(out->pixel(int(out->pixelWidth() - 10), int(base - 15)),
                                         Color::red()));
}

TEST(TextLayoutTest, AlignmentPlacesLinesInTheBox) {
  auto o = options(200);
  o.alignment = kit::TextAlignment::Right;
  TextLayout right("hi", o);
  o.alignment = kit::TextAlignment::Center;
  TextLayout center("hi", o);
  TextLayout left("hi", options(200));
  EXPECT_EQ(right.size(), left.size());  // the size is the text's, not the box's
  EXPECT_NEAR(left.caretRect(0).x(), 0, 0.01);
  EXPECT_NEAR(right.caretRect(2).x(), 200, 0.01);
  // Equal margins make the two carets add up to the box width: a 12-point text would run from 94
  // to 106, which sums to 200.
  EXPECT_NEAR(center.caretRect(0).x() + center.caretRect(2).x(), 200, 0.5);
}

TEST(TextLayoutTest, EachParagraphKeepsItsOwnStyleAndSpacingFollows) {
  // A centred title with spacing after it, then a left-aligned body with line spacing, as a
  // detail cell builds its summary.
  kit::ParagraphStyle title;
  title.alignment = kit::TextAlignment::Center;
  title.paragraphSpacing = 11;
  kit::ParagraphStyle body;
  body.alignment = kit::TextAlignment::Left;
  body.lineSpacing = 3;
  const std::string head = "精选标题\n";
  const std::string text = "这是一段很长的介绍文字，它会在两百点宽的地方折成好几行显示出来";
  AttributedString both(head, TextAttributes{});
  TextAttributes bodyAttributes;
  bodyAttributes.paragraphStyle = body;
  both.append(text, bodyAttributes);
  TextAttributes titleAttributes;
  titleAttributes.paragraphStyle = title;
  // The range is five units long, four characters and the line break, so the break carries the
  // title's style and the spacing after it.
  both.addAttributes(titleAttributes, {0, kit::utf16Length(head)});

  TextLayout layout(both, options(200));
  // Leaves out the line break, so that its height is that of the title line alone.
  TextLayout titleAlone(AttributedString("精选标题", titleAttributes), options(200));
  TextLayout bodyAlone(AttributedString(text, bodyAttributes), options(200));
  TextAttributes plain;
  TextLayout bodyUnspaced(AttributedString(text, plain), options(200));
  ASSERT_GT(bodyAlone.lineCount(), 1);
  EXPECT_EQ(layout.lineCount(), 1 + bodyAlone.lineCount());
  // Line spacing falls between lines only: four lines would add 3 × 3 = 9 points, not 12.
  EXPECT_NEAR(bodyAlone.size().height - bodyUnspaced.size().height,
              3.0 * (bodyAlone.lineCount() - 1), 1.0);
  EXPECT_NEAR(layout.size().height, titleAlone.size().height + 11 + bodyAlone.size().height, 1.0);

  // The title is centred in the box, the body starts at its left edge, below the spacing.
  const size_t bodyStart = kit::utf16Length(head);
  // Offset 4 is the end of the title, before its line break, so the two margins are compared by
  // the same sum as for any centred line.
  EXPECT_NEAR(layout.caretRect(0).x() + layout.caretRect(4).x(), 200, 1.0);
  EXPECT_NEAR(layout.caretRect(bodyStart).x(), 0, 0.01);
  EXPECT_NEAR(layout.caretRect(bodyStart).y(), titleAlone.size().height + 11, 1.0);
  // The line break belongs to the title; a point in the body finds a body offset.
  EXPECT_LT(layout.caretRect(bodyStart - 1).y(), 1.0);
  // Two characters into the body is still on its first line. One point to the right of that caret,
  // at half its height, must map back to the same offset.
  const auto below = layout.caretRect(bodyStart + 2);
  EXPECT_EQ(layout.offsetAt({below.x() + 1, below.y() + below.height() / 2}), bodyStart + 2);
  EXPECT_EQ(layout.offsetAt({100, 1}), layout.offsetAt({100, 1}));
  EXPECT_LT(layout.offsetAt({100, 1}), bodyStart);

  // Ink of the body is drawn below the title and its spacing.
  auto ctx = kit::GraphicsContext::bitmap(layout.size(), 1);
  ctx->drawText(layout, {0, 0});
  auto out = ctx->makeImage();
  bool bodyInk = false;
  // The bitmap has scale 1, so this point height is also the pixel row where the body begins.
  // Nothing fills the background, so opacity alone tells ink, and the scan stops at the first hit
  // in 12 rows of 40 columns.
  const int top = int(titleAlone.size().height + 11);
  for (int y = top; y < top + 12 && !bodyInk; ++y)
    for (int x = 0; x < 40 && !bodyInk; ++x) bodyInk = out->pixel(x, y).a > 0.3;
  EXPECT_TRUE(bodyInk);

  // A line limit counts the lines of every paragraph.
  auto limited = options(200, 2, LineBreakMode::TruncateTail);
  // The title uses one of the two lines, which leaves one for a body that needs more.
  TextLayout cut(both, limited);
  EXPECT_EQ(cut.lineCount(), 2);
  EXPECT_TRUE(cut.isTruncated());
}

TEST(TextLayoutTest, ParagraphSpacingFallsBetweenParagraphsOnly) {
  kit::ParagraphStyle spaced;
  spaced.paragraphSpacing = 11;
  TextAttributes attributes;
  attributes.paragraphStyle = spaced;
  const double one = TextLayout(AttributedString("a", attributes), options(0)).size().height;
  struct Case {
    const char* text;
    // Three paragraphs have two gaps, hence 22. The last paragraph adds no spacing below itself,
    // or the single "a" used as the unit would already contain it.
    double height;
  } cases[] = {{"a", one}, {"a\nb", 2 * one + 11}, {"a\nb\nc", 3 * one + 22}};
  for (const auto& c : cases)
    EXPECT_NEAR(TextLayout(AttributedString(c.text, attributes), options(0)).size().height,
                c.height, 1.0)
        << c.text;
  // Without paragraph styles the text lays out as one block, as before.
  EXPECT_NEAR(TextLayout("a\nb", options(0)).size().height, 2 * one, 1.0);
}

TEST(TextLayoutTest, LayoutsAreMadeAndDrawnOnWorkerThreads) {
  std::vector<std::thread> threads;
  std::vector<Size> sizes(4);
  // Each thread has its own context and layouts and writes only its own element of a vector that
  // is not resized, so no lock is needed. Joining comes before the sizes are read.
  for (size_t i = 0; i < sizes.size(); ++i)
    threads.emplace_back([&, i] {
      auto ctx = kit::GraphicsContext::bitmap({100, 100}, 2);
      for (int k = 0; k < 20; ++k) {
        TextLayout layout(kLong, options(100, 3, LineBreakMode::TruncateTail));
        ctx->drawText(layout, {0, 0});
        sizes[i] = layout.size();
      }
    });
  for (auto& t : threads) t.join();
  for (auto& s : sizes) EXPECT_EQ(s, sizes[0]);
}

TEST(TextLayoutTest, CutToTheBoundKeepsWholeClustersAndLeavesShortTextsAsTheyAre) {
  // A text that fits the bound, with every kind of cluster, comes back as it is.
  const AttributedString shortText(kLong + " e\u0301 \U0001F1E8\U0001F1F3 \U0001F468\u200D\U0001F469");
  // Comparing whole attributed strings covers the runs as well as the text.
  EXPECT_EQ(kit::cutToLayoutBound(shortText, options(100, 2, LineBreakMode::TruncateTail)), shortText);

  // Long texts of one cluster repeated, after one character that shifts them off any even
  // position: the cut (head, and end where the middle is cut) keeps whole clusters only.
  struct Case {
    const char* name;
    std::string cluster;
  } cases[] = {
      {"combining accent", "e\u0301"},
      {"flag (regional indicator pair)", "\U0001F1E8\U0001F1F3"},
      {"family (zero-width joiner sequence)", "\U0001F468\u200D\U0001F469\u200D\U0001F467"},
      {"skin tone", "\U0001F44D\U0001F3FD"},
      {"Hangul jamo", "\u1100\u1161\u11A8"},
  };
  for (const auto& c : cases) {
    for (LineBreakMode mode : {LineBreakMode::TruncateTail, LineBreakMode::TruncateMiddle}) {
      SCOPED_TRACE(std::string(c.name) + (mode == LineBreakMode::TruncateTail ? ", tail" : ", middle"));
      std::string text = "x";
      for (int i = 0; i < 20'000; ++i) text += c.cluster;
      const std::string cut =
          kit::cutToLayoutBound(AttributedString(text), options(300, 1, mode)).string();
      // 20,000 clusters are far beyond the bound, so a result that is not much shorter means
      // nothing was cut, and the cluster checks below would prove nothing.
      ASSERT_LT(cut.size(), text.size() / 4);
      ASSERT_EQ(cut.substr(0, 1), "x");
      // An accented "e" is 3 bytes, so a cut of 301 bytes is "x" and 100 whole clusters. The
      // length alone could match by chance, so the loop also compares each cluster. That holds
      // across the join of a middle cut too: the cut text contains no ellipsis there.
      EXPECT_EQ((cut.size() - 1) % c.cluster.size(), 0u);
      for (size_t at = 1; at < cut.size(); at += c.cluster.size())
        ASSERT_EQ(cut.compare(at, c.cluster.size(), c.cluster), 0) << "at byte " << at;
    }
  }
}

// Draws both layouts on white at scale 2 in `box` and compares every pixel.
::testing::AssertionResult drawSame(const TextLayout& a, const TextLayout& b, Size box) {
  // Both images come from the same box and scale, so looping over the size of one covers the
  // other. Ink beyond the box is clipped and not compared.
  auto draw = [&](const TextLayout& layout) {
    auto ctx = kit::GraphicsContext::bitmap(box, 2);
    ctx->fillRect({{0, 0}, box}, Color::whiteColor());
    ctx->drawText(layout, {0, 0});
    return ctx->makeImage();
  };
  auto x = draw(a), y = draw(b);
  for (int py = 0; py < x->pixelHeight(); ++py)
    for (int px = 0; px < x->pixelWidth(); ++px)
      if (!(x->pixel(px, py) == y->pixel(px, py)))
        return ::testing::AssertionFailure() << "pixel " << px << "," << py << " differs";
  return ::testing::AssertionSuccess();
}

// A text far longer than its lines can show is wrapped from its head only; what it draws and
// measures is still what the whole cut text gives, laid out to its end (wholeText), for texts
// whose clusters, breaks and direction could make a head end too early or in a wrong place,
// and for every way of truncating the last line.
TEST(TextLayoutTest, AHeadOfALongTextLaysOutAsTheWholeCutText) {
  // Repeats whole units until there are at least 6000 bytes. Bytes, not characters: scripts with
  // longer encodings give fewer characters.
  auto repeat = [](const std::string& unit) {
    std::string s;
    while (s.size() < 6000) s += unit;
    return s;
  };
  TextAttributes bold, red;
  bold.font = Font::boldSystemFont(18);
  red.foregroundColor = Color::red();
  struct Text {
    const char* name;
    AttributedString text;
  };
  std::vector<Text> texts = {
      {"letters without a break", AttributedString(repeat("Wi0mH1lxQ2"))},
      {"words", AttributedString(repeat("The quick brown fox jumps over the lazy dog. "))},
      {"combining marks", AttributedString(repeat("e\u0301\u0323a\u0308"))},
      {"emoji and joiner sequences",
       AttributedString(repeat("\U0001F468\u200D\U0001F469\u200D\U0001F467\U0001F44D\U0001F3FD"
                               "\U0001F3F3\uFE0F\u200D\U0001F308"))},
      {"CJK", AttributedString(repeat("晕动症自救指南：第一次戴VR不再头晕，"))},
      {"right to left", AttributedString(repeat("مرحبا بالعالم שלוםעולם "))},
      // The dots after the Hebrew word go right to left only where a Hebrew word follows them.
      {"neutrals between right-to-left words",
       AttributedString(repeat("abc אבג" + std::string(300, '.') + "דהו "))},
      {"astral letters without a break", AttributedString("x" + repeat("\U0001D49C\U0001D49E"))},
      {"narrow letters (the head is too short)", AttributedString(repeat("il.:|"))},
  };
  AttributedString styled(repeat("Wi0mH1lxQ2 精选推荐 "));
  // The larger font ends at offset 30 and red starts at 20, so the styles overlap near the start,
  // where the head is taken, while red runs on well past what the lines can show.
  styled.addAttributes(bold, {0, 30});
  styled.addAttributes(red, {20, 2000});
  texts.push_back({"fonts and colours", styled});

  // A zero means no limit here as well. Only the last row limits by height instead of by lines.
  struct Mode {
    const char* name;
    int lines;
    double height;
    LineBreakMode mode;
  } modes[] = {
      {"one line, cut at the tail", 1, 0, LineBreakMode::TruncateTail},
      {"two lines, cut at the tail", 2, 0, LineBreakMode::TruncateTail},
      {"two lines, cut at the head", 2, 0, LineBreakMode::TruncateHead},
      {"one line, cut in the middle", 1, 0, LineBreakMode::TruncateMiddle},
      {"three lines, cut in the middle", 3, 0, LineBreakMode::TruncateMiddle},
      {"two lines, clipped", 2, 0, LineBreakMode::Clip},
      {"three lines, wrapped at characters", 3, 0, LineBreakMode::CharWrap},
      {"as many lines as 60 points hold", 0, 60, LineBreakMode::TruncateTail},
  };
  for (const auto& t : texts) {
    for (const auto& m : modes) {
      SCOPED_TRACE(std::string(t.name) + ", " + m.name);
      TextLayoutOptions o = options(180, m.lines, m.mode);
      o.maxHeight = m.height;
      // The reference gets the text already cut at its bound and is told to lay it out to its end,
      // while the tested layout gets the full text and chooses its own head. Any difference
      // therefore comes from where the head was ended.
      const AttributedString cut = kit::cutToLayoutBound(t.text, o);
      TextLayoutOptions whole = o;
      whole.wholeText = true;
      const TextLayout layout(t.text, o), reference(cut, whole);
      EXPECT_EQ(layout.size(), reference.size());
      EXPECT_EQ(layout.lineCount(), reference.lineCount());
      EXPECT_EQ(layout.isTruncated(), reference.isTruncated());
      EXPECT_EQ(layout.firstBaseline(), reference.firstBaseline());
      // Four points more than the measured height bring ink just below the last line into the
      // comparison.
      EXPECT_TRUE(drawSame(layout, reference, {180, reference.size().height + 4}));
    }
  }
}

// Two lines of a 100 kB text without a break opportunity: the layout shapes a head of a few
// lines (about 190 characters, more than four lines of this text), not the text cut at its
// bound (about 460).
TEST(TextLayoutTest, ALongTextIsShapedFromAFewLinesOfItsHead) {
  std::string text;
  while (text.size() < 100'000) text += "Wi0mH1lxQ2";
  for (LineBreakMode mode : {LineBreakMode::TruncateTail, LineBreakMode::Clip}) {
    // The counter runs on from layout to layout, so only the difference belongs to this one.
    const uint64_t before = kit::shapedCharacterCount();
    TextLayout layout(text, options(160, 2, mode));
    EXPECT_EQ(layout.lineCount(), 2);
    // 400 lies between the two expected figures, about 190 for a head and about 460 for the cut
    // text, so falling back to the longer one fails.
    EXPECT_LT(kit::shapedCharacterCount() - before, 400u);
  }
}

TEST(AttributedStringTest, RunsStayMaximalAndCoverTheText) {
  TextAttributes bold;
  bold.font = Font::boldSystemFont(14);
  TextAttributes red;
  red.foregroundColor = Color::red();

  AttributedString s("hello world");
  ASSERT_EQ(s.runs().size(), 1u);
  // Two adjacent ranges with equal attributes become a single run, {0, 6}, so the number of runs
  // depends on the styling and not on how many calls made it.
  s.addAttributes(bold, {0, 5});
  s.addAttributes(bold, {5, 1});  // extends the same run
  ASSERT_EQ(s.runs().size(), 2u);
  EXPECT_EQ(s.runs()[0].range, (AttributedString::Range{0, 6}));

  // Red covers 3 to 8 across the end of bold at 6, which gives four runs: bold 0 to 3, both 3 to
  // 6, red 6 to 8, plain 8 to 11.
  s.addAttributes(red, {3, 5});  // overlaps both runs
  std::vector<AttributedString::Range> ranges;
  for (auto& r : s.runs()) ranges.push_back(r.range);
  EXPECT_EQ(ranges, (std::vector<AttributedString::Range>{{0, 3}, {3, 3}, {6, 2}, {8, 3}}));
  EXPECT_TRUE(s.attributesAt(4).font && s.attributesAt(4).foregroundColor);
  EXPECT_FALSE(s.attributesAt(7).font);
  EXPECT_TRUE(s.attributesAt(7).foregroundColor);

  // Built another way, the same text and runs compare equal.
  AttributedString same("hel", bold);
  // Merging lays red over the bold font without dropping it, matching the run where the two ranges
  // overlapped above.
  same.append("lo ", [&] {
    auto a = bold;
    a.merge(red);
    return a;
  }());
  same.append("wo", red);
  same.append("rld");
  EXPECT_EQ(same, s);

  // Setting replaces what was there, whereas adding merges into it. With empty attributes
  // everywhere the four runs collapse into one.
  s.setAttributes({}, {0, 11});
  EXPECT_EQ(s.runs().size(), 1u);
  EXPECT_EQ(s.runs()[0].range, (AttributedString::Range{0, 11}));
}

TEST(AttributedStringTest, EditingKeepsRangesInUtf16) {
  TextAttributes red;
  red.foregroundColor = Color::red();
  AttributedString s("a\U0001F600b");
  EXPECT_EQ(s.length(), 4u);
  // Unit 2 is the second half of the emoji. The start moves back to 1 and the end stays at 4, so
  // the styled run is {1, 3} and includes the whole pair.
  s.addAttributes(red, {2, 2});  // starts inside the pair: snaps back to the emoji
  EXPECT_EQ(s.runs()[0].range, (AttributedString::Range{0, 1}));
  EXPECT_EQ(s.runs()[1].range, (AttributedString::Range{1, 3}));

  // Replacing takes the attributes of the first replaced character.
  s.replace({1, 2}, "精选");
  EXPECT_EQ(s.string(), "a精选b");
  EXPECT_EQ(s.length(), 4u);
  EXPECT_TRUE(s.attributesAt(1).foregroundColor);
  // The new text takes red from the emoji and joins the red "b" after it, leaving plain "a" and
  // one red run.
  EXPECT_EQ(s.runs().size(), 2u);

  // Inserting keeps the inserted runs; appending plain text adds a run.
  s.insert(AttributedString("xy", red), 0);
  EXPECT_EQ(s.string(), "xya精选b");
  // Red "xy", plain "a" and red "精选b": equal styles merge only when they touch.
  EXPECT_EQ(s.runs().size(), 3u);
  s.append("!");
  // The appended "!" does not inherit red from the text before it, so it forms a run of its own at
  // offset 6.
  EXPECT_EQ(s.runs().back().range, (AttributedString::Range{6, 1}));

  auto sub = s.substring({1, 3});
  EXPECT_EQ(sub.string(), "ya精");
  std::vector<AttributedString::Range> ranges;
  for (auto& r : sub.runs()) ranges.push_back(r.range);
  // The runs are cut to the substring and counted from its start: "y", "a" and "精" were at 1, 2
  // and 3.
  EXPECT_EQ(ranges, (std::vector<AttributedString::Range>{{0, 1}, {1, 1}, {2, 1}}));

  // Malformed UTF-8 becomes U+FFFD.
  EXPECT_EQ(AttributedString(std::string("a\xff")).string(), "a\xEF\xBF\xBD");
  // A null attachment still takes up one unit of text, like a real one, so offsets around it stay
  // the same.
  EXPECT_EQ(AttributedString::withAttachment(nullptr).length(), 1u);
}

}  // namespace
