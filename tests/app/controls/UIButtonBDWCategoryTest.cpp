/*
 * Checks the badge dot that UIButton_BDWCategory hangs on a button's title label. Any value given
 * to setBadgeValue, even an empty text, puts the dot on the label, and nullopt takes it off.
 * badgeLabel and badgeValue read the state back, so the tests set values and then look at the
 * dot's object, parent and appearance. The dot is a subview of the title label, so its position is
 * in that label's coordinates.
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "app/controls/UIButton+BDWCategory.h"
#include "kit/render/Color.h"
#include "kit/render/Font.h"
#include "kit/testing/Snapshot.h"
#include "kit/ui/Button.h"
#include "kit/ui/Label.h"
#include "kit/ui/View.h"

namespace {

using namespace UIButton_BDWCategory;

std::shared_ptr<kit::Button> titledButton(const std::string& title) {
  auto button = std::make_shared<kit::Button>(kit::Rect{0, 0, 80, 44});
  button->setTitle(title);
  button->setTitleColor(kit::Color::rgb(55, 55, 55));
  button->titleLabel()->setFont(kit::Font::systemFont(15));
  // Layout runs after the title and font are set, so the title label is placed before a test reads
  // its frame.
  button->layoutIfNeeded();
  return button;
}

TEST(ButtonBadgeTest, DotSitsOutsideTheTitlesTopRightCorner) {
  auto button = titledButton("精选");
  // A title label 40 points wide, wherever the button put it.
  kit::Label* title = button->titleLabel();
  title->setFrame({title->frame().x(), title->frame().y(), 40, title->frame().height()});
  setBadgeValue(*button, "3");
  auto dot = badgeLabel(*button);
  ASSERT_NE(dot, nullptr);
  EXPECT_EQ(dot->superview(), title);
  // The 5 by 5 dot spans x 40 to 45 and y -5 to 0, so its bottom left corner touches the label's
  // top right corner at (40, 0).
  EXPECT_EQ(dot->center(), (kit::Point{42.5, -2.5}));
  EXPECT_EQ(dot->bounds().size, (kit::Size{5, 5}));
  EXPECT_EQ(dot->backgroundColor(), kit::Color::rgb(221, 23, 23));
  EXPECT_EQ(dot->layer().cornerRadius, 2.5);
  EXPECT_TRUE(dot->clipsToBounds());
  EXPECT_EQ(dot->text(), "");  // the value is never shown
}

TEST(ButtonBadgeTest, ValueShowsHidesAndBringsBackTheSameDot) {
  auto button = titledButton("电影");
  EXPECT_EQ(badgeLabel(*button), nullptr);  // nothing made before a value
  setBadgeValue(*button, std::nullopt);
  EXPECT_EQ(badgeLabel(*button), nullptr);

  struct Step {
    const char* what;
    std::optional<std::string> value;
    bool shown;
  };
  const Step steps[] = {
      {"the empty text shows the dot", "", true},
      {"nil hides it", std::nullopt, false},
      {"a text after nil shows it again", "new", true},
      {"another text keeps it", "9", true},
  };
  std::shared_ptr<kit::Label> first;
  // The steps share one button, so their order matters: hiding needs a dot already made, and the
  // step after it proves that the hidden label is put back, not replaced.
  for (const Step& s : steps) {
    setBadgeValue(*button, s.value);
    EXPECT_EQ(badgeValue(*button), s.value) << s.what;
    auto dot = badgeLabel(*button);
    ASSERT_NE(dot, nullptr) << s.what;  // kept once made
    if (!first) first = dot;
    EXPECT_EQ(dot, first) << s.what << ": the same label object";
    EXPECT_EQ(dot->superview() == button->titleLabel(), s.shown) << s.what;
    if (s.shown) {
      EXPECT_EQ(button->titleLabel()->subviews().size(), 1u) << s.what;
    }
  }
}

TEST(ButtonBadgeTest, Snapshot) {
  auto back = std::make_shared<kit::View>(kit::Rect{0, 0, 100, 44});
  back->setBackgroundColor(kit::Color::whiteColor());
  auto button = titledButton("精选");
  back->addSubview(button);
  setBadgeValue(*button, "");
  kit::testing::writeSnapshot(*back, "badge_dot_on_button");
  EXPECT_EQ(badgeLabel(*button)->superview(), button->titleLabel());
}

}  // namespace
