#pragma once

#include <memory>
#include <string>

#include "kit/host/Host.h"

// Pieces shared by the headless and the windowed host (not for the app).
namespace kit::host_detail {

// Whether the app is at rest: one run-loop turn finds no work and no view or layer
// animation is running.
bool isSettled();
// Writes a PNG of the hosted window's screen; prints where, or why it could not.
bool writeScreenshot(const std::string& path);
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
