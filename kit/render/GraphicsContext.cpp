#include "kit/render/GraphicsContext.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <mutex>

#include "kit/render/Image.h"
#include "kit/render/RenderInternal.h"
#include "kit/render/Text.h"

namespace kit {

namespace render_detail {

namespace {

struct Part {
  int sx, sy, sw, sh;  // source rectangle in pixels
  Rect dest;           // destination in user space
  bool tileX, tileY;   // repeat at the image's scale on that axis, else stretch
};

// Downscaled renditions of a whole image, kept with its surface (freed with it). Drawing a
// picture smaller than its pixels filters every source pixel, which is what a scrolling list of
// posters would pay on every frame; the filtered copy at the destination's device size is made
// once and then drawn almost 1:1. A few sizes are kept per image (the same poster often shows
// in a large and a small tile).
struct Renditions {
  struct Entry {
    int width = 0, height = 0;
    cairo_surface_t* surface = nullptr;
    uint64_t used = 0;
  };
  std::array<Entry, 4> entries;
  ~Renditions() {
    for (Entry& e : entries)
      if (e.surface) cairo_surface_destroy(e.surface);
  }
};
const cairo_user_data_key_t kRenditionsKey{};
// Images may be drawn from more than one thread (views on the main thread, effects on workers).
std::mutex renditionsMutex;
uint64_t renditionsClock = 0;

// A new width × height surface with `source` drawn scaled by (sx, sy) through `filter`; null on
// failure.
cairo_surface_t* filteredCopy(cairo_surface_t* source, double sx, double sy, int width, int height,
                              cairo_filter_t filter) {
  cairo_surface_t* out = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
  if (cairo_surface_status(out) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(out);
    return nullptr;
  }
  cairo_t* c = cairo_create(out);
  cairo_scale(c, sx, sy);
  cairo_set_source_surface(c, source, 0, 0);
  cairo_pattern_set_extend(cairo_get_source(c), CAIRO_EXTEND_PAD);
  cairo_pattern_set_filter(cairo_get_source(c), filter);
  cairo_set_operator(c, CAIRO_OPERATOR_SOURCE);
  cairo_paint(c);
  cairo_destroy(c);
  cairo_surface_flush(out);
  return out;
}

// A reference to `surface` filtered down to width x height pixels, or null when it cannot be
// made.
cairo_surface_t* scaledRendition(cairo_surface_t* surface, int pixelWidth, int pixelHeight,
                                 int width, int height) {
  std::lock_guard lock(renditionsMutex);
  auto* renditions =
      static_cast<Renditions*>(cairo_surface_get_user_data(surface, &kRenditionsKey));
  if (!renditions) {
    renditions = new Renditions();
    if (cairo_surface_set_user_data(surface, &kRenditionsKey, renditions, [](void* data) {
          delete static_cast<Renditions*>(data);
        }) != CAIRO_STATUS_SUCCESS) {
      delete renditions;
      return nullptr;
    }
  }
  Renditions::Entry* slot = &renditions->entries[0];
  for (Renditions::Entry& e : renditions->entries) {
    if (e.surface && e.width == width && e.height == height) {
      e.used = ++renditionsClock;
      return cairo_surface_reference(e.surface);
    }
    if (e.used < slot->used) slot = &e;
  }
  // Halve with a 2 × 2 box while the size is still to be halved at least once more (cheap, and
  // every source pixel counts), then filter the rest of the way: a large reduction filtered in
  // one step costs several times more (a poster's first frame on screen pays for it).
  cairo_surface_t* source = cairo_surface_reference(surface);
  int sw = pixelWidth, sh = pixelHeight;
  while (source && sw >= 2 * width && sh >= 2 * height && sw >= 4 && sh >= 4) {
    const int hw = (sw + 1) / 2, hh = (sh + 1) / 2;
    cairo_surface_t* half = filteredCopy(source, 0.5, 0.5, hw, hh, CAIRO_FILTER_BILINEAR);
    cairo_surface_destroy(source);
    source = half;
    sw = hw, sh = hh;
  }
  if (!source) return nullptr;
  // Less than halving left: a bilinear tent reaches every source pixel, at a fraction of the
  // cost of the general filter.
  const bool small = sw < 2 * width && sh < 2 * height;
  cairo_surface_t* scaled =
      filteredCopy(source, double(width) / sw, double(height) / sh, width, height,
                   small ? CAIRO_FILTER_BILINEAR : CAIRO_FILTER_GOOD);
  cairo_surface_destroy(source);
  if (!scaled) return nullptr;
  if (slot->surface) cairo_surface_destroy(slot->surface);
  *slot = {width, height, scaled, ++renditionsClock};
  return cairo_surface_reference(scaled);
}

// The device size of `dest` when the whole image is drawn smaller than its pixels under a
// transform without rotation; {0, 0} otherwise.
std::pair<int, int> downscaledDeviceSize(cairo_t* cr, const Rect& dest, int pixelWidth,
                                         int pixelHeight) {
  cairo_matrix_t ctm;
  cairo_get_matrix(cr, &ctm);
  if (ctm.xy != 0 || ctm.yx != 0 || ctm.xx <= 0 || ctm.yy <= 0) return {0, 0};
  // The target's device scale (the screen's scale) is not part of the transform.
  double sx = 1, sy = 1;
  cairo_surface_get_device_scale(cairo_get_group_target(cr), &sx, &sy);
  int w = int(std::lround(dest.width() * ctm.xx * sx)),
      h = int(std::lround(dest.height() * ctm.yy * sy));
  // Only a clear reduction pays for a copy; tiny destinations are cheap anyway.
  if (w <= 0 || h <= 0 || w * 5 > pixelWidth * 4 || h * 5 > pixelHeight * 4) return {0, 0};
  return {w, h};
}

// `dest` moved onto whole device pixels when a whole image is drawn there at exactly its pixel
// size without rotation; `dest` unchanged otherwise. At a fractional position every device pixel
// would blend two source pixels: a half-pixel blur, and a filtered pass over the whole picture on
// every frame while it moves (a full-screen photo being paged). On whole pixels Cairo copies.
Rect onDevicePixels(cairo_t* cr, const Rect& dest, int pixelWidth, int pixelHeight) {
  cairo_matrix_t ctm;
  cairo_get_matrix(cr, &ctm);
  if (ctm.xy != 0 || ctm.yx != 0 || ctm.xx <= 0 || ctm.yy <= 0) return dest;
  cairo_surface_t* target = cairo_get_group_target(cr);
  double sx = 1, sy = 1, ox = 0, oy = 0;
  cairo_surface_get_device_scale(target, &sx, &sy);
  cairo_surface_get_device_offset(target, &ox, &oy);
  const double kx = ctm.xx * sx, ky = ctm.yy * sy;
  constexpr double kTolerance = 1e-3;  // of a pixel, over the whole width or height
  if (std::abs(dest.width() * kx - pixelWidth) > kTolerance ||
      std::abs(dest.height() * ky - pixelHeight) > kTolerance)
    return dest;
  const double x = (ctm.x0 + ctm.xx * dest.x()) * sx + ox;
  const double y = (ctm.y0 + ctm.yy * dest.y()) * sy + oy;
  return {dest.x() + (std::round(x) - x) / kx, dest.y() + (std::round(y) - y) / ky,
          dest.width(), dest.height()};
}

void paintPart(cairo_t* cr, cairo_surface_t* surface, int pixelWidth, int pixelHeight,
               const Part& given, double scale, double alpha, const Color* tint) {
  if (given.sw <= 0 || given.sh <= 0 || given.dest.width() <= 0 || given.dest.height() <= 0)
    return;
  Part part = given;
  if (part.sx == 0 && part.sy == 0 && part.sw == pixelWidth && part.sh == pixelHeight &&
      !part.tileX && !part.tileY)
    part.dest = onDevicePixels(cr, part.dest, pixelWidth, pixelHeight);
  if (part.sx == 0 && part.sy == 0 && part.sw == pixelWidth && part.sh == pixelHeight &&
      !part.tileX && !part.tileY && cairo_surface_get_type(surface) == CAIRO_SURFACE_TYPE_IMAGE) {
    auto [w, h] = downscaledDeviceSize(cr, part.dest, pixelWidth, pixelHeight);
    if (w > 0) {
      if (cairo_surface_t* scaled = scaledRendition(surface, pixelWidth, pixelHeight, w, h)) {
        paintPart(cr, scaled, w, h, {0, 0, w, h, part.dest, false, false}, scale, alpha, tint);
        cairo_surface_destroy(scaled);
        return;
      }
    }
  }
  const bool whole =
      part.sx == 0 && part.sy == 0 && part.sw == pixelWidth && part.sh == pixelHeight;
  cairo_surface_t* source =
      whole ? cairo_surface_reference(surface)
            : cairo_surface_create_for_rectangle(surface, part.sx, part.sy, part.sw, part.sh);
  cairo_pattern_t* pattern = cairo_pattern_create_for_surface(source);
  const bool tile = part.tileX || part.tileY;
  cairo_pattern_set_extend(pattern, tile ? CAIRO_EXTEND_REPEAT : CAIRO_EXTEND_PAD);
  cairo_pattern_set_filter(pattern, CAIRO_FILTER_GOOD);
  cairo_matrix_t m;
  cairo_matrix_init_scale(&m, part.tileX ? scale : part.sw / part.dest.width(),
                          part.tileY ? scale : part.sh / part.dest.height());
  cairo_matrix_translate(&m, -part.dest.x(), -part.dest.y());
  cairo_pattern_set_matrix(pattern, &m);

  cairo_save(cr);
  cairo_new_path(cr);
  cairo_rectangle(cr, part.dest.x(), part.dest.y(), part.dest.width(), part.dest.height());
  cairo_clip(cr);
  if (tint) {
    cairo_set_source_rgba(cr, tint->r, tint->g, tint->b, tint->a * alpha);
    cairo_mask(cr, pattern);
  } else {
    cairo_set_source(cr, pattern);
    if (alpha >= 1)
      cairo_paint(cr);
    else
      cairo_paint_with_alpha(cr, alpha);
  }
  cairo_restore(cr);
  cairo_pattern_destroy(pattern);
  cairo_surface_destroy(source);
}

}  // namespace

void paintImage(cairo_t* cr, const Image& image, const Rect& destination, double alpha,
                const Color* tint) {
  if (!image.surface() || alpha <= 0) return;
  Rect dest = destination.standardized();
  if (dest.isEmpty()) return;
  cairo_surface_t* surface = image.surface()->surface;
  const int pw = image.pixelWidth(), ph = image.pixelHeight();
  const double scale = image.scale();
  const Color* t =
      (tint && image.renderingMode() == ImageRenderingMode::AlwaysTemplate) ? tint : nullptr;
  const EdgeInsets& caps = image.capInsets();
  if (caps.isZero()) {
    paintPart(cr, surface, pw, ph, {0, 0, pw, ph, dest, false, false}, scale, alpha, t);
    return;
  }

  // Nine parts: corners keep their size (shrunk in proportion when the destination is
  // smaller than the caps), edges and middle stretch or tile.
  auto px = [&](double points, int limit) {
    return std::clamp(static_cast<int>(std::lround(points * scale)), 0, limit);
  };
  int l = px(caps.left, pw), r = px(caps.right, pw - l), top = px(caps.top, ph),
      b = px(caps.bottom, ph - top);
  double dl = caps.left, dr = caps.right, dt = caps.top, db = caps.bottom;
  if (dl + dr > dest.width()) {
    double f = dest.width() / (dl + dr);
    dl *= f, dr *= f;
  }
  if (dt + db > dest.height()) {
    double f = dest.height() / (dt + db);
    dt *= f, db *= f;
  }
  const int sxs[4] = {0, l, pw - r, pw}, sys[4] = {0, top, ph - b, ph};
  const double dxs[4] = {dest.minX(), dest.minX() + dl, dest.maxX() - dr, dest.maxX()};
  const double dys[4] = {dest.minY(), dest.minY() + dt, dest.maxY() - db, dest.maxY()};
  const bool tile = image.resizingMode() == ImageResizingMode::Tile;

  // Parts meet on whole device pixels so that no seam shows between them.
  cairo_save(cr);
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
  for (int j = 0; j < 3; ++j) {
    for (int i = 0; i < 3; ++i) {
      Part part{sxs[i],
                sys[j],
                sxs[i + 1] - sxs[i],
                sys[j + 1] - sys[j],
                Rect{dxs[i], dys[j], dxs[i + 1] - dxs[i], dys[j + 1] - dys[j]},
                tile && i == 1,
                tile && j == 1};
      paintPart(cr, surface, pw, ph, part, scale, alpha, t);
    }
  }
  cairo_restore(cr);
}

void setSourceColor(cairo_t* cr, const Color& color) {
  if (color.pattern && color.pattern->surface()) {
    cairo_pattern_t* p = cairo_pattern_create_for_surface(color.pattern->surface()->surface);
    cairo_pattern_set_extend(p, CAIRO_EXTEND_REPEAT);
    cairo_pattern_set_filter(p, CAIRO_FILTER_GOOD);
    cairo_matrix_t m;
    cairo_matrix_init_scale(&m, color.pattern->scale(), color.pattern->scale());
    cairo_pattern_set_matrix(p, &m);
    cairo_set_source(cr, p);
    cairo_pattern_destroy(p);
  } else {
    cairo_set_source_rgba(cr, color.r, color.g, color.b, color.a);
  }
}

void appendPath(cairo_t* cr, const Path& path) {
  if (path.hasArcs()) return appendPath(cr, path.withoutArcs());
  for (const auto& e : path.elements()) {
    switch (e.op) {
      case Path::Op::Move:
        cairo_move_to(cr, e.p[0].x, e.p[0].y);
        break;
      case Path::Op::Line:
        cairo_line_to(cr, e.p[0].x, e.p[0].y);
        break;
      case Path::Op::Quad: {
        double x0 = e.p[0].x, y0 = e.p[0].y;
        if (cairo_has_current_point(cr)) cairo_get_current_point(cr, &x0, &y0);
        Point c = e.p[0], end = e.p[1];
        cairo_curve_to(cr, x0 + 2.0 / 3 * (c.x - x0), y0 + 2.0 / 3 * (c.y - y0),
                       end.x + 2.0 / 3 * (c.x - end.x), end.y + 2.0 / 3 * (c.y - end.y), end.x,
                       end.y);
        break;
      }
      case Path::Op::Cubic:
        cairo_curve_to(cr, e.p[0].x, e.p[0].y, e.p[1].x, e.p[1].y, e.p[2].x, e.p[2].y);
        break;
      case Path::Op::Close:
        cairo_close_path(cr);
        break;
      case Path::Op::ArcTo:  // written out above
        break;
    }
  }
}

cairo_operator_t cairoOperator(BlendMode mode) {
  switch (mode) {
    case BlendMode::Normal:
      return CAIRO_OPERATOR_OVER;
    case BlendMode::Multiply:
      return CAIRO_OPERATOR_MULTIPLY;
    case BlendMode::Screen:
      return CAIRO_OPERATOR_SCREEN;
    case BlendMode::Overlay:
      return CAIRO_OPERATOR_OVERLAY;
    case BlendMode::Clear:
      return CAIRO_OPERATOR_CLEAR;
    case BlendMode::Copy:
      return CAIRO_OPERATOR_SOURCE;
    case BlendMode::SourceIn:
      return CAIRO_OPERATOR_IN;
    case BlendMode::SourceAtop:
      return CAIRO_OPERATOR_ATOP;
    case BlendMode::DestinationIn:
      return CAIRO_OPERATOR_DEST_IN;
    case BlendMode::DestinationOut:
      return CAIRO_OPERATOR_DEST_OUT;
  }
  return CAIRO_OPERATOR_OVER;
}

}  // namespace render_detail

using namespace render_detail;

namespace {

// Fills Cairo's current path with a colour; a pattern colour's alpha fades the whole pattern.
void fillCurrentPath(cairo_t* cr, const Color& color, bool evenOdd) {
  cairo_set_fill_rule(cr, evenOdd ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
  setSourceColor(cr, color);
  if (color.pattern && color.a < 1) {
    cairo_save(cr);
    cairo_clip(cr);
    cairo_paint_with_alpha(cr, color.a);
    cairo_restore(cr);
  } else {
    cairo_fill(cr);
  }
}

cairo_pattern_t* addStops(cairo_pattern_t* p, const std::vector<Color>& colors,
                          const std::vector<double>& locations) {
  const size_t n = colors.size();
  for (size_t i = 0; i < n; ++i) {
    double at = i < locations.size() && locations.size() == n
                    ? locations[i]
                    : (n > 1 ? double(i) / double(n - 1) : 0);
    cairo_pattern_add_color_stop_rgba(p, at, colors[i].r, colors[i].g, colors[i].b, colors[i].a);
  }
  cairo_pattern_set_extend(p, CAIRO_EXTEND_PAD);
  return p;
}

}  // namespace

GraphicsContext::GraphicsContext(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
GraphicsContext::~GraphicsContext() = default;

std::unique_ptr<GraphicsContext> GraphicsContext::bitmap(Size points, double scale, bool opaque) {
  if (scale <= 0) scale = 1;
  int w = std::max(0, static_cast<int>(std::ceil(points.width * scale - 1e-9)));
  int h = std::max(0, static_cast<int>(std::ceil(points.height * scale - 1e-9)));
  auto impl = std::make_unique<Impl>();
  impl->surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  cairo_surface_set_device_scale(impl->surface, scale, scale);
  impl->cr = cairo_create(impl->surface);
  impl->points = {std::max(0.0, points.width), std::max(0.0, points.height)};
  impl->scale = scale;
  if (opaque) {
    cairo_set_source_rgb(impl->cr, 1, 1, 1);
    cairo_paint(impl->cr);
  }
  return std::unique_ptr<GraphicsContext>(new GraphicsContext(std::move(impl)));
}

std::unique_ptr<GraphicsContext> GraphicsContext::forPixels(uint8_t* argb, int width, int height,
                                                            int stride, double scale) {
  if (scale <= 0) scale = 1;
  auto impl = std::make_unique<Impl>();
  impl->surface =
      cairo_image_surface_create_for_data(argb, CAIRO_FORMAT_ARGB32, width, height, stride);
  cairo_surface_set_device_scale(impl->surface, scale, scale);
  impl->cr = cairo_create(impl->surface);
  impl->points = {width / scale, height / scale};
  impl->scale = scale;
  return std::unique_ptr<GraphicsContext>(new GraphicsContext(std::move(impl)));
}

Size GraphicsContext::size() const {
  return impl_->points;
}
double GraphicsContext::scale() const {
  return impl_->scale;
}

std::shared_ptr<Image> GraphicsContext::makeImage() const {
  cairo_surface_t* src = impl_->surface;
  if (cairo_surface_status(src) != CAIRO_STATUS_SUCCESS) return nullptr;
  cairo_surface_flush(src);
  int w = cairo_image_surface_get_width(src), h = cairo_image_surface_get_height(src);
  cairo_surface_t* copy = createSurface(w, h);
  if (!copy) return nullptr;
  const unsigned char* from = cairo_image_surface_get_data(src);
  unsigned char* to = cairo_image_surface_get_data(copy);
  int fromStride = cairo_image_surface_get_stride(src),
      toStride = cairo_image_surface_get_stride(copy);
  for (int y = 0; y < h; ++y)
    std::memcpy(to + size_t(y) * toStride, from + size_t(y) * fromStride, size_t(w) * 4);
  cairo_surface_mark_dirty(copy);
  return imageFromSurface(copy, impl_->scale);
}

void GraphicsContext::save() {
  cairo_save(impl_->cr);
}
void GraphicsContext::restore() {
  cairo_restore(impl_->cr);
}
void GraphicsContext::translate(double x, double y) {
  cairo_translate(impl_->cr, x, y);
}
void GraphicsContext::scaleBy(double sx, double sy) {
  if (sx == 0 || sy == 0) return;  // Cairo would enter an error state on a singular matrix
  cairo_scale(impl_->cr, sx, sy);
}
void GraphicsContext::rotate(double radians) {
  cairo_rotate(impl_->cr, radians);
}

void GraphicsContext::concat(const AffineTransform& t) {
  if (t.a * t.d - t.b * t.c == 0) return;
  cairo_matrix_t m{t.a, t.b, t.c, t.d, t.tx, t.ty};
  cairo_transform(impl_->cr, &m);
}

AffineTransform GraphicsContext::currentTransform() const {
  cairo_matrix_t m;
  cairo_get_matrix(impl_->cr, &m);
  return {m.xx, m.yx, m.xy, m.yy, m.x0, m.y0};
}

void GraphicsContext::clipToRect(const Rect& r) {
  cairo_new_path(impl_->cr);
  Rect s = r.standardized();
  cairo_rectangle(impl_->cr, s.x(), s.y(), s.width(), s.height());
  cairo_clip(impl_->cr);
}

void GraphicsContext::clipToPath(const Path& path, bool evenOdd) {
  cairo_new_path(impl_->cr);
  appendPath(impl_->cr, path);
  cairo_set_fill_rule(impl_->cr, evenOdd ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
  cairo_clip(impl_->cr);
}

Rect GraphicsContext::clipBounds() const {
  double x1, y1, x2, y2;
  cairo_clip_extents(impl_->cr, &x1, &y1, &x2, &y2);
  if (x2 <= x1 || y2 <= y1) return {};
  return {x1, y1, x2 - x1, y2 - y1};
}

namespace {

// Pixel buffers for transparency layers, kept between frames. A layer is often as large as the
// screen; a fresh allocation of that size comes from the system as untouched pages, and
// faulting them in cost more than everything else a frame draws.
class ScratchPixels {
 public:
  static ScratchPixels& shared() {
    // Never destroyed: a worker may still draw while the process exits.
    static ScratchPixels* pool = new ScratchPixels();
    return *pool;
  }
  // A buffer of at least `words` 32-bit pixels, its first `words` cleared; its whole size in
  // `capacity`. A kept buffer is used only when it is not much larger than asked.
  std::unique_ptr<uint32_t[]> take(size_t words, size_t& capacity) {
    std::unique_ptr<uint32_t[]> buffer;
    capacity = words;
    if (words >= kSmallWords) {
      std::lock_guard lock(mutex_);
      auto best = free_.end();
      for (auto it = free_.begin(); it != free_.end(); ++it)
        if (it->words >= words && it->words / 2 <= words &&
            (best == free_.end() || it->words < best->words))
          best = it;
      if (best != free_.end()) {
        capacity = best->words;
        buffer = std::move(best->pixels);
        kept_ -= best->words;
        free_.erase(best);
      }
    }
    if (!buffer) buffer.reset(new (std::nothrow) uint32_t[words]);
    if (buffer) std::memset(buffer.get(), 0, words * sizeof(uint32_t));
    return buffer;
  }
  void give(std::unique_ptr<uint32_t[]> buffer, size_t words) {
    if (!buffer || words < kSmallWords || words > kKeepWords) return;
    std::lock_guard lock(mutex_);
    free_.push_back({std::move(buffer), words});
    kept_ += words;
    // Over the limit, the smallest go first: the large ones are the costly ones to fault in.
    while (kept_ > kKeepWords) {
      auto smallest = std::min_element(free_.begin(), free_.end(),
                                       [](auto& a, auto& b) { return a.words < b.words; });
      kept_ -= smallest->words;
      free_.erase(smallest);
    }
  }

 private:
  static constexpr size_t kKeepWords = size_t(12) << 20;  // 48 MB: a few screen-sized layers
  static constexpr size_t kSmallWords = 16 << 10;          // 64 KB: the allocator keeps these
  struct Free {
    std::unique_ptr<uint32_t[]> pixels;
    size_t words;
  };
  std::mutex mutex_;
  std::vector<Free> free_;
  size_t kept_ = 0;
};

// The box of `r` (user space) in device space.
void deviceBox(cairo_t* cr, const Rect& r, double& x0, double& y0, double& x1, double& y1) {
  double xs[4] = {r.minX(), r.maxX(), r.minX(), r.maxX()};
  double ys[4] = {r.minY(), r.minY(), r.maxY(), r.maxY()};
  x0 = y0 = INFINITY, x1 = y1 = -INFINITY;
  for (int i = 0; i < 4; ++i) {
    cairo_user_to_device(cr, &xs[i], &ys[i]);
    x0 = std::min(x0, xs[i]), y0 = std::min(y0, ys[i]);
    x1 = std::max(x1, xs[i]), y1 = std::max(y1, ys[i]);
  }
}

}  // namespace

GraphicsContext::Impl::~Impl() {
  while (!layers.empty()) {  // layers left open: drop them
    cairo_destroy(cr);
    cr = layers.back().outer;
    cairo_surface_finish(layers.back().surface);
    cairo_surface_destroy(layers.back().surface);
    layers.pop_back();
  }
  if (cr) cairo_destroy(cr);
  if (surface) cairo_surface_destroy(surface);
}

void GraphicsContext::beginTransparencyLayer(double alpha) {
  beginLayer(alpha, nullptr);
}

void GraphicsContext::beginTransparencyLayer(double alpha, const Rect& bounds) {
  beginLayer(alpha, &bounds);
}

// The layer covers the clip (and `bounds` when given) in whole device pixels; drawing into it
// starts with the same transform, and where it lies outside the clip is cut when it is
// composited.
void GraphicsContext::beginLayer(double alpha, const Rect* bounds) {
  cairo_t* outer = impl_->cr;
  double cx0, cy0, cx1, cy1;
  cairo_clip_extents(outer, &cx0, &cy0, &cx1, &cy1);
  double x0, y0, x1, y1;
  deviceBox(outer, {cx0, cy0, cx1 - cx0, cy1 - cy0}, x0, y0, x1, y1);
  if (bounds) {
    double bx0, by0, bx1, by1;
    deviceBox(outer, bounds->standardized(), bx0, by0, bx1, by1);
    x0 = std::max(x0, bx0), y0 = std::max(y0, by0);
    x1 = std::min(x1, bx1), y1 = std::min(y1, by1);
  }
  double sx = 1, sy = 1;
  cairo_surface_get_device_scale(cairo_get_group_target(outer), &sx, &sy);
  // Pixels of the target: device space scaled; the target's own offset does not matter, as
  // the layer is placed through device space.
  const double px0 = std::floor(x0 * sx + 1e-6), py0 = std::floor(y0 * sy + 1e-6);
  const double px1 = std::ceil(x1 * sx - 1e-6), py1 = std::ceil(y1 * sy - 1e-6);
  const int w = std::clamp(int(px1 - px0), 1, 1 << 15), h = std::clamp(int(py1 - py0), 1, 1 << 15);

  Impl::OpenLayer layer;
  layer.outer = outer;
  layer.alpha = std::clamp(alpha, 0.0, 1.0);
  const int stride = cairo_format_stride_for_width(CAIRO_FORMAT_ARGB32, w);
  layer.pixels = ScratchPixels::shared().take(size_t(stride / 4) * size_t(h), layer.words);
  layer.surface = layer.pixels ? cairo_image_surface_create_for_data(
                                     reinterpret_cast<unsigned char*>(layer.pixels.get()),
                                     CAIRO_FORMAT_ARGB32, w, h, stride)
                               : cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
  cairo_surface_set_device_scale(layer.surface, sx, sy);
  cairo_surface_set_device_offset(layer.surface, -px0, -py0);
  cairo_t* inner = cairo_create(layer.surface);
  cairo_matrix_t m;
  cairo_get_matrix(outer, &m);
  cairo_set_matrix(inner, &m);
  cairo_set_operator(inner, cairo_get_operator(outer));
  cairo_set_antialias(inner, cairo_get_antialias(outer));
  cairo_set_tolerance(inner, cairo_get_tolerance(outer));
  impl_->layers.push_back(std::move(layer));
  impl_->cr = inner;
}

void GraphicsContext::endTransparencyLayer() {
  if (impl_->layers.empty()) return;
  Impl::OpenLayer layer = std::move(impl_->layers.back());
  impl_->layers.pop_back();
  cairo_destroy(impl_->cr);
  impl_->cr = layer.outer;
  cairo_t* cr = layer.outer;
  cairo_surface_flush(layer.surface);
  cairo_save(cr);
  cairo_identity_matrix(cr);  // user space is device space: the layer's offset places it
  cairo_set_source_surface(cr, layer.surface, 0, 0);
  cairo_paint_with_alpha(cr, layer.alpha);
  cairo_restore(cr);
  // Nothing may keep the pixels past here: they go back to the pool.
  cairo_surface_finish(layer.surface);
  cairo_surface_destroy(layer.surface);
  ScratchPixels::shared().give(std::move(layer.pixels), layer.words);
}

void GraphicsContext::setBlendMode(BlendMode mode) {
  cairo_set_operator(impl_->cr, cairoOperator(mode));
}

void GraphicsContext::clear(const Rect& r) {
  cairo_t* cr = impl_->cr;
  cairo_save(cr);
  cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
  cairo_new_path(cr);
  Rect s = r.standardized();
  cairo_rectangle(cr, s.x(), s.y(), s.width(), s.height());
  cairo_fill(cr);
  cairo_restore(cr);
}

void GraphicsContext::fillRect(const Rect& r, const Color& color) {
  if (color.isClear()) return;
  cairo_new_path(impl_->cr);
  Rect s = r.standardized();
  cairo_rectangle(impl_->cr, s.x(), s.y(), s.width(), s.height());
  fillCurrentPath(impl_->cr, color, false);
}

void GraphicsContext::fillPath(const Path& path, const Color& color, bool evenOdd) {
  if (color.isClear() || path.isEmpty()) return;
  cairo_new_path(impl_->cr);
  appendPath(impl_->cr, path);
  fillCurrentPath(impl_->cr, color, evenOdd);
}

void GraphicsContext::strokeRect(const Rect& r, const Color& color, double width) {
  StrokeStyle style;
  style.width = width;
  strokePath(Path::rect(r), color, style);
}

void GraphicsContext::strokePath(const Path& path, const Color& color, const StrokeStyle& style) {
  if (color.isClear() || path.isEmpty() || style.width <= 0) return;
  cairo_t* cr = impl_->cr;
  cairo_save(cr);
  cairo_new_path(cr);
  appendPath(cr, path);
  cairo_set_line_width(cr, style.width);
  cairo_set_line_cap(cr, style.cap == LineCap::Round    ? CAIRO_LINE_CAP_ROUND
                         : style.cap == LineCap::Square ? CAIRO_LINE_CAP_SQUARE
                                                        : CAIRO_LINE_CAP_BUTT);
  cairo_set_line_join(cr, style.join == LineJoin::Round   ? CAIRO_LINE_JOIN_ROUND
                          : style.join == LineJoin::Bevel ? CAIRO_LINE_JOIN_BEVEL
                                                          : CAIRO_LINE_JOIN_MITER);
  bool dashOk = !style.dash.empty() &&
                std::any_of(style.dash.begin(), style.dash.end(), [](double d) { return d > 0; }) &&
                std::none_of(style.dash.begin(), style.dash.end(), [](double d) { return d < 0; });
  if (dashOk)
    cairo_set_dash(cr, style.dash.data(), static_cast<int>(style.dash.size()), style.dashPhase);
  setSourceColor(cr, color);
  cairo_stroke(cr);
  cairo_restore(cr);
}

void GraphicsContext::fillAndStrokePath(const Path& path, const Color& fill, const Color& stroke,
                                        const StrokeStyle& style, bool evenOdd) {
  fillPath(path, fill, evenOdd);
  strokePath(path, stroke, style);
}

void GraphicsContext::drawLinearGradient(const std::vector<Color>& colors,
                                         const std::vector<double>& locations, Point start,
                                         Point end) {
  if (colors.empty()) return;
  cairo_pattern_t* p =
      addStops(cairo_pattern_create_linear(start.x, start.y, end.x, end.y), colors, locations);
  cairo_set_source(impl_->cr, p);
  cairo_paint(impl_->cr);
  cairo_pattern_destroy(p);
}

void GraphicsContext::drawRadialGradient(const std::vector<Color>& colors,
                                         const std::vector<double>& locations, Point center,
                                         double radius) {
  if (colors.empty() || radius <= 0) return;
  cairo_pattern_t* p =
      addStops(cairo_pattern_create_radial(center.x, center.y, 0, center.x, center.y, radius),
               colors, locations);
  cairo_set_source(impl_->cr, p);
  cairo_paint(impl_->cr);
  cairo_pattern_destroy(p);
}

void GraphicsContext::blurBackdrop(const Rect& rect, double radius) {
  cairo_t* cr = impl_->cr;
  cairo_surface_t* target = cairo_get_target(cr);
  if (rect.isEmpty() || radius <= 0 || cairo_surface_get_type(target) != CAIRO_SURFACE_TYPE_IMAGE) return;
  double x0, y0, x1, y1;
  deviceBox(cr, rect.standardized(), x0, y0, x1, y1);
  double sx = 1, sy = 1, ox = 0, oy = 0;
  cairo_surface_get_device_scale(target, &sx, &sy);
  cairo_surface_get_device_offset(target, &ox, &oy);
  const int tw = cairo_image_surface_get_width(target), th = cairo_image_surface_get_height(target);
  // The target's pixels under the rectangle.
  const int px0 = std::clamp(int(std::floor(x0 * sx + ox + 1e-6)), 0, tw);
  const int py0 = std::clamp(int(std::floor(y0 * sy + oy + 1e-6)), 0, th);
  const int px1 = std::clamp(int(std::ceil(x1 * sx + ox - 1e-6)), 0, tw);
  const int py1 = std::clamp(int(std::ceil(y1 * sy + oy - 1e-6)), 0, th);
  const int w = px1 - px0, h = py1 - py0;
  if (w <= 0 || h <= 0) return;
  cairo_matrix_t ctm;
  cairo_get_matrix(cr, &ctm);
  const double pixelsPerPoint = std::sqrt(std::abs(sx * sy * (ctm.xx * ctm.yy - ctm.xy * ctm.yx)));
  const double sigma = radius * pixelsPerPoint;
  // A wide blur leaves no detail finer than a few pixels, so it is worked out on a smaller
  // picture: the pixels are averaged in blocks of `factor` x `factor`, blurred there and drawn
  // back stretched with bilinear filtering. The blocks and the filtering blur a little of their
  // own (a variance of factor² / 4 pixels²), which the blur on the small picture leaves out.
  constexpr double kSigmaPerBlock = 5;
  const int factor = std::clamp(int(sigma / kSigmaPerBlock), 1, 8);
  const double smallSigma =
      std::sqrt(std::max(0.0, sigma * sigma - factor * factor / 4.0)) / factor;
  const int sw = (w + factor - 1) / factor, sh = (h + factor - 1) / factor;
  cairo_surface_t* small = createSurface(sw, sh);
  if (!small) return;
  cairo_surface_flush(target);
  const int targetStride = cairo_image_surface_get_stride(target);
  const uint8_t* from =
      cairo_image_surface_get_data(target) + size_t(py0) * targetStride + size_t(px0) * 4;
  uint8_t* to = cairo_image_surface_get_data(small);
  const int stride = cairo_image_surface_get_stride(small);
  shrinkPixels(from, w, h, targetStride, factor, to, stride);
  boxBlur(to, sw, sh, stride, 4, smallSigma, true);
  cairo_surface_mark_dirty(small);
  // Back where it came from, through the clip, replacing what was there. User space is the
  // target's points here; the pattern maps them to the small picture's pixels.
  cairo_save(cr);
  cairo_identity_matrix(cr);
  cairo_pattern_t* pattern = cairo_pattern_create_for_surface(small);
  cairo_matrix_t toSmall;
  cairo_matrix_init(&toSmall, sx / factor, 0, 0, sy / factor, (ox - px0) / factor,
                    (oy - py0) / factor);
  cairo_pattern_set_matrix(pattern, &toSmall);
  cairo_pattern_set_filter(pattern, factor > 1 ? CAIRO_FILTER_BILINEAR : CAIRO_FILTER_NEAREST);
  cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
  cairo_set_source(cr, pattern);
  cairo_rectangle(cr, (px0 - ox) / sx, (py0 - oy) / sy, w / sx, h / sy);
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_fill(cr);
  cairo_restore(cr);
  cairo_pattern_destroy(pattern);
  cairo_surface_destroy(small);
}

void GraphicsContext::drawShadow(const Path& shape, const Color& color, Size offset,
                                 double radius) {
  if (shape.isEmpty() || color.a <= 0) return;
  cairo_t* cr = impl_->cr;
  // The shadow radius is the Gaussian's standard deviation, in points. The shape's coverage
  // is rendered into a small alpha mask, blurred with three box passes and painted offset.
  const double sigma = std::max(0.0, radius);
  const double pad = std::ceil(3 * sigma) + 1;
  Rect area = shape.bounds().insetBy(-pad, -pad);
  cairo_matrix_t ctm;
  cairo_get_matrix(cr, &ctm);
  double density = impl_->scale * std::sqrt(std::abs(ctm.xx * ctm.yy - ctm.xy * ctm.yx));
  density = std::clamp(density, 0.05, 8.0);
  // A wide blur hides detail anyway: work at a resolution where sigma is about 3 pixels.
  if (sigma * density > 3) density = 3 / sigma;
  constexpr double kMaxPixels = 2048.0 * 2048.0;
  if (area.width() * area.height() * density * density > kMaxPixels)
    density = std::sqrt(kMaxPixels / (area.width() * area.height()));
  int w = static_cast<int>(std::ceil(area.width() * density)),
      h = static_cast<int>(std::ceil(area.height() * density));
  if (w <= 0 || h <= 0) return;
  cairo_surface_t* mask = cairo_image_surface_create(CAIRO_FORMAT_A8, w, h);
  if (cairo_surface_status(mask) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(mask);
    return;
  }
  cairo_t* m = cairo_create(mask);
  cairo_scale(m, density, density);
  cairo_translate(m, -area.x(), -area.y());
  appendPath(m, shape);
  cairo_fill(m);
  cairo_destroy(m);
  cairo_surface_flush(mask);
  boxBlur(cairo_image_surface_get_data(mask), w, h, cairo_image_surface_get_stride(mask), 1,
          sigma * density, false);
  cairo_surface_mark_dirty(mask);

  cairo_save(cr);
  cairo_translate(cr, area.x() + offset.width, area.y() + offset.height);
  cairo_scale(cr, 1 / density, 1 / density);
  cairo_set_source_rgba(cr, color.r, color.g, color.b, color.a);
  cairo_pattern_t* mp = cairo_pattern_create_for_surface(mask);
  cairo_pattern_set_filter(mp, CAIRO_FILTER_GOOD);
  cairo_mask(cr, mp);
  cairo_pattern_destroy(mp);
  cairo_restore(cr);
  cairo_surface_destroy(mask);
}

void GraphicsContext::drawImage(const Image& image, const Rect& dest, double alpha,
                                const Color* tint) {
  paintImage(impl_->cr, image, dest, std::clamp(alpha, 0.0, 1.0), tint);
}

void GraphicsContext::drawText(const TextLayout& layout, Point origin) {
  layout.draw(*this, origin);
}

void GraphicsContext::drawText(const AttributedString& text, const Rect& rect,
                               const TextLayoutOptions& options) {
  TextLayoutOptions o = options;
  if (rect.width() > 0) o.maxWidth = rect.width();
  if (rect.height() > 0) o.maxHeight = rect.height();
  TextLayout(text, o).draw(*this, rect.origin);
}

void* GraphicsContext::native() const {
  return impl_->cr;
}

}  // namespace kit
