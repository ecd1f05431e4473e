/*
 * Drives a loading bar that creeps forward on a repeating timer while a supplied predicate reports
 * loading. The view is built on first need and reused by later start() and stop() calls. The
 * timer's block reaches the shared State only through a weak pointer, so a tick that comes after
 * the owner is gone does nothing.
 */
#include "app/base/PXMNavProgressBar.h"

#include <utility>

#include "kit/core/Clock.h"
#include "kit/core/RunLoop.h"
#include "kit/render/Image.h"
#include "kit/ui/NavigationBar.h"
#include "kit/ui/ProgressView.h"
#include "kit/ui/Screen.h"

struct PXMNavProgressBar::State {
  std::function<bool()> isLoading;
  std::shared_ptr<kit::ProgressView> view;
  std::shared_ptr<kit::Timer> timer;

  void tick() {
    if (!view || !isLoading || !isLoading()) return;
    float p = float(view->progress());
    if (double(p) >= kProgressCeiling) return;
    // Steps shrink as the bar fills: an empty bar moves 0.005 / 0.2 = 0.025, one at 0.3 moves
    // 0.01, and from 0.75 on each tick adds 0.0005.
    view->setProgress(float(double(p) + step(p)), true);
  }
};

PXMNavProgressBar::PXMNavProgressBar(std::function<bool()> isLoading)
    : state_(std::make_shared<State>()) {
  state_->isLoading = std::move(isLoading);
}

PXMNavProgressBar::~PXMNavProgressBar() {
  // The run loop was handed the timer too, so it is invalidated here, not just released.
  if (state_->timer) state_->timer->invalidate();
  if (state_->view) state_->view->removeFromSuperview();
}

kit::ProgressView* PXMNavProgressBar::view() {
  if (!state_->view) {
    auto bar = std::make_shared<kit::ProgressView>(kit::ProgressViewStyle::Default);
    bar->setProgressImage(kit::Image::named(kProgressImageName));
    bar->setTrackTintColor(kit::Color::whiteColor());
    bar->setFrame({0, 0, kit::Screen::main().bounds().size.width, kit::ProgressView::kHeight});
    bar->setAutoresizingMask(kit::Autoresizing::FlexibleWidth |
                             kit::Autoresizing::FlexibleTopMargin);
    state_->view = std::move(bar);
  }
  return state_->view.get();
}

bool PXMNavProgressBar::hasView() const {
  return state_->view != nullptr;
}

void PXMNavProgressBar::attach(kit::NavigationBar& bar, double width) {
  kit::ProgressView* progress = view();
  kit::Rect frame = progress->frame();
  // With a navigation bar 44 high, y becomes 44, so the strip starts where that bar ends; x and
  // height stay as view() set them.
  frame.origin.y = bar.frame().size.height;
  frame.size.width = width;
  progress->setFrame(frame);
  bar.addSubview(state_->view);
}

void PXMNavProgressBar::detach() {
  if (state_->view) state_->view->removeFromSuperview();
}

void PXMNavProgressBar::start() {
  kit::ProgressView* bar = view();
  bar->setProgress(0, false);
  bar->setAlpha(1);
  bar->setHidden(false);
  // A timer still running is kept, so a repeated start only empties the bar again and the speed
  // does not double.
  if (state_->timer && state_->timer->isValid()) return;
  std::weak_ptr<State> weak = state_;
  state_->timer = kit::Timer::create(kit::clock().now() + kProgressInterval, kProgressInterval,
                                     true, [weak](kit::Timer&) {
                                       if (auto state = weak.lock()) state->tick();
                                     });
  kit::RunLoop::main().addTimer(state_->timer, kit::RunLoopMode::Common);
}

void PXMNavProgressBar::stop() {
  if (state_->timer && state_->timer->isValid()) state_->timer->invalidate();
  state_->timer.reset();
  // A bar that was never shown is not created just to be faded out.
  if (!state_->view) return;
  std::weak_ptr<kit::ProgressView> bar = state_->view;
  state_->view->setProgress(1.0, true);
  kit::View::animate(
      kFadeDuration, kFadeDelay, kit::AnimationOption::CurveEaseOut,
      [bar] {
        if (auto view = bar.lock()) view->setAlpha(0);
      },
      [bar](bool) {
        if (auto view = bar.lock()) view->setHidden(true);
      });
}

kit::Timer* PXMNavProgressBar::timer() const {
  return state_->timer.get();
}
