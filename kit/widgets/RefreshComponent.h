#pragma once

#include <functional>
#include <memory>
#include <type_traits>

#include "kit/ui/ScrollView.h"
#include "kit/ui/View.h"

namespace kit {

// The states of a pull-to-refresh control, numbered as list screens pass them to setState.
enum class RefreshState {
  Idle = 1,     // at rest
  Pulling,      // pulled far enough: releasing now starts refreshing
  Refreshing,   // stays in view; its block runs once the inset has widened
  WillRefresh,  // asked to refresh while off screen: refreshes once it is in a window
  NoMoreData,   // (footers) nothing more to load; pulling does nothing
};

// The base of the pull-to-refresh header and footer (the platform kit's refresh component):
// a view that lives inside a scroll view, follows it through the scroll view's observers
// (content offset, content size, pan state) and runs its refreshing block when the user
// releases it in the right place or when beginRefreshing is called.
//
// Subclasses shape it through hooks: prepare (once, before the control is first used: sizes
// and subviews), placeSubviews (on every layout), setState (on every change of state; an
// override reads state() first, returns when the new state is the same, calls the base, then
// follows the new state), and the three scroll-view hooks. While refreshing, the control
// widens the scroll view's inset on the clock so that it stays in view, and narrows it again
// afterwards; each such change animates on kit::clock() and replaces one still running.
class RefreshComponent : public View {
 public:
  using RefreshingBlock = std::function<void()>;
  // Seconds of the inset animations when refreshing starts and when it ends.
  static constexpr double kFastAnimationDuration = 0.25;
  static constexpr double kSlowAnimationDuration = 0.4;

  // A prepared control of type T that runs `block` when it refreshes. Subclasses give their
  // own class-level factory on top of it (RefreshHeader::headerWithRefreshingBlock, ...).
  template <class T>
  static std::shared_ptr<T> withRefreshingBlock(RefreshingBlock block) {
    static_assert(std::is_base_of_v<RefreshComponent, T>);
    auto control = std::make_shared<T>();
    control->setRefreshingBlock(std::move(block));
    static_cast<RefreshComponent&>(*control).ensurePrepared();
    return control;
  }

  RefreshComponent();
  ~RefreshComponent() override;

  const RefreshingBlock& refreshingBlock() const { return refreshingBlock_; }
  void setRefreshingBlock(RefreshingBlock block) { refreshingBlock_ = std::move(block); }

  // Refreshes as if pulled and released: at once in a window, else once the control enters
  // one (will-refresh).
  void beginRefreshing();
  // Back to idle; the scroll view's inset goes back on the clock.
  void endRefreshing();
  // Refreshing or about to (will-refresh).
  bool isRefreshing() const;

  RefreshState state() const { return state_; }
  virtual void setState(RefreshState state);

  // The scroll view this control is in; null when it is not in one.
  ScrollView* scrollView() const { return scrollView_.get(); }
  // The scroll view's inset before this control changed it.
  EdgeInsets scrollViewOriginalInset() const { return originalInset_; }

  void layoutSubviews() override;
  void willMoveToSuperview(View* newSuperview) override;
  void didMoveToWindow() override;

 protected:
  // Called once before first use; subclasses call the base first.
  virtual void prepare();
  // Places the subviews on every layout.
  virtual void placeSubviews() {}
  // The scroll view's content offset, content size or pan state changed. Offset and pan
  // changes are not reported while the control is hidden, none while it takes no touches.
  virtual void scrollViewContentOffsetDidChange() {}
  virtual void scrollViewContentSizeDidChange() {}
  virtual void scrollViewPanStateDidChange() {}

  // Records the scroll view's current inset as its original one.
  void setScrollViewOriginalInset(const EdgeInsets& inset) { originalInset_ = inset; }
  // Runs the refreshing block.
  void executeRefreshingCallback();
  // Animates a change of the scroll view over `duration` seconds (ease in and out): `step`
  // gets the eased progress 0..1 on every frame, ending with 1, then `completion` runs. A
  // new animation replaces one still running, whose completion then runs at once.
  void animateScrollView(double duration, std::function<void(double)> step,
                         std::function<void()> completion);
  bool isAnimatingScrollView() const { return animation_ != nullptr; }
  // Stops the scroll view's own motion (deceleration, bounce, animated scrolling) where the
  // content is now, so that an inset animation moves the content alone.
  void stopScrollViewMotion();

 private:
  struct Animation;
  void ensurePrepared();
  void scrollViewDidChange(ScrollViewChange change);
  void stepAnimation();
  void finishAnimation(bool jumpToEnd);

  RefreshingBlock refreshingBlock_;
  RefreshState state_ = RefreshState::Idle;
  bool prepared_ = false;
  Weak<ScrollView> scrollView_;
  int observerId_ = 0;
  EdgeInsets originalInset_;
  std::unique_ptr<Animation> animation_;
};

}  // namespace kit
