#pragma once

#include <any>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kit/core/Geometry.h"
#include "kit/render/Color.h"
#include "kit/ui/AssociatedObjects.h"
#include "kit/ui/Layer.h"
#include "kit/ui/Responder.h"
#include "kit/ui/layout/LayoutAnchor.h"

namespace kit {

class ExternalContent;
class GraphicsContext;
class GestureRecognizer;
class LayoutConstraint;
class Window;
class ViewController;
namespace layout {
class Engine;
}

enum class LayoutConstraintAxis { Horizontal = 0, Vertical = 1 };

// Constraint priorities with the platform's names.
namespace LayoutPriority {
constexpr float Required = 1000;
constexpr float DefaultHigh = 750;
constexpr float DefaultLow = 250;
constexpr float FittingSizeLevel = 50;
}  // namespace LayoutPriority

enum class ContentMode {
  ScaleToFill, ScaleAspectFit, ScaleAspectFill, Redraw,
  Center, Top, Bottom, Left, Right, TopLeft, TopRight, BottomLeft, BottomRight
};

namespace Autoresizing {
enum : unsigned {
  None = 0,
  FlexibleLeftMargin = 1 << 0,
  FlexibleWidth = 1 << 1,
  FlexibleRightMargin = 1 << 2,
  FlexibleTopMargin = 1 << 3,
  FlexibleHeight = 1 << 4,
  FlexibleBottomMargin = 1 << 5,
};
}

// Animation options, with the platform's bit values (screens pass keyboard curve numbers
// through unchanged).
namespace AnimationOption {
enum : unsigned {
  LayoutSubviews = 1 << 0,
  AllowUserInteraction = 1 << 1,
  BeginFromCurrentState = 1 << 2,
  Repeat = 1 << 3,
  Autoreverse = 1 << 4,
  CurveEaseInOut = 0 << 16,
  CurveEaseIn = 1 << 16,
  CurveEaseOut = 2 << 16,
  CurveLinear = 3 << 16,
};
}

// A rectangle on screen that draws itself and its subviews and receives touches (the
// platform's UIView). Views own their subviews; the superview is known by a plain pointer that
// the superview clears when it lets the view go or dies. Main thread only.
class View : public Responder, public std::enable_shared_from_this<View> {
 public:
  View();
  explicit View(const Rect& frame);
  ~View() override;
  View(const View&) = delete;
  View& operator=(const View&) = delete;

  template <class T = View>
  std::shared_ptr<T> shared() { return std::static_pointer_cast<T>(shared_from_this()); }

  // --- Geometry (model values; animations change what is drawn, not these) ---
  // The frame is where the bounds sit in the superview: the anchor point of the bounds at the
  // position (center()), then the transform about that point.
  Rect frame() const;
  virtual void setFrame(const Rect& frame);
  Rect bounds() const { return bounds_; }
  virtual void setBounds(const Rect& bounds);
  // Where the anchor point sits in the superview (the platform's layer.position); with the
  // default anchor point, the middle of the frame.
  Point center() const { return center_; }
  virtual void setCenter(Point center);
  Point position() const { return center_; }
  void setPosition(Point position) { setCenter(position); }
  // The point of the bounds, in unit coordinates ((0, 0) top left, (1, 1) bottom right), that
  // sits at the position and about which the transform scales and rotates (the platform's
  // layer.anchorPoint; (0.5, 0.5) by default). Setting it keeps the position, so the frame
  // moves unless the caller moves the position by (new - old) × the bounds' size.
  Point anchorPoint() const { return anchorPoint_; }
  void setAnchorPoint(Point anchorPoint);
  const AffineTransform& transform() const { return transform_; }
  void setTransform(const AffineTransform& transform);

