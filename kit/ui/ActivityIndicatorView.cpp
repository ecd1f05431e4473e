#include "kit/ui/ActivityIndicatorView.h"

#include <cmath>
#include <numbers>

#include "kit/core/Clock.h"
#include "kit/core/RunLoop.h"
#include "kit/render/GraphicsContext.h"

namespace kit {

namespace {

// Spoke geometry of the small spinner; the large one scales it.
constexpr double kSmall = 20;
constexpr double kInnerRadius = 4.5;
constexpr double kOuterRadius = 9.25;
constexpr double kSpokeWidth = 2;
// The last spoke of the fading tail.
constexpr double kTailAlpha = 0.22;

}  // namespace

ActivityIndicatorView::ActivityIndicatorView(ActivityIndicatorViewStyle style)
    : View(Rect{{0, 0}, sizeForStyle(style)}), style_(style) {
  setUserInteractionEnabled(false);
  setOpaque(false);
  setHidden(true);
}

ActivityIndicatorView::ActivityIndicatorView(const Rect& frame)
    : View(frame), style_(ActivityIndicatorViewStyle::White) {
  setUserInteractionEnabled(false);
  setOpaque(false);
  setHidden(true);
}

ActivityIndicatorView::~ActivityIndicatorView() {
  if (timer_) timer_->invalidate();
}

Size ActivityIndicatorView::sizeForStyle(ActivityIndicatorViewStyle style) {
  return style == ActivityIndicatorViewStyle::WhiteLarge ? Size{37, 37} : Size{kSmall, kSmall};
}

void ActivityIndicatorView::setActivityIndicatorViewStyle(ActivityIndicatorViewStyle style) {
  style_ = style;
  setNeedsDisplay();
  if (superview()) superview()->setNeedsLayout();
}

Color ActivityIndicatorView::color() const {
  if (color_) return *color_;
  return style_ == ActivityIndicatorViewStyle::Gray ? Color::rgb(110, 110, 115)
                                                    : Color::whiteColor();
}

void ActivityIndicatorView::setColor(std::optional<Color> color) {
  color_ = std::move(color);
  setNeedsDisplay();
}

void ActivityIndicatorView::startAnimating() {
  setHidden(false);
  if (animating_) return;
  animating_ = true;
  start_ = clock().now();
  followSteps();
  setNeedsDisplay();
}

void ActivityIndicatorView::followSteps() {
  const bool asks = animating_ && window();
  if (asks == (timer_ != nullptr)) return;
  if (!asks) {
    timer_->invalidate();
    timer_.reset();
    return;
  }
  // The head is drawn from the clock; the timer only asks for a frame at each step, in the
  // common modes so that the spinner keeps turning while a list is dragged.
  const double step = kPeriod / kSpokes;
  const double next = start_ + (std::floor((clock().now() - start_) / step + 1e-9) + 1) * step;
  Weak<ActivityIndicatorView> weak(this);
  timer_ = Timer::create(next, step, true, [weak](Timer& t) {
    if (auto* self = weak.get())
      self->setNeedsDisplay();
    else
      t.invalidate();
  });
  RunLoop::main().addTimer(timer_, RunLoopMode::Common);
}

void ActivityIndicatorView::didMoveToWindow() {
  View::didMoveToWindow();
  followSteps();
}

void ActivityIndicatorView::stopAnimating() {
  animating_ = false;
  followSteps();
  if (hidesWhenStopped_) setHidden(true);
  setNeedsDisplay();
}

void ActivityIndicatorView::setHidesWhenStopped(bool hides) {
  hidesWhenStopped_ = hides;
  if (!animating_) setHidden(hides);
}

int ActivityIndicatorView::headSpoke() const {
  if (!animating_) return 0;
  double steps = std::floor((clock().now() - start_) / kPeriod * kSpokes + 1e-9);
  return int(std::fmod(steps, kSpokes));
}

void ActivityIndicatorView::draw(GraphicsContext& context, const Rect& rect) {
  const double scale = sizeForStyle(style_).width / kSmall;
  const Point c = rect.center();
  const int head = headSpoke();
  const Color base = color();
  StrokeStyle stroke;
  stroke.width = kSpokeWidth * scale;
  stroke.cap = LineCap::Round;
  const double r0 = kInnerRadius * scale, r1 = kOuterRadius * scale - stroke.width / 2;
  for (int i = 0; i < kSpokes; ++i) {
    // How far behind the head this spoke is: the head is brightest, the tail fades.
    int behind = (head - i + kSpokes) % kSpokes;
    double alpha = 1 - (1 - kTailAlpha) * behind / (kSpokes - 1);
    double angle = -std::numbers::pi / 2 + i * 2 * std::numbers::pi / kSpokes;
    Path spoke;
    spoke.moveTo({c.x + r0 * std::cos(angle), c.y + r0 * std::sin(angle)});
    spoke.lineTo({c.x + r1 * std::cos(angle), c.y + r1 * std::sin(angle)});
    context.strokePath(spoke, base.withAlpha(base.a * alpha), stroke);
  }
}

}  // namespace kit
