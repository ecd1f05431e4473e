#pragma once

#include <climits>
#include <concepts>
#include <functional>
#include <memory>
#include <vector>

#include "kit/core/Geometry.h"
#include "kit/core/Object.h"
#include "kit/ui/Touch.h"

namespace kit {

class View;
class Window;
class Timer;
class GestureRecognizer;

enum class GestureState { Possible, Began, Changed, Ended, Cancelled, Failed };
constexpr GestureState kGestureRecognized = GestureState::Ended;

class GestureRecognizerDelegate {
 public:
  virtual ~GestureRecognizerDelegate() = 0;  // a protocol stays abstract (see kit::Weak)
  virtual bool gestureRecognizerShouldBegin(GestureRecognizer*) { return true; }
  virtual bool gestureRecognizerShouldRecognizeSimultaneously(GestureRecognizer*, GestureRecognizer* /*other*/) {
    return false;
  }
  virtual bool gestureRecognizerShouldReceiveTouch(GestureRecognizer*, Touch*) { return true; }
  virtual bool gestureRecognizerShouldRequireFailureOf(GestureRecognizer*, GestureRecognizer* /*other*/) {
    return false;
  }
  virtual bool gestureRecognizerShouldBeRequiredToFailBy(GestureRecognizer*, GestureRecognizer* /*other*/) {
    return false;
  }
};
inline GestureRecognizerDelegate::~GestureRecognizerDelegate() = default;

// Turns touches into a gesture (the platform's UIGestureRecognizer). Recognisers attached to
// the touched view and its ancestors see every touch before the view does; the window
// arbitrates between them: one that recognises first prevents the others unless a delegate
// lets them recognise simultaneously, and one may wait for another to fail.
class GestureRecognizer : public Object, public std::enable_shared_from_this<GestureRecognizer> {
 public:
  using Action = std::function<void(GestureRecognizer&)>;

  GestureRecognizer() = default;
  ~GestureRecognizer() override;

  // Actions run for Began, Changed, Ended (recognised) and Cancelled. A non-null `target` is
  // held weakly: its actions stop when it is destroyed, and removeTarget drops them.
  void addTarget(Action action, const Object* target = nullptr);
  template <std::derived_from<Object> T, class R>
  void addTarget(T* target, void (T::*method)(R*)) {
    Weak<T> weak(target);
    addTarget([weak, method](GestureRecognizer& g) {
      if (T* t = weak.get()) (t->*method)(static_cast<R*>(&g));
    }, target);
  }
  void removeTarget(const Object* target);

  GestureState state() const { return state_; }
  View* view() const { return view_; }
  bool isEnabled() const { return enabled_; }
  void setEnabled(bool enabled);
  bool cancelsTouchesInView() const { return cancelsTouchesInView_; }
  void setCancelsTouchesInView(bool v) { cancelsTouchesInView_ = v; }
  void setDelegate(Weak<GestureRecognizerDelegate> delegate) { delegate_ = std::move(delegate); }
  GestureRecognizerDelegate* delegate() const { return delegate_.get(); }
  // This recogniser only begins once `other` has failed (held weakly).
  void requireGestureRecognizerToFail(const std::shared_ptr<GestureRecognizer>& other);

  // Centroid of the tracked touches (of the last ones, after they ended).
  Point locationInView(const View* view) const;
  int numberOfTouches() const { return int(touches_.size()); }
  Point locationOfTouch(int index, const View* view) const;

  // Arbitration rules that subclasses may refine.
  virtual bool canPrevent(GestureRecognizer* other) const { (void)other; return true; }
  virtual bool canBePreventedBy(GestureRecognizer* other) const { (void)other; return true; }
  virtual bool shouldRequireFailureOf(GestureRecognizer*) const { return false; }
  // Discrete recognisers (taps, swipes) go straight from Possible to Ended.
  virtual bool isDiscrete() const { return false; }

  // --- For subclasses and the window ---
  virtual void touchesBegan(const std::vector<Touch*>& touches, Event* event);
  virtual void touchesMoved(const std::vector<Touch*>& touches, Event* event);
  virtual void touchesEnded(const std::vector<Touch*>& touches, Event* event);
  virtual void touchesCancelled(const std::vector<Touch*>& touches, Event* event);
  // Back to Possible after a gesture; subclasses clear their own state and call the base.
  virtual void reset();
  // Requests a state change; the window may hold it (waiting for another recogniser to fail)
  // or refuse it (another recogniser won, or shouldBegin said no).
  void setState(GestureState state);
  // Stops tracking a touch (it no longer counts for this recogniser).
  void ignoreTouch(Touch* touch);
  const std::vector<Touch*>& trackedTouches() const { return touches_; }

 protected:
  Point lastCentroid_;  // window coordinates, kept after the touches end

