#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kit {

class ApplicationDelegate;
class Window;

inline constexpr const char* kDefaultScreenshotPath = "screenshot.png";

// How the application is hosted: in a desktop window, or headless (render one screenshot and
// exit), as which phone, with which home folder.
struct HostOptions {
  bool headless = false;
  // Where to write a PNG of the screen once it has settled; empty: no screenshot in a window,
  // kDefaultScreenshotPath when headless.
  std::string screenshotPath;
  double screenshotAfter = 1.5;  // seconds of settling before the screenshot
  std::string home;              // the app's home folder; empty: the default
  std::string deviceModel = "iPhone7,2";
  double zoom = 0;               // window pixels per point; 0: the largest that fits (see fitWindowZoom)
  bool exitAfterScreenshot = false;  // in a window: quit once the screenshot is written
  bool help = false;             // --help was given: print hostUsage() and exit
  std::string windowTitle;       // the desktop window's title; empty: see hostWindowTitle
};

// The title of the desktop window: the options' own, else the app's name as the phone shows it
// under its icon (the main bundle's display name, else its name).
std::string hostWindowTitle(const HostOptions& options);

// An option the application adds to the host's (e.g. `--api URL`). `valueName` empty makes a
// flag; `apply` gets the value (empty for a flag) and answers false with an error text to
// refuse it.
struct AppOption {
  std::string name;       // with the dashes: "--api"
  std::string valueName;  // "URL"
  std::string help;
  std::function<bool(const std::string& value, std::string& error)> apply;
};

// Reads the host's options and the application's from argv (both `--name value` and
// `--name=value`). False with `error` set for an unknown option, a missing or bad value, an
// unknown device model (the error lists the known ones) or a contradictory combination.
bool parseHostOptions(int argc, char** argv, HostOptions& options, std::string& error,
                      const std::vector<AppOption>& appOptions = {});
// The usage text listing every host option and then the application's.
std::string hostUsage(const std::string& program, const std::vector<AppOption>& appOptions = {});
// Device models that --device accepts, one per screen size (others of the same families work
// too).
const std::vector<std::string>& knownDeviceModels();

using DelegateFactory = std::function<std::shared_ptr<ApplicationDelegate>()>;

// Runs the application: applies the device model and home folder, installs the delegate,
// launches it from the main run loop and then hosts it in a window or headless (see
// HostOptions). Without a display a windowed run falls back to headless. Returns the
// process's exit status.
int applicationMain(int argc, char** argv, DelegateFactory makeDelegate, const HostOptions& options);

// The window's zoom (window pixels per point) for a screen of `width` x `height` points on a
// display whose free area is `usableWidth` x `usableHeight` pixels (what a window and its frame
// may take). `asked` > 0 is kept when the window fits; 0 asks for the largest of 0.25, 0.5, ...
// 2 that fits (2 is the resolution the screen is drawn at). An asked zoom that does not fit
// gives the largest step below it that does (at least 0.25), and `note` says so; an unknown
// display (no usable size) keeps `asked` (1 when none).
double fitWindowZoom(double width, double height, double usableWidth, double usableHeight,
                     double asked, std::string& note);

// Where a window of `width` x `height` pixels goes to sit centred in a display whose free area
// starts at `usableX`, `usableY` and is `usableWidth` x `usableHeight` pixels once a frame of
// `frameWidth` (both sides) and `frameHeight` (title bar and bottom edge) is taken off; the
// origin is the window's content, inside its frame.
struct WindowOrigin {
  int x = 0, y = 0;
  bool operator==(const WindowOrigin&) const = default;
};
WindowOrigin centredWindowOrigin(int usableX, int usableY, int usableWidth, int usableHeight,
                                 int frameWidth, int frameHeight, int width, int height);

// While `pending` answers true the app is not at rest: the screenshot (headless, or
// --screenshot in a window) waits for it, at most ten seconds past --screenshot-after, as for
// running animations. An empty function drops the hold. Main thread.
void holdScreenshotWhile(std::function<bool()> pending);

// The window the host shows: the delegate's, else the key window, else the first one.
Window* hostedWindow();

// Called on the main thread after each frame the host has drawn: presented in the window, or
// rendered headless (the headless host renders frames only while an observer is set, and
// otherwise draws once, for the screenshot). Start-up measurements watch for their screen with
// it. An empty function drops the observer.
void setFrameObserver(std::function<void()> observer);

}  // namespace kit
