// The desktop window: the phone's screen drawn by Cairo at scale 2 into a streaming texture
// that SDL scales to the window, with the mouse, wheel, keys and input-method text turned into
// touches and keyboard input.

#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>

#include "kit/core/Clock.h"
#include "kit/core/Launch.h"
#include "kit/core/LookInput.h"
#include "kit/core/RunLoop.h"
#include "kit/host/HostInput.h"
#include "kit/host/HostInternal.h"
#include "kit/host/ScreenRenderer.h"
#include "kit/render/PixelKernels.h"
#include "kit/media/AudioSession.h"
#include "kit/ui/Application.h"
#include "kit/ui/Pasteboard.h"
#include "kit/ui/Screen.h"
#include "kit/ui/UpdateCycle.h"
#include "kit/ui/Window.h"

namespace kit::host_detail {

namespace {

constexpr double kRenderScale = 2;
// Room left on the display for the window's frame (title bar and borders), in pixels.
constexpr int kFrameWidth = 16, kFrameHeight = 48;
// The look button and the arrow keys turn the head only without these held.
constexpr int kLookModifiers = KMOD_CTRL | KMOD_SHIFT | KMOD_ALT | KMOD_GUI;

// Keys that stand for the remote control's buttons; letters only without a modifier.
std::optional<HostInput::MediaKey> mediaKeyOf(const SDL_Keysym& key, bool& typingKey) {
  typingKey = false;
  switch (key.sym) {
    case SDLK_AUDIOPLAY: return HostInput::MediaKey::PlayPause;
    case SDLK_AUDIONEXT: return HostInput::MediaKey::Next;
    case SDLK_AUDIOPREV: return HostInput::MediaKey::Previous;
    case SDLK_AUDIOREWIND: return HostInput::MediaKey::SeekBackward;
    case SDLK_AUDIOFASTFORWARD: return HostInput::MediaKey::SeekForward;
    default: break;
  }
  typingKey = true;
  const bool plain = (key.mod & kLookModifiers) == 0;
  const bool shiftOnly = (key.mod & kLookModifiers) != 0 && (key.mod & (kLookModifiers & ~KMOD_SHIFT)) == 0;
  switch (key.sym) {
    case SDLK_p: return plain ? std::optional(HostInput::MediaKey::PlayPause) : std::nullopt;
    case SDLK_n: return plain ? std::optional(HostInput::MediaKey::Next) : std::nullopt;
    case SDLK_b: return plain ? std::optional(HostInput::MediaKey::Previous) : std::nullopt;
    case SDLK_LEFT: return shiftOnly ? std::optional(HostInput::MediaKey::SeekBackward) : std::nullopt;
    case SDLK_RIGHT: return shiftOnly ? std::optional(HostInput::MediaKey::SeekForward) : std::nullopt;
    default: return std::nullopt;
  }
}

// The volume keys: +1 up, -1 down, 0 none; `typingKey` for + and -, which also type.
int volumeKeyOf(SDL_Keycode key, bool& typingKey) {
  typingKey = key != SDLK_VOLUMEUP && key != SDLK_VOLUMEDOWN;
  switch (key) {
    case SDLK_VOLUMEUP:
    case SDLK_PLUS:
    case SDLK_EQUALS:
    case SDLK_KP_PLUS: return 1;
    case SDLK_VOLUMEDOWN:
    case SDLK_MINUS:
    case SDLK_KP_MINUS: return -1;
    default: return 0;
  }
}

std::optional<LookInput::Arrow> arrowOf(SDL_Keycode key) {
  switch (key) {
    case SDLK_LEFT: return LookInput::Arrow::Left;
    case SDLK_RIGHT: return LookInput::Arrow::Right;
    case SDLK_UP: return LookInput::Arrow::Up;
    case SDLK_DOWN: return LookInput::Arrow::Down;
    default: return std::nullopt;
  }
}

// Shared with the run loop's wake hook, which worker threads may call at any time (even
// while the host shuts down), so it lives outside the host.
std::atomic<uint32_t> gWakeEvent{0};
std::atomic<bool> gWakePending{false};

void wakeMainThread() {
  uint32_t type = gWakeEvent.load();
  if (type == 0 || gWakePending.exchange(true)) return;
  SDL_Event e{};
  e.type = type;
  if (SDL_PushEvent(&e) <= 0) gWakePending = false;
}

// Sleeps until a window event, the run loop's wake-up (a post, a descriptor, a signal) or
// `seconds` have passed; without end for +inf.
void waitForEvents(double seconds) {
  constexpr double kLongest = 1e6;  // SDL counts milliseconds in an int
  const int ms = seconds < kLongest ? int(std::ceil(std::max(0.0, seconds) * 1000)) : -1;
  SDL_WaitEventTimeout(nullptr, ms);
}

double secondsNow() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace

struct SdlHost::Impl {
  HostOptions options;  // options.zoom: the zoom in use
  double chosenZoom = 1;  // the zoom for the screen's first orientation
  SDL_Rect usable{0, 0, 0, 0};  // the display's free area, frame allowance taken off
  bool videoUp = false;
  SDL_Window* window = nullptr;
  SDL_Renderer* renderer = nullptr;
  SDL_Texture* texture = nullptr;
  Size points;  // the screen the texture was made for
  // A window at zoom 1 shows the frame at half its size: the texture holds the frame halved
  // (2 x 2 pixels averaged, what a linear scale by one half gives), which SDL then copies
  // without scaling. Other zooms take the frame as it is.
  bool halved = false;
  std::vector<uint32_t> half;
  ScreenFrame frame;
  HostInput input{[] { return hostedWindow(); }};
  bool quit = false;
  bool needsDisplay = true;
  // The window's pixels are to be given whole at the next frame: the window is new, was
  // exposed or changed size (the software renderer keeps the last frame's pixels otherwise).
  bool presentWhole = true;
  double lastFrame = -1e9;
  bool textInputOn = false;
  double started = 0;
  bool screenshotDone = false;
  ScreenshotWriter screenshot;
  std::optional<bool> screenSaverOff;  // unknown at first: SDL turns it off as video starts

