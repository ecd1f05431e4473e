#include "kit/web/WebData.h"

#include <wpe/webkit.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <memory>
#include <mutex>
#include <utility>

#include "kit/core/AppFolders.h"
#include "kit/core/Dispatch.h"
#include "kit/core/Environment.h"
#include "kit/core/FileManager.h"
#include "kit/core/Log.h"
#include "kit/web/WebEngine.h"

// GLib's own, exported since 2.60 though left out of its installed headers (its test framework
// isolates a test's folders with it): sets the user folders that GLib answers with in this
// process (g_get_user_data_dir, g_get_user_cache_dir), without touching the environment.
extern "C" void g_set_user_dirs(const gchar* first_dir_type, ...) G_GNUC_NULL_TERMINATED;

namespace kit {

namespace {

constexpr uint64_t kMegabyte = 1024 * 1024;
constexpr uint64_t kDefaultBound = 100 * kMegabyte;
// Past so many files and folders the data is cleared too, so that a measure stays cheap.
constexpr uint64_t kItemBound = 20000;
// How often the watch measures: often while the data changes, less once it stays the same.
constexpr double kChangingInterval = 0.25;
constexpr double kSteadyInterval = 1.0;
// The folders are the user's alone, as the rest of the home (the engine makes what is in them).
constexpr unsigned kFolderMode = 0700;

struct Stored {
  std::mutex mutex;
  WebData::Folders folders;  // under the lock; fixed once the engine opened
  bool fixed = false;
  std::atomic<bool> watching{false};
  std::atomic<bool> measuredOnce{false};
  std::atomic<uint64_t> bound{kDefaultBound};
  std::atomic<uint64_t> lastSize{0};
  // What the engine kept when it last cleared everything (its salts, its stores' empty files):
  // not what pages stored.
  std::atomic<uint64_t> kept{0};
  std::atomic<uint64_t> boundClears{0};
  std::atomic<uint64_t> downloadsRefused{0};
  // The engine's thread only:
  WebKitWebsiteDataManager* manager = nullptr;
  bool measuring = false;
  bool clearing = false;
  // Counts the clearings' beginnings and ends: a measure begun before one's end reads what it
  // removes.
  uint64_t clearings = 0;
  uint64_t previous = std::numeric_limits<uint64_t>::max();
};

// Lives for the process: the engine's thread may outlast every static.
Stored& stored() {
  static auto* s = new Stored;
  return *s;
}

WebData::Folders homeFolders() {
  return {AppFolders::library() + "/WebKit", AppFolders::caches() + "/WebKit"};
}

// Where the engine's processes keep what the system's libraries cache for them (the GL driver's
// compiled shaders, the media framework's registry, the settings' shared memory).
std::string processesCaches(const WebData::Folders& folders) {
  return folders.caches + "/Processes";
}

FileManager::DiskUsage measureFolders(const WebData::Folders& folders) {
  const FileManager::DiskUsage data = FileManager::diskUsage(folders.data);
  const FileManager::DiskUsage caches = FileManager::diskUsage(folders.caches);
  return {data.bytes + caches.bytes, data.items + caches.items};
}

// Removes the files below `folder` and keeps its folders: the libraries add to theirs as they
// go, without making them again.
void removeFilesBelow(const std::string& folder) {
  for (const std::string& item : FileManager::subpaths(folder)) {
    const std::string path = folder + "/" + item;
    if (!FileManager::isDirectory(path)) FileManager::removeItem(path);
  }
}

void onMeasured(FileManager::DiskUsage usage, uint64_t clearings);
void clearThroughEngine(std::function<void()> done);

// --- the watch, on the engine's thread; each measure on a worker ---
gboolean watchTick(gpointer) {
  Stored& s = stored();
  if (s.measuring) return G_SOURCE_REMOVE;
  s.measuring = true;
  WebData::Folders folders;
  {
    std::lock_guard lock(s.mutex);
    folders = s.folders;
  }
  dispatchGlobal([folders, clearings = s.clearings] {
    const FileManager::DiskUsage usage = measureFolders(folders);
    WebEngine::post([usage, clearings] { onMeasured(usage, clearings); });
  });
  return G_SOURCE_REMOVE;
}

void watchAgainIn(double seconds) {
  g_timeout_add_full(G_PRIORITY_DEFAULT, guint(std::lround(seconds * 1000)), watchTick, nullptr, nullptr);
}

void onMeasured(FileManager::DiskUsage usage, uint64_t clearings) {
  Stored& s = stored();
  s.measuring = false;
  if (clearings != s.clearings) {
    // A clearing began meanwhile, and measures what it left itself.
    if (!s.clearing) watchAgainIn(kChangingInterval);
    return;
  }
  s.lastSize = usage.bytes;
  s.measuredOnce = true;
  if (!s.clearing && (usage.bytes > s.bound.load() || usage.items > kItemBound)) {
    s.boundClears.fetch_add(1);
    log(LogLevel::Info, "WebView: the web data took %.1f MB in %llu items, past its bound of %.0f MB: every site's data is cleared",
        double(usage.bytes) / kMegabyte, static_cast<unsigned long long>(usage.items), double(s.bound.load()) / kMegabyte);
    s.clearing = true;
    clearThroughEngine([] {
      stored().clearing = false;
      watchAgainIn(kChangingInterval);
    });
    return;
  }
  const bool steady = usage.bytes == s.previous;
  s.previous = usage.bytes;
  watchAgainIn(steady ? kSteadyInterval : kChangingInterval);
}

// Has the engine remove `types` of every site; `then` runs on the engine's thread once it has.
void removeThroughManager(WebKitWebsiteDataTypes types, const char* what, std::function<void()> then) {
  struct Removal {
    const char* what;
    std::function<void()> then;
  };
  webkit_website_data_manager_clear(
      stored().manager, types, 0, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<Removal> removal(static_cast<Removal*>(data));
        GError* error = nullptr;
        if (!webkit_website_data_manager_clear_finish(WEBKIT_WEBSITE_DATA_MANAGER(source), result, &error)) {
          log(LogLevel::Error, "WebView: %s could not be removed: %s", removal->what,
              error && error->message ? error->message : "");
          if (error) g_error_free(error);
        }
        if (removal->then) removal->then();
      },
      new Removal{what, std::move(then)});
}

void clearThroughEngine(std::function<void()> done) {
  ++stored().clearings;
  removeThroughManager(WEBKIT_WEBSITE_DATA_ALL, "the web data", [done = std::move(done)] {
    // The libraries' caches go too (each fills again as it is used), and what is left is
    // measured before the caller hears of the end (no measure begun meanwhile counts).
    ++stored().clearings;
    const WebData::Folders folders = WebData::folders();
    dispatchGlobal([folders, done] {
      removeFilesBelow(processesCaches(folders));
      const uint64_t left = measureFolders(folders).bytes;
      WebEngine::post([left, done] {
        stored().lastSize = left;
        stored().kept = left;
        if (done) done();
      });
    });
  });
}

// A web view writes no download. Its pages' responses that the engine cannot show, and those sent
// as attachments, are ignored (EnginePage), so the engine should start none; one it starts
// anyway is cancelled as it starts, before it has a destination to write to, and is never given
// one.
gboolean refuseDestination(WebKitDownload* download, gchar*, gpointer) {
  webkit_download_cancel(download);
  return TRUE;  // decided: no destination
}

void downloadStarted(WebKitWebContext*, WebKitDownload* download, gpointer) {
  g_signal_connect(download, "decide-destination", G_CALLBACK(refuseDestination), nullptr);
  webkit_download_cancel(download);
  stored().downloadsRefused.fetch_add(1);
  log(LogLevel::Info, "WebView: the engine started a download; it was cancelled");
}

}  // namespace

