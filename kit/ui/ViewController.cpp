/*
 * Loads a controller's view on first demand, keeps the tree of child controllers, and drives
 * appearance as pairs of begin and end calls that pass from a controller to the children whose
 * views lie inside its own. Presentation is recorded on the root of a containment tree: the
 * presenter owns the presented controller, which points back weakly. Presenting and dismissing
 * begin both appearance transitions, slide the view, then end the transitions in a finishing step
 * that also runs the caller's completion. Layout guides, titles and the responder chain hang on
 * the same parent and presenter links.
 */
#include "kit/ui/ViewController.h"

#include <algorithm>
#include <map>

#include "kit/core/Log.h"
#include "kit/ui/Application.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/Screen.h"
#include "kit/ui/TabBarController.h"
#include "kit/ui/UpdateCycle.h"
#include "kit/ui/View.h"
#include "kit/ui/Window.h"
#include "kit/ui/layout/Engine.h"

namespace kit {

namespace {
// Built on the first call, so a registration made during another file's static initialisation
// finds a ready map. Iteration goes by ascending id, which is the order of registration.
std::map<int, ViewController::AppearanceObserver>& observers() {
  static std::map<int, ViewController::AppearanceObserver> list;
  return list;
}
// Counts up and isn't handed back on removal, so a stale id can't remove a later observer.
int gNextObserver = 1;

// Because the round runs on a copy, an observer removed by another one during it still gets this
// event, and one added during it waits for the next.
void notifyObservers(ViewController& vc, AppearanceEvent event, bool animated) {
  auto list = observers();  // an observer may remove itself
  for (auto& [id, fn] : list) fn(vc, event, animated);
}
}  // namespace

int ViewController::addAppearanceObserver(AppearanceObserver observer) {
  int id = gNextObserver++;
  observers()[id] = std::move(observer);
  return id;
}

void ViewController::removeAppearanceObserver(int id) { observers().erase(id); }

ViewController::ViewController() = default;

// The view can outlive its controller, since a superview shares ownership of it, so its link back
// is cleared here.
ViewController::~ViewController() {
  if (view_) view_->viewController_.reset();
}

// --- View ---

const std::shared_ptr<View>& ViewController::view() {
  // While loadView() runs, a nested call returns view_ as it stands, possibly null, instead of
  // loading again. viewDidLoad() comes last, when view_ is set. A view given through setView()
  // beforehand skips both loadView() and viewDidLoad().
  if (!view_ && !loadingView_) {
    loadingView_ = true;
    loadView();
    if (!view_) setView(std::make_shared<View>(Screen::main().bounds()));
    loadingView_ = false;
    viewDidLoad();
  }
  return view_;
}

// The old view loses its link to this controller but stays in whatever superview holds it. After
// setView(nullptr) the next view() call loads afresh.
void ViewController::setView(std::shared_ptr<View> view) {
  if (view_) view_->viewController_.reset();
  view_ = std::move(view);
  if (view_) view_->viewController_.reset(this);
}

void ViewController::loadView() { setView(std::make_shared<View>(Screen::main().bounds())); }

// Doesn't load the view: null until something else has.
View* ViewController::preferredFocusedView() const { return view_.get(); }

void ViewController::setNeedsStatusBarAppearanceUpdate() { markDisplayDirty(); }

// --- Rotation ---

void TransitionCoordinator::animateAlongsideTransition(std::function<void()> alongside,
                                                       std::function<void()> completion) {
  // Empty functions are dropped here, which lets finish() call what it holds without checking.
  if (alongside) alongside_.push_back(std::move(alongside));
  if (completion) completions_.push_back(std::move(completion));
}

// Takes both lists into locals before running them, so a callback that registers more doesn't
// change the vector being walked; what it adds waits for the next finish(). All alongside blocks
// run before the first completion.
void TransitionCoordinator::finish() {
  auto alongside = std::move(alongside_);
  auto completions = std::move(completions_);
  alongside_.clear();
  completions_.clear();
  for (auto& f : alongside) f();
  for (auto& f : completions) f();
}

void ViewController::viewWillTransitionToSize(Size size, TransitionCoordinator& coordinator) {
  auto self = shared_from_this();
  for (ViewController* c : childrenForAppearanceForwarding()) c->viewWillTransitionToSize(size, coordinator);
}

namespace {
// The children that appear with `vc`, kept alive while a handler of one of them runs.
std::vector<std::shared_ptr<ViewController>> appearingChildren(const ViewController& vc) {
  std::vector<std::shared_ptr<ViewController>> kept;
  for (ViewController* c : vc.childrenForAppearanceForwarding()) kept.push_back(c->shared_from_this());
  return kept;
}
}  // namespace

// Does nothing with the key itself, only hands it down; a controller without appearing children
// lets it drop.
void ViewController::keyCommand(const std::string& key) {
  for (auto& c : appearingChildren(*this)) c->keyCommand(key);
}

void ViewController::remoteControlReceivedWithEvent(const Event& event) {
  for (auto& c : appearingChildren(*this)) c->remoteControlReceivedWithEvent(event);
}

void ViewController::attemptRotationToDeviceOrientation() {
  Application& app = Application::shared();
  Window* window = app.keyWindow();
  // Without a key window the first window turns instead; with no windows at all the call does
  // nothing.
  if (!window && !app.windows().empty()) window = app.windows().front();
  if (window) window->updateInterfaceOrientation();
}

// --- Items ---

void ViewController::setTitle(const std::string& title) {
  // Creates both items if they don't exist yet, and replaces a title that either was given
  // separately.
  title_ = title;
  hasTitle_ = true;
  navigationItem().setTitle(title);
  tabBarItem().setTitle(title);
}

NavigationItem& ViewController::navigationItem() {
  if (!navigationItem_) navigationItem_ = std::make_unique<NavigationItem>();
  return *navigationItem_;
}

TabBarItem& ViewController::tabBarItem() { return *tabBarItemPtr(); }

const std::shared_ptr<TabBarItem>& ViewController::tabBarItemPtr() {
  if (!tabBarItem_) {
    tabBarItem_ = std::make_shared<TabBarItem>();
    if (!title_.empty()) tabBarItem_->setTitle(title_);
  }
  return tabBarItem_;
}

// --- Containment ---

void ViewController::addChildViewController(const std::shared_ptr<ViewController>& child) {
  if (!child || child.get() == this) return;
  if (child->parent_.get() == this) return;
  // Leaving the old parent first keeps a controller in one children_ list at a time.
  // didMoveToParentViewController() isn't called for the new parent here, while removal does call
  // it with null.
  child->removeFromParentViewController();
  child->willMoveToParentViewController(this);
  children_.push_back(child);
  child->parent_.reset(this);
}

void ViewController::removeFromParentViewController() {
  ViewController* parent = parent_.get();
  if (!parent) return;
  // The parent's list may hold the last reference, so without this the erase below would destroy
  // the controller in the middle of its own method.
  auto self = shared_from_this();
  std::erase(parent->children_, self);
  parent_.reset();
  didMoveToParentViewController(nullptr);
}

// Finds the nearest enclosing navigation controller, leaving out this one even if it is one
// itself. The walk follows parents, not presenters, so a presented controller doesn't find the one
// its presenter sits in.
NavigationController* ViewController::navigationController() const {
  for (const ViewController* vc = this; vc; vc = vc->parent_.get())
    if (auto* nav = dynamic_cast<NavigationController*>(const_cast<ViewController*>(vc)); nav && nav != this)
      return nav;
  return nullptr;
}

// Same walk as navigationController(), going past other containers: a screen in a navigation
// controller inside a tab bar controller finds the tab bar controller two steps up.
TabBarController* ViewController::tabBarController() const {
  for (const ViewController* vc = this; vc; vc = vc->parent_.get())
    if (auto* tab = dynamic_cast<TabBarController*>(const_cast<ViewController*>(vc)); tab && tab != this)
      return tab;
  return nullptr;
}

void ViewController::setLayoutGuides(double top, double bottom) {
  // Unchanged lengths stop here, so calling this repeatedly with the same values doesn't keep
  // asking for layout.
  if (top == topGuide_ && bottom == bottomGuide_) return;
  topGuide_ = top;
  bottomGuide_ = bottom;
  // Constraints on the guides read the lengths when the system is brought up to date.
  layout::touch();
  if (view_) view_->setNeedsLayout();
}

// Loads the view if needed, as the guide is tied to it.
LayoutSupport ViewController::topLayoutGuide() {
  return LayoutSupport(view().get(), LayoutSupport::Edge::Top);
}

LayoutSupport ViewController::bottomLayoutGuide() {
  return LayoutSupport(view().get(), LayoutSupport::Edge::Bottom);
}

ViewController* ViewController::rootAncestor() {
  ViewController* vc = this;
  while (vc->parent_.get()) vc = vc->parent_.get();
  return vc;
}

// Reads view_ directly, so asking doesn't load a view. A child that isn't loaded, or whose view is
// outside this controller's view, is left out and gets no appearance events from here.
std::vector<ViewController*> ViewController::childrenForAppearanceForwarding() const {
  std::vector<ViewController*> result;
  for (auto& c : children_)
    if (c->view_ && view_ && c->view_->isDescendantOf(view_.get())) result.push_back(c.get());
  return result;
}

// --- Appearance ---

void ViewController::beginAppearanceTransition(bool appearing, bool animated) {
  // Handlers below may drop the last outside reference to this controller. A repeated begin in the
  // same direction returns without events; one in the opposite direction turns a running
  // transition round.
  auto self = shared_from_this();
  if (appearing) {
    if (appearance_ == Appearance::Appeared || appearance_ == Appearance::Appearing) return;
    // Loads the view first, so viewDidLoad() runs before any WillAppear.
    view();
    appearance_ = Appearance::Appearing;
    appearanceAnimated_ = animated;
    notifyObservers(*this, AppearanceEvent::WillAppear, animated);
    viewWillAppear(animated);
  } else {
    if (appearance_ == Appearance::Disappeared || appearance_ == Appearance::Disappearing) return;
    appearance_ = Appearance::Disappearing;
    appearanceAnimated_ = animated;
    notifyObservers(*this, AppearanceEvent::WillDisappear, animated);
    viewWillDisappear(animated);
  }
  // The children are listed after this controller's own handler, so one added in viewWillAppear()
  // is included; one already on its way returns at once from its own state check.
  for (ViewController* c : childrenForAppearanceForwarding()) c->beginAppearanceTransition(appearing, animated);
  didForwardAppearance(appearing ? AppearanceEvent::WillAppear : AppearanceEvent::WillDisappear, animated);
}

// Completes whichever transition began last. For example, begin(true, true) then begin(false,
// false) leaves Disappearing, so one end sends DidDisappear with animated false and no DidAppear;
// a second end finds nothing running and returns.
void ViewController::endAppearanceTransition() {
  auto self = shared_from_this();
  // Both values are copied before the handlers run, since a handler may begin a new transition and
  // change the fields.
  bool animated = appearanceAnimated_;
  bool appeared = appearance_ == Appearance::Appearing;
  if (appearance_ == Appearance::Appearing) {
    appearance_ = Appearance::Appeared;
    notifyObservers(*this, AppearanceEvent::DidAppear, animated);
    viewDidAppear(animated);
  } else if (appearance_ == Appearance::Disappearing) {
    appearance_ = Appearance::Disappeared;
    notifyObservers(*this, AppearanceEvent::DidDisappear, animated);
    viewDidDisappear(animated);
  } else {
    return;
  }
  for (ViewController* c : childrenForAppearanceForwarding()) c->endAppearanceTransition();
  didForwardAppearance(appeared ? AppearanceEvent::DidAppear : AppearanceEvent::DidDisappear, animated);
}

void ViewController::attachViewTo(View* container, const Rect& frame) {
  // The call loads the view, which is why view_ can be added below. The flexible width and height
  // make it follow the container's later size changes.
  View* v = view().get();
  v->setFrame(frame);
  v->setAutoresizingMask(Autoresizing::FlexibleWidth | Autoresizing::FlexibleHeight);
  container->addSubview(view_);
}

// --- Presentation ---

ViewController* ViewController::presentedViewController() const {
  // Presentation is kept on the root, so each controller in a containment tree gives the same
  // answer.
  const ViewController* root = this;
  while (root->parent_.get()) root = root->parent_.get();
  return root->presented_.get();
}

ViewController* ViewController::presentingViewController() const {
  const ViewController* root = this;
  while (root->parent_.get()) root = root->parent_.get();
  return root->presenting_.get();
}

void ViewController::presentViewController(const std::shared_ptr<ViewController>& controller, bool animated,
                                           std::function<void()> completion) {
  if (!controller || controller.get() == this) return;
  ViewController* presenter = rootAncestor();
  if (presenter->presented_) {
    log(LogLevel::Warn, "present: %p is already presenting a controller", static_cast<void*>(presenter));
    return;
  }
  Window* window = presenter->view_ ? presenter->view_->window() : nullptr;
  if (!window) {
    log(LogLevel::Warn, "present: the presenting controller's view is not in a window");
    return;
  }
  // The slide's closure holds the presenter strongly but the new controller weakly: if that one
  // has died by the end of the slide, neither the finishing step nor the completion runs.
  auto keepPresenter = presenter->shared_from_this();
  presenter->presented_ = controller;
  controller->presenting_.reset(presenter);
  controller->beingPresented_ = true;
  bool fullScreen = controller->presentationStyle_ == ModalPresentationStyle::FullScreen;
  // A full-screen controller decides the orientation from now on: the interface turns before
  // its view is laid out, so that it comes in at its own size.
  if (fullScreen) window->updateInterfaceOrientation();

  View* v = controller->view().get();
  // A presenter under a controller that isn't full screen stays visible, so it gets no appearance
  // events.
  if (fullScreen) presenter->beginAppearanceTransition(false, animated);
  controller->beginAppearanceTransition(true, animated);
  Rect frame = window->bounds();
  controller->attachViewTo(window, frame);
  // Laid out before the slide starts, so the subviews are placed at once and only the view's own
  // frame animates.
  v->layoutIfNeeded();
  if (!animated) {
    finishPresentation(controller, false, std::move(completion));
    return;
  }
  std::weak_ptr<ViewController> weak = controller;
  controller->animatePresentationTransition(
      true, *v, frame, [keepPresenter, weak, completion = std::move(completion)]() mutable {
        if (auto c = weak.lock()) finishPresentation(c, true, std::move(completion));
      });
}

void ViewController::animatePresentationTransition(bool presenting, View& view, const Rect& frame,
                                                   std::function<void()> completion) {
  View* v = &view;
  // One frame height further down: a frame at y 0 with height 800 gives a start, or on dismissal
  // an end, at y 800.
  Rect below = frame.offsetBy(0, frame.height());
  // The start position must apply at once even when the caller is inside an animation. A dismissal
  // sets no start and leaves from the view's current frame.
  if (presenting) View::performWithoutAnimation([v, below] { v->setFrame(below); });
  View::animate(kPresentDuration, 0, presenting ? AnimationOption::CurveEaseOut : AnimationOption::CurveEaseIn,
                [v, end = presenting ? frame : below] { v->setFrame(end); },
                [completion = std::move(completion)](bool) { completion(); });
}

void ViewController::finishPresentation(const std::shared_ptr<ViewController>& presented, bool,
                                        std::function<void()> completion) {
  ViewController* presenter = presented->presenting_.get();
  bool fullScreen = presented->presentationStyle_ == ModalPresentationStyle::FullScreen;
  // A dismissal that began while the controller slid in (its slide ends this one) owns both
  // appearance transitions now, and the presenter's view stays in the window for it.
  if (presented->beingDismissed_) {
    presented->beingPresented_ = false;
    if (completion) completion();
    return;
  }
  // The events go out as DidAppear for the new controller, then DidDisappear for the presenter,
  // and the completion runs last, when beingPresented_ is already false.
  presented->endAppearanceTransition();
  if (presenter && fullScreen) {
    presenter->endAppearanceTransition();
    // The covered screen leaves the window until it is uncovered (as the platform does).
    if (presenter->view_) presenter->view_->removeFromSuperview();
  }
  presented->beingPresented_ = false;
  if (completion) completion();
}

void ViewController::dismissViewController(bool animated, std::function<void()> completion) {
  ViewController* root = rootAncestor();
  ViewController* presenter = nullptr;
  std::shared_ptr<ViewController> victim;
  // A controller that presents something dismisses that; otherwise it dismisses itself. If A
  // presents B and B presents C, a call on A takes B away and C with it, while a call on B or on C
  // takes away C.
  if (root->presented_) {
    presenter = root;
    victim = root->presented_;
  } else if (ViewController* p = root->presenting_.get()) {
    presenter = p;
    victim = p->presented_;
  }
  // A second call during a running dismissal is ignored, and its completion isn't run.
  if (!presenter || !victim || victim->beingDismissed_) return;
  auto keepPresenter = presenter->shared_from_this();

  // Whatever the victim presented goes at once, without animation, top first.
  std::vector<std::shared_ptr<ViewController>> above;
  for (auto c = victim->presented_; c; c = c->presented_) above.push_back(c);
  // With C and then D above the victim, D goes first. The vector keeps each one alive after its
  // presenter lets go of it below.
  for (auto it = above.rbegin(); it != above.rend(); ++it) {
    auto& c = *it;
    c->beginAppearanceTransition(false, false);
    if (c->view_) c->view_->removeFromSuperview();
    c->endAppearanceTransition();
    if (auto* p = c->presenting_.get()) p->presented_.reset();
    c->presenting_.reset();
  }

  Window* window = victim->view_ ? victim->view_->window() : nullptr;
  bool fullScreen = victim->presentationStyle_ == ModalPresentationStyle::FullScreen;
  victim->beingDismissed_ = true;
  victim->beginAppearanceTransition(false, animated);
  // The presenter's view goes back beneath the victim's before the slide uncovers it, at the
  // window's present size, which may have changed meanwhile. If the dismissal cut off the slide
  // in, the view never left and stays as it is.
  if (fullScreen && window && presenter->view_ && !presenter->view_->superview()) {
    presenter->view_->setFrame(window->bounds());
    window->insertSubviewBelow(presenter->view_, victim->view_.get());
  }
  // The uncovered controller decides the orientation again (its view is back in the window,
  // so it hears of a rotation).
  if (fullScreen && window) window->updateInterfaceOrientation();
  if (fullScreen) presenter->beginAppearanceTransition(true, animated);

  // Holds both controllers until the slide ends. The links and beingDismissed_ are cleared before
  // the completion runs, so the completion can present again from the same presenter.
  auto finish = [keepPresenter, victim, fullScreen, completion = std::move(completion)](bool) {
    if (victim->view_) victim->view_->removeFromSuperview();
    victim->endAppearanceTransition();
    if (fullScreen) keepPresenter->endAppearanceTransition();
    if (keepPresenter->presented_ == victim) keepPresenter->presented_.reset();
    victim->presenting_.reset();
    victim->beingDismissed_ = false;
    if (completion) completion();
  };
  // Without a loaded view there is nothing to slide, so the dismissal finishes at once.
  if (!animated || !victim->view_) {
    finish(true);
    return;
  }
  View* v = victim->view_.get();
  Rect frame = window ? window->bounds() : v->frame();
  victim->animatePresentationTransition(false, *v, frame, [finish] { finish(true); });
}

Responder* ViewController::nextResponder() const {
  // Events go on to the view that contains the controller's view; with no such view they go to the
  // presenter, then to the parent, and the chain ends at null when there is neither.
  if (view_ && view_->superview()) return view_->superview();
  if (auto* p = presenting_.get()) return p;
  return parent_.get();
}

}  // namespace kit