  // --- Appearance ---
  double alpha() const { return alpha_; }
  void setAlpha(double alpha);
  bool isHidden() const { return hidden_; }
  virtual void setHidden(bool hidden);
  const std::optional<Color>& backgroundColor() const { return backgroundColor_; }
  virtual void setBackgroundColor(std::optional<Color> color);
  // Inherited from the superview when not set here.
  Color tintColor() const;
  void setTintColor(std::optional<Color> color);
  virtual void tintColorDidChange() {}
  bool isOpaque() const { return opaque_; }
  void setOpaque(bool opaque) { opaque_ = opaque; }
  bool clipsToBounds() const { return layer_->masksToBounds; }
  void setClipsToBounds(bool clips);
  ContentMode contentMode() const { return contentMode_; }
  void setContentMode(ContentMode mode);
  Layer& layer() { return *layer_; }
  const Layer& layer() const { return *layer_; }
  int tag() const { return tag_; }
  void setTag(int tag) { tag_ = tag; }
  // Depth-first search of this view and its subviews.
  View* viewWithTag(int tag);

  // --- Interaction ---
  bool isUserInteractionEnabled() const { return userInteractionEnabled_; }
  void setUserInteractionEnabled(bool enabled) { userInteractionEnabled_ = enabled; }
  bool isMultipleTouchEnabled() const { return multipleTouchEnabled_; }
  void setMultipleTouchEnabled(bool enabled) { multipleTouchEnabled_ = enabled; }
  bool isExclusiveTouch() const { return exclusiveTouch_; }
  void setExclusiveTouch(bool exclusive) { exclusiveTouch_ = exclusive; }

  // --- Hierarchy ---
  View* superview() const { return superview_; }
  const std::vector<std::shared_ptr<View>>& subviews() const { return subviews_; }
  Window* window() const;
  void addSubview(const std::shared_ptr<View>& view);
  void insertSubview(const std::shared_ptr<View>& view, size_t index);
  void insertSubviewAbove(const std::shared_ptr<View>& view, const View* sibling);
  void insertSubviewBelow(const std::shared_ptr<View>& view, const View* sibling);
  void removeFromSuperview();
  void bringSubviewToFront(const View* view);
  void sendSubviewToBack(const View* view);
  void exchangeSubviews(size_t index1, size_t index2);
  bool isDescendantOf(const View* view) const;  // true for the view itself
  // The controller whose root view this is (set by the controller).
  ViewController* viewController() const { return viewController_.get(); }

  virtual void willMoveToSuperview(View*) {}
  virtual void didMoveToSuperview() {}
  virtual void willMoveToWindow(Window*) {}
  virtual void didMoveToWindow() {}
  virtual void didAddSubview(View*) {}
  virtual void willRemoveSubview(View*) {}
  // Called on the superview when this view is shown or hidden (stack views close the gap).
  virtual void subviewHiddenDidChange(View*) {}

  // --- Layout ---
  // Both are virtual, as on the platform: the kit's own calls (a new frame, a subview added,
  // a constraint changed) reach an override of setNeedsLayout. The layout pass walks the tree
  // without calling layoutIfNeeded on each view, so an override of it runs only when it is
  // called on that view (through any reference).
  virtual void setNeedsLayout();
  bool needsLayout() const { return needsLayout_; }
  // Lays out this view (when it needs it) and then its subtree.
  virtual void layoutIfNeeded();
  // The base lays out constraint-placed subviews; subclasses call it first, then place theirs.
  virtual void layoutSubviews();
  virtual Size sizeThatFits(Size size) const;
  void sizeToFit();
  // The natural size for constraint layout; -1 in a dimension means none.
  virtual Size intrinsicContentSize() const { return {-1, -1}; }
  // Views whose natural height follows the width they get (wrapping text) answer true and
  // measure in intrinsicContentSizeForWidth: the width they answer is their own (never the
  // width they are asked at, or a view would keep the width of its previous content), the
  // height is the one at `width`; the engine asks again at the width it solved.
  virtual bool intrinsicHeightDependsOnWidth() const { return false; }
  virtual Size intrinsicContentSizeForWidth(double width) const {
    (void)width;
    return intrinsicContentSize();
  }
  // Tells constraint layout that intrinsicContentSize() has a new answer (new text, font,
  // image) and lays out again.
  void invalidateIntrinsicContentSize();
  // How strongly the view keeps from growing (hugging, default 250) and from shrinking
  // (compression resistance, default 750) past its intrinsic size, per axis.
  float contentHuggingPriority(LayoutConstraintAxis axis) const { return hugging_[int(axis)]; }
  void setContentHuggingPriority(float priority, LayoutConstraintAxis axis);
  float contentCompressionResistancePriority(LayoutConstraintAxis axis) const {
    return compression_[int(axis)];
  }
  void setContentCompressionResistancePriority(float priority, LayoutConstraintAxis axis);
  // Insets for the margin attributes and the margins guide; 8 on every side by default.
  EdgeInsets layoutMargins() const { return layoutMargins_; }
  void setLayoutMargins(const EdgeInsets& margins);
  LayoutGuide layoutMarginsGuide() { return LayoutGuide(this); }
  // The size this view's constraints give it around `target`: each dimension is held at the
  // target with its priority (1000 fixes it; FittingSizeLevel lets the content decide, as small
  // as it can be). The short form lets both follow the content.
  Size systemLayoutSizeFittingSize(Size target, float horizontalPriority, float verticalPriority);
  Size systemLayoutSizeFittingSize(Size target) {
    return systemLayoutSizeFittingSize(target, LayoutPriority::FittingSizeLevel,
                                       LayoutPriority::FittingSizeLevel);
  }
  unsigned autoresizingMask() const { return autoresizingMask_; }
  void setAutoresizingMask(unsigned mask) { autoresizingMask_ = mask; }
  bool autoresizesSubviews() const { return autoresizesSubviews_; }
  void setAutoresizesSubviews(bool v) { autoresizesSubviews_ = v; }

