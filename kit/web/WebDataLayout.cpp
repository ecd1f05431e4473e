#include "kit/web/WebDataLayout.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <tuple>
#include <utility>

#include "kit/core/FileManager.h"
#include "kit/core/Log.h"

namespace kit {

namespace {

constexpr const char* kOriginFile = "origin";
// An origin file holds two origins of a few texts each; anything longer is not one.
constexpr size_t kOriginFileBound = 4096;
constexpr uint32_t kTextBound = 1024;
// How deep a folder that holds nothing is looked into before it counts as holding something.
constexpr int kEmptyDepth = 4;

// Reads the engine's encoding of one text: its length (32 bits, little-endian), whether it is
// of 8-bit characters, then the characters (16-bit ones little-endian). Only ASCII is taken.
std::optional<std::string> readText(const FileManager::Bytes& bytes, size_t& at) {
  if (at + 5 > bytes.size()) return std::nullopt;
  uint32_t length = 0;
  for (int i = 3; i >= 0; --i) length = (length << 8) | bytes[at + size_t(i)];
  const bool narrow = bytes[at + 4] != 0;
  at += 5;
  if (length > kTextBound) return std::nullopt;
  const size_t width = narrow ? 1 : 2;
  if (at + size_t(length) * width > bytes.size()) return std::nullopt;
  std::string text;
  for (uint32_t i = 0; i < length; ++i) {
    const uint8_t low = bytes[at + i * width];
    if (low >= 0x80 || (!narrow && bytes[at + i * width + 1] != 0)) return std::nullopt;
    text.push_back(char(low));
  }
  at += size_t(length) * width;
  return text;
}

// Whether `path` is a folder itself: a link is never followed, so that nothing outside the
// engine's folders is read as a site's or removed as an empty origin's.
bool isFolder(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The folders in the folder `path` (none when it is no folder itself).
std::vector<std::string> folderNames(const std::string& path) {
  std::vector<std::string> names;
  if (!isFolder(path)) return names;
  for (std::string& name : FileManager::contentsOfDirectory(path))
    if (isFolder(path + "/" + name)) names.push_back(std::move(name));
  return names;
}

// The host of the top origin among the origin folders of a top origin's folder.
std::string topHostOfTopFolder(const std::string& top) {
  for (const std::string& origin : folderNames(top)) {
    std::string host = WebDataLayout::topHostOfOriginFile(top + "/" + origin + "/" + kOriginFile);
    if (!host.empty()) return host;
  }
  return {};
}

// Whether the folder holds nothing but empty folders (and, at its top, its origin file).
bool holdsNothing(const std::string& folder, bool top, int depth) {
  if (depth > kEmptyDepth) return false;
  for (const std::string& name : FileManager::contentsOfDirectory(folder)) {
    const std::string path = folder + "/" + name;
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) continue;
    if (S_ISDIR(st.st_mode)) {
      if (!holdsNothing(path, false, depth + 1)) return false;
    } else if (!(top && name == kOriginFile)) {
      return false;
    }
  }
  return true;
}

}  // namespace

std::string WebDataLayout::topHostOfOriginFile(const std::string& path) {
  const auto bytes = FileManager::readBoundedFile(path, kOriginFileBound, nullptr, FileManager::Links::Refuse);
  if (!bytes) return {};
  size_t at = 0;
  const auto scheme = readText(*bytes, at);
  const auto host = readText(*bytes, at);
  if (!scheme || !host || scheme->empty()) return {};
  return *host;
}

std::string WebDataLayout::hostOfIdentifier(std::string_view identifier) {
  const size_t first = identifier.find('_');
  const size_t last = identifier.rfind('_');
  if (first == std::string_view::npos || last <= first + 1) return {};
  const std::string_view scheme = identifier.substr(0, first);
  const std::string_view port = identifier.substr(last + 1);
  const auto isDigit = [](char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; };
  const auto isSchemeChar = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '+' || c == '-' || c == '.'; };
  if (scheme.empty() || !std::all_of(scheme.begin(), scheme.end(), isSchemeChar)) return {};
  if (port.empty() || !std::all_of(port.begin(), port.end(), isDigit)) return {};
  return std::string(identifier.substr(first + 1, last - first - 1));
}

