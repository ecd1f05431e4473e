#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kit/core/Geometry.h"
#include "kit/ui/TextInput.h"
#include "kit/ui/UpdateCycle.h"
#include "kit/ui/ViewController.h"

namespace kit {

class GraphicsContext;
class Image;
class Window;

// Height of the phone's status bar, in points.
inline constexpr double kStatusBarHeight = 20;
// What the status bar shows as the operator's name.
inline constexpr const char* kStatusBarCarrier = "中国移动";

// How the status bar looks right now: hidden by the application's switch, by the screen that
// decides it (the window's top controller, followed through its
// childViewControllerForStatusBarHidden chain) or by landscape; dark or light content from the
// top controller's childViewControllerForStatusBarStyle chain.
struct StatusBarAppearance {
  bool hidden = false;
  StatusBarStyle style = StatusBarStyle::Default;
};
StatusBarAppearance statusBarAppearance(const Window& window);

// Draws what the phone's screen shows, in screen points: the window (laid out first), the
// status bar over it (it has no background of its own: the app's bars draw under it), and the
// software keyboard panel while the keyboard is up.
void renderScreen(GraphicsContext& context, Window& window);

// What the status bar draws with, made ready before the first frame needs it (launch warm-ups;
// any thread, and any number of times): its clock's formatter (the time zone and the locale's
// calendar data), and its texts laid out in its fonts.
void preloadStatusBarClock();
void preloadStatusBarText();

// The screen as an image of (screen points × scale) pixels, black where nothing is drawn.
std::shared_ptr<Image> snapshotScreen(Window& window, double scale = 2);

// The host's picture of the screen: the window, status bar and keyboard drawn at `scale` into
// a pixel buffer (native-endian ARGB32, top-down) of (screen points × scale) pixels that is
// kept from frame to frame. Only what changed is drawn again: the display dirt the views
// marked (taken by render, or handed in by invalidate), a new status bar or keyboard frame;
// elsewhere the last frame's pixels stay. A GL view (ExternalContent) that covers a
// pixel-aligned rectangle, unrotated, opaque and still, is composited: the views are drawn
// into an overlay of their own with a transparent hole where it is, which is repainted only
// where it changed, and each new GL frame is read back into the hole with the overlay's
// non-empty tiles blended over it. Main thread only.
class ScreenFrame {
 public:
  ScreenFrame();
  ~ScreenFrame();
  ScreenFrame(const ScreenFrame&) = delete;
  ScreenFrame& operator=(const ScreenFrame&) = delete;

  // Adds to what the next render draws (the host takes the dirt to decide whether to draw).
  void invalidate(const DisplayDirt& dirt);
  // Whether render(window) would draw anything (the dirt is taken first).
  bool needsRender(Window* window);
  // Draws what changed of the screen showing `window` (black where nothing is drawn, all black
  // without a window). The buffer follows the screen's size.
  void render(Window* window, double scale);
  // With incremental off, every render draws the whole screen through the tree, GL views
  // included (read back and drawn as pictures): what the host did before.
  void setIncremental(bool incremental);

  const uint32_t* pixels() const { return pixels_.data(); }
  int width() const { return width_; }
  int height() const { return height_; }
  // A box of pixels, from (x0, y0) up to (x1, y1) excluded.
  struct PixelBox {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool isEmpty() const { return x1 <= x0 || y1 <= y0; }
    PixelBox intersection(const PixelBox& o) const;
    // Grows to take in `o` as well.
    void add(const PixelBox& o);
    bool operator==(const PixelBox&) const = default;
  };
  // The pixels the last render may have changed (none outside it did): what the host hands
  // the window again; empty when it drew nothing.
  PixelBox lastChanged() const { return changed_; }
  // Renders that drew some part of the tree, and whether the last one composited a GL view.
  uint64_t treeDraws() const { return treeDraws_; }
  bool isCompositing() const { return composited_ != nullptr; }

 private:
  struct State;
  std::unique_ptr<State> state_;
  std::vector<uint32_t> pixels_;
  std::vector<uint32_t> overlay_;
  int width_ = 0;
  int height_ = 0;
  uint64_t treeDraws_ = 0;
  const void* composited_ = nullptr;
  PixelBox changed_;
};

// One key cap of the software keyboard panel, in screen points.
struct SoftKey {
  enum class Kind { Character, Shift, Backspace, Mode, Language, Space, Return };
  Kind kind = Kind::Character;
  Rect frame;
  std::string label;  // what the cap shows
  std::string text;   // what a tap types (characters and space)
};
// The keys of a keyboard panel occupying `panel` (drawing and the desktop host's clicks share
// this layout). The return key is titled for the keyboard's client (a field that sends shows
// "发送").
std::vector<SoftKey> softKeyboardKeys(const Rect& panel);
// What the return key shows for a client asking for `type`.
std::string returnKeyTitle(ReturnKeyType type);
// The key under `point`, if any.
std::optional<SoftKey> softKeyAt(const Rect& panel, Point point);
// The keyboard panel's frame in screen points while it is on screen (also while it slides).
std::optional<Rect> visibleKeyboardFrame();
// Whether what is on screen is moving: view or layer animations of views on screen, or the
// keyboard sliding (the host looks at the screen at every refresh, drawing what they marked,
// and waits for the end before a screenshot).
bool isScreenAnimating();
// Clock seconds until the status bar over `window` shows something else by itself: its clock's
// next minute, or its network activity spinner's next step; +inf while it is hidden or there is
// no window. Nothing else on screen changes unless something marks it.
double statusBarChangesIn(const Window* window);

}  // namespace kit