  // --- Constraints (a subset of the platform's auto layout) ---
  bool translatesAutoresizingMaskIntoConstraints() const { return translatesMask_; }
  void setTranslatesAutoresizingMaskIntoConstraints(bool v);
  void addConstraint(const std::shared_ptr<LayoutConstraint>& constraint);
  void addConstraints(const std::vector<std::shared_ptr<LayoutConstraint>>& constraints);
  void removeConstraint(const LayoutConstraint* constraint);
  void removeConstraints();
  const std::vector<std::shared_ptr<LayoutConstraint>>& constraints() const { return constraints_; }
  LayoutXAxisAnchor leadingAnchor() { return {this, LayoutAttribute::Leading}; }
  LayoutXAxisAnchor trailingAnchor() { return {this, LayoutAttribute::Trailing}; }
  LayoutXAxisAnchor leftAnchor() { return {this, LayoutAttribute::Left}; }
  LayoutXAxisAnchor rightAnchor() { return {this, LayoutAttribute::Right}; }
  LayoutXAxisAnchor centerXAnchor() { return {this, LayoutAttribute::CenterX}; }
  LayoutYAxisAnchor topAnchor() { return {this, LayoutAttribute::Top}; }
  LayoutYAxisAnchor bottomAnchor() { return {this, LayoutAttribute::Bottom}; }
  LayoutYAxisAnchor centerYAnchor() { return {this, LayoutAttribute::CenterY}; }
  LayoutDimension widthAnchor() { return {this, LayoutAttribute::Width}; }
  LayoutDimension heightAnchor() { return {this, LayoutAttribute::Height}; }

  // --- Drawing ---
  void setNeedsDisplay();
  // Draws the view's own content in bounds coordinates, after its background and before its
  // sublayers and subviews. The base draws nothing.
  virtual void draw(GraphicsContext& context, const Rect& rect);
  // The part of the view's own coordinates that draw() may paint with these bounds: the bounds
  // by default. A view whose content can spill out (a label's centred text in a frame shorter
  // than its lines) answers more, so that what it left on screen is drawn again when it changes.
  virtual Rect drawingExtent(const Rect& bounds) const { return bounds; }
  // Draws this view and its subtree with the origin at this view's bounds origin.
  void drawHierarchy(GraphicsContext& context);
  // Where this view and its subtree may draw on screen now (what is on screen, animations
  // included), in screen points rounded out to whole points with a point of margin for
  // antialiased edges, which stops at the bounds of a superview that clips (nothing is drawn
  // past them); empty outside a window, under a hidden superview or where clipping superviews
  // leave nothing of it.
  Rect screenExtent() const;
  // Whether anything of the view can be on screen: in a window, not hidden itself, and with some
  // of its screenExtent() left.
  bool isOnScreen() const { return !hidden_ && !screenExtent().isEmpty(); }
  // A rectangle of the view's own coordinates where it is on screen now, rounded out to whole
  // points without margin and clipped as its superviews clip; empty outside a window.
  Rect screenRectOf(const Rect& local) const;
  // Marks screenExtent() for drawing again (what a move, a change of visibility or of the
  // subviews does before and after the change).
  void markExtentDirty();