std::string WebDataLayout::recordOf(const std::string& host, const std::unordered_set<std::string>& records) {
  // The host itself, then the domains it lies in, the longest first ("a.b.example.com",
  // "b.example.com", "example.com", "com").
  for (size_t at = 0; at < host.size();) {
    const std::string domain = host.substr(at);
    if (records.count(domain)) return domain;
    const size_t dot = host.find('.', at);
    if (dot == std::string::npos) break;
    at = dot + 1;
  }
  return {};
}

namespace {

// A descriptor of a folder, closed with it.
class Folder {
 public:
  Folder() = default;
  explicit Folder(int fd) : fd_(fd) {}
  Folder(Folder&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Folder& operator=(Folder&& other) noexcept {
    std::swap(fd_, other.fd_);
    return *this;
  }
  ~Folder() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }
  bool open() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

Folder openFolder(int at, const char* name) {
  return Folder(::openat(at, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

// The folder of `path` (below `root`, the data or caches folder) that holds it, reached from
// `root` one name at a time without following a link, each on the file system of `root`; and the
// last name. Not open when any step fails.
std::pair<Folder, std::string> parentBelow(const std::string& root, const std::string& path) {
  if (path.size() <= root.size() + 1 || path.compare(0, root.size(), root) != 0 || path[root.size()] != '/') return {};
  Folder rootFolder = openFolder(AT_FDCWD, root.c_str());
  if (!rootFolder.open()) return {};
  Folder at = openFolder(rootFolder.get(), ".");
  std::string_view rest = std::string_view(path).substr(root.size() + 1);
  for (size_t slash; (slash = rest.find('/')) != std::string_view::npos; rest = rest.substr(slash + 1)) {
    const std::string name(rest.substr(0, slash));
    if (name.empty() || name == "." || name == "..") return {};
    Folder next = openFolder(at.get(), name.c_str());
    if (!next.open() || !FileManager::onSameFileSystem(rootFolder.get(), next.get())) return {};
    at = std::move(next);
  }
  if (rest.empty() || rest == "." || rest == "..") return {};
  return {std::move(at), std::string(rest)};
}

// The data or caches folder that `path` lies in.
const std::string& rootOf(const std::string& path, const std::string& data, const std::string& caches) {
  const bool inCaches = path.size() > caches.size() && path.compare(0, caches.size(), caches) == 0 && path[caches.size()] == '/';
  return inCaches ? caches : data;
}

// Where takeAway moves a site's paths, in the data or caches folder.
constexpr const char* kRemoving = ".removing";

}  // namespace

std::map<std::string, WebDataLayout::Usage> WebDataLayout::sites(const std::string& data, const std::string& caches) {
  std::map<std::string, Usage> out;
  for (const auto& [host, site] : siteStores(data, caches)) out[host] = site.usage;
  return out;
}

std::map<std::string, WebDataLayout::Site> WebDataLayout::siteStores(const std::string& data, const std::string& caches) {
  std::map<std::string, Site> out;
  const Folder dataFolder = openFolder(AT_FDCWD, data.c_str());
  const Folder cachesFolder = openFolder(AT_FDCWD, caches.c_str());
  const auto add = [&](const std::string& host, const std::string& path, const Folder& root) {
    if (host.empty()) return;
    Site& site = out[host];
    site.paths.push_back(path);
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return;
    if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) site.foreign = true;
    bool foreign = false;
    const FileManager::DiskUsage usage = FileManager::diskUsage(
        std::vector<std::string>{path},
        [&](int folder, size_t) {
          if (!foreign && !(root.open() && FileManager::onSameFileSystem(root.get(), folder))) foreign = true;
        },
        [&](const std::string&) { foreign = true; })[0];
    site.foreign = site.foreign || foreign;
    site.usage.bytes += usage.bytes;
    site.usage.items += usage.items;
  };
  // Local storage: a database (and its journal files) for each origin.
  const std::string local = data + "/localstorage";
  for (const std::string& name : FileManager::contentsOfDirectory(local)) {
    const size_t suffix = name.find(".localstorage");
    if (suffix != std::string::npos)
      add(hostOfIdentifier(std::string_view(name).substr(0, suffix)), local + "/" + name, dataFolder);
  }
  // IndexedDB: a folder for each origin, in the current version's folder or, of an older one, at
  // the top.
  const std::string indexed = data + "/databases/indexeddb";
  for (const std::string& name : folderNames(indexed)) {
    if (name == "v1") {
      for (const std::string& id : folderNames(indexed + "/v1")) add(hostOfIdentifier(id), indexed + "/v1/" + id, dataFolder);
    } else {
      add(hostOfIdentifier(name), indexed + "/" + name, dataFolder);
    }
  }
  // The general storage: a folder for each top origin, in the folder the engine names after
  // its port.
  for (const std::string& name : folderNames(data)) {
    const std::string storage = data + "/" + name + "/storage";
    for (const std::string& top : folderNames(storage))
      add(topHostOfTopFolder(storage + "/" + top), storage + "/" + top, dataFolder);
  }
  // Cache Storage: a folder for each origin, its origin file in it.
  const std::string cacheStorage = caches + "/CacheStorage";
  for (const std::string& folder : folderNames(cacheStorage))
    add(topHostOfOriginFile(cacheStorage + "/" + folder + "/" + kOriginFile), cacheStorage + "/" + folder, cachesFolder);
  return out;
}

bool WebDataLayout::takeAway(const Site& site, const std::string& data, const std::string& caches) {
  static std::atomic<uint64_t> taken{0};
  bool all = true;
  for (const std::string& path : site.paths) {
    const std::string& root = rootOf(path, data, caches);
    const std::string holding = root + "/" + kRemoving;
    FileManager::createDirectoryWithMode(holding, 0700);
    auto [parent, name] = parentBelow(root, path);
    const Folder rootFolder = openFolder(AT_FDCWD, root.c_str());
    const Folder holdingFolder = rootFolder.open() ? openFolder(rootFolder.get(), kRemoving) : Folder();
    if (!parent.open() || !holdingFolder.open() || !FileManager::onSameFileSystem(rootFolder.get(), holdingFolder.get())) {
      all = false;
      continue;
    }
    // A rename within the file system: a folder that is a mount itself (EBUSY), or whose folder is
    // another mount of the same file system (EXDEV), stays where it is.
    const std::string target = std::to_string(::getpid()) + "-" + std::to_string(taken.fetch_add(1)) + "-" + name;
    if (::renameat(parent.get(), name.c_str(), holdingFolder.get(), target.c_str()) != 0 && errno != ENOENT) all = false;
  }
  return all;
}

FileManager::Removal WebDataLayout::removeTakenAway(const std::string& data, const std::string& caches,
                                                   const std::vector<Site>& left, const std::function<bool()>& stop) {
  FileManager::Removal out;
  for (const std::string& root : {data, caches}) {
    const std::string holding = root + "/" + kRemoving;
    if (isFolder(holding)) out += FileManager::removeTree(holding, FileManager::Scope::Contents, stop);
  }
  for (const Site& site : left) {
    for (const std::string& path : site.paths) {
      if (stop && stop()) {
        out.stopped = true;
        return out;
      }
      // Only where the path's folder is reached from the data or caches folder by folders of its
      // own file system: the walk starts on the file system of the folder holding the path.
      const auto [parent, name] = parentBelow(rootOf(path, data, caches), path);
      if (!parent.open()) {
        ++out.kept;
        if (out.firstKept.empty()) out.firstKept = path + ": not reached within its file system";
        continue;
      }
      const FileManager::Removal removal = FileManager::removeTree(path, FileManager::Scope::Whole, stop);
      if (removal.code != ENOENT) out += removal;
    }
  }
  return out;
}

const std::vector<WebDataLayout::EnginePath>& WebDataLayout::enginePaths() {
  // WPE WebKit 2.38's, with the data and caches folders the app hands it (and the user's data
  // folder, as GLib answers it in this process, pointed at the data folder: its salts).
  static const std::vector<EnginePath> paths{
      {false, "wpe", Form::Folder},
      {false, "wpe/storage", Form::Folder},
      {false, "wpe/deviceidhashsalts", Form::Folder},
      {false, "wpe/mediakeys", Form::LaterFolder},
      // The folders the manager names after the data folder handed to it.
      {false, "itp", Form::LaterFolder},
      {false, "serviceworkers", Form::LaterFolder},
      {false, "localstorage", Form::Folder},
      {false, "databases", Form::Folder},
      {false, "databases/indexeddb", Form::Folder},
      {false, "databases/indexeddb/v1", Form::Folder},
      // The name of the earlier version's folder, which the engine makes a link to the folder it
      // lies in.
      {false, "databases/indexeddb/v0", Form::LinkToParent},
      // libsoup's cookie jar and HSTS list.
      {false, "cookies.sqlite", Form::Store, "moz_cookies",
       "id,name,value,host,path,expiry,lastAccessed,isSecure,isHttpOnly,sameSite", 1},
      {true, "WebKitCache", Form::Folder},
      {true, "CacheStorage", Form::Folder},
      {true, "applications", Form::LaterFolder},
      {true, "hsts-storage.sqlite", Form::Store, "soup_hsts_policies", "id,host,max_age,expiry,include_subdomains", 0},
  };
  return paths;
}

namespace {

using StoreLook = WebDataLayout::StoreLook;

// What an SQLite error tells of the store: corrupt, or no database, is damage; anything else
// (busy, locked, no descriptor to open it with, an I/O error, a full disk, no memory) passes.
StoreLook lookOfError(int code) {
  const int primary = code & 0xff;
  return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB ? StoreLook::Damaged : StoreLook::Unsure;
}

// Whether the file at `path` is one of the engine's SQLite databases (its local storage, its
// IndexedDB, its service workers', its cookies and HSTS list) or their journals: files it writes
// in place.
bool isDatabaseFile(std::string_view path) {
  std::string_view name = path.substr(path.rfind('/') + 1);
  for (std::string_view journal : {"-wal", "-shm", "-journal"})
    if (name.ends_with(journal)) {
      name.remove_suffix(journal.size());
      break;
    }
  for (std::string_view suffix : {".sqlite", ".sqlite3", ".localstorage", ".db"})
    if (name.ends_with(suffix)) return true;
  return false;
}

// Runs `sql` and hands each row's first column (its text) to `row`; the error's look, or Sound.
StoreLook eachRow(sqlite3* db, const std::string& sql, const std::function<void(sqlite3_stmt*)>& row) {
  sqlite3_stmt* statement = nullptr;
  int code = sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr);
  if (code == SQLITE_OK) {
    while ((code = sqlite3_step(statement)) == SQLITE_ROW) row(statement);
  }
  sqlite3_finalize(statement);
  return code == SQLITE_OK || code == SQLITE_DONE ? StoreLook::Sound : lookOfError(code);
}

std::string columnText(sqlite3_stmt* statement, int column) {
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
  return text ? text : "";
}

// Whether the database holds nothing but the engine's `table` (the engine makes it when it is
// missing) with the columns `columns` (comma-separated) at their places: all of them, all but the
// last `added` (which the engine adds), or all of them and more after (a newer engine's).
StoreLook lookAtTables(sqlite3* db, const char* table, const char* columns, int added) {
  bool others = false;
  StoreLook look = eachRow(db,
                           "SELECT name FROM sqlite_master WHERE type IN ('table', 'view', 'trigger') "
                           "AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\'",
                           [&](sqlite3_stmt* row) {
                             if (sqlite3_stricmp(columnText(row, 0).c_str(), table) != 0) others = true;
                           });
  if (look != StoreLook::Sound) return look;
  if (others) return StoreLook::NotTheEngines;
  std::vector<std::string> expected;
  for (std::string_view rest = columns; !rest.empty();) {
    const size_t comma = rest.find(',');
    expected.emplace_back(rest.substr(0, comma));
    rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
  }
  std::vector<std::string> found;
  look = eachRow(db, std::string("PRAGMA table_info(\"") + table + "\")",
                 [&](sqlite3_stmt* row) { found.push_back(columnText(row, 1)); });
  if (look != StoreLook::Sound) return look;
  if (found.empty()) return StoreLook::Sound;
  if (found.size() + size_t(added) < expected.size()) return StoreLook::NotTheEngines;
  for (size_t i = 0; i < found.size() && i < expected.size(); ++i)
    if (sqlite3_stricmp(found[i].c_str(), expected[i].c_str()) != 0) return StoreLook::NotTheEngines;
  return StoreLook::Sound;
}

}  // namespace

WebDataLayout::StoreLook WebDataLayout::lookAtStore(const std::string& path, const EnginePath& store) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return errno == ENOENT ? StoreLook::Sound : StoreLook::Unsure;
  // A link, or a file with another name too: the engine would write through it.
  if (!S_ISREG(st.st_mode) || st.st_nlink > 1) return StoreLook::NotTheEngines;
  if (st.st_size == 0) return StoreLook::Sound;  // SQLite makes its database in an empty file
  // Other bytes are no database: SQLite is not asked (it would look at the journals too).
  static constexpr char kHeader[] = "SQLite format 3";  // and its zero byte
  const auto head = FileManager::readFileHead(path, sizeof kHeader);
  if (!head) return StoreLook::Unsure;  // not readable now (no descriptor to spare, an I/O error)
  if (head->size() < sizeof kHeader || std::memcmp(head->data(), kHeader, sizeof kHeader) != 0)
    return StoreLook::Damaged;
  sqlite3* db = nullptr;
  StoreLook look = StoreLook::Sound;
  const int code = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOFOLLOW, nullptr);
  if (code != SQLITE_OK) {
    look = lookOfError(code);
  } else {
    sqlite3_busy_timeout(db, 0);
    bool ok = false;
    look = eachRow(db, "PRAGMA quick_check(1)", [&](sqlite3_stmt* row) { ok = columnText(row, 0) == "ok"; });
    if (look == StoreLook::Sound && !ok) look = StoreLook::Damaged;
    if (look == StoreLook::Sound && store.table && store.columns)
      look = lookAtTables(db, store.table, store.columns, store.addedColumns);
  }
  sqlite3_close_v2(db);
  return look;
}

