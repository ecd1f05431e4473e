/*
 * Turns the touches of three recognisers into callbacks for tap, slide and pinch. The delegate
 * questions come before the recognisers' actions and prepare them: they announce the tap, take the
 * first pinch measure, or fix a slide's kind and callbacks. The actions then report progress from
 * that stored state and close the gesture. A slide keeps its own copies of the progress and end
 * callbacks, so replacing those through a setter takes effect with the next slide.
 */
#include "player/PXMGestuerControlView.h"

#include <cmath>
#include <utility>

#include "kit/render/Color.h"
#include "kit/ui/Screen.h"

namespace {
// Slide speeds reach the callbacks in hundreds of points per second.
constexpr double kSpeedDivisor = 100;
}  // namespace

std::shared_ptr<PXMGestuerControlView> PXMGestuerControlView::gestuerControlView() {
  return std::make_shared<PXMGestuerControlView>();
}

PXMGestuerControlView::PXMGestuerControlView() {
  setupGestures();
}

PXMGestuerControlView::~PXMGestuerControlView() = default;

// The recognisers get this object as a plain pointer, for target and delegate alike, while the
// surface holds them through shared pointers.
void PXMGestuerControlView::setupGestures() {
  setBackgroundColor(kit::Color::clear());

  pinch_ = std::make_shared<kit::PinchGestureRecognizer>();
  pinch_->addTarget(this, &PXMGestuerControlView::pinchGesturePinch);
  pinch_->setDelegate(this);
  addGestureRecognizer(pinch_);

  pan_ = std::make_shared<kit::PanGestureRecognizer>();
  // One finger exactly, which keeps two-finger movement for the pinch.
  pan_->minimumNumberOfTouches = 1;
  pan_->maximumNumberOfTouches = 1;
  pan_->addTarget(this, &PXMGestuerControlView::panGesturePan);
  pan_->setDelegate(this);
  addGestureRecognizer(pan_);

  tap_ = std::make_shared<kit::TapGestureRecognizer>();
  tap_->addTarget(this, &PXMGestuerControlView::tapGestureTap);
  tap_->setDelegate(this);
  addGestureRecognizer(tap_);
}

void PXMGestuerControlView::setTapGestureBlock(GestureBlock block, CompletionBlock completion) {
  tapGestureBlock_ = std::move(block);
  tapOutGestureBlock_ = std::move(completion);
}

void PXMGestuerControlView::setLandSlideStart(CompletionBlock start, GestureBlock gestureBlock,
                                              CompletionBlock completion) {
  landGestureStartBlock_ = std::move(start);
  landSliderBlock_ = std::move(gestureBlock);
  landSliderCompletion_ = std::move(completion);
}

void PXMGestuerControlView::setLeftVerticalSlideGestureBlock(GestureBlock block,
                                                             CompletionBlock completion) {
  leftGestureBlock_ = std::move(block);
  leftGestureCompletion_ = std::move(completion);
}

void PXMGestuerControlView::setRightVerticalSlideGestureBlock(GestureBlock block,
                                                              CompletionBlock completion) {
  rightGestureBlock_ = std::move(block);
  rightGestureCompletion_ = std::move(completion);
}

void PXMGestuerControlView::setPinchScaleGestureBlock(GestureBlock block,
                                                      CompletionBlock completion) {
  pinchScaleGestureBlock_ = std::move(block);
  pinchScaleGestureCompletion_ = std::move(completion);
}

// Needs two touches on the recogniser; callers check the count first. Touches 3 points apart
// across and 4 down measure 5.
double PXMGestuerControlView::pinchLength(const kit::GestureRecognizer& recognizer) const {
  kit::Point a = recognizer.locationOfTouch(0, this);
  kit::Point b = recognizer.locationOfTouch(1, this);
  return std::hypot(a.x - b.x, a.y - b.y);
}

bool PXMGestuerControlView::recognizerShouldReceiveTouch(kit::GestureRecognizer* recognizer,
                                                         kit::Touch*) {
  // The touch is not yet counted: a third finger on a two-finger pinch retakes the measure.
  if (recognizer == pinch_.get() && recognizer->numberOfTouches() == 2)
    pinchLastLength_ = pinchLength(*recognizer);
  return true;
}

