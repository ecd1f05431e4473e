#include "kit/ui/Label.h"

#include <gtest/gtest.h>

#include <cmath>

#include "ViewRenderSupport.h"
#include "kit/testing/UiTest.h"

namespace kit {
namespace {

using testing::UiTest;

const std::string kChinese = "这是一段用来测试多行文字换行的中文内容，它应该在给定宽度内换成好几行";

class LabelTest : public UiTest {
 protected:
  std::shared_ptr<Label> label(const std::string& text, Rect frame = {}) {
    auto l = make<Label>(frame);
    l->setText(text);
    return l;
  }
  double oneLineHeight(const Font& font = Font::systemFont(17)) {
    auto l = label("中");
    l->setFont(font);
    return l->sizeThatFits({0, 0}).height;
  }
};

TEST_F(LabelTest, DefaultsMatchThePlatform) {
  Label l;
  EXPECT_EQ(l.font(), Font::systemFont(17));
  EXPECT_EQ(l.textColor(), Color::black());
  EXPECT_EQ(l.textAlignment(), TextAlignment::Natural);
  EXPECT_EQ(l.numberOfLines(), 1);
  EXPECT_EQ(l.lineBreakMode(), LineBreakMode::TruncateTail);
  EXPECT_FALSE(l.isUserInteractionEnabled());
  EXPECT_TRUE(l.isEnabled());
  EXPECT_FALSE(l.backgroundColor().has_value());
  EXPECT_EQ(l.sizeThatFits({100, 100}), (Size{0, 0}));  // no text, no size
}

TEST_F(LabelTest, PlainAndAttributedTextReplaceEachOther) {
  auto l = label("plain");
  TextAttributes red;
  red.foregroundColor = Color::red();
  l->setAttributedText(AttributedString("rich", red));
  EXPECT_EQ(l->text(), "rich");
  EXPECT_TRUE(l->hasAttributedText());
  // The label's font applies to the whole attributed text; its own colours stay.
  l->setFont(Font::boldSystemFont(20));
  EXPECT_EQ(l->attributedText().attributesAt(0).font, Font::boldSystemFont(20));
  EXPECT_EQ(l->attributedText().attributesAt(0).foregroundColor, Color::red());

  l->setText("again");
  EXPECT_FALSE(l->hasAttributedText());
  // The plain text reads back as attributed text carrying the label's font and colour.
  auto back = l->attributedText();
  EXPECT_EQ(back.string(), "again");
  EXPECT_EQ(back.attributesAt(0).font, Font::boldSystemFont(20));
  EXPECT_EQ(back.attributesAt(0).foregroundColor, Color::black());
  EXPECT_EQ(l->accessibilityLabel(), "again");
}

TEST_F(LabelTest, SizeThatFitsWrapsChineseOnlyWhenMultiLine) {
  const double line = oneLineHeight();
  auto l = label(kChinese);
  const Size natural = l->sizeThatFits({0, 0});
  EXPECT_NEAR(natural.height, line, 0.01);
  EXPECT_GT(natural.width, 300);

  // One line: the width given is no limit (sizeToFit widens a one-line label to its text).
  Size one = l->sizeThatFits({100, 1000});
  EXPECT_EQ(one, natural);

  struct Case {
    int lines;
    int expectedLines;  // 0: at least three
  } cases[] = {{0, 0}, {2, 2}, {3, 3}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.lines);
    l->setNumberOfLines(c.lines);
    Size s = l->sizeThatFits({100, 0});
    EXPECT_LE(s.width, 100);
    EXPECT_EQ(s.width, std::ceil(s.width));  // whole points, like the platform
    EXPECT_EQ(s.height, std::ceil(s.height));
    if (c.expectedLines)
      EXPECT_NEAR(s.height, c.expectedLines * line, c.expectedLines);
    else
      EXPECT_GE(s.height, 3 * line - 1);
  }
}

TEST_F(LabelTest, SizeToFitGrowsAMultiLineLabelDownwards) {
  auto l = label(kChinese, {10, 10, 120, 20});
  l->setNumberOfLines(0);
  l->sizeToFit();
  EXPECT_EQ(l->frame().origin, (Point{10, 10}));
  EXPECT_LE(l->frame().width(), 120);
  EXPECT_GT(l->frame().height(), 2 * oneLineHeight());

  // The intrinsic size wraps at the preferred width when one is given.
  l->setPreferredMaxLayoutWidth(200);
  EXPECT_LE(l->intrinsicContentSize().width, 200);
  EXPECT_EQ(l->intrinsicContentSize(), l->sizeThatFits({200, 0}));
  l->setNumberOfLines(1);
  EXPECT_EQ(l->intrinsicContentSize(), l->sizeThatFits({0, 0}));
}

TEST_F(LabelTest, TextIsDrawnVerticallyCentredAndAligned) {
  struct Case {
    TextAlignment alignment;
    double expectedMidX;  // of the ink, within a few points
  } cases[] = {
      {TextAlignment::Natural, -1}, {TextAlignment::Center, 100}, {TextAlignment::Right, -2}};
  for (const auto& c : cases) {
    auto l = label("Hello 你好", {0, 0, 200, 100});
    l->setTextAlignment(c.alignment);
    auto image = test::renderView(*l);
    Rect ink = test::inkBounds(*image, test::anyInk);
    ASSERT_FALSE(ink.isEmpty());
    EXPECT_NEAR(ink.midY(), 50, 3);
    if (c.expectedMidX == -1)
      EXPECT_LT(ink.minX(), 3);
    else if (c.expectedMidX == -2)
      EXPECT_GT(ink.maxX(), 196);
    else
      EXPECT_NEAR(ink.midX(), c.expectedMidX, 3);
  }
}

TEST_F(LabelTest, DrawingIsCutToTheWidthAndTheNumberOfLines) {
  const double line = oneLineHeight();
  // Inside a wider parent, a truncated one-line label draws nothing past its right edge.
  auto parent = make<View>(Rect{0, 0, 300, 200});
  auto l = label(kChinese, {0, 0, 120, 200});
  parent->addSubview(l);
  Rect ink = test::inkBounds(*test::renderView(*parent), test::anyInk);
  EXPECT_LE(ink.maxX(), 121);
  EXPECT_LE(ink.height(), line + 1);

  // Two lines allowed: the ink spans about two lines around the middle.
  l->setNumberOfLines(2);
  ink = test::inkBounds(*test::renderView(*parent), test::anyInk);
  EXPECT_GT(ink.height(), line);
  EXPECT_LE(ink.height(), 2 * line + 1);
  EXPECT_NEAR(ink.midY(), 100, 4);

  // Unlimited lines in a short label: only the lines that fit its height.
  l->setNumberOfLines(0);
  l->setFrame({0, 0, 120, std::ceil(line * 2)});
  ink = test::inkBounds(*test::renderView(*parent), test::anyInk);
  EXPECT_LE(ink.maxY(), std::ceil(line * 2) + 1);
}

TEST_F(LabelTest, StateColoursReplaceTheTextColour) {
  struct Case {
    const char* name;
    std::function<void(Label&)> setup;
    Color expected;
  } cases[] = {
      {"text colour", [](Label& l) { l.setTextColor(Color::blue()); }, Color::blue()},
      {"highlighted",
       [](Label& l) {
         l.setHighlightedTextColor(Color::red());
         l.setHighlighted(true);
       },
       Color::red()},
      {"highlighted without colour", [](Label& l) { l.setHighlighted(true); }, Color::black()},
      {"disabled", [](Label& l) { l.setEnabled(false); }, Label::disabledTextColor()},
      {"disabled attributed",
       [](Label& l) {
         TextAttributes green;
         green.foregroundColor = Color::green();
         l.setAttributedText(AttributedString("HHH", green));
         l.setEnabled(false);
       },
       Label::disabledTextColor()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto l = label("HHH", {0, 0, 120, 40});
    l->setFont(Font::boldSystemFont(30));
    c.setup(*l);
    EXPECT_TRUE(test::near(test::solidInk(*test::renderView(*l)), c.expected));
  }
}

TEST_F(LabelTest, InlineImageAttachmentsDraw) {
  auto attachment = std::make_shared<TextAttachment>();
  attachment->image = test::solid({12, 12}, Color::red());
  AttributedString text("看");
  text.append(AttributedString::withAttachment(attachment));
  text.append("!");
  auto l = make<Label>(Rect{0, 0, 100, 30});
  l->setAttributedText(text);
  auto image = test::renderView(*l);
  Rect red = test::inkBounds(
      *image, [](const Color& px) { return px.r > 0.9 && px.g < 0.1 && px.a > 0.9; });
  EXPECT_NEAR(red.width(), 12, 1);
  EXPECT_NEAR(red.height(), 12, 1);
  EXPECT_GT(red.minX(), 10);  // after the first character
}

TEST_F(LabelTest, ShrinksTheFontToFitWhenAllowed) {
  auto l = label("A rather long title that cannot fit", {0, 0, 120, 30});
  EXPECT_EQ(l->effectiveFont().pointSize(), 17);
  l->setAdjustsFontSizeToFitWidth(true);
  EXPECT_EQ(l->effectiveFont().pointSize(), 17);  // no minimum scale: never shrinks
  l->setMinimumScaleFactor(0.3);
  double shrunk = l->effectiveFont().pointSize();
  EXPECT_LT(shrunk, 17);
  EXPECT_GE(shrunk, 17 * 0.3);
  auto probe = label(l->text());
  probe->setFont(Font::systemFont(shrunk));
  EXPECT_LE(probe->sizeThatFits({0, 0}).width, 120);
  // A floor that is too high stops the shrinking there (the text is then truncated).
  l->setMinimumScaleFactor(0.9);
  EXPECT_NEAR(l->effectiveFont().pointSize(), 17 * 0.9, 0.01);
  // Room enough: full size again.
  l->setFrame({0, 0, 600, 30});
  EXPECT_EQ(l->effectiveFont().pointSize(), 17);
}

}  // namespace
}  // namespace kit
