#include "kit/render/Font.h"

#include <hb-ot.h>

#include <algorithm>
#include <chrono>
#include <cctype>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "kit/core/LazyLibraries.h"
#include "kit/core/Log.h"
#include "kit/render/RenderInternal.h"
#include "kit/render/Text.h"

KIT_LAZY_LIBRARIES(cairo);

namespace kit {

namespace {

constexpr const char* kSystemFamily = "WenQuanYi Micro Hei";
constexpr const char* kSystemMonoFamily = "WenQuanYi Micro Hei Mono";

std::string lower(std::string s) {
  for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

const std::set<std::string>& installedFamilies() {
  static const std::set<std::string> families = [] {
    std::set<std::string> out;
    std::lock_guard lock(render_detail::pangoMutex());
    PangoFontFamily** list = nullptr;
    int n = 0;
    pango_font_map_list_families(render_detail::fontMap(), &list, &n);
    for (int i = 0; i < n; ++i) out.insert(lower(pango_font_family_get_name(list[i])));
    g_free(list);
    return out;
  }();
  return families;
}

std::string firstInstalled(std::initializer_list<const char*> candidates, const char* fallback) {
  for (const char* c : candidates)
    if (installedFamilies().count(lower(c))) return c;
  return fallback;
}

// The installed stand-ins for the platform's families: a Helvetica-like sans for Latin
// names, the CJK system family for the Chinese and system names, a monospace family.
enum class Kind { Sans, System, Mono };

const std::string& familyFor(Kind kind) {
  static const std::string sans = firstInstalled({"Liberation Sans", "DejaVu Sans"}, kSystemFamily);
  static const std::string system = kSystemFamily;
  static const std::string mono =
      firstInstalled({"DejaVu Sans Mono", "Liberation Mono"}, kSystemMonoFamily);
  switch (kind) {
    case Kind::Sans:
      return sans;
    case Kind::Mono:
      return mono;
    case Kind::System:
      break;
  }
  return system;
}

struct Style {
  FontWeight weight;
  bool italic;
};

std::optional<Kind> kindOfBase(const std::string& base) {
  static const std::map<std::string, Kind> bases = {
      {"helveticaneue", Kind::Sans},
      {"helvetica neue", Kind::Sans},
      {"helvetica", Kind::Sans},
      {"arial", Kind::Sans},
      {"arialmt", Kind::Sans},
      {"pingfangsc", Kind::System},
      {"pingfangtc", Kind::System},
      {"pingfanghk", Kind::System},
      {"pingfang sc", Kind::System},
      {"pingfang tc", Kind::System},
      {"pingfang hk", Kind::System},
      {"stheitisc", Kind::System},
      {"stheititc", Kind::System},
      {"stheiti", Kind::System},
      {"heiti sc", Kind::System},
      {"heiti tc", Kind::System},
      {".sfuitext", Kind::System},
      {".sfuidisplay", Kind::System},
      {".sfui", Kind::System},
      {"system", Kind::System},
      {".applesystemuifont", Kind::System},
      {"courier", Kind::Mono},
      {"couriernewpsmt", Kind::Mono},
      {"couriernew", Kind::Mono},
      {"courier new", Kind::Mono},
      {"menlo", Kind::Mono},
  };
  auto it = bases.find(base);
  if (it == bases.end()) return std::nullopt;
  return it->second;
}

std::optional<Style> styleOfSuffix(std::string suffix) {
  // "Arial-BoldMT", "Arial-BoldItalicMT", "CourierNewPS-BoldMT".
  if (suffix.size() > 2 && suffix.ends_with("mt")) suffix.resize(suffix.size() - 2);
  static const std::map<std::string, Style> styles = {
      {"", {FontWeight::Regular, false}},
      {"regular", {FontWeight::Regular, false}},
      {"roman", {FontWeight::Regular, false}},
      {"book", {FontWeight::Regular, false}},
      {"ultralight", {FontWeight::UltraLight, false}},
      {"thin", {FontWeight::Thin, false}},
      {"light", {FontWeight::Light, false}},
      {"medium", {FontWeight::Medium, false}},
      {"semibold", {FontWeight::Semibold, false}},
      {"demibold", {FontWeight::Semibold, false}},
      {"bold", {FontWeight::Bold, false}},
      {"condensedbold", {FontWeight::Bold, false}},
      {"heavy", {FontWeight::Heavy, false}},
      {"black", {FontWeight::Black, false}},
      {"condensedblack", {FontWeight::Black, false}},
      {"italic", {FontWeight::Regular, true}},
      {"oblique", {FontWeight::Regular, true}},
      {"ultralightitalic", {FontWeight::UltraLight, true}},
      {"thinitalic", {FontWeight::Thin, true}},
      {"lightitalic", {FontWeight::Light, true}},
      {"mediumitalic", {FontWeight::Medium, true}},
      {"semibolditalic", {FontWeight::Semibold, true}},
      {"bolditalic", {FontWeight::Bold, true}},
      {"boldoblique", {FontWeight::Bold, true}},
  };
  auto it = styles.find(suffix);
  if (it == styles.end()) return std::nullopt;
  return it->second;
}

const char* systemSuffix(FontWeight w) {
  switch (w) {
    case FontWeight::UltraLight:
      return "-Ultralight";
    case FontWeight::Thin:
      return "-Thin";
    case FontWeight::Light:
      return "-Light";
    case FontWeight::Regular:
      return "-Regular";
    case FontWeight::Medium:
      return "-Medium";
    case FontWeight::Semibold:
      return "-Semibold";
    case FontWeight::Bold:
      return "-Bold";
    case FontWeight::Heavy:
      return "-Heavy";
    case FontWeight::Black:
      return "-Black";
  }
  return "";
}

PangoWeight pangoWeight(FontWeight w) {
  switch (w) {
    case FontWeight::UltraLight:
      return PANGO_WEIGHT_ULTRALIGHT;
    case FontWeight::Thin:
      return PANGO_WEIGHT_THIN;
    case FontWeight::Light:
      return PANGO_WEIGHT_LIGHT;
    case FontWeight::Regular:
      return PANGO_WEIGHT_NORMAL;
    case FontWeight::Medium:
      return PANGO_WEIGHT_MEDIUM;
    // None of the installed families has a semibold face; asking for bold gets their bold
    // face or fontconfig's synthetic emboldening, which is what a semibold title should look
    // like next to regular text.
    case FontWeight::Semibold:
      return PANGO_WEIGHT_BOLD;
    case FontWeight::Bold:
      return PANGO_WEIGHT_BOLD;
    case FontWeight::Heavy:
      return PANGO_WEIGHT_ULTRABOLD;
    case FontWeight::Black:
      return PANGO_WEIGHT_HEAVY;
  }
  return PANGO_WEIGHT_NORMAL;
}

struct Metrics {
  double ascender = 0, descender = 0, lineHeight = 0, capHeight = 0, xHeight = 0;
};

Metrics computeMetrics(const Font& font) {
  Metrics m;
  std::lock_guard lock(render_detail::pangoMutex());
  static std::map<std::string, Metrics> cache;
  std::string key = font.pangoDescription();
  if (auto it = cache.find(key); it != cache.end()) return it->second;

  PangoContext* ctx = render_detail::createPangoContext();
  PangoFontDescription* desc = render_detail::fontDescription(font);
  // The first family of the list decides the metrics (not the CJK fallback).
  PangoFont* pf = pango_font_map_load_font(render_detail::fontMap(), ctx, desc);
  hb_font_t* hb = pf ? pango_font_get_hb_font(pf) : nullptr;
  if (hb) {
    // The font's own vertical extents, in Pango units: what Pango's metrics of the font say
    // (pango_font_get_metrics), without the sample text those lay out for their average widths.
    // That layout, in the process's default language rather than the text's, needs a set of
    // fonts of its own, which Pango makes with two threads for every size and weight: a first
    // measure on the main thread then waited for the dynamic loader's lock, which thread
    // creation takes, as long as another thread opened a library (the web engine's).
    hb_font_extents_t extents{};
    hb_font_get_h_extents(hb, &extents);
    m.ascender = extents.ascender / double(PANGO_SCALE);
    m.descender = extents.descender / double(PANGO_SCALE);
    const double height = (extents.ascender - extents.descender + extents.line_gap) / double(PANGO_SCALE);
    m.lineHeight = height > 0 ? height : m.ascender - m.descender;

    int xs = 0, ys = 0;
    hb_font_get_scale(hb, &xs, &ys);
    if (ys != 0) {
      hb_position_t cap = 0, x = 0;
      hb_ot_metrics_get_position_with_fallback(hb, HB_OT_METRICS_TAG_CAP_HEIGHT, &cap);
      hb_ot_metrics_get_position_with_fallback(hb, HB_OT_METRICS_TAG_X_HEIGHT, &x);
      m.capHeight = double(cap) / ys * font.pointSize();
      m.xHeight = double(x) / ys * font.pointSize();
    }
  }
  if (pf) g_object_unref(pf);
  if (m.capHeight <= 0) m.capHeight = m.ascender * 0.7;
  if (m.xHeight <= 0) m.xHeight = m.ascender * 0.5;
  pango_font_description_free(desc);
  g_object_unref(ctx);
  cache.emplace(key, m);
  return m;
}

}  // namespace

void Font::preload() {
  static std::once_flag once;
  std::call_once(once, [] {
    // The font map first: opening the text stack's libraries for it, Pango starts reading
    // fontconfig's configuration on a thread of its own, the longest part. Then the drawing
    // library's group (its files are in by then, the program's calls into it go through their
    // own group).
    render_detail::fontMap();
    loadLazyLibraries(vrv_lazy_load_cairo);
    const Font font = systemFont(15);
    computeMetrics(font);
    std::lock_guard lock(render_detail::pangoMutex());
    PangoContext* ctx = render_detail::createPangoContext();
    PangoFontDescription* desc = render_detail::fontDescription(font);
    PangoFontset* fontset = pango_font_map_load_fontset(render_detail::fontMap(), ctx, desc,
                                                        pango_context_get_language(ctx));
    if (fontset) {
      for (gunichar c : {gunichar('A'), gunichar(0x4E2D)}) {  // "A", "中"
        if (PangoFont* f = pango_fontset_get_font(fontset, c)) {
          pango_font_has_char(f, c);
          g_object_unref(f);
        }
      }
      g_object_unref(fontset);
    }
    pango_font_description_free(desc);
    g_object_unref(ctx);
  });
}

std::vector<Font> Font::interfaceFonts() {
  std::vector<Font> fonts{systemFont(17), systemFont(17, FontWeight::Semibold)};
  for (int size = 10; size <= 20; ++size)
    for (FontWeight weight : {FontWeight::Regular, FontWeight::Bold})
      if (size != 17) fonts.push_back(systemFont(size, weight));
  return fonts;
}

void Font::prepareInterfaceFonts(const std::function<bool()>& ending) {
  static std::mutex mutex;
  static size_t next = 0;  // the fonts before it are prepared
  std::lock_guard lock(mutex);
  const std::vector<Font> fonts = interfaceFonts();
  if (next == fonts.size()) return;
  const auto begun = std::chrono::steady_clock::now();
  for (; next < fonts.size(); ++next) {
    if (ending && ending()) return;
    // Making a thread waits while another thread opens a library: this one waits here, holding
    // nothing, rather than inside Pango, holding the text stack that the main thread's text
    // needs. While the font is prepared no library is opened (one that begins after this wait
    // would hold Pango's threads, and the main thread's text behind them): the opening waits
    // for this font, the next font for the opening.
    std::thread([] {}).join();
    LibraryLoadsHeldOff heldOff;
    computeMetrics(fonts[next]);
    measureText("详情 VR Ag 09，", fonts[next]);
  }
  log(LogLevel::Debug, "Font: the interface's fonts prepared in %lld ms",
      static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                 std::chrono::steady_clock::now() - begun)
                                 .count()));
}

