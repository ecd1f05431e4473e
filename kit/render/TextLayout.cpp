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

// Pango reshapes what is left of a shaping run each time it breaks a line inside it where the
// text has no break opportunity, so a long word wrapped over many lines costs the square of its
// length. Inside such a word, a run boundary every kUnbreakableRun characters (at grapheme
// boundaries; a rise of 0 changes nothing drawn) keeps each reshaping short. Line breaks stay
// where they were: they come from the whole text's break opportunities, not from the runs.
constexpr int kUnbreakableRun = 256;

void splitUnbreakableRuns(PangoAttrList* list, std::string_view text) {
  const int chars = static_cast<int>(codePointCount(text));
  if (chars <= kUnbreakableRun) return;
  std::vector<PangoLogAttr> attrs(static_cast<size_t>(chars) + 1);
  pango_get_log_attrs(text.data(), static_cast<int>(text.size()), -1, pango_language_get_default(),
                      attrs.data(), chars + 1);
  int since = 0;  // characters since the last break opportunity or run boundary
  bool marked = false;
  size_t byte = 0, runStart = 0;
  for (int i = 0; i < chars; ++i) {
    if (attrs[i].is_line_break || attrs[i].is_mandatory_break) {
      since = 0;
    } else if (since >= kUnbreakableRun && attrs[i].is_cursor_position) {
      if (marked) insertAttr(list, pango_attr_rise_new(0), runStart, byte);
      marked = !marked;
      runStart = byte;
      since = 0;
    }
    ++since;
    decodeUtf8(text, byte);
  }
  if (marked) insertAttr(list, pango_attr_rise_new(0), runStart, text.size());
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

struct Paragraph {
  size_t byteStart, byteEnd;  // without its line break
  ParagraphStyle para;
};

}  // namespace

struct TextLayout::Impl {
  // One paragraph (or a run of paragraphs with one style) laid out by its own Pango layout;
  // blocks stack from the top with the paragraph spacing between them.
  struct Block {
    PangoLayout* layout = nullptr;
    size_t byteStart = 0, byteEnd = 0;  // its text in `text` (without the line break after it)
    double top = 0;                     // points below the top of the whole layout
    double offsetX = 0;                 // head indent applied by shifting the whole block
    bool leftAligned = true;
    ParagraphStyle para;
  };
  struct Line {
    PangoLayoutLine* line;
    PangoRectangle logical;  // in its block's coordinates, Pango units
    int baseline;
    size_t block;
  };

  PangoContext* context = nullptr;
  std::vector<Block> blocks;
  std::string text;
  std::vector<Line> lines;  // the visible ones
  size_t totalLines = 0;
  bool truncated = false;
  Color color;

  ~Impl() {
    std::lock_guard lock(pangoMutex());
    for (auto& b : blocks)
      if (b.layout) g_object_unref(b.layout);
    if (context) g_object_unref(context);
  }

  double lineTop(const Line& l) const { return blocks[l.block].top + l.logical.y / kScale; }
  double lineBottom(const Line& l) const {
    return blocks[l.block].top + (l.logical.y + l.logical.height) / kScale;
  }

  void collectLines(size_t limit) {
    lines.clear();
    for (size_t b = 0; b < blocks.size(); ++b) {
      PangoLayoutIter* it = pango_layout_get_iter(blocks[b].layout);
      do {
        if (lines.size() >= limit) break;
        Line l;
        l.line = pango_layout_iter_get_line_readonly(it);
        pango_layout_iter_get_line_extents(it, nullptr, &l.logical);
        l.baseline = pango_layout_iter_get_baseline(it);
        l.block = b;
        lines.push_back(l);
      } while (pango_layout_iter_next_line(it));
      pango_layout_iter_free(it);
      if (lines.size() >= limit) break;
    }
  }

  void layOut(const AttributedString& attributed, const TextLayoutOptions& options);
  void setText(const AttributedString& attributed, const std::vector<Paragraph>& paragraphs,
               const TextLayoutOptions& options);
  size_t lineLimit(const TextLayoutOptions& options) const;
  void truncate(size_t limit, const TextLayoutOptions& options);

  // Stacks the blocks: each starts below the one before, after its line and paragraph spacing.
  void placeBlocks() {
    double top = 0;
    for (size_t b = 0; b < blocks.size(); ++b) {
      blocks[b].top = top;
      PangoRectangle logical;
      pango_layout_get_extents(blocks[b].layout, nullptr, &logical);
      top += logical.height / kScale + blocks[b].para.lineSpacing + blocks[b].para.paragraphSpacing;
    }
  }

