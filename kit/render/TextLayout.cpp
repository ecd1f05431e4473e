#include <algorithm>
#include <climits>
#include <cmath>

#include "kit/core/Text.h"
#include "kit/render/RenderInternal.h"
#include "kit/render/Text.h"

namespace kit {

using namespace render_detail;

namespace {

constexpr double kScale = PANGO_SCALE;
constexpr double kCaretWidth = 2;

struct AttachmentData {
  std::shared_ptr<const Image> image;
  Rect bounds;  // x offset from the pen position, y up from the baseline
};

gpointer copyAttachment(gconstpointer data) {
  return new AttachmentData(*static_cast<const AttachmentData*>(data));
}
void destroyAttachment(gpointer data) {
  delete static_cast<AttachmentData*>(data);
}

// Draws inline images where the layout reserved their rectangles (current point = the
// attachment's pen position on the baseline).
void renderShape(cairo_t* cr, PangoAttrShape* attr, gboolean doPath, gpointer) {
  double x, y;
  cairo_get_current_point(cr, &x, &y);
  Rect dest{x + attr->ink_rect.x / kScale, y + attr->ink_rect.y / kScale,
            attr->ink_rect.width / kScale, attr->ink_rect.height / kScale};
  if (doPath) {
    cairo_rectangle(cr, dest.x(), dest.y(), dest.width(), dest.height());
    return;
  }
  auto* data = static_cast<AttachmentData*>(attr->data);
  if (data && data->image) paintImage(cr, *data->image, dest, 1, nullptr);
}

guint16 channel(double v) {
  return static_cast<guint16>(std::lround(std::clamp(v, 0.0, 1.0) * 65535));
}
// Pango reads an alpha of 0 as "unset" (opaque), so the faintest it can say is 1.
guint16 alphaChannel(double a) {
  return std::max<guint16>(1, channel(a));
}

void insertAttr(PangoAttrList* list, PangoAttribute* attr, size_t start, size_t end) {
  attr->start_index = static_cast<guint>(start);
  attr->end_index = static_cast<guint>(end);
  pango_attr_list_insert(list, attr);
}

PangoEllipsizeMode ellipsizeMode(LineBreakMode mode) {
  switch (mode) {
    case LineBreakMode::TruncateHead:
      return PANGO_ELLIPSIZE_START;
    case LineBreakMode::TruncateMiddle:
      return PANGO_ELLIPSIZE_MIDDLE;
    case LineBreakMode::TruncateTail:
      return PANGO_ELLIPSIZE_END;
    default:
      return PANGO_ELLIPSIZE_NONE;
  }
}

}  // namespace

struct TextLayout::Impl {
  struct Line {
    PangoLayoutLine* line;
    PangoRectangle logical;  // in layout coordinates, Pango units
    int baseline;
  };

  PangoContext* context = nullptr;
  PangoLayout* layout = nullptr;
  std::string text;
  std::vector<Line> lines;  // the visible ones
  size_t totalLines = 0;
  bool truncated = false;
  double offsetX = 0;  // head indent applied by shifting the whole layout
  bool leftAligned = true;
  Color color;

  ~Impl() {
    std::lock_guard lock(pangoMutex());
    if (layout) g_object_unref(layout);
    if (context) g_object_unref(context);
  }

