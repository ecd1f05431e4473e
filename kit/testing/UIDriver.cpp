#include "kit/testing/UIDriver.h"

#include <cxxabi.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <typeinfo>

#include "kit/core/Clock.h"
#include "kit/core/NotificationCenter.h"
#include "kit/core/RunLoop.h"
#include "kit/host/HostInput.h"
#include "kit/host/ScreenRenderer.h"
#include "kit/media/SystemVolume.h"
#include "kit/render/Image.h"
#include "kit/ui/Animation.h"
#include "kit/ui/Application.h"
#include "kit/ui/Keyboard.h"
#include "kit/ui/KeyboardManager.h"
#include "kit/ui/Pasteboard.h"
#include "kit/ui/Screen.h"
#include "kit/ui/UpdateCycle.h"
#include "kit/ui/Window.h"

namespace kit::testing {

void resetSharedUiState() {
  KeyboardManager::resetSharedManager();
  Keyboard::shared().reset();
  RunLoop::main().reset();
  Animator::reset();
  NotificationCenter::defaultCenter().reset();
  Application::shared().reset();
  Pasteboard::general().reset();
  SystemVolume::shared().reset();
}

UIDriver::UIDriver(std::shared_ptr<Window> window, std::shared_ptr<ManualClock> clock)
    : window_(std::move(window)), clock_(std::move(clock)) {
  if (clock_ && &kit::clock() != clock_.get()) setClock(clock_);
}

UIDriver::~UIDriver() = default;

// --- Time and the run loop ---

void UIDriver::pump() {
  for (int pass = 0; pass < 100; ++pass) {
    bool work = false;
    for (int i = 0; i < 10000 && RunLoop::main().runOnce(0); ++i) work = true;
    takeLayoutDirty();
    window_->layoutIfNeeded();
    // Layout that placed views may have asked for more layout (or posted work).
    bool more = takeLayoutDirty();
    if (!work && !more) break;
  }
  if (afterPump_) afterPump_();
}

void UIDriver::advance(double seconds) {
  double moved = 0;
  while (moved < seconds - 1e-9) {
    double step = std::min(kFrame, seconds - moved);
    // What a frame step would leave over (a single-precision 1/60 s is a frame and 0.9 ns) goes
    // with it: the clock moves by all of `seconds`, and a timer of that interval is due.
    if (seconds - moved - step < 1e-9) step = seconds - moved;
    clock_->advance(step);
    moved += step;
    pump();
  }
  pump();
}

UIDriver::Idle UIDriver::idle(double seconds) {
  pump();
  // What is on screen as the stretch begins, drawn whole: drawn again for what that first
  // drawing made (views made as they come into view).
  ScreenFrame frame;
  frame.render(window_.get(), 2);
  if (frame.needsRender(window_.get())) frame.render(window_.get(), 2);
  Idle out;
  const uint64_t fired = RunLoop::main().timersFired();
  for (double left = seconds; left > 1e-9; left -= kFrame) {
    advance(std::min(kFrame, left));
    if (!frame.needsRender(window_.get())) continue;
    ++out.frames;
    frame.render(window_.get(), 2);
  }
  out.timers = RunLoop::main().timersFired() - fired;
  return out;
}

void UIDriver::clearOfTheMinute(double seconds) {
  const double toTurn = 60 - std::fmod(clock().wallTime(), 60);
  if (toTurn <= seconds) advance(toTurn + 0.01);
}

void UIDriver::clearOfTicks(double seconds) {
  // Each pass moves past the first tick due; the minute's turn or timers of other phases may be
  // due after it.
  for (int pass = 0; pass < 8; ++pass) {
    const double toTurn = 60 - std::fmod(clock().wallTime(), 60);
    const double due = std::min(RunLoop::main().nextTimerDate(seconds) - clock().now(), toTurn);
    if (!(due <= seconds)) return;
    advance(std::max(due, 0.0) + 0.01);
  }
}

bool UIDriver::runUntil(const std::function<bool()>& done, double realTimeout) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(realTimeout);
  pump();
  while (!done()) {
    if (std::chrono::steady_clock::now() >= deadline) return done();
    RunLoop::main().runOnce(0.01);
    pump();
  }
  return true;
}

// --- Finding views ---

