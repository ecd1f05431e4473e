#include "app/controls/BDWPageControl.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/controls/BDWAnimatedDotView.h"
#include "kit/render/Image.h"
#include "kit/testing/Snapshot.h"
#include "kit/ui/ImageView.h"
#include "tests/support/FeatureScreenTest.h"

namespace {

using kit::Color;
using kit::Rect;

// How a dot looks once its spring has run.
enum class Look { Ring, Current, Filled };

// Dots on a dark strip so that white rings show in the pictures.
class BDWPageControlTest : public test_support::FeatureScreenTest {
 protected:
  void SetUp() override {
    FeatureScreenTest::SetUp();
    strip_ = kit::make<kit::View>(Rect{0, 140, 375, 64});
    strip_->setBackgroundColor(Color::rgb(40, 40, 48));
    window_->addSubview(strip_);
  }

  // A control of zero size at (160, 32) of the strip, as the carousel places its dots.
  std::shared_ptr<BDWPageControl> addControl(const Rect& frame = {160, 32, 0, 0}) {
    auto control = kit::make<BDWPageControl>(frame);
    strip_->addSubview(control);
    return control;
  }
  // Lets every dot's spring run out.
  void settle() { driver().advance(1.1); }

  static BDWAnimatedDotView& dot(BDWPageControl& control, size_t i) {
    return dynamic_cast<BDWAnimatedDotView&>(*control.dots().at(i));
  }
  // What the dot shows on screen now.
  static Look look(BDWAnimatedDotView& d) {
    auto fill = d.presentationBackgroundColor();
    if (!fill || fill->a == 0) return Look::Ring;
    return d.presentationTransform().a > 1.2 ? Look::Current : Look::Filled;
  }
  // Where the dot lies before its transform (the current dot is drawn larger).
  static Rect placed(const kit::View& d) {
    kit::Size size = d.bounds().size;
    return {d.center().x - size.width / 2, d.center().y - size.height / 2, size.width, size.height};
  }
  static std::vector<Look> looks(BDWPageControl& control) {
    std::vector<Look> out;
    for (size_t i = 0; i < control.dots().size(); ++i) out.push_back(look(dot(control, i)));
    return out;
  }

  void snapshot(const std::string& name) { kit::testing::writeSnapshot(*strip_, name, 4); }

  std::shared_ptr<kit::View> strip_;
};

TEST_F(BDWPageControlTest, ThreeDotsCentredOnAZeroSizeControlAndTheCurrentOneFollowsThePage) {
  auto control = addControl();
  control->setNumberOfPages(3);
  settle();
  ASSERT_EQ(control->dots().size(), 3u);
  const double xs[] = {-20, -4, 12};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(placed(*control->dots()[i]), (Rect{xs[i], -4, 8, 8})) << "dot " << i;
    EXPECT_EQ(dot(*control, i).layer().borderColor, Color::whiteColor());
    EXPECT_EQ(dot(*control, i).layer().borderWidth, 2);
    EXPECT_EQ(dot(*control, i).layer().cornerRadius, 4);
  }
  EXPECT_EQ(looks(*control), (std::vector<Look>{Look::Current, Look::Ring, Look::Ring}));
  EXPECT_EQ(dot(*control, 0).presentationBackgroundColor(), Color::orange());
  EXPECT_NEAR(dot(*control, 0).presentationTransform().a, 1.4, 1e-9);
  snapshot("BDWPageControl_animated_page0");

  control->setCurrentPage(1);
  settle();
  EXPECT_EQ(looks(*control), (std::vector<Look>{Look::Filled, Look::Current, Look::Ring}));
  EXPECT_EQ(dot(*control, 0).presentationBackgroundColor(), Color::whiteColor());
  EXPECT_NEAR(dot(*control, 0).presentationTransform().a, 1.0, 1e-9);
  snapshot("BDWPageControl_after_setCurrentPage1");

  // The same page again starts no spring.
  control->setCurrentPage(1);
  for (size_t i = 0; i < 3; ++i) EXPECT_FALSE(dot(*control, i).isAnimating()) << "dot " << i;

  // A page with no dot is kept, and no dot turns current.
  control->setCurrentPage(7);
  settle();
  EXPECT_EQ(control->currentPage(), 7);
  EXPECT_EQ(looks(*control), (std::vector<Look>{Look::Filled, Look::Filled, Look::Ring}));
}