  void collectLines(size_t limit) {
    lines.clear();
    PangoLayoutIter* it = pango_layout_get_iter(layout);
    do {
      if (lines.size() >= limit) break;
      Line l;
      l.line = pango_layout_iter_get_line_readonly(it);
      pango_layout_iter_get_line_extents(it, nullptr, &l.logical);
      l.baseline = pango_layout_iter_get_baseline(it);
      lines.push_back(l);
    } while (pango_layout_iter_next_line(it));
    pango_layout_iter_free(it);
  }
};

TextLayout::TextLayout(const std::string& text, const TextLayoutOptions& options)
    : TextLayout(AttributedString(text), options) {}

TextLayout::TextLayout(const AttributedString& attributed, const TextLayoutOptions& options)
    : impl_(std::make_unique<Impl>()) {
  std::lock_guard lock(pangoMutex());
  Impl& d = *impl_;
  d.text = attributed.string();
  std::replace(d.text.begin(), d.text.end(), '\0', ' ');
  d.color = options.color;

  ParagraphStyle para;
  para.alignment = options.alignment;
  para.lineBreakMode = options.lineBreakMode;
  if (!attributed.runs().empty() && attributed.runs().front().attributes.paragraphStyle)
    para = *attributed.runs().front().attributes.paragraphStyle;

  d.context = createPangoContext();
  pango_cairo_context_set_shape_renderer(d.context, renderShape, nullptr, nullptr);
  d.layout = pango_layout_new(d.context);
  PangoFontDescription* base = fontDescription(options.font);
  pango_layout_set_font_description(d.layout, base);
  pango_font_description_free(base);
  pango_layout_set_text(d.layout, d.text.data(), static_cast<int>(d.text.size()));

  PangoAttrList* list = pango_attr_list_new();
  const std::string_view text = d.text;
  for (const auto& run : attributed.runs()) {
    size_t start = utf16ToUtf8Offset(text, run.range.location);
    size_t end = utf16ToUtf8Offset(text, run.range.location + run.range.length);
    if (end <= start) continue;
    const TextAttributes& a = run.attributes;
    const Font& font = a.font ? *a.font : options.font;
    PangoFontDescription* desc = fontDescription(font);
    insertAttr(list, pango_attr_font_desc_new(desc), start, end);
    pango_font_description_free(desc);

    const Color& fg = a.foregroundColor ? *a.foregroundColor : options.color;
    insertAttr(list, pango_attr_foreground_new(channel(fg.r), channel(fg.g), channel(fg.b)), start,
               end);
    if (fg.a < 1) insertAttr(list, pango_attr_foreground_alpha_new(alphaChannel(fg.a)), start, end);
    if (a.backgroundColor && a.backgroundColor->a > 0) {
      const Color& bg = *a.backgroundColor;
      insertAttr(list, pango_attr_background_new(channel(bg.r), channel(bg.g), channel(bg.b)),
                 start, end);
      if (bg.a < 1)
        insertAttr(list, pango_attr_background_alpha_new(alphaChannel(bg.a)), start, end);
    }
    if (a.kern && *a.kern != 0)
      insertAttr(list,
                 pango_attr_letter_spacing_new(static_cast<int>(std::lround(*a.kern * kScale))),
                 start, end);
    if (a.baselineOffset && *a.baselineOffset != 0)
      insertAttr(list,
                 pango_attr_rise_new(static_cast<int>(std::lround(*a.baselineOffset * kScale))),
                 start, end);
    if (a.underline && *a.underline) {
      insertAttr(list, pango_attr_underline_new(PANGO_UNDERLINE_SINGLE), start, end);
      if (a.underlineColor) {
        const Color& uc = *a.underlineColor;
        insertAttr(list,
                   pango_attr_underline_color_new(channel(uc.r), channel(uc.g), channel(uc.b)),
                   start, end);
      }
    }
    if (a.strikethrough && *a.strikethrough)
      insertAttr(list, pango_attr_strikethrough_new(TRUE), start, end);
    if (a.attachment) {
      const TextAttachment& att = *a.attachment;
      Size size = att.bounds.size;
      if (size.isZero() && att.image) size = att.image->size();
      PangoRectangle logical{
          0, static_cast<int>(std::lround(-(att.bounds.y() + size.height) * kScale)),
          static_cast<int>(std::lround(size.width * kScale)),
          static_cast<int>(std::lround(size.height * kScale))};
      PangoRectangle ink = logical;
      ink.x = static_cast<int>(std::lround(att.bounds.x() * kScale));
      // Only the object replacement characters of the run stand for the image.
      for (size_t i = start; i < end;) {
        size_t at = i;
        char32_t c = decodeUtf8(text, i);
        // The attribute owns its data (Pango frees it with destroyAttachment).
        if (c == 0xFFFC)
          insertAttr(list,
                     pango_attr_shape_new_with_data(&ink, &logical,
                                                    new AttachmentData{att.image, att.bounds},
                                                    copyAttachment, destroyAttachment),
                     at, i);
      }
    }
  }

  // Line heights: a fixed or bounded height replaces the font's natural one.
  if (para.minimumLineHeight > 0 || para.maximumLineHeight > 0) {
    const Font& font = !attributed.runs().empty() && attributed.runs().front().attributes.font
                           ? *attributed.runs().front().attributes.font
                           : options.font;
    double natural = font.lineHeight(), h = natural;
    if (para.minimumLineHeight > 0) h = std::max(h, para.minimumLineHeight);
    if (para.maximumLineHeight > 0) h = std::min(h, para.maximumLineHeight);
    if (h != natural) {
      PangoAttribute* lh =
          pango_attr_line_height_new_absolute(static_cast<int>(std::lround(h * kScale)));
      insertAttr(list, lh, 0, d.text.size());
    }
  }
  pango_layout_set_attributes(d.layout, list);
  pango_attr_list_unref(list);

  switch (para.alignment) {
    case TextAlignment::Center:
      pango_layout_set_alignment(d.layout, PANGO_ALIGN_CENTER);
      break;
    case TextAlignment::Right:
      pango_layout_set_alignment(d.layout, PANGO_ALIGN_RIGHT);
      break;
    case TextAlignment::Justified:
      pango_layout_set_justify(d.layout, TRUE);
      [[fallthrough]];
    case TextAlignment::Left:
    case TextAlignment::Natural:
      pango_layout_set_alignment(d.layout, PANGO_ALIGN_LEFT);
      break;
  }
  d.leftAligned = para.alignment != TextAlignment::Center && para.alignment != TextAlignment::Right;
  if (para.lineSpacing > 0)
    pango_layout_set_spacing(d.layout, static_cast<int>(std::lround(para.lineSpacing * kScale)));

  // Head indents: the whole layout moves right by the smaller indent, Pango indents (or
  // hangs) the first line of each paragraph by the difference.
  d.offsetX = std::max(0.0, std::min(para.firstLineHeadIndent, para.headIndent));
  double indent = para.firstLineHeadIndent - para.headIndent;
  if (indent != 0)
    pango_layout_set_indent(d.layout, static_cast<int>(std::lround(indent * kScale)));

  const bool wraps = options.maxWidth > 0;
  if (wraps) {
    pango_layout_set_width(
        d.layout,
        static_cast<int>(std::lround(std::max(1.0, options.maxWidth - d.offsetX) * kScale)));
    // Word wrap still breaks a word longer than the line, as the platform does.
    pango_layout_set_wrap(d.layout, para.lineBreakMode == LineBreakMode::CharWrap
                                        ? PANGO_WRAP_CHAR
                                        : PANGO_WRAP_WORD_CHAR);
    if (options.stringDrawing && ellipsizeMode(para.lineBreakMode) != PANGO_ELLIPSIZE_NONE) {
      // A negative height is a line limit per paragraph.
      pango_layout_set_ellipsize(d.layout, ellipsizeMode(para.lineBreakMode));
      pango_layout_set_height(d.layout, -1);
    }
  }

  // How many lines may show: the line limit and the lines whose bottom fits the height.
  d.collectLines(SIZE_MAX);
  d.totalLines = d.lines.size();
  size_t limit = options.numberOfLines > 0 ? static_cast<size_t>(options.numberOfLines) : SIZE_MAX;
  if (options.maxHeight > 0) {
    size_t fit = 0;
    for (auto& l : d.lines)
      if ((l.logical.y + l.logical.height) / kScale <= options.maxHeight + 0.5) ++fit;
    limit = std::min(limit, std::max<size_t>(fit, 1));
  }
  if (d.totalLines > limit) {
    d.truncated = true;
    PangoEllipsizeMode ellipsize = ellipsizeMode(para.lineBreakMode);
    if (ellipsize != PANGO_ELLIPSIZE_NONE && wraps) {
      // A height that ends with the last allowed line makes Pango ellipsize that line.
      const auto& last = d.lines[limit - 1];
      pango_layout_set_ellipsize(d.layout, ellipsize);
      pango_layout_set_height(d.layout, last.logical.y + last.logical.height);
    }
    d.collectLines(limit);
  }
}

TextLayout::~TextLayout() = default;
TextLayout::TextLayout(TextLayout&&) noexcept = default;
TextLayout& TextLayout::operator=(TextLayout&&) noexcept = default;

Size TextLayout::size() const {
  std::lock_guard lock(pangoMutex());
  const Impl& d = *impl_;
  if (d.text.empty() || d.lines.empty()) return {0, 0};
  double width = 0, indent = 0;
  for (const auto& l : d.lines) {
    if (d.leftAligned)
      width = std::max(width, (l.logical.x + l.logical.width) / kScale);
    else
      width = std::max(width, l.logical.width / kScale);
  }
  if (!d.leftAligned) indent = std::max(0, pango_layout_get_indent(d.layout)) / kScale;
  const auto& last = d.lines.back();
  double height = (last.logical.y + last.logical.height) / kScale;
  // Sizes are rounded up to whole points; tiny float noise does not add a point.
  auto up = [](double v) { return std::ceil(v - 1e-6); };
  return {up(width + indent + d.offsetX), up(height)};
}

int TextLayout::lineCount() const {
  return static_cast<int>(impl_->lines.size());
}

double TextLayout::firstBaseline() const {
  std::lock_guard lock(pangoMutex());
  return pango_layout_get_baseline(impl_->layout) / kScale;
}

Rect TextLayout::caretRect(size_t offset16) const {
  std::lock_guard lock(pangoMutex());
  const Impl& d = *impl_;
  size_t byte = utf16ToUtf8Offset(d.text, offset16);
  PangoRectangle strong, weak;
  pango_layout_get_cursor_pos(d.layout, static_cast<int>(byte), &strong, &weak);
  return {d.offsetX + strong.x / kScale, strong.y / kScale, kCaretWidth, strong.height / kScale};
}

size_t TextLayout::offsetAt(Point p) const {
  std::lock_guard lock(pangoMutex());
  const Impl& d = *impl_;
  double y = p.y;
  if (!d.lines.empty()) {
    const auto& last = d.lines.back();
    y = std::min(y, (last.logical.y + last.logical.height) / kScale - 0.01);
  }
  int index = 0, trailing = 0;
  pango_layout_xy_to_index(d.layout, static_cast<int>(std::lround((p.x - d.offsetX) * kScale)),
                           static_cast<int>(std::lround(y * kScale)), &index, &trailing);
  size_t i = static_cast<size_t>(std::max(0, index));
  for (int k = 0; k < trailing && i < d.text.size(); ++k) decodeUtf8(d.text, i);
  return utf16Length(std::string_view(d.text).substr(0, i));
}

bool TextLayout::isTruncated() const {
  std::lock_guard lock(pangoMutex());
  return impl_->truncated || pango_layout_is_ellipsized(impl_->layout);
}

void TextLayout::draw(GraphicsContext& context, Point origin) const {
  std::lock_guard lock(pangoMutex());
  const Impl& d = *impl_;
  auto* cr = static_cast<cairo_t*>(context.native());
  cairo_save(cr);
  cairo_set_source_rgba(cr, d.color.r, d.color.g, d.color.b, d.color.a);
  for (const auto& l : d.lines) {
    cairo_move_to(cr, origin.x + d.offsetX + l.logical.x / kScale, origin.y + l.baseline / kScale);
    pango_cairo_show_layout_line(cr, l.line);
  }
  cairo_restore(cr);
}

Size measureText(const std::string& text, const Font& font, double maxWidth, int numberOfLines) {
  TextLayoutOptions options;
  options.font = font;
  options.maxWidth = maxWidth;
  options.numberOfLines = numberOfLines;
  return TextLayout(text, options).size();
}

std::u32string missingGlyphs(const std::string& text, const Font& font) {
  std::u32string missing;
  const std::string valid = sanitizeUtf8(text);
  std::lock_guard lock(pangoMutex());
  PangoContext* ctx = createPangoContext();
  PangoFontDescription* desc = fontDescription(font);
  PangoFontset* fontset =
      pango_font_map_load_fontset(fontMap(), ctx, desc, pango_context_get_language(ctx));
  for (size_t i = 0; i < valid.size();) {
    char32_t c = decodeUtf8(valid, i);
    // Controls, format characters (joiners, variation selectors) and separators need no glyph.
    GUnicodeType type = g_unichar_type(c);
    if (type == G_UNICODE_CONTROL || type == G_UNICODE_FORMAT || type == G_UNICODE_LINE_SEPARATOR ||
        type == G_UNICODE_PARAGRAPH_SEPARATOR || (c >= 0xFE00 && c <= 0xFE0F))
      continue;
    if (missing.find(c) != std::u32string::npos) continue;
    bool covered = false;
    if (fontset) {
      PangoFont* f = pango_fontset_get_font(fontset, c);
      if (f) {
        covered = pango_font_has_char(f, c);
        g_object_unref(f);
      }
    }
    if (!covered) missing += c;
  }
  if (fontset) g_object_unref(fontset);
  pango_font_description_free(desc);
  g_object_unref(ctx);
  return missing;
}

}  // namespace kit
