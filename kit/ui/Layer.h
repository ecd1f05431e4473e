#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "kit/core/Geometry.h"
#include "kit/render/Color.h"
#include "kit/render/Path.h"

namespace kit {

class Image;
class GraphicsContext;
class View;
class LayerAnimation;
class Transition;

// The drawing properties of a view (the platform's view.layer) and free-standing layers that
// a view adds under its subviews (gradients, shapes, images). A view's own layer shares the
// view's geometry; a sublayer has a frame in its view's bounds coordinates.
class Layer : public std::enable_shared_from_this<Layer> {
 public:
  Layer() = default;
  virtual ~Layer();

  // Border and corners.
  double cornerRadius = 0;
  double borderWidth = 0;
  Color borderColor = Color::black();
  bool masksToBounds = false;
  // Shadow: drawn only while shadowOpacity > 0.
  Color shadowColor = Color::black();
  double shadowOpacity = 0;
  Size shadowOffset{0, -3};
  double shadowRadius = 3;
  std::optional<Path> shadowPath;
  // A mask: only where the mask layer has alpha is the view shown.
  std::shared_ptr<Layer> mask;

  // Free-standing layers only (a view's own layer takes these from the view).
  Rect frame;
  std::optional<Color> backgroundColor;
  double opacity = 1;
  bool hidden = false;
  AffineTransform transform;
  std::shared_ptr<const Image> contents;  // drawn to fill the frame
  // Pixels per point of the layer's own drawing. 0 draws `drawContent` straight into the
  // target at the target's resolution, every frame. A positive scale draws it once into a
  // picture of (bounds x contentsScale) pixels that is kept and shown scaled into the bounds
  // until the size or the scale changes or setNeedsDisplay asks for a new drawing; so a layer
  // that draws itself calls setNeedsDisplay whenever what it draws changes.
  double contentsScale = 0;

  // Asks for the content to be drawn again and marks where the layer's view is drawn.
  void setNeedsDisplay();
  bool needsDisplay() const { return needsDisplay_; }
  // What the renderer calls: drawContent, straight or through the kept picture (see
  // contentsScale).
  void displayContent(GraphicsContext& context, const Rect& bounds) const;

  const std::vector<std::shared_ptr<Layer>>& sublayers() const { return sublayers_; }
  void addSublayer(std::shared_ptr<Layer> layer);
  void insertSublayer(std::shared_ptr<Layer> layer, size_t index);
  void removeFromSuperlayer();
  Layer* superlayer() const { return superlayer_; }
  View* view() const { return view_; }  // the view whose layer this is (or that hosts it)

  // Animations on this layer, by key (the platform's addAnimation:forKey:). An empty key adds
  // the animation without one: it replaces nothing, no key names it, and it stays until it
  // completes or all animations are removed.
  void addAnimation(std::shared_ptr<LayerAnimation> animation, const std::string& key);
  void removeAnimation(const std::string& key);
  void removeAllAnimations();
  std::shared_ptr<LayerAnimation> animationForKey(const std::string& key) const;
  std::vector<std::string> animationKeys() const;
  // Every animation on the layer in the order added, keyless ones included.
  std::vector<std::shared_ptr<LayerAnimation>> animations() const;

  // Draws this layer's own content in its bounds (0, 0, frame size); sublayers are drawn by
  // the renderer. Subclasses draw gradients and shapes.
  virtual void drawContent(GraphicsContext& context, const Rect& bounds) const;
  // The layer's outline for masking (rounded rect by default).
  virtual Path shape(const Rect& bounds) const;

  // The picture a running transition fades out at `now` and its opacity then, or null.
  std::pair<std::shared_ptr<const Image>, double> transitionOverlay(double now) const;

  // Current values after running layer animations at clock time `now` on `base`.
  double animatedOpacity(double base, double now) const;
  AffineTransform animatedTransform(const AffineTransform& base, double now) const;
  std::optional<Point> animatedPosition(double now) const;
  bool hasRunningAnimations(double now) const;
  // Whether any layer in the process has an animation in progress.
  static bool anyLayerAnimating();
  // Whether the layer of a view drawn on screen has one (the host looks at the screen at every
  // refresh while there is one).
  static bool anyLayerAnimatingOnScreen();
  // How many layers those look through: each layer given an animation once, those gone or left
  // without any dropped as the next is given one (so not one for every animation ever run).
  static size_t animatedLayerCount();
  // Marks where the views of animating layers were drawn last time and where they are now.
  static void markAnimatingDirty();

