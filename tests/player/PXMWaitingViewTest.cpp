// The waiting card and the buffering circle of the player on a 667 x 375 landscape view: where
// their two copies sit for each play model and distortion switch, the card's text, how the
// loaders turn frame by frame on the manual clock, and the circle's start and stop.
#include "player/PXMWaitingView.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "util/PXMFont.h"
#include "kit/core/DisplayLink.h"
#include "kit/core/RunLoop.h"
#include "kit/render/Font.h"
#include "kit/render/Text.h"
#include "kit/testing/Snapshot.h"
#include "kit/testing/UiTest.h"
#include "kit/ui/ActivityIndicatorView.h"
#include "kit/ui/Device.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "kit/ui/Window.h"
#include "player/PXMLoadingCircleView.h"

namespace {

using kit::AffineTransform;
using kit::Color;
using kit::Point;
using kit::Rect;

// The views under test fill this size from the origin, so an x in their coordinates divided by kW
// is a share of the screen width, the unit of the tables below.
constexpr double kW = 667, kH = 375;
constexpr const char* kIPhone6 = "iPhone7,2";
constexpr const char* kIPhone5s = "iPhone6,1";
constexpr const char* kUnknownPhone = "iPhone10,3";  // not in the geometry table: width 0
const std::string kLongName = "喜马拉雅山脉十四天徒步全景纪录片：从珠峰大本营到冰川湖";
const std::string kTip = "已定位到上次播放位置";

// A call makes a new object even for equal characters. The same-object test depends on this, since
// the card tells an unchanged text by the object and not by its characters.
PXMWaitingView::Text text(const std::string& s) {
  return std::make_shared<const std::string>(s);
}

// Puts the views into the test window and drives them by the manual clock. Views stay in the
// window until a test removes them, so the tests that loop over rows remove theirs at the end of a
// row.
class WaitingViewTest : public kit::testing::UiTest {
 protected:
  // The device model is shared by the whole process. It is put back here, not at the end of a
  // test, so that a test stopped by a failed ASSERT does not pass its device on to the next one.
  void TearDown() override {
    kit::Device::current().setModelIdentifier(kIPhone6);
    UiTest::TearDown();
  }

  // Lays the view out before returning it, so a test can read centres and bounds straight away.
  template <class T>
  std::shared_ptr<T> place(std::shared_ptr<T> view) {
    view->setFrame(Rect{0, 0, kW, kH});
    window_->addSubview(view);
    window_->layoutIfNeeded();
    return view;
  }
  // The play model and distortion are set before the first layout. A later distortion switch alone
  // would not move the card's copies.
  std::shared_ptr<PXMWaitingView> waitingView(int playModel, bool distorition) {
    auto view = std::make_shared<PXMWaitingView>(text("星际穿越"));
    view->setPlayModel(playModel);
    view->setDistorition(distorition);
    return place(view);
  }
  std::shared_ptr<PXMLoadingCircleView> circle(int playModel, bool distorition) {
    auto view = std::make_shared<PXMLoadingCircleView>();
    view->setPlayModel(playModel);
    view->setDistorition(distorition);
    return place(view);
  }

