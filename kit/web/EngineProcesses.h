#pragma once

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kit {

// The web engine's processes as the app sees them: the children of this process whose names
// begin as the engine's do (its web processes, "WPEWebProcess", and its network process,
// "WPENetworkProcess"). The engine bounds their memory itself, but measures it only when a
// process's main thread is free: a script that allocates in a loop, while the page parses or
// after it has loaded, is never looked at and grows the web process by gigabytes. So the app
// watches them from outside as well: a thread reads each one's own memory five times a second
// while they are busy (every two seconds while they rest) and ends (SIGKILL) the one past its
// bound, which the engine then reports as a web process that
// ended; memoryEndings() tells the web view it was for its memory.
//
// They also end with the app, however it ends. The end of the workers (kit::endWorkersForExit)
// ends and reaps them, also when it then ends the process at once, past the exit handlers; an
// exit handler ends those started since (endAll). A process left on its own (the app killed,
// crashed or ended at once past its exit handlers) would end as its connection to the app
// closes, but one that is stopped (by a debugger, by job control) hears nothing and would stay,
// stopped, holding its memory: a small guard process started with the watch waits for the app
// to end, whatever way it ends, and then ends the engine's processes the watch has seen that
// are still there.
//
// Every call is thread-safe. Nothing here uses the engine's libraries.
class EngineProcesses {
 public:
  // A kind of engine process: how its name begins, as the system shows it (/proc/PID/comm,
  // 15 bytes at most: "WPENetworkProce"), and the most of its own memory (bytes, resident or
  // swapped, not shared with another process) it may take.
  struct Kind {
    std::string namePrefix;
    uint64_t boundBytes = 0;
  };
  // One engine process as a look of the watch finds it.
  struct Process {
    pid_t pid = 0;
    std::string name;
    char state = '?';        // as /proc shows it: 'R', 'S', 'T' (stopped), 'Z' (ended, not reaped)...
    uint64_t ownBytes = 0;   // its own memory now
    uint64_t boundBytes = 0; // its kind's bound
  };

  // Starts the watch (and the guard) once the engine starts; later calls do nothing. The watch
  // looks every interval() or restInterval() seconds (below) and ends a process past its kind's
  // bound, logging it. Called
  // on the thread that starts the engine's processes (the engine's own): a look lists that
  // thread's children, with one read of each one's status, and lists every thread's children
  // only every few seconds, for one that another thread started. It makes a thread: call it
  // where making one waits for no library being opened (not on the main thread while the
  // engine's libraries open).
  static void startWatching();
  static bool isWatching();
  // How many processes the watch (or checkNow) has ended for their memory so far.
  static uint64_t memoryEndings();
  // How many times a look has read a process's own memory so far: the summary of its mappings,
  // which walks every page it has mapped (milliseconds for a web process). A look reads it only
  // for a process whose memory, its own and what it shares, is past its bound, and again only
  // once that has grown since by what the last reading left under the bound, or every 25th look.
  static uint64_t ownMemoryReads();

  // One engine process, told apart from a later one given the same number.
  struct Identity {
    pid_t pid = 0;
    uint64_t startTime = 0;  // in clock ticks since the system started
    bool operator==(const Identity&) const = default;
  };
  // The engine process `pid` (a child of this process of a kind watched), as it runs now.
  static std::optional<Identity> identify(pid_t pid);
  // Whether it still runs (not ended, nor ended and not yet reaped).
  static bool isRunning(const Identity& process);
  // Whether the watch (or checkNow) ended it for its memory (the last few dozen so ended).
  static bool wasEndedForMemory(const Identity& process);
  // Ends every engine process now: SIGKILL, which also ends a stopped one, then reaps it (a
  // process that does not end within `reapSeconds` is left, ended, to whoever adopts it). Once
  // the watch starts, the end of the workers does the same (its stop and join hooks: they are
  // reaped within its grace), and an exit handler calls this for those started since, with the
  // default bound: on a busy machine one the end of the workers ended may take longer to end,
  // and the exit does not wait for it again.
  static void endAll(double reapSeconds = kExitReapSeconds);
  static constexpr double kExitReapSeconds = 0.05;

  // The end of the engine's web processes (the first kind's), not its network process: those no
  // page shows once every page has gone (one the engine started ahead for the next page, one whose
  // page it has not got to ending). Each is ended (SIGKILL) as it is made. The engine hears of a
  // process's end on a thread of its own, which closes its connections to it, then tells the
  // engine's thread: a page that opens before the engine's thread has heard may be handed the
  // process that ended, and fail. So the end is over only once each process has ended and every
  // socket of this process that was connected to it then (one end of each of its connections
  // with the app, which hung up as it ended) is closed. An instance is used by one thread at a time.
  class WebProcessesEnd {
   public:
    WebProcessesEnd();
    ~WebProcessesEnd();
    WebProcessesEnd(const WebProcessesEnd&) = delete;
    WebProcessesEnd& operator=(const WebProcessesEnd&) = delete;
    // How many it ended.
    int ended() const { return int(processes_.size()); }
    // One descriptor of each process ended, readable once it has ended (none on a system without
    // process descriptors): what to wait on until they have. Closed with this.
    std::vector<int> descriptors() const;
    // Whether it is over (above). Cheap: a read of each process's descriptor while it ends, then
    // of each socket still to be closed; this process's descriptors are listed once, as the last
    // process is found ended.
    bool over();

   private:
    struct Ended {
      pid_t pid = 0;
      uint64_t startTime = 0;
      int fd = -1;
      bool gone = false;
    };
    // A socket of this process, told apart from a later one given the same number.
    struct Socket {
      int fd = -1;
      uint64_t device = 0;
      uint64_t inode = 0;
    };
    std::vector<Ended> processes_;
    std::vector<Socket> connected_;  // when the processes were ended
    std::vector<Socket> closing_;    // of those, the ones that hung up as they ended
    bool allGone_ = false;
    bool over_ = false;
  };
  static std::unique_ptr<WebProcessesEnd> endWebProcesses();
  // Whether endWebProcesses ended `process` (the last few dozen so ended).
  static bool wasEndedAsLeftover(const Identity& process);

  // The kinds watched, the first whose prefix matches a child's name deciding: the web process
  // (320 MB, what a page playing a full HD clip needs and some), the network process (200 MB),
  // any other "WPE" child (250 MB). The bounds are those
  // past which the engine's own check ends a process (WebEngine.cpp's memory settings), less,
  // for a web process, the pages of its libraries that the engine counts and that it shares
  // (420 MB there).
  static std::vector<Kind> defaultKinds();
  static std::vector<Kind> kinds();
  // Tests (and a smaller machine's settings); takes effect at the next look.
  static void setKinds(std::vector<Kind> kinds);
  // How often the watch looks: every interval() while the engine's processes are busy (a process
  // new or grown by kBusyGrowth since the last look, or busy() said, within the last busySpan()
  // seconds), every restInterval() while they rest. A page at rest
  // then costs the app a look every two seconds: each look wakes the watch's thread, which on a
  // quiet machine (its cores asleep and slowed) costs some 0.5 ms, mostly the wake-up itself.
  static double interval();  // 0.2 s
  static void setInterval(double seconds);
  static double restInterval();  // 2 s
  static void setRestInterval(double seconds);
  static constexpr uint64_t kBusyGrowth = 2 * 1024 * 1024;
  static double busySpan();  // 10 s
  static void setBusySpan(double seconds);
  // A page does something (a load starts, a frame is drawn, a script runs, input reaches it): the
  // watch looks every interval() for the next busySpan() seconds, from now on. Cheap: it wakes
  // the watch only when it rests. Any thread.
  static void busy();
  // How many looks the watch has made so far, and whether it waits at rest now (tests).
  static uint64_t looks();
  static bool isResting();
  // Waits until the watch has made a look past `looksBefore` and come to rest after it, at most
  // `timeoutSeconds`; whether it did (tests).
  static bool waitForRestAfter(uint64_t looksBefore, double timeoutSeconds);

  // The engine's processes now: this process's children of a kind, with their memory.
  static std::vector<Process> list();
  // One look of the watch, on the calling thread (before the watch starts, at every thread's
  // children): ends the processes past their bound and answers how many it ended.
  static int checkNow();
};

}  // namespace kit