TEST_F(BDWPageControlTest, RebuildLeavesOnlyTheCurrentDotMarked) {
  auto control = addControl();
  control->setNumberOfPages(3);
  control->setCurrentPage(2);
  control->setCurrentPage(1);
  settle();
  EXPECT_EQ(looks(*control), (std::vector<Look>{Look::Filled, Look::Current, Look::Filled}));
  control->setNumberOfPages(4);
  settle();
  EXPECT_EQ(looks(*control),
            (std::vector<Look>{Look::Ring, Look::Current, Look::Ring, Look::Ring}));
}

TEST_F(BDWPageControlTest, DotColourRingsEveryDotAndFillsTheDotsThePageLeft) {
  auto control = addControl();
  control->setDotColor(Color::red());
  control->setNumberOfPages(3);
  control->setCurrentPage(1);
  settle();
  for (size_t i = 0; i < 3; ++i)
    EXPECT_EQ(dot(*control, i).layer().borderColor, Color::red()) << "dot " << i;
  EXPECT_EQ(looks(*control), (std::vector<Look>{Look::Filled, Look::Current, Look::Ring}));
  EXPECT_EQ(dot(*control, 0).presentationBackgroundColor(), Color::red());
  EXPECT_EQ(dot(*control, 1).presentationBackgroundColor(), Color::orange());
  snapshot("BDWPageControl_red_dots_page1");
}

TEST_F(BDWPageControlTest, SizeToFitTakesTheRowSize) {
  struct Case {
    bool fromCenter;
    Rect expected;
  };
  const Case cases[] = {
      {true, {130, 61, 40, 8}},   // about the old centre (150, 65)
      {false, {100, 50, 40, 8}},  // from the old origin
  };
  for (const Case& c : cases) {
    auto control = addControl({100, 50, 100, 30});
    control->setShouldResizeFromCenter(c.fromCenter);
    control->setNumberOfPages(3);
    EXPECT_EQ(control->sizeForNumberOfPages(3), (kit::Size{40, 8}));
    control->sizeToFit();
    EXPECT_EQ(control->frame(), c.expected) << "from centre " << c.fromCenter;
    EXPECT_EQ(placed(*control->dots()[0]), (Rect{0, 0, 8, 8}));
    EXPECT_EQ(placed(*control->dots()[2]), (Rect{32, 0, 8, 8}));
    control->removeFromSuperview();
  }
}

TEST_F(BDWPageControlTest, ASinglePageHidesTheControlWhenAskedAndMorePagesShowItAgain) {
  struct Case {
    bool hidesForSinglePage;
    int64_t pages;
    bool hiddenBefore;
    bool hidden;
  };
  const Case cases[] = {
      {true, 1, false, true},
      {true, 2, true,
       false},  // every rebuild applies the rule, also to a control hidden by its owner
      {false, 1, true, false},
      {true, 0, true, true},  // no pages, no rebuild: left as it was
  };
  auto control = addControl();
  for (const Case& c : cases) {
    control->setHidden(c.hiddenBefore);
    control->setHidesForSinglePage(c.hidesForSinglePage);
    control->setNumberOfPages(c.pages);
    EXPECT_EQ(control->isHidden(), c.hidden) << c.pages << " pages, hides " << c.hidesForSinglePage;
  }
}

TEST_F(BDWPageControlTest, DotImagesMakeImageDotsOfTheImageSize) {
  auto normal = kit::Image::filled({10, 6}, Color::whiteColor());
  auto current = kit::Image::filled({10, 6}, Color::orange());
  auto control = addControl();
  control->setNumberOfPages(3);
  control->setDotImage(normal);
  control->setCurrentDotImage(current);
  EXPECT_FALSE(control->dotViewClass());
  EXPECT_EQ(control->dotSize(), (kit::Size{10, 6}));
  ASSERT_EQ(control->dots().size(), 3u);
  auto shown = [&] {
    std::vector<const kit::Image*> out;
    for (auto& d : control->dots()) out.push_back(dynamic_cast<kit::ImageView&>(*d).image().get());
    return out;
  };
  EXPECT_EQ(control->dots()[0]->frame(), (Rect{-23, -3, 10, 6}));  // a row 46 wide
  EXPECT_EQ(shown(), (std::vector<const kit::Image*>{current.get(), normal.get(), normal.get()}));
  control->setCurrentPage(2);
  EXPECT_EQ(shown(), (std::vector<const kit::Image*>{normal.get(), normal.get(), current.get()}));
  driver().pump();
  snapshot("BDWPageControl_image_dots_page2");
}

