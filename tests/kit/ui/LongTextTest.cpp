// A 100 kB text without a break opportunity in labels and buttons: what they draw and measure
// is what the text cut at the layout bound gives, and the characters shaped stay near what
// they can show.

#include <gtest/gtest.h>

#include <functional>

#include "ViewRenderSupport.h"
#include "kit/core/Text.h"
#include "kit/render/Text.h"
#include "kit/testing/UiTest.h"
#include "kit/ui/Button.h"
#include "kit/ui/Label.h"

namespace kit {
namespace {

using testing::UiTest;

// Letters and digits of several widths: no break opportunity in 100 kB.
std::string unbreakable() {
  std::string s;
  while (s.size() < 100'000) s += "Wi0mH1lxQ2";
  return s;
}

::testing::AssertionResult samePixels(const Image& a, const Image& b) {
  if (a.pixelWidth() != b.pixelWidth() || a.pixelHeight() != b.pixelHeight())
    return ::testing::AssertionFailure() << "sizes differ: " << a.pixelWidth() << "x"
                                         << a.pixelHeight() << " and " << b.pixelWidth() << "x"
                                         << b.pixelHeight();
  for (int y = 0; y < a.pixelHeight(); ++y)
    for (int x = 0; x < a.pixelWidth(); ++x)
      if (!(a.pixel(x, y) == b.pixel(x, y)))
        return ::testing::AssertionFailure() << "pixel " << x << "," << y << " differs";
  return ::testing::AssertionSuccess();
}

class LongTextTest : public UiTest {};

TEST_F(LongTextTest, LabelsDrawAndMeasureTheTextCutAtTheirBound) {
  const std::string whole = unbreakable();
  TextAttributes bold, red;
  bold.font = Font::boldSystemFont(20);
  red.foregroundColor = Color::red();
  AttributedString attributed(whole);
  attributed.addAttributes(bold, {0, 40});
  attributed.addAttributes(red, {30, 50'000});

  struct Case {
    const char* name;
    int lines;
    LineBreakMode mode;
    Size frame;
    bool attributed;
  } cases[] = {
      {"one line, cut at the tail", 1, LineBreakMode::TruncateTail, {300, 30}, false},
      {"one line, cut at the head", 1, LineBreakMode::TruncateHead, {300, 30}, false},
      {"two lines", 2, LineBreakMode::TruncateTail, {300, 50}, false},
      {"as many lines as the height holds", 0, LineBreakMode::WordWrap, {300, 120}, false},
      {"attributed, two lines cut in the middle", 2, LineBreakMode::TruncateMiddle, {300, 60}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto configure = [&](Label& l) {
      l.setNumberOfLines(c.lines);
      l.setLineBreakMode(c.mode);
      l.setFont(Font::systemFont(15));
    };
    auto full = std::make_shared<Label>(Rect{{0, 0}, c.frame});
    configure(*full);
    if (c.attributed)
      full->setAttributedText(attributed);
    else
      full->setText(whole);

    // The cut the label's drawing makes.
    TextLayoutOptions o;
    o.font = full->font();
    o.maxWidth = c.frame.width;
    o.maxHeight = c.frame.height;
    o.numberOfLines = c.lines;
    o.lineBreakMode = c.mode;
    const AttributedString cutText = cutToLayoutBound(full->attributedText(), o);
    ASSERT_LT(cutText.length(), 20'000u);
    auto cut = std::make_shared<Label>(Rect{{0, 0}, c.frame});
    configure(*cut);
    if (c.attributed)
      cut->setAttributedText(cutText);
    else
      cut->setText(cutText.string());

    const uint64_t before = shapedCharacterCount();
    auto drawn = test::renderView(*full);
    EXPECT_TRUE(samePixels(*drawn, *test::renderView(*cut)));
    if (c.lines == 0) {
      // Measured without a height, all of it is shown (see the test below); drawn in its
      // height, only what fits is shaped.
      EXPECT_LT(shapedCharacterCount() - before, whole.size() / 4);
      continue;
    }
    const Size fits = full->sizeThatFits({300, 0});
    const Size natural = full->intrinsicContentSize();
    // A few layouts (drawing, the fitting sizes), each of a cut text.
    EXPECT_LT(shapedCharacterCount() - before, whole.size() / 4);
    if (c.lines == 1) {
      // One line is measured unwrapped: wider than any screen, as high as the line.
      EXPECT_GT(fits.width, 812);
      EXPECT_EQ(fits.height, cut->sizeThatFits({300, 0}).height);
    } else {
      EXPECT_EQ(fits, cut->sizeThatFits({300, 0}));
    }
    EXPECT_EQ(natural.height, cut->intrinsicContentSize().height);
  }
}

TEST_F(LongTextTest, LabelWithoutALineLimitIsSizedWithinItsBound) {
  // Unlimited lines and no height: the text may be as tall as a drawing can be. Its layout
  // still costs about its length, not its length times its lines.
  auto l = std::make_shared<Label>(Rect{0, 0, 300, 0});
  l->setNumberOfLines(0);
  l->setFont(Font::systemFont(15));
  std::string text = unbreakable().substr(0, 20'000);
  l->setText(text);
  const uint64_t before = shapedCharacterCount();
  const Size fits = l->sizeThatFits({300, 0});
  EXPECT_LE(shapedCharacterCount() - before, text.size());
  EXPECT_LE(fits.width, 300);
  EXPECT_GT(fits.height, 20'000 / 60 * l->font().lineHeight());  // every line of it
}

// A label laid out and drawn at one width, then narrowed or widened: it draws and measures as
// a label made at its new width (nothing laid out from the text at the first width stays).
TEST_F(LongTextTest, LabelResizedAfterItsFirstDrawingDrawsAsOneMadeAtItsNewWidth) {
  const std::string whole = unbreakable();
  struct Case {
    const char* name;
    int lines;
    LineBreakMode mode;
    double first, then;
  } cases[] = {
      {"one line narrowed", 1, LineBreakMode::TruncateTail, 300, 120},
      {"two lines widened", 2, LineBreakMode::TruncateTail, 120, 300},
      {"two lines cut in the middle, narrowed", 2, LineBreakMode::TruncateMiddle, 300, 90},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto make = [&](double width) {
      auto l = std::make_shared<Label>(Rect{0, 0, width, 20.0 * c.lines});
      l->setNumberOfLines(c.lines);
      l->setLineBreakMode(c.mode);
      l->setFont(Font::systemFont(15));
      l->setText(whole);
      return l;
    };
    auto resized = make(c.first);
    test::renderView(*resized);
    (void)resized->sizeThatFits({c.first, 0});
    resized->setFrame(Rect{0, 0, c.then, 20.0 * c.lines});
    auto fresh = make(c.then);
    EXPECT_TRUE(samePixels(*test::renderView(*resized), *test::renderView(*fresh)));
    EXPECT_EQ(resized->sizeThatFits({c.then, 0}), fresh->sizeThatFits({c.then, 0}));
    EXPECT_EQ(resized->intrinsicContentSize(), fresh->intrinsicContentSize());
  }
}

// A plain text is laid out without an attributed copy of it: disabled, highlighted in a colour
// and with a shadow, it still draws and measures as the same text given with attributes.
TEST_F(LongTextTest, PlainTextDrawsAsTheSameTextAttributed) {
  const std::string whole = unbreakable();
  for (int state = 0; state < 3; ++state) {
    SCOPED_TRACE(state == 0 ? "disabled" : state == 1 ? "highlighted" : "with a shadow");
    auto make = [&](bool attributed) {
      auto l = std::make_shared<Label>(Rect{0, 0, 300, 40});
      l->setNumberOfLines(2);
      l->setFont(Font::systemFont(15));
      if (attributed)
        l->setAttributedText(AttributedString(whole));
      else
        l->setText(whole);
      l->setEnabled(state != 0);
      l->setHighlightedTextColor(Color::red());
      l->setHighlighted(state == 1);
      if (state == 2) {
        l->setShadowColor(Color::blue());
        l->setShadowOffset({1, 1});
      }
      return l;
    };
    auto plain = make(false), attributed = make(true);
    EXPECT_TRUE(samePixels(*test::renderView(*plain), *test::renderView(*attributed)));
    EXPECT_EQ(plain->sizeThatFits({300, 0}), attributed->sizeThatFits({300, 0}));
    EXPECT_EQ(plain->sizeThatFits({0, 0}), attributed->sizeThatFits({0, 0}));
  }
}

TEST_F(LongTextTest, ButtonTitleIsCutInTheMiddleLikeItsCutText) {
  const std::string whole = unbreakable() + "END";
  auto make = [&](const std::string& title) {
    auto b = std::make_shared<Button>(Rect{0, 0, 200, 44}, ButtonType::System);
    window_->addSubview(b);
    b->setTitle(title);
    b->layoutIfNeeded();
    return b;
  };
  const uint64_t before = shapedCharacterCount();
  auto full = make(whole);
  auto drawn = test::renderView(*full);
  const Size natural = full->intrinsicContentSize();
  EXPECT_LT(shapedCharacterCount() - before, whole.size() / 4);

  Label* label = full->titleLabel();
  TextLayoutOptions o;
  o.font = label->font();
  o.maxWidth = label->bounds().width();
  o.maxHeight = label->bounds().height();
  o.numberOfLines = 1;
  o.lineBreakMode = LineBreakMode::TruncateMiddle;
  const std::string cutTitle = cutToLayoutBound(AttributedString(whole), o).string();
  ASSERT_LT(cutTitle.size(), 20'000u);
  EXPECT_TRUE(hasSuffix(cutTitle, "END"));  // the end shows after the "…"
  auto cut = make(cutTitle);
  EXPECT_TRUE(samePixels(*drawn, *test::renderView(*cut)));
  EXPECT_EQ(natural.height, cut->intrinsicContentSize().height);
}

}  // namespace
}  // namespace kit