bool PXMGestuerControlView::recognizerShouldBegin(kit::GestureRecognizer* recognizer) {
  if (recognizer == tap_.get()) {
    // Called from the question rather than the action, so it comes before the tap's completion.
    if (tapGestureBlock_) tapGestureBlock_(0);
  } else if (recognizer == pinch_.get()) {
    if (recognizer->numberOfTouches() == 2) pinchLastLength_ = pinchLength(*recognizer);
  } else if (recognizer == pan_.get()) {
    // A slide under way keeps its kind, and the start callback is not repeated.
    if (slideKind_ == SlideKind::None) beginSlide(*pan_);
  }
  return true;
}

void PXMGestuerControlView::beginSlide(const kit::PanGestureRecognizer& pan) {
  kit::Point t = pan.translationInView(this);
  // Horizontal needs strictly more sideways movement: (31, 30) is horizontal, while (30, -30) is a
  // tie and counts as vertical.
  if (std::fabs(t.x) - std::fabs(t.y) > 0) {
    slideKind_ = SlideKind::Horizontal;
    // Stored before the start callback runs, so the slide is fully set up by the time outside code
    // is called.
    slideBlock_ = landSliderBlock_;
    slideCompletion_ = landSliderCompletion_;
    if (landGestureStartBlock_) landGestureStartBlock_();
    return;
  }
  // Left and right halves of the screen, whatever the surface's own width; the middle is right.
  slideKind_ = SlideKind::Vertical;
  // On a screen 400 points wide, 199 is left and 200 is right. The side is not stored in
  // slideKind_; it lives on just in the callbacks picked here.
  if (pan.locationInView(this).x < kit::Screen::main().bounds().size.width / 2) {
    slideBlock_ = leftGestureBlock_;
    slideCompletion_ = leftGestureCompletion_;
  } else {
    slideBlock_ = rightGestureBlock_;
    slideCompletion_ = rightGestureCompletion_;
  }
}

void PXMGestuerControlView::endSlide() {
  // Makes a second end harmless, so the completion runs at most once per slide.
  if (slideKind_ == SlideKind::None) return;
  // Moved out and the state cleared before the call, so the completion already sees no slide under
  // way and may replace callbacks freely.
  CompletionBlock completion = std::move(slideCompletion_);
  slideKind_ = SlideKind::None;
  slideBlock_ = nullptr;
  slideCompletion_ = nullptr;
  if (completion) completion();
}

void PXMGestuerControlView::panGesturePan(kit::PanGestureRecognizer* recognizer) {
  switch (recognizer->state()) {
    case kit::GestureState::Changed: {
      if (slideKind_ == SlideKind::None || !slideBlock_) return;
      kit::Point v = recognizer->velocityInView(this);
      // View coordinates grow downward, hence the negative divisor: a finger moving up at 250
      // points per second has v.y = -250 and reports 2.5.
      double speed =
          slideKind_ == SlideKind::Horizontal ? v.x / kSpeedDivisor : v.y / -kSpeedDivisor;
      // Called through a copy, because the callback may lead to endSlide, which empties
      // slideBlock_ while the function is still running.
      GestureBlock block = slideBlock_;
      block(speed);
      return;
    }
    // A lost touch closes the slide as a lift does, so the next slide chooses its own kind
    // and nothing stays paused for a seek that never ends.
    case kit::GestureState::Ended:
    case kit::GestureState::Cancelled:
    case kit::GestureState::Failed:
      endSlide();
      return;
    default:
      return;
  }
}

void PXMGestuerControlView::tapGestureTap(kit::TapGestureRecognizer* recognizer) {
  // The recogniser's other states are ignored, so the completion comes once the tap is finished.
  if (recognizer->state() != kit::GestureState::Ended) return;
  if (tapOutGestureBlock_) tapOutGestureBlock_();
}

void PXMGestuerControlView::pinchGesturePinch(kit::PinchGestureRecognizer* recognizer) {
  switch (recognizer->state()) {
    case kit::GestureState::Changed:
      // With any other number of touches the stored measure stays as it was.
      if (pinchScaleGestureBlock_ && recognizer->numberOfTouches() == 2) {
        double length = pinchLength(*recognizer);
        // The change since the last report, not since the start: measures of 100, 112 and 109
        // report 12 and then -3.
        double change = length - pinchLastLength_;
        // Stored before the callback, so pinchLastLength() already gives the new measure inside
        // it.
        pinchLastLength_ = length;
        GestureBlock block = pinchScaleGestureBlock_;
        block(change);
      }
      return;
    case kit::GestureState::Ended:
      if (pinchScaleGestureCompletion_) {
        CompletionBlock completion = pinchScaleGestureCompletion_;
        completion();
      }
      return;
    default:
      return;
  }
}
