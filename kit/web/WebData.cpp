#include "kit/web/WebData.h"

#include <sys/stat.h>
#include <glib-unix.h>
#include <wpe/webkit.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <unordered_set>
#include <utility>
#include <vector>

#include "kit/core/AppFolders.h"
#include "kit/core/AppHome.h"
#include "kit/core/Dispatch.h"
#include "kit/core/Environment.h"
#include "kit/core/FileManager.h"
#include "kit/core/Log.h"
#include "kit/core/TreeWatch.h"
#include "kit/core/WalkRecord.h"
#include "kit/web/WebDataLayout.h"

// GLib's own, exported since 2.60 though left out of its installed headers (its test framework
// isolates a test's folders with it): sets the user folders that GLib answers with in this
// process (g_get_user_data_dir, g_get_user_cache_dir), without touching the environment.
extern "C" void g_set_user_dirs(const gchar* first_dir_type, ...) G_GNUC_NULL_TERMINATED;

namespace kit {

namespace {

constexpr uint64_t kMegabyte = 1024 * 1024;
constexpr WebData::Bounds kDefaultBounds{100 * kMegabyte, 100 * kMegabyte, 20000};
// How often the watch looks: often while the data changes, less once it stays the same. A look
// walks the folders only when the tree watch saw a change, or when the last walk is older than
// kStaleBound (what the system does not report: a database's memory-mapped writes, and a change
// in the folders past the tree watch's budget), or than the walk took over kIdleShare.
constexpr double kChangingInterval = 0.25;
constexpr double kSteadyInterval = 1.0;
constexpr double kStaleBound = 30.0;
// While the data changes (or is being brought under its bound), the walks take at most this
// share of a core; while nothing is seen changing, at most kIdleShare (a walk of a tree of
// 200,000 folders, a second or so, then waits a quarter of an hour).
constexpr double kWalkShare = 0.1;
constexpr double kIdleShare = 0.001;
// A step of removal that freed less than this has done what it could.
constexpr uint64_t kProgressBytes = kMegabyte / 4;
constexpr uint64_t kProgressItems = 100;
// The folders are the user's alone, as the rest of the home (the engine makes what is in them).
constexpr unsigned kFolderMode = 0700;
constexpr const char* kCookiesFile = "cookies.sqlite";
// The record of the last walk, for the next (this launch's or the next launch's): saved beside the
// data folder after the launch's first walk, then at most this often.
constexpr double kRecordSaveInterval = 300.0;

// What a site stores itself, removed before its cookies are (the HTTP cache has its own bound).
constexpr WebKitWebsiteDataTypes kSiteStorage = WebKitWebsiteDataTypes(
    WEBKIT_WEBSITE_DATA_ALL & ~(WEBKIT_WEBSITE_DATA_COOKIES | WEBKIT_WEBSITE_DATA_DISK_CACHE | WEBKIT_WEBSITE_DATA_MEMORY_CACHE));

// CPU seconds this thread has taken.
double threadSeconds() {
  struct timespec t {};
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

double now() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// One measure of the folders.
struct Figures {
  WebDataLayout::Usage storage;    // all but the HTTP cache
  WebDataLayout::Usage httpCache;
  WebDataLayout::Usage unclaimed;  // of the storage, the processes' caches and temporary files
  double seconds = 0;              // what the walk took
  uint64_t total() const { return storage.bytes + httpCache.bytes; }
};

// The steps of bringing the storage under its bound, in order.
enum class Step { Sites, Cookies, Everything, Spent };

struct Stored {
  std::mutex mutex;  // held while the folders are removed without the engine
  WebData::Folders folders;  // under the lock; fixed once the engine opened
  bool fixed = false;
  std::function<void(std::function<void()>)> post;  // under the lock, set with `fixed`
  std::atomic<uint64_t> storageBound{kDefaultBounds.storage};
  std::atomic<uint64_t> httpCacheBound{kDefaultBounds.httpCache};
  std::atomic<uint64_t> itemBound{kDefaultBounds.items};
  std::atomic<uint64_t> lastSize{0};
  std::atomic<bool> boundsChanged{false};  // the next look walks, whatever the tree watch saw
  // When the watch's last walk (or a clearing's) ended, lastSize its figure: measure() answers
  // with it while the watch saw no change since.
  std::atomic<double> measuredAt{-std::numeric_limits<double>::infinity()};
  // What the engine kept when it last cleared everything (its salts, its stores' empty files):
  // not what pages stored.
  std::atomic<uint64_t> kept{0};
  std::atomic<uint64_t> sitesRemoved{0}, httpCacheClears{0}, unclaimedRemovals{0}, cookieRemovals{0},
      everythingRemovals{0}, downloadsRefused{0};
  std::atomic<TreeWatch*> watch{nullptr};  // lives for the process, as the engine's thread may
  // What the last walk found (WalkRecord), so that a walk lists only the folders that changed:
  // read from its file by the first walk that needs it, then the last walk's.
  std::mutex recordMutex;
  std::shared_ptr<const WalkRecord> record;  // under recordMutex
  std::string recordFile;                    // of `record`'s roots; under recordMutex
  std::mutex savingMutex;                    // one save at a time
  double recordSavedAt = -std::numeric_limits<double>::infinity();  // under savingMutex
  // The engine's thread only:
  WebKitWebsiteDataManager* manager = nullptr;
  guint timer = 0;
  guint quiet = 0;  // waiting for a change of the folders watched (their descriptor readable)
  bool measuring = false;  // a walk (or a step of removal and its walk) is under way
  bool clearing = false;   // the owner's clearing is under way: it measures what it left itself
  // Counts the clearings' beginnings and ends: a walk begun before one's end reads what it removes.
  uint64_t clearings = 0;
  double lastWalk = -std::numeric_limits<double>::infinity();
  double walkSeconds = 0;  // what the last walk took
  double stepSeconds = 0;  // what the last step of removal took on the watch's side (0: none since)
  uint64_t previous = std::numeric_limits<uint64_t>::max();
  Step step = Step::Sites;
  bool trimming = false;
  WebDataLayout::Usage trimmedFrom;  // the storage as the last step of removal began
  bool httpCacheCleared = false;     // since the HTTP cache was last under its bound
};

// Lives for the process: the engine's thread may outlast every static.
Stored& stored() {
  static auto* s = new Stored;
  return *s;
}

WebData::Folders homeFolders() {
  return {AppFolders::library() + "/WebKit", AppFolders::caches() + "/WebKit", AppFolders::tmp()};
}

// Where the engine's processes keep what the system's libraries cache for them (the GL driver's
// compiled shaders, the media framework's registry, the settings' shared memory).
std::string processesCaches(const WebData::Folders& folders) { return folders.caches + "/Processes"; }
std::string httpCache(const WebData::Folders& folders) { return folders.caches + "/WebKitCache"; }

// Where the record of the walks of `folders` is kept: beside the data folder, in none of the
// folders walked.
std::string recordFile(const WebData::Folders& folders) { return folders.data + ".walk"; }

// The record for a walk of `roots`: the last walk's, or the one saved by an earlier launch.
std::shared_ptr<const WalkRecord> takeRecord(const WebData::Folders& folders, const std::vector<std::string>& roots) {
  Stored& s = stored();
  std::lock_guard lock(s.recordMutex);
  const std::string file = recordFile(folders);
  if (s.recordFile != file) {
    s.recordFile = file;
    s.record = WalkRecord::load(file, roots);
  }
  return s.record;
}

// Keeps the record of a walk just made for the next, and saves it after the launch's first walk
// and then at most every kRecordSaveInterval.
void keepRecord(const WebData::Folders& folders, std::shared_ptr<const WalkRecord> record) {
  Stored& s = stored();
  {
    std::lock_guard lock(s.recordMutex);
    if (s.recordFile != recordFile(folders)) return;
    s.record = record;
  }
  std::unique_lock saving(s.savingMutex, std::try_to_lock);
  if (!saving.owns_lock() || now() - s.recordSavedAt < kRecordSaveInterval) return;
  s.recordSavedAt = now();
  if (record) {
    if (!record->save(recordFile(folders)))
      log(LogLevel::Warn, "WebView: the record of the web data's walk could not be saved at %s", recordFile(folders).c_str());
  } else if (FileManager::fileExists(recordFile(folders))) {
    FileManager::removeItem(recordFile(folders));  // past the record's limits: an old one would only cost
  }
}

// Every folder in one walk (the HTTP cache and the processes' caches counted apart from the
// caches they lie in); through the watch on the engine's behalf, which then watches them all.
// Only the folders that changed since the last walk are listed (WalkRecord).
Figures measureFolders(const WebData::Folders& folders, TreeWatch* watch) {
  const std::vector<std::string> roots{folders.data, folders.caches, httpCache(folders), processesCaches(folders),
                                       folders.temporary};
  const double begun = now();
  const double begunCpu = threadSeconds();
  std::shared_ptr<const WalkRecord> record = takeRecord(folders, roots);
  // What the engine never makes in its folders (a link put in place of an origin's folder, a
  // pipe) is found by the same walk, and set aside after it.
  // A file with other names (a hard link) is set aside when it is a database the engine writes
  // in place.
  std::vector<std::string> found, linked;
  const auto below = [&](const std::string& path) {
    for (const std::string& root : {folders.data, folders.caches})
      if (path.size() > root.size() && path.compare(0, root.size(), root) == 0 && path[root.size()] == '/')
        return true;
    return false;
  };
  const auto other = [&](const std::string& path) {
    if (below(path)) found.push_back(path);
  };
  const auto otherNames = [&](const std::string& path) {
    if (below(path)) linked.push_back(path);
  };
  std::vector<FileManager::DiskUsage> usage;
  const uint64_t listedBefore = WalkRecord::listed();
  const bool remembered = record != nullptr;
  if (watch) {
    usage = watch->measure(roots, other, otherNames, &record);
  } else {
    WalkRecord::Walk walk = WalkRecord::walk(roots, record.get(), {}, 0, other, otherNames);
    usage = std::move(walk.usages);
    record = std::move(walk.record);
  }
  const double walked = threadSeconds() - begunCpu;
  keepRecord(folders, std::move(record));
  log(LogLevel::Debug, "WebView: the web data was walked in %.2f CPU-s (%s record, about %llu folders listed), its record kept in %.2f",
      walked, remembered ? "with a" : "without a", static_cast<unsigned long long>(WalkRecord::listed() - listedBefore),
      threadSeconds() - begunCpu - walked);
  if (!found.empty() || !linked.empty()) WebDataLayout::setAsideFound(folders.data, folders.caches, found, linked);
  const auto add = [](WebDataLayout::Usage& to, const FileManager::DiskUsage& part) {
    to.bytes += part.bytes;
    to.items += part.items;
  };
  Figures figures;
  add(figures.httpCache, usage[2]);
  add(figures.unclaimed, usage[3]);
  add(figures.unclaimed, usage[4]);
  figures.storage = figures.unclaimed;
  add(figures.storage, usage[0]);
  add(figures.storage, usage[1]);
  figures.seconds = now() - begun;
  stored().lastSize = figures.total();
  return figures;
}

// Whether `path` is a folder itself, not a link to one elsewhere: only such a folder of the
// home has anything in it removed, or the engine's processes pointed at it.
bool isOwnFolder(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Removes the files below `folder` and keeps its folders: the libraries (and the engine's
// processes, their temporary files) add to theirs as they go, without making them again. Like
// every removal, it stays on the home's file system and follows no link.
void removeFilesBelow(const std::string& folder) {
  if (!isOwnFolder(folder)) return;
  FileManager::removeTree(folder, FileManager::Scope::Files, [] { return workersEnding(); });
}

// Removes every item in `folder`, keeping the folder.
void emptyFolder(const std::string& folder) {
  if (!isOwnFolder(folder)) return;
  FileManager::removeTree(folder, FileManager::Scope::Contents, [] { return workersEnding(); });
}

// Without an engine (the lock held): its folders go whole, and what is in the temporary one.
void removeFoldersLocked(const WebData::Folders& folders) {
  for (const std::string& folder : {folders.data, folders.caches})
    if (FileManager::fileExists(folder)) FileManager::removeItem(folder);
  emptyFolder(folders.temporary);
  stored().lastSize = 0;
  stored().kept = 0;
}

void startWalk();
void onMeasured(const Figures& figures, uint64_t clearings);

// --- the watch, on the engine's thread; each walk on a worker ---
void watchAgainIn(double seconds);

gboolean changeSeen(gint, GIOCondition, gpointer) {
  stored().quiet = 0;
  // What is written comes in bursts: the folders are looked at a steady interval after the first
  // change, as they were at rest.
  watchAgainIn(kSteadyInterval);
  return G_SOURCE_REMOVE;
}

gboolean watchTick(gpointer) {
  Stored& s = stored();
  s.timer = 0;
  if (s.measuring || s.clearing) return G_SOURCE_REMOVE;
  const double staleAfter = std::max(kStaleBound, s.walkSeconds / kIdleShare);
  if (!s.boundsChanged.exchange(false) && !s.watch.load()->changed() && now() - s.lastWalk < staleAfter) {
    // Nothing changed: the thread sleeps until something does (the watch's descriptor), the
    // bounds change (setBounds wakes it) or the last walk is stale. Looked at every second
    // instead, an idle page cost the engine's thread a wake-up a second.
    const int fd = s.watch.load()->descriptor();
    const double stale = std::max(kSteadyInterval, staleAfter - (now() - s.lastWalk));
    if (fd >= 0) {
      if (!s.quiet) s.quiet = g_unix_fd_add(fd, G_IO_IN, changeSeen, nullptr);
      s.timer = g_timeout_add_full(G_PRIORITY_DEFAULT, guint(std::lround(stale * 1000)), watchTick, nullptr, nullptr);
    } else {
      s.timer = g_timeout_add_full(G_PRIORITY_DEFAULT, guint(kSteadyInterval * 1000), watchTick, nullptr, nullptr);
    }
    return G_SOURCE_REMOVE;
  }
  if (s.quiet) g_source_remove(s.quiet);
  s.quiet = 0;
  startWalk();
  return G_SOURCE_REMOVE;
}

void watchAgainIn(double seconds) {
  Stored& s = stored();
  if (s.timer) g_source_remove(s.timer);
  if (s.quiet) g_source_remove(s.quiet);
  s.quiet = 0;
  s.timer = g_timeout_add_full(G_PRIORITY_DEFAULT, guint(std::lround(seconds * 1000)), watchTick, nullptr, nullptr);
}

// Once a step of removal has ended, the walk that sees what it freed, at once (`seconds`: what the
// step and the walk before it took on the watch's side; the next step waits for its share).
void walkAfterStep(double seconds) {
  stored().stepSeconds = seconds;
  startWalk();
}

void removeStep(const Figures& figures);

// Takes the next step of removal once the walks' share of a core allows: a step that frees
// something is followed by another, each with its walks, which with a tree of hundreds of
// thousands of folders take seconds. A clearing begun meanwhile measures what it left itself,
// and the watch goes on from there.
void removeStepAfter(double seconds, const Figures& figures) {
  if (seconds <= 0) {
    removeStep(figures);
    return;
  }
  struct Later {
    Figures figures;
    uint64_t clearings;
  };
  g_timeout_add_full(
      G_PRIORITY_DEFAULT, guint(std::lround(seconds * 1000)),
      [](gpointer data) -> gboolean {
        const Later& later = *static_cast<Later*>(data);
        Stored& s = stored();
        if (s.clearing || later.clearings != s.clearings) {
          s.measuring = false;
          if (!s.clearing) watchAgainIn(kChangingInterval);
          return G_SOURCE_REMOVE;
        }
        removeStep(later.figures);
        return G_SOURCE_REMOVE;
      },
      new Later{figures, stored().clearings}, [](gpointer data) { delete static_cast<Later*>(data); });
}

void startWalk() {
  Stored& s = stored();
  s.measuring = true;
  dispatchGlobal([folders = WebData::folders(), clearings = s.clearings, post = s.post] {
    const Figures figures = measureFolders(folders, stored().watch);
    post([figures, clearings] { onMeasured(figures, clearings); });
  });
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

// Has the engine list its records of sites (named by domain), each a reference of the caller's;
// `then` runs on the engine's thread with them.
void fetchRecords(std::function<void(GList*)> then) {
  webkit_website_data_manager_fetch(
      stored().manager, WEBKIT_WEBSITE_DATA_ALL, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<std::function<void(GList*)>> then(static_cast<std::function<void(GList*)>*>(data));
        GError* error = nullptr;
        GList* records = webkit_website_data_manager_fetch_finish(WEBKIT_WEBSITE_DATA_MANAGER(source), result, &error);
        if (error) {
          log(LogLevel::Error, "WebView: the sites that keep data could not be listed: %s", error->message ? error->message : "");
          g_error_free(error);
        }
        (*then)(records);
        g_list_free_full(records, reinterpret_cast<GDestroyNotify>(webkit_website_data_unref));
      },
      new std::function<void(GList*)>(std::move(then)));
}

// --- bringing the storage under its bound, one step at a time, each followed by a walk ---

// What no site holds that can go: the engine's processes' caches and temporary files (a page's
// blob on its way to storage that was removed meanwhile stays there otherwise). It ranks among
// the sites by what it holds, under a name no site has.
constexpr const char* kUnclaimed = "";
// Before the host of a site whose stores the engine lists in none of its records: never a record's
// name (a domain, an address).
constexpr const char* kUnlisted = "\x01";

// Removes the files of what no site holds (on a worker), then `then` on the engine's thread.
void removeUnclaimed(std::function<void()> then) {
  stored().unclaimedRemovals.fetch_add(1);
  dispatchGlobal([folders = WebData::folders(), post = stored().post, then = std::move(then)] {
    removeFilesBelow(processesCaches(folders));
    removeFilesBelow(folders.temporary);
    post(then);
  });
}

// Hands the engine `chosen` (records it listed, each a reference of the caller's) to remove their
// storage, then removes what takeAway moved out of its places and the stores of the sites kept
// from it (`left`) by the app's own walk, then walks again.
void removeRecords(GList* chosen, std::vector<WebDataLayout::Site> left, bool takenAway, double spent) {
  struct After {
    std::vector<WebDataLayout::Site> left;
    bool takenAway;
    double spent;
  };
  // Once the engine has let the sites go: what it was not handed goes by the app's walk.
  const auto finish = [](std::unique_ptr<After> after) {
    if (after->left.empty() && !after->takenAway) {
      walkAfterStep(after->spent);
      return;
    }
    dispatchGlobal([folders = WebData::folders(), post = stored().post, after = std::shared_ptr<After>(std::move(after))] {
      const FileManager::Removal removal =
          WebDataLayout::removeTakenAway(folders.data, folders.caches, after->left, [] { return workersEnding(); });
      if (!removal.firstKept.empty())
        log(LogLevel::Warn, "WebView: %llu items of the sites' storage were left, first %s",
            static_cast<unsigned long long>(removal.kept), removal.firstKept.c_str());
      post([spent = after->spent] { walkAfterStep(spent); });
    });
  };
  auto after = std::make_unique<After>(After{std::move(left), takenAway, spent});
  if (!chosen) {
    finish(std::move(after));
    return;
  }
  struct Removal {
    std::unique_ptr<After> after;
    void (*finish)(std::unique_ptr<After>);
  };
  webkit_website_data_manager_remove(
      stored().manager, kSiteStorage, chosen, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<Removal> removal(static_cast<Removal*>(data));
        GError* error = nullptr;
        if (!webkit_website_data_manager_remove_finish(WEBKIT_WEBSITE_DATA_MANAGER(source), result, &error)) {
          log(LogLevel::Error, "WebView: a site's storage could not be removed: %s", error && error->message ? error->message : "");
          if (error) g_error_free(error);
        }
        removal->finish(std::move(removal->after));
      },
      new Removal{std::move(after), +finish});
  g_list_free_full(chosen, reinterpret_cast<GDestroyNotify>(webkit_website_data_unref));
}

// The sites that hold the most lose their storage (their cookies stay), and what no site holds
// its files, in the order of what each holds, until that brings the whole under the bound; the
// next step when none of them holds anything. The engine removes a site's folders whole, through
// whatever they hold: a site whose stores hold a link, a special file or a mount has them taken
// out of the engine's places first (WebDataLayout::takeAway) and removed by the app's walk once
// the engine has let the site go; one whose stores cannot be taken away is not handed to the
// engine at all, and the app's walk removes them where they are.
void removeSites(const Figures& figures) {
  Stored& s = stored();
  const WebData::Folders folders = WebData::folders();
  const WebDataLayout::Usage bounds{s.storageBound.load(), s.itemBound.load()};
  dispatchGlobal([folders, figures, bounds, post = s.post] {
    const double begun = now();
    // What an earlier trim took out of the engine's places and had no time to remove (the app
    // ended meanwhile) goes first: no site holds it any more, nor does the engine know of it.
    WebDataLayout::removeTakenAway(folders.data, folders.caches, {}, [] { return workersEnding(); });
    // The origins that keep nothing go first: the engine never removes them, and a page with
    // frames of thousands of origins leaves one for each. What is left is walked again before
    // any site loses anything.
    if (figures.storage.items > bounds.items && WebDataLayout::removeEmptyOrigins(folders.data, [] { return workersEnding(); }) > 0) {
      post([spent = figures.seconds + (now() - begun)] { walkAfterStep(spent); });
      return;
    }
    // The whole again, and then what each site holds (the pages write on meanwhile): what a page
    // writes between the two walks counts in its site, never in an excess that no site holds,
    // which would have the sites that hold the least lose their storage too.
    const Figures whole = measureFolders(folders, nullptr);
    auto hosts = WebDataLayout::siteStores(folders.data, folders.caches);
    const double spent = figures.seconds + (now() - begun);
    post([whole, bounds, hosts = std::move(hosts), spent, folders] {
      if (whole.storage.bytes <= bounds.bytes && whole.storage.items <= bounds.items) {
        walkAfterStep(spent);  // back under it meanwhile
        return;
      }
      fetchRecords([figures = whole, bounds, hosts, spent, folders](GList* records) {
        std::unordered_set<std::string> names;
        for (GList* r = records; r; r = r->next)
          if (const char* name = webkit_website_data_get_name(static_cast<WebKitWebsiteData*>(r->data))) names.insert(name);
        std::map<std::string, WebDataLayout::Usage> held{{kUnclaimed, figures.unclaimed}};
        // Each record's sites, and whether any of them holds something foreign. A site the engine
        // lists in no record (stores it cannot read, left by another build or put there) ranks
        // under a name of its own, and the app's walk removes it.
        std::map<std::string, std::vector<WebDataLayout::Site>> sitesOf;
        std::map<std::string, bool> foreign;
        for (const auto& [host, site] : hosts) {
          std::string record = WebDataLayout::recordOf(host, names);
          if (record.empty()) record = kUnlisted + host;
          held[record].bytes += site.usage.bytes;
          held[record].items += site.usage.items;
          sitesOf[record].push_back(site);
          foreign[record] = foreign[record] || site.foreign;
        }
        std::vector<std::string> order = WebDataLayout::trimOrder(held, figures.storage, bounds);
        if (order.empty()) {
          stored().step = Step::Cookies;
          removeStep(figures);
          return;
        }
        const auto unclaimedAt = std::find(order.begin(), order.end(), kUnclaimed);
        const bool withUnclaimed = unclaimedAt != order.end();
        if (withUnclaimed) order.erase(unclaimedAt);
        std::vector<std::string> guarded;  // the records whose stores hold something foreign
        std::vector<WebDataLayout::Site> unlisted;  // the stores of the sites the engine does not list
        for (const std::string& name : order) {
          if (name.rfind(kUnlisted, 0) == 0)
            unlisted.insert(unlisted.end(), sitesOf[name].begin(), sitesOf[name].end());
          else if (foreign[name])
            guarded.push_back(name);
        }
        // The first few by name, and how many more.
        constexpr size_t kNamed = 10;
        std::string list;
        for (size_t i = 0; i < order.size() && i < kNamed; ++i)
          list += (list.empty() ? "" : ", ") + (order[i].rfind(kUnlisted, 0) == 0 ? order[i].substr(std::strlen(kUnlisted)) : order[i]);
        if (order.size() > kNamed) list += " and " + std::to_string(order.size() - kNamed) + " more sites";
        if (withUnclaimed) list += list.empty() ? "the engine's caches and temporary files" : ", the engine's caches and temporary files";
        log(LogLevel::Info, "WebView: the web data took %.1f MB in %llu items, past its bound: the storage of %s is removed",
            double(figures.storage.bytes) / kMegabyte, static_cast<unsigned long long>(figures.storage.items), list.c_str());
        stored().sitesRemoved.fetch_add(order.size());
        // The records to hand the engine: those chosen but the ones kept from it (`kept`).
        std::vector<WebKitWebsiteData*> listed;
        for (GList* r = records; r; r = r->next) {
          auto* record = static_cast<WebKitWebsiteData*>(r->data);
          if (std::find(order.begin(), order.end(), webkit_website_data_get_name(record)) != order.end()) {
            webkit_website_data_ref(record);  // the records outlive the list the fetch made
            listed.push_back(record);
          }
        }
        auto handOver = [listed, spent](const std::vector<std::string>& kept, std::vector<WebDataLayout::Site> left,
                                        bool takenAway) {
          GList* chosen = nullptr;
          for (WebKitWebsiteData* record : listed) {
            if (std::find(kept.begin(), kept.end(), webkit_website_data_get_name(record)) == kept.end())
              chosen = g_list_prepend(chosen, webkit_website_data_ref(record));
            webkit_website_data_unref(record);
          }
          removeRecords(chosen, std::move(left), takenAway, spent);
        };
        std::function<void()> removeChosen;
        if (guarded.empty()) {
          removeChosen = [handOver, unlisted] { handOver({}, unlisted, false); };
        } else {
          std::vector<std::pair<std::string, std::vector<WebDataLayout::Site>>> guardedSites;
          for (const std::string& name : guarded) guardedSites.emplace_back(name, sitesOf[name]);
          removeChosen = [handOver, guardedSites, folders, unlisted] {
            dispatchGlobal([handOver, guardedSites, folders, unlisted, post = stored().post] {
              std::vector<std::string> kept;
              std::vector<WebDataLayout::Site> left = unlisted;
              for (const auto& [name, sites] : guardedSites) {
                bool all = true;
                for (const WebDataLayout::Site& site : sites) all = WebDataLayout::takeAway(site, folders.data, folders.caches) && all;
                if (all) continue;
                log(LogLevel::Warn, "WebView: the storage of %s holds what is not the engine's (a mount, a link): the app removes it",
                    name.c_str());
                kept.push_back(name);
                left.insert(left.end(), sites.begin(), sites.end());
              }
              post([handOver, kept = std::move(kept), left = std::move(left)]() mutable { handOver(kept, std::move(left), true); });
            });
          };
        }
        if (withUnclaimed) removeUnclaimed(removeChosen);
        else removeChosen();
      });
    });
  });
}

void removeStep(const Figures& figures) {
  Stored& s = stored();
  switch (s.step) {
    case Step::Sites:
      removeSites(figures);
      return;
    case Step::Cookies:
      s.cookieRemovals.fetch_add(1);
      log(LogLevel::Info, "WebView: the web data is still past its bound: every cookie is removed");
      removeThroughManager(WEBKIT_WEBSITE_DATA_COOKIES, "the cookies", [spent = figures.seconds] { walkAfterStep(spent); });
      return;
    case Step::Everything:
      s.everythingRemovals.fetch_add(1);
      log(LogLevel::Info, "WebView: the web data is still past its bound: every site's data is removed");
      removeThroughManager(WEBKIT_WEBSITE_DATA_ALL, "the web data",
                           [spent = figures.seconds] { removeUnclaimed([spent] { walkAfterStep(spent); }); });
      return;
    case Step::Spent:
      return;
  }
}

bool overBound(const Figures& figures) {
  const Stored& s = stored();
  return figures.storage.bytes > s.storageBound.load() || figures.storage.items > s.itemBound.load();
}

void onMeasured(const Figures& figures, uint64_t clearings) {
  Stored& s = stored();
  s.measuring = false;
  if (clearings != s.clearings) {
    // A clearing began meanwhile, and measures what it left itself.
    if (!s.clearing) watchAgainIn(kChangingInterval);
    return;
  }
  s.lastWalk = now();
  s.walkSeconds = figures.seconds;
  s.measuredAt = s.lastWalk;
  if (s.clearing) return;
  const Figures& f = figures;
  if (f.httpCache.bytes > s.httpCacheBound.load() || f.httpCache.items > s.itemBound.load()) {
    if (!s.httpCacheCleared) {
      // The engine keeps its HTTP cache under a bound of its own: past this one, that cache goes,
      // and nothing the sites stored with it.
      s.httpCacheCleared = true;
      s.httpCacheClears.fetch_add(1);
      s.measuring = true;
      log(LogLevel::Info, "WebView: the HTTP cache took %.1f MB in %llu items, past its bound: it is cleared",
          double(f.httpCache.bytes) / kMegabyte, static_cast<unsigned long long>(f.httpCache.items));
      removeThroughManager(WEBKIT_WEBSITE_DATA_DISK_CACHE, "the HTTP cache", [spent = f.seconds] { walkAfterStep(spent); });
      return;
    }
  } else {
    s.httpCacheCleared = false;
  }
  if (overBound(f)) {
    const bool freed = f.storage.bytes + kProgressBytes <= s.trimmedFrom.bytes ||
                       f.storage.items + kProgressItems <= s.trimmedFrom.items;
    const bool grew = f.storage.bytes >= s.trimmedFrom.bytes + kProgressBytes ||
                      f.storage.items >= s.trimmedFrom.items + kProgressItems;
    if (!s.trimming || (s.step == Step::Spent && grew)) {
      s.trimming = true;
      s.step = Step::Sites;
    } else if (!(s.step == Step::Sites && freed) && s.step != Step::Spent) {
      // The sites are looked at again (with what they hold now) while removing them frees
      // something; each later step is taken once.
      s.step = Step(int(s.step) + 1);
    }
    if (s.step != Step::Spent) {
      s.trimmedFrom = f.storage;
      s.measuring = true;
      removeStepAfter(s.stepSeconds > 0 ? (s.stepSeconds + f.seconds) / kWalkShare : 0, f);
      return;
    }
    // Everything was removed and the whole is still past the bound (what the engine keeps while
    // it runs): the watch begins again once the data grows.
  } else {
    s.trimming = false;
  }
  s.stepSeconds = 0;
  const bool changing = f.total() != s.previous;
  s.previous = f.total();
  watchAgainIn(std::max(changing ? kChangingInterval : kSteadyInterval, f.seconds / kWalkShare));
}

// The owner's clearing of everything, through the engine; `done` runs on its thread once the
// engine has removed it and what is left was measured.
void clearThroughEngine(std::function<void()> done) {
  Stored& s = stored();
  ++s.clearings;
  s.clearing = true;
  s.measuredAt = -std::numeric_limits<double>::infinity();
  removeThroughManager(WEBKIT_WEBSITE_DATA_ALL, "the web data", [done = std::move(done)] {
    // The libraries' caches and the temporary files go too (each fills again as it is used),
    // and the origins left empty; what is left is measured before the caller hears of the end
    // (no walk begun meanwhile counts).
    ++stored().clearings;
    dispatchGlobal([folders = WebData::folders(), post = stored().post, done] {
      removeFilesBelow(processesCaches(folders));
      removeFilesBelow(folders.temporary);
      WebDataLayout::removeEmptyOrigins(folders.data, [] { return workersEnding(); });
      WebDataLayout::removeTakenAway(folders.data, folders.caches, {}, [] { return workersEnding(); });
      const Figures left = measureFolders(folders, stored().watch);
      post([left, done] {
        Stored& s = stored();
        s.kept = left.total();
        s.clearing = false;
        s.lastWalk = now();
        s.measuredAt = s.lastWalk;
        s.walkSeconds = left.seconds;
        s.trimming = false;
        if (!s.measuring) watchAgainIn(kChangingInterval);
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
  const uint64_t bytes = s.lastSize.load();
  const uint64_t kept = s.kept.load();
  return bytes > kept ? bytes - kept : 0;
}

void WebData::measure(std::function<void(uint64_t size)> done) {
  // While the engine runs, its watch's last figure stands as long as nothing was seen changing
  // since (in a tree past the watch's budget, for as long as the watch itself lets it stand): a
  // tree of tens of thousands of sites is not walked again for it.
  Stored& s = stored();
  if (TreeWatch* watch = s.watch.load(); watch && now() - s.measuredAt.load() < kStaleBound &&
                                 !watch->changed() && !s.boundsChanged.load()) {
    dispatchGlobal([done = std::move(done)] {
      if (done) done(size());
    });
    return;
  }
  dispatchGlobal([done = std::move(done)] {
    measureFolders(folders(), nullptr);
    if (done) done(size());
  });
}

WebData::Bounds WebData::bounds() {
  const Stored& s = stored();
  return {s.storageBound.load(), s.httpCacheBound.load(), s.itemBound.load()};
}

void WebData::setBounds(const Bounds& bounds) {
  Stored& s = stored();
  s.storageBound = bounds.storage;
  s.httpCacheBound = bounds.httpCache;
  s.itemBound = bounds.items;
  s.boundsChanged = true;
  // A watch asleep until its folders change looks again now.
  std::function<void(std::function<void()>)> post;
  {
    std::lock_guard lock(s.mutex);
    if (s.fixed) post = s.post;
  }
  if (post)
    post([] {
      Stored& st = stored();
      if (st.quiet && !st.measuring && !st.clearing) watchAgainIn(0);
    });
}

WebData::Removals WebData::removals() {
  const Stored& s = stored();
  return {s.sitesRemoved.load(), s.httpCacheClears.load(), s.unclaimedRemovals.load(), s.cookieRemovals.load(),
          s.everythingRemovals.load()};
}

uint64_t WebData::downloadsRefused() { return stored().downloadsRefused.load(); }

WebKitWebsiteDataManager* WebData::makeManager(std::function<void(std::function<void()>)> post) {
  Stored& s = stored();
  const Folders folders = homeFolders();
  {
    // After a removal of the folders without the engine, which holds the lock while it removes.
    std::lock_guard lock(s.mutex);
    s.folders = folders;
    s.fixed = true;
    s.post = std::move(post);
  }
  s.watch = new TreeWatch;
  // Every path the engine is handed, or makes in its folders, is of the home's: whatever stands
  // in the place of one in another form (a link out of the home, a pipe, a file of other bytes)
  // is set aside and made again, by the app or by the engine (WebDataLayout).
  for (const std::string& folder : {folders.data, folders.caches, folders.temporary}) {
    Error error;
    if (!FileManager::createDirectoryWithMode(folder, kFolderMode, &error))
      log(LogLevel::Error, "WebView: %s", error.message.c_str());
  }
  // Only the engine's own paths, a few dozen looks: what lies below them (any number of sites'
  // folders) is looked at by the watch's walks, on a worker (the first a second after the
  // engine opens), so that the first page never waits for a walk of all of it.
  WebDataLayout::setAsideMisplaced(folders.data, folders.caches);
  // What the manager is not told of (its salts, the origins it has seen, the media devices'
  // salts) the engine keeps under the user's data and cache folders as GLib answers them in
  // this process: they are the engine's folders too.
  g_set_user_dirs("XDG_DATA_HOME", folders.data.c_str(), "XDG_CACHE_HOME", folders.caches.c_str(), nullptr);
  // The engine's processes, started from now on, inherit this process's environment: their
  // libraries' caches follow XDG_CACHE_HOME into the engine's, their temporary files TMPDIR into
  // the home's (the programs the user asks for start with the environment the app was started
  // with: kit::launchEnvironment). Their values are replaced: WebView::prepareProcess gave
  // them one before any thread ran.
  const std::string processes = processesCaches(folders);
  FileManager::createDirectoryWithMode(processes, kFolderMode);
  if (!Environment::replace("XDG_CACHE_HOME", processes)) {
    log(LogLevel::Warn, "WebView: XDG_CACHE_HOME is not set: the engine's processes keep their libraries' caches in the user's");
  }
  if (!isOwnFolder(folders.temporary)) {
    log(LogLevel::Warn, "WebView: the home's tmp is not a folder: the engine's processes keep their temporary files in the system's folder");
  } else if (!Environment::replace("TMPDIR", folders.temporary)) {
    log(LogLevel::Warn, "WebView: TMPDIR is not set: the engine's processes keep their temporary files in the system's folder");
  }
  WebKitWebsiteDataManager* manager = webkit_website_data_manager_new(
      "base-data-directory", folders.data.c_str(), "base-cache-directory", folders.caches.c_str(), nullptr);
  // A page's sign-in would otherwise be offered to the desktop's keyring.
  webkit_website_data_manager_set_persistent_credential_storage_enabled(manager, FALSE);
  // Cookies last from one launch to the next, in the home.
  webkit_cookie_manager_set_persistent_storage(webkit_website_data_manager_get_cookie_manager(manager),
                                               (folders.data + "/" + kCookiesFile).c_str(),
                                               WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
  return manager;
}

void WebData::attach(WebKitWebContext* context) {
  Stored& s = stored();
  // The smaller of the engine's HTTP caches (a document browser's, not a web browser's).
  webkit_web_context_set_cache_model(context, WEBKIT_CACHE_MODEL_DOCUMENT_BROWSER);
  g_signal_connect(context, "download-started", G_CALLBACK(downloadStarted), nullptr);
  s.manager = webkit_web_context_get_website_data_manager(context);
  // The first walk at once, on a worker, while the engine starts its processes: it looks below
  // the engine's own paths for what the engine never makes there (setAsideMisplaced looked only
  // at those paths), as well as measuring.
  watchAgainIn(0);
}

void WebData::clearCookies(std::function<void()> done) {
  Stored& s = stored();
  std::unique_lock lock(s.mutex);
  if (!s.fixed) {
    // Only from the folder itself: a link in its place is never followed out of the home.
    const Folders folders = homeFolders();
    if (isOwnFolder(folders.data))
      for (const std::string& file : FileManager::contentsOfDirectory(folders.data))
        if (file.rfind(kCookiesFile, 0) == 0) FileManager::removeItem(folders.data + "/" + file);
    lock.unlock();
    if (done) done();
    return;
  }
  auto post = s.post;
  lock.unlock();
  post([done = std::move(done)] {
    if (!stored().manager) {
      if (done) done();
      return;
    }
    removeThroughManager(WEBKIT_WEBSITE_DATA_COOKIES, "the cookies", done);
  });
}

void WebData::clear(std::function<void()> done) {
  if (auto& hook = clearHook()) hook();
  Stored& s = stored();
  std::unique_lock lock(s.mutex);
  if (!s.fixed) {
    // No engine has opened: its folders go whole (one opening meanwhile waits for the lock).
    removeFoldersLocked(homeFolders());
    lock.unlock();
    if (done) done();
    return;
  }
  auto post = s.post;
  lock.unlock();
  post([done = std::move(done)] {
    if (stored().manager) {
      clearThroughEngine(done);
      return;
    }
    // The engine could not open: nothing of it uses the folders.
    std::lock_guard held(stored().mutex);
    removeFoldersLocked(stored().folders);
    if (done) done();
  });
}

std::function<void()>& WebData::clearHook() {
  static std::function<void()> hook;
  return hook;
}

void WebData::removeTemporaryFiles() {
  AppHome::setAsideTemporaryFolder(AppFolders::homePath());
  AppFolders::tmp();
}

}  // namespace kit
