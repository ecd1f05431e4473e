#include "app/controls/BDWInfinityView.h"

#include <gtest/gtest.h>

#include <any>
#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/controls/BDWPageControl.h"
#include "app/controls/NSTimer+BDWAdd.h"
#include "kit/core/RunLoop.h"
#include "kit/host/ScreenRenderer.h"
#include "kit/render/Image.h"
#include "kit/testing/Snapshot.h"
#include "kit/ui/ImageView.h"
#include "tests/support/FeatureScreenTest.h"
#include "tests/support/PageDotsOnScreen.h"

namespace {

using kit::Point;
using kit::Rect;
using kit::TouchPhase;

// Bundle banners with Chinese captions.
constexpr const char* kA = "banner_sample_1";
constexpr const char* kB = "banner_sample_2";
constexpr const char* kC = "banner_sample_3";
constexpr const char* kHolder = "landHolder16_9";

constexpr double kW = 375;
constexpr double kTop = 80;
constexpr double kH = 180;

std::vector<std::shared_ptr<BDWInfinityViewItem>> itemsFor(
    const std::vector<std::optional<std::string>>& images) {
  std::vector<std::shared_ptr<BDWInfinityViewItem>> items;
  for (size_t i = 0; i < images.size(); ++i)
    items.push_back(
        BDWInfinityViewItem::infinityItemWith(images[i], std::string("item ") + std::to_string(i)));
  return items;
}

// What the carousel shows: "left | middle | right" by bundle name or by the URL it was asked to
// load ("+holder" when the placeholder came along), then the page on the dots.
struct Shown {
  std::string pages;
  int64_t dot;
  bool operator==(const Shown&) const = default;
};
void PrintTo(const Shown& s, std::ostream* os) {
  *os << s.pages << " @" << s.dot;
}

class BDWInfinityViewTest : public test_support::FeatureScreenTest {
 protected:
  struct Load {
    kit::ImageView* view;
    std::string url;
    std::shared_ptr<const kit::Image> placeholder;
  };

  void SetUp() override {
    FeatureScreenTest::SetUp();
    carousel_ = makeCarousel();
    window_->addSubview(carousel_);
    driver().pump();
  }

  std::shared_ptr<BDWInfinityView> makeCarousel() {
    auto carousel = kit::make<BDWInfinityView>(Rect{0, kTop, kW, kH});
    carousel->setImageLoader([this](kit::ImageView& view, const std::string& url,
                                    std::shared_ptr<const kit::Image> placeholder) {
      loads_.push_back({&view, url, std::move(placeholder)});
    });
    return carousel;
  }

  void show(const std::vector<std::optional<std::string>>& images) {
    carousel_->setDataSource(itemsFor(images));
    driver().pump();
  }

  std::string describe(kit::ImageView* view) const {
    for (auto it = loads_.rbegin(); it != loads_.rend(); ++it)
      if (it->view == view) {
        bool holder = it->placeholder && it->placeholder == kit::Image::named(kHolder);
        return it->url + (holder ? " +holder" : "");
      }
    return view->image() ? view->image()->name() : "-";
  }
  Shown shown() {
    return {describe(carousel_->leftImageView()) + " | " + describe(carousel_->currentImageView()) +
                " | " + describe(carousel_->rightImageView()),
            carousel_->pageControl()->currentPage()};
  }
  Shown expect(const std::string& left, const std::string& middle, const std::string& right,
               int64_t dot) {
    return {left + " | " + middle + " | " + right, dot};
  }

  double offsetX() { return carousel_->scrollView()->contentOffset().x; }
  double now() const { return clock_->now(); }
  // Runs frames until the scroll view has come to rest; answers the time it did.
  double settle() {
    for (int i = 0; i < 600 && (carousel_->scrollView()->isDecelerating() ||
                                carousel_->scrollView()->isDragging());
         ++i)
      driver().advance(kit::testing::UIDriver::kFrame);
    return now();
  }