  // Display frames fall on multiples of 1/60 s; the clock is kept half a frame off them so that
  // each step crosses exactly one.
  void startBetweenFrames() { clock_->advance(kit::DisplayLink::kRefreshInterval / 2); }
  // Steps one refresh interval at a time and drains the main loop after each step, so the work of
  // one frame is done before the next begins. Call startBetweenFrames() first, or a step may land
  // right on a frame boundary.
  void frames(int n) {
    for (int i = 0; i < n; ++i) {
      clock_->advance(kit::DisplayLink::kRefreshInterval);
      kit::RunLoop::main().drain();
    }
  }
};

// Both loaders carry the rotation by `angle`.
void expectTurnedBy(const PXMWaitingView& view, double angle) {
  // The tolerance leaves room for floating-point rounding, as the expected angles are decimal
  // multiples of 0.21.
  const AffineTransform want = AffineTransform::rotation(angle);
  for (const kit::ImageView* loader : {view.loadingViewLeft(), view.loadingViewRight()}) {
    const AffineTransform& got = loader->transform();
    EXPECT_NEAR(got.a, want.a, 1e-9);
    EXPECT_NEAR(got.b, want.b, 1e-9);
  }
}

double ratioOfWidth(double x) {
  return x / kW;
}

TEST_F(WaitingViewTest, CopiesSitAtTheEyeCentresOfThePlayModelAndDistortion) {
  struct Row {
    const char* device;
    int playModel;
    bool distorition;
    double left, right;  // as shares of the width
  };
  // With distortion, a copy lies half the lens distance from the middle: 0.063 / 2 / 0.104 = 0.303
  // of the width, so 0.5 - 0.303 = 0.197 on the left and 0.803 on the right. Without it, the
  // copies take the middle of each half.
  const Row rows[] = {
      {kIPhone6, 4, true, 0.5, 0.5},  // flat: one on top of the other
      {kIPhone6, 4, false, 0.5, 0.5},
      {kIPhone6, 0, true, 0.197, 0.803},  // lens centres of a 0.104 m screen, 0.063 m lenses
      {kIPhone6, 0, false, 0.25, 0.75},
      {kUnknownPhone, 0, true, 0.25, 0.75},  // no physical width: the quarters, never NaN
      {kUnknownPhone, 4, true, 0.5, 0.5},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message()
                 << row.device << " model " << row.playModel << " distortion " << row.distorition);
    // The device is chosen before the views are made and laid out, because the lens centres come
    // from its physical width. The identifier that has no geometry must be accepted here as well.
    ASSERT_TRUE(kit::Device::current().setModelIdentifier(row.device));
    auto card = waitingView(row.playModel, row.distorition);
    auto spinner = circle(row.playModel, row.distorition);

    // Held as plain views so that image views, labels and activity indicators can go through the
    // same loop.
    const std::pair<kit::View*, kit::View*> loaders{card->loadingViewLeft(),
                                                    card->loadingViewRight()};
    const std::pair<kit::View*, kit::View*> labels{card->videoNameLabelLeft(),
                                                   card->videoNameLabelRight()};
    const std::pair<kit::View*, kit::View*> spinners{spinner->leftActivity(),
                                                     spinner->rightActivity()};
    for (const auto& [left, right] : {loaders, labels, spinners}) {
      // 5e-4 of the width is about a third of a point, enough to cover the table's rounding to
      // three decimals.
      EXPECT_NEAR(ratioOfWidth(left->center().x), row.left, 5e-4);
      EXPECT_NEAR(ratioOfWidth(right->center().x), row.right, 5e-4);
    }
    // The circle's indicators are centred in height on their own, at 187.5. In the card it is the
    // loader and label together that are centred.
    EXPECT_DOUBLE_EQ(spinner->leftActivity()->center().y, kH / 2);
    EXPECT_DOUBLE_EQ(spinner->rightActivity()->center().y, kH / 2);

    // Each eye's loader stands 8 points above its label, the pair centred on half the height.
    for (const auto& [loader, label] :
         {std::pair{loaders.first, labels.first}, std::pair{loaders.second, labels.second}}) {
      const Rect l = loader->frame(), t = label->frame();
      EXPECT_NEAR(t.minY() - l.maxY(), 8, 1e-9);
      EXPECT_NEAR((l.minY() + t.maxY()) / 2, kH / 2, 1e-9);
      // An empty label could still meet the two distance checks above, so its height is checked
      // too.
      EXPECT_GT(t.height(), 0);
    }
    card->removeFromSuperview();
    spinner->removeFromSuperview();
  }
}

