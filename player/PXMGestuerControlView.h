#pragma once

#include <functional>
#include <memory>

#include "kit/ui/Control.h"
#include "kit/ui/GestureRecognizer.h"

// kit::View and kit::GestureRecognizerDelegate both declare gestureRecognizerShouldBegin, and a
// view that answers for its own recognisers would be asked twice through one override (once as
// their delegate, once as the touched view). This base takes the delegate's two questions
// under names of their own, so the view's answer stays the control's.
class PXMGestureDelegateAnswers : public kit::GestureRecognizerDelegate {
 public:
  bool gestureRecognizerShouldBegin(kit::GestureRecognizer* recognizer) final {
    return recognizerShouldBegin(recognizer);
  }
  bool gestureRecognizerShouldReceiveTouch(kit::GestureRecognizer* recognizer,
                                           kit::Touch* touch) final {
    return recognizerShouldReceiveTouch(recognizer, touch);
  }

 protected:
  virtual bool recognizerShouldBegin(kit::GestureRecognizer* recognizer) = 0;
  virtual bool recognizerShouldReceiveTouch(kit::GestureRecognizer* recognizer,
                                            kit::Touch* touch) = 0;
};

// The transparent control laid over the whole video. It turns touches into five gestures and
// reports each through a progress callback and an end callback: a tap, a horizontal slide
// (seeking), a vertical slide on the left half of the screen (volume), one on the right half
// (brightness) and a two-finger pinch (zoom). A slide's kind is chosen when its pan begins and
// kept until the pan ends, is cancelled or fails, whichever way the finger turns meanwhile.
// What the gestures do is the player screen's business. Main thread only.
class PXMGestuerControlView : public kit::Control, public PXMGestureDelegateAnswers {
 public:
  // Progress callbacks get a speed (slides, in hundreds of points per second, upward and
  // rightward positive), the change of the pinch measure in points, or 0 (the tap's begin).
  using GestureBlock = std::function<void(double)>;
  using CompletionBlock = std::function<void()>;

  enum class SlideKind { None, Horizontal, Vertical };

  // A new surface with its pinch, one-finger pan and single-tap recognisers, added in that
  // order, each with the surface as target and delegate.
  static std::shared_ptr<PXMGestuerControlView> gestuerControlView();
  PXMGestuerControlView();
  ~PXMGestuerControlView() override;

  // The tap's begin is called (with 0) as a tap is about to be recognised, its completion once
  // it has been.
  void setTapGestureBlock(GestureBlock block, CompletionBlock completion);
  void setLandSlideStart(CompletionBlock start, GestureBlock gestureBlock,
                         CompletionBlock completion);
  void setLeftVerticalSlideGestureBlock(GestureBlock block, CompletionBlock completion);
  void setRightVerticalSlideGestureBlock(GestureBlock block, CompletionBlock completion);
  void setPinchScaleGestureBlock(GestureBlock block, CompletionBlock completion);

  const GestureBlock& tapGestureBlock() const { return tapGestureBlock_; }
  const CompletionBlock& tapOutGestureBlock() const { return tapOutGestureBlock_; }
  const CompletionBlock& landGestureStartBlock() const { return landGestureStartBlock_; }
  const GestureBlock& landSliderBlock() const { return landSliderBlock_; }
  const CompletionBlock& landSliderCompletion() const { return landSliderCompletion_; }
  const GestureBlock& leftGestureBlock() const { return leftGestureBlock_; }
  const CompletionBlock& leftGestureCompletion() const { return leftGestureCompletion_; }
  const GestureBlock& rightGestureBlock() const { return rightGestureBlock_; }
  const CompletionBlock& rightGestureCompletion() const { return rightGestureCompletion_; }
  const GestureBlock& pinchScaleGestureBlock() const { return pinchScaleGestureBlock_; }
  const CompletionBlock& pinchScaleGestureCompletion() const {
    return pinchScaleGestureCompletion_;
  }
  // The pinch measure (the distance between the first two touches) at the last report.
  double pinchLastLength() const { return pinchLastLength_; }
  void setPinchLastLength(double length) { pinchLastLength_ = length; }

  // The slide under way; None between slides.
  SlideKind slideKind() const { return slideKind_; }

  kit::PinchGestureRecognizer* pinchGesture() const { return pinch_.get(); }
  kit::PanGestureRecognizer* panGesture() const { return pan_.get(); }
  kit::TapGestureRecognizer* tapGesture() const { return tap_.get(); }

  void pinchGesturePinch(kit::PinchGestureRecognizer* recognizer);
  void panGesturePan(kit::PanGestureRecognizer* recognizer);
  void tapGestureTap(kit::TapGestureRecognizer* recognizer);

 protected:
  // The delegate's answers for the three recognisers: always yes. Before a recogniser begins
  // the surface calls the tap's begin, takes the pinch measure or picks the slide's kind; a
  // touch joining two on the pinch retakes the measure.
  bool recognizerShouldBegin(kit::GestureRecognizer* recognizer) override;
  bool recognizerShouldReceiveTouch(kit::GestureRecognizer* recognizer, kit::Touch* touch) override;

 private:
  void setupGestures();
  // Distance between touch 0 and touch 1 of the recogniser, in the surface.
  double pinchLength(const kit::GestureRecognizer& recognizer) const;
  void beginSlide(const kit::PanGestureRecognizer& pan);
  void endSlide();

  std::shared_ptr<kit::PinchGestureRecognizer> pinch_;
  std::shared_ptr<kit::PanGestureRecognizer> pan_;
  std::shared_ptr<kit::TapGestureRecognizer> tap_;

  GestureBlock tapGestureBlock_;
  CompletionBlock tapOutGestureBlock_;
  CompletionBlock landGestureStartBlock_;
  GestureBlock landSliderBlock_;
  CompletionBlock landSliderCompletion_;
  GestureBlock leftGestureBlock_;
  CompletionBlock leftGestureCompletion_;
  GestureBlock rightGestureBlock_;
  CompletionBlock rightGestureCompletion_;
  GestureBlock pinchScaleGestureBlock_;
  CompletionBlock pinchScaleGestureCompletion_;
  double pinchLastLength_ = 0;

  // The slide under way: its kind and the callbacks it took when it began.
  SlideKind slideKind_ = SlideKind::None;
  GestureBlock slideBlock_;
  CompletionBlock slideCompletion_;
};
