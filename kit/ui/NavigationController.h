#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "kit/core/Object.h"
#include "kit/ui/GestureRecognizer.h"
#include "kit/ui/ViewController.h"

namespace kit {

class NavigationBar;
class NavigationController;
class View;

// Told which controller the stack shows (the platform's UINavigationControllerDelegate):
// willShow before a transition (after the appearing controller's viewWillAppear), didShow
// after it. Both also run when the container itself appears, for its top controller.
class NavigationControllerDelegate {
 public:
  virtual ~NavigationControllerDelegate() = 0;  // a protocol stays abstract (see kit::Weak)
  virtual void willShowViewController(NavigationController* nav, ViewController* vc, bool animated) {
    (void)nav, (void)vc, (void)animated;
  }
  virtual void didShowViewController(NavigationController* nav, ViewController* vc, bool animated) {
    (void)nav, (void)vc, (void)animated;
  }
};
inline NavigationControllerDelegate::~NavigationControllerDelegate() = default;

// A stack of controllers under a navigation bar (the platform's UINavigationController).
// The stack's controllers are its children; only the top one's view is in the container
// (two during a transition) and only the top one gets appearance calls. Pushes slide the new
// controller in from the right over the old one, which moves left by a third under a dim;
// pops mirror that. The container's view carries a left-edge pan that pops interactively.
class NavigationController : public ViewController {
 public:
  NavigationController();
  explicit NavigationController(std::shared_ptr<ViewController> root);
  ~NavigationController() override;

  // --- The stack ---
  const std::vector<std::shared_ptr<ViewController>>& viewControllers() const { return stack_; }
  // Replaces the stack; the transition is a push when the new top was not on the stack, a pop
  // when it was below the old top, and nothing visible when the top stays.
  void setViewControllers(std::vector<std::shared_ptr<ViewController>> controllers, bool animated = false);
  ViewController* topViewController() const { return stack_.empty() ? nullptr : stack_.back().get(); }
  // The top controller, or what it (or the stack) presented.
  ViewController* visibleViewController() const;
  virtual void pushViewController(const std::shared_ptr<ViewController>& controller, bool animated);
  // The popped controller; null when only the root is left (the root is never popped).
  virtual std::shared_ptr<ViewController> popViewControllerAnimated(bool animated);
  // The popped controllers, bottom first.
  std::vector<std::shared_ptr<ViewController>> popToRootViewController(bool animated);
  std::vector<std::shared_ptr<ViewController>> popToViewController(const ViewController* controller, bool animated);
  // Whether a push or pop animation (or an interactive pop) is running.
  bool isTransitioning() const { return transition_ != nullptr; }

  // --- Bar ---
  NavigationBar& navigationBar();
  const std::shared_ptr<NavigationBar>& navigationBarPtr();
  bool isNavigationBarHidden() const { return barHidden_; }
  // The bar slides up out of the screen (and back) when animated.
  void setNavigationBarHidden(bool hidden, bool animated);

  // The left-edge pan on the container's view that pops interactively. It never begins with
  // one controller on the stack or during a transition; a delegate may refine that.
  ScreenEdgePanGestureRecognizer* interactivePopGestureRecognizer();

  NavigationControllerDelegate* delegate() const { return delegate_.get(); }
  void setDelegate(Weak<NavigationControllerDelegate> delegate) { delegate_ = std::move(delegate); }

  void loadView() override;
  std::vector<ViewController*> childrenForAppearanceForwarding() const override;

  // Rotation is the top controller's to decide (without one, the defaults).
  unsigned supportedInterfaceOrientations() const override;
  InterfaceOrientation preferredInterfaceOrientationForPresentation() const override;
  bool shouldAutorotate() const override;

  static constexpr double kTransitionDuration = 0.35;
  static constexpr double kBarHideDuration = 0.2;
  static constexpr double kStatusBarHeight = 20;
  // What the status bar covers at the top of the screen now: nothing in landscape, where the
  // phone hides it.
  static double statusBarHeight();
  static constexpr double kBarHeight = 44;
  // How far the covered controller moves left (a fraction of the width) and how dark it gets.
  static constexpr double kParallax = 1.0 / 3;
  static constexpr double kDimAlpha = 0.1;
  // An interactive pop released faster than this (points per second, rightwards) completes.
  static constexpr double kCompletionVelocity = 500;

 protected:
  void didForwardAppearance(AppearanceEvent event, bool animated) override;

 private:
  friend class TabBarController;
  struct Transition;
  class ContainerView;
  class PopRecognizer;

  // Moves the stack to `next`, animating between the old and new tops.
  void transitionTo(std::vector<std::shared_ptr<ViewController>> next, bool animated);
  // Puts the new top's view in the container (over the old one for a push, under it for a
  // pop) and, when animated, the dim over the covered one; shows a tab bar that will slide.
  void installViews(Transition& transition, bool tabBarChanges);
  void finishTransition(bool completed);
  void completeRunningTransition();
  void startAnimation(double duration, bool towardsEnd);
  void applyProgress(double progress);
  void handlePopGesture(GestureRecognizer& recognizer);
  bool canBeginInteractivePop() const;
  // Whether the running transition slides the tab bar (it shows or hides it).
  bool slidesTabBar() const;

  void layoutContainer();
  void layoutChild(ViewController* child);
  Rect barFrame() const;
  double bottomGuideFor(const ViewController* child) const;
  void updateBarItems(bool animated);

  // Adds the guides to the insets of a scroll view at the root of `child`'s view, undoing what
  // an earlier layout added (shared with the tab bar controller).
  static void adjustScrollViewInsets(ViewController* child, double top, double bottom);

  std::vector<std::shared_ptr<ViewController>> stack_;
  std::shared_ptr<NavigationBar> bar_;
  std::shared_ptr<Object> barDelegate_;
  std::shared_ptr<View> dimView_;
  std::shared_ptr<PopRecognizer> popRecognizer_;
  Weak<NavigationControllerDelegate> delegate_;
  std::unique_ptr<Transition> transition_;
  int transitionSerial_ = 0;
  bool barHidden_ = false;
};

}  // namespace kit