  // --- Host compositing ---
  // Pixels the host may place on screen itself instead of drawing them (GL views); null for
  // views drawn only by draw().
  virtual ExternalContent* externalContent() { return nullptr; }
  // While set, drawing the tree leaves `view`'s background and content transparent (cleared):
  // the host puts its external content under the drawing. Null: every view draws itself.
  static void setExternallyComposited(const View* view);

  // --- Hit testing and coordinates ---
  // A wheel over this view, in notches as the host reads them (y > 0: away from the user),
  // `point` in bounds coordinates; true when the view used it. Views that scroll their own
  // content without a scroll view (a web page) take it; the base takes none.
  virtual bool wheel(Point /*point*/, double /*notchesX*/, double /*notchesY*/) { return false; }
  virtual View* hitTest(Point point, const Event* event);
  virtual bool pointInside(Point point, const Event* event) const;
  // `view` null means the window's (screen) coordinates.
  Point convertPointTo(Point point, const View* view) const;
  Point convertPointFrom(Point point, const View* view) const;
  Rect convertRectTo(const Rect& rect, const View* view) const;
  Rect convertRectFrom(const Rect& rect, const View* view) const;

  // --- Gestures ---
  void addGestureRecognizer(const std::shared_ptr<GestureRecognizer>& recognizer);
  void removeGestureRecognizer(const GestureRecognizer* recognizer);
  const std::vector<std::shared_ptr<GestureRecognizer>>& gestureRecognizers() const { return recognizers_; }
  // Asked before a recogniser of an ancestor begins with a touch on this view (the platform's
  // gestureRecognizerShouldBegin: on the view); controls refuse single taps of ancestors.
  virtual bool gestureRecognizerShouldBegin(GestureRecognizer* recognizer);

  // --- Extension points ---
  // Process-wide defaults for a class of views (the platform's appearance proxies): `apply`
  // runs once on every view of type T when it first enters a window, before it is laid out.
  template <class T>
  static int addAppearance(std::function<void(T&)> apply) {
    return addAppearanceHook([apply](View& v) {
      if (auto* t = dynamic_cast<T*>(&v)) apply(*t);
    });
  }
  static int addAppearanceHook(std::function<void(View&)> hook);
  static void removeAppearanceHook(int id);
  // Values that extensions attach to a view (the platform's associated objects); null when
  // nothing is stored under `key`.
  std::any* associatedObject(const void* key);
  void setAssociatedObject(const void* key, std::any value);

  // --- Accessibility (also how tests find a view by what it shows) ---
  // An explicit label, or what the view shows (labels and buttons answer their text).
  virtual std::string accessibilityLabel() const { return accessibilityLabel_; }
  void setAccessibilityLabel(const std::string& label) { accessibilityLabel_ = label; }

  // --- Editing and responders ---
  Responder* nextResponder() const override;
  bool becomeFirstResponder() override;
  bool resignFirstResponder() override;
  bool isFirstResponder() const override;
  // Resigns the first responder if it is this view or one of its subviews.
  bool endEditing(bool force);
  // True while endEditing(true) resigns: text inputs then end without asking their delegate.
  static bool isForcingEndEditing();

  // --- Animation ---
  static void animate(double duration, std::function<void()> animations,
                      std::function<void(bool)> completion = nullptr);
  static void animate(double duration, double delay, unsigned options, std::function<void()> animations,
                      std::function<void(bool)> completion = nullptr);
  static void animateWithSpring(double duration, double delay, double dampingRatio, double initialVelocity,
                                unsigned options, std::function<void()> animations,
                                std::function<void(bool)> completion = nullptr);
  static void performWithoutAnimation(const std::function<void()>& changes);
  static bool areAnimationsEnabled();
  static void setAnimationsEnabled(bool enabled);
  // What is on screen now (model values when nothing animates).
  Point presentationCenter() const;
  Rect presentationBounds() const;
  AffineTransform presentationTransform() const;
  double presentationAlpha() const;
  std::optional<Color> presentationBackgroundColor() const;
  bool isAnimating() const;

