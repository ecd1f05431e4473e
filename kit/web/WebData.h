#pragma once

// What the web engine writes to disk (kit/web only; no engine header here). Pages keep their data
// (the HTTP cache, local storage, IndexedDB, Cache Storage, service workers) and the engine its
// own (its salts, the origins it has seen) in the app's home only, in the home the engine opened
// in: the caches under Library/Caches/WebKit, the rest under Library/WebKit. The engine's
// processes keep what the system's libraries cache for them (the GL driver's shaders, the media
// framework's registry) in Library/Caches/WebKit/Processes, counted and cleared with the rest.
// Nothing else: a web view writes no download.
//
// The engine's HTTP cache is bounded (the engine's smaller cache model: some 20 to 75 MB, by the
// disk's free space), but its storage is not: it lets a site store about a gigabyte, and a page
// may use any number of sites. The whole is bounded from outside instead: a watch measures the
// two folders on the disk a few times a second while the engine runs, and past the bound (100 MB,
// or so many files that a measure would grow costly) it clears every site's data through the
// engine. A page that writes as fast as it can stays well under twice the bound.

#include <cstdint>
#include <functional>
#include <string>

typedef struct _WebKitWebContext WebKitWebContext;
typedef struct _WebKitWebsiteDataManager WebKitWebsiteDataManager;

namespace kit {

class WebData {
 public:
  struct Folders {
    std::string data;    // home/Library/WebKit
    std::string caches;  // home/Library/Caches/WebKit
  };
  // The engine's folders once it has opened; before, the current home's (neither created). Any
  // thread.
  static Folders folders();
  // What pages have stored, as clearing it would free it: what the folders take on disk
  // (FileManager::diskUsage; while the engine runs, its watch's last measure, else measured now)
  // less what the engine kept when it last cleared everything (its salts, its stores' empty
  // files, which it keeps while it runs). Any thread.
  static uint64_t size();
  // The bound of the whole, 100 MB. For tests: takes effect at the watch's next measure.
  static uint64_t bound();
  static void setBound(uint64_t bytes);
  // Times the watch cleared every site's data, past the bound (any thread).
  static uint64_t boundClears();
  // Downloads the engine started and that were cancelled before their first byte (any thread).
  static uint64_t downloadsRefused();

  // --- the engine's thread, as the engine opens ---
  // Fixes the folders in the current home, has the engine's own defaults land there too, and
  // makes the data manager the context is made with.
  static WebKitWebsiteDataManager* makeManager();
  // The context made with it: its HTTP cache bounded, every download it starts cancelled, and
  // the watch started.
  static void attach(WebKitWebContext* context);

  // On the engine's thread: removes every cookie of the engine's shared store (which it keeps
  // in memory only); `done` runs there once it has (at once without an engine).
  static void clearCookies(std::function<void()> done);
  // Removes what pages stored (cookies, caches, storage): through the engine when it has opened
  // (call on its thread; `done` runs there once the engine has removed it and the size was
  // measured again), else by removing the folders (any thread; `done` at once).
  static void clear(std::function<void()> done);
};

}  // namespace kit
