#include "kit/host/ScreenRenderer.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "kit/core/Clock.h"
#include "kit/core/Date.h"
#include "kit/render/Color.h"
#include "kit/render/Font.h"
#include "kit/render/GraphicsContext.h"
#include "kit/render/Image.h"
#include "kit/render/Path.h"
#include "kit/render/Text.h"
#include "kit/ui/Animation.h"
#include "kit/ui/Application.h"
#include "kit/ui/Keyboard.h"
#include "kit/ui/Layer.h"
#include "kit/ui/Screen.h"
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

// The spinning network activity indicator: twelve spokes, the bright one turning.
void drawActivity(GraphicsContext& ctx, Point center, const Color& color) {
  const int spokes = 12;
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

const DateFormatter& timeFormatter() {
  static const DateFormatter formatter("HH:mm", kDefaultTimeZone);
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
  for (const SoftKey& key : softKeyboardKeys(panel)) {
    bool letter = key.kind == SoftKey::Kind::Character || key.kind == SoftKey::Kind::Space;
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

}  // namespace

std::vector<SoftKey> softKeyboardKeys(const Rect& panel) {
  std::vector<SoftKey> keys;
  if (panel.isEmpty()) return keys;
  const double side = 3, gap = 6;
  const double rowPitch = panel.height() / 4;
  const double keyHeight = std::round(rowPitch * 0.78);
  const double keyWidth = (panel.width() - 2 * side - 9 * gap) / 10;
  auto rowTop = [&](int row) { return panel.y() + row * rowPitch + (rowPitch - keyHeight) / 2 + 1; };
  auto addLetters = [&](const std::string& letters, double left, double top) {
    for (size_t i = 0; i < letters.size(); ++i) {
      SoftKey k;
      k.kind = SoftKey::Kind::Character;
      k.frame = {left + i * (keyWidth + gap), top, keyWidth, keyHeight};
      k.label = std::string(1, letters[i]);
      k.text = std::string(1, char(letters[i] - 'A' + 'a'));
      keys.push_back(k);
    }
  };
  addLetters("QWERTYUIOP", panel.x() + side, rowTop(0));
  addLetters("ASDFGHJKL", panel.x() + side + (keyWidth + gap) / 2, rowTop(1));
  // Third row: shift, seven letters centred, backspace.
  const double wide = std::round(keyWidth * 1.33);
  double lettersWidth = 7 * keyWidth + 6 * gap;
  addLetters("ZXCVBNM", panel.midX() - lettersWidth / 2, rowTop(2));
  keys.push_back({SoftKey::Kind::Shift, {panel.x() + side, rowTop(2), wide, keyHeight}, "", ""});
  keys.push_back({SoftKey::Kind::Backspace, {panel.maxX() - side - wide, rowTop(2), wide, keyHeight}, "", ""});
  // Bottom row: number mode, language, space, return.
  double top = rowTop(3);
  double x = panel.x() + side;
  const double fn = std::round(keyWidth * 1.25);
  const double ret = std::round(keyWidth * 2.8);
  keys.push_back({SoftKey::Kind::Mode, {x, top, fn, keyHeight}, "123", ""});
  x += fn + gap;
  keys.push_back({SoftKey::Kind::Language, {x, top, fn, keyHeight}, "中", ""});
  x += fn + gap;
  double spaceRight = panel.maxX() - side - ret - gap;
  keys.push_back({SoftKey::Kind::Space, {x, top, spaceRight - x, keyHeight}, "空格", " "});
  keys.push_back({SoftKey::Kind::Return, {panel.maxX() - side - ret, top, ret, keyHeight}, "换行", ""});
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
  return Animator::hasRunningAnimations() || Layer::anyLayerAnimating() ||
         !(keyboard.presentationFrame() == keyboard.frame());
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

std::shared_ptr<Image> snapshotScreen(Window& window, double scale) {
  Rect screen = Screen::main().bounds();
  auto ctx = GraphicsContext::bitmap(screen.size, scale, true);
  ctx->fillRect(screen, Color::black());
  renderScreen(*ctx, window);
  return ctx->makeImage();
}

// --- The host's frame ---

ScreenFrame::ScreenFrame() = default;
ScreenFrame::~ScreenFrame() = default;

void ScreenFrame::render(Window* window, double scale) {
  Size points = Screen::main().bounds().size;
  int w = int(std::lround(points.width * scale)), h = int(std::lround(points.height * scale));
  if (w != width_ || h != height_) {
    width_ = w;
    height_ = h;
    pixels_.assign(size_t(w) * h, 0);
  }
  if (w <= 0 || h <= 0) return;
  auto ctx = GraphicsContext::forPixels(reinterpret_cast<uint8_t*>(pixels_.data()), w, h, w * 4, scale);
  ctx->fillRect({0, 0, points.width, points.height}, Color::black());
  if (window) renderScreen(*ctx, *window);
}

}  // namespace kit
