/*
 * Keeps the view tree and does its geometry, layout, drawing, hit testing and first-responder
 * changes. The animatable setters skip an equal value, tell the Animator while the old value still
 * stands, store the new one and mark the affected area; layout and drawing follow later, walking
 * down the tree. Drawing reads presentation values and layer animations, while hit testing and
 * coordinate conversion read the stored ones. Subviews are held by shared pointers and the links
 * back to superview and window are plain pointers, so a change to the tree has to keep both
 * directions in step.
 */
#include "kit/ui/View.h"

#include <algorithm>
#include <cmath>

#include "kit/core/Clock.h"
#include "kit/core/MainThread.h"
#include "kit/render/GraphicsContext.h"
#include "kit/ui/Animation.h"
#include "kit/ui/ExternalContent.h"
#include "kit/ui/GestureRecognizer.h"
#include "kit/ui/LayoutConstraint.h"
#include "kit/ui/UpdateCycle.h"
#include "kit/ui/ViewController.h"
#include "kit/ui/layout/Engine.h"
#include "kit/ui/Window.h"

namespace kit {

View::View() : View(Rect{}) {}

View::View(const Rect& frame) : layer_(std::make_shared<Layer>()) {
  layer_->view_ = this;
  bounds_ = Rect{0, 0, frame.width(), frame.height()};
  center_ = frame.center();
  // Negative sides are normalised here, so that bounds_ starts with a width and height of zero or
  // more.
  if (frame.width() < 0 || frame.height() < 0) {
    Rect f = frame.standardized();
    bounds_ = Rect{0, 0, f.width(), f.height()};
    center_ = f.center();
  }
  markLayoutDirty();
}

View::~View() {
  Animator::forget(this);
  // Subviews may be held elsewhere and live on, so their plain pointers to this view and its
  // window are cleared. superview_ goes first, so that the hooks run by propagateWindow do not
  // climb into a view being destroyed.
  for (auto& sub : subviews_) {
    sub->superview_ = nullptr;
    sub->propagateWindow(nullptr);
  }
  // Recognisers and the layer are shared and may outlive the view, so their links back to it are
  // cleared as well.
  for (auto& r : recognizers_) r->setView(nullptr);
  layer_->setHostView(nullptr);
}

// --- Geometry ---

Rect View::frame() const {
  Rect local{-bounds_.width() * anchorPoint_.x, -bounds_.height() * anchorPoint_.y, bounds_.width(),
             bounds_.height()};
  if (!transform_.isIdentity()) local = transform_.apply(local);
  return local.offsetBy(center_.x, center_.y);
}

void View::setFrame(const Rect& f) {
  KIT_ASSERT_MAIN_THREAD();
  Rect frame = f.standardized();
  Rect old = bounds_;
  // The centre is where the anchor point falls in the new frame: (10, 20) with size 100 by 40 and
  // anchor (0.5, 0.5) gives (60, 40). A pure move stops here, without setNeedsLayout on this view
  // or any autoresizing.
  setCenter(Point{frame.x() + frame.width() * anchorPoint_.x,
                  frame.y() + frame.height() * anchorPoint_.y});
  if (frame.size != old.size) setBounds(Rect{bounds_.origin, frame.size});
}

void View::setBounds(const Rect& bounds) {
  KIT_ASSERT_MAIN_THREAD();
  if (bounds == bounds_) return;
  // A new size moves the view's edges; a new origin (scrolling) moves the subviews on screen.
  markExtentDirty();
  Animator::willChange(this, AnimatedProperty::Bounds);
  Size oldSize = bounds_.size;
  bounds_ = bounds;
  // A new origin alone needs no layout, since the subviews' frames stay the same. Autoresizing
  // comes before boundsSizeDidChange, so that this hook finds the subviews' frames already
  // adjusted.
  if (oldSize != bounds_.size) {
    if (translatesMask_) frameInputChanged();
    setNeedsLayout();
    autoresizeSubviews(oldSize);
    boundsSizeDidChange(oldSize);
  }
  markExtentDirty();
}

void View::setCenter(Point center) {
  KIT_ASSERT_MAIN_THREAD();
  if (center == center_) return;
  // The area is worked out from the geometry stored at the time of the call, so this mark must
  // precede the assignment to cover the old place, and the one at the end must follow it to cover
  // the new.
  markExtentDirty();
  Animator::willChange(this, AnimatedProperty::Center);
  center_ = center;
  if (translatesMask_) frameInputChanged();
  markExtentDirty();
}

// Leaves center_ as it is and changes which point of the bounds sits on it, so the frame moves.
// With bounds of 100 by 100 and centre (50, 50), going from anchor (0.5, 0.5) to (0, 0) takes the
// frame's origin from (0, 0) to (50, 50).
void View::setAnchorPoint(Point anchorPoint) {
  KIT_ASSERT_MAIN_THREAD();
  if (anchorPoint == anchorPoint_) return;
  markExtentDirty();
  anchorPoint_ = anchorPoint;
  if (translatesMask_) frameInputChanged();
  markExtentDirty();
}

void View::setTransform(const AffineTransform& transform) {
  KIT_ASSERT_MAIN_THREAD();
  if (transform == transform_) return;
  markExtentDirty();
  Animator::willChange(this, AnimatedProperty::Transform);
  transform_ = transform;
  markExtentDirty();
}

// Expects bounds_ to hold the new size already, while the subviews' frames still belong to
// oldSize; the trailing margins are rebuilt from that old size. Subviews that do not translate
// their mask are left to their constraints.
void View::autoresizeSubviews(Size oldSize) {
  if (!autoresizesSubviews_) return;
  double dw = bounds_.width() - oldSize.width, dh = bounds_.height() - oldSize.height;
  for (auto& sub : subviews_) {
    unsigned m = sub->autoresizingMask_;
    if (m == Autoresizing::None || !sub->translatesMask_) continue;
    Rect f = sub->frame();
    auto distribute = [](double delta, double a, double b, double c, bool fa, bool fb, bool fc,
                         double& outA, double& outB) {
      // a: leading margin, b: size, c: trailing margin; flexible parts share delta in
      // proportion to their current lengths (equally when those are all zero).
      double total = (fa ? a : 0) + (fb ? b : 0) + (fc ? c : 0);
      int count = int(fa) + int(fb) + int(fc);
      outA = a;
      outB = b;
      if (count == 0) return;
      // For example, delta is 100, the margins are 10 each and the size is 80. If only the size is
      // flexible it becomes 80 + 100 * 80 / 80 = 180. If only the two margins are, the leading one
      // becomes 10 + 100 * 10 / 20 = 60 and the size stays 80.
      if (total > 0) {
        if (fa) outA = a + delta * a / total;
        if (fb) outB = b + delta * b / total;
      } else {
        // This branch also takes a negative total, as when a subview hangs out past a flexible
        // trailing edge; a proportional share would then have the wrong sign.
        if (fa) outA = a + delta / count;
        if (fb) outB = b + delta / count;
      }
    };
    double left = f.x(), right = oldSize.width - f.x() - f.width();
    double top = f.y(), bottom = oldSize.height - f.y() - f.height();
    double nx, nw, ny, nh;
    distribute(dw, left, f.width(), right, m & Autoresizing::FlexibleLeftMargin, m & Autoresizing::FlexibleWidth,
               m & Autoresizing::FlexibleRightMargin, nx, nw);
    distribute(dh, top, f.height(), bottom, m & Autoresizing::FlexibleTopMargin,
               m & Autoresizing::FlexibleHeight, m & Autoresizing::FlexibleBottomMargin, ny, nh);
    // Shrinking can overshoot: a flexible width of 20 between fixed margins becomes -30 when the
    // superview loses 50 points. It is held at zero, because setFrame would normalise a negative
    // width into a positive one.
    sub->setFrame(Rect{nx, ny, std::max(0.0, nw), std::max(0.0, nh)});
  }
}

// --- Appearance ---

void View::setAlpha(double alpha) {
  KIT_ASSERT_MAIN_THREAD();
  alpha = std::clamp(alpha, 0.0, 1.0);
  if (alpha == alpha_) return;
  Animator::willChange(this, AnimatedProperty::Alpha);
  alpha_ = alpha;
  // The extent does not depend on alpha, so a single mark covers both the old and the new look.
  markExtentDirty();
}

void View::setHidden(bool hidden) {
  KIT_ASSERT_MAIN_THREAD();
  if (hidden == hidden_) return;
  hidden_ = hidden;
  if (superview_) superview_->subviewHiddenDidChange(this);
  // Neither a hidden view nor one inside it may keep first-responder status. The responder need
  // not be a view, hence the cast.
  if (hidden && window_) {
    if (auto* fr = dynamic_cast<View*>(window_->firstResponder()); fr && fr->isDescendantOf(this))
      fr->resignFirstResponder();
  }
  markExtentDirty();  // the extent leaves out the view's own hidden flag
}

void View::setClipsToBounds(bool clips) {
  if (clips == layer_->masksToBounds) return;
  // Clipping decides whether sublayers and subviews count towards the extent. Marking on both
  // sides of the switch covers the larger area whichever way it goes.
  markExtentDirty();
  layer_->masksToBounds = clips;
  markExtentDirty();
}

void View::setBackgroundColor(std::optional<Color> color) {
  KIT_ASSERT_MAIN_THREAD();
  if (color == backgroundColor_) return;
  Animator::willChange(this, AnimatedProperty::BackgroundColor);
  backgroundColor_ = std::move(color);
  setNeedsDisplay();
}

// The nearest colour set on the way up wins, starting with the view's own.
Color View::tintColor() const {
  for (const View* v = this; v; v = v->superview_)
    if (v->tintColor_) return *v->tintColor_;
  return Color(0, 122 / 255.0, 1, 1);  // the platform's default blue
}

void View::setTintColor(std::optional<Color> color) {
  tintColor_ = std::move(color);
  // Tell the subtree (views that inherit the colour repaint themselves).
  std::function<void(View*)> notify = [&](View* v) {
    v->tintColorDidChange();
    v->setNeedsDisplay();
    // A subview with its own colour ends the walk on that branch, because nothing beneath it
    // inherits from here.
    for (auto& s : v->subviews_)
      if (!s->tintColor_) notify(s.get());
  };
  notify(this);
}

void View::setContentMode(ContentMode mode) {
  contentMode_ = mode;
  setNeedsDisplay();
}

// Searches depth first, each view before its subviews. With duplicate tags, a match deep inside an
// earlier subview therefore beats a later direct subview.
View* View::viewWithTag(int tag) {
  if (tag_ == tag) return this;
  for (auto& sub : subviews_)
    if (View* found = sub->viewWithTag(tag)) return found;
  return nullptr;
}

// --- Hierarchy ---

Window* View::window() const { return window_; }

void View::addSubview(const std::shared_ptr<View>& view) { insertSubview(view, subviews_.size()); }

void View::insertSubview(const std::shared_ptr<View>& view, size_t index) {
  KIT_ASSERT_MAIN_THREAD();
  // Refusing the view itself and its ancestors keeps the tree free of cycles; the loops that climb
  // superview_ rely on reaching null.
  if (!view || view.get() == this || isDescendantOf(view.get())) return;
  std::shared_ptr<View> keep = view;  // the old superview may hold the last reference
  if (view->superview_ == this) {
    auto it = std::find(subviews_.begin(), subviews_.end(), view);
    size_t old = size_t(it - subviews_.begin());
    subviews_.erase(it);
    // The index counts positions before the removal. Moving A to index 2 in [A, B, C] erases it
    // first, giving [B, C], so the index drops to 1 and the result is [B, A, C], with A still just
    // below the view that was at 2.
    if (index > old) --index;
    subviews_.insert(subviews_.begin() + std::min(index, subviews_.size()), view);
    view->markExtentDirty();
    return;
  }
  bool wasFirstResponderInside = false;
  if (view->superview_) {
    // Moving between superviews keeps first-responder status only within one window.
    if (view->window_ && view->window_ != window_) {
      if (auto* fr = dynamic_cast<View*>(view->window_->firstResponder()); fr && fr->isDescendantOf(view.get()))
        wasFirstResponderInside = true;
    }
    View* old = view->superview_;
    // Both this and the dirty mark climb superview_, so they have to run while the view still
    // hangs in its old tree.
    view->detachConstraints();
    view->markExtentDirty();
    old->willRemoveSubview(view.get());
    std::erase(old->subviews_, view);
    old->setNeedsLayout();
    view->superview_ = nullptr;
  }
  if (wasFirstResponderInside) {
    // The link to the old superview is already cut, but window_ names the old window until
    // propagateWindow runs below, so the responder can still be found and resigned there.
    if (auto* fr = dynamic_cast<View*>(view->window_->firstResponder())) fr->resignFirstResponder();
  }
  layout::touch();
  view->willMoveToSuperview(this);
  // The index is clamped only now, since the hooks called above may have changed the list.
  subviews_.insert(subviews_.begin() + std::min(index, subviews_.size()), view);
  view->superview_ = this;
  // superview_ and window_ must both be set before the extent is marked, as it is converted to
  // screen points through them. The two hooks after it then see the view fully in place.
  view->propagateWindow(window_);
  view->markExtentDirty();
  view->didMoveToSuperview();
  didAddSubview(view.get());
  view->setNeedsLayout();
  setNeedsLayout();
}

void View::insertSubviewAbove(const std::shared_ptr<View>& view, const View* sibling) {
  auto it = std::find_if(subviews_.begin(), subviews_.end(), [&](auto& s) { return s.get() == sibling; });
  // An unknown sibling is no error: the view is added in front of all the others.
  if (it == subviews_.end()) return addSubview(view);
  size_t index = size_t(it - subviews_.begin()) + 1;
  insertSubview(view, index);
}

void View::insertSubviewBelow(const std::shared_ptr<View>& view, const View* sibling) {
  auto it = std::find_if(subviews_.begin(), subviews_.end(), [&](auto& s) { return s.get() == sibling; });
  if (it == subviews_.end()) return addSubview(view);
  insertSubview(view, size_t(it - subviews_.begin()));
}

void View::removeFromSuperview() {
  KIT_ASSERT_MAIN_THREAD();
  View* parent = superview_;
  if (!parent) return;
  auto self = shared_from_this();  // keep alive through the hooks
  // This has to happen while window_ is still set, because resignFirstResponder reaches the window
  // through it.
  if (window_) {
    if (auto* fr = dynamic_cast<View*>(window_->firstResponder()); fr && fr->isDescendantOf(this))
      fr->resignFirstResponder();
  }
  layout::touch();
  detachConstraints();
  markExtentDirty();
  // The two will-hooks run with the tree still intact; didMoveToSuperview runs once the superview
  // and the window are both gone.
  parent->willRemoveSubview(this);
  willMoveToSuperview(nullptr);
  std::erase(parent->subviews_, self);
  superview_ = nullptr;
  propagateWindow(nullptr);
  didMoveToSuperview();
  parent->setNeedsLayout();
}

void View::bringSubviewToFront(const View* view) {
  KIT_ASSERT_MAIN_THREAD();
  auto it = std::find_if(subviews_.begin(), subviews_.end(), [&](auto& s) { return s.get() == view; });
  if (it == subviews_.end()) return;
  auto keep = *it;
  subviews_.erase(it);
  subviews_.push_back(keep);
  keep->markExtentDirty();
}

void View::sendSubviewToBack(const View* view) {
  KIT_ASSERT_MAIN_THREAD();
  auto it = std::find_if(subviews_.begin(), subviews_.end(), [&](auto& s) { return s.get() == view; });
  if (it == subviews_.end()) return;
  auto keep = *it;
  subviews_.erase(it);
  subviews_.insert(subviews_.begin(), keep);
  keep->markExtentDirty();
}

void View::exchangeSubviews(size_t a, size_t b) {
  KIT_ASSERT_MAIN_THREAD();
  if (a >= subviews_.size() || b >= subviews_.size()) return;
  // Only the stacking order changes and no frame moves, so marking both views where they stand is
  // enough.
  std::swap(subviews_[a], subviews_[b]);
  subviews_[a]->markExtentDirty();
  subviews_[b]->markExtentDirty();
}

// A view counts as its own descendant. The first-responder checks depend on that to catch the view
// itself as well as what lies inside it.
bool View::isDescendantOf(const View* view) const {
  for (const View* v = this; v; v = v->superview_)
    if (v == view) return true;
  return false;
}

namespace {
// Ids rise, so the ordered map runs the hooks in the order they were added. Being local to the
// function, the map is ready at first use, even from the static initialisation of another source
// file.
std::map<int, std::function<void(View&)>>& appearanceHooks() {
  static std::map<int, std::function<void(View&)>> hooks;
  return hooks;
}
int gNextAppearanceHook = 1;
}  // namespace

int View::addAppearanceHook(std::function<void(View&)> hook) {
  int id = gNextAppearanceHook++;
  appearanceHooks()[id] = std::move(hook);
  return id;
}

void View::removeAppearanceHook(int id) { appearanceHooks().erase(id); }

std::any* View::associatedObject(const void* key) { return associated_.get(key); }

void View::setAssociatedObject(const void* key, std::any value) {
  associated_.set(key, std::move(value));
}

// Stops at a view that already has this window, and so relies on a subtree sharing one window.
void View::propagateWindow(Window* window) {
  if (window_ == window) return;
  // The hooks run once in a view's life, before it first enters a window; one added later does not
  // reach views that have already been through here. The flag is set first so that a re-entrant
  // call does not run them again, and the map is copied so that a hook may add or remove hooks.
  if (window && !appearanceApplied_) {
    appearanceApplied_ = true;
    auto hooks = appearanceHooks();
    for (auto& [id, hook] : hooks) hook(*this);
  }
  // willMoveToWindow runs from parent to children and didMoveToWindow from children to parent, so
  // the latter is called after the subviews have been handled.
  willMoveToWindow(window);
  window_ = window;
  auto subs = subviews_;  // hooks may change the list
  for (auto& sub : subs) sub->propagateWindow(window);
  didMoveToWindow();
}

// --- Layout ---

void View::setNeedsLayout() {
  KIT_ASSERT_MAIN_THREAD();
  needsLayout_ = true;
  markLayoutDirty();
}

void View::layoutIfNeeded() { layoutSubtreeIfNeeded(); }

void View::layoutSubtreeIfNeeded() {
  KIT_ASSERT_MAIN_THREAD();
  // Keeps the view alive if a callback drops the last other reference. It also means that a view
  // must be owned by a shared_ptr before it can be laid out.
  auto self = shared_from_this();
  if (needsLayout_) {
    // Cleared before the callbacks, so that a setNeedsLayout made during them stays set for a
    // later pass.
    needsLayout_ = false;
    ViewController* vc = viewController_.get();
    if (vc) vc->viewWillLayoutSubviews();
    layoutSubviews();
    if (vc) vc->viewDidLayoutSubviews();
  }
  // Layout may add or remove subviews. The copy keeps the loop valid, and the check passes over
  // those that have left this view in the meantime.
  auto subs = subviews_;
  for (auto& sub : subs)
    if (sub->superview_ == this) sub->layoutSubtreeIfNeeded();
}

void View::layoutSubviews() { solveConstraints(*this); }

// Answers the current size, so sizeToFit has something to do only where this is overridden.
Size View::sizeThatFits(Size) const { return bounds_.size; }

void View::sizeToFit() {
  Size s = sizeThatFits(bounds_.size);
  Rect f = frame();
  setFrame(Rect{f.origin, s});
}

void View::setTranslatesAutoresizingMaskIntoConstraints(bool v) {
  translatesMask_ = v;
  layout::touch();
  if (superview_) superview_->setNeedsLayout();
}

void View::addConstraint(const std::shared_ptr<LayoutConstraint>& constraint) {
  KIT_ASSERT_MAIN_THREAD();
  if (!constraint) return;
  constraints_.push_back(constraint);
  layout::touch();
  setNeedsLayout();
  if (superview_) superview_->setNeedsLayout();
}

void View::addConstraints(const std::vector<std::shared_ptr<LayoutConstraint>>& constraints) {
  for (auto& c : constraints) addConstraint(c);
}

void View::removeConstraint(const LayoutConstraint* constraint) {
  std::erase_if(constraints_, [&](auto& c) { return c.get() == constraint; });
  layout::touch();
  setNeedsLayout();
  if (superview_) superview_->setNeedsLayout();
}

void View::removeConstraints() {
  constraints_.clear();
  layout::touch();
  setNeedsLayout();
}

namespace {

bool namesInside(const LayoutConstraint& c, const View* subtree) {
  // A null item counts as neither inside nor outside, here and in namesOutside, so a constraint
  // with a single item is judged by that item alone.
  for (const View* item : {c.firstItem(), c.secondItem()})
    if (item && item->isDescendantOf(subtree)) return true;
  return false;
}

bool namesOutside(const LayoutConstraint& c, const View* subtree) {
  for (const View* item : {c.firstItem(), c.secondItem()})
    if (item && !item->isDescendantOf(subtree)) return true;
  return false;
}

}  // namespace

// The platform's rule for a view leaving its superview: every constraint between the view's
// subtree and the rest of the tree goes, wherever it is held (the ancestors hold most of
// them); constraints within the subtree stay with it. Kept, they would pin a view that is put
// back to where it was before, against its new constraints.
void View::detachConstraints() {
  // Needs superview_ to be still set, both for this climb and for telling inside from outside.
  for (View* a = superview_; a; a = a->superview_) {
    if (a->constraints_.empty()) continue;
    // An ancestor's constraint goes as soon as one of its items lies in the subtree, even when
    // both do. One between two of the view's siblings stays.
    auto tied = [&](const auto& c) { return !c || c->hasDeadItem() || namesInside(*c, this); };
    if (std::erase_if(a->constraints_, tied)) a->setNeedsLayout();
  }
  std::vector<View*> stack{this};
  while (!stack.empty()) {
    View* v = stack.back();
    stack.pop_back();
    // A constraint held in the subtree goes only if it names something outside. A label tied to
    // another view within the subtree keeps that constraint, but one tying it to the old superview
    // is dropped.
    auto tied = [&](const auto& c) { return !c || c->hasDeadItem() || namesOutside(*c, this); };
    if (!v->constraints_.empty()) std::erase_if(v->constraints_, tied);
    for (const auto& sub : v->subviews_) stack.push_back(sub.get());
  }
}

void View::dropDeadConstraints() {
  std::erase_if(constraints_, [](const auto& c) { return !c || c->hasDeadItem(); });
}

// The setters call this when the view's mask is translated, since its stored geometry then feeds
// the constraints. The recorded root has to solve again; if there is none, only layout::touch is
// called.
void View::frameInputChanged() {
  layout::touch();
  if (View* root = layoutInputOf_.get()) root->setNeedsLayout();
}

void View::invalidateIntrinsicContentSize() {
  layout::touch();
  setNeedsLayout();
  if (superview_) superview_->setNeedsLayout();
}

void View::setContentHuggingPriority(float priority, LayoutConstraintAxis axis) {
  if (hugging_[int(axis)] == priority) return;
  hugging_[int(axis)] = priority;
  invalidateIntrinsicContentSize();
}

void View::setContentCompressionResistancePriority(float priority, LayoutConstraintAxis axis) {
  if (compression_[int(axis)] == priority) return;
  compression_[int(axis)] = priority;
  invalidateIntrinsicContentSize();
}

void View::setLayoutMargins(const EdgeInsets& margins) {
  if (margins == layoutMargins_) return;
  layoutMargins_ = margins;
  layout::touch();
  setNeedsLayout();
  if (superview_) superview_->setNeedsLayout();
}

layout::Engine& View::layoutEngine() {
  // Made on first use and kept by the view, whose reference it is given.
  if (!layoutEngine_) layoutEngine_ = std::make_shared<layout::Engine>(*this);
  return *layoutEngine_;
}

Size View::systemLayoutSizeFittingSize(Size target, float horizontalPriority, float verticalPriority) {
  return layoutEngine().fittingSize(target, horizontalPriority, verticalPriority);
}

// --- Drawing ---

void View::setNeedsDisplay() {
  KIT_ASSERT_MAIN_THREAD();
  // Drawn nowhere: entering a window marks the view then.
  if (!window_) return markOffscreenDirty();
  double now = clock().now();
  // Subviews are left out because their own content has not changed; the view's shadow and
  // sublayers are counted.
  markDisplayDirty(toScreen(localExtent(now, false), now, true));
}

void View::markExtentDirty() {
  if (window_) markDisplayDirty(screenExtent());
  else markOffscreenDirty();
}

namespace {
// Only compared with `this`, never followed, so it does not keep the view alive. For that view,
// renderTree clears the bounds instead of painting the background and calling draw; sublayers and
// subviews are still drawn on top.
const View* gExternallyComposited = nullptr;
}

void View::setExternallyComposited(const View* view) { gExternallyComposited = view; }

namespace {
std::vector<ExternalContent*>& externalContents() {
  static std::vector<ExternalContent*> all;
  return all;
}
}  // namespace

// Construction and destruction keep the list in step, so the plain pointers in it refer to objects
// that still exist.
ExternalContent::ExternalContent() { externalContents().push_back(this); }
ExternalContent::~ExternalContent() { std::erase(externalContents(), this); }
const std::vector<ExternalContent*>& ExternalContent::all() { return externalContents(); }

void View::draw(GraphicsContext&, const Rect&) {}

// Moves the anchor point to the origin, applies the transform around it, then moves it to the
// centre. With size 100 by 100, anchor (0.5, 0.5) and centre (50, 50), scrolling the bounds to
// origin (0, 30) sends the local point (0, 30) to (-50, -50) and on to (0, 0), so content moves up
// by 30.
AffineTransform View::transformToSuperview(bool presentation) const {
  Rect b = presentation ? presentationBounds() : bounds_;
  Point c = presentation ? presentationCenter() : center_;
  AffineTransform t = presentation ? presentationTransform() : transform_;
  return AffineTransform::translation(-(b.x() + b.width() * anchorPoint_.x),
                                      -(b.y() + b.height() * anchorPoint_.y))
      .concat(t)
      .concat(AffineTransform::translation(c.x, c.y));
}

AffineTransform View::transformToWindow(bool presentation) const {
  AffineTransform m;
  // Each superview's step is appended, so the innermost transform applies first. The root's own
  // step is included.
  for (const View* v = this; v; v = v->superview_) m = m.concat(v->transformToSuperview(presentation));
  return m;
}

AffineTransform View::drawTransformToSuperview(double now) const {
  if (layer_->animations_.empty()) return transformToSuperview(true);
  Rect b = presentationBounds();
  // Animations on the layer take precedence; without an animated position the presentation centre
  // is used.
  Point c = layer_->animatedPosition(now).value_or(presentationCenter());
  return AffineTransform::translation(-(b.x() + b.width() * anchorPoint_.x),
                                      -(b.y() + b.height() * anchorPoint_.y))
      .concat(layer_->animatedTransform(presentationTransform(), now))
      .concat(AffineTransform::translation(c.x, c.y));
}

void View::drawHierarchy(GraphicsContext& context) { renderTree(context, true); }

namespace {
Path outline(const Rect& r, double radius) {
  if (radius <= 0) return Path::rect(r);
  // The radius is capped at half the shorter side: 30 asked of a 100 by 20 rectangle becomes 10,
  // which gives round ends.
  return Path::roundedRect(r, std::min(radius, std::min(r.width(), r.height()) / 2));
}

// The layer's border, drawn inside `bounds` and following its corner radius.
void strokeBorder(GraphicsContext& ctx, const Layer& layer, const Rect& bounds) {
  if (layer.borderWidth <= 0) return;
  StrokeStyle s;
  s.width = layer.borderWidth;
  // A stroke straddles its path, so the path is moved in by half the width. A border of 2 on a
  // radius of 8 follows a path 1 point in with radius 7, which makes the outer edge meet the
  // bounds.
  ctx.strokePath(outline(bounds.insetBy(layer.borderWidth / 2, layer.borderWidth / 2),
                         std::max(0.0, layer.cornerRadius - layer.borderWidth / 2)),
                 layer.borderColor, s);
}

Rect sublayerExtent(const Layer& layer, double now);

// Where `layer` and its sublayers may draw, in its own coordinates (its bounds at the origin),
// with a point of margin for antialiasing.
Rect layerTreeExtent(const Layer& layer, const Rect& bounds, double now) {
  Rect r = bounds;
  // A masking layer draws nothing past its bounds, so its sublayers need no visit. Otherwise each
  // sublayer counts in every place a replicator puts it, and sublayerExtent calls back here for
  // the next level down.
  if (!layer.masksToBounds) {
    auto* replicator = dynamic_cast<const ReplicatorLayer*>(&layer);
    int copies = replicator ? replicator->instanceCount : 1;
    for (int i = 0; i < copies; ++i) {
      AffineTransform copy = replicator ? replicator->transformOfInstance(i) : AffineTransform{};
      for (auto& sub : layer.sublayers()) r = r.united(copy.apply(sublayerExtent(*sub, now)));
    }
  }
  return r.insetBy(-1, -1);
}

void drawSublayer(GraphicsContext& ctx, const Layer& layer, double now) {
  if (layer.hidden) return;
  double opacity = layer.animatedOpacity(layer.opacity, now);
  if (opacity <= 0) return;
  ctx.save();
  Rect f = layer.frame;
  Point pos = layer.animatedPosition(now).value_or(f.center());
  AffineTransform t = layer.animatedTransform(layer.transform, now);
  ctx.concat(AffineTransform::translation(-f.width() / 2, -f.height() / 2)
                 .concat(t)
                 .concat(AffineTransform::translation(pos.x, pos.y)));
  Rect bounds{0, 0, f.width(), f.height()};
  // A faded layer has to be blended as one picture, or its overlapping parts would show through
  // each other. A mask needs the group so that it cuts this layer's pixels only and not what is
  // already behind them.
  bool group = opacity < 1 || layer.mask;
  // The group covers what this layer's tree draws, not the whole clip: a faded row would
  // otherwise cost a screen-sized buffer.
  if (group) ctx.beginTransparencyLayer(opacity, layerTreeExtent(layer, bounds, now));
  if (layer.masksToBounds) ctx.clipToPath(outline(bounds, layer.cornerRadius));
  if (layer.backgroundColor && !layer.backgroundColor->isClear())
    ctx.fillPath(outline(bounds, layer.cornerRadius), *layer.backgroundColor);
  layer.displayContent(ctx, bounds);
  if (auto* replicator = dynamic_cast<const ReplicatorLayer*>(&layer)) {
    for (int i = 0; i < replicator->instanceCount; ++i) {
      ctx.save();
      ctx.concat(replicator->transformOfInstance(i));
      for (auto& sub : layer.sublayers()) drawSublayer(ctx, *sub, now);
      ctx.restore();
    }
  } else {
    for (auto& sub : layer.sublayers()) drawSublayer(ctx, *sub, now);
  }
  strokeBorder(ctx, layer, bounds);
  // DestinationIn keeps what has been drawn so far only where the mask covers it. The mask
  // therefore comes after the content, sublayers and border; anything drawn later would escape it.
  if (layer.mask) {
    ctx.setBlendMode(BlendMode::DestinationIn);
    drawSublayer(ctx, *layer.mask, now);
    ctx.setBlendMode(BlendMode::Normal);
  }
  if (group) ctx.endTransparencyLayer();
  ctx.restore();
}

// Where a sublayer tree may draw, in its superlayer's coordinates.
Rect sublayerExtent(const Layer& layer, double now) {
  if (layer.hidden) return {};
  Rect f = layer.frame;
  Point pos = layer.animatedPosition(now).value_or(f.center());
  AffineTransform t = AffineTransform::translation(-f.width() / 2, -f.height() / 2)
                          .concat(layer.animatedTransform(layer.transform, now))
                          .concat(AffineTransform::translation(pos.x, pos.y));
  return t.apply(layerTreeExtent(layer, {0, 0, f.width(), f.height()}, now));
}

// Rounds out to whole points, with a point of margin for antialiasing and glyph overhangs.
Rect roundOut(const Rect& r, double margin) {
  // An empty rectangle stays empty, as the margin would otherwise give it an area. With margin 1,
  // edges at 10.3 and 20.2 become floor(9.3) = 9 and ceil(21.2) = 22, a width of 13.
  if (r.isEmpty()) return {};
  double x0 = std::floor(r.minX() - margin), y0 = std::floor(r.minY() - margin);
  double x1 = std::ceil(r.maxX() + margin), y1 = std::ceil(r.maxY() + margin);
  return {x0, y0, x1 - x0, y1 - y0};
}
}  // namespace

Rect View::localExtent(double now, bool subviews) const {
  Rect b = presentationBounds();
  Rect r = drawingExtent(b).united(b);
  const Layer& L = *layer_;
  if (L.shadowOpacity > 0) {
    Path shape = L.shadowPath ? *L.shadowPath : outline(b, L.cornerRadius);
    Rect s = shape.bounds();
    // A custom shadow path is measured from the bounds' origin and has to be shifted to it; the
    // outline made from `b` is already there.
    if (L.shadowPath) s = s.offsetBy(b.x(), b.y());
    // Leaves room for the blur on each side: a radius of 4 gives 14 points. The padded shape is
    // then moved by the shadow's offset.
    double pad = 3 * std::max(0.0, L.shadowRadius) + 2;
    r = r.united(s.insetBy(-pad, -pad).offsetBy(L.shadowOffset.width, L.shadowOffset.height));
  }
  if (!L.masksToBounds) {
    for (auto& sub : L.sublayers_) r = r.united(sublayerExtent(*sub, now));
    // Each subview reports its extent in its own coordinates, and the transform used for drawing
    // brings it up one level, so that the result also follows running animations.
    if (subviews)
      for (auto& sub : subviews_)
        if (!sub->hidden_) r = r.united(sub->drawTransformToSuperview(now).apply(sub->localExtent(now, true)));
  }
  return r;
}

Rect View::toScreen(Rect r, double now, bool margin) const {
  if (!window_) return {};
  // The clipping superviews' bounds, carried along: the margin for antialiased edges goes
  // around the extent, but nothing is drawn past a clip.
  std::optional<Rect> clip;
  const View* v = this;
  // Climbs to the root, turning the rectangle into each superview's coordinates and cutting it at
  // those that clip. A hidden superview, or nothing left after a cut, ends the climb with an empty
  // rectangle.
  while (v->superview_) {
    const AffineTransform t = v->drawTransformToSuperview(now);
    r = t.apply(r);
    if (clip) clip = t.apply(*clip);
    v = v->superview_;
    if (v->hidden_) return {};
    if (v->layer_->masksToBounds) {
      const Rect bounds = v->presentationBounds();
      r = r.intersection(bounds);
      clip = clip ? clip->intersection(bounds) : bounds;
    }
    if (r.isEmpty()) return {};
  }
  // The root is drawn with its bounds at its frame's origin on screen.
  Rect f = v->frame();
  Rect out = roundOut(r.offsetBy(f.x(), f.y()), margin ? 1 : 0);
  // Takes back the margin where it crosses a clip. An extent cut at a clip's right edge of 100 is
  // rounded out to 101, and this brings it back to 100.
  if (clip) out = out.intersection(roundOut(clip->offsetBy(f.x(), f.y()), 0));
  return out;
}

Rect View::screenExtent() const {
  if (!window_) return {};
  double now = clock().now();
  return toScreen(localExtent(now, true), now, true);
}

// Maps part of this view to the screen with the same clipping as the extent, but without the extra
// point of margin.
Rect View::screenRectOf(const Rect& local) const {
  if (!window_) return {};
  return toScreen(local, clock().now(), false);
}

void View::renderTree(GraphicsContext& ctx, bool root) {
  double now = clock().now();
  double alpha = layer_->animatedOpacity(presentationAlpha(), now);
  // Under half a step of an 8-bit channel the subtree changes no pixel: not drawn, so that a
  // screen-sized view fading in costs no screen-sized layer on its first frame.
  if (hidden_ || alpha < 0.5 / 255) return;
  ctx.save();
  // The root is drawn in its own coordinates, at whatever place the caller has set up in the
  // context.
  if (!root) ctx.concat(drawTransformToSuperview(now));
  Rect b = presentationBounds();
  Layer& L = *layer_;
  // The shadow is drawn before the clip, which would cut it off, and before the group, whose alpha
  // therefore does not reach it. That is why alpha is multiplied in here: shadow opacity 0.5 in a
  // view at 0.5 leaves a quarter of the colour's alpha.
  if (L.shadowOpacity > 0) {
    Path shape = L.shadowPath ? *L.shadowPath : outline(b, L.cornerRadius);
    if (L.shadowPath) shape.apply(AffineTransform::translation(b.x(), b.y()));
    Color c = L.shadowColor;
    c.a *= L.shadowOpacity * alpha;
    ctx.drawShadow(shape, c, L.shadowOffset, L.shadowRadius);
  }
  bool group = alpha < 1 || L.mask;
  // A clipping view's layer needs to cover its bounds only, not the whole clip around it.
  if (group && L.masksToBounds)
    ctx.beginTransparencyLayer(alpha, b);
  else if (group)  // bounded by what the subtree draws, not the whole clip
    ctx.beginTransparencyLayer(alpha, localExtent(now, true).insetBy(-2, -2));
  if (L.masksToBounds) ctx.clipToPath(outline(b, L.cornerRadius));
  if (this == gExternallyComposited) {
    ctx.clear(b);
  } else {
    if (auto bg = presentationBackgroundColor(); bg && !bg->isClear()) {
      if (L.cornerRadius > 0) ctx.fillPath(outline(b, L.cornerRadius), *bg);
      else ctx.fillRect(b, *bg);
    }
    draw(ctx, b);
  }
  for (auto& sub : L.sublayers_) drawSublayer(ctx, *sub, now);
  // Read after this view's own clip has been applied, so that subviews are tested against the
  // narrowed area.
  Rect clip = ctx.clipBounds();
  auto subs = subviews_;
  for (auto& sub : subs) {
    if (sub->hidden_) continue;
    // Skip subviews wholly outside the visible area (long lists keep only a screenful). A
    // frame outside it is not enough: what the view and its subviews draw may reach beyond it
    // (a bar's background behind the status bar, a picture hanging out of a view that does not
    // clip), and a partial redraw of that place must draw them too.
    if (sub->layer_->shadowOpacity <= 0 && !sub->isAnimating() && sub->layer_->animations_.empty()) {
      Rect f = sub->frame();
      // An empty clip switches the skipping off. The cheap frame test comes first, so the
      // recursive extent is worked out only for subviews whose frame seems to be outside.
      if (!clip.isEmpty() && !f.intersects(clip) && !(f.isEmpty() && clip.contains(f.origin)) &&
          !sub->drawTransformToSuperview(now).apply(sub->localExtent(now, true)).intersects(clip))
        continue;
    }
    sub->renderTree(ctx, false);
  }
  strokeBorder(ctx, L, b);
  // A running transition fades the picture taken when it began out over what is drawn now.
  if (auto [from, opacity] = L.transitionOverlay(now); from && opacity > 0) ctx.drawImage(*from, b, opacity);
  if (L.mask) {
    ctx.setBlendMode(BlendMode::DestinationIn);
    ctx.save();
    // The mask is placed relative to the bounds' origin, so it stays fixed on the view while the
    // content scrolls.
    ctx.translate(b.x(), b.y());
    drawSublayer(ctx, *L.mask, now);
    ctx.restore();
    ctx.setBlendMode(BlendMode::Normal);
  }
  if (group) ctx.endTransparencyLayer();
  ctx.restore();
}

// --- Hit testing and coordinates ---

View* View::hitTest(Point point, const Event* event) {
  // Takes the point in this view's own coordinates. The stored alpha and geometry are used, not
  // the presentation values, so a view being animated is hit where it will end up. An alpha of
  // exactly 0.01 still receives touches.
  if (!userInteractionEnabled_ || hidden_ || alpha_ < 0.01) return nullptr;
  if (!pointInside(point, event)) return nullptr;
  // Later subviews are drawn on top, so they are asked first. Since pointInside has already
  // passed, a subview's part that sticks out of this view is not reached, even if it is visible.
  for (auto it = subviews_.rbegin(); it != subviews_.rend(); ++it) {
    View* sub = it->get();
    Point local = sub->transformToSuperview(false).inverted().apply(point);
    if (View* hit = sub->hitTest(local, event)) return hit;
  }
  return this;
}

bool View::pointInside(Point point, const Event*) const { return bounds_.contains(point); }

// Goes up to window coordinates and down again into `view`, so the two views need no direct
// relation. A null `view` ends the conversion at the window.
Point View::convertPointTo(Point point, const View* view) const {
  Point w = transformToWindow(false).apply(point);
  if (!view) return w;
  return view->transformToWindow(false).inverted().apply(w);
}

Point View::convertPointFrom(Point point, const View* view) const {
  Point w = view ? view->transformToWindow(false).apply(point) : point;
  return transformToWindow(false).inverted().apply(w);
}

Rect View::convertRectTo(const Rect& rect, const View* view) const {
  AffineTransform m = transformToWindow(false);
  // The two transforms are joined before the rectangle is mapped. Mapping it twice would turn a
  // rotated rectangle into a bounding box halfway and enlarge the result.
  if (view) m = m.concat(view->transformToWindow(false).inverted());
  return m.apply(rect);
}

Rect View::convertRectFrom(const Rect& rect, const View* view) const {
  AffineTransform m = view ? view->transformToWindow(false) : AffineTransform{};
  m = m.concat(transformToWindow(false).inverted());
  return m.apply(rect);
}

// --- Gestures ---

void View::addGestureRecognizer(const std::shared_ptr<GestureRecognizer>& recognizer) {
  KIT_ASSERT_MAIN_THREAD();
  if (!recognizer) return;
  // A recogniser belongs to one view at a time. It leaves the old one first, because removal sets
  // its view to null and would undo the setView below.
  if (View* old = recognizer->view(); old && old != this) old->removeGestureRecognizer(recognizer.get());
  if (std::find(recognizers_.begin(), recognizers_.end(), recognizer) != recognizers_.end()) return;
  recognizers_.push_back(recognizer);
  recognizer->setView(this);
}

void View::removeGestureRecognizer(const GestureRecognizer* recognizer) {
  auto it = std::find_if(recognizers_.begin(), recognizers_.end(), [&](auto& r) { return r.get() == recognizer; });
  if (it == recognizers_.end()) return;
  // Erasing may drop the last reference, and the recogniser must still exist for setView.
  auto keep = *it;
  recognizers_.erase(it);
  keep->setView(nullptr);
}

bool View::gestureRecognizerShouldBegin(GestureRecognizer*) { return true; }

// --- Responders ---

Responder* View::nextResponder() const {
  // A view with a controller passes events to that controller; other views pass them straight to
  // the superview.
  if (ViewController* vc = viewController_.get()) return vc;
  return superview_;
}

bool View::becomeFirstResponder() {
  if (!canBecomeFirstResponder()) return false;
  Window* w = window_;
  if (!w) return false;
  if (w->firstResponder() == this) return true;
  // The current responder must agree and really let go. An override can answer true and still hold
  // on, so the window is asked again before this view takes over.
  if (Responder* current = w->firstResponder()) {
    if (!current->canResignFirstResponder() || !current->resignFirstResponder()) return false;
    if (w->firstResponder() == current) return false;
  }
  w->setFirstResponder(this);
  return true;
}

// Answers true even when the view was not first responder, as there is then nothing to give up.
bool View::resignFirstResponder() {
  if (window_ && window_->firstResponder() == this) window_->setFirstResponder(nullptr);
  return true;
}

bool View::isFirstResponder() const { return window_ && window_->firstResponder() == this; }

namespace {
// A counter rather than a flag, so that a forced endEditing nested inside another does not end the
// outer one's state early.
int forcingEndEditing = 0;
}

bool View::isForcingEndEditing() { return forcingEndEditing > 0; }

bool View::endEditing(bool force) {
  if (!window_) return false;
  auto* fr = dynamic_cast<View*>(window_->firstResponder());
  // With no first responder inside this view there is nothing to end, which counts as success;
  // only a missing window or an unforced refusal answers false.
  if (!fr || !fr->isDescendantOf(this)) return true;
  if (!force && !fr->canResignFirstResponder()) return false;
  if (force) ++forcingEndEditing;
  fr->resignFirstResponder();
  if (force) --forcingEndEditing;
  // A forced call clears the responder even if its resignFirstResponder did not. window_ is
  // checked again because resigning may have taken this view out of its window.
  if (force && window_ && window_->firstResponder() == fr) window_->setFirstResponder(nullptr);
  return true;
}

}  // namespace kit