// A row drawn in part by a strip that shows only some of it. Whatever part of it is on the strip
// and whichever page is current, it draws what a row whose every dot was made with it draws,
// while it makes only the dots that were drawn or changed page.
TEST_F(BDWPageControlTest, ARowDrawnInPartDrawsAsTheWholeRowAndMakesOnlyTheDotsItNeeds) {
  constexpr int64_t kPages = 20;  // a row 312 points wide about the control's origin
  auto lazy = addControl({160, 32, 0, 0});
  auto otherStrip = kit::make<kit::View>(Rect{0, 300, 375, 64});
  otherStrip->setBackgroundColor(Color::rgb(40, 40, 48));
  window_->addSubview(otherStrip);
  auto whole = kit::make<BDWPageControl>(Rect{160, 32, 0, 0});
  otherStrip->addSubview(whole);
  lazy->setNumberOfPages(kPages);
  whole->setNumberOfPages(kPages);
  ASSERT_EQ(whole->dots().size(), size_t(kPages));  // every dot made now

  struct Step {
    double x;  // of the control in the strip
    int64_t page;
    size_t mostMade;  // dots the lazy row may have made by then
  };
  const Step steps[] = {
      {420, 0, 8},    // only the row's first dots on the strip, the current one among them
      {420, 1, 8},    // the current dot moves on the strip: the one it left is filled
      {-40, 1, 16},   // the row's last dots, never drawn before
      {-40, 17, 16},  // the current dot among them
      {160, 10, 20},  // the whole row, with a dot that the page left
  };
  for (const Step& step : steps) {
    for (BDWPageControl* control : {lazy.get(), whole.get()}) {
      control->setFrame({step.x, 32, 0, 0});
      control->setCurrentPage(step.page);
    }
    settle();
    auto drawn = kit::testing::renderSnapshot(*strip_, 2);
    auto expected = kit::testing::renderSnapshot(*otherStrip, 2);
    EXPECT_TRUE(drawn->pngData() == expected->pngData())
        << "at x " << step.x << ", page " << step.page;
    EXPECT_LE(lazy->subviews().size(), step.mostMade) << "at x " << step.x << ", page " << step.page;
  }
  // Read, the dots are all there, in page order, each as the whole row has it.
  ASSERT_EQ(lazy->dots().size(), size_t(kPages));
  for (int64_t i : {int64_t(0), int64_t(1), int64_t(10), int64_t(17), kPages - 1}) {
    const kit::View& made = *lazy->dots()[size_t(i)];
    EXPECT_EQ(made.frame(), whole->dots()[size_t(i)]->frame()) << "dot " << i;
    EXPECT_EQ(look(dot(*lazy, size_t(i))), look(dot(*whole, size_t(i)))) << "dot " << i;
    EXPECT_EQ(lazy->subviews()[size_t(i)].get(), &made) << "dot " << i;
  }
}