  // The block holding the byte offset (a line break belongs to the paragraph it ends).
  size_t blockAt(size_t byte) const {
    for (size_t b = 0; b < blocks.size(); ++b)
      if (byte <= blocks[b].byteEnd) return b;
    return blocks.empty() ? 0 : blocks.size() - 1;
  }
};

namespace {

// The paragraphs of the text, each with the style of its first character (the platform's
// rule: a paragraph has one style).
std::vector<Paragraph> splitParagraphs(const AttributedString& attributed, std::string_view text,
                                       const ParagraphStyle& defaults) {
  std::vector<Paragraph> out;
  size_t start = 0;
  while (true) {
    size_t nl = text.find('\n', start);
    size_t end = nl == std::string_view::npos ? text.size() : nl;
    size_t contentEnd = end;
    if (contentEnd > start && text[contentEnd - 1] == '\r') --contentEnd;
    // The line break carries the style of an empty paragraph; one after the last break has
    // the style of the paragraph before it.
    ParagraphStyle para = out.empty() ? defaults : out.back().para;
    if (start < text.size()) {
      auto attrs = attributed.attributesAt(utf16Length(text.substr(0, start)));
      para = attrs.paragraphStyle ? *attrs.paragraphStyle : defaults;
    }
    out.push_back({start, contentEnd, para});
    if (nl == std::string_view::npos) break;
    start = nl + 1;
  }
  return out;
}

void configureBlock(TextLayout::Impl::Block& block, const AttributedString& attributed,
                    std::string_view text, const TextLayoutOptions& options) {
  const ParagraphStyle& para = block.para;
  PangoLayout* layout = block.layout;
  const size_t from = block.byteStart, to = block.byteEnd;
  pango_layout_set_text(layout, text.data() + from, static_cast<int>(to - from));
  countShaped(codePointCount(text.substr(from, to - from)));

  PangoAttrList* list = pango_attr_list_new();
  for (const auto& run : attributed.runs()) {
    size_t start = utf16ToUtf8Offset(text, run.range.location);
    size_t end = utf16ToUtf8Offset(text, run.range.location + run.range.length);
    start = std::max(start, from);
    end = std::min(end, to);
    if (end <= start) continue;
    const TextAttributes& a = run.attributes;
    const size_t s = start - from, e = end - from;
    const Font& font = a.font ? *a.font : options.font;
    PangoFontDescription* desc = fontDescription(font);
    insertAttr(list, pango_attr_font_desc_new(desc), s, e);
    pango_font_description_free(desc);

    const Color& fg = a.foregroundColor ? *a.foregroundColor : options.color;
    insertAttr(list, pango_attr_foreground_new(channel(fg.r), channel(fg.g), channel(fg.b)), s, e);
    if (fg.a < 1) insertAttr(list, pango_attr_foreground_alpha_new(alphaChannel(fg.a)), s, e);
    if (a.backgroundColor && a.backgroundColor->a > 0) {
      const Color& bg = *a.backgroundColor;
      insertAttr(list, pango_attr_background_new(channel(bg.r), channel(bg.g), channel(bg.b)), s,
                 e);
      if (bg.a < 1) insertAttr(list, pango_attr_background_alpha_new(alphaChannel(bg.a)), s, e);
    }
    if (a.kern && *a.kern != 0)
      insertAttr(list,
                 pango_attr_letter_spacing_new(static_cast<int>(std::lround(*a.kern * kScale))), s,
                 e);
    if (a.baselineOffset && *a.baselineOffset != 0)
      insertAttr(list,
                 pango_attr_rise_new(static_cast<int>(std::lround(*a.baselineOffset * kScale))), s,
                 e);
    if (a.underline && *a.underline) {
      insertAttr(list, pango_attr_underline_new(PANGO_UNDERLINE_SINGLE), s, e);
      if (a.underlineColor) {
        const Color& uc = *a.underlineColor;
        insertAttr(list,
                   pango_attr_underline_color_new(channel(uc.r), channel(uc.g), channel(uc.b)), s,
                   e);
      }
    }
    if (a.strikethrough && *a.strikethrough)
      insertAttr(list, pango_attr_strikethrough_new(TRUE), s, e);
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
                     at - from, i - from);
      }
    }
  }

  // Line heights: a fixed or bounded height replaces the font's natural one.
  if (para.minimumLineHeight > 0 || para.maximumLineHeight > 0) {
    const auto first = attributed.attributesAt(utf16Length(text.substr(0, from)));
    const Font& font = first.font ? *first.font : options.font;
    double natural = font.lineHeight(), h = natural;
    if (para.minimumLineHeight > 0) h = std::max(h, para.minimumLineHeight);
    if (para.maximumLineHeight > 0) h = std::min(h, para.maximumLineHeight);
    if (h != natural) {
      PangoAttribute* lh =
          pango_attr_line_height_new_absolute(static_cast<int>(std::lround(h * kScale)));
      insertAttr(list, lh, 0, to - from);
    }
  }
  if (options.maxWidth > 0) splitUnbreakableRuns(list, text.substr(from, to - from));
  pango_layout_set_attributes(layout, list);
  pango_attr_list_unref(list);

  switch (para.alignment) {
    case TextAlignment::Center:
      pango_layout_set_alignment(layout, PANGO_ALIGN_CENTER);
      break;
    case TextAlignment::Right:
      pango_layout_set_alignment(layout, PANGO_ALIGN_RIGHT);
      break;
    case TextAlignment::Justified:
      pango_layout_set_justify(layout, TRUE);
      [[fallthrough]];
    case TextAlignment::Left:
    case TextAlignment::Natural:
      pango_layout_set_alignment(layout, PANGO_ALIGN_LEFT);
      break;
  }
  block.leftAligned =
      para.alignment != TextAlignment::Center && para.alignment != TextAlignment::Right;
  if (para.lineSpacing > 0)
    pango_layout_set_spacing(layout, static_cast<int>(std::lround(para.lineSpacing * kScale)));

  // Head indents: the whole block moves right by the smaller indent, Pango indents (or
  // hangs) the first line of each paragraph by the difference.
  block.offsetX = std::max(0.0, std::min(para.firstLineHeadIndent, para.headIndent));
  double indent = para.firstLineHeadIndent - para.headIndent;
  if (indent != 0) pango_layout_set_indent(layout, static_cast<int>(std::lround(indent * kScale)));

  if (options.maxWidth > 0) {
    pango_layout_set_width(
        layout,
        static_cast<int>(std::lround(std::max(1.0, options.maxWidth - block.offsetX) * kScale)));
    // Word wrap still breaks a word longer than the line, as the platform does.
    pango_layout_set_wrap(layout, para.lineBreakMode == LineBreakMode::CharWrap
                                      ? PANGO_WRAP_CHAR
                                      : PANGO_WRAP_WORD_CHAR);
    if (options.stringDrawing && ellipsizeMode(para.lineBreakMode) != PANGO_ELLIPSIZE_NONE) {
      // A negative height is a line limit per paragraph.
      pango_layout_set_ellipsize(layout, ellipsizeMode(para.lineBreakMode));
      pango_layout_set_height(layout, -1);
    }
  }
}

