/*
 * Keeps a stack of view controllers, shows the top one's view under a shared navigation bar, and
 * slides between tops on a push or pop. Stack operations build the wanted stack and hand it to
 * transitionTo, which works out the difference, swaps stack_ at once, sends the callbacks and then
 * either finishes directly or animates. The edge pan builds its own Transition and drives the same
 * applyProgress by finger. Both routes end in finishTransition, which settles views, parents and
 * appearance calls. transition_ is non-null only while a change is under way, and its serial
 * number tells late callbacks whether they still belong to it.
 */
#include "kit/ui/NavigationController.h"

#include <algorithm>
#include <cmath>

#include "kit/ui/Animation.h"
#include "kit/ui/GestureRecognizer.h"
#include "kit/ui/NavigationBar.h"
#include "kit/ui/Screen.h"
#include "kit/ui/ScrollView.h"
#include "kit/ui/TabBar.h"
#include "kit/ui/TabBarController.h"
#include "kit/ui/View.h"
#include "kit/ui/Window.h"

namespace kit {

namespace {
// Compares by address, so two controllers are the same only when they are the same object.
bool contains(const std::vector<std::shared_ptr<ViewController>>& list, const ViewController* vc) {
  return std::any_of(list.begin(), list.end(), [&](auto& c) { return c.get() == vc; });
}

// Whether a controller above the root of `stack`, up to `upTo` (inclusive; the whole stack
// when null), asks for the tab bar to be hidden.
bool hidesBottomBar(const std::vector<std::shared_ptr<ViewController>>& stack, const ViewController* upTo = nullptr) {
  // `last` is one past the final index to check. For a stack of root, A, B and upTo = A it is 2,
  // so only A is asked; for upTo = root it is 1 and the loop never runs. A controller that is not
  // on the stack leaves the whole stack in play.
  size_t last = stack.size();
  if (upTo) {
    auto it = std::find_if(stack.begin(), stack.end(), [&](auto& c) { return c.get() == upTo; });
    if (it != stack.end()) last = size_t(it - stack.begin()) + 1;
  }
  // Starts at 1 because the root's own flag does not count: it was not pushed over anything.
  for (size_t i = 1; i < last; ++i)
    if (stack[i]->hidesBottomBarWhenPushed()) return true;
  return false;
}
}  // namespace

// What a running push or pop moves between. The stack already holds its new state; a
// cancelled interactive pop puts the old one back.
struct NavigationController::Transition {
  // Taken from transitionSerial_, which grows with each transition. Code that runs after a
  // callback or an animation compares it to see whether its transition is still the current one.
  int serial = 0;
  std::shared_ptr<ViewController> from, to;  // the old and the new top
  std::vector<std::shared_ptr<ViewController>> oldStack;
  // Controllers that only the new stack holds, and those that only the old one held. The
  // interactive pop fills just `removed`, with the one controller under the finger.
  std::vector<std::shared_ptr<ViewController>> added, removed;
  bool push = true;  // the new top comes in from the right (a pop slides the old one out)
  bool animated = false;
  bool interactive = false;
  bool completing = true;   // where a running animation goes
  bool appearance = false;  // the tops got appearance calls that finishing must end
  bool slidesTabBar = false;
  // Runs from 0 (old top in place) to 1 (new top in place) for pushes and pops alike; the end of a
  // pan reads it to decide which way to go.
  double progress = 0;
};

// The container's view: lays out the bar and the children.
class NavigationController::ContainerView : public View {
 public:
  // The owner is held weakly because the view is shared and may outlive its controller; layout
  // then does only the base class's part.
  ContainerView(const Rect& frame, NavigationController* owner) : View(frame), owner_(owner) {}
  void layoutSubviews() override {
    View::layoutSubviews();
    if (auto* nav = owner_.get()) nav->layoutContainer();
  }

 private:
  Weak<NavigationController> owner_;
};

// The edge pan: it refuses to begin unless the stack can pop.
class NavigationController::PopRecognizer : public ScreenEdgePanGestureRecognizer {
 public:
  explicit PopRecognizer(NavigationController* owner) : owner_(owner) { edges = RectEdge::Left; }