TEST_F(WaitingViewTest, TextIsTheLoadingLineWithTheNameThenTheTipInItsOwnFontAndColour) {
  struct Row {
    const char* name;  // null: none
    const char* tip;
    std::string shown;
  };
  // Without a tip the line break after the name stays, and without a name the prefix still stands
  // alone on the first line.
  const Row rows[] = {
      {"星际穿越", nullptr, "正在加载:星际穿越\n"},
      {nullptr, nullptr, "正在加载:\n"},
      {"星际穿越", "已定位到上次播放位置", "正在加载:星际穿越\n已定位到上次播放位置"},
      {nullptr, "已定位到上次播放位置", "正在加载:\n已定位到上次播放位置"},
  };
  const kit::Font nameFont = PXMFont::shareFont().videoPlayerWaitingVideoNameFont();
  ASSERT_EQ(nameFont.pointSize(), 17);  // the iPhone 6 row of the role
  for (const Row& row : rows) {
    SCOPED_TRACE(row.shown);
    // This view is never placed in a window: the setters alone must build the text.
    PXMWaitingView view;
    view.setVideoName(row.name ? text(row.name) : nullptr);
    view.setTip(row.tip ? text(row.tip) : nullptr);

    const kit::AttributedString shown = view.videoNameLabelLeft()->attributedText();
    EXPECT_EQ(shown.string(), row.shown);
    EXPECT_EQ(view.videoNameLabelRight()->attributedText(), shown);

    // The index of the first character after the line break. It is measured through
    // AttributedString so that it is in the units attributesAt() takes; counting bytes in the
    // std::string could differ, as a Chinese character takes three bytes in UTF-8.
    const size_t tipStart =
        kit::AttributedString(row.shown.substr(0, row.shown.find('\n') + 1)).length();
    const kit::TextAttributes first = shown.attributesAt(0);
    EXPECT_EQ(first.font, nameFont);
    EXPECT_EQ(first.foregroundColor, Color::whiteColor());
    // The whole first line, its line break included, is in the name's look.
    EXPECT_EQ(shown.attributesAt(tipStart - 1).font, nameFont);
    // Without a tip the string ends at tipStart, so there is no character there whose attributes
    // could be read.
    if (row.tip) {
      const kit::TextAttributes tip = shown.attributesAt(tipStart);
      EXPECT_EQ(tip.font, kit::Font::systemFont(12));
      EXPECT_EQ(tip.foregroundColor, Color::rgb(21, 87, 137));
      ASSERT_TRUE(tip.paragraphStyle);
      EXPECT_EQ(tip.paragraphStyle->alignment, kit::TextAlignment::Center);
    }
    ASSERT_TRUE(first.paragraphStyle);
    EXPECT_EQ(first.paragraphStyle->alignment, kit::TextAlignment::Center);
    EXPECT_EQ(first.paragraphStyle->paragraphSpacing, 2);

    for (const kit::Label* label : {view.videoNameLabelLeft(), view.videoNameLabelRight()}) {
      // Zero means no limit on the number of lines, which a long name needs in order to wrap.
      EXPECT_EQ(label->numberOfLines(), 0);
      EXPECT_EQ(label->textAlignment(), kit::TextAlignment::Center);
      EXPECT_EQ(label->lineBreakMode(), kit::LineBreakMode::TruncateTail);
    }
  }
}

TEST_F(WaitingViewTest, LabelsWrapAtTheWidthOfTheDeviceClassAndShrinkToTheirText) {
  struct Row {
    const char* device;
    double width;
  };
  const Row rows[] = {{kIPhone5s, 150}, {kIPhone6, 200}, {"iPhone7,1", 200}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.device);
    ASSERT_TRUE(kit::Device::current().setModelIdentifier(row.device));
    auto card = waitingView(0, true);
    card->setVideoName(text("短片"));
    window_->layoutIfNeeded();
    const double shortName = card->videoNameLabelLeft()->bounds().height();
    // A short name must leave the label clearly narrower than its limit, which shows that the
    // limit is a maximum and not a fixed width.
    EXPECT_LT(card->videoNameLabelLeft()->bounds().width(), row.width - 20);

    card->setVideoName(text(kLongName));
    // The new bounds come from layout, so they are read only after this pass.
    window_->layoutIfNeeded();
    for (const kit::Label* label : {card->videoNameLabelLeft(), card->videoNameLabelRight()}) {
      // Chinese breaks between any two characters, so a long name fills the line to within a
      // character.
      EXPECT_LE(label->bounds().width(), row.width);
      EXPECT_GT(label->bounds().width(), row.width - 20);
      EXPECT_GT(label->bounds().height(), shortName + 10);  // the name wraps
    }
    card->removeFromSuperview();
  }
}