  ~Impl() {
    if (videoUp) {
      RunLoop::main().setWaitHooks(nullptr, nullptr);
      gWakeEvent = 0;
    }
    if (window) {
      LookInput::shared().releaseAll();
      LookInput::shared().setAttached(false);
      Pasteboard::general().setBackend(nullptr, nullptr);
    }
    if (texture) SDL_DestroyTexture(texture);
    if (renderer) SDL_DestroyRenderer(renderer);
    if (window) SDL_DestroyWindow(window);
    if (videoUp) SDL_QuitSubSystem(SDL_INIT_VIDEO);
  }

  bool makeTexture() {
    if (texture) SDL_DestroyTexture(texture);
    points = Screen::main().bounds().size;
    int w = int(std::lround(points.width * kRenderScale)), h = int(std::lround(points.height * kRenderScale));
    halved = options.zoom * 2 == kRenderScale && w % 2 == 0 && h % 2 == 0;
    if (halved) {
      w /= 2;
      h /= 2;
      half.assign(size_t(w) * h, 0);
    }
    // The frame is opaque. Where the window's pixels are 32-bit RGB (X11's usual visual), the
    // texture takes that format, whose layout is the frame's with the alpha byte unused: SDL
    // then copies rows onto the window instead of converting and blending each pixel.
    const Uint32 format = SDL_GetWindowPixelFormat(window) == SDL_PIXELFORMAT_RGB888
                              ? SDL_PIXELFORMAT_RGB888
                              : SDL_PIXELFORMAT_ARGB8888;
    texture = SDL_CreateTexture(renderer, format, SDL_TEXTUREACCESS_STREAMING, w, h);
    if (texture) SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_NONE);
    presentWhole = true;
    return texture != nullptr;
  }