// The paragraphs of `attributed` as laid out: one for the whole text while every paragraph has
// the same style and no paragraph spacing (one Pango layout), otherwise one each, stacked.
std::vector<Paragraph> layoutParagraphs(const AttributedString& attributed, std::string_view text,
                                        const TextLayoutOptions& options) {
  ParagraphStyle defaults;
  defaults.alignment = options.alignment;
  defaults.lineBreakMode = options.lineBreakMode;
  std::vector<Paragraph> paragraphs = splitParagraphs(attributed, text, defaults);
  bool uniform = true;
  for (size_t i = 0; i < paragraphs.size(); ++i)
    if (!(paragraphs[i].para == paragraphs[0].para) ||
        (i + 1 < paragraphs.size() && paragraphs[i].para.paragraphSpacing > 0))
      uniform = false;
  if (uniform) paragraphs = {{0, text.size(), paragraphs.front().para}};
  return paragraphs;
}

}  // namespace

// Makes a block for each paragraph of `attributed` (replacing those there were); their lines
// are made when first asked for.
void TextLayout::Impl::setText(const AttributedString& attributed,
                               const std::vector<Paragraph>& paragraphs,
                               const TextLayoutOptions& options) {
  for (auto& b : blocks)
    if (b.layout) g_object_unref(b.layout);
  blocks.clear();
  lines.clear();
  text = attributed.string();
  std::replace(text.begin(), text.end(), '\0', ' ');
  const std::string_view view = text;
  for (const auto& p : paragraphs) {
    Block block;
    block.byteStart = p.byteStart;
    block.byteEnd = p.byteEnd;
    block.para = p.para;
    block.layout = pango_layout_new(context);
    // An empty paragraph is as high as the font of the character before it.
    const auto at = attributed.attributesAt(utf16Length(view.substr(
        0, p.byteStart > 0 && p.byteStart == p.byteEnd ? p.byteStart - 1 : p.byteStart)));
    PangoFontDescription* base =
        fontDescription(paragraphs.size() > 1 && at.font ? *at.font : options.font);
    pango_layout_set_font_description(block.layout, base);
    pango_font_description_free(base);
    configureBlock(block, attributed, view, options);
    blocks.push_back(block);
  }
  // The last paragraph has no spacing after it.
  blocks.back().para.paragraphSpacing = 0;
}