 private:
  friend class View;
  std::vector<std::shared_ptr<Layer>> sublayers_;
  Layer* superlayer_ = nullptr;
  View* view_ = nullptr;
  std::vector<std::pair<std::string, std::shared_ptr<LayerAnimation>>> animations_;
  std::optional<Rect> lastExtent_;  // where its view was drawn at the last take while animating
  mutable bool needsDisplay_ = true;
  mutable std::shared_ptr<const Image> backing_;  // the kept drawing (contentsScale > 0)
  mutable Size backingSize_;
  mutable double backingScale_ = 0;
  void setHostView(View* view);  // this layer and its sublayers
  void markEndedAnimationDirty();
  void captureTransitionStart(Transition& transition);
};

// Draws its sublayers `instanceCount` times (the platform's CAReplicatorLayer): copy i is
// drawn through instanceTransform applied i times, so a translation sets the copies out in a
// row, the first where the sublayers are. The layer's own content is drawn once.
class ReplicatorLayer : public Layer {
 public:
  int instanceCount = 1;
  AffineTransform instanceTransform;
  // The transform of copy `index` (identity for the first).
  AffineTransform transformOfInstance(int index) const;
};

// Axial gradient over the layer's bounds (the platform's CAGradientLayer).
class GradientLayer : public Layer {
 public:
  std::vector<Color> colors;
  std::vector<double> locations;  // empty: spread evenly
  Point startPoint{0.5, 0};       // unit coordinates of the bounds
  Point endPoint{0.5, 1};
  void drawContent(GraphicsContext& context, const Rect& bounds) const override;
};

// A filled and/or stroked path (the platform's CAShapeLayer), with stroke start/end.
class ShapeLayer : public Layer {
 public:
  std::optional<Path> path;
  std::optional<Color> fillColor = Color::black();
  std::optional<Color> strokeColor;
  double lineWidth = 1;
  std::vector<double> lineDashPattern;
  double strokeStart = 0;
  double strokeEnd = 1;
  std::string lineCap = "butt";  // "butt", "round", "square"
  void drawContent(GraphicsContext& context, const Rect& bounds) const override;
  Path shape(const Rect& bounds) const override;
};

enum class MediaTiming { Linear, EaseIn, EaseOut, EaseInEaseOut, Default };

// An explicit layer animation on a key path: "opacity", "transform.rotation.z"
// (or "transform.rotation"), "transform.scale", "transform.scale.x/y", "position",
// "position.x/y", "transform.translation.x/y".
class LayerAnimation {
 public:
  virtual ~LayerAnimation() = default;
  std::string keyPath;
  double duration = 0.25;
  double beginTime = 0;      // clock time; 0 = when added
  double repeatCount = 1;    // HUGE_VAL for ever
  bool autoreverses = false;
  bool removedOnCompletion = true;
  bool fillForwards = false;  // keep the last value after the end (with removedOnCompletion off)
  MediaTiming timing = MediaTiming::Linear;
  std::function<void(bool finished)> didStop;

  // The value at `now` (clock time), or nullopt when the animation does not apply (not begun,
  // or over without fill).
  std::optional<double> scalarAt(double now) const;
  std::optional<Point> pointAt(double now) const;
  bool isFinished(double now) const;
  virtual double interpolate(double progress) const = 0;
  virtual Point interpolatePoint(double progress) const { return {interpolate(progress), 0}; }

 protected:
  double progressAt(double now, bool* active) const;
};

class BasicAnimation : public LayerAnimation {
 public:
  static std::shared_ptr<BasicAnimation> make(std::string keyPath, double from, double to, double duration);
  double fromValue = 0, toValue = 0;
  Point fromPoint, toPoint;  // for "position"
  double interpolate(double progress) const override;
  Point interpolatePoint(double progress) const override;
};

class KeyframeAnimation : public LayerAnimation {
 public:
  std::vector<double> values;
  std::vector<Point> points;   // for "position"
  std::vector<double> keyTimes;  // 0..1, one per value; empty spreads evenly
  double interpolate(double progress) const override;
  Point interpolatePoint(double progress) const override;
};

// A transition of a layer's content (the platform's CATransition). Added to a view's own
// layer, a type the renderer knows is drawn as a cross-fade from what the view showed when the
// transition was added to what it shows now; any other type is only kept on the layer for the
// duration. The key path stays empty: a transition changes no animated property.
class Transition : public LayerAnimation {
 public:
  static std::shared_ptr<Transition> make(std::string type, double duration);
  std::string type = "fade";  // "fade", "push", "moveIn", "reveal" or any other name
  std::string subtype;        // "fromTop", "fromLeft", ... (direction of the moving types)
  // Whether the renderer draws `type`.
  bool isDrawn() const;
  // The picture of the view when the transition was added (drawn types only).
  std::shared_ptr<const Image> fromImage;
  double interpolate(double progress) const override { return progress; }
};

}  // namespace kit