  std::shared_ptr<BDWInfinityView> carousel_;
  std::vector<Load> loads_;
};

// Ticks every 2 s, each a 0.3 s animated scroll to the right page, then back to the middle.
TEST_F(BDWInfinityViewTest, BundleItemsPageOnEveryTick) {
  struct Case {
    std::vector<std::optional<std::string>> images;
    bool dotsHidden;
    bool scrolls;
    std::vector<Shown> afterTicks;  // at the start, then after each of three ticks
  };
  const Case cases[] = {
      {{kA},
       true,
       false,
       {expect("-", kA, "-", 0), expect("-", kA, "-", 0), expect("-", kA, "-", 0),
        expect("-", kA, "-", 0)}},
      {{kA, kB},
       false,
       true,
       {expect(kB, kA, kB, 0), expect(kA, kB, kA, 1), expect(kB, kA, kB, 0),
        expect(kA, kB, kA, 1)}},
      {{kA, kB, kC},
       false,
       true,
       {expect(kC, kA, kB, 0), expect(kA, kB, kC, 1), expect(kB, kC, kA, 2),
        expect(kC, kA, kB, 0)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.images.size()) + " items");
    carousel_->removeFromSuperview();
    carousel_ = makeCarousel();
    window_->addSubview(carousel_);
    show(c.images);
    EXPECT_EQ(carousel_->pageControl()->isHidden(), c.dotsHidden);
    EXPECT_EQ(carousel_->scrollView()->isScrollEnabled(), c.scrolls);
    EXPECT_EQ(carousel_->pageControl()->numberOfPages(), int64_t(c.images.size()));
    EXPECT_EQ(shown(), c.afterTicks[0]);
    // Pictures once the current dot's spring has run (it starts with each page change).
    bool pictures = c.images.size() == 3;
    double t0 = now();
    auto until = [&](double t) { driver().advance(t0 + t - now()); };
    if (pictures) {
      until(1.1);
      kit::testing::writeSnapshot(*carousel_, "BDWInfinityView_3_items_page0");
    }
    for (size_t tick = 1; tick < c.afterTicks.size(); ++tick) {
      until(2.0 * double(tick) + 0.4);
      EXPECT_EQ(shown(), c.afterTicks[tick]) << "tick " << tick;
      EXPECT_EQ(offsetX(), kW);
      if (pictures && tick == 1) {
        until(3.4);
        kit::testing::writeSnapshot(*carousel_, "BDWInfinityView_3_items_page1");
      }
    }
  }
}

// The first fill of the three pages: bundle names, and URLs through the loader with the
// placeholder when one is set.
TEST_F(BDWInfinityViewTest, PagesForOneTwoAndThreeItems) {
  const std::string a = "https://127.0.0.1/a.jpg", b = "http://127.0.0.1/b.jpg",
                    c = "https://127.0.0.1/c.png";
  struct Case {
    std::vector<std::optional<std::string>> images;
    std::optional<std::string> placeHolder;
    Shown expected;
    size_t loads;
  };
  const Case cases[] = {
      {{kA}, std::nullopt, expect("-", kA, "-", 0), 0},
      {{a}, kHolder, expect("-", a + " +holder", "-", 0), 1},
      {{a, b}, std::nullopt, expect(b, a, b, 0), 3},
      {{kA, b}, kHolder, expect(b + " +holder", kA, b + " +holder", 0), 2},
      {{a, b, c}, kHolder, expect(c + " +holder", a + " +holder", b + " +holder", 0), 3},
      {{kA, kB, kC}, kHolder, expect(kC, kA, kB, 0), 0},
      {{"no_such_picture", kB}, std::nullopt, expect(kB, "-", kB, 0), 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.expected.pages);
    carousel_->removeFromSuperview();
    carousel_ = makeCarousel();
    window_->addSubview(carousel_);
    loads_.clear();
    carousel_->setPlaceHolder(k.placeHolder);
    show(k.images);
    EXPECT_EQ(shown(), k.expected);
    EXPECT_EQ(loads_.size(), k.loads);
    for (const Load& load : loads_)
      EXPECT_EQ(load.placeholder != nullptr, k.placeHolder.has_value());
  }
}

TEST_F(BDWInfinityViewTest, ANewListStartsOverAndItemsWithoutAPictureKeepThePagesPicture) {
  show({kA, kB, kC, kHolder, kA});
  driver().advance(3 * 2.0 + 0.4);  // three ticks
  EXPECT_EQ(shown(), expect(kC, kHolder, kA, 3));

  show({std::nullopt, std::nullopt, std::nullopt});
  EXPECT_EQ(carousel_->currentIndex(), 0);
  EXPECT_EQ(shown(), expect(kC, kHolder, kA, 0));

  driver().drag({300, kTop + 90}, {100, kTop + 90});
  settle();
  EXPECT_EQ(carousel_->currentIndex(), 1);
  EXPECT_EQ(carousel_->pageControl()->currentPage(), 1);

  // No items: nothing to show, nothing to page through, nothing to tap.
  int taps = 0;
  carousel_->setClickBlock([&](const auto&, int64_t) { ++taps; });
  show({});
  EXPECT_EQ(shown(), expect("-", "-", "-", 0));
  EXPECT_EQ(carousel_->timer()->fireDate(), kit::Timer::kDistantFuture);
  driver().tap(carousel_.get());
  EXPECT_EQ(taps, 0);
}

TEST_F(BDWInfinityViewTest, DraggingOnePageMovesThePagesAndDotsAndTheNextTickWaitsTwoSeconds) {
  struct Case {
    const char* what;
    Point from, to;
    Shown expected;
    Shown afterTick;
  };
  const Case cases[] = {
      {"to the left",
       {300, kTop + 90},
       {100, kTop + 90},
       expect(kA, kB, kC, 1),
       expect(kB, kC, kA, 2)},
      {"to the right",
       {75, kTop + 90},
       {275, kTop + 90},
       expect(kB, kC, kA, 2),
       expect(kC, kA, kB, 0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    show({kA, kB, kC});
    driver().advance(1.0);
    driver().drag(c.from, c.to);
    EXPECT_EQ(carousel_->timer()->fireDate(), kit::Timer::kDistantFuture);  // paused for the drag
    double rest = settle();
    EXPECT_EQ(shown(), c.expected);
    EXPECT_EQ(offsetX(), kW);
    EXPECT_NEAR(carousel_->timer()->fireDate(), rest + 2.0, 1e-9);
    driver().advance(1.9);
    EXPECT_EQ(offsetX(), kW);  // no tick yet
    EXPECT_EQ(shown(), c.expected);
    driver().advance(0.5);
    EXPECT_EQ(shown(), c.afterTick);
  }
}

TEST_F(BDWInfinityViewTest, ADragBackToTheMiddlePageChangesNothing) {
  struct Case {
    const char* what;
    double out, back;  // points the finger goes left, then right again
  };
  const Case cases[] = {
      {"all the way back", 120, 120},
      {"short of half a page", 150, 110},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    show({kA, kB, kC});
    loads_.clear();
    Point p{250, kTop + 90};
    Point out = driver().pressAndHold(p, {p.x - c.out, p.y}, 10, 0.02, 0);
    Point back = driver().pressAndHold(out, {out.x + c.back, p.y}, 10, 0.02, 0.3);
    driver().touch(1, TouchPhase::Ended, back);
    double rest = settle();
    EXPECT_EQ(shown(), expect(kC, kA, kB, 0));
    EXPECT_EQ(offsetX(), kW);
    EXPECT_NEAR(carousel_->timer()->fireDate(), rest + 2.0, 1e-9);
    driver().advance(2.4);
    EXPECT_EQ(shown(), expect(kA, kB, kC, 1));
  }
}

TEST_F(BDWInfinityViewTest, TwoSecondsOfClockTurnOnePage) {
  show({kA, kB, kC});
  EXPECT_EQ(shown(), expect(kC, kA, kB, 0));
  driver().advance(1.9);
  EXPECT_EQ(offsetX(), kW);
  driver().advance(0.1);  // the tick: the scroll to the right page starts
  driver().advance(0.1);
  EXPECT_GT(offsetX(), kW);
  driver().advance(0.3);
  EXPECT_EQ(shown(), expect(kA, kB, kC, 1));
  EXPECT_EQ(carousel_->lastIndex(), 1);
}

// Page after page, for one to six items, the dots show every page and mark the current one
// alone: drawn, the current dot is orange and grown, every other one a white ring or dot of
// normal size.
TEST_F(BDWInfinityViewTest, EveryPageShowsAllItsDotsAndMarksItsOwn) {
  const std::vector<std::optional<std::string>> pictures = {kA, kB, kC, kA, kB, kC};
  for (size_t n = 1; n <= pictures.size(); ++n) {
    carousel_->removeFromSuperview();
    carousel_ = makeCarousel();
    window_->addSubview(carousel_);
    show({pictures.begin(), pictures.begin() + std::ptrdiff_t(n)});
    const double t0 = now();
    for (size_t tick = 0; tick <= n; ++tick) {
      const int64_t page = int64_t(tick % n);
      SCOPED_TRACE(testing::Message() << n << " items, page " << page + 1);
      // Well after the tick, once the dots' springs have run.
      driver().advance(t0 + 2.0 * double(tick) + 1.9 - now());
      BDWPageControl* dots = carousel_->pageControl();
      EXPECT_EQ(dots->currentPage(), page);
      ASSERT_EQ(dots->dots().size(), n);
      if (n == 1) {
        EXPECT_TRUE(dots->isHidden());
        continue;
      }
      auto shot = kit::testing::renderSnapshot(*carousel_);
      ASSERT_NE(shot, nullptr);
      for (size_t i = 0; i < n; ++i) {
        const kit::View& dot = *dots->dots()[i];
        EXPECT_FALSE(dot.isHidden()) << "dot " << i;
        const kit::Point centre = dot.convertPointTo(dot.bounds().center(), carousel_.get());
        const kit::Color c = kit::testing::pixelAt(*shot, centre);
        const bool current = int64_t(i) == page;
        const double scale = dot.presentationTransform().a;
        if (current) {
          EXPECT_GT(c.r, 0.9) << "dot " << i;
          EXPECT_LT(c.b, 0.3) << "dot " << i << " is not orange";
          EXPECT_NEAR(scale, 1.4, 0.01) << "dot " << i;
        } else {
          const kit::Color ring =
              kit::testing::pixelAt(*shot, {centre.x, centre.y - dot.bounds().height() / 2 + 1});
          EXPECT_GT(ring.r + ring.g + ring.b, 2.5) << "dot " << i << " is not drawn";
          EXPECT_FALSE(c.r > 0.9 && c.b < 0.3) << "dot " << i << " is marked too";
          EXPECT_NEAR(scale, 1, 0.01) << "dot " << i;
        }
      }
    }
  }
}

// The host draws each frame only where something changed: a page change draws the pictures
// whole, the dots' springs after it only the two dots that change, which for some pages misses
// the middle of the dot row. Five pictures (in place of three already shown and paged), page
// after page by the timer, then by swipes to the left and to the right, each time round past
// the end: every frame drawn in part equals a full redraw, and once a page has settled the
// screen shows all five dots, its own orange.
TEST_F(BDWInfinityViewTest, FramesDrawnInPartShowEveryDotOnEveryPage) {
  using test_support::differenceFromFullRedraw;
  using test_support::dotsOfPage;
  using test_support::dotsOnScreen;
  constexpr int64_t kItems = 5;
  auto incremental = std::make_shared<kit::ScreenFrame>();
  driver().setAfterPump([incremental, this] { incremental->render(window_.get(), 2); });
  show({kA, kB, kC});
  driver().advance(3.5);  // a tick: the second of three dots
  EXPECT_EQ(dotsOnScreen(*incremental, *carousel_->pageControl()), dotsOfPage(1, 3));
  show({kA, kB, kC, kA, kB});
  const double shownAt = now();
  // Through the dots' springs, a quarter second at a time, then what the dots show.
  auto expectPage = [&](int64_t page, const std::string& how) {
    const std::string when = how + ", page " + std::to_string(page + 1);
    for (int quarter = 1; quarter <= 5; ++quarter) {
      driver().advance(0.25);
      EXPECT_EQ(differenceFromFullRedraw(*incremental, *window_), "")
          << when << ", " << quarter * 0.25 << " s on: the frame drawn in part differs";
    }
    EXPECT_EQ(carousel_->currentIndex(), page) << when;
    EXPECT_EQ(carousel_->pageControl()->currentPage(), page) << when;
    EXPECT_FALSE(carousel_->pageControl()->isHidden()) << when;
    EXPECT_EQ(dotsOnScreen(*incremental, *carousel_->pageControl()), dotsOfPage(page, kItems))
        << when;
  };
  expectPage(0, "shown");

  // By the timer: a tick every 2 s from the list's arrival.
  for (int64_t tick = 1; tick <= kItems; ++tick) {
    driver().advance(shownAt + 2.0 * double(tick) + 0.35 - now());  // the 0.3 s scroll is over
    expectPage(tick % kItems, "by the timer");
  }
  // By swipes: a drag pauses the timer, which waits 2 s after the page settles.
  struct Swipe {
    const char* how;
    Point from, to;
    int64_t step;
  };
  const Swipe swipes[] = {{"swiped to the left", {300, kTop + 90}, {100, kTop + 90}, 1},
                          {"swiped to the right", {75, kTop + 90}, {275, kTop + 90}, kItems - 1}};
  for (const Swipe& swipe : swipes) {
    for (int64_t n = 1; n <= kItems; ++n) {
      const int64_t expected = (carousel_->currentIndex() + swipe.step) % kItems;
      driver().drag(swipe.from, swipe.to);
      settle();
      expectPage(expected, swipe.how);
    }
  }
  driver().setAfterPump(nullptr);
}

// A carousel of 10,000 banners draws the 22 dots that fit inside it (each for a run of about
// 455 pages), not a row 160,000 points wide: page 1 is still the first dot's, the last page
// (a swipe to the right of the first) the last dot's.
TEST_F(BDWInfinityViewTest, TenThousandBannersDrawTheDotsThatFitInsideTheCarousel) {
  using test_support::dotsOfPage;
  using test_support::dotsOnScreen;
  constexpr int64_t kItems = 10'000;
  constexpr size_t kDots = 22;  // 22 x 16 - 8 = 344 points of the 375
  auto frame = std::make_shared<kit::ScreenFrame>();
  driver().setAfterPump([frame, this] { frame->render(window_.get(), 2); });
  show(std::vector<std::optional<std::string>>(size_t(kItems), std::string(kA)));
  BDWPageControl* dots = carousel_->pageControl();
  driver().advance(1.1);
  ASSERT_EQ(dots->dots().size(), kDots);
  for (const auto& dot : dots->dots()) {
    const Rect inCarousel = dot->convertRectTo(dot->bounds(), carousel_.get());
    EXPECT_GT(inCarousel.minX(), 0);
    EXPECT_LT(inCarousel.maxX(), kW);
  }
  EXPECT_EQ(dotsOnScreen(*frame, *dots), dotsOfPage(0, kDots));

  driver().drag({75, kTop + 90}, {275, kTop + 90});
  settle();
  driver().advance(1.1);
  EXPECT_EQ(dots->currentPage(), kItems - 1);
  EXPECT_EQ(dotsOnScreen(*frame, *dots), dotsOfPage(int64_t(kDots) - 1, kDots));

  // The timer's next pages: the first, then the second, in the first dot's run.
  driver().advance(2.5);
  EXPECT_EQ(dots->currentPage(), 0);
  EXPECT_EQ(dotsOnScreen(*frame, *dots), dotsOfPage(0, kDots));
  driver().advance(2.0);
  EXPECT_EQ(dots->currentPage(), 1);
  EXPECT_EQ(dotsOnScreen(*frame, *dots), dotsOfPage(0, kDots));
  driver().setAfterPump(nullptr);
}

TEST_F(BDWInfinityViewTest, ATapHandsTheMiddleItemToTheBlock) {
  show({kA, kB, kC});
  driver().tap(carousel_.get());  // no block: nothing happens
  std::vector<std::string> taps;
  carousel_->setClickCallBackBlock(
      [&](const std::shared_ptr<BDWInfinityViewItem>& item, int64_t index) {
        taps.push_back(*item->image() + " " + std::any_cast<std::string>(item->customData()) +
                       " #" + std::to_string(index));
      });
  driver().tap(carousel_.get());
  driver().advance(2.4);
  driver().tap(carousel_.get());
  EXPECT_EQ(taps, (std::vector<std::string>{std::string(kA) + " item 0 #0",
                                            std::string(kB) + " item 1 #1"}));
}

TEST_F(BDWInfinityViewTest, DotSettingsReachTheDotsAndABottomLabelHidesThem) {
  carousel_->setDotColor(kit::Color::red());
  carousel_->setSpacingBetweenDots(4);
  carousel_->setDotSize({10, 10});
  show({kA, kB, kC});
  BDWPageControl* dots = carousel_->pageControl();
  EXPECT_EQ(dots->frame(), (Rect{kW / 2, kH - 8, 0, 0}));
  ASSERT_EQ(dots->dots().size(), 3u);
  EXPECT_EQ(dots->dots()[2]->frame(), (Rect{9, -5, 10, 10}));  // a row 38 wide about the origin
  EXPECT_EQ(dots->dots()[2]->layer().borderColor, kit::Color::red());
  EXPECT_FALSE(dots->isHidden());

  carousel_->setHasBootomLabel(true);
  driver().pump();
  EXPECT_TRUE(dots->isHidden());
  show({kA, kB});
  EXPECT_TRUE(dots->isHidden());
}

TEST_F(BDWInfinityViewTest, OutOfItsWindowTheCarouselNeitherPagesNorLoads) {
  const std::string a = "https://127.0.0.1/a.jpg", b = "https://127.0.0.1/b.jpg",
                    c = "https://127.0.0.1/c.jpg";
  show({a, b, c});
  ASSERT_EQ(loads_.size(), 3u);
  driver().advance(1.0);
  carousel_->removeFromSuperview();
  driver().advance(10.0);
  EXPECT_EQ(loads_.size(), 3u);
  EXPECT_EQ(carousel_->currentIndex(), 0);
  EXPECT_EQ(offsetX(), kW);

  // Back in a window it waits two seconds, then goes on from where it was.
  window_->addSubview(carousel_);
  driver().advance(1.9);
  EXPECT_EQ(loads_.size(), 3u);
  driver().advance(0.5);
  EXPECT_EQ(shown(), expect(a, b, c, 1));
  EXPECT_EQ(loads_.size(), 6u);
}

TEST_F(BDWInfinityViewTest, ADestroyedCarouselLeavesNoTimerBehind) {
  show({kA, kB, kC});
  driver().advance(2.4);
  std::shared_ptr<kit::Timer> timer = carousel_->timer();
  std::weak_ptr<BDWInfinityView> weak = carousel_;
  ASSERT_TRUE(kit::RunLoop::main().isScheduled(*timer));
  carousel_->removeFromSuperview();
  carousel_.reset();
  driver().advance(3.0);
  EXPECT_TRUE(weak.expired());  // the timer did not keep it
  EXPECT_FALSE(timer->isValid());
  EXPECT_FALSE(kit::RunLoop::main().isScheduled(*timer));
}

// The timer category does nothing to a timer that was invalidated.
TEST(NSTimerBDWAddTest, MovesTheFireDateOfAValidTimerOnly) {
  using namespace NSTimer_BDWAdd;
  auto clock = std::make_shared<kit::ManualClock>(500.0);
  kit::setClock(clock);
  struct Case {
    const char* what;
    void (*apply)(kit::Timer&);
    double validDate;  // the fire date a valid timer gets
    bool staysValid;
  };
  const Case cases[] = {
      {"pause", [](kit::Timer& t) { bdw_pause(t); }, kit::Timer::kDistantFuture, true},
      {"resume", [](kit::Timer& t) { bdw_resume(t); }, 500.0, true},
      {"resume after 1.5 s", [](kit::Timer& t) { bdw_resumeTimerAfterTimeInterval(t, 1.5); }, 501.5,
       true},
      {"stop", [](kit::Timer& t) { bdw_stop(t); }, 510.0, false},
  };
  for (const Case& c : cases) {
    auto valid = kit::Timer::create(510.0, 2, true, [](kit::Timer&) {});
    c.apply(*valid);
    EXPECT_EQ(valid->fireDate(), c.validDate) << c.what;
    EXPECT_EQ(valid->isValid(), c.staysValid) << c.what;

    auto invalid = kit::Timer::create(510.0, 2, true, [](kit::Timer&) {});
    invalid->invalidate();
    c.apply(*invalid);
    EXPECT_EQ(invalid->fireDate(), 510.0) << c.what;
  }
  kit::setClock(nullptr);
}

}  // namespace