WebData::Folders WebData::folders() {
  Stored& s = stored();
  {
    std::lock_guard lock(s.mutex);
    if (s.fixed) return s.folders;
  }
  return homeFolders();
}

uint64_t WebData::size() {
  Stored& s = stored();
  const uint64_t bytes = s.watching && s.measuredOnce ? s.lastSize.load() : measureFolders(folders()).bytes;
  const uint64_t kept = s.kept.load();
  return bytes > kept ? bytes - kept : 0;
}

uint64_t WebData::bound() { return stored().bound.load(); }

void WebData::setBound(uint64_t bytes) { stored().bound = bytes; }

uint64_t WebData::boundClears() { return stored().boundClears.load(); }

uint64_t WebData::downloadsRefused() { return stored().downloadsRefused.load(); }

WebKitWebsiteDataManager* WebData::makeManager() {
  Stored& s = stored();
  const Folders folders = homeFolders();
  {
    std::lock_guard lock(s.mutex);
    s.folders = folders;
    s.fixed = true;
  }
  for (const std::string& folder : {folders.data, folders.caches}) {
    Error error;
    if (!FileManager::createDirectoryWithMode(folder, kFolderMode, &error))
      log(LogLevel::Error, "WebView: %s", error.message.c_str());
  }
  // What the manager is not told of (its salts, the origins it has seen, the media devices'
  // salts) the engine keeps under the user's data and cache folders as GLib answers them in
  // this process: they are the engine's folders too.
  g_set_user_dirs("XDG_DATA_HOME", folders.data.c_str(), "XDG_CACHE_HOME", folders.caches.c_str(), nullptr);
  // The engine's processes, started from now on, inherit this process's environment: their
  // libraries' caches follow XDG_CACHE_HOME into the engine's (the programs the user asks for
  // start with the environment the app was started with: kit::launchEnvironment). Its value is replaced: WebView::prepareProcess gave it one before
  // any thread ran.
  const std::string processes = processesCaches(folders);
  FileManager::createDirectoryWithMode(processes, kFolderMode);
  if (!Environment::replace("XDG_CACHE_HOME", processes)) {
    log(LogLevel::Warn, "WebView: XDG_CACHE_HOME is not set: the engine's processes keep their libraries' caches in the user's");
  }
  WebKitWebsiteDataManager* manager = webkit_website_data_manager_new(
      "base-data-directory", folders.data.c_str(), "base-cache-directory", folders.caches.c_str(), nullptr);
  // A page's sign-in would otherwise be offered to the desktop's keyring.
  webkit_website_data_manager_set_persistent_credential_storage_enabled(manager, FALSE);
  return manager;
}