 protected:
  bool shouldBeginWithMovement(Point startWindow, Point nowWindow) const override {
    NavigationController* nav = owner_.get();
    if (!nav || !nav->canBeginInteractivePop()) {
      // The override is const, so the cast is needed to change the state. Failing here means a pan
      // on a root screen or during a transition never reaches handlePopGesture as a pop.
      const_cast<PopRecognizer*>(this)->setState(GestureState::Failed);
      return false;
    }
    return ScreenEdgePanGestureRecognizer::shouldBeginWithMovement(startWindow, nowWindow);
  }

 private:
  Weak<NavigationController> owner_;
};

namespace {
// The bar asks before popping on its back button: the container pops its stack instead.
class BarDelegate : public Object, public NavigationBarDelegate {
 public:
  explicit BarDelegate(NavigationController* nav) : nav_(nav) {}
  // Returns false so that the bar leaves its items alone. The pop changes stack_, and
  // updateBarItems then gives the bar the matching items, which keeps the two in step. With only
  // the root left the pop does nothing and the bar stays as it is.
  bool shouldPopItem(NavigationBar*, NavigationItem*) override {
    if (auto* nav = nav_.get()) nav->popViewControllerAnimated(true);
    return false;
  }

 private:
  Weak<NavigationController> nav_;
};
}  // namespace

// The bar and the recognizer are made here rather than in loadView, so items can be set and the
// bar hidden before any view is loaded.
NavigationController::NavigationController() {
  bar_ = std::make_shared<NavigationBar>(Rect{0, statusBarHeight(), Screen::main().bounds().width(), kBarHeight});
  // The bar holds its delegate weakly; this container owns it.
  auto barDelegate = std::make_shared<BarDelegate>(this);
  bar_->setDelegate(barDelegate.get());
  barDelegate_ = barDelegate;
  popRecognizer_ = std::make_shared<PopRecognizer>(this);
  Weak<NavigationController> weak(this);
  // The lambda captures a weak pointer because the container's view also holds the recognizer and
  // can keep it after this controller is gone.
  popRecognizer_->addTarget([weak](GestureRecognizer& g) {
    if (auto* nav = weak.get()) nav->handlePopGesture(g);
  });
}

// Fills the stack by hand instead of calling transitionTo, which needs shared_from_this(); no
// shared_ptr owns the object during construction. A null root leaves an empty stack.
NavigationController::NavigationController(std::shared_ptr<ViewController> root) : NavigationController() {
  if (!root) return;
  // A stack in a tab shows its root's tab item (the same object, so changes show).
  tabBarItem_ = root->tabBarItemPtr();
  stack_.push_back(root);
  addChildViewController(root);
  root->didMoveToParentViewController(this);
  bar_->setItems({&root->navigationItem()}, false);
}

NavigationController::~NavigationController() = default;

// --- View ---

void NavigationController::loadView() {
  // Picks up whatever the stack holds by the time the view is first needed. The top's view goes
  // below the bar so that the bar covers it, and the layout requested at the end gives both their
  // frames through layoutContainer.
  auto container = std::make_shared<ContainerView>(Screen::main().bounds(), this);
  container->setBackgroundColor(Color::whiteColor());
  setView(container);
  container->addSubview(bar_);
  container->addGestureRecognizer(popRecognizer_);
  if (ViewController* top = topViewController()) {
    View* v = top->view().get();
    v->setAutoresizingMask(Autoresizing::FlexibleWidth | Autoresizing::FlexibleHeight);
    container->insertSubviewBelow(top->view(), bar_.get());
  }
  container->setNeedsLayout();
}

// The status bar takes no room in landscape, so the bar then starts at the top edge and the guides
// shrink by the same amount.
double NavigationController::statusBarHeight() { return Screen::main().isLandscape() ? 0 : kStatusBarHeight; }

NavigationBar& NavigationController::navigationBar() { return *bar_; }

const std::shared_ptr<NavigationBar>& NavigationController::navigationBarPtr() { return bar_; }

ScreenEdgePanGestureRecognizer* NavigationController::interactivePopGestureRecognizer() { return popRecognizer_.get(); }

// What is presented over the container wins over the stack. The chain is followed to its last
// controller, and the comparison with itself stops the loop at a controller that names itself as
// its presented one.
ViewController* NavigationController::visibleViewController() const {
  if (ViewController* presented = presentedViewController()) {
    while (presented->presentedViewController() && presented->presentedViewController() != presented)
      presented = presented->presentedViewController();
    return presented;
  }
  return topViewController();
}

// The top controller decides for the whole container; an empty stack falls back to the base class.
// The next two methods work the same way.
unsigned NavigationController::supportedInterfaceOrientations() const {
  ViewController* top = topViewController();
  return top ? top->supportedInterfaceOrientations() : ViewController::supportedInterfaceOrientations();
}

InterfaceOrientation NavigationController::preferredInterfaceOrientationForPresentation() const {
  ViewController* top = topViewController();
  return top ? top->preferredInterfaceOrientationForPresentation()
             : ViewController::preferredInterfaceOrientationForPresentation();
}

bool NavigationController::shouldAutorotate() const {
  ViewController* top = topViewController();
  return top ? top->shouldAutorotate() : ViewController::shouldAutorotate();
}

// Only the top takes part when the container itself appears or disappears. Covered controllers get
// their calls from transitions, when they become or stop being the top.
std::vector<ViewController*> NavigationController::childrenForAppearanceForwarding() const {
  if (ViewController* top = topViewController()) return {top};
  return {};
}

void NavigationController::didForwardAppearance(AppearanceEvent event, bool animated) {
  NavigationControllerDelegate* d = delegate_.get();
  ViewController* top = topViewController();
  // During a transition this stays silent, because transitionTo, handlePopGesture and
  // finishTransition tell the delegate themselves and it would hear twice.
  if (!d || !top || transition_) return;
  auto self = shared_from_this();
  if (event == AppearanceEvent::WillAppear) d->willShowViewController(this, top, animated);
  if (event == AppearanceEvent::DidAppear) d->didShowViewController(this, top, animated);
}

// --- Stack operations ---

void NavigationController::pushViewController(const std::shared_ptr<ViewController>& controller, bool animated) {
  if (!controller || controller.get() == this) return;
  // Comes before the duplicate check: calling off an interactive pop puts the popped controller
  // back on stack_, and the check must see that stack.
  completeRunningTransition();
  if (contains(stack_, controller.get())) return;  // a controller is on a stack once
  auto next = stack_;
  next.push_back(controller);
  transitionTo(std::move(next), animated);
}

// Returns the controller that left, or null when only the root (or nothing) is on the stack, since
// the root is never popped. The result is already off stack_ even while its view is still sliding
// out.
std::shared_ptr<ViewController> NavigationController::popViewControllerAnimated(bool animated) {
  completeRunningTransition();
  if (stack_.size() <= 1) return nullptr;
  auto popped = stack_.back();
  auto next = stack_;
  next.pop_back();
  transitionTo(std::move(next), animated);
  return popped;
}

std::vector<std::shared_ptr<ViewController>> NavigationController::popToRootViewController(bool animated) {
  completeRunningTransition();
  if (stack_.size() <= 1) return {};
  return popToViewController(stack_.front().get(), animated);
}

// Returns the controllers that leave, lowest first. With root, A, B, C on the stack and A as the
// target, B and C are returned and root, A stay. A target that is absent or already on top changes
// nothing and gives an empty list.
std::vector<std::shared_ptr<ViewController>> NavigationController::popToViewController(const ViewController* controller,
                                                                                       bool animated) {
  completeRunningTransition();
  auto it = std::find_if(stack_.begin(), stack_.end(), [&](auto& c) { return c.get() == controller; });
  if (it == stack_.end() || it + 1 == stack_.end()) return {};
  std::vector<std::shared_ptr<ViewController>> popped(it + 1, stack_.end());
  std::vector<std::shared_ptr<ViewController>> next(stack_.begin(), it + 1);
  transitionTo(std::move(next), animated);
  return popped;
}

void NavigationController::setViewControllers(std::vector<std::shared_ptr<ViewController>> controllers,
                                              bool animated) {
  completeRunningTransition();
  // Each controller once, and never this container.
  std::vector<std::shared_ptr<ViewController>> next;
  // The first occurrence of a repeated controller keeps its place: root, A, null, A becomes root,
  // A. An empty result is accepted and empties the stack.
  for (auto& c : controllers)
    if (c && c.get() != this && !contains(next, c.get())) next.push_back(c);
  transitionTo(std::move(next), animated);
}

// --- Transitions ---

bool NavigationController::canBeginInteractivePop() const {
  // An interactive pop needs something to go back to, no other transition, and a container that is
  // in a window and has fully appeared, because handlePopGesture begins appearance calls without
  // checking again for a half-shown state.
  return stack_.size() > 1 && !transition_ && view_ && view_->window() && appearance_ == Appearance::Appeared;
}

bool NavigationController::slidesTabBar() const { return transition_ && transition_->slidesTabBar; }

void NavigationController::transitionTo(std::vector<std::shared_ptr<ViewController>> next, bool animated) {
  completeRunningTransition();
  // Holds a reference for the whole call, as a callback to a child or the delegate may release the
  // last outside one.
  auto self = shared_from_this();
  auto t = std::make_unique<Transition>();
  t->serial = ++transitionSerial_;
  t->oldStack = stack_;
  t->from = stack_.empty() ? nullptr : stack_.back();
  t->to = next.empty() ? nullptr : next.back();
  // A new top that was not on the old stack comes in as a push, even if others leave: root, A to
  // root, B is a push with B added and A removed. A new top that was already there, or an empty
  // new stack, counts as a pop.
  t->push = t->to && !contains(stack_, t->to.get());
  for (auto& c : next)
    if (!contains(stack_, c.get())) t->added.push_back(c);
  for (auto& c : stack_)
    if (!contains(next, c.get())) t->removed.push_back(c);
  // Both answers are needed before the move below empties `next` and replaces the old stack.
  bool hidBefore = hidesBottomBar(stack_), hidesAfter = hidesBottomBar(next);

  // The stack changes before any callback, so a child or delegate that asks for the top already
  // gets the new one.
  stack_ = std::move(next);
  for (auto& c : t->added) addChildViewController(c);
  for (auto& c : t->removed) c->willMoveToParentViewController(nullptr);

  // False when the top stays the same and only lower controllers change, or when no view is
  // loaded. No views move then, but finishTransition still completes the parent changes.
  bool visible = isViewLoaded() && t->from != t->to;
  t->animated = animated && visible && view_->window() && appearance_ == Appearance::Appeared;
  transition_ = std::move(t);
  Transition& tr = *transition_;
  // Copied out because `tr` refers into transition_, which a callback below may destroy; the check
  // after the callbacks must not read through it.
  const int serial = tr.serial;

  if (visible) {
    // Appearance: the old top leaves, the new one comes (only while this container shows).
    if (appearance_ == Appearance::Appeared) {
      tr.appearance = true;
      if (tr.from) tr.from->beginAppearanceTransition(false, tr.animated);
      if (tr.to) tr.to->beginAppearanceTransition(true, tr.animated);
    } else if (appearance_ == Appearance::Appearing) {
      // The container's own end of appearance will finish the new top's.
      if (tr.from) {
        tr.from->beginAppearanceTransition(false, false);
        tr.from->endAppearanceTransition();
      }
      if (tr.to) tr.to->beginAppearanceTransition(true, false);
    } else if (appearance_ == Appearance::Disappearing && tr.from) {
      tr.from->endAppearanceTransition();
    }
    if (tr.appearance)
      if (auto* d = delegate_.get(); d && tr.to) d->willShowViewController(this, tr.to.get(), tr.animated);
  }
  // A callback above may have started another transition, which finished this one.
  if (!transition_ || transition_->serial != serial) return;
  // After viewWillAppear, where screens usually set up their items.
  updateBarItems(tr.animated);

  if (visible) installViews(tr, hidBefore != hidesAfter);

  // An unanimated change is finished before this method returns, so callers see the views and
  // parents already settled.
  if (!transition_->animated) {
    finishTransition(true);
    return;
  }
  // Puts the views at their starting offsets outside any animation, so that the animation has a
  // position to move from.
  View::performWithoutAnimation([this] { applyProgress(0); });
  startAnimation(kTransitionDuration, true);
}

// Puts the new top's view in the container at the right depth and, for animated changes, prepares
// the dimming view and the tab bar.
void NavigationController::installViews(Transition& tr, bool tabBarChanges) {
  View* container = view_.get();
  if (tr.to) {
    View* v = tr.to->view().get();
    v->setAutoresizingMask(Autoresizing::FlexibleWidth | Autoresizing::FlexibleHeight);
    // A pushed view goes directly under the bar, above the old top, as it slides over it. On a pop
    // the new top goes beneath the old one, which slides away to uncover it; if the old view is
    // not in the container there is nothing to go beneath.
    if (tr.push || !tr.from || !tr.from->view_ || tr.from->view_->superview() != container)
      container->insertSubviewBelow(tr.to->view(), bar_.get());
    else
      container->insertSubviewBelow(tr.to->view(), tr.from->view_.get());
    layoutChild(tr.to.get());
    // Lays out the contents at their final size now, so that this does not happen inside the
    // animation that follows.
    v->layoutIfNeeded();
  }
  if (!tr.animated) return;
  // Made on first use and kept for later transitions. It takes no touches, so it only darkens what
  // lies under it.
  if (!dimView_) {
    dimView_ = std::make_shared<View>();
    dimView_->setBackgroundColor(Color::black());
    dimView_->setUserInteractionEnabled(false);
  }
  dimView_->setFrame(container->bounds());
  // The dimming view sits directly above the lower controller and so below the one that slides.
  ViewController* under = tr.push ? tr.from.get() : tr.to.get();
  if (under && under->view_ && under->view_->superview() == container)
    container->insertSubviewAbove(dimView_, under->view_.get());
  // The tab bar moves only when the change alters whether it is hidden. It is made visible for the
  // slide in both directions, and updateTabBar sets its resting state when the transition
  // finishes.
  if (tabBarChanges) {
    if (TabBarController* tab = tabBarController(); tab && tab->showsChild(this)) {
      tr.slidesTabBar = true;
      tab->tabBarPtr()->setHidden(false);
    }
  }
}

void NavigationController::applyProgress(double progress) {
  Transition* t = transition_.get();
  if (!t) return;
  t->progress = progress;
  double w = view_ ? view_->bounds().width() : 0;
  // How much of the upper controller (the pushed one, or the one being popped) shows.
  double shown = t->push ? progress : 1 - progress;
  ViewController* upper = t->push ? t->to.get() : t->from.get();
  ViewController* under = t->push ? t->from.get() : t->to.get();
  if (upper && upper->view_) upper->view_->setTransform(AffineTransform::translation(w * (1 - shown), 0));
  if (under && under->view_) under->view_->setTransform(AffineTransform::translation(-w * kParallax * shown, 0));
  if (dimView_) dimView_->setAlpha(kDimAlpha * shown);
  if (t->slidesTabBar) {
    // The tab bar stays at the pushed controller's left edge.
    if (TabBarController* tab = tabBarController())
      tab->tabBarPtr()->setTransform(AffineTransform::translation(-w * shown, 0));
  }
}

// Animates from the current offsets to either end. It serves both the timed transitions and the
// release of a pan, where the views start from wherever the finger left them.
void NavigationController::startAnimation(double duration, bool towardsEnd) {
  Transition* t = transition_.get();
  if (!t) return;
  t->completing = towardsEnd;
  int serial = t->serial;
  Weak<NavigationController> weak(this);
  auto keep = shared_from_this();
  // After a pan the views are already moving, so the curve only slows down at the end; a timed
  // transition starts from rest and eases at both ends.
  unsigned curve = t->interactive ? AnimationOption::CurveEaseOut : AnimationOption::CurveEaseInOut;
  View::animate(
      duration, 0, curve, [this, towardsEnd] { applyProgress(towardsEnd ? 1 : 0); },
      [keep, weak, serial](bool) {
        NavigationController* nav = weak.get();
        // Ignores the end of an animation whose transition has been finished early or replaced,
        // which would otherwise settle the wrong one.
        if (!nav || !nav->transition_ || nav->transition_->serial != serial) return;
        nav->finishTransition(nav->transition_->completing);
      });
}

// The stack operations call this before they read stack_, since calling off a pop restores the old
// stack. A timed transition jumps to the end it was heading for.
void NavigationController::completeRunningTransition() {
  if (!transition_) return;
  // A finger still on an interactive pop has not decided: the pop is called off.
  finishTransition(transition_->interactive ? false : transition_->completing);
}

void NavigationController::finishTransition(bool completed) {
  if (!transition_) return;
  auto self = shared_from_this();
  // Taken out of the member first, so a nested call returns at the check above and callbacks below
  // can start a new transition without touching this one.
  std::unique_ptr<Transition> t = std::move(transition_);
  View* container = view_.get();

  // Stop what still moves and put everything in its resting place.
  TabBarController* tab = t->slidesTabBar ? tabBarController() : nullptr;
  for (auto* vc : {t->from.get(), t->to.get()}) {
    if (vc && vc->view_) {
      // The running animation is dropped before the transform is reset, and the reset itself is
      // not animated, so the view is at its resting place at once.
      Animator::forget(vc->view_.get());
      View::performWithoutAnimation([&] { vc->view_->setTransform({}); });
    }
  }
  if (dimView_) {
    Animator::forget(dimView_.get());
    dimView_->removeFromSuperview();
  }
  if (tab) {
    Animator::forget(tab->tabBarPtr().get());
    View::performWithoutAnimation([&] { tab->tabBarPtr()->setTransform({}); });
  }

  if (completed) {
    // When only lower controllers changed, `from` and `to` are the same and its view must stay in
    // the container.
    if (t->from && t->from != t->to && t->from->view_ && t->from->view_->superview() == container)
      t->from->view_->removeFromSuperview();
    if (t->appearance) {
      if (t->from) t->from->endAppearanceTransition();
      if (t->to) t->to->endAppearanceTransition();
    }
    for (auto& c : t->removed) {
      // An ordinary change sent this call in transitionTo. An interactive pop holds it back until
      // here, because until now it could still have been cancelled.
      if (t->interactive) c->willMoveToParentViewController(nullptr);
      if (c->view_ && c->view_->superview() == container) c->view_->removeFromSuperview();
      c->removeFromParentViewController();
    }
    for (auto& c : t->added) c->didMoveToParentViewController(this);
    // The bar kept its old items during the pan, so a cancelled pop has nothing to restore there
    // and a completed one updates them now.
    if (t->interactive) updateBarItems(false);
  } else {
    // A cancelled interactive pop: the old top stays.
    stack_ = t->oldStack;
    if (t->to && t->to->view_ && t->to->view_->superview() == container) t->to->view_->removeFromSuperview();
    if (t->appearance) {
      // The lower controller was told it was appearing and the old top that it was leaving. Both
      // are now sent the opposite pair, so each ends in the state it had before the pan.
      if (t->to) {
        t->to->beginAppearanceTransition(false, true);
        t->to->endAppearanceTransition();
      }
      if (t->from) {
        t->from->beginAppearanceTransition(true, true);
        t->from->endAppearanceTransition();
      }
    }
  }
  if (container) container->setNeedsLayout();
  if (TabBarController* owner = tabBarController()) owner->updateTabBar();
  // Reports the controller that ended up on top, which after a cancelled pop is the one that was
  // there before.
  if (t->appearance) {
    ViewController* shown = completed ? t->to.get() : t->from.get();
    if (auto* d = delegate_.get(); d && shown) d->didShowViewController(this, shown, t->animated);
  }
}

// --- Interactive pop ---

void NavigationController::handlePopGesture(GestureRecognizer& recognizer) {
  auto& pan = static_cast<PanGestureRecognizer&>(recognizer);
  View* container = view_.get();
  if (!container) return;
  // At least 1, so the division by the width stays valid for an empty container.
  double w = std::max(1.0, container->bounds().width());
  switch (pan.state()) {
    case GestureState::Began: {
      if (!canBeginInteractivePop()) return;
      auto self = shared_from_this();
      auto t = std::make_unique<Transition>();
      t->serial = ++transitionSerial_;
      t->interactive = true;
      t->push = false;
      t->animated = true;
      t->oldStack = stack_;
      t->from = stack_.back();
      // The controller just below the top; canBeginInteractivePop guarantees at least two entries.
      t->to = stack_[stack_.size() - 2];
      t->removed = {t->from};
      bool hidBefore = hidesBottomBar(stack_);
      stack_.pop_back();
      bool hidesAfter = hidesBottomBar(stack_);
      transition_ = std::move(t);
      Transition& tr = *transition_;
      tr.appearance = true;
      tr.from->beginAppearanceTransition(false, true);
      tr.to->beginAppearanceTransition(true, true);
      if (auto* d = delegate_.get()) d->willShowViewController(this, tr.to.get(), true);
      installViews(tr, hidBefore != hidesAfter);
      View::performWithoutAnimation([this] { applyProgress(0); });
      break;
    }
    case GestureState::Changed: {
      if (!transition_ || !transition_->interactive) return;
      // Dragging left of the starting point counts as no progress. At width 400 a drag of 100
      // points gives 0.25, and the views follow without animation.
      double x = std::clamp(pan.translationInView(container).x, 0.0, w);
      View::performWithoutAnimation([this, p = x / w] { applyProgress(p); });
      break;
    }
    case GestureState::Ended:
    case GestureState::Cancelled: {
      if (!transition_ || !transition_->interactive) return;
      double p = transition_->progress;
      double vx = pan.state() == GestureState::Ended ? pan.velocityInView(container).x : 0;
      // A fast flick to the right completes the pop from any position. Otherwise it must be past
      // half way and not flicked back: 0.6 released slowly completes, 0.6 with a fast leftward
      // flick does not. A cancelled gesture never completes.
      bool complete = pan.state() == GestureState::Ended &&
                      (vx > kCompletionVelocity || (p > 0.5 && vx > -kCompletionVelocity));
      // The time left matches the distance left: at 0.7, completing takes 0.3 of the full duration
      // and going back takes 0.7, but never less than 0.1.
      double remaining = complete ? 1 - p : p;
      startAnimation(std::max(0.1, kTransitionDuration * remaining), complete);
      break;
    }
    default: break;
  }
}

// --- Bar ---

void NavigationController::updateBarItems(bool animated) {
  // One item per controller, root first, so the bar's top and back items match the two uppermost
  // controllers.
  std::vector<NavigationItem*> items;
  for (auto& c : stack_) items.push_back(&c->navigationItem());
  bar_->setItems(items, animated);
}

void NavigationController::setNavigationBarHidden(bool hidden, bool animated) {
  if (hidden == barHidden_) return;
  barHidden_ = hidden;
  if (!isViewLoaded()) {
    bar_->setHidden(hidden);
    return;
  }
  // A bar that is coming back must be visible before it slides in; one that is going away is
  // hidden only after it has slid out.
  if (!hidden) bar_->setHidden(false);
  if (animated && view_->window()) {
    Weak<NavigationController> weak(this);
    View::animate(kBarHideDuration, [this] { layoutContainer(); }, [weak](bool) {
      // Checks the flag again, since the bar may have been shown once more while it was sliding
      // out.
      if (auto* nav = weak.get(); nav && nav->barHidden_) nav->bar_->setHidden(true);
    });
  } else {
    layoutContainer();
    bar_->setHidden(hidden);
  }
}

Rect NavigationController::barFrame() const {
  double w = view_ ? view_->bounds().width() : Screen::main().bounds().width();
  double h = bar_->sizeThatFits({w, kBarHeight}).height;
  // A hidden bar lies just above the container: at height 44 it spans -44 to 0. Changing
  // barHidden_ and laying out again is therefore enough to slide it.
  return {0, barHidden_ ? -h : statusBarHeight(), w, h};
}

// --- Layout ---

void NavigationController::layoutContainer() {
  if (!view_) return;
  // The bar's frame is set first because layoutChild reads its height.
  bar_->setFrame(barFrame());
  if (bar_->superview() == view_.get()) view_->bringSubviewToFront(bar_.get());
  if (ViewController* top = topViewController()) layoutChild(top);
  if (transition_) {
    // The other controller of a transition is laid out too while its view is in the container, so
    // both keep the right size if the bounds change midway.
    for (auto* vc : {transition_->from.get(), transition_->to.get()})
      if (vc && vc != topViewController() && vc->view_ && vc->view_->superview() == view_.get()) layoutChild(vc);
    if (dimView_) dimView_->setFrame(view_->bounds());
  }
}

// Height of the tab bar over the given child, or 0 when it is hidden for it. With a root and a
// pushed A that hides the bar, the root still gets the bar's height while A gets 0.
double NavigationController::bottomGuideFor(const ViewController* child) const {
  TabBarController* tab = tabBarController();
  if (!tab || !tab->showsChild(this)) return 0;
  // The stack under `child` decides (during a pop, the one it is leaving).
  const auto& stack = contains(stack_, child) || !transition_ ? stack_ : transition_->oldStack;
  if (hidesBottomBar(stack, child)) return 0;
  return tab->tabBarPtr()->frame().height();
}

// Sets the child's frame, then reports what still covers it as guides. With a status bar of 20 and
// a bar of 44, a child kept below the bar starts at 64 with a top guide of 0; one that reaches
// under it starts at 0 with a guide of 64. With the bar hidden the frame keeps its full height and
// the guide is the status bar alone.
void NavigationController::layoutChild(ViewController* child) {
  if (!child || !view_) return;
  View* v = child->view().get();
  Rect bounds = view_->bounds();
  bool barShown = !barHidden_;
  double top = statusBarHeight() + (barShown ? bar_->frame().height() : 0);
  double bottom = bottomGuideFor(child);
  Rect f = bounds;
  unsigned edges = child->edgesForExtendedLayout();
  // Views reach under translucent bars; under an opaque bar only when they ask for it.
  bool underTop = (edges & unsigned(RectEdge::Top)) && (bar_->isTranslucent() || child->extendedLayoutIncludesOpaqueBars());
  if (barShown && !underTop) {
    f.origin.y = top;
    f.size.height -= top;
  }
  if (bottom > 0) {
    TabBarController* tab = tabBarController();
    bool translucent = tab && tab->tabBarPtr()->isTranslucent();
    bool underBottom = (edges & unsigned(RectEdge::Bottom)) && (translucent || child->extendedLayoutIncludesOpaqueBars());
    if (!underBottom) f.size.height -= bottom;
  }
  // A transition's offset is a translation on top of this frame.
  v->setFrame(f);
  double topGuide = std::max(0.0, top - f.y());
  // Only the part of the tab bar that the frame still reaches under counts; a frame already
  // shortened by `bottom` gives 0.
  double bottomGuide = std::max(0.0, bottom - (bounds.maxY() - f.maxY()));
  child->setLayoutGuides(topGuide, bottomGuide);
  adjustScrollViewInsets(child, topGuide, bottomGuide);
}

void NavigationController::adjustScrollViewInsets(ViewController* child, double top, double bottom) {
  if (!child || !child->automaticallyAdjustsScrollViewInsets() || !child->view_) return;
  View* root = child->view_.get();
  auto* scroll = dynamic_cast<ScrollView*>(root);
  // Looks at the child's root view and then only at its first subview; scroll views elsewhere are
  // left alone.
  if (!scroll && !root->subviews().empty()) scroll = dynamic_cast<ScrollView*>(root->subviews().front().get());
  if (!scroll) return;
  // Works with the difference from what was applied last, so insets set by the application
  // survive. An own top inset of 10 becomes 74 under bars of 64, and 30 when they shrink to 20.
  double dTop = top - child->appliedTopInset_, dBottom = bottom - child->appliedBottomInset_;
  if (dTop == 0 && dBottom == 0) return;
  EdgeInsets inset = scroll->contentInset();
  // Measured against the old inset, before it changes, with half a point of tolerance for
  // rounding.
  bool atTop = scroll->contentOffset().y <= -inset.top + 0.5;
  inset.top += dTop;
  inset.bottom += dBottom;
  EdgeInsets indicators = scroll->scrollIndicatorInsets();
  indicators.top += dTop;
  indicators.bottom += dBottom;
  child->appliedTopInset_ = top;
  child->appliedBottomInset_ = bottom;
  scroll->setContentInset(inset);
  scroll->setScrollIndicatorInsets(indicators);
  // A list resting at its top keeps its first row just under the bars.
  if (atTop) scroll->setContentOffset({scroll->contentOffset().x, -inset.top});
}

}  // namespace kit