// A name whose loading line fits the label's width stays on one line, drawn at the width the
// label got; one that does not fit (by two points at the iPhone 6's 17-point font) wraps.
TEST_F(WaitingViewTest, TheLoadingLineStaysOnOneLineWhenItFits) {
  struct Row {
    const char* name;
    bool fits;
  };
  const Row rows[] = {{"星际穿越", true}, {"张家界 360° 云", true}, {"张家界 360° 云海", false}};
  auto card = waitingView(0, true);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    card->setVideoName(text(row.name));
    window_->layoutIfNeeded();
    for (const kit::Label* label : {card->videoNameLabelLeft(), card->videoNameLabelRight()}) {
      // A zero size sets no limit on the width, so this is the size of the text with only its own
      // line break.
      const kit::Size unwrapped = label->sizeThatFits({0, 0});
      EXPECT_EQ(unwrapped.width <= PXMWaitingView::kLabelWidth, row.fits) << unwrapped.width;
      if (!row.fits) {
        EXPECT_GT(label->bounds().height(), unwrapped.height);
        continue;
      }
      // The label must get exactly the measured size. If it were even slightly narrower, the last
      // character could drop to another line.
      EXPECT_EQ(label->bounds().size, unwrapped);
      // Laid out again at its own width for drawing, the text keeps its lines.
      EXPECT_EQ(label->textRectForBounds(label->bounds(), 0).size, unwrapped);
    }
  }
}

// isShowing() tells what was last asked for, while presentationAlpha() tells what is on screen in
// the middle of a fade. The two disagree for up to a second after show() or hide().
TEST_F(WaitingViewTest, IsShowingFollowsShowAndHideAtOnceWhileTheFadeTakesASecond) {
  auto card = waitingView(0, true);
  card->setAlpha(0);
  ASSERT_FALSE(card->isShowing());

  card->show();
  EXPECT_TRUE(card->isShowing());
  advance(0.5);
  // Halfway through the fade only a wide range is checked, so the test does not depend on the
  // exact shape of the animation curve.
  EXPECT_GT(card->presentationAlpha(), 0.1);
  EXPECT_LT(card->presentationAlpha(), 0.9);
  // Brings the total to 1.1 s, just past the end of the one-second fade.
  advance(0.6);
  EXPECT_DOUBLE_EQ(card->presentationAlpha(), 1);

  card->hide();
  EXPECT_FALSE(card->isShowing());
  advance(0.5);
  EXPECT_GT(card->presentationAlpha(), 0.1);
  advance(0.6);
  EXPECT_DOUBLE_EQ(card->presentationAlpha(), 0);
  EXPECT_FALSE(card->isShowing());
}

TEST_F(WaitingViewTest, LoadersTurnBy021RadiansPerFrameAndStartAgainPast628) {
  struct Row {
    int shows;
    int frames;
    double angle;
  };
  // The angle goes back to zero and does not wrap: after frame 30 it is 0, not 6.30 - 6.28 = 0.02,
  // and frame 31 gives 0.21 again. With two display links, the row of two shows would reach 0.42
  // after one frame.
  const Row rows[] = {
      {1, 1, 0.21},  {1, 2, 0.42}, {1, 29, 6.09}, {1, 30, 0},  // 6.30 is past 6.28
      {1, 31, 0.21}, {2, 1, 0.21},  // a second show keeps the one display link
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << row.shows << " show(s), " << row.frames << " frame(s)");
    auto card = waitingView(0, true);
    // The clock is moved off the frame boundary before show() starts the turning, so the first
    // step counts as exactly one frame.
    startBetweenFrames();
    for (int i = 0; i < row.shows; ++i) card->show();
    frames(row.frames);
    expectTurnedBy(*card, row.angle);
    card->hide();
    card->removeFromSuperview();
  }
}

TEST_F(WaitingViewTest, HidingOrLeavingTheWindowStopsTheLoadersAtOnceAndShowTurnsThemAgain) {
  enum class Stop { Hide, LeaveWindow };
  for (Stop stop : {Stop::Hide, Stop::LeaveWindow}) {
    SCOPED_TRACE(stop == Stop::Hide ? "hide" : "leave the window");
    auto card = waitingView(0, true);
    startBetweenFrames();
    card->show();
    frames(3);
    expectTurnedBy(*card, 0.63);

    if (stop == Stop::Hide) {
      card->hide();
    } else {
      card->removeFromSuperview();
    }
    // Twenty frames are a third of a second, well inside the one-second fade. The card is still
    // visible when hidden, so loaders that went on turning would be seen here.
    frames(20);
    expectTurnedBy(*card, 0.63);
    if (stop == Stop::Hide) {
      EXPECT_GT(card->presentationAlpha(), 0.5);  // still fading out
    }

    // A card that left the window is put back before it is shown again. The local pointer kept it
    // alive meanwhile.
    if (stop == Stop::LeaveWindow) window_->addSubview(card);
    card->show();
    frames(1);
    // 0.63 + 0.21 = 0.84: turning goes on from the angle where it stopped and does not start again
    // from zero.
    expectTurnedBy(*card, 0.84);
    card->hide();
    card->removeFromSuperview();
  }
}