void WebData::attach(WebKitWebContext* context) {
  Stored& s = stored();
  // The smaller of the engine's HTTP caches (a document browser's, not a web browser's).
  webkit_web_context_set_cache_model(context, WEBKIT_CACHE_MODEL_DOCUMENT_BROWSER);
  g_signal_connect(context, "download-started", G_CALLBACK(downloadStarted), nullptr);
  s.manager = webkit_web_context_get_website_data_manager(context);
  s.watching = true;
  // The first measure once the engine's first page is on its way.
  watchAgainIn(kSteadyInterval);
}

void WebData::clearCookies(std::function<void()> done) {
  if (!stored().manager) {
    if (done) done();
    return;
  }
  removeThroughManager(WEBKIT_WEBSITE_DATA_COOKIES, "the cookies", std::move(done));
}

void WebData::clear(std::function<void()> done) {
  Stored& s = stored();
  if (WebEngine::isEngineThread() && s.manager) {
    clearThroughEngine(std::move(done));
    return;
  }
  // No engine has opened (or it could not): its folders go whole.
  const Folders folders = WebData::folders();
  for (const std::string& folder : {folders.data, folders.caches})
    if (FileManager::fileExists(folder)) FileManager::removeItem(folder);
  s.lastSize = 0;
  s.kept = 0;
  if (done) done();
}

}  // namespace kit