namespace {

bool shows(const View* v) { return !v->isHidden() && v->alpha() > 0.01; }

void collect(View* v, const Rect& clip, std::vector<View*>& out) {
  if (!shows(v)) return;
  Rect r = v->convertRectTo(v->bounds(), nullptr);
  Rect inner = clip;
  if (v->clipsToBounds()) {
    inner = clip.intersection(r);
    if (inner.isEmpty()) return;
  }
  const auto& subs = v->subviews();
  for (auto it = subs.rbegin(); it != subs.rend(); ++it) collect(it->get(), inner, out);
  if (!r.intersection(clip).isEmpty()) out.push_back(v);
}

std::string className(const View* v) {
  const char* mangled = typeid(*v).name();
  int status = 0;
  char* readable = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
  std::string name = status == 0 && readable ? readable : mangled;
  std::free(readable);
  return name;
}

}  // namespace

std::vector<View*> UIDriver::visibleViews() const {
  std::vector<View*> out;
  Rect screen = window_->bounds().intersection(Screen::main().bounds());
  collect(window_.get(), screen, out);
  return out;
}

View* UIDriver::find(const std::string& text) const {
  for (View* v : visibleViews())
    if (v->accessibilityLabel() == text) return v;
  return nullptr;
}

std::vector<View*> UIDriver::findAll(const std::string& text) const {
  std::vector<View*> out;
  for (View* v : visibleViews())
    if (v->accessibilityLabel() == text) out.push_back(v);
  return out;
}

bool UIDriver::containsText(const std::string& text) const {
  for (View* v : visibleViews())
    if (v->accessibilityLabel().find(text) != std::string::npos) return true;
  return false;
}

std::optional<Rect> UIDriver::visibleRect(const View* view) const {
  if (!view || view->window() != window_.get()) return std::nullopt;
  Rect r = view->convertRectTo(view->bounds(), nullptr);
  r = r.intersection(window_->bounds().intersection(Screen::main().bounds()));
  for (const View* v = view; v; v = v->superview()) {
    if (!shows(v)) return std::nullopt;
    if (v != view && v->clipsToBounds()) r = r.intersection(v->convertRectTo(v->bounds(), nullptr));
  }
  if (r.isEmpty()) return std::nullopt;
  return r;
}

// --- Touches ---

void UIDriver::touch(int id, TouchPhase phase, Point p) {
  window_->sendTouches({{id, phase, p}});
  pump();
}

void UIDriver::wheel(Point p, double notchesY) {
  if (!wheelInput_) wheelInput_ = std::make_unique<HostInput>([this] { return window_.get(); });
  wheelInput_->wheel(p, 0, notchesY);
  pump();
}

bool UIDriver::tap(const View* view) {
  auto r = visibleRect(view);
  if (!r) return false;
  tap(r->center());
  return true;
}

void UIDriver::tap(Point p) {
  touch(1, TouchPhase::Began, p);
  advance(0.05);
  touch(1, TouchPhase::Ended, p);
}

void UIDriver::tap(Point p, int fingers) {
  fingers = std::max(1, fingers);
  auto all = [&](TouchPhase phase) {
    std::vector<TouchInput> reports;
    for (int i = 0; i < fingers; ++i)
      reports.push_back({i + 1, phase, {p.x + 20 * (i - (fingers - 1) / 2.0), p.y}});
    window_->sendTouches(reports);
    pump();
  };
  all(TouchPhase::Began);
  advance(0.05);
  all(TouchPhase::Ended);
}

bool UIDriver::tapText(const std::string& text) { return tap(find(text)); }

void UIDriver::doubleTap(Point p) {
  tap(p);
  advance(0.1);
  tap(p);
}

void UIDriver::longPress(Point p, double seconds) {
  touch(1, TouchPhase::Began, p);
  advance(seconds);
  touch(1, TouchPhase::Ended, p);
}

void UIDriver::drag(Point from, Point to, double seconds, int steps) {
  steps = std::max(1, steps);
  touch(1, TouchPhase::Began, from);
  for (int i = 1; i <= steps; ++i) {
    advance(seconds / steps);
    double t = double(i) / steps;
    touch(1, TouchPhase::Moved, {from.x + (to.x - from.x) * t, from.y + (to.y - from.y) * t});
  }
  touch(1, TouchPhase::Ended, to);
}

Point UIDriver::pressAndHold(Point from, Point to, int steps, double stepTime, double hold) {
  steps = std::max(1, steps);
  touch(1, TouchPhase::Began, from);
  for (int i = 1; i <= steps; ++i) {
    advance(stepTime);
    double t = double(i) / steps;
    touch(1, TouchPhase::Moved, {from.x + (to.x - from.x) * t, from.y + (to.y - from.y) * t});
  }
  advance(hold);
  return to;
}