// The copies are placed again only when something asks for it. A switch of the distortion alone
// does not; a new text does, so the copies show whether the text was rebuilt.
TEST_F(WaitingViewTest, TheSameTextObjectChangesNothingAnotherWithEqualCharactersRebuilds) {
  enum class Field { Name, Tip };
  struct Row {
    Field field;
    bool sameObject;
  };
  const Row rows[] = {
      {Field::Name, true}, {Field::Name, false}, {Field::Tip, true}, {Field::Tip, false}};
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << (row.field == Field::Name ? "name" : "tip")
                                    << (row.sameObject ? ", same object" : ", equal new object"));
    auto card = std::make_shared<PXMWaitingView>();
    auto name = text("星际穿越");
    auto tip = text(kTip);
    card->setVideoName(name);
    card->setTip(tip);
    card->setDistorition(true);
    place(card);
    ASSERT_NEAR(ratioOfWidth(card->loadingViewLeft()->center().x), 0.197, 5e-4);

    // Leaves two marks that only a rebuild clears: a distortion change not yet applied to the
    // places, and a label text set behind the card's back.
    card->setDistorition(false);
    card->videoNameLabelLeft()->setText("changed elsewhere");
    const PXMWaitingView::Text& held = row.field == Field::Name ? name : tip;
    // Either the very object the card already holds or a new one with equal characters.
    const PXMWaitingView::Text given = row.sameObject ? held : text(*held);
    if (row.field == Field::Name) {
      card->setVideoName(given);
    } else {
      card->setTip(given);
    }
    window_->layoutIfNeeded();

    if (row.sameObject) {
      EXPECT_EQ(card->videoNameLabelLeft()->text(), "changed elsewhere");
      EXPECT_NEAR(ratioOfWidth(card->loadingViewLeft()->center().x), 0.197, 5e-4);
    } else {
      EXPECT_EQ(card->videoNameLabelLeft()->text(), "正在加载:星际穿越\n" + kTip);
      EXPECT_DOUBLE_EQ(ratioOfWidth(card->loadingViewLeft()->center().x), 0.25);
    }
    // Shared pointers compare by address, so this checks that the card holds the given object, not
    // merely an equal text.
    EXPECT_EQ(card->videoName(), row.field == Field::Name ? given : name);
    card->removeFromSuperview();
  }
}

TEST_F(WaitingViewTest, ADistortionSwitchMovesTheCardOnlyWhenAskedAndTheCircleAtItsNextLayout) {
  enum class Then { LayoutOnly, SamePlayModel, AdjustSubviewPlace, OtherSplitPlayModel };
  struct Row {
    Then then;
    const char* what;
    double cardLeft;
  };
  // Setting the play model it already has counts as no change. Play model 1 is split like 0, so
  // the move from 0.197 to 0.25 comes from the distortion switch, taken up when the copies are
  // placed again.
  const Row rows[] = {
      {Then::LayoutOnly, "a layout pass", 0.197},
      {Then::SamePlayModel, "the same play model", 0.197},
      {Then::AdjustSubviewPlace, "adjustSubviewPlace", 0.25},
      {Then::OtherSplitPlayModel, "play model 1", 0.25},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    auto card = waitingView(0, true);
    auto spinner = circle(0, true);
    ASSERT_NEAR(ratioOfWidth(card->loadingViewLeft()->center().x), 0.197, 5e-4);
    ASSERT_NEAR(ratioOfWidth(spinner->leftActivity()->center().x), 0.197, 5e-4);

    card->setDistorition(false);
    spinner->setDistorition(false);
    switch (row.then) {
      case Then::LayoutOnly:
        // Forces a real layout pass, so a card that stays put shows that layout alone does not
        // place the copies again.
        card->setNeedsLayout();
        break;
      case Then::SamePlayModel:
        card->setPlayModel(0);
        card->setNeedsLayout();
        break;
      case Then::AdjustSubviewPlace:
        // No layout is requested here or for play model 1: the call itself must see to it that the
        // copies have moved after layoutIfNeeded().
        card->adjustSubviewPlace();
        break;
      case Then::OtherSplitPlayModel:
        card->setPlayModel(1);
        break;
    }
    window_->layoutIfNeeded();

    EXPECT_NEAR(ratioOfWidth(card->loadingViewLeft()->center().x), row.cardLeft, 5e-4);
    EXPECT_NEAR(ratioOfWidth(card->videoNameLabelRight()->center().x), 1 - row.cardLeft, 5e-4);
    // The same in every row, whatever was done to the card, as the circle reads the distortion
    // each time it is laid out.
    EXPECT_DOUBLE_EQ(ratioOfWidth(spinner->leftActivity()->center().x), 0.25);
    EXPECT_DOUBLE_EQ(ratioOfWidth(spinner->rightActivity()->center().x), 0.75);
    card->removeFromSuperview();
    spinner->removeFromSuperview();
  }
}

