#pragma once

#include <chrono>
#include <vector>

#include "kit/host/Host.h"

// The app's own command-line options, next to the host's (kit::parseHostOptions):
//   --api URL       the API server
//   --push FILE     a push payload opened once started
//   --open NAME[?key=value&...]
//                   a registered screen opened once started (PXMScreenRequest says how the
//                   arguments are read; PXMAppDelegate::openOnceStarted how it opens). An
//                   unknown name is refused with the registered names, so the screens must be
//                   registered before the options are read.
//   --startup-time  measures start-up for bench/startup_bench: once the tab root has first
//                   been drawn, prints "tab root drawn: N ms" and ends the process at once.
namespace PXMCommandLine {

std::vector<kit::AppOption> appOptions();

// With --startup-time: watches the host's frames for the first that shows the tab root;
// `mainStarted` is when main() began (the line gives the time since then). Without it: nothing.
void installStartupProbe(std::chrono::steady_clock::time_point mainStarted);

// What the screenshot (headless, or --screenshot in a window) waits for before it is taken: the
// screen that --open asks for, the pages its web views load, the pictures on their way (an
// avatar or a poster asked for only once the screen has opened) and the server's replies on
// their way, each at most as long as the host lets a hold last. main() installs it with kit::holdScreenshotWhile.
bool isScreenshotPending();

}  // namespace PXMCommandLine
