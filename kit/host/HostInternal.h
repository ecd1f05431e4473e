#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "kit/host/Host.h"

// Pieces shared by the headless and the windowed host (not for the app).
namespace kit::host_detail {

// Whether the app is at rest: one run-loop turn finds no work and no view or layer
// animation is running.
bool isSettled();
// The screenshot of the hosted window: the picture is taken on the main thread, then encoded as
// a PNG and written on a thread of its own, so that a file the user named that takes it slowly
// (a pipe whose reader is slow) never holds the thread that draws; the write has
// FileManager::writeUserFile's bound. When it ends, it prints where it was written, or why not.
class ScreenshotWriter {
 public:
  ScreenshotWriter() = default;
  ~ScreenshotWriter();  // finishes a write under way
  ScreenshotWriter(const ScreenshotWriter&) = delete;
  ScreenshotWriter& operator=(const ScreenshotWriter&) = delete;

  // Takes the picture now and starts writing it to `path`; `ended`, when given, runs on the
  // writing thread once the write has ended. False, said on stderr, when there is no window
  // to take a picture of. One write at a time: a write under way is finished first.
  bool start(const std::string& path, std::function<void()> ended = nullptr);
  // Whether a started write has not ended yet.
  bool writing() const { return writing_.load(); }
  // Waits for a write under way to end; whether the last write started was written.
  bool finish();

 private:
  std::thread thread_;
  std::atomic<bool> writing_{false};
  std::atomic<bool> written_{false};
};
// The windowed host draws at most one frame per display refresh.
inline constexpr double kFrameInterval = 1.0 / 60;
// How long the windowed host sleeps after a turn, in seconds: until the frame it owes is due
// (`lastFrame`: when it drew the last one), the next refresh while something on screen animates
// (it draws then only what the animations marked), or until the status bar changes by itself
// (`statusBarIn`, statusBarChangesIn); +inf when nothing of these waits. Events, posts and
// timers wake it sooner.
double hostSleep(double now, double lastFrame, bool owesFrame, bool animating, double statusBarIn);
// Lays out the hosted window when a view asked for it; answers whether it did.
bool layoutIfDirty();
// Tells the frame observer (setFrameObserver) that a frame was drawn; answers whether one is set.
bool frameDrawn();
bool hasFrameObserver();
// Whether the delegate's launch (posted by applicationMain) has run in this run.
bool hasLaunched();

// While one is alive, SIGTERM, SIGINT and SIGHUP end the hosted app in order, as closing its
// window does: the host's loop ends at its next turn, the application terminates and its main
// goes on to its exit (the exit handlers run: the web engine's processes end with it). A second
// such signal ends the process at once, as it would have without this. A signal ignored when it
// comes (nohup's SIGHUP, SIGINT in a shell's background job) stays ignored. The signals' earlier
// handling is back once it goes.
class QuitSignals {
 public:
  QuitSignals();
  ~QuitSignals();
  QuitSignals(const QuitSignals&) = delete;
  QuitSignals& operator=(const QuitSignals&) = delete;
  // The signal that asked to quit, or 0.
  static int received();

 private:
  int source_ = 0;  // the run loop's wake-up on a signal
};

// The desktop window (SDL2). `open` fails, with a reason, when there is no display.
class SdlHost {
 public:
  SdlHost();
  ~SdlHost();
  bool open(const HostOptions& options, std::string& why);
  // Runs until the window is closed (or the screenshot is taken with exitAfterScreenshot).
  int run();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace kit::host_detail