namespace {

// Whether the link at `path` leads to the folder it lies in, as the engine made it (by the names
// it holds, never followed): an absolute path of that folder, or a relative one ("." or
// "../name") that names it.
bool leadsToParent(const std::string& path) {
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::path target = fs::read_symlink(path, ec);
  if (ec || target.empty()) return false;
  const fs::path parent = fs::path(path).parent_path().lexically_normal();
  const fs::path resolved = (target.is_absolute() ? target : parent / target).lexically_normal();
  const auto trimmed = [](const fs::path& p) {
    std::string text = p.string();
    while (text.size() > 1 && text.back() == '/') text.pop_back();
    return text;
  };
  return trimmed(resolved) == trimmed(parent);
}

// Whether what stands at `path` is one of the engine's own links, leading where it made it lead.
bool isEnginesOwnLink(const std::string& path, const std::string& data, const std::string& caches) {
  for (const WebDataLayout::EnginePath& enginePath : WebDataLayout::enginePaths())
    if (enginePath.form == WebDataLayout::Form::LinkToParent &&
        path == (enginePath.inCaches ? caches : data) + "/" + enginePath.path)
      return leadsToParent(path);
  return false;
}

// Removes the copies set aside of `path` ("<name>.damaged-<time>", "-N" after it) but the newest
// kKeptCopies, by when each was set aside: the change time of its own inode, which the move
// aside set (the time in the name is the second only, and a number freed by an earlier removal
// is taken again); `newest`, the copy just made, stays whatever those say.
void removeOlderCopies(const std::string& path, const std::string& newest) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return;
  const std::string folder = path.substr(0, slash);
  const std::string prefix = path.substr(slash + 1) + ".damaged-";
  struct Copy {
    std::string name;
    struct timespec changed;
  };
  std::vector<Copy> copies;
  for (std::string& name : FileManager::contentsOfDirectory(folder)) {
    struct stat st {};
    if (name.rfind(prefix, 0) == 0 && folder + "/" + name != newest && ::lstat((folder + "/" + name).c_str(), &st) == 0)
      copies.push_back({std::move(name), st.st_ctim});
  }
  if (copies.size() + 1 <= WebDataLayout::kKeptCopies) return;
  std::sort(copies.begin(), copies.end(), [](const Copy& a, const Copy& b) {
    return std::tie(a.changed.tv_sec, a.changed.tv_nsec, a.name) < std::tie(b.changed.tv_sec, b.changed.tv_nsec, b.name);
  });
  for (size_t i = 0; i + WebDataLayout::kKeptCopies < copies.size() + 1; ++i)
    FileManager::removeTree(folder + "/" + copies[i].name);
}

