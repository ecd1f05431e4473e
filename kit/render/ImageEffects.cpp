#include "kit/render/ImageEffects.h"

#include <algorithm>
#include <cmath>

#include "kit/render/RenderInternal.h"

namespace kit {

using namespace render_detail;

namespace {

// Scales saturation around the Rec. 709 luminance (see saturatePixels).
void saturate(cairo_surface_t* s, double factor) {
  cairo_surface_flush(s);
  saturatePixels(cairo_image_surface_get_data(s), cairo_image_surface_get_width(s),
                 cairo_image_surface_get_height(s), cairo_image_surface_get_stride(s), factor);
  cairo_surface_mark_dirty(s);
}

cairo_surface_t* copyOf(const Image& image) {
  cairo_surface_t* s = createSurface(image.pixelWidth(), image.pixelHeight());
  if (!s) return nullptr;
  cairo_t* cr = cairo_create(s);
  cairo_set_source_surface(cr, image.surface()->surface, 0, 0);
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_paint(cr);
  cairo_destroy(cr);
  cairo_surface_flush(s);
  return s;
}

}  // namespace

std::shared_ptr<Image> applyBlur(const Image& image, double radiusPoints, const Color* tint,
                                 double saturation, const Image* mask) {
  if (!image.surface() || image.pixelWidth() <= 0 || image.pixelHeight() <= 0) return nullptr;
  const bool blurs = radiusPoints > 1e-3;
  const bool saturates = std::abs(saturation - 1) > 1e-3;

  auto out = GraphicsContext::bitmap(image.size(), image.scale());
  auto* cr = static_cast<cairo_t*>(out->native());
  const Rect bounds{{0, 0}, image.size()};
  paintImage(cr, image, bounds, 1, nullptr);

  if (blurs || saturates) {
    cairo_surface_t* effect = copyOf(image);
    if (!effect) return nullptr;
    if (blurs)
      boxBlur(cairo_image_surface_get_data(effect), image.pixelWidth(), image.pixelHeight(),
              cairo_image_surface_get_stride(effect), 4, radiusPoints * image.scale(), true);
    cairo_surface_mark_dirty(effect);
    if (saturates) saturate(effect, saturation);
    Image effected(std::make_shared<Image::Surface>(effect), image.pixelWidth(),
                   image.pixelHeight(), image.scale());
    cairo_save(cr);
    if (mask && mask->surface()) {
      // Only where the mask is opaque does the effect replace the original.
      auto maskCtx = GraphicsContext::bitmap(image.size(), image.scale());
      maskCtx->drawImage(*mask, bounds);
      auto* mcr = static_cast<cairo_t*>(maskCtx->native());
      cairo_push_group(mcr);
      paintImage(mcr, effected, bounds, 1, nullptr);
      cairo_pop_group_to_source(mcr);
      cairo_set_operator(mcr, CAIRO_OPERATOR_IN);
      cairo_paint(mcr);
      auto masked = maskCtx->makeImage();
      cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
      if (masked) paintImage(cr, *masked, bounds, 1, nullptr);
    } else {
      // The effect covers the whole picture (its edges extended), so it replaces it.
      cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
      paintImage(cr, effected, bounds, 1, nullptr);
    }
    cairo_restore(cr);
  }
  if (tint && tint->a > 0) out->fillRect(bounds, *tint);
  return out->makeImage();
}

std::shared_ptr<Image> tintImage(const Image& image, const Color& color, double level,
                                 BlendMode mode) {
  if (!image.surface()) return nullptr;
  auto out = GraphicsContext::bitmap(image.size(), image.scale());
  const Rect bounds{{0, 0}, image.size()};
  out->drawImage(image, bounds);
  out->setBlendMode(mode);
  out->fillRect(bounds, color.withAlpha(color.a * std::clamp(level, 0.0, 1.0)));
  return out->makeImage();
}

}  // namespace kit
