// The progress overlay: its box laid out around what each mode shows, the fades on the clock,
// timed hiding and removal, finding a view's overlay, and touches blocked or let through.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "ui/ViewRenderSupport.h"
#include "kit/render/GraphicsContext.h"
#include "kit/render/Path.h"
#include "kit/testing/TempDir.h"
#include "kit/testing/UiTest.h"
#include "kit/ui/ActivityIndicatorView.h"
#include "kit/ui/Button.h"
#include "kit/ui/GestureRecognizer.h"
#include "kit/ui/Label.h"
#include "kit/widgets/ProgressOverlay.h"
#include "kit/ui/TableView.h"
#include "kit/ui/TableViewCell.h"

namespace kit {
namespace {

using testing::UiTest;
constexpr double kFrame = testing::UIDriver::kFrame;

// A plain view of a given size that draws an orange ring (a caller's own picture).
class Ring : public View {
 public:
  explicit Ring(Size size) : View(Rect{{0, 0}, size}) { setOpaque(false); }
  void draw(GraphicsContext& context, const Rect&) override {
    Rect b = bounds();
    StrokeStyle style;
    style.width = 4;
    context.strokePath(Path::ellipse({b.x() + 3, b.y() + 3, b.width() - 6, b.height() - 6}),
                       Color::rgb(255, 159, 56), style);
  }
};

// Numbered rows to lay overlays over.
struct OverlayRows : Object, TableViewDataSource {
  int numberOfRows(TableView*, int) override { return 30; }
  std::shared_ptr<TableViewCell> cellForRow(TableView* table, IndexPath ip) override {
    auto cell = table->dequeueReusableCell("row", ip);
    cell->textLabel()->setText("第 " + std::to_string(ip.row + 1) + " 个视频：海底世界");
    return cell;
  }
};

class ProgressOverlayTest : public UiTest {
 protected:
  std::shared_ptr<ProgressOverlay> addOverlay(View& host) {
    auto overlay = make<ProgressOverlay>(host);
    host.addSubview(overlay);
    return overlay;
  }

  std::shared_ptr<TableView> addList() {
    auto table = make<TableView>(Rect{0, 0, 375, 667});
    table->setBackgroundColor(Color::whiteColor());
    table->registerClass(
        [](const std::string& id) { return make<TableViewCell>(TableViewCellStyle::Default, id); },
        "row");
    table->setDataSource(rows_.get());
    window_->addSubview(table);
    return table;
  }

  void writePicture(const std::string& name) {
    window_->layoutIfNeeded();
    const char* keep = std::getenv("VRV_SNAPSHOT_DIR");
    std::string path = (keep ? std::string(keep) : dir_.path()) + "/" + name;
    EXPECT_TRUE(test::renderView(*window_)->writePNG(path)) << path;
  }

