#pragma once

// What the web engine writes to disk (kit/web only; no engine header here). Pages keep their data
// (cookies, the HTTP cache, local storage, IndexedDB, Cache Storage, service workers) and the
// engine its own (its salts, the origins it has seen) in the app's home only, in the home the
// engine opened in: the caches under Library/Caches/WebKit, the rest under Library/WebKit. The
// engine's processes keep what the system's libraries cache for them (the GL driver's shaders,
// the media framework's registry) in Library/Caches/WebKit/Processes, and their temporary files
// (a page's blobs on their way to its storage) in the home's tmp/: all counted and cleared with
// the rest. Cookies last from one launch to the next, as a browser keeps them. Nothing else: a
// web view writes no download.
//
// A watch keeps the whole bounded while the engine runs. The engine's HTTP cache has a bound of
// its own (its smaller cache model: some 20 to 75 MB, by the disk's free space); the watch holds
// it to its own bound too, by clearing that cache alone. What sites store has no bound in the
// engine (about a gigabyte a site, and a page may use any number of sites): past the storage
// bound the watch removes the storage of the sites that hold the most (what belongs to no site,
// the processes' caches and temporary files, ranking with them, and the stores of a site the
// engine lists in no record, which the app's walk removes), one after another, until the
// whole is under it; cookies only when that was not enough, and everything last. The watch walks the
// folders only when something in them changed (a TreeWatch, within its budget of the user's
// watches), at most every quarter of a second and with a tenth of a core at the most (each step
// of removal too), and at least every half a minute, or, for a tree whose walk takes longer, once
// the walk is a thousandth of the time since the last; a page that writes as fast as it can stays
// well under twice the bound.
//
// Every path the engine is handed or makes in its folders is the home's: what stands at one in
// another form, or a store the engine cannot open, is set aside as the engine opens
// (WebDataLayout::setAsideMisplaced, a few dozen looks, whatever the folders hold); what lies
// below them (any number of sites' folders) is looked at by the watch's walks, off the engine's
// thread (the first at once as the engine opens), which set aside what the engine never makes
// there (a link, a pipe). A walk lists only the folders that changed since the last walk, of
// this launch or the last (a WalkRecord kept beside the data folder), and looks at every other
// item again by its name. A site whose stores hold such a thing, or a mount, is never handed to
// the engine to remove as it is: its stores are taken out of the engine's places first, and the
// app's own walk, which stays on its file system and follows no link, removes them.
//
// The engine's thread (WebEngine, which includes this header: this one includes nothing of it)
// hands its way of running tasks to makeManager.

#include <cstdint>
#include <functional>
#include <string>

typedef struct _WebKitWebContext WebKitWebContext;
typedef struct _WebKitWebsiteDataManager WebKitWebsiteDataManager;

namespace kit {

class WebData {
 public:
  struct Folders {
    std::string data;       // home/Library/WebKit
    std::string caches;     // home/Library/Caches/WebKit
    std::string temporary;  // home/tmp: the engine's processes' TMPDIR
  };
  // The engine's folders once it has opened; before, the current home's (neither created). Any
  // thread.
  static Folders folders();
  // What pages have stored, as clearing it would free it: what the folders take on disk, each
  // file once (FileManager::diskUsage), less what the engine kept when it last cleared everything
  // (its salts, its stores' empty files, which it keeps while it runs). The figure last measured
  // (by the watch while the engine runs, by measure() or by a clearing), 0 before any: it never
  // walks the folders on the caller's thread. Any thread.
  static uint64_t size();
  // Measures the folders on a worker now; `done` then runs there with size(). While the engine
  // runs and its watch saw nothing change since its last walk (within half a minute), that
  // walk's figure is the answer, at once. Any thread.
  static void measure(std::function<void(uint64_t size)> done);

  struct Bounds {
    uint64_t storage;    // bytes of everything but the HTTP cache
    uint64_t httpCache;  // bytes of the HTTP cache
    uint64_t items;      // files and folders of either (a walk of many costs)
  };
  // 100 MB, 100 MB, 20,000. For tests: takes effect at the watch's next look (within a second),
  // which walks the folders.
  static Bounds bounds();
  static void setBounds(const Bounds& bounds);
  // What the watch did, past the bounds (any thread): sites whose storage it removed, times it
  // cleared the HTTP cache, and times it removed what no site holds, every cookie or everything.
  struct Removals {
    uint64_t sites = 0;
    uint64_t httpCache = 0;
    uint64_t unclaimed = 0;
    uint64_t cookies = 0;
    uint64_t everything = 0;
  };
  static Removals removals();
  // Downloads the engine started and that were cancelled before their first byte (any thread).
  static uint64_t downloadsRefused();

  // --- the engine's thread, as the engine opens ---
  // Fixes the folders in the current home (after any removal of them without the engine has
  // ended), sets aside what stands at the engine's own paths in another form, has its defaults
  // land there too, points the variables its processes read for their caches and temporary
  // files at the home's folders, and makes the data manager the context is made with, its
  // cookies kept in the home. `post` runs a task on the engine's thread (never inline).
  static WebKitWebsiteDataManager* makeManager(std::function<void(std::function<void()>)> post);
  // The context made with it: its HTTP cache bounded, every download it starts cancelled, and
  // the watch started (its first walk at once, on a worker).
  static void attach(WebKitWebContext* context);

  // Removes every cookie of every site: through the engine once it has opened its folders
  // (`done` then runs on its thread), else from the folders (`done` on the caller's thread, at
  // once). Any thread; it never starts the engine.
  static void clearCookies(std::function<void()> done);
  // Removes what pages stored (cookies, caches, storage, temporary files) in the same way: through
  // the engine once it has opened its folders (`done` on its thread, once the size was measured
  // again), else by removing the folders; an engine that opens meanwhile waits for that to end.
  static void clear(std::function<void()> done);
  // At the launch, once the home is the app's alone and before any engine runs: sets aside what
  // is in the home's temporary folder (what the engine's processes left there when the app ended
  // in the middle of their writing), as AppHome::setAsideTemporaryFolder does, for
  // AppHome::removeSetAside to remove off the main thread. The app keeps nothing there from one
  // launch to the next.
  static void removeTemporaryFiles();
  // For tests: runs as clear() begins, on its thread, before it looks whether an engine opened.
  static std::function<void()>& clearHook();
};

}  // namespace kit