// How many lines may show: the line limit and the lines whose bottom fits the height (at
// least one).
size_t TextLayout::Impl::lineLimit(const TextLayoutOptions& options) const {
  size_t limit = options.numberOfLines > 0 ? static_cast<size_t>(options.numberOfLines) : SIZE_MAX;
  if (options.maxHeight > 0) {
    size_t fit = 0;
    for (auto& l : lines)
      if (lineBottom(l) <= options.maxHeight + 0.5) ++fit;
    limit = std::min(limit, std::max<size_t>(fit, 1));
  }
  return limit;
}

// Keeps the first `limit` lines, the last of them ellipsized where the line break mode says.
void TextLayout::Impl::truncate(size_t limit, const TextLayoutOptions& options) {
  truncated = true;
  const auto& last = lines[limit - 1];
  Block& block = blocks[last.block];
  PangoEllipsizeMode ellipsize = ellipsizeMode(block.para.lineBreakMode);
  if (ellipsize != PANGO_ELLIPSIZE_NONE && options.maxWidth > 0) {
    // A height that ends with the last allowed line makes Pango ellipsize that line.
    pango_layout_set_ellipsize(block.layout, ellipsize);
    pango_layout_set_height(block.layout, last.logical.y + last.logical.height);
  }
  collectLines(limit);
}

// Lays out `attributed`, the text as cut to what the box can show.
void TextLayout::Impl::layOut(const AttributedString& attributed, const TextLayoutOptions& options) {
  std::lock_guard lock(pangoMutex());
  Impl& d = *this;
  d.color = options.color;
  d.context = createPangoContext();
  pango_cairo_context_set_shape_renderer(d.context, renderShape, nullptr, nullptr);
  const std::vector<Paragraph> paragraphs =
      layoutParagraphs(attributed, attributed.string(), options);

  // A text of one style far longer than its lines can show is wrapped from its head first:
  // when the head fills lines beyond the last that can show, those lines are the text's, and
  // the rest of the text need not be wrapped line by line.
  if (paragraphs.size() == 1) {
    if (const std::optional<AttributedString> head = headForLayout(attributed, options)) {
      d.setText(*head, {{0, head->string().size(), paragraphs[0].para}}, options);
      d.placeBlocks();
      d.collectLines(SIZE_MAX);
      d.totalLines = d.lines.size();
      const size_t limit = d.lineLimit(options);
      if (d.totalLines >= limit + kHeadLinesBeyond) {
        const PangoEllipsizeMode ellipsize = ellipsizeMode(paragraphs[0].para.lineBreakMode);
        if (ellipsize == PANGO_ELLIPSIZE_START || ellipsize == PANGO_ELLIPSIZE_MIDDLE) {
          // The end of the text shows after the "…" of the last line: that line is made from
          // the whole (cut) text, ellipsized at once where the head's lines say it ends.
          const auto& last = d.lines[limit - 1];
          const int bottom = last.logical.y + last.logical.height;
          d.setText(attributed, paragraphs, options);
          pango_layout_set_ellipsize(d.blocks[0].layout, ellipsize);
          pango_layout_set_height(d.blocks[0].layout, bottom);
          d.placeBlocks();
          d.truncated = true;
          d.collectLines(limit);
        } else {
          d.truncate(limit, options);
        }
        return;
      }
    }
  }

  d.setText(attributed, paragraphs, options);
  d.placeBlocks();
  d.collectLines(SIZE_MAX);
  d.totalLines = d.lines.size();
  const size_t limit = d.lineLimit(options);
  if (d.totalLines > limit) d.truncate(limit, options);
}

