#include "kit/host/ScreenRenderer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <numbers>
#include <string>
#include <utility>

#include "kit/core/Clock.h"
#include "kit/core/Date.h"
#include "kit/core/Text.h"
#include "kit/render/Color.h"
#include "kit/render/Font.h"
#include "kit/render/GraphicsContext.h"
#include "kit/render/Image.h"
#include "kit/render/Path.h"
#include "kit/render/Text.h"
#include "kit/ui/Animation.h"
#include "kit/ui/Application.h"
#include "kit/ui/BarBackdrop.h"
#include "kit/ui/ExternalContent.h"
#include "kit/ui/Keyboard.h"
#include "kit/ui/Layer.h"
#include "kit/ui/Screen.h"
#include "kit/ui/TextField.h"
#include "kit/ui/TextView.h"
#include "kit/ui/Window.h"

namespace kit {

// --- Status bar ---

StatusBarAppearance statusBarAppearance(const Window& window) {
  StatusBarAppearance a;
  ViewController* top = window.topmostController();
  // Each question may be handed down to a child (a container defers to the screen it shows).
  ViewController* forHidden = top;
  for (int guard = 0; forHidden && guard < 64; ++guard) {
    ViewController* child = forHidden->childViewControllerForStatusBarHidden();
    if (!child || child == forHidden) break;
    forHidden = child;
  }
  ViewController* forStyle = top;
  for (int guard = 0; forStyle && guard < 64; ++guard) {
    ViewController* child = forStyle->childViewControllerForStatusBarStyle();
    if (!child || child == forStyle) break;
    forStyle = child;
  }
  a.hidden = Application::shared().isStatusBarHidden() || Screen::main().isLandscape() ||
             (forHidden && forHidden->prefersStatusBarHidden());
  if (forStyle) a.style = forStyle->preferredStatusBarStyle();
  return a;
}

namespace {

Font statusFont(FontWeight weight = FontWeight::Regular) { return Font::systemFont(12, weight); }

// Draws `text` vertically centred on the bar, with `x` its left edge (align -1), centre (0) or
// right edge (1). Returns the text's width.
double drawBarText(GraphicsContext& ctx, const std::string& text, double x, const Font& font,
                   const Color& color, int align /* -1 left edge, 0 centre, 1 right edge */) {
  TextLayoutOptions options;
  options.font = font;
  options.color = color;
  TextLayout layout(text, options);
  Size s = layout.size();
  double left = align < 0 ? x : align == 0 ? x - s.width / 2 : x - s.width;
  layout.draw(ctx, {left, std::round((kStatusBarHeight - s.height) / 2 * 2) / 2});
  return s.width;
}

void drawSignal(GraphicsContext& ctx, double x, const Color& color) {
  const double d = 5.5, pitch = 6.5, cy = kStatusBarHeight / 2;
  for (int i = 0; i < 5; ++i) {
    Rect dot{x + i * pitch, cy - d / 2, d, d};
    if (i < 4) {
      ctx.fillPath(Path::ellipse(dot), color);
    } else {
      StrokeStyle s;
      s.width = 1;
      ctx.strokePath(Path::ellipse(dot.insetBy(0.5, 0.5)), color, s);
    }
  }
}

// A Wi-Fi fan: a filled wedge and two arcs, opening upwards from (cx, bottom).
void drawWifi(GraphicsContext& ctx, double cx, double bottom, const Color& color) {
  const double start = -std::numbers::pi * 3 / 4, end = -std::numbers::pi / 4;
  Path wedge;
  wedge.moveTo({cx, bottom});
  wedge.addArc({cx, bottom}, 3.6, start, end, true);
  wedge.close();
  ctx.fillPath(wedge, color);
  StrokeStyle s;
  s.width = 1.6;
  s.cap = LineCap::Round;
  for (double r : {6.3, 9.2}) {
    // addArc joins from the current point: start the sub-path on the arc.
    Path arc;
    arc.moveTo({cx + r * std::cos(start), bottom + r * std::sin(start)});
    arc.addArc({cx, bottom}, r, start, end, true);
    ctx.strokePath(arc, color, s);
  }
}

// The network activity spinner's spokes: it steps one spoke a twelfth of a second.
constexpr int kSpinnerSteps = 12;

// The spinning network activity indicator: twelve spokes, the bright one turning.
void drawActivity(GraphicsContext& ctx, Point center, const Color& color) {
  const int spokes = kSpinnerSteps;
  int phase = int(std::floor(clock().now() * spokes)) % spokes;
  StrokeStyle s;
  s.width = 1.3;
  s.cap = LineCap::Round;
  for (int i = 0; i < spokes; ++i) {
    double angle = 2 * std::numbers::pi * i / spokes - std::numbers::pi / 2;
    int age = (phase - i + spokes) % spokes;
    Path spoke;
    spoke.moveTo({center.x + 2.6 * std::cos(angle), center.y + 2.6 * std::sin(angle)});
    spoke.lineTo({center.x + 5.2 * std::cos(angle), center.y + 5.2 * std::sin(angle)});
    ctx.strokePath(spoke, color.withAlpha(color.a * (1.0 - age * 0.07)), s);
  }
}

void drawBattery(GraphicsContext& ctx, double right, const Color& color) {
  const double w = 24.5, h = 11.5;
  Rect body{right - w - 2, (kStatusBarHeight - h) / 2, w, h};
  StrokeStyle s;
  s.width = 1;
  ctx.strokePath(Path::roundedRect(body.insetBy(0.5, 0.5), 2.5), color, s);
  ctx.fillPath(Path::roundedRect(body.insetBy(2, 2), 1.2), color);
  Rect nub{body.maxX() + 0.5, kStatusBarHeight / 2 - 2, 1.5, 4};
  ctx.fillPath(Path::roundedRect(nub, 0.7), color);
}

// The status bar shows the machine's own time, like a phone's.
const DateFormatter& timeFormatter() {
  static const DateFormatter formatter("HH:mm", systemTimeZone());
  return formatter;
}

void drawStatusBar(GraphicsContext& ctx, double width, StatusBarStyle style) {
  Color color = style == StatusBarStyle::LightContent ? Color::whiteColor() : Color::black();
  ctx.save();
  double x = 6;
  drawSignal(ctx, x, color);
  x += 5 * 6.5 + 3;
  x += drawBarText(ctx, kStatusBarCarrier, x, statusFont(), color, -1);
  x += 5;
  drawWifi(ctx, x + 6.5, 14.8, color);
  x += 13 + 5;
  if (Application::shared().isNetworkActivityIndicatorVisible()) drawActivity(ctx, {x + 5.5, kStatusBarHeight / 2}, color);

  drawBarText(ctx, timeFormatter().string(clock().wallTime()), width / 2, statusFont(FontWeight::Semibold), color, 0);

  double right = width - 5;
  drawBattery(ctx, right, color);
  drawBarText(ctx, "100%", right - 28.5 - 3, statusFont(), color, 1);
  ctx.restore();
}

// --- Keyboard panel ---

const Color kPanelColor = Color::rgb(210, 210, 210);
const Color kLetterCap = Color::whiteColor();
const Color kFunctionCap = Color::rgb(172, 179, 188);
const Color kCapShadow = Color::rgb(136, 138, 142);

void drawKeyboard(GraphicsContext& ctx, const Rect& panel) {
  ctx.save();
  ctx.clipToRect(panel);
  ctx.fillRect(panel, kPanelColor);
  ctx.fillRect({panel.x(), panel.y(), panel.width(), 0.5}, Color::rgb(180, 180, 180));
  const bool shifted = Keyboard::shared().isShifted();
  for (const SoftKey& key : softKeyboardKeys(panel)) {
    // Shift on shows as a light cap.
    bool letter = key.kind == SoftKey::Kind::Character || key.kind == SoftKey::Kind::Space ||
                  (key.kind == SoftKey::Kind::Shift && shifted);
    ctx.fillPath(Path::roundedRect(key.frame.offsetBy(0, 1), 5), kCapShadow);
    ctx.fillPath(Path::roundedRect(key.frame, 5), letter ? kLetterCap : kFunctionCap);
    if (key.label.empty()) continue;
    TextLayoutOptions options;
    bool big = key.kind == SoftKey::Kind::Character;
    options.font = Font::systemFont(big ? 22 : 15, big ? FontWeight::Light : FontWeight::Regular);
    options.color = Color::black();
    options.maxWidth = key.frame.width();
    options.alignment = TextAlignment::Center;
    options.numberOfLines = 1;
    TextLayout layout(key.label, options);
    Size s = layout.size();
    layout.draw(ctx, {key.frame.x(), key.frame.midY() - s.height / 2 - (big ? 1 : 0)});
  }
  // Shift and backspace are drawn as glyphs rather than text, so no font has to have them.
  StrokeStyle line;
  line.width = 1.3;
  line.join = LineJoin::Round;
  for (const SoftKey& key : softKeyboardKeys(panel)) {
    Point c = key.frame.center();
    if (key.kind == SoftKey::Kind::Shift) {
      Path arrow;
      arrow.moveTo({c.x, c.y - 8});
      arrow.lineTo({c.x + 8, c.y + 1});
      arrow.lineTo({c.x + 4, c.y + 1});
      arrow.lineTo({c.x + 4, c.y + 7});
      arrow.lineTo({c.x - 4, c.y + 7});
      arrow.lineTo({c.x - 4, c.y + 1});
      arrow.lineTo({c.x - 8, c.y + 1});
      arrow.close();
      if (shifted) ctx.fillPath(arrow, Color::black());
      ctx.strokePath(arrow, Color::black(), line);
    } else if (key.kind == SoftKey::Kind::Backspace) {
      Path tag;
      tag.moveTo({c.x - 11, c.y});
      tag.lineTo({c.x - 5, c.y - 7});
      tag.lineTo({c.x + 10, c.y - 7});
      tag.lineTo({c.x + 10, c.y + 7});
      tag.lineTo({c.x - 5, c.y + 7});
      tag.close();
      ctx.strokePath(tag, Color::black(), line);
      Path cross;
      cross.moveTo({c.x - 1.5, c.y - 3.5});
      cross.lineTo({c.x + 5.5, c.y + 3.5});
      cross.moveTo({c.x + 5.5, c.y - 3.5});
      cross.lineTo({c.x - 1.5, c.y + 3.5});
      ctx.strokePath(cross, Color::black(), line);
    }
  }
  ctx.restore();
}

ReturnKeyType clientReturnKeyType() {
  Responder* client = Keyboard::shared().client();
  if (auto* field = dynamic_cast<TextField*>(client)) return field->returnKeyType();
  if (auto* text = dynamic_cast<TextView*>(client)) return text->returnKeyType();
  return ReturnKeyType::Default;
}

}  // namespace

std::string returnKeyTitle(ReturnKeyType type) {
  switch (type) {
    case ReturnKeyType::Go: return "前往";
    case ReturnKeyType::Google:
    case ReturnKeyType::Yahoo:
    case ReturnKeyType::Search: return "搜索";
    case ReturnKeyType::Join: return "加入";
    case ReturnKeyType::Next: return "下一项";
    case ReturnKeyType::Route: return "路线";
    case ReturnKeyType::Send: return "发送";
    case ReturnKeyType::Done: return "完成";
    case ReturnKeyType::EmergencyCall: return "紧急呼叫";
    case ReturnKeyType::Continue: return "继续";
    case ReturnKeyType::Default: break;
  }
  return "换行";
}

std::vector<SoftKey> softKeyboardKeys(const Rect& panel) {
  std::vector<SoftKey> keys;
  if (panel.isEmpty()) return keys;
  const Keyboard& keyboard = Keyboard::shared();
  const bool letters = keyboard.softLayout() == Keyboard::SoftLayout::Letters;
  const double side = 3, gap = 6;
  const double rowPitch = panel.height() / 4;
  const double keyHeight = std::round(rowPitch * 0.78);
  const double keyWidth = (panel.width() - 2 * side - 9 * gap) / 10;
  auto rowTop = [&](int row) { return panel.y() + row * rowPitch + (rowPitch - keyHeight) / 2 + 1; };
  // One key per character of `caps` (ASCII), or per entry of `symbols`.
  auto addKeys = [&](const std::vector<std::string>& caps, double left, double top, double width) {
    for (size_t i = 0; i < caps.size(); ++i) {
      SoftKey k;
      k.kind = SoftKey::Kind::Character;
      k.frame = {left + i * (width + gap), top, width, keyHeight};
      k.label = caps[i];
      k.text = caps[i];
      keys.push_back(k);
    }
  };
  auto split = [](std::string_view chars) {
    std::vector<std::string> out;
    for (char c : chars) out.emplace_back(1, c);
    return out;
  };
  const double wide = std::round(keyWidth * 1.33);
  if (letters) {
    // The caps show capitals; a tap types the small letter unless shift is on.
    auto letterKeys = [&](std::string_view row, double left, double top) {
      size_t first = keys.size();
      addKeys(split(row), left, top, keyWidth);
      for (size_t i = first; i < keys.size(); ++i)
        if (!keyboard.isShifted()) keys[i].text = toLower(keys[i].label);
    };
    letterKeys("QWERTYUIOP", panel.x() + side, rowTop(0));
    letterKeys("ASDFGHJKL", panel.x() + side + (keyWidth + gap) / 2, rowTop(1));
    // Third row: shift, seven letters centred, backspace.
    letterKeys("ZXCVBNM", panel.midX() - (7 * keyWidth + 6 * gap) / 2, rowTop(2));
    keys.push_back({SoftKey::Kind::Shift, {panel.x() + side, rowTop(2), wide, keyHeight}, "", ""});
  } else {
    addKeys(split("1234567890"), panel.x() + side, rowTop(0), keyWidth);
    addKeys({"-", "/", ":", ";", "(", ")", "\u00a5", "&", "@", "\""}, panel.x() + side, rowTop(1), keyWidth);
    // Third row: five wider punctuation keys between the edge keys' places.
    const double punctuation = std::round(keyWidth * 1.4);
    addKeys(split(".,?!'"), panel.midX() - (5 * punctuation + 4 * gap) / 2, rowTop(2), punctuation);
  }
  keys.push_back({SoftKey::Kind::Backspace, {panel.maxX() - side - wide, rowTop(2), wide, keyHeight}, "", ""});
  // Bottom row: letters or numbers, language, space, return. The language key names the
  // language it switches to.
  double top = rowTop(3);
  double x = panel.x() + side;
  const double fn = std::round(keyWidth * 1.25);
  const double ret = std::round(keyWidth * 2.8);
  keys.push_back({SoftKey::Kind::Mode, {x, top, fn, keyHeight}, letters ? "123" : "ABC", ""});
  x += fn + gap;
  const bool chinese = keyboard.currentInputMode().primaryLanguage == kChineseInputLanguage;
  keys.push_back({SoftKey::Kind::Language, {x, top, fn, keyHeight}, chinese ? "英" : "中", ""});
  x += fn + gap;
  double spaceRight = panel.maxX() - side - ret - gap;
  keys.push_back({SoftKey::Kind::Space, {x, top, spaceRight - x, keyHeight}, "空格", " "});
  keys.push_back({SoftKey::Kind::Return, {panel.maxX() - side - ret, top, ret, keyHeight},
                  returnKeyTitle(clientReturnKeyType()), ""});
  return keys;
}

std::optional<SoftKey> softKeyAt(const Rect& panel, Point point) {
  // Between caps, the nearest key in the row takes the touch, as on a phone.
  std::optional<SoftKey> best;
  double bestDistance = 1e9;
  for (const SoftKey& key : softKeyboardKeys(panel)) {
    Rect slot = key.frame.insetBy(-4, -7);
    if (!slot.contains(point)) continue;
    double d = std::hypot(point.x - key.frame.midX(), point.y - key.frame.midY());
    if (d < bestDistance) bestDistance = d, best = key;
  }
  return best;
}

std::optional<Rect> visibleKeyboardFrame() {
  // Where it is drawn: also while it slides away after hiding.
  Rect panel = Keyboard::shared().presentationFrame();
  if (panel.isEmpty() || !panel.intersects(Screen::main().bounds())) return std::nullopt;
  return panel;
}

bool isScreenAnimating() {
  Keyboard& keyboard = Keyboard::shared();
  return Animator::hasAnimationsOnScreen() || Layer::anyLayerAnimatingOnScreen() ||
         !(keyboard.presentationFrame() == keyboard.frame());
}

double statusBarChangesIn(const Window* window) {
  if (!window || statusBarAppearance(*window).hidden) return std::numeric_limits<double>::infinity();
  // The clock shows hours and minutes: it changes as the minute turns (every time zone is whole
  // minutes from the clock's).
  double in = 60 - std::fmod(clock().wallTime(), 60);
  if (Application::shared().isNetworkActivityIndicatorVisible()) {
    const double now = clock().now();
    in = std::min(in, (std::floor(now * kSpinnerSteps + 1e-9) + 1) / kSpinnerSteps - now);
  }
  return in;
}

void renderScreen(GraphicsContext& ctx, Window& window) {
  window.layoutIfNeeded();
  ctx.save();
  Rect f = window.frame();
  ctx.translate(f.x(), f.y());
  window.drawHierarchy(ctx);
  ctx.restore();

  StatusBarAppearance bar = statusBarAppearance(window);
  if (!bar.hidden) drawStatusBar(ctx, Screen::main().bounds().width(), bar.style);

  if (auto panel = visibleKeyboardFrame()) drawKeyboard(ctx, *panel);
}

void preloadStatusBarClock() {
  timeFormatter();
}

void preloadStatusBarText() {
  // The texts and fonts of the bar (the clock's digits stand for any time): their fonts are
  // looked up and their glyphs shaped once.
  for (const auto& [text, font] : {std::pair{std::string(kStatusBarCarrier), statusFont()},
                                   std::pair{std::string("08:00"), statusFont(FontWeight::Semibold)},
                                   std::pair{std::string("100%"), statusFont()}}) {
    TextLayoutOptions options;
    options.font = font;
    TextLayout(text, options).size();
  }
}

std::shared_ptr<Image> snapshotScreen(Window& window, double scale) {
  Rect screen = Screen::main().bounds();
  auto ctx = GraphicsContext::bitmap(screen.size, scale, true);
  ctx->fillRect(screen, Color::black());
  renderScreen(*ctx, window);
  return ctx->makeImage();
}

// --- The host's frame ---

namespace {

constexpr int kTile = 32;  // pixels on a side of the overlay's emptiness tiles

using PixelBox = ScreenFrame::PixelBox;

PixelBox toPixels(const Rect& r, double scale, int w, int h) {
  PixelBox p{int(std::floor(r.minX() * scale + 1e-6)), int(std::floor(r.minY() * scale + 1e-6)),
             int(std::ceil(r.maxX() * scale - 1e-6)), int(std::ceil(r.maxY() * scale - 1e-6))};
  return p.intersection({0, 0, w, h});
}

// Premultiplied source over destination, rounded as pixman does it. Without branches (a
// source alpha of 0 or 255 comes out exact), so that the row loop vectorises.
inline uint32_t over(uint32_t s, uint32_t d) {
  uint32_t ia = 255 - (s >> 24);
  uint32_t rb = (d & 0x00FF00FFu) * ia + 0x00800080u;
  rb = ((rb + ((rb >> 8) & 0x00FF00FFu)) >> 8) & 0x00FF00FFu;
  uint32_t ag = ((d >> 8) & 0x00FF00FFu) * ia + 0x00800080u;
  ag = (ag + ((ag >> 8) & 0x00FF00FFu)) & 0xFF00FF00u;
  return s + (rb | ag);
}

// The overlay's pixels over the screen's, a vector of pixels at a time where the compiler has
// vector extensions: the same arithmetic, each pixel's alpha spread over two 16-bit lanes
// (plain SSE2 or AVX2 operations, no byte shuffles). Returns where the vectors stopped.
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#define KIT_BLEND_DISPATCH 1
#endif
#if defined(__GNUC__)
template <int kBytes>
__attribute__((always_inline)) inline int blendVectors(const uint32_t* src, uint32_t* out, int n) {
  typedef uint32_t Words __attribute__((vector_size(kBytes)));
  typedef uint16_t Halves __attribute__((vector_size(kBytes)));
  constexpr int kPixels = kBytes / 4;
  int x = 0;
  for (; x + kPixels <= n; x += kPixels) {
    Words s, d;
    std::memcpy(&s, src + x, kBytes);
    std::memcpy(&d, out + x, kBytes);
    Words ia = 255 - (s >> 24);
    Halves iah = (Halves)(ia | (ia << 16));
    Halves rb = (Halves)(d & 0x00FF00FFu) * iah + 128;
    rb = (rb + (rb >> 8)) >> 8;
    Halves ag = (Halves)((d >> 8) & 0x00FF00FFu) * iah + 128;
    ag = (ag + (ag >> 8)) >> 8;
    Words r = s + ((Words)rb | ((Words)ag << 8));
    std::memcpy(out + x, &r, kBytes);
  }
  return x;
}
#endif
#if KIT_BLEND_DISPATCH
__attribute__((target("avx2"))) int blendVectorsAvx2(const uint32_t* src, uint32_t* out, int n) {
  return blendVectors<32>(src, out, n);
}
const bool kHasAvx2 = [] {
  __builtin_cpu_init();  // this runs among the static constructors
  return __builtin_cpu_supports("avx2") != 0;
}();
#endif

void blendRow(const uint32_t* src, uint32_t* out, int n) {
  int x = 0;
#if KIT_BLEND_DISPATCH
  x = kHasAvx2 ? blendVectorsAvx2(src, out, n) : blendVectors<16>(src, out, n);
#elif defined(__GNUC__)
  x = blendVectors<16>(src, out, n);
#endif
  for (; x < n; ++x) out[x] = over(src[x], out[x]);
}

// Where a GL view's content can be composited by the host: its view on screen unrotated and
// unscaled, opaque, still, not masked by a rounded clip, covering whole pixels at the content's
// own size. `hole` is the part on screen (rectangular clips applied), `offset` where the
// content's pixel (0, 0) lies on screen.
struct Placement {
  ExternalContent* content = nullptr;
  View* view = nullptr;
  PixelBox hole;
  int offsetX = 0, offsetY = 0;
};

std::optional<Placement> placementOf(ExternalContent& content, Window& window, double scale, int w, int h) {
  View* v = content.contentView();
  if (!v || v->window() != &window) return std::nullopt;
  for (View* u = v; u; u = u->superview()) {
    const Layer& L = u->layer();
    if (u->isHidden() || u->presentationAlpha() < 1 || u->isAnimating() || !L.animationKeys().empty() || L.mask)
      return std::nullopt;
    if (L.masksToBounds && L.cornerRadius > 0) return std::nullopt;
  }
  Rect b = v->bounds();
  Point o = v->convertPointTo(b.origin, nullptr);
  Point ox = v->convertPointTo({b.x() + 1, b.y()}, nullptr), oy = v->convertPointTo({b.x(), b.y() + 1}, nullptr);
  auto near = [](double a, double c) { return std::abs(a - c) < 1e-6; };
  if (!near(ox.x - o.x, 1) || !near(ox.y, o.y) || !near(oy.y - o.y, 1) || !near(oy.x, o.x)) return std::nullopt;
  double px = o.x * scale, py = o.y * scale;
  if (!near(px, std::round(px)) || !near(py, std::round(py))) return std::nullopt;
  int cw = content.contentPixelWidth(), ch = content.contentPixelHeight();
  if (cw <= 0 || ch <= 0 || !near(b.width() * scale, cw) || !near(b.height() * scale, ch)) return std::nullopt;
  Placement p;
  p.content = &content;
  p.view = v;
  p.offsetX = int(std::lround(px));
  p.offsetY = int(std::lround(py));
  p.hole = PixelBox{p.offsetX, p.offsetY, p.offsetX + cw, p.offsetY + ch}.intersection({0, 0, w, h});
  for (View* u = v->superview(); u; u = u->superview())
    if (u->clipsToBounds()) p.hole = p.hole.intersection(toPixels(u->convertRectTo(u->bounds(), nullptr), scale, w, h));
  if (p.hole.isEmpty()) return std::nullopt;
  return p;
}

std::string statusBarKey(Window* window) {
  if (!window) return {};
  StatusBarAppearance bar = statusBarAppearance(*window);
  if (bar.hidden) return "hidden";
  std::string key = timeFormatter().string(clock().wallTime()) + (bar.style == StatusBarStyle::LightContent ? "L" : "D");
  if (Application::shared().isNetworkActivityIndicatorVisible())
    key += std::to_string(int(std::floor(clock().now() * kSpinnerSteps)) % kSpinnerSteps);
  return key;
}

// What the keyboard panel's caps show: its layout, shift and language, and the return key's
// title.
std::string keyboardKeysKey() {
  return std::to_string(Keyboard::shared().softKeysSerial()) + returnKeyTitle(clientReturnKeyType());
}

}  // namespace

struct ScreenFrame::State {
  bool incremental = true;
  DisplayDirt dirt{true, {}};
  Window* window = nullptr;
  std::string statusBar;
  std::optional<Rect> keyboard;
  std::string keyboardKeys;
  std::map<const ExternalContent*, uint64_t> serials;
  const ExternalContent* placed = nullptr;
  PixelBox hole;
  std::vector<uint8_t> tiles;  // 1 where the overlay has a visible pixel
  int tilesX = 0, tilesY = 0;
};

ScreenFrame::ScreenFrame() : state_(std::make_unique<State>()) {}
ScreenFrame::~ScreenFrame() = default;

void ScreenFrame::invalidate(const DisplayDirt& dirt) { state_->dirt.add(dirt); }

ScreenFrame::PixelBox ScreenFrame::PixelBox::intersection(const PixelBox& o) const {
  return {std::max(x0, o.x0), std::max(y0, o.y0), std::min(x1, o.x1), std::min(y1, o.y1)};
}

void ScreenFrame::PixelBox::add(const PixelBox& o) {
  if (o.isEmpty()) return;
  if (isEmpty()) {
    *this = o;
    return;
  }
  x0 = std::min(x0, o.x0), y0 = std::min(y0, o.y0), x1 = std::max(x1, o.x1), y1 = std::max(y1, o.y1);
}

void ScreenFrame::setIncremental(bool incremental) {
  state_->incremental = incremental;
  state_->dirt.everything = true;
}

bool ScreenFrame::needsRender(Window* window) {
  State& st = *state_;
  st.dirt.add(takeDisplayDirt());
  if (!st.dirt.isEmpty() || window != st.window || statusBarKey(window) != st.statusBar ||
      visibleKeyboardFrame() != st.keyboard || (st.keyboard && keyboardKeysKey() != st.keyboardKeys))
    return true;
  for (ExternalContent* c : ExternalContent::all()) {
    View* v = c->contentView();
    if (!v || v->window() != window) continue;
    auto it = st.serials.find(c);
    if (it == st.serials.end() || it->second != c->contentSerial()) return true;
  }
  return false;
}

void ScreenFrame::render(Window* window, double scale) {
  State& st = *state_;
  Size points = Screen::main().bounds().size;
  int w = int(std::lround(points.width * scale)), h = int(std::lround(points.height * scale));
  DisplayDirt dirt = std::exchange(st.dirt, DisplayDirt{});
  dirt.add(takeDisplayDirt());
  changed_ = {};
  if (w != width_ || h != height_) {
    width_ = w;
    height_ = h;
    pixels_.assign(size_t(w) * h, 0);
    overlay_.clear();
    dirt.everything = true;
  }
  if (w <= 0 || h <= 0) return;
  if (window != st.window || !st.incremental) dirt.everything = true;
  st.window = window;
  // The status bar and the keyboard panel are the renderer's own drawing: it sees their changes.
  if (std::string bar = statusBarKey(window); bar != st.statusBar) {
    st.statusBar = bar;
    dirt.add(Rect{0, 0, points.width, kStatusBarHeight});
  }
  if (auto keyboard = visibleKeyboardFrame(); keyboard != st.keyboard) {
    if (st.keyboard) dirt.add(*st.keyboard);
    if (keyboard) dirt.add(*keyboard);
    st.keyboard = keyboard;
    st.keyboardKeys = keyboardKeysKey();
  } else if (std::string keys = keyboardKeysKey(); keyboard && keys != st.keyboardKeys) {
    dirt.add(*keyboard);
    st.keyboardKeys = keys;
  }

  // The GL view to composite, if one qualifies; new frames of the others are drawn as pictures.
  std::optional<Placement> placed;
  bool contentChanged = false;
  std::map<const ExternalContent*, uint64_t> serials;
  for (ExternalContent* c : ExternalContent::all()) {
    View* v = c->contentView();
    if (!window || !v || v->window() != window) continue;
    uint64_t serial = c->contentSerial();
    auto it = st.serials.find(c);
    bool changed = it == st.serials.end() || it->second != serial;
    serials[c] = serial;
    if (!placed && st.incremental)
      if ((placed = placementOf(*c, *window, scale, w, h))) {
        contentChanged = changed;
        continue;
      }
    if (changed) dirt.add(v->screenExtent());
  }
  st.serials = std::move(serials);
  const ExternalContent* now = placed ? placed->content : nullptr;
  if (now != st.placed || (placed && !(placed->hole == st.hole))) dirt.everything = true;
  st.placed = now;
  st.hole = placed ? placed->hole : PixelBox{};
  composited_ = now;

  // A bar that blurs what lies under it mixes the pixels across its area: drawn again in part,
  // it would blur its own last picture where it was not drawn. Touched, it is drawn whole.
  if (!dirt.everything && window) {
    std::vector<Rect> blurring = BarBackdrop::blurAreas();
    for (bool grew = true; grew;) {
      grew = false;
      for (Rect& area : blurring) {
        if (area.isEmpty()) continue;
        bool touched = std::any_of(dirt.rects.begin(), dirt.rects.end(), [&](const Rect& r) { return r.intersects(area); });
        if (!touched) continue;
        dirt.add(area);
        area = Rect{};
        grew = !dirt.everything;
      }
    }
  }

  std::vector<PixelBox> areas;
  if (dirt.everything) {
    areas.push_back({0, 0, w, h});
  } else {
    for (const Rect& r : dirt.rects)
      if (PixelBox p = toPixels(r, scale, w, h); !p.isEmpty()) areas.push_back(p);
  }

  uint32_t* target = pixels_.data();
  if (placed) {
    if (overlay_.size() != pixels_.size()) overlay_.assign(pixels_.size(), 0);
    target = overlay_.data();
  }
  for (const PixelBox& a : areas) changed_.add(a);
  if (!areas.empty()) {
    auto ctx = GraphicsContext::forPixels(reinterpret_cast<uint8_t*>(target), w, h, w * 4, scale);
    if (!dirt.everything) {
      Path clip;
      for (const PixelBox& a : areas) clip.addRect({a.x0 / scale, a.y0 / scale, (a.x1 - a.x0) / scale, (a.y1 - a.y0) / scale});
      ctx->clipToPath(clip);
    }
    ctx->fillRect({0, 0, points.width, points.height}, Color::black());
    View::setExternallyComposited(placed ? placed->view : nullptr);
    if (window) renderScreen(*ctx, *window);
    View::setExternallyComposited(nullptr);
    ++treeDraws_;
  }
  if (!placed) return;

  // The overlay's tiles that show something, looked at again where it was drawn.
  int tx = (w + kTile - 1) / kTile, ty = (h + kTile - 1) / kTile;
  if (tx != st.tilesX || ty != st.tilesY) {
    st.tilesX = tx;
    st.tilesY = ty;
    st.tiles.assign(size_t(tx) * ty, 1);
  }
  for (const PixelBox& a : areas) {
    for (int j = a.y0 / kTile; j * kTile < a.y1; ++j)
      for (int i = a.x0 / kTile; i * kTile < a.x1; ++i) {
        PixelBox t = PixelBox{i * kTile, j * kTile, (i + 1) * kTile, (j + 1) * kTile}.intersection({0, 0, w, h});
        uint32_t any = 0;
        for (int y = t.y0; y < t.y1; ++y) {
          const uint32_t* row = overlay_.data() + size_t(y) * w;
          for (int x = t.x0; x < t.x1; ++x) any |= row[x];
        }
        st.tiles[size_t(j) * tx + i] = (any >> 24) != 0;
      }
  }
  // What was drawn goes to the screen as it is; inside the hole the GL content comes first,
  // read again where the overlay changed (all of it for a new GL frame), the overlay over it.
  for (const PixelBox& a : areas)
    for (int y = a.y0; y < a.y1; ++y)
      std::copy(overlay_.data() + size_t(y) * w + a.x0, overlay_.data() + size_t(y) * w + a.x1,
                pixels_.data() + size_t(y) * w + a.x0);
  std::vector<PixelBox> under;
  if (contentChanged || dirt.everything) {
    under.push_back(placed->hole);
  } else {
    for (const PixelBox& a : areas)
      if (PixelBox p = a.intersection(placed->hole); !p.isEmpty()) under.push_back(p);
  }
  for (const PixelBox& u : under) {
    changed_.add(u);
    uint32_t* dst = pixels_.data() + size_t(u.y0) * w + u.x0;
    if (!placed->content->readContent(u.x0 - placed->offsetX, u.y0 - placed->offsetY, u.x1 - u.x0, u.y1 - u.y0,
                                      reinterpret_cast<uint8_t*>(dst), w * 4)) {
      for (int y = u.y0; y < u.y1; ++y)
        std::fill(pixels_.data() + size_t(y) * w + u.x0, pixels_.data() + size_t(y) * w + u.x1, 0xFF000000u);
    }
    // Row by row across runs of visible tiles, so that memory is walked in order.
    for (int j = u.y0 / kTile; j * kTile < u.y1; ++j) {
      const uint8_t* visible = st.tiles.data() + size_t(j) * tx;
      const int y0 = std::max(u.y0, j * kTile), y1 = std::min(u.y1, (j + 1) * kTile);
      for (int i = u.x0 / kTile; i * kTile < u.x1;) {
        if (!visible[i]) {
          ++i;
          continue;
        }
        int end = i + 1;
        while (end * kTile < u.x1 && visible[end]) ++end;
        const int x0 = std::max(u.x0, i * kTile), x1 = std::min(u.x1, end * kTile);
        for (int y = y0; y < y1; ++y)
          blendRow(overlay_.data() + size_t(y) * w + x0, pixels_.data() + size_t(y) * w + x0, x1 - x0);
        i = end;
      }
    }
  }
}

}  // namespace kit
