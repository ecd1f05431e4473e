#pragma once

// The web engine's thread (kit/web only; no engine header here). WebKit takes the thread that
// first calls it for its main thread: every call into WebKit, WPE and the backend is made on this
// one long-lived thread of the web views' own, never on the app's main thread. The thread opens
// the engine (its libraries, the backend in SHM mode, the shared web context), acquires GLib's
// default main context and runs it; the web views' main sides post their commands to it and get
// the engine's reports back through kit::dispatchMain.
//
// At the process's exit the thread is parked, idle, before the exit handlers registered before
// the engine opened run (the engine's libraries' own among them), so that nothing of the engine
// runs while they tear down; the process's end then ends it, and the engine's processes are
// ended with it (EngineProcesses::endAll).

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
  // Any thread.
  static State state();
  // On the engine's thread, once it has opened: the context every web view shares (cookies,
  // processes), made with the memory bounds of a page. Null when the engine could not open.
  static WebKitWebContext* context();
  // The engine's own user agent (empty when it could not open). On the engine's thread it is
  // read at once; elsewhere the call waits for the engine's thread to read it (once: later calls
  // answer the same).
  static std::string defaultUserAgent();
  // Sets what the engine's processes read from the environment they start with (before any
  // thread runs: WebView::prepareProcess). Their media players stream a clip as it plays, never
  // copying it whole into a file of the system's temporary folder (outside the app's home, and
  // as large as the clip is).
  static void prepareEnvironment();
  // A hook that runs on the engine's thread before the engine opens (tests).
  static std::function<void()>& openHook();
  // A steady clock in seconds, the one a load's time limit is counted on: real time, whatever
  // the app's clock (kit::clock(), a test's manual one) does.
  static double now();
};

}  // namespace kit