  std::shared_ptr<OverlayRows> rows_ = std::make_shared<OverlayRows>();
  testing::TempDir dir_;
};

TEST_F(ProgressOverlayTest, BoxIsCentredAndSizedByItsContent) {
  const double m = ProgressOverlay::kMargin;
  Label measure;
  measure.setFont(Font::boldSystemFont(ProgressOverlay::kLabelFontSize));
  auto textSize = [&](const std::string& text) {
    measure.setText(text);
    return measure.sizeThatFits({0, 0});
  };
  const Size spinner =
      ActivityIndicatorView::sizeForStyle(ActivityIndicatorViewStyle::WhiteLarge);
  const Size custom{90, 30};
  const Size loading = textSize("加载中..."), error = textSize("网络错误");
  struct Case {
    const char* name;
    ProgressOverlayMode mode;
    std::string text;
    bool square;
    Size box;
  } cases[] = {
      {"spinner alone", ProgressOverlayMode::Indeterminate, "", false,
       {spinner.width + 2 * m, spinner.height + 2 * m}},
      {"spinner and text", ProgressOverlayMode::Indeterminate, "加载中...", false,
       {loading.width + 2 * m,
        spinner.height + ProgressOverlay::kPadding + loading.height + 2 * m}},
      {"text only", ProgressOverlayMode::Text, "网络错误", false,
       {error.width + 2 * m, error.height + 2 * m}},
      {"square text", ProgressOverlayMode::Text, "网络错误", true,
       {error.width + 2 * m, error.width + 2 * m}},
      {"custom view", ProgressOverlayMode::CustomView, "", false,
       {custom.width + 2 * m, custom.height + 2 * m}},
      {"square custom view", ProgressOverlayMode::CustomView, "", true,
       {custom.width + 2 * m, custom.width + 2 * m}},
  };
  ASSERT_GT(error.width, error.height);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto host = make<View>(Rect{10, 20, 300, 400});
    window_->addSubview(host);
    auto overlay = addOverlay(*host);
    auto customView = make<Ring>(custom);
    overlay->setCustomView(customView);
    overlay->setMode(c.mode);
    overlay->setLabelText(c.text);
    overlay->setSquare(c.square);
    overlay->show(false);

    EXPECT_EQ(overlay->frame(), (Rect{0, 0, 300, 400}));  // covers its host
    Rect box = overlay->boxFrame();
    EXPECT_EQ(box.size, c.box);
    EXPECT_NEAR(box.midX(), 150, 0.5);
    EXPECT_NEAR(box.midY(), 200, 0.5);

    // What the mode shows, and only that, sits in the box with the label below it.
    auto onScreen = [](const View& v) { return v.convertRectTo(v.bounds(), nullptr); };
    auto* spinnerView = driver().findView<ActivityIndicatorView>();
    EXPECT_EQ(spinnerView != nullptr, c.mode == ProgressOverlayMode::Indeterminate);
    EXPECT_EQ(driver().isVisible(customView.get()), c.mode == ProgressOverlayMode::CustomView);
    EXPECT_EQ(driver().isVisible(&overlay->label()), !c.text.empty());
    View* top = spinnerView ? static_cast<View*>(spinnerView)
                : c.mode == ProgressOverlayMode::CustomView ? customView.get()
                                                           : nullptr;
    Rect inBox = host->convertRectTo(box, nullptr);
    Rect label = onScreen(overlay->label());
    if (top) {
      Rect r = onScreen(*top);
      EXPECT_TRUE(inBox.contains(r)) << toString(r);
      EXPECT_NEAR(r.midX(), inBox.midX(), 0.5);
      if (!c.text.empty()) {
        EXPECT_LE(r.maxY(), label.minY());
      }
    }
    if (!c.text.empty()) {
      EXPECT_TRUE(inBox.contains(label)) << toString(label);
      EXPECT_NEAR(label.midX(), inBox.midX(), 0.5);
    }
    host->removeFromSuperview();
  }
}

// A message longer than a line of the box goes on in lines below, shown whole, and the box stays
// inside the host.
TEST_F(ProgressOverlayTest, LongTextKeepsTheBoxInsideTheHost) {
  auto overlay = addOverlay(*window_);
  overlay->setMode(ProgressOverlayMode::Text);
  const std::string text = std::string(40, 'x') + "网络连接失败，请检查网络设置后再试一次吧";
  overlay->setLabelText(text);
  overlay->show(false);
  Rect box = overlay->boxFrame();
  const double widest = 375 - 4 * ProgressOverlay::kMargin;
  EXPECT_LE(box.width(), 375 - 2 * ProgressOverlay::kMargin);
  EXPECT_GT(box.width(), 375 - 2 * ProgressOverlay::kMargin - 40);
  EXPECT_LE(overlay->label().frame().width(), widest);
  // All its lines: as tall as a label of its lines at that width.
  Label whole;
  whole.setFont(overlay->label().font());
  whole.setNumberOfLines(0);
  whole.setText(text);
  const Size lines = whole.sizeThatFits({widest, 0});
  Label one;
  one.setFont(overlay->label().font());
  one.setText("x");
  EXPECT_GT(lines.height, 1.5 * one.sizeThatFits({0, 0}).height);
  EXPECT_GE(overlay->label().frame().height(), lines.height);
  EXPECT_GE(box.height(), lines.height + 2 * ProgressOverlay::kMargin);
  // A host that grows takes the overlay with it, and the box stays in its middle.
  window_->setFrame({0, 0, 667, 375});
  box = overlay->boxFrame();
  EXPECT_EQ(overlay->frame(), (Rect{0, 0, 667, 375}));
  EXPECT_NEAR(box.midX(), 333.5, 0.5);
  EXPECT_NEAR(box.midY(), 187.5, 0.5);
}

TEST_F(ProgressOverlayTest, FadesInAndOutOnTheClock) {
  for (bool removeOnHide : {true, false}) {
    SCOPED_TRACE(removeOnHide ? "removed on hide" : "kept on hide");
    auto overlay = addOverlay(*window_);
    overlay->setRemoveFromSuperViewOnHide(removeOnHide);
    EXPECT_EQ(overlay->presentationAlpha(), 0);  // nothing shows before show

    overlay->show(true);
    EXPECT_NEAR(overlay->presentationAlpha(), 0, 0.01);
    advance(ProgressOverlay::kFadeDuration / 2);
    EXPECT_GT(overlay->presentationAlpha(), 0.2);
    EXPECT_LT(overlay->presentationAlpha(), 0.8);
    advance(ProgressOverlay::kFadeDuration / 2);
    EXPECT_EQ(overlay->presentationAlpha(), 1);
    EXPECT_TRUE(driver().isVisible(driver().findView<ActivityIndicatorView>()));

    overlay->hide(true);
    advance(ProgressOverlay::kFadeDuration / 2);
    EXPECT_GT(overlay->presentationAlpha(), 0.2);
    EXPECT_LT(overlay->presentationAlpha(), 0.8);
    EXPECT_EQ(overlay->superview(), window_.get());  // still there while it fades
    advance(ProgressOverlay::kFadeDuration / 2 + kFrame);
    EXPECT_EQ(overlay->presentationAlpha(), 0);
    EXPECT_EQ(overlay->superview(), removeOnHide ? nullptr : window_.get());
    overlay->removeFromSuperview();
  }
}

TEST_F(ProgressOverlayTest, HidingWithoutAnimationAndShowingAgainDuringTheFade) {
  auto overlay = addOverlay(*window_);
  overlay->setRemoveFromSuperViewOnHide(true);
  overlay->show(false);
  EXPECT_EQ(overlay->presentationAlpha(), 1);

  // Shown again before the fade-out ends: it stays, fully visible.
  overlay->hide(true);
  advance(ProgressOverlay::kFadeDuration / 2);
  overlay->show(false);
  advance(ProgressOverlay::kFadeDuration);
  EXPECT_EQ(overlay->superview(), window_.get());
  EXPECT_EQ(overlay->presentationAlpha(), 1);

  overlay->hide(false);
  EXPECT_EQ(overlay->superview(), nullptr);
}

TEST_F(ProgressOverlayTest, HidesAfterADelayOnTheClock) {
  for (double delay : {1.0, 0.0}) {
    SCOPED_TRACE(delay);
    auto overlay = addOverlay(*window_);
    overlay->setMode(ProgressOverlayMode::Text);
    overlay->setLabelText("收藏成功");
    overlay->setRemoveFromSuperViewOnHide(true);
    overlay->show(true);
    overlay->hide(true, delay);
    EXPECT_EQ(overlay->superview(), window_.get());
    if (delay > 0) {
      advance(delay - kFrame);
      EXPECT_EQ(overlay->alpha(), 1);  // not hiding yet
      window_->layoutIfNeeded();
      EXPECT_TRUE(driver().isVisible(&overlay->label()));
    }
    // The hide starts at the delay (at once for 0) and the overlay leaves after the fade.
    advance(kFrame);
    EXPECT_EQ(overlay->alpha(), 0);
    EXPECT_EQ(overlay->superview(), window_.get());
    advance(ProgressOverlay::kFadeDuration + kFrame);
    EXPECT_EQ(overlay->superview(), nullptr);
    EXPECT_FALSE(driver().containsText("收藏成功"));
  }
}

TEST_F(ProgressOverlayTest, DelayedHideOfAnOverlayThatIsGoneDoesNothing) {
  std::weak_ptr<ProgressOverlay> weak;
  {
    auto overlay = addOverlay(*window_);
    weak = overlay;
    overlay->show(false);
    overlay->hide(true, 1);
    overlay->removeFromSuperview();
  }
  EXPECT_TRUE(weak.expired());
  advance(1.5);  // the timer finds nothing to hide
}

TEST_F(ProgressOverlayTest, FindsTheLastOverlayAmongAViewsSubviews) {
  auto host = make<View>(Rect{0, 0, 375, 667});
  window_->addSubview(host);
  EXPECT_EQ(ProgressOverlay::overlayForView(*host), nullptr);

  auto first = addOverlay(*host);
  host->addSubview(make<Label>());
  auto second = addOverlay(*host);
  host->addSubview(make<View>());
  // Only direct subviews count.
  auto inner = make<View>(Rect{0, 0, 100, 100});
  host->addSubview(inner);
  addOverlay(*inner);

  EXPECT_EQ(ProgressOverlay::overlayForView(*host), second);
  // A hidden overlay that stays in its host is still found.
  second->show(false);
  second->hide(true);
  advance(ProgressOverlay::kFadeDuration + kFrame);
  EXPECT_EQ(ProgressOverlay::overlayForView(*host), second);

  second->setRemoveFromSuperViewOnHide(true);
  second->hide(false);
  EXPECT_EQ(ProgressOverlay::overlayForView(*host), first);
  first->removeFromSuperview();
  EXPECT_EQ(ProgressOverlay::overlayForView(*host), nullptr);
}

// A button under an overlay: a blocking overlay takes the tap (its own recogniser sees it), one
// without user interaction lets it through, and a fading-out one no longer blocks.
TEST_F(ProgressOverlayTest, TouchesBlockedOrPassedThrough) {
  struct Case {
    const char* name;
    bool interaction;
    bool fadingOut;
    int buttonTaps;
    int overlayTaps;
  } cases[] = {
      {"blocking", true, false, 0, 1},
      {"pass-through", false, false, 1, 0},
      {"blocking while fading out", true, true, 1, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto button = make<Button>(Rect{100, 300, 175, 60});
    button->setTitle("下载");
    window_->addSubview(button);
    int buttonTaps = 0, overlayTaps = 0;
    button->addTarget(nullptr, [&](Control*) { ++buttonTaps; }, ControlEvent::TouchUpInside);

    auto overlay = addOverlay(*window_);
    overlay->setMode(ProgressOverlayMode::Text);
    overlay->setLabelText("网络错误");
    overlay->setUserInteractionEnabled(c.interaction);
    auto tap = std::make_shared<TapGestureRecognizer>();
    tap->addTarget([&](GestureRecognizer&) { ++overlayTaps; });
    overlay->addGestureRecognizer(tap);
    overlay->show(true);
    advance(ProgressOverlay::kFadeDuration);
    if (c.fadingOut) overlay->hide(true);

    // The middle of the button, right under the toast's box.
    ASSERT_TRUE(overlay->boxFrame().contains(Point{187.5, 330}));
    tapAt({187.5, 330});
    EXPECT_EQ(buttonTaps, c.buttonTaps);
    EXPECT_EQ(overlayTaps, c.overlayTaps);
    overlay->removeFromSuperview();
    button->removeFromSuperview();
  }
}

// Pictures for people to look at (VRV_SNAPSHOT_DIR keeps them).
TEST_F(ProgressOverlayTest, Pictures) {
  addList();
  {
    auto overlay = addOverlay(*window_);
    overlay->setLabelText("加载中...");
    overlay->show(false);
    writePicture("progress-overlay-spinner.png");
    overlay->removeFromSuperview();
  }
  {
    auto overlay = addOverlay(*window_);
    overlay->setMode(ProgressOverlayMode::Text);
    overlay->setLabelText("收藏成功");
    overlay->setUserInteractionEnabled(false);
    overlay->show(false);
    writePicture("progress-overlay-toast.png");
    overlay->removeFromSuperview();
  }
  {
    // A tinted cover with a clear square box around the caller's view and its text.
    auto overlay = addOverlay(*window_);
    overlay->setMode(ProgressOverlayMode::CustomView);
    overlay->setCustomView(make<Ring>(Size{50, 50}));
    overlay->setLabelText("正在加载...");
    overlay->setColor(Color::clear());
    overlay->setBackgroundColor(Color::white(0.3, 0.6));
    overlay->setSquare(true);
    overlay->show(false);
    auto image = test::renderView(*window_);
    // The cover tints the list; the box adds nothing of its own.
    EXPECT_TRUE(test::near(test::pixelAt(*image, {5, 600}),
                           Color::white(1 * 0.4 + 0.3 * 0.6, 1), 0.02));
    writePicture("progress-overlay-custom.png");
  }
}

}  // namespace
}  // namespace kit