TextLayout::TextLayout(const std::string& text, const TextLayoutOptions& options)
    : impl_(std::make_unique<Impl>()) {
  // A long plain text is cut before it becomes an attributed string (a copy of all of it).
  if (!options.wholeText && isValidUtf8(text))
    if (std::optional<std::string> cut = cutForLayout(text, options)) {
      impl_->layOut(AttributedString(std::move(*cut)), options);
      return;
    }
  const AttributedString whole(text);
  const std::optional<AttributedString> cut = cutForLayout(whole, options);
  impl_->layOut(cut ? *cut : whole, options);
}

TextLayout::TextLayout(const AttributedString& whole, const TextLayoutOptions& options)
    : impl_(std::make_unique<Impl>()) {
  // Only what the box can show is shaped.
  const std::optional<AttributedString> cut = cutForLayout(whole, options);
  impl_->layOut(cut ? *cut : whole, options);
}

TextLayout::~TextLayout() = default;
TextLayout::TextLayout(TextLayout&&) noexcept = default;
TextLayout& TextLayout::operator=(TextLayout&&) noexcept = default;

Size TextLayout::size() const {
  std::lock_guard lock(pangoMutex());
  const Impl& d = *impl_;
  if (d.text.empty() || d.lines.empty()) return {0, 0};
  double width = 0;
  for (const auto& l : d.lines) {
    const Impl::Block& b = d.blocks[l.block];
    double w = b.leftAligned ? (l.logical.x + l.logical.width) / kScale : l.logical.width / kScale;
    if (!b.leftAligned) w += std::max(0, pango_layout_get_indent(b.layout)) / kScale;
    width = std::max(width, w + b.offsetX);
  }
  double height = d.lineBottom(d.lines.back());
  // Sizes are rounded up to whole points; tiny float noise does not add a point.
  auto up = [](double v) { return std::ceil(v - 1e-6); };
  return {up(width), up(height)};
}

int TextLayout::lineCount() const {
  return static_cast<int>(impl_->lines.size());
}

double TextLayout::firstBaseline() const {
  std::lock_guard lock(pangoMutex());
  return pango_layout_get_baseline(impl_->blocks.front().layout) / kScale;
}

Rect TextLayout::caretRect(size_t offset16) const {
  std::lock_guard lock(pangoMutex());
  const Impl& d = *impl_;
  size_t byte = utf16ToUtf8Offset(d.text, offset16);
  const Impl::Block& b = d.blocks[d.blockAt(byte)];
  byte = std::clamp(byte, b.byteStart, b.byteEnd) - b.byteStart;
  PangoRectangle strong, weak;
  pango_layout_get_cursor_pos(b.layout, static_cast<int>(byte), &strong, &weak);
  return {b.offsetX + strong.x / kScale, b.top + strong.y / kScale, kCaretWidth,
          strong.height / kScale};
}

size_t TextLayout::offsetAt(Point p) const {
  std::lock_guard lock(pangoMutex());
  const Impl& d = *impl_;
  double y = p.y;
  if (!d.lines.empty()) y = std::min(y, d.lineBottom(d.lines.back()) - 0.01);
  size_t which = 0;
  for (size_t b = 0; b < d.blocks.size(); ++b)
    if (d.blocks[b].top <= y) which = b;
  const Impl::Block& b = d.blocks[which];
  int index = 0, trailing = 0;
  pango_layout_xy_to_index(b.layout, static_cast<int>(std::lround((p.x - b.offsetX) * kScale)),
                           static_cast<int>(std::lround((y - b.top) * kScale)), &index, &trailing);
  size_t i = b.byteStart + static_cast<size_t>(std::max(0, index));
  for (int k = 0; k < trailing && i < b.byteEnd; ++k) decodeUtf8(d.text, i);
  return utf16Length(std::string_view(d.text).substr(0, i));
}

bool TextLayout::isTruncated() const {
  std::lock_guard lock(pangoMutex());
  if (impl_->truncated) return true;
  for (const auto& b : impl_->blocks)
    if (pango_layout_is_ellipsized(b.layout)) return true;
  return false;
}

void TextLayout::draw(GraphicsContext& context, Point origin) const {
  std::lock_guard lock(pangoMutex());
  const Impl& d = *impl_;
  auto* cr = static_cast<cairo_t*>(context.native());
  cairo_save(cr);
  cairo_set_source_rgba(cr, d.color.r, d.color.g, d.color.b, d.color.a);
  for (const auto& l : d.lines) {
    const Impl::Block& b = d.blocks[l.block];
    cairo_move_to(cr, origin.x + b.offsetX + l.logical.x / kScale,
                  origin.y + b.top + l.baseline / kScale);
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