TEST_F(WaitingViewTest, TheCircleShowsWhileItTurnsAndHidesOnStopOnlyWhenToldTo) {
  struct Row {
    bool hidesWhenStopped;
    bool startFirst;
    double alphaBefore;
    double alphaAfterStop;
  };
  // 0.4 is a value that neither starting nor stopping sets, so finding it again proves that the
  // alpha was not touched. The last row shows that stopping hides the circle even if it never
  // started.
  const Row rows[] = {
      {true, true, 0, 0},
      {false, true, 0, 1},       // started: shown, and stopping leaves it so
      {false, false, 0.4, 0.4},  // never started: the alpha is left alone
      {true, false, 0.4, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message()
                 << "hidesWhenStopped " << row.hidesWhenStopped << ", started " << row.startFirst);
    auto spinner = circle(0, false);
    spinner->setHidesWhenStopped(row.hidesWhenStopped);
    spinner->setAlpha(row.alphaBefore);
    if (row.startFirst) {
      spinner->startAnimation();
      EXPECT_TRUE(spinner->isAnimation());
      EXPECT_EQ(spinner->alpha(), 1);
      EXPECT_FALSE(spinner->leftActivity()->isHidden());
      EXPECT_FALSE(spinner->rightActivity()->isHidden());
    }
    spinner->stopAnimation();
    EXPECT_FALSE(spinner->isAnimation());
    EXPECT_EQ(spinner->alpha(), row.alphaAfterStop);
    // The indicators are hidden whatever hidesWhenStopped says. With it off, the circle's view
    // keeps its alpha but has no indicator to show.
    EXPECT_TRUE(spinner->leftActivity()->isHidden());
    EXPECT_TRUE(spinner->rightActivity()->isHidden());
    spinner->removeFromSuperview();
  }
}

// The split card as the player shows it over a dark frame: a long name and the resume tip.
TEST_F(WaitingViewTest, SplitCardPicture) {
  auto frame = std::make_shared<kit::View>(Rect{0, 0, kW, kH});
  // Far darker than the 0.9 limit used for white below, so the background never counts as ink.
  frame->setBackgroundColor(Color::rgb(34, 52, 70));
  auto card = std::make_shared<PXMWaitingView>(text(kLongName));
  card->setTip(text(kTip));
  card->setDistorition(true);
  card->setFrame(frame->bounds());
  frame->addSubview(card);
  window_->addSubview(frame);
  startBetweenFrames();
  card->show();
  // Four frames turn the loaders by 0.84 radians, so the picture shows them partway round.
  frames(4);
  window_->layoutIfNeeded();

  const kit::Font font = PXMFont::shareFont().videoPlayerWaitingVideoNameFont();
  // A character missing from the font would spoil the picture without failing the position checks,
  // so both lines are checked for glyphs first.
  EXPECT_TRUE(kit::missingGlyphs("正在加载:" + kLongName, font).empty());
  EXPECT_TRUE(kit::missingGlyphs(kTip, kit::Font::systemFont(12)).empty());
  auto picture = kit::testing::renderSnapshot(*frame);
  ASSERT_TRUE(picture);
  // Text is drawn in each eye's half.
  auto white = [](const Color& c) { return c.r > 0.9 && c.g > 0.9 && c.b > 0.9; };
  // The tip's blue is below the white limit, so it does not count here. White must reach into both
  // halves, which a single copy on one side would not do.
  EXPECT_LT(kit::testing::inkBounds(*picture, white).minX(), kW / 2);
  EXPECT_GT(kit::testing::inkBounds(*picture, white).maxX(), kW / 2);
  kit::testing::writeSnapshot(*frame, "player_waiting_split");
  card->hide();
}

}  // namespace
