/*
 * Exercises two labels that draw a badge image after their text, one holding a single text and one
 * a stack of paragraphs. Many checks ask a label for its computed geometry, through
 * placementInRect or paragraphsInRect, and compare it with the label's plain text rectangle or
 * with sums worked out by hand. Others render a label and look for badge-coloured pixels, or write
 * a snapshot. Each test builds its own labels, so what the tests share is the badge colour and a
 * few helpers. Fonts, margins and modes are set before the geometry is read, because they feed
 * into it.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/controls/BDWFollowImageLabel.h"
#include "app/controls/BDWVerticalLabel.h"
#include "app/controls/BDWVerticalLabelItem.h"
#include "kit/render/Image.h"
#include "kit/testing/Snapshot.h"
#include "kit/testing/UiTest.h"

namespace {

using kit::AttributedString;
using kit::Rect;
using kit::testing::UiTest;

class BDWLabelsTest : public UiTest {};

const kit::Color kBadge = kit::Color::rgb(221, 23, 23);

// A badge twice as wide as it is high, in a colour the tests look for.
std::shared_ptr<kit::Image> badge() {
  return kit::Image::filled({20, 10}, kBadge);
}

// Sets the font and leaves the other attributes at their defaults, so the paragraph style stays
// absent and the vertical label has one to add.
kit::TextAttributes withFont(double size) {
  kit::TextAttributes a;
  a.font = kit::Font::systemFont(size);
  return a;
}

// A paragraph whose lines are exactly `lineHeight` points high.
AttributedString fixedLines(const std::string& text, double lineHeight) {
  kit::TextAttributes a = withFont(14);
  kit::ParagraphStyle style;
  // Equal minimum and maximum pin the line height whatever the font's metrics are, so paragraph
  // positions can be compared with plain sums such as 17 + 4 = 21.
  style.minimumLineHeight = style.maximumLineHeight = lineHeight;
  a.paragraphStyle = style;
  return AttributedString(text, a);
}

// Compares with a tolerance of 0.05 per channel, so slight shifts from scaling or blending still
// match. The last test applies to the first colour alone, so pass the rendered pixel as `a`: a
// nearly transparent pixel is then refused whatever its colour.
bool near(const kit::Color& a, const kit::Color& b) {
  return std::abs(a.r - b.r) < 0.05 && std::abs(a.g - b.g) < 0.05 && std::abs(a.b - b.b) < 0.05 &&
         a.a > 0.9;
}

// Whether any pixel of `rect` (points) of `image` is the badge colour.
bool showsBadge(const kit::Image& image, const Rect& rect) {
  // The rectangle is in points and the pixels are addressed in device units. At scale 2, x from 10
  // to 42 covers pixel columns 20 to 83, the far edge being left out. The caller must keep the
  // rectangle within the image.
  const double s = image.scale();
  for (int y = int(rect.y() * s); y < int(rect.maxY() * s); ++y)
    for (int x = int(rect.x() * s); x < int(rect.maxX() * s); ++x)
      if (near(image.pixel(x, y), kBadge)) return true;
  return false;
}

TEST_F(BDWLabelsTest, TextRectMovesToTheTopMiddleOrBottomKeepingItsSize) {
  auto label = std::make_shared<BDWFollowImageLabel>(Rect{0, 0, 200, 100});
  label->setText("置顶");
  EXPECT_EQ(label->verticalAlignment(), 1);
  EXPECT_TRUE(label->isAlwaysShow());
  // The bounds start at y = 10 rather than 0, so a position computed from the height alone,
  // without the origin, would fail every case.
  const Rect bounds{0, 10, 200, 100};
  // The qualified call skips the override and gives the kit's own rectangle. It is the reference
  // for x, width and height, which the override must hand through unchanged while it replaces y.
  const Rect inherited = label->kit::Label::textRectForBounds(bounds, 1);
  ASSERT_GT(inherited.height(), 0);
  // 0 means top and 2 means bottom; 1 and the out-of-range values 5 and -1 all give the middle.
  // With a text 20 points high the expected y is 10 at the top, 10 + 80 / 2 = 50 in the middle and
  // 110 - 20 = 90 at the bottom.
  struct Case {
    int32_t alignment;
    double y;
  } cases[] = {
      {0, 10},
      {1, 10 + (100 - inherited.height()) / 2},
      {2, 110 - inherited.height()},
      {5, 10 + (100 - inherited.height()) / 2},
      {-1, 10 + (100 - inherited.height()) / 2},
  };
  for (const Case& c : cases) {
    label->setVerticalAlignment(c.alignment);
    const Rect r = label->textRectForBounds(bounds, 1);
    EXPECT_EQ(r, (Rect{inherited.x(), c.y, inherited.width(), inherited.height()})) << c.alignment;
  }
}

// The image is a square of the text's height after the text and its margin; a text that
// reaches the image's place narrows when the image must always show, and keeps its width
// (pushing the image past the right edge) when it need not.
TEST_F(BDWLabelsTest, FollowImageSitsAfterTheTextOrNarrowsIt) {
  const std::string shortText = "短标题";
  const std::string longText = "这是一个很长很长的标题，会一直写到标签的右边缘还要更长一些";
  struct Case {
    const char* what;
    const std::string* text;
    bool image, alwaysShow;
    bool narrowed;  // text width = label width − side
  } cases[] = {
      {"short", &shortText, true, true, false},
      {"short, need not show", &shortText, true, false, false},
      {"long, always shown", &longText, true, true, true},
      {"long, need not show", &longText, true, false, false},
      {"no image", &longText, false, true, false},
  };
  for (const Case& c : cases) {
    // A new label for each case keeps the image and the margin of one case from reaching the next;
    // the last case depends on having no image.
    auto label = std::make_shared<BDWFollowImageLabel>(Rect{0, 0, 250, 40});
    label->setText(*c.text);
    label->setImageLeftMargin(3);
    label->setAlwaysShow(c.alwaysShow);
    if (c.image) label->setLastImage(badge());
    // textRectForBounds takes no account of the image, so it serves as the measure of the text
    // before placementInRect shortens it.
    const Rect text = label->textRectForBounds(label->bounds(), 1);
    const auto p = label->placementInRect(label->bounds());
    EXPECT_EQ(p.text.y(), text.y()) << c.what;
    EXPECT_EQ(p.text.height(), text.height()) << c.what;
    if (!c.image) {
      EXPECT_TRUE(p.image.isEmpty()) << c.what;
      EXPECT_EQ(p.text, text) << c.what;
      continue;
    }
    // The image's side comes from the text's height, not from the badge's own 20 by 10. For a text
    // 250 wide and 20 high that must make room, the text becomes 230 wide and the image starts at
    // 233. The narrowing takes off the side alone, without the margin.
    const double side = text.height();
    EXPECT_DOUBLE_EQ(p.text.width(), c.narrowed ? text.width() - side : text.width()) << c.what;
    EXPECT_EQ(p.image, (Rect{p.text.width() + 3, text.y(), side, side})) << c.what;
  }
}

TEST_F(BDWLabelsTest, AttributesAreRebuiltByTheImageAndItsMarginOnly) {
  BDWFollowImageLabel label(Rect{0, 0, 200, 30});
  // Until an image or a margin is set, no attributes have been built and the label reports the
  // default set.
  EXPECT_EQ(label.textAttr(), kit::TextAttributes{});
  label.setFont(kit::Font::systemFont(15));
  label.setTextColor(kit::Color::rgb(55, 55, 55));
  label.setLineBreakMode(kit::LineBreakMode::TruncateMiddle);
  label.setTextAlignment(kit::TextAlignment::Center);
  // Setting the image is what collects the font, colour, line break mode and alignment, so it has
  // to come after those four setters for the values to be found below.
  label.setLastImage(badge());
  ASSERT_TRUE(label.textAttr().paragraphStyle);
  EXPECT_EQ(label.textAttr().font, kit::Font::systemFont(15));
  EXPECT_EQ(label.textAttr().foregroundColor, kit::Color::rgb(55, 55, 55));
  EXPECT_EQ(label.textAttr().paragraphStyle->lineBreakMode, kit::LineBreakMode::TruncateMiddle);
  EXPECT_EQ(label.textAttr().paragraphStyle->alignment, kit::TextAlignment::Center);

  // Neither a new font nor a new text rebuilds the attributes: they still hold the 15-point font
  // here. The margin setter further down rebuilds them and picks up the 20-point one.
  label.setFont(kit::Font::systemFont(20));
  label.setText("另一段");
  EXPECT_EQ(label.textAttr().font, kit::Font::systemFont(15));
  label.setImageLeftMargin(2);
  EXPECT_EQ(label.textAttr().font, kit::Font::systemFont(20));
}

// Drawing lays the attributes over a copy: the label's own text stays as set (assigning the
// copy while drawing would ask for the next draw, without end).
TEST_F(BDWLabelsTest, DrawingLeavesTheLabelsTextAlone) {
  auto follow = std::make_shared<BDWFollowImageLabel>(Rect{0, 0, 200, 30});
  follow->setAttributedText(AttributedString("富文本", withFont(13)));
  follow->setLastImage(badge());
  auto vertical = std::make_shared<BDWVerticalLabel>(Rect{0, 0, 200, 60});
  vertical->setDataSource(
      {BDWVerticalLabelItem::verticalLabel(AttributedString("第一段"), badge())});
  // Both classes go through the same steps by way of their common base. The raw pointers are valid
  // because the two shared pointers outlive the loop.
  for (kit::Label* label :
       {static_cast<kit::Label*>(follow.get()), static_cast<kit::Label*>(vertical.get())}) {
    // The copy is taken before rendering, so the comparison covers the characters and their
    // attributes as they stood after the setters ran.
    const AttributedString before = label->attributedText();
    kit::testing::renderSnapshot(*label);
    EXPECT_EQ(label->attributedText(), before);
  }
}

// Text that fills the width: with alwaysShow the badge is drawn inside the label; without it
// the badge lies beyond the label's right edge (seen here because the label does not clip).
TEST_F(BDWLabelsTest, FollowImageLabelSnapshots) {
  for (bool alwaysShow : {true, false}) {
    auto container = std::make_shared<kit::View>(Rect{0, 0, 320, 50});
    container->setBackgroundColor(kit::Color::whiteColor());
    auto label = std::make_shared<BDWFollowImageLabel>(Rect{10, 10, 250, 30});
    label->setFont(kit::Font::systemFont(16));
    label->setText("虚拟现实全景视频：在雪山之巅俯瞰整片云海日出");
    label->setImageLeftMargin(3);
    // The text, the font and the image are the same in both rounds, so this flag alone decides
    // whether the badge starts before or beyond the label's right edge.
    label->setAlwaysShow(alwaysShow);
    label->setLastImage(kit::Image::named("label_badge_hot"));
    container->addSubview(label);
    const auto p = label->placementInRect(label->bounds());
    auto image = kit::testing::renderSnapshot(*container);
    // The placement is in the label's own coordinates, while the picture is of the container. The
    // label sits at (10, 10), hence the shift before pixels are looked up.
    const Rect badgeRect = p.image.offsetBy(10, 10);
    EXPECT_TRUE(showsBadge(*image, badgeRect)) << alwaysShow;
    // The label's right edge is at 260.
    EXPECT_EQ(badgeRect.x() < 260, alwaysShow) << badgeRect.x();
    kit::testing::writeSnapshot(*container, std::string("bdw-follow-image-label-always-show-") +
                                                (alwaysShow ? "yes" : "no"));
  }
}

// Setting the data source also gives the label a shortened text, the paragraphs cut and joined by
// line breaks, and the cases compare that text. An empty or null item in the middle adds no second
// line break, but an empty last item leaves the break before it in place.
TEST_F(BDWLabelsTest, SizingTextKeepsTenUtf16UnitsPerParagraph) {
  using Items = std::vector<std::shared_ptr<BDWVerticalLabelItem>>;
  auto item = [](const std::string& s) {
    return BDWVerticalLabelItem::verticalLabel(AttributedString(s), nullptr);
  };
  struct Case {
    const char* what;
    Items items;
    // The limit counts UTF-16 units, and each emoji takes two. Six emoji are 12 units and are cut
    // to five, exactly 10. With a letter in front, the tenth unit would be the first half of the
    // fifth emoji, so that emoji is dropped whole and 9 units remain.
    std::string sizing;
  } cases[] = {
      {"16 characters", {item("零一二三四五六七八九十甲乙丙丁戊")}, "零一二三四五六七八九"},
      {"two paragraphs", {item("0123456789abcdef"), item("短")}, "0123456789\n短"},
      {"empty paragraph between", {item("甲乙"), item(""), item("丙")}, "甲乙\n丙"},
      {"not an item", {item("甲乙"), nullptr, item("丙")}, "甲乙\n丙"},
      {"empty last paragraph", {item("甲乙"), item("")}, "甲乙\n"},
      {"pairs at the cut", {item("😀😀😀😀😀😀")}, "😀😀😀😀😀"},
      {"pair across the cut", {item("a😀😀😀😀😀")}, "a😀😀😀😀"},
      {"nothing", {}, ""},
  };
  for (Case& c : cases) {
    BDWVerticalLabel label(Rect{0, 0, 300, 80});
    label.setDataSource(c.items);
    EXPECT_EQ(label.attributedText().string(), c.sizing) << c.what;
    EXPECT_EQ(label.numberOfLines(), 0) << c.what;
    EXPECT_FALSE(label.clipsToBounds()) << c.what;
  }

  // The parts keep their attributes.
  BDWVerticalLabel label(Rect{0, 0, 300, 80});
  label.setDataSource(
      {BDWVerticalLabelItem::verticalLabel(AttributedString("大标题", withFont(20)), nullptr),
       BDWVerticalLabelItem::verticalLabel(AttributedString("小字", withFont(11)), nullptr)});
  EXPECT_EQ(label.attributedText().attributesAt(0).font, kit::Font::systemFont(20));
  // Index 4 is the first character of the second paragraph: three characters of the title take 0
  // to 2 and the joining line break takes 3.
  EXPECT_EQ(label.attributedText().attributesAt(4).font, kit::Font::systemFont(11));
}

// An item whose text has no paragraph style gets one when it is handed to a label: the line break
// mode comes from the label and the alignment from the item. A style the text already carries wins
// over both, which the first case shows by asking for alignment 1 and still expecting Right.
TEST_F(BDWLabelsTest, ParagraphStyleIsKeptOrAddedFromTheLabelAndTheItem) {
  kit::ParagraphStyle own;
  own.alignment = kit::TextAlignment::Right;
  own.lineBreakMode = kit::LineBreakMode::CharWrap;
  kit::TextAttributes styled;
  styled.paragraphStyle = own;
  struct Case {
    const char* what;
    AttributedString string;
    int64_t alignment;
    kit::ParagraphStyle expected;
  } cases[] = {
      {"own style kept", AttributedString("自带样式", styled), 1, own},
      {"left",
       AttributedString("左"),
       0,
       {kit::TextAlignment::Left, kit::LineBreakMode::TruncateMiddle}},
      {"centre",
       AttributedString("中"),
       1,
       {kit::TextAlignment::Center, kit::LineBreakMode::TruncateMiddle}},
      {"right",
       AttributedString("右"),
       2,
       {kit::TextAlignment::Right, kit::LineBreakMode::TruncateMiddle}},
      {"justified as left",
       AttributedString("两端"),
       3,
       {kit::TextAlignment::Left, kit::LineBreakMode::TruncateMiddle}},
  };
  for (const Case& c : cases) {
    BDWVerticalLabel label(Rect{0, 0, 300, 80});
    label.setLineBreakMode(kit::LineBreakMode::TruncateMiddle);
    auto item = BDWVerticalLabelItem::verticalLabel(c.string, nullptr);
    EXPECT_EQ(item->textAlignment(), 0);
    // The alignment and the label's line break mode are both set before the data source, since the
    // style is made from them at that point.
    item->setTextAlignment(c.alignment);
    label.setDataSource({item});
    // The string is read back from the item, not from the label: setDataSource has changed the
    // item's own text. A single run shows that the style covers all of it, with no stretch left
    // bare.
    const auto& runs = item->string().runs();
    ASSERT_EQ(runs.size(), 1u) << c.what;  // over the whole text
    EXPECT_EQ(runs[0].attributes.paragraphStyle, c.expected) << c.what;
  }
}

// Paragraphs of 17-point lines, 4 points apart, in a label 300 wide with a 16-point font:
// rectangles by alignment, running y without margins, badge after the text.
TEST_F(BDWLabelsTest, ParagraphsStackFromTheTopWithAMarginBeforeAllButTheFirst) {
  BDWVerticalLabel label(Rect{0, 0, 300, 100});
  label.setFont(kit::Font::systemFont(16));
  label.setVerticalMargin(4);
  label.setImageLeftMargin(3);
  auto first = BDWVerticalLabelItem::verticalLabel(fixedLines("左边的标题", 17), badge());
  auto second = BDWVerticalLabelItem::verticalLabel(fixedLines("居中", 17), nullptr);
  second->setTextAlignment(1);
  auto third = BDWVerticalLabelItem::verticalLabel(fixedLines("靠右", 17), badge());
  third->setTextAlignment(2);
  auto fourth = BDWVerticalLabelItem::verticalLabel(fixedLines("自然", 17), nullptr);
  fourth->setTextAlignment(4);
  label.setDataSource({first, second, third, fourth});

  const auto ps = label.paragraphsInRect(label.bounds());
  ASSERT_EQ(ps.size(), 4u);
  // The left edge is asked from the label instead of being written as 0, so the expectation
  // follows whatever x the kit gives its text rectangle.
  const double x0 = label.textRectForBounds(label.bounds(), 0).x();
  struct Expected {
    // The margin is added once to the place of each later paragraph and not carried on. The second
    // is at 17 + 4 = 21, the third at 17 + 17 + 4 = 38 and the fourth at 51 + 4 = 55.
    double x, y;
  } expected[] = {
      {x0, 0},
      {(300 - ps[1].text.width()) / 2, 21},
      {300 - ps[2].text.width(), 38},
      {x0, 55},
  };
  for (size_t i = 0; i < ps.size(); ++i) {
    EXPECT_DOUBLE_EQ(ps[i].text.height(), 17) << i;
    EXPECT_GT(ps[i].text.width(), 0) << i;
    EXPECT_DOUBLE_EQ(ps[i].text.x(), expected[i].x) << i;
    EXPECT_DOUBLE_EQ(ps[i].text.y(), expected[i].y) << i;
  }
  // 16 points high, twice as wide; at the paragraph's width + margin, one point below the
  // running y (the margin not included).
  EXPECT_TRUE(ps[0].drawsImage);
  // The badge's height is the label's font size, 16, and its width follows the image's
  // proportions, 20 to 10, giving 32. For the third paragraph the running y is 34, so its badge is
  // at 35 while its text is at 38.
  EXPECT_EQ(ps[0].image, (Rect{ps[0].text.width() + 3, 1, 32, 16}));
  EXPECT_TRUE(ps[2].drawsImage);
  EXPECT_EQ(ps[2].image, (Rect{ps[2].text.width() + 3, 35, 32, 16}));
  EXPECT_FALSE(ps[1].drawsImage);
}

// Paragraphs are drawn as strings: with the label's truncating line break mode a summary longer
// than the width stays on one line, cut at the end; a wrapping mode lets it wrap.
TEST_F(BDWLabelsTest, ATruncatingModeKeepsEachParagraphOnOneLine) {
  struct Case {
    kit::LineBreakMode mode;
    bool oneLine;
  } cases[] = {{kit::LineBreakMode::TruncateTail, true}, {kit::LineBreakMode::WordWrap, false}};
  for (const auto& c : cases) {
    BDWVerticalLabel label(Rect{0, 0, 160, 60});
    label.setFont(kit::Font::systemFont(12));
    // The items bring no paragraph style of their own, so this mode is the one their paragraphs
    // are laid out with. It has to be set before the data source.
    label.setLineBreakMode(c.mode);
    auto title = BDWVerticalLabelItem::verticalLabel(AttributedString("冰岛极光", withFont(14)), nullptr);
    auto summary = BDWVerticalLabelItem::verticalLabel(
        AttributedString("零下二十度的夜空，绿色光带铺满天幕，一直到天亮。", withFont(12)), nullptr);
    label.setDataSource({title, summary});
    const auto ps = label.paragraphsInRect(label.bounds());
    ASSERT_EQ(ps.size(), 2u);
    // The height of one character in the summary's font stands for one line. The extra point in
    // the comparison absorbs rounding, and is far less than a second line would add.
    const double line = kit::TextLayout("零", kit::TextLayoutOptions{.font = kit::Font::systemFont(12)}).size().height;
    EXPECT_EQ(ps[1].text.height() <= line + 1, c.oneLine) << int(c.mode) << " " << ps[1].text.height();
    EXPECT_LE(ps[1].text.width(), 160);
  }
}

// A title that fills the width: with alwaysShow it narrows by the badge's width and the badge
// is drawn; without, the title keeps its width and the badge is left out.
TEST_F(BDWLabelsTest, AFullWidthTitleNarrowsOrDropsItsBadge) {
  for (bool alwaysShow : {true, false}) {
    auto shared = std::make_shared<BDWVerticalLabel>(Rect{0, 0, 200, 60});
    BDWVerticalLabel& label = *shared;
    label.setFont(kit::Font::systemFont(12));
    label.setAlwaysShow(alwaysShow);
    auto full = BDWVerticalLabelItem::verticalLabel(
        AttributedString("一个会占满整行宽度并且还要继续写下去的标题", withFont(14)), badge());
    label.setDataSource({full});
    const auto p = label.paragraphsInRect(label.bounds())[0];
    // A second label with the same size and font but no badge tells how wide the title is by
    // itself. It wraps the string taken from the first item, which already carries its paragraph
    // style, so both labels measure the same text.
    const BDWVerticalLabel::Paragraph unbadged = [&] {
      BDWVerticalLabel plain(Rect{0, 0, 200, 60});
      plain.setFont(kit::Font::systemFont(12));
      plain.setDataSource({BDWVerticalLabelItem::verticalLabel(full->string(), nullptr)});
      return plain.paragraphsInRect(plain.bounds())[0];
    }();
    // Checks that the case is the intended one. The badge is 12 high, from the label's font, and
    // so 24 wide; a title under 176 points would leave room for it and the two modes would not
    // differ.
    ASSERT_GE(unbadged.text.width(), 200 - 24);
    EXPECT_EQ(p.drawsImage, alwaysShow);
    EXPECT_DOUBLE_EQ(p.text.width(),
                     alwaysShow ? unbadged.text.width() - 24 : unbadged.text.width());

    auto image = kit::testing::renderSnapshot(label);
    EXPECT_EQ(showsBadge(*image, label.bounds()), alwaysShow);
  }
}

// The middle item has neither width nor height, and its margin does not add up either: the third
// paragraph is at 17 + 0 + 4 = 21, just where a second one would be.
TEST_F(BDWLabelsTest, AnEmptyParagraphTakesNoHeight) {
  BDWVerticalLabel label(Rect{0, 0, 300, 100});
  label.setVerticalMargin(4);
  label.setDataSource({BDWVerticalLabelItem::verticalLabel(fixedLines("甲", 17), nullptr),
                       BDWVerticalLabelItem::verticalLabel(AttributedString(), nullptr),
                       BDWVerticalLabelItem::verticalLabel(fixedLines("乙", 17), nullptr)});
  const auto ps = label.paragraphsInRect(label.bounds());
  EXPECT_EQ(ps[1].text.height(), 0);
  EXPECT_EQ(ps[1].text.width(), 0);
  EXPECT_EQ(ps[2].text.y(), 21);
}

TEST_F(BDWLabelsTest, ParagraphLabelSnapshot) {
  auto container = std::make_shared<kit::View>(Rect{0, 0, 375, 110});
  container->setBackgroundColor(kit::Color::whiteColor());
  auto label = std::make_shared<BDWVerticalLabel>(Rect{10, 10, 355, 90});
  label->setFont(kit::Font::systemFont(14));
  label->setImageLeftMargin(3);
  label->setVerticalMargin(4);
  kit::TextAttributes title = withFont(15);
  title.foregroundColor = kit::Color::rgb(55, 55, 55);
  kit::TextAttributes summary = withFont(13);
  summary.foregroundColor = kit::Color::rgb(127, 127, 127);
  label->setDataSource({
      BDWVerticalLabelItem::verticalLabel(AttributedString("翼装飞行穿越天门山", title),
                                          kit::Image::named("label_badge_hot")),
      BDWVerticalLabelItem::verticalLabel(
          AttributedString("跟随世界顶级翼装飞行员，从千米高空一跃而下，穿过山洞与云海", summary),
          nullptr),
      BDWVerticalLabelItem::verticalLabel(AttributedString("全景视频 · 12.6万次播放", summary),
                                          kit::Image::named("video_icon_title")),
  });
  container->addSubview(label);
  // The geometry is asked from the same label that is drawn into the snapshot, so the positions
  // checked here are those of the picture. The second item has no image, so its flag is not looked
  // at.
  const auto ps = label->paragraphsInRect(label->bounds());
  EXPECT_TRUE(ps[0].drawsImage);
  EXPECT_TRUE(ps[2].drawsImage);
  // One margin below the title; the margins are not added up, so the third paragraph starts
  // right where the second ends.
  EXPECT_DOUBLE_EQ(ps[1].text.y(), ps[0].text.maxY() + 4);
  EXPECT_DOUBLE_EQ(ps[2].text.y(), ps[1].text.maxY());
  kit::testing::writeSnapshot(*container, "bdw-vertical-label-three-paragraphs");
}

}  // namespace