// Sets `path` aside and keeps the newest few copies of it; whether it was set aside.
bool keepAside(const std::string& path, const char* what) {
  const std::optional<std::string> kept = FileManager::keepDamagedFile(path, what);
  if (!kept) return false;
  removeOlderCopies(path, *kept);
  return true;
}

}  // namespace

std::vector<std::string> WebDataLayout::setAsideMisplaced(const std::string& data, const std::string& caches) {
  std::vector<std::string> setAside;
  const auto keep = [&](const std::string& path, const char* what) {
    if (keepAside(path, what)) setAside.push_back(path);
  };
  for (const EnginePath& enginePath : enginePaths()) {
    const std::string path = (enginePath.inCaches ? caches : data) + "/" + enginePath.path;
    struct stat st {};
    const bool there = ::lstat(path.c_str(), &st) == 0;
    switch (enginePath.form) {
      case Form::Folder:
        if (there && !S_ISDIR(st.st_mode)) keep(path, "The web engine's folder");
        if (!FileManager::createDirectoryWithMode(path, 0700))
          log(LogLevel::Error, "WebView: the web engine's folder %s could not be made", path.c_str());
        break;
      case Form::LaterFolder:
        if (there && !S_ISDIR(st.st_mode)) keep(path, "The web engine's folder");
        break;
      case Form::LinkToParent:
        // Made by the engine as it needs it; a folder of an earlier version stays too.
        if (there && !S_ISDIR(st.st_mode) && !(S_ISLNK(st.st_mode) && leadsToParent(path)))
          keep(path, "A link the web engine makes, leading elsewhere,");
        break;
      case Form::Store: {
        // Its journal files first, before SQLite opens them with the store (a pipe would hold
        // the reading for ever); a store set aside takes them with it: they belong to that
        // database, and would be read into a new one.
        constexpr const char* kJournals[] = {"-wal", "-shm", "-journal"};
        const auto journals = [&](bool all) {
          for (const char* suffix : kJournals) {
            const std::string journal = path + suffix;
            struct stat js {};
            if (::lstat(journal.c_str(), &js) == 0 && (all || !S_ISREG(js.st_mode) || js.st_nlink > 1))
              keep(journal, "The web engine's store's journal");
          }
        };
        journals(false);
        if (there && setsAside(lookAtStore(path, enginePath))) {
          keep(path, "The web engine's store");
          journals(true);
        }
        break;
      }
    }
  }
  return setAside;
}