namespace render_detail {

std::recursive_mutex& pangoMutex() {
  static std::recursive_mutex mutex;
  return mutex;
}

PangoFontMap* fontMap() {
  // One font map for the process (Pango's default one is per thread), used under
  // pangoMutex(). 1 point = 1 Cairo user unit, so the resolution is 72.
  static PangoFontMap* map = [] {
    PangoFontMap* m = pango_cairo_font_map_new();
    pango_cairo_font_map_set_resolution(PANGO_CAIRO_FONT_MAP(m), 72);
    return m;
  }();
  return map;
}

PangoContext* createPangoContext() {
  PangoContext* ctx = pango_font_map_create_context(fontMap());
  cairo_font_options_t* options = cairo_font_options_create();
  cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
  cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
  cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
  cairo_font_options_set_subpixel_order(options, CAIRO_SUBPIXEL_ORDER_DEFAULT);
  pango_cairo_context_set_font_options(ctx, options);
  cairo_font_options_destroy(options);
  pango_context_set_round_glyph_positions(ctx, FALSE);
  pango_context_set_language(ctx, pango_language_from_string("zh-cn"));
  pango_context_set_base_dir(ctx, PANGO_DIRECTION_LTR);
  return ctx;
}

PangoFontDescription* fontDescription(const Font& font) {
  PangoFontDescription* desc = pango_font_description_new();
  std::string families = font.familyName();
  if (families != kSystemFamily) families += std::string(",") + kSystemFamily;  // CJK fallback
  pango_font_description_set_family(desc, families.c_str());
  pango_font_description_set_weight(desc, pangoWeight(font.weight()));
  pango_font_description_set_style(desc, font.isItalic() ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
  pango_font_description_set_absolute_size(desc, std::max(0.0, font.pointSize()) * PANGO_SCALE);
  return desc;
}

}  // namespace render_detail

Font Font::systemFont(double size, FontWeight weight) {
  std::string name = ".SFUIText";
  if (weight != FontWeight::Regular) name += systemSuffix(weight);
  return Font(std::move(name), kSystemFamily, size, weight, false);
}

Font Font::italicSystemFont(double size) {
  return Font(".SFUIText-Italic", kSystemFamily, size, FontWeight::Regular, true);
}

std::optional<Font> Font::named(const std::string& name, double size) {
  std::string l = lower(name);
  std::string base = l, suffix;
  if (auto dash = l.find('-'); dash != std::string::npos) {
    base = l.substr(0, dash);
    suffix = l.substr(dash + 1);
  }
  // "CourierNewPS-BoldMT" and "CourierNewPSMT".
  if (base.ends_with("ps") && base.size() > 2 && !kindOfBase(base)) base.resize(base.size() - 2);
  auto kind = kindOfBase(base);
  auto style = styleOfSuffix(suffix);
  if (!kind || !style) return std::nullopt;
  return Font(name, familyFor(*kind), size, style->weight, style->italic);
}

Font Font::withSize(double size) const {
  Font f = *this;
  f.size_ = size;
  return f;
}

double Font::ascender() const {
  return computeMetrics(*this).ascender;
}
double Font::descender() const {
  return computeMetrics(*this).descender;
}
double Font::lineHeight() const {
  return computeMetrics(*this).lineHeight;
}
double Font::capHeight() const {
  return computeMetrics(*this).capHeight;
}
double Font::xHeight() const {
  return computeMetrics(*this).xHeight;
}

std::string Font::pangoDescription() const {
  PangoFontDescription* desc = render_detail::fontDescription(*this);
  char* text = pango_font_description_to_string(desc);
  std::string out = text;
  g_free(text);
  pango_font_description_free(desc);
  return out;
}

}  // namespace kit