// More pages than dots fit the strip (375 points, less a spacing at each end: 22 dots 16 points
// apart): the row draws the dots that fit, and each stands for a run of neighbouring pages in
// order. Up to the dots that fit, one dot a page as ever.
TEST_F(BDWPageControlTest, ARowOfMorePagesThanFitDrawsTheDotsThatFitAndSharesThePagesOut) {
  struct Case {
    int64_t pages;
    size_t dots;
    // A page, the dot that shows it, and the page a tap on that dot reports.
    int64_t page, dot, tapped;
  };
  const Case cases[] = {
      {3, 3, 2, 2, 2},
      {22, 22, 21, 21, 21},
      {23, 22, 22, 21, 22},  // the first dot holds the first two pages
      {1000, 22, 500, 11, 500},
      {10'000, 22, 9'999, 21, 9'546},
      {10'000, 22, 4'000, 8, 3'637},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.pages << " pages, page " << c.page);
    auto control = addControl({187.5, 32, 0, 0});  // the strip's middle, as a carousel has it
    control->setNumberOfPages(c.pages);
    ASSERT_EQ(control->dots().size(), c.dots);
    EXPECT_EQ(control->sizeForNumberOfPages(c.pages).width, double(c.dots) * 16 - 8);
    for (const auto& d : control->dots()) {
      const Rect onStrip = d->convertRectTo(d->bounds(), strip_.get());
      EXPECT_GE(onStrip.minX(), 8);
      EXPECT_LE(onStrip.maxX(), strip_->bounds().width() - 8);
    }
    control->setCurrentPage(c.page);
    settle();
    std::vector<Look> expected(c.dots, Look::Ring);
    expected[0] = c.page == 0 ? Look::Current : Look::Filled;  // page 0 was current first
    expected[size_t(c.dot)] = Look::Current;
    EXPECT_EQ(looks(*control), expected);

    // Another page of the same dot (the first of its run) changes nothing.
    control->setCurrentPage(c.tapped);
    for (size_t i = 0; i < c.dots; ++i) EXPECT_FALSE(dot(*control, i).isAnimating()) << "dot " << i;
    EXPECT_EQ(looks(*control), expected);
    if (c.pages == 10'000 && c.page == 4'000) snapshot("BDWPageControl_10000_pages");

    // Sized to its dots (which marks the current dot alone again), the row takes taps.
    control->sizeToFit();
    EXPECT_EQ(control->frame().width(), double(c.dots) * 16 - 8);
    int64_t reported = -1;
    control->setPageControlSelectBlock([&](::BDWPageControl*, int64_t index) { reported = index; });
    driver().pump();
    const kit::View& tapped = *control->dots()[size_t(c.dot)];
    driver().tap(tapped.convertRectTo(tapped.bounds(), nullptr).center());
    EXPECT_EQ(reported, c.tapped);
    control->removeFromSuperview();
  }
}

// A row with no superview fits the screen's width; a tap finds its dot even where the row was
// never drawn.
TEST_F(BDWPageControlTest, AHitOnADotNeverDrawnFindsThatDot) {
  auto control = kit::make<BDWPageControl>(Rect{0, 0, 0, 0});
  control->setNumberOfPages(20);
  control->sizeToFit();  // 312 x 8, the dots inside it
  kit::View* hit = control->hitTest({15 * 16 + 4, 4}, nullptr);
  ASSERT_NE(hit, nullptr);
  EXPECT_EQ(hit, control->dots().at(15).get());
  EXPECT_EQ(control->hitTest({15 * 16 + 12, 4}, nullptr), control.get());  // between two dots
}

// Records the delegate's calls and the block's in one list.
struct Recorder : kit::Object, BDWPageControlDelegate {
  std::vector<std::string> calls;
  void BDWPageControl(::BDWPageControl*, int64_t index) override {
    calls.push_back("delegate " + std::to_string(index));
  }
};

TEST_F(BDWPageControlTest, TappingADotReportsItsPageToTheDelegateThenTheBlock) {
  auto control = addControl({100, 32, 0, 0});
  control->setNumberOfPages(3);
  control->sizeToFit();  // 40 x 8 about (100, 32): the dots lie inside the control
  Recorder recorder;
  control->setDelegate(&recorder);
  control->setPageControlSelectBlock([&](::BDWPageControl* sender, int64_t index) {
    EXPECT_EQ(sender, control.get());
    recorder.calls.push_back("block " + std::to_string(index));
  });
  driver().pump();

  kit::Rect third = control->dots()[2]->convertRectTo(control->dots()[2]->bounds(), nullptr);
  driver().tap(third.center());
  EXPECT_EQ(recorder.calls, (std::vector<std::string>{"delegate 2", "block 2"}));
  EXPECT_EQ(control->currentPage(), 0);

  // Between two dots the tap lands on the control itself: nothing to report.
  recorder.calls.clear();
  kit::Rect first = control->dots()[0]->convertRectTo(control->dots()[0]->bounds(), nullptr);
  driver().tap({first.maxX() + 4, first.center().y});
  EXPECT_TRUE(recorder.calls.empty());
}

}  // namespace