 private:
  friend class View;
  friend class GestureArena;
  void setView(View* view) { view_ = view; }
  void applyState(GestureState state);
  void sendActions();
  struct Target {
    Action action;
    const Object* target;
    std::weak_ptr<void> life;
    bool hasTarget;
  };
  std::vector<Target> targets_;
  GestureState state_ = GestureState::Possible;
  View* view_ = nullptr;
  bool enabled_ = true;
  bool cancelsTouchesInView_ = true;
  Weak<GestureRecognizerDelegate> delegate_;
  std::vector<std::weak_ptr<GestureRecognizer>> requiredToFail_;
  std::vector<Touch*> touches_;
  std::vector<Point> lastLocations_;
};

class TapGestureRecognizer : public GestureRecognizer {
 public:
  static constexpr double kMaxTapInterval = 0.35;  // between the taps of a multi-tap
  static constexpr double kAllowedMovement = 10;   // points

  int numberOfTapsRequired = 1;
  int numberOfTouchesRequired = 1;
  bool isDiscrete() const override { return true; }
  void touchesBegan(const std::vector<Touch*>& touches, Event* event) override;
  void touchesMoved(const std::vector<Touch*>& touches, Event* event) override;
  void touchesEnded(const std::vector<Touch*>& touches, Event* event) override;
  void touchesCancelled(const std::vector<Touch*>& touches, Event* event) override;
  void reset() override;

 private:
  void failLater();
  int taps_ = 0;
  int maxTouches_ = 0;
  Point start_;
  std::shared_ptr<Timer> timer_;
};

class LongPressGestureRecognizer : public GestureRecognizer {
 public:
  double minimumPressDuration = 0.5;
  double allowableMovement = 10;
  int numberOfTouchesRequired = 1;
  void touchesBegan(const std::vector<Touch*>& touches, Event* event) override;
  void touchesMoved(const std::vector<Touch*>& touches, Event* event) override;
  void touchesEnded(const std::vector<Touch*>& touches, Event* event) override;
  void touchesCancelled(const std::vector<Touch*>& touches, Event* event) override;
  void reset() override;

 private:
  Point start_;
  std::shared_ptr<Timer> timer_;
};

class PanGestureRecognizer : public GestureRecognizer {
 public:
  static constexpr double kHysteresis = 10;  // points moved before a pan begins

  int minimumNumberOfTouches = 1;
  int maximumNumberOfTouches = INT_MAX;
  // Movement of the touches' centroid since the gesture's start (or the last setTranslation),
  // in the coordinates of `view` (the recogniser's view when null).
  Point translationInView(const View* view) const;
  void setTranslation(Point translation, const View* view);
  // Points per second, from the last 0.1 s of movement.
  Point velocityInView(const View* view) const;

  void touchesBegan(const std::vector<Touch*>& touches, Event* event) override;
  void touchesMoved(const std::vector<Touch*>& touches, Event* event) override;
  void touchesEnded(const std::vector<Touch*>& touches, Event* event) override;
  void touchesCancelled(const std::vector<Touch*>& touches, Event* event) override;
  void reset() override;

 protected:
  // Whether movement so far may begin the pan (screen-edge pans restrict where it starts).
  virtual bool shouldBeginWithMovement(Point startWindow, Point nowWindow) const;
  Point startWindow_;

 private:
  Point centroidWindow() const;
  Point base_;  // window coordinates of the translation origin
  Point offset_;
  struct Sample {
    double time;
    Point p;
  };
  std::vector<Sample> samples_;
};

enum class RectEdge : unsigned { None = 0, Top = 1, Left = 2, Bottom = 4, Right = 8, All = 15 };

class ScreenEdgePanGestureRecognizer : public PanGestureRecognizer {
 public:
  static constexpr double kEdgeWidth = 20;
  RectEdge edges = RectEdge::Left;

 protected:
  bool shouldBeginWithMovement(Point startWindow, Point nowWindow) const override;
};

enum SwipeDirection : unsigned { SwipeRight = 1, SwipeLeft = 2, SwipeUp = 4, SwipeDown = 8 };

class SwipeGestureRecognizer : public GestureRecognizer {
 public:
  static constexpr double kMinimumDistance = 30;  // points along the direction
  static constexpr double kMaximumDuration = 0.5;

  unsigned direction = SwipeRight;
  int numberOfTouchesRequired = 1;
  bool isDiscrete() const override { return true; }
  void touchesBegan(const std::vector<Touch*>& touches, Event* event) override;
  void touchesMoved(const std::vector<Touch*>& touches, Event* event) override;
  void touchesEnded(const std::vector<Touch*>& touches, Event* event) override;
  void touchesCancelled(const std::vector<Touch*>& touches, Event* event) override;
  void reset() override;

 private:
  Point start_;
  double startTime_ = 0;
};

class PinchGestureRecognizer : public GestureRecognizer {
 public:
  double scale() const { return scale_; }
  void setScale(double scale);
  double velocity() const { return velocity_; }  // scale factor per second
  void touchesBegan(const std::vector<Touch*>& touches, Event* event) override;
  void touchesMoved(const std::vector<Touch*>& touches, Event* event) override;
  void touchesEnded(const std::vector<Touch*>& touches, Event* event) override;
  void touchesCancelled(const std::vector<Touch*>& touches, Event* event) override;
  void reset() override;

 private:
  double spread() const;
  double initialSpread_ = 0;
  double scale_ = 1;
  double base_ = 1;
  double velocity_ = 0;
  double lastTime_ = 0;
  double lastScale_ = 1;
};

}  // namespace kit
