#pragma once

// The web engine's thread (kit/web only; no engine header here). WebKit takes the thread that
// first calls it for its main thread: every call into WebKit, WPE and the backend is made on this
// one long-lived thread of the web views' own, never on the app's main thread. The thread opens
// the engine (its libraries, the backend in SHM mode, the shared web context), acquires GLib's
// default main context and runs it; the web views' main sides post their commands to it and get
// the engine's reports back through kit::dispatchMain.
//
// At the process's exit the thread is parked, idle, by the end of the workers
// (kit::endWorkersForExit, which asks it to as it stops the other parts' threads, ahead of what
// is queued for it, and waits for it within its grace), before the engine's processes are ended
// and before the exit handlers run (the engine's libraries' own among them), so that nothing of
// the engine runs while they tear down; the process's end then ends it. A thread held inside the
// engine past that grace has the process end at once, as a task that outlives it does.

#include <functional>
#include <string>

typedef struct _WebKitWebContext WebKitWebContext;

namespace kit {

class WebEngine {
 public:
  enum class State { NotStarted, Opening, Open, Failed };

  // Runs `task` on the engine's thread after what was posted before (never inline). The first
  // call starts the thread, which opens the engine before it runs any task. Any thread.
  static void post(std::function<void()> task);
  // Whether the caller is the engine's thread.
  static bool isEngineThread();
  // Whether the thread has parked for the process's end (it runs nothing more). Any thread.
  static bool isParked();
  // Any thread.
  static State state();
  // On the engine's thread, once it has opened: the context every web view shares (cookies,
  // processes), made with the memory bounds of a page. Null when the engine could not open.
  static WebKitWebContext* context();
  // The engine's own user agent (what a page's "navigator.userAgent" says when none is set),
  // composed as the engine composes it, from the system and the engine's version: any thread,
  // at once, without opening the engine. The engine's own is compared with it as it opens.
  static std::string defaultUserAgent();
  // Sets what the engine's processes read from the environment they start with (before any
  // thread runs: WebView::prepareProcess). Their media players stream a clip as it plays, never
  // copying it whole into a file of the system's temporary folder (outside the app's home, and
  // as large as the clip is).
  static void prepareEnvironment();
  // The engine's views open (EngineView, on the engine's thread). Once the last one has closed,
  // the engine's web processes still there a little later (kIdleProcessesGrace) are ended, unless
  // a view has opened meanwhile: no page shows in them, and the engine would keep the one it
  // starts ahead for the next page (some 90 MB) until a page opens again. What is posted to the
  // engine's thread from then on waits until the engine has let go of them (each has ended and
  // the engine has closed its connections to it: EngineProcesses::WebProcessesEnd), at most
  // kEndingBound: a view opened before that could be handed one of them and fail.
  static void viewOpened();
  static void viewClosed();
  static constexpr double kIdleProcessesGrace = 1;
  static constexpr double kEndingBound = 5;
  // Hooks that run on the engine's thread (tests): once the web processes no page shows have
  // been ended (with how many), before anything waits for the engine to let go of them; and
  // when a task posted meanwhile is first held until it has.
  static std::function<void(int ended)>& leftoversEndedHook();
  static std::function<void()>& taskHeldHook();
  // A hook that runs on the engine's thread before the engine opens (tests).
  static std::function<void()>& openHook();
  // A steady clock in seconds, the one a load's time limit is counted on: real time, whatever
  // the app's clock (kit::clock(), a test's manual one) does.
  static double now();
};

}  // namespace kit
