// SVG documents (librsvg), the app's own only: user units and points are both taken as points.
// The renderer reads the document's safe form (SafeSvg.h): no picture or document but the
// document itself (an embedded PNG that states 65535 × 65535 pixels would otherwise be decoded
// whole, whatever size the document has), and no pattern (its tile is a surface at the size
// the document gives it on screen). What it draws is held to kMaxPixels with every surface it
// may hold at once: the picture's size times the layers of the document.

#include <atomic>
#include <cmath>
#include <optional>

#include <librsvg/rsvg.h>

#include "kit/core/Dispatch.h"
#include "kit/render/ImageFormats.h"
#include "kit/render/RenderInternal.h"
#include "kit/render/SafeSvg.h"

namespace kit::render_detail {

namespace {

struct SvgDocument {
  RsvgHandle* handle = nullptr;
  size_t layers = 1;
  SvgDocument() = default;
  SvgDocument(const SvgDocument&) = delete;
  SvgDocument& operator=(const SvgDocument&) = delete;
  ~SvgDocument() {
    if (handle) g_object_unref(handle);
  }
};

// SVG documents handed to openSvg in this process (svgDocumentsOpenedCount).
std::atomic<uint64_t> gSvgDocumentsOpened{0};

bool openSvg(const uint8_t* data, size_t size, SvgDocument& document) {
  gSvgDocumentsOpened.fetch_add(1, std::memory_order_relaxed);
  std::optional<SafeSvg> safe = safeSvg(data, size);
  if (!safe) return false;
  GError* error = nullptr;
  document.handle = rsvg_handle_new_from_data(
      reinterpret_cast<const guint8*>(safe->text.data()), safe->text.size(), &error);
  if (!document.handle) {
    if (error) g_error_free(error);
    return false;
  }
  document.layers = safe->layers;
  rsvg_handle_set_dpi(document.handle, 72);
  return true;
}

// The document's size in points: its intrinsic size, else its view box.
void svgSize(RsvgHandle* handle, double& w, double& h) {
  w = 0, h = 0;
  if (!rsvg_handle_get_intrinsic_size_in_pixels(handle, &w, &h)) {
    gboolean hasViewBox = FALSE;
    RsvgRectangle viewBox{};
    rsvg_handle_get_intrinsic_dimensions(handle, nullptr, nullptr, nullptr, nullptr, &hasViewBox,
                                         &viewBox);
    if (hasViewBox) w = viewBox.width, h = viewBox.height;
  }
}

// The pixels of `points` at `scale`; 0 for a size that no picture of kMaxPixels reaches.
int svgPixels(double points, double scale) {
  const double pixels = std::ceil(points * scale - 1e-6);
  return pixels >= 1 && pixels <= double(kMaxPixels) ? static_cast<int>(pixels) : 0;
}

// Draws the open document into a surface of pw × ph pixels, its viewport `vw` × `vh` pixels
// from the top left; null past kMaxPixels with the document's layers.
cairo_surface_t* drawSvg(const SvgDocument& document, int pw, int ph, double vw, double vh) {
  if (pw == 0 || ph == 0 || size_t(pw) * size_t(ph) > kMaxPixels / document.layers)
    return nullptr;
  if (workersEnding()) return nullptr;  // the process ends: the drawing is not begun
  cairo_surface_t* surface = createSurface(pw, ph);
  if (!surface) return nullptr;
  cairo_t* cr = cairo_create(surface);
  RsvgRectangle viewport{0, 0, vw, vh};
  GError* error = nullptr;
  const bool drawn = rsvg_handle_render_document(document.handle, cr, &viewport, &error);
  cairo_destroy(cr);
  if (!drawn) {
    if (error) g_error_free(error);
    cairo_surface_destroy(surface);
    return nullptr;
  }
  return surface;
}

}  // namespace

cairo_surface_t* decodeSvg(const uint8_t* data, size_t size, double scale) {
  SvgDocument document;
  if (!openSvg(data, size, document)) return nullptr;
  double w = 0, h = 0;
  svgSize(document.handle, w, h);
  return drawSvg(document, svgPixels(w, scale), svgPixels(h, scale), w * scale, h * scale);
}

std::shared_ptr<Image> svgScaledDown(const uint8_t* data, size_t size, Size box,
                                     DownscaleMode mode, double scale, DecodeOutcome* outcome) {
  setOutcome(outcome, DecodeOutcome::NotAnImage);
  SvgDocument document;
  if (!openSvg(data, size, document)) return nullptr;
  double w = 0, h = 0;
  svgSize(document.handle, w, h);
  const int pw = svgPixels(w, scale), ph = svgPixels(h, scale);
  if (pw == 0 || ph == 0) return nullptr;
  const Size target = reducedSize({double(pw), double(ph)}, box, mode);
  auto image = imageFromSurface(drawSvg(document, int(target.width), int(target.height),
                                        target.width == pw ? w * scale : target.width,
                                        target.height == ph ? h * scale : target.height),
                                1);
  setOutcome(outcome, image             ? DecodeOutcome::Decoded
                      : workersEnding() ? DecodeOutcome::Stopped
                                        : DecodeOutcome::NotAnImage);
  return image;
}

std::optional<Size> svgPixelSize(const uint8_t* data, size_t size, double scale) {
  SvgDocument document;
  if (!openSvg(data, size, document)) return std::nullopt;
  double w = 0, h = 0;
  svgSize(document.handle, w, h);
  const int pw = svgPixels(w, scale), ph = svgPixels(h, scale);
  if (pw == 0 || ph == 0) return std::nullopt;
  return Size{double(pw), double(ph)};
}

uint64_t svgDocumentsOpenedCount() {
  return gSvgDocumentsOpened.load(std::memory_order_relaxed);
}

}  // namespace kit::render_detail
