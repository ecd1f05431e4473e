#pragma once

#include <memory>
#include <vector>

#include "kit/core/Geometry.h"
#include "kit/render/Color.h"
#include "kit/render/Path.h"

namespace kit {

class Image;
class TextLayout;
class AttributedString;
struct TextLayoutOptions;

enum class BlendMode { Normal, Multiply, Screen, Overlay, Clear, Copy, SourceIn, SourceAtop, DestinationIn, DestinationOut };
enum class LineCap { Butt, Round, Square };
enum class LineJoin { Miter, Round, Bevel };

struct StrokeStyle {
  double width = 1;
  LineCap cap = LineCap::Butt;
  LineJoin join = LineJoin::Miter;
  std::vector<double> dash;
  double dashPhase = 0;
};

// Drawing in points onto a pixel surface of (size × scale) (Cairo underneath). The origin is
// the top-left corner, y grows downwards. Not thread-safe; one context per thread.
class GraphicsContext {
 public:
  // A transparent (or opaque white) bitmap of `points` at `scale`: the platform's
  // UIGraphicsBeginImageContextWithOptions.
  static std::unique_ptr<GraphicsContext> bitmap(Size points, double scale, bool opaque = false);
  // Draws into an existing ARGB32 pixel buffer (e.g. a window surface) of w × h pixels.
  static std::unique_ptr<GraphicsContext> forPixels(uint8_t* argb, int width, int height, int stride, double scale);
  ~GraphicsContext();

  Size size() const;     // points
  double scale() const;  // pixels per point
  // A copy of the pixels as an image at this scale (UIGraphicsGetImageFromCurrentImageContext).
  std::shared_ptr<Image> makeImage() const;

  void save();
  void restore();
  void translate(double x, double y);
  void scaleBy(double sx, double sy);
  void rotate(double radians);
  void concat(const AffineTransform& t);
  AffineTransform currentTransform() const;  // in points, excluding the pixel scale

  void clipToRect(const Rect& r);
  void clipToPath(const Path& path, bool evenOdd = false);
  Rect clipBounds() const;  // in current user space; empty when everything is clipped

  // Everything drawn until the matching end is composited with `alpha` (group opacity).
  void beginTransparencyLayer(double alpha);
  // The same for content that stays inside `bounds` (current user space): the layer only
  // covers `bounds` rounded out to whole device pixels, so a small faded view under a large
  // clip does not fade a picture of the whole clip. Content outside that box is not drawn.
  void beginTransparencyLayer(double alpha, const Rect& bounds);
  void endTransparencyLayer();
  // Part of the saved state. SourceIn, DestinationIn (and Clear/Copy) affect the whole clip,
  // not only the drawn shape: use them with a clip or a shape that covers the target.
  void setBlendMode(BlendMode mode);

  void clear(const Rect& r);
  void fillRect(const Rect& r, const Color& color);
  void fillPath(const Path& path, const Color& color, bool evenOdd = false);
  void strokeRect(const Rect& r, const Color& color, double width = 1);
  void strokePath(const Path& path, const Color& color, const StrokeStyle& style = {});
  // Fills the path, then strokes its outline on top (the platform's kCGPathFillStroke).
  void fillAndStrokePath(const Path& path, const Color& fill, const Color& stroke,
                         const StrokeStyle& style = {}, bool evenOdd = false);
  // Fills the current clip with a gradient between two points (locations 0..1, one per colour;
  // empty locations spread the colours evenly).
  void drawLinearGradient(const std::vector<Color>& colors, const std::vector<double>& locations, Point start, Point end);
  void drawRadialGradient(const std::vector<Color>& colors, const std::vector<double>& locations, Point center,
                          double radius);
  // A soft shadow of the shape (blurred by `radius` points), drawn under what follows.
  void drawShadow(const Path& shape, const Color& color, Size offset, double radius);
  // Blurs what is drawn already under `rect` (a Gaussian of `radius` points; the rectangle's
  // own pixels only, its edges extended), within the current clip: the frosted backdrop of a
  // translucent bar. Inside an open transparency layer it blurs the layer's pixels. A blur of
  // more than a few pixels is worked out at a fraction of the resolution and drawn back with
  // bilinear filtering, which looks the same and costs a small part of a full-size blur.
  void blurBackdrop(const Rect& rect, double radius);

  // Draws the image into `dest`: stretched, or in nine parts when it has cap insets;
  // template images are painted in `tint`. `alpha` multiplies the image's own.
  void drawImage(const Image& image, const Rect& dest, double alpha = 1, const Color* tint = nullptr);
  void drawText(const TextLayout& layout, Point origin);
  // Lays out and draws in one step, top-left at rect's origin and wrapped at its width.
  void drawText(const AttributedString& text, const Rect& rect, const TextLayoutOptions& options);

  // The cairo_t* (for the renderer and the GL compositor only).
  void* native() const;

  struct Impl;

 private:
  explicit GraphicsContext(std::unique_ptr<Impl> impl);
  void beginLayer(double alpha, const Rect* bounds);
  std::unique_ptr<Impl> impl_;
};

}  // namespace kit
