#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kit/core/Clock.h"
#include "kit/core/Geometry.h"
#include "kit/ui/GestureRecognizer.h"
#include "kit/ui/Touch.h"
#include "kit/ui/View.h"

namespace kit {
class HostInput;
class Image;
class Responder;
class Window;
}  // namespace kit

namespace kit::testing {

// Drives a window as a user would, on a manual clock: finds views by what they show, taps,
// drags, pinches and types, moves time in frame steps, and takes pictures of the screen.
// Every action ends with the run loop drained and the window laid out. Main thread only.
class UIDriver {
 public:
  static constexpr double kFrame = 1.0 / 60;

  // Installs `clock` as kit::clock() unless it already is.
  UIDriver(std::shared_ptr<Window> window, std::shared_ptr<ManualClock> clock);
  ~UIDriver();
  UIDriver(const UIDriver&) = delete;
  UIDriver& operator=(const UIDriver&) = delete;

  Window& window() const { return *window_; }
  ManualClock& clock() const { return *clock_; }

  // --- Time and the run loop ---
  // Runs everything due now and lays out, until nothing more happens.
  void pump();
  // Moves the clock by `seconds` in 1/60 s frames (the last one takes what is left), running
  // the timers due at each step and laying out.
  void advance(double seconds);
  // For work on other threads: turns the run loop (in real time, the manual clock standing
  // still) until `done` holds or `realTimeout` seconds passed; answers `done()`.
  bool runUntil(const std::function<bool()>& done, double realTimeout = 5);
  // Called at the end of every pump, once the window is laid out: where the host would draw a
  // frame (a test that draws the screen frame by frame, as the host does, hooks in here).
  void setAfterPump(std::function<void()> afterPump) { afterPump_ = std::move(afterPump); }
  // What the window left alone costs over `seconds` of the clock, moved in 1/60 s frames: the
  // frames the window host draws meanwhile (for something marked, an animation on screen that
  // changed what it shows, the status bar's clock or spinner) and the timers that fire (display
  // links among them). A screen at rest draws none and fires none.
  struct Idle {
    int frames = 0;
    uint64_t timers = 0;
  };
  Idle idle(double seconds);
  // Where the wall clock's minute, which the status bar's clock shows, turns within the next
  // `seconds`, moves the clock just past that turn: a stretch of `seconds` from then sees none
  // (a test of a screen at rest keeps its stretch clear of it).
  void clearOfTheMinute(double seconds);
  // As clearOfTheMinute, and past any timer due within the next `seconds` that repeats every
  // `seconds` or less often (a cache's trim every ten seconds; it fires): a stretch of `seconds`
  // from then sees neither, and what it sees is the screen's own.
  void clearOfTicks(double seconds);

  // --- Finding views ---
  // Visible views (not hidden, alpha above 0.01, all ancestors too, some part inside the
  // screen and inside every clipping ancestor), front-most first: a view's subviews come
  // before it, the later (upper) subviews first.
  std::vector<View*> visibleViews() const;
  // The first visible view whose accessibilityLabel() is `text`; null when there is none.
  View* find(const std::string& text) const;
  std::vector<View*> findAll(const std::string& text) const;
  // Whether a visible view's label contains `text`.
  bool containsText(const std::string& text) const;
  // The first visible view of type T for which `match` holds (any, when `match` is empty).
  template <class T>
  T* findView(const std::function<bool(T&)>& match = nullptr) const {
    for (View* v : visibleViews())
      if (auto* t = dynamic_cast<T*>(v); t && (!match || match(*t))) return t;
    return nullptr;
  }
  template <class T>
  std::vector<T*> findViews(const std::function<bool(T&)>& match = nullptr) const {
    std::vector<T*> out;
    for (View* v : visibleViews())
      if (auto* t = dynamic_cast<T*>(v); t && (!match || match(*t))) out.push_back(t);
    return out;
  }
  // The part of `view` on screen, in window coordinates; nullopt when it is not visible.
  std::optional<Rect> visibleRect(const View* view) const;
  bool isVisible(const View* view) const { return visibleRect(view).has_value(); }

  // --- Touches (window coordinates) ---
  // Taps the centre of the view's visible part; false when it is not visible.
  bool tap(const View* view);
  void tap(Point p);
  // Taps the first visible view showing `text`; false when there is none.
  bool tapText(const std::string& text);
  void doubleTap(Point p);
  // One tap of `fingers` fingers at once, put down side by side 20 points apart around `p`
  // and lifted together.
  void tap(Point p, int fingers);
  void longPress(Point p, double seconds = 1.0);
  // One finger from `from` to `to` in `steps` moves spread over `seconds` of clock time (the
  // lift carries the drag's speed, so scroll views glide on as after a real flick).
  void drag(Point from, Point to, double seconds = 0.3, int steps = 12);
  // One finger put down at `from`, moved to `to` in `steps` moves `stepTime` apart and held
  // still there for `hold` seconds without lifting, so that lifting it (touch Ended at `to`)
  // does not fling. Answers `to`.
  Point pressAndHold(Point from, Point to, int steps = 10, double stepTime = 0.02, double hold = 0.3);
  // A quick drag of `distance` points in one direction.
  void swipe(Point from, SwipeDirection direction, double distance = 200);
  // Two fingers, level with `center`, from `fromSpread` to `toSpread` points apart.
  void pinch(Point center, double fromSpread, double toSpread, double seconds = 0.3, int steps = 10);
  // One raw report for finger `id` (drains the run loop afterwards).
  void touch(int id, TouchPhase phase, Point p);
  // Turns the mouse wheel over `p` by `notchesY` notches (> 0: away from the user, showing what
  // is above), as the desktop host does (kit::HostInput: a drag of the wheel's own touch, lifted
  // once the wheel has rested for HostInput::kWheelLiftDelay of clock time).
  void wheel(Point p, double notchesY);

  // --- Keyboard (to the first responder; false when there is none) ---
  Responder* firstResponder() const;
  // Inserts `text` one character at a time, so each change is seen (and notified) separately.
  bool type(const std::string& text);
  // An input method's composition in progress (marked text).
  bool compose(const std::string& marked);
  // Ends the composition with `text` (empty: keeps the marked text as typed).
  bool commit(const std::string& text);
  bool pressReturn();
  // Puts `text` on the general pasteboard and pastes it into the first responder as Ctrl+V in
  // the window does: one replacement of the selection (Responder::paste).
  bool paste(const std::string& text);
  bool backspace(int times = 1);
  // A key the screen on top may use (kKeySpace, kKeyEscape), as the desktop host sends it
  // (Window::sendKeyCommand): false when a text control took it or no controller is shown.
  bool pressKey(const std::string& key);
  // A remote control's button (Application::sendRemoteControlEvent): false when the app does
  // not receive remote-control events.
  bool remoteControl(EventSubtype subtype);

  // --- Pictures and debugging ---
  std::shared_ptr<Image> snapshot(double scale = 2) const;
  bool writeSnapshot(const std::string& path, double scale = 2) const;
  // An outline of the visible view tree: class, frame in window coordinates, label.
  std::string dump() const;

 private:
  std::shared_ptr<Window> window_;
  std::shared_ptr<ManualClock> clock_;
  std::function<void()> afterPump_;
  std::unique_ptr<HostInput> wheelInput_;  // made at the first wheel()
};

// Clears what the kit keeps process-wide between UI tests: the keyboard and its manager, the
// main run loop, running animations, notification observers, the application's windows
// and delegate, and the system volume.
void resetSharedUiState();

}  // namespace kit::testing
