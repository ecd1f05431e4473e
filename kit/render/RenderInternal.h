#pragma once

// Private to kit/render (and to the few kit parts that hand Cairo surfaces around: the view
// renderer and the GL compositor). Pulls in Cairo and Pango, so it must stay out of public
// headers.

#include <cairo.h>
#include <pango/pangocairo.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kit/render/Color.h"
#include "kit/render/Font.h"
#include "kit/render/GraphicsContext.h"
#include "kit/render/Image.h"
#include "kit/render/Path.h"
#include "kit/render/PixelKernels.h"
#include "kit/render/Text.h"

namespace kit {

// The pixels of an Image: an ARGB32 (premultiplied, native-endian) Cairo image surface that
// is never drawn into after the Image is made, so any thread may read it.
struct Image::Surface {
  explicit Surface(cairo_surface_t* s) : surface(s) {}
  ~Surface() {
    if (surface) cairo_surface_destroy(surface);
  }
  Surface(const Surface&) = delete;
  Surface& operator=(const Surface&) = delete;
  cairo_surface_t* surface = nullptr;
};

struct GraphicsContext::Impl {
  cairo_surface_t* surface = nullptr;
  cairo_t* cr = nullptr;  // the context drawn into now: an open layer's while one is open
  Size points;
  double scale = 1;
  // An open transparency layer: its own pixels (a recycled scratch buffer) and the context
  // that drawing goes back to when it ends.
  struct OpenLayer {
    cairo_t* outer = nullptr;
    cairo_surface_t* surface = nullptr;
    std::unique_ptr<uint32_t[]> pixels;
    size_t words = 0;  // the size of `pixels`
    double alpha = 1;
  };
  std::vector<OpenLayer> layers;
  ~Impl();
};

namespace render_detail {

// Takes ownership of `surface` (ARGB32); null when Cairo reports an error or it is empty.
std::shared_ptr<Image> imageFromSurface(cairo_surface_t* surface, double scale);
// A fresh ARGB32 surface of w × h pixels, cleared; null on failure.
cairo_surface_t* createSurface(int width, int height);
// The whole image in `dest` (nine parts when it has cap insets), tinted when it is a template
// and `tint` is given.
void paintImage(cairo_t* cr, const Image& image, const Rect& dest, double alpha, const Color* tint);
// Sets the colour (or its pattern image, tiled at the image's scale) as the source.
void setSourceColor(cairo_t* cr, const Color& color);
// Replays the path's elements into the current Cairo path.
void appendPath(cairo_t* cr, const Path& path);
cairo_operator_t cairoOperator(BlendMode mode);
// Pango's font map and layouts are not thread-safe; every use of them (layouts, metrics,
// coverage and drawing text) happens under this lock, on any thread.
std::recursive_mutex& pangoMutex();
// The process-wide Cairo font map, and a context set up with fixed font options (grey
// antialiasing, no hinting, unhinted metrics) so that measurements do not depend on the
// display. The caller owns the returned context (g_object_unref), under pangoMutex().
PangoFontMap* fontMap();
PangoContext* createPangoContext();
// A description of the font (family with the CJK family as fallback, weight, slant, size in
// Cairo user units); the caller frees it.
PangoFontDescription* fontDescription(const Font& font);

// Texts kept for layout are valid UTF-8; kit/core/Text.h maps their UTF-16 ranges to bytes.
// Replaces each byte of malformed UTF-8 with U+FFFD so the text is always valid.
std::string sanitizeUtf8(std::string_view text);
// The same, taking the text over unchanged when it is valid already (no copy).
std::string sanitizeUtf8(std::string&& text);
// Whether the text is valid UTF-8 (sanitizeUtf8 would keep it as it is).
bool isValidUtf8(std::string_view text);
// Decodes the code point at `i` (valid UTF-8 assumed) and advances `i`.
char32_t decodeUtf8(std::string_view text, size_t& i);

// The text cut to what a layout with these options can show (cutToLayoutBound); nullopt when
// it is kept whole.
std::optional<AttributedString> cutForLayout(const AttributedString& text,
                                             const TextLayoutOptions& options);
// The same for a text without attributes (valid UTF-8), which is not copied whole: the string
// of cutForLayout(AttributedString(text), options).
std::optional<std::string> cutForLayout(const std::string& text, const TextLayoutOptions& options);
// Lines more than can show that a head of a text (headForLayout) must fill for its layout to
// stand for the text's.
constexpr size_t kHeadLinesBeyond = 2;
// The head of `text` (as cutForLayout kept it) that a layout wrapped at options.maxWidth with a
// line limit or a height would fill with kHeadLinesBeyond lines more than can show, were its
// characters of a usual width; nullopt without a width and such a limit, when the text is no
// longer than that head, or when it has right-to-left characters. A layout of the head that does have those lines more shows the
// same lines as the text's (each line's breaks depend on the text up to the next break
// opportunity only), so the text need not be wrapped to its end.
std::optional<AttributedString> headForLayout(const AttributedString& text,
                                              const TextLayoutOptions& options);
// Adds to shapedCharacterCount().
void countShaped(size_t characters);

}  // namespace render_detail
}  // namespace kit