  // The window follows the screen (a rotation to landscape swaps its sides).
  void followScreenSize() {
    Size now = Screen::main().bounds().size;
    if (now == points) return;
    std::string note;
    options.zoom = fitWindowZoom(now.width, now.height, usable.w, usable.h, chosenZoom, note);
    const int w = int(std::lround(now.width * options.zoom)), h = int(std::lround(now.height * options.zoom));
    SDL_SetWindowSize(window, w, h);
    // Centred again, so that the turned window stays on the display.
    if (usable.w > 0) {
      const WindowOrigin at = centredWindowOrigin(usable.x, usable.y, usable.w, usable.h, kFrameWidth, kFrameHeight, w, h);
      SDL_SetWindowPosition(window, at.x, at.y);
    }
    makeTexture();
    needsDisplay = true;
  }

  // The screen saver stays off while the app disables its idle timer (the player), as the
  // phone's screen then does not dim; otherwise the desktop's own rules apply.
  void followIdleTimer() {
    const bool off = Application::shared().isIdleTimerDisabled();
    if (screenSaverOff == off) return;
    screenSaverOff = off;
    if (off) SDL_DisableScreenSaver();
    else SDL_EnableScreenSaver();
  }

  Point toPoints(int x, int y) const {
    int w = 1, h = 1;
    SDL_GetWindowSize(window, &w, &h);
    return {x * points.width / std::max(1, w), y * points.height / std::max(1, h)};
  }

  void render() {
    if (!hostedWindow()) {
      // Before the application has a window (the first turn of a launch) the screen is black:
      // cleared by SDL, without composing and scaling a frame of nothing.
      SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
      SDL_RenderClear(renderer);
      SDL_RenderPresent(renderer);
      frameDrawn();
      return;
    }
    frame.render(hostedWindow(), kRenderScale);
    int w = int(std::lround(points.width * kRenderScale)), h = int(std::lround(points.height * kRenderScale));
    // The texture follows the screen on the next turn; until then a frame of another size waits.
    if (frame.width() != w || frame.height() != h) return;
    // The part of the texture to hand the window: what the frame changed, unless the window's
    // pixels are to be given whole (new, exposed) or the copy scales (a part scaled alone
    // would not blend into its surroundings as the whole does).
    ScreenFrame::PixelBox part = frame.lastChanged();
    int outW = 0, outH = 0;
    SDL_GetRendererOutputSize(renderer, &outW, &outH);
    const int texW = halved ? w / 2 : w, texH = halved ? h / 2 : h;
    if (presentWhole || outW != texW || outH != texH) part = {0, 0, w, h};
    if (part.isEmpty()) {
      frameDrawn();
      return;
    }
    const bool all = part.x0 == 0 && part.y0 == 0 && part.x1 == w && part.y1 == h;
    if (halved) {
      // Halved: whole 2 x 2 blocks.
      part = {part.x0 / 2 * 2, part.y0 / 2 * 2, std::min(w, (part.x1 + 1) / 2 * 2), std::min(h, (part.y1 + 1) / 2 * 2)};
      const int pw = part.x1 - part.x0, ph = part.y1 - part.y0;
      uint32_t* into = half.data() + size_t(part.y0 / 2) * (w / 2) + part.x0 / 2;
      render_detail::halvePixels(reinterpret_cast<const uint8_t*>(frame.pixels() + size_t(part.y0) * w + part.x0), pw,
                                 ph, w * 4, reinterpret_cast<uint8_t*>(into), (w / 2) * 4);
      const SDL_Rect rect{part.x0 / 2, part.y0 / 2, pw / 2, ph / 2};
      SDL_UpdateTexture(texture, &rect, into, (w / 2) * 4);
      SDL_RenderCopy(renderer, texture, &rect, all ? nullptr : &rect);
    } else {
      const SDL_Rect rect{part.x0, part.y0, part.x1 - part.x0, part.y1 - part.y0};
      SDL_UpdateTexture(texture, &rect, frame.pixels() + size_t(part.y0) * w + part.x0, w * 4);
      SDL_RenderCopy(renderer, texture, &rect, all ? nullptr : &rect);
    }
    SDL_RenderPresent(renderer);
    presentWhole = false;
    frameDrawn();
  }

  void setState(ApplicationState state) { Application::shared().setApplicationState(state); }