std::vector<std::string> WebDataLayout::setAsideFound(const std::string& data, const std::string& caches,
                                                      const std::vector<std::string>& found,
                                                      const std::vector<std::string>& linked) {
  // Below the engine's paths it makes only files and folders, and its own links: a link (to
  // anywhere), a pipe, a socket or a device put there is set aside (one already set aside stays
  // as it is), and so is a database it writes in place that has other names too (a hard link).
  // The engine's own hard links (its caches' bodies, shared by their records) are files written
  // whole, never in place.
  std::vector<std::string> setAside;
  const auto setAsideBefore = [](const std::string& path) {
    return path.find(".damaged-", path.rfind('/')) != std::string::npos;
  };
  for (const std::string& path : found) {
    if (setAsideBefore(path) || isEnginesOwnLink(path, data, caches)) continue;
    if (keepAside(path, "A link or special file in the web engine's folders,")) setAside.push_back(path);
  }
  for (const std::string& path : linked) {
    if (setAsideBefore(path) || !isDatabaseFile(path)) continue;
    if (keepAside(path, "A database of the web engine's with other names (a hard link),")) setAside.push_back(path);
  }
  return setAside;
}

size_t WebDataLayout::removeEmptyOrigins(const std::string& data, const std::function<bool()>& stop) {
  size_t removed = 0;
  for (const std::string& name : folderNames(data)) {
    const std::string storage = data + "/" + name + "/storage";
    for (const std::string& topName : folderNames(storage)) {
      if (stop && stop()) return removed;
      const std::string top = storage + "/" + topName;
      for (const std::string& origin : folderNames(top)) {
        const std::string folder = top + "/" + origin;
        if (holdsNothing(folder, true, 0) && FileManager::removeItem(folder)) ++removed;
      }
      if (FileManager::contentsOfDirectory(top).empty()) FileManager::removeItem(top);
    }
  }
  return removed;
}

std::vector<std::string> WebDataLayout::trimOrder(const std::map<std::string, Usage>& records, Usage total,
                                                  Usage bounds) {
  const bool bytesOver = total.bytes > bounds.bytes;
  if (!bytesOver && total.items <= bounds.items) return {};
  std::vector<std::pair<std::string, Usage>> order;
  for (const auto& [name, usage] : records)
    if (usage.bytes > 0 || usage.items > 0) order.emplace_back(name, usage);
  std::stable_sort(order.begin(), order.end(), [&](const auto& a, const auto& b) {
    return bytesOver ? a.second.bytes > b.second.bytes : a.second.items > b.second.items;
  });
  std::vector<std::string> out;
  Usage left = total;
  for (const auto& [name, usage] : order) {
    if (left.bytes <= bounds.bytes && left.items <= bounds.items) break;
    out.push_back(name);
    left.bytes -= std::min(left.bytes, usage.bytes);
    left.items -= std::min(left.items, usage.items);
  }
  return out;
}

}  // namespace kit