void UIDriver::swipe(Point from, SwipeDirection direction, double distance) {
  Point to = from;
  switch (direction) {
    case SwipeRight: to.x += distance; break;
    case SwipeLeft: to.x -= distance; break;
    case SwipeUp: to.y -= distance; break;
    case SwipeDown: to.y += distance; break;
  }
  drag(from, to, 0.15, 6);
}

void UIDriver::pinch(Point center, double fromSpread, double toSpread, double seconds, int steps) {
  steps = std::max(1, steps);
  auto fingers = [&](double spread, TouchPhase phase) {
    window_->sendTouches({{1, phase, {center.x - spread / 2, center.y}}, {2, phase, {center.x + spread / 2, center.y}}});
    pump();
  };
  fingers(fromSpread, TouchPhase::Began);
  for (int i = 1; i <= steps; ++i) {
    advance(seconds / steps);
    fingers(fromSpread + (toSpread - fromSpread) * i / steps, TouchPhase::Moved);
  }
  fingers(toSpread, TouchPhase::Ended);
}

// --- Keyboard ---

Responder* UIDriver::firstResponder() const {
  if (Responder* r = window_->firstResponder()) return r;
  if (Window* key = Application::shared().keyWindow()) return key->firstResponder();
  return nullptr;
}

bool UIDriver::type(const std::string& text) {
  if (!firstResponder()) return false;
  size_t i = 0;
  while (i < text.size()) {
    unsigned char lead = static_cast<unsigned char>(text[i]);
    size_t n = lead < 0x80 ? 1 : lead >> 5 == 0x6 ? 2 : lead >> 4 == 0xE ? 3 : lead >> 3 == 0x1E ? 4 : 1;
    n = std::min(n, text.size() - i);
    // The responder may change while typing (a return handler moves focus).
    Responder* r = firstResponder();
    if (!r) return false;
    r->insertText(text.substr(i, n));
    pump();
    i += n;
  }
  return true;
}

bool UIDriver::compose(const std::string& marked) {
  Responder* r = firstResponder();
  if (!r) return false;
  r->setMarkedText(marked);
  pump();
  return true;
}

bool UIDriver::commit(const std::string& text) {
  Responder* r = firstResponder();
  if (!r) return false;
  if (text.empty()) r->unmarkText();
  else r->insertText(text);
  pump();
  return true;
}

bool UIDriver::pressReturn() {
  Responder* r = firstResponder();
  if (!r) return false;
  r->keyCommand("return");
  pump();
  return true;
}

bool UIDriver::paste(const std::string& text) {
  Responder* r = firstResponder();
  if (!r) return false;
  Pasteboard::general().setString(text);
  r->paste(Pasteboard::general().string());
  pump();
  return true;
}

bool UIDriver::pressKey(const std::string& key) {
  bool taken = window_->sendKeyCommand(key);
  pump();
  return taken;
}

bool UIDriver::remoteControl(EventSubtype subtype) {
  bool delivered = Application::shared().sendRemoteControlEvent(subtype);
  pump();
  return delivered;
}

bool UIDriver::backspace(int times) {
  for (int i = 0; i < times; ++i) {
    Responder* r = firstResponder();
    if (!r) return false;
    r->deleteBackward();
    pump();
  }
  return true;
}

// --- Pictures and debugging ---

std::shared_ptr<Image> UIDriver::snapshot(double scale) const { return snapshotScreen(*window_, scale); }

bool UIDriver::writeSnapshot(const std::string& path, double scale) const {
  auto image = snapshot(scale);
  return image && image->writePNG(path);
}

std::string UIDriver::dump() const {
  std::ostringstream out;
  Rect screen = window_->bounds().intersection(Screen::main().bounds());
  std::function<void(const View*, int)> walk = [&](const View* v, int depth) {
    if (!shows(v)) return;
    Rect r = v->convertRectTo(v->bounds(), nullptr);
    out << std::string(depth * 2, ' ') << className(v) << " " << toString(r);
    if (v->alpha() < 1) out << " alpha=" << v->alpha();
    if (r.intersection(screen).isEmpty()) out << " offscreen";
    std::string label = v->accessibilityLabel();
    if (!label.empty()) out << " \"" << label << "\"";
    if (v->isFirstResponder()) out << " [first responder]";
    out << "\n";
    for (auto& sub : v->subviews()) walk(sub.get(), depth + 1);
  };
  walk(window_.get(), 0);
  return out.str();
}

}  // namespace kit::testing