  void handle(const SDL_Event& e) {
    if (e.type == gWakeEvent.load()) {
      gWakePending = false;
      return;
    }
    switch (e.type) {
      case SDL_QUIT: quit = true; break;
      case SDL_WINDOWEVENT:
        switch (e.window.event) {
          case SDL_WINDOWEVENT_CLOSE: quit = true; break;
          case SDL_WINDOWEVENT_FOCUS_LOST:
            input.cancelTouches();
            if (Application::shared().applicationState() == ApplicationState::Active) setState(ApplicationState::Inactive);
            break;
          case SDL_WINDOWEVENT_FOCUS_GAINED: setState(ApplicationState::Active); break;
          case SDL_WINDOWEVENT_MINIMIZED: setState(ApplicationState::Background); break;
          case SDL_WINDOWEVENT_RESTORED:
            if (Application::shared().applicationState() == ApplicationState::Background) setState(ApplicationState::Active);
            needsDisplay = presentWhole = true;
            break;
          case SDL_WINDOWEVENT_EXPOSED:
          case SDL_WINDOWEVENT_SIZE_CHANGED: needsDisplay = presentWhole = true; break;
          default: break;
        }
        break;
      case SDL_MOUSEBUTTONDOWN:
        if (e.button.button == SDL_BUTTON_LEFT)
          input.pointerDown(toPoints(e.button.x, e.button.y), (SDL_GetModState() & KMOD_CTRL) != 0);
        else if (e.button.button == SDL_BUTTON_RIGHT && (SDL_GetModState() & kLookModifiers) == 0)
          input.lookDown(toPoints(e.button.x, e.button.y));
        break;
      case SDL_MOUSEMOTION:
        if (input.isPointerDown()) input.pointerMoved(toPoints(e.motion.x, e.motion.y));
        if (input.isLooking()) input.lookMoved(toPoints(e.motion.x, e.motion.y));
        break;
      case SDL_MOUSEBUTTONUP:
        if (e.button.button == SDL_BUTTON_LEFT) input.pointerUp(toPoints(e.button.x, e.button.y));
        else if (e.button.button == SDL_BUTTON_RIGHT) input.lookUp(toPoints(e.button.x, e.button.y));
        break;
      case SDL_MOUSEWHEEL: {
        double x = e.wheel.preciseX, y = e.wheel.preciseY;
        if (e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) x = -x, y = -y;
        input.wheel(toPoints(e.wheel.mouseX, e.wheel.mouseY), x, y);
        break;
      }
      case SDL_TEXTINPUT: input.textInput(e.text.text); break;
      case SDL_TEXTEDITING: input.textEditing(e.edit.text); break;
      case SDL_KEYDOWN: {
        bool typingKey = false;
        if (auto media = mediaKeyOf(e.key.keysym, typingKey)) {
          if (!e.key.repeat) input.mediaKey(*media, true, typingKey);
          break;
        }
        if (int volume = volumeKeyOf(e.key.keysym.sym, typingKey)) {
          if ((e.key.keysym.mod & (KMOD_CTRL | KMOD_ALT | KMOD_GUI)) == 0) input.volumeKey(volume > 0, typingKey);
          break;
        }
        switch (e.key.keysym.sym) {
          case SDLK_BACKSPACE: input.key(HostInput::Key::Backspace); break;
          case SDLK_RETURN:
          case SDLK_KP_ENTER: input.key(HostInput::Key::Return); break;
          case SDLK_ESCAPE:
            if (!e.key.repeat) input.key(HostInput::Key::Escape);
            break;
          case SDLK_SPACE:
            if (!e.key.repeat) input.key(HostInput::Key::Space);
            break;
          case SDLK_r:
            if ((e.key.keysym.mod & KMOD_CTRL) && !e.key.repeat) input.rotateDevice();
            break;
          case SDLK_v:
            if (e.key.keysym.mod & KMOD_CTRL) input.paste();
            break;
          default:
            if (auto arrow = arrowOf(e.key.keysym.sym); arrow && (e.key.keysym.mod & kLookModifiers) == 0)
              input.arrowKey(*arrow, true);
            break;
        }
        break;
      }
      case SDL_KEYUP: {
        // A seek ends with its key, whatever the modifiers are by then.
        bool typingKey = false;
        SDL_Keysym held = e.key.keysym;
        if (held.sym == SDLK_LEFT || held.sym == SDLK_RIGHT) held.mod = KMOD_LSHIFT;
        if (auto media = mediaKeyOf(held, typingKey)) input.mediaKey(*media, false);
        if (auto arrow = arrowOf(e.key.keysym.sym)) input.arrowKey(*arrow, false);
        break;
      }
      case SDL_AUDIODEVICEADDED:
      case SDL_AUDIODEVICEREMOVED:
        AudioSession::sharedInstance().audioDeviceEvent(e.type == SDL_AUDIODEVICEADDED, e.adevice.iscapture != 0,
                                                        e.adevice.timestamp);
        break;
      default: break;
    }
  }