 protected:
  // For subclasses that size themselves: called when the bounds size changed.
  virtual void boundsSizeDidChange(Size /*old*/) {}

 private:
  friend class ViewController;
  friend class Window;
  // The animation engine keeps its state on the view; the constraint engine and the layout
  // pass reach the view's constraint system. Screens use neither.
  friend struct Animator;
  friend class layout::Engine;
  friend void solveConstraints(View& view);
  struct AnimationState;
  struct AnimationStateDeleter {
    void operator()(AnimationState* state) const;
  };
  AnimationState* animationState() const { return anim_.get(); }
  AnimationState& ensureAnimationState();
  // The constraint system this view is the root of (made on first use).
  layout::Engine& layoutEngine();
  // A system that takes this view's frame as an input: laid out again when the frame moves.
  void setLayoutInputOf(View* root) { layoutInputOf_.reset(root); }
  // Drops the constraints that tie this view's subtree to the rest of the tree, from the
  // ancestors and from the subtree (before the view leaves its superview).
  void detachConstraints();
  // Drops the constraints held here that name a view that has died.
  void dropDeadConstraints();
  // layoutIfNeeded without the virtual call: what the layout pass walks the tree with.
  void layoutSubtreeIfNeeded();
  void setSuperview(View* superview);
  void propagateWindow(Window* window);
  void autoresizeSubviews(Size oldSize);
  AffineTransform transformToSuperview(bool presentation) const;
  AffineTransform transformToWindow(bool presentation) const;
  // The transform the tree walk draws with at clock time `now` (layer animations included).
  AffineTransform drawTransformToSuperview(double now) const;
  // Where the view (and, with `subviews`, its subtree) may draw, in its bounds coordinates.
  Rect localExtent(double now, bool subviews) const;
  // `local` on screen at `now`, rounded out to whole points (with a point of margin for
  // antialiased edges when asked) and clipped as the superviews clip.
  Rect toScreen(Rect local, double now, bool margin) const;
  void renderTree(GraphicsContext& context, bool root);
  void frameInputChanged();

  Point center_;
  Point anchorPoint_{0.5, 0.5};
  Rect bounds_;
  AffineTransform transform_;
  double alpha_ = 1;
  bool hidden_ = false;
  bool opaque_ = true;
  std::optional<Color> backgroundColor_;
  std::optional<Color> tintColor_;
  ContentMode contentMode_ = ContentMode::ScaleToFill;
  int tag_ = 0;
  bool userInteractionEnabled_ = true;
  bool multipleTouchEnabled_ = false;
  bool exclusiveTouch_ = false;
  bool needsLayout_ = true;
  bool autoresizesSubviews_ = true;
  bool translatesMask_ = true;
  unsigned autoresizingMask_ = Autoresizing::None;
  View* superview_ = nullptr;
  Window* window_ = nullptr;
  Weak<ViewController> viewController_;
  std::vector<std::shared_ptr<View>> subviews_;
  std::vector<std::shared_ptr<GestureRecognizer>> recognizers_;
  std::vector<std::shared_ptr<LayoutConstraint>> constraints_;
  float hugging_[2] = {LayoutPriority::DefaultLow, LayoutPriority::DefaultLow};
  float compression_[2] = {LayoutPriority::DefaultHigh, LayoutPriority::DefaultHigh};
  EdgeInsets layoutMargins_{8, 8, 8, 8};
  std::shared_ptr<layout::Engine> layoutEngine_;
  Weak<View> layoutInputOf_;
  std::shared_ptr<Layer> layer_;
  std::string accessibilityLabel_;
  AssociatedObjects associated_;
  bool appearanceApplied_ = false;
  std::unique_ptr<AnimationState, AnimationStateDeleter> anim_;
};

// Creates a view of type T with the given constructor arguments (a shared_ptr, as views are).
template <class T, class... Args>
std::shared_ptr<T> make(Args&&... args) {
  return std::make_shared<T>(std::forward<Args>(args)...);
}

}  // namespace kit