  // Text input (and the input method) is on while a text control is the first responder.
  void updateTextInput() {
    bool wants = input.wantsTextInput();
    if (wants && !textInputOn) {
      if (auto r = input.textInputRect()) {
        SDL_Rect rect{int(r->x() * options.zoom), int(r->y() * options.zoom), int(r->width() * options.zoom),
                      int(r->height() * options.zoom)};
        SDL_SetTextInputRect(&rect);
      }
      SDL_StartTextInput();
    } else if (!wants && textInputOn) {
      SDL_StopTextInput();
    }
    textInputOn = wants;
  }

  int run() {
    started = secondsNow();
    screenshotDone = options.screenshotPath.empty();
    for (int turn = 0; !quit; ++turn) {
      // The launch's first two turns (launching, then drawing the first frame) leave the
      // window's events (its mapping, focus, the pointer) in the queue for the third.
      if (turn >= 2) {
        SDL_Event e;
        while (SDL_PollEvent(&e)) handle(e);
        if (quit) break;
      }
      if (QuitSignals::received()) break;

      updateTextInput();
      followIdleTimer();
      followScreenSize();
      layoutIfDirty();
      // Nothing is drawn or presented while nothing changed: no marked view, no animation that
      // moved what it shows, no new GL frame, the status bar's clock and spinner as they were.
      if (frame.needsRender(hostedWindow())) needsDisplay = true;
      if (needsDisplay && secondsNow() >= lastFrame + kFrameInterval - 0.001) {
        // At most one frame per refresh; a change in between waits for the next slot. The black
        // frame before the application has a window takes no refresh slot: the launch's first
        // frame follows as soon as it is ready.
        const bool placeholder = !hostedWindow();
        render();
        if (!placeholder) lastFrame = secondsNow();
        needsDisplay = false;
      }
      // What waited for the launch's first frame goes on: it is on screen, or will not come
      // (the app launched without a window).
      if (hasLaunched() && (lastFrame > 0 || !hostedWindow())) endLaunchFrame();
      // Asleep until a frame is due, or what is on screen changes by itself.
      double wait = hostSleep(secondsNow(), lastFrame, needsDisplay, isScreenAnimating(),
                              statusBarChangesIn(hostedWindow()));

      if (!screenshotDone) {
        double elapsed = secondsNow() - started;
        if (elapsed >= options.screenshotAfter && (isSettled() || elapsed >= options.screenshotAfter + 10)) {
          // Written off this thread: the window stays live while a slow reader takes it, and
          // its end wakes the loop (to quit, with --exit-after-screenshot).
          screenshot.start(options.screenshotPath, [] { RunLoop::main().post([] {}); });
          screenshotDone = true;
          continue;
        }
        wait = std::min(wait, std::max(0.01, options.screenshotAfter - elapsed));
      }
      if (screenshotDone && options.exitAfterScreenshot && !screenshot.writing()) {
        quit = true;
        continue;
      }
      RunLoop::main().runOnce(wait);
    }
    endLaunchFrame();
    Application::shared().terminate();
    // A screenshot still being written when the window closes is written before the run ends
    // (within its bound), or said why not.
    if (screenshot.writing())
      std::fprintf(stderr, "the app is ending; waiting for the screenshot to be written to %s\n",
                   options.screenshotPath.c_str());
    screenshot.finish();
    return 0;
  }
};

SdlHost::SdlHost() : impl_(std::make_unique<Impl>()) {}
SdlHost::~SdlHost() = default;

bool SdlHost::open(const HostOptions& options, std::string& why) {
  Impl& m = *impl_;
  m.options = options;
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "linear");
  // The host turns the terminating signals into a quit itself (QuitSignals), SIGHUP included.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  // The screen is composed by Cairo (GL views included, read back from their framebuffers);
  // SDL only scales it onto the window. It does that in software, without a GL context of its
  // own: a second context on the main thread would take the place of the engine's EGL context
  // (GLX and EGL cannot both be current on one thread, and SDL does not notice when another
  // EGL context is made current).
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  // Touchscreens arrive as the mouse (SDL's default), so one path handles both.
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    why = SDL_GetError();
    return false;
  }
  m.videoUp = true;
  // Without a display SDL settles for its offscreen driver: that counts as no display unless
  // it was asked for by name (tests run the window on the dummy driver).
  const char* driver = SDL_GetCurrentVideoDriver();
  const char* requested = std::getenv("SDL_VIDEODRIVER");
  if (driver && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0) &&
      !(requested && std::strstr(requested, driver))) {
    why = "no X11 or Wayland display found";
    impl_ = std::make_unique<Impl>();
    return false;
  }
  // The display's input method is open: the warm-ups run while the window is made. The title
  // (from the bundle's property list) is read first, so that its library opens before theirs.
  const std::string title = hostWindowTitle(options);
  startLaunchWarmUps();
  // The window fits the display's free area (panels and the window's frame left out).
  Size pts = Screen::main().bounds().size;
  SDL_Rect display{0, 0, 0, 0};
  int x = SDL_WINDOWPOS_CENTERED, y = SDL_WINDOWPOS_CENTERED;
  if (SDL_GetDisplayUsableBounds(0, &display) == 0 && display.w > kFrameWidth && display.h > kFrameHeight)
    m.usable = {display.x, display.y, display.w - kFrameWidth, display.h - kFrameHeight};
  std::string note;
  m.options.zoom = m.chosenZoom = fitWindowZoom(pts.width, pts.height, m.usable.w, m.usable.h, options.zoom, note);
  if (!note.empty()) std::fprintf(stderr, "%s\n", note.c_str());
  const int w = int(std::lround(pts.width * m.options.zoom)), h = int(std::lround(pts.height * m.options.zoom));
  if (m.usable.w > 0) {
    const WindowOrigin at = centredWindowOrigin(m.usable.x, m.usable.y, m.usable.w, m.usable.h, kFrameWidth, kFrameHeight, w, h);
    x = at.x;
    y = at.y;
  }
  m.window = SDL_CreateWindow(title.c_str(), x, y, w, h, SDL_WINDOW_SHOWN);
  if (m.window) {
    m.renderer = SDL_CreateRenderer(m.window, -1, SDL_RENDERER_SOFTWARE);
  }
  if (!m.window || !m.renderer || !m.makeTexture()) {
    why = SDL_GetError();
    impl_ = std::make_unique<Impl>();  // closes what was opened
    return false;
  }
  // SDL starts with text input on; it follows the first responder instead.
  SDL_StopTextInput();
  uint32_t wake = SDL_RegisterEvents(1);
  gWakeEvent = wake == uint32_t(-1) ? uint32_t(SDL_USEREVENT) : wake;
  gWakePending = false;
  RunLoop::main().setWaitHooks(waitForEvents, wakeMainThread);
  LookInput::shared().setAttached(true);
  // The general pasteboard is the desktop's clipboard while the window is open.
  Pasteboard::general().setBackend(
      [] {
        std::string text;
        if (char* c = SDL_GetClipboardText()) {
          text = c;
          SDL_free(c);
        }
        return text;
      },
      [](const std::string& text) { SDL_SetClipboardText(text.c_str()); });
  return true;
}

int SdlHost::run() { return impl_->run(); }

}  // namespace kit::host_detail
