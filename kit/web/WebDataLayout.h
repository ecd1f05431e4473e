#pragma once

// Where the web engine keeps each site's data on disk, read without the engine (which answers
// what sites hold data, but not how much): what each site takes, the folders it leaves of
// origins that keep nothing, and which sites go first when the whole must shrink. Engine-free.
//
// The engine (WPE WebKit 2.38) keeps, under its data folder, local storage in
// localstorage/<id>.localstorage (and its -wal and -shm), IndexedDB in databases/indexeddb/v1/<id>/,
// and each origin's general storage in <name>/storage/<top origin's hash>/<origin's hash>/ with a
// file "origin" naming the top origin and the origin; under its caches folder, Cache Storage in
// CacheStorage/<hash>/ with the same "origin" file. <id> is "scheme_host_port". A frame's data is
// kept under the page's origin (its top origin) and removed with the page's site: it counts for
// that site here too. The engine groups sites into records by registrable domain
// ("example.com" holds "a.example.com"; an address or a single label is its own). A symbolic
// link in the folders is never followed: nothing it leads to counts, nor is removed. A site whose
// folders hold a link, a special file or a folder of another file system (a mount) is never
// handed to the engine to remove (it deletes a site's folders whole, through a mount): its
// folders are taken out of the engine's places first (takeAway) and removed by the app's own
// walk, which stays on its file system.

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "kit/core/FileManager.h"

namespace kit {

class WebDataLayout {
 public:
  struct Usage {
    uint64_t bytes = 0;  // on disk, as FileManager::diskUsage counts it
    uint64_t items = 0;
  };

  // What each host's pages keep in the engine's data and caches folders (the HTTP cache
  // aside), by the host of the page that stored it (the top origin).
  static std::map<std::string, Usage> sites(const std::string& data, const std::string& caches);
  // The same, with the paths of each host's stores (its local storage files, its IndexedDB and
  // Cache Storage folders, its top origin's folder of the general storage) and whether any of
  // them holds what the engine never makes there: a symbolic link, a pipe, a socket, a device,
  // or a folder of another file system than its data or caches folder (a mount), itself or
  // anywhere below it. One walk of each store, as `sites`.
  struct Site {
    Usage usage;
    std::vector<std::string> paths;
    bool foreign = false;
  };
  static std::map<std::string, Site> siteStores(const std::string& data, const std::string& caches);
  // Before the engine is asked to remove a site whose stores hold something foreign: moves each
  // of its paths (renamed, within its file system) into the folder `.removing` of its data or
  // caches folder, where the engine never looks, so that the engine, asked then, removes
  // nothing through them. True when every path that holds something foreign was moved (or is
  // gone): the engine may then be handed the site. A path that cannot be moved (a mount itself,
  // or on another mount than its folder's) stays, and the site is not for the engine.
  static bool takeAway(const Site& site, const std::string& data, const std::string& caches);
  // Removes what takeAway moved, once the engine has let it go, and, for a site the engine is
  // not handed (`left`, each site's paths), its paths where they are: by the app's own walk
  // (FileManager::removeTree), which never follows a link nor leaves the file system of the
  // data or caches folder (a path on another one is left whole). `stop` ends it early.
  static FileManager::Removal removeTakenAway(const std::string& data, const std::string& caches,
                                              const std::vector<Site>& left,
                                              const std::function<bool()>& stop = {});
  // The host of the top origin an "origin" file names; empty when it names none.
  static std::string topHostOfOriginFile(const std::string& path);
  // The host of an origin identifier ("http_127.0.0.1_8080", "https_example.com_0"); empty when
  // it is none.
  static std::string hostOfIdentifier(std::string_view identifier);
  // Which of the engine's records (named by domain) holds `host`: the one named after it, or
  // after the longest domain it lies in; empty when none. A look for each of the host's domains,
  // whatever the number of records (the engine may list tens of thousands).
  static std::string recordOf(const std::string& host, const std::unordered_set<std::string>& records);

  // The paths the engine keeps its own folders and stores at, below its data folder (`data`) or
  // its caches folder: the folders it makes as it opens, those it makes when a page first needs
  // them, its SQLite stores (the cookies, the HSTS list), and the links it makes itself (one to
  // the folder it lies in: the IndexedDB folder's earlier version's name).
  enum class Form { Folder, LaterFolder, Store, LinkToParent };
  struct EnginePath {
    bool inCaches;
    const char* path;  // relative to its folder, each folder after the folder it lies in
    Form form;
    // Of a store: the table the engine keeps in it, its columns in order ("id,name,..."), and how
    // many of the last ones the engine adds itself to a table of an older form.
    const char* table = nullptr;
    const char* columns = nullptr;
    int addedColumns = 0;
  };
  static const std::vector<EnginePath>& enginePaths();
  // Before the engine opens (the folders `data` and `caches` made, as the app's own): whatever
  // stands at one of enginePaths() in another form than the engine's is set aside
  // (FileManager::keepDamagedFile: "<name>.damaged-<time>", beside it), so that the engine makes
  // it again in the home: a symbolic link (the engine would write through it, out of the home),
  // a pipe, a device, a socket, a file where a folder belongs or a folder where a store does.
  // The folders it makes as it opens are made here, the user's alone. A store that is damaged or
  // not the engine's (lookAtStore) is set aside with its journal files, which the engine would
  // otherwise never write again (no cookie would last); a sound one stays, and so does one SQLite
  // could not look at this time (it is looked at again at the next launch). A link the engine makes itself stays while it leads where the engine
  // made it lead (a link of a home that was moved leads elsewhere: set aside, and made again).
  // Only these few paths are looked at: what lies below them is looked at by the walks that
  // measure the folders (setAsideFound), off the engine's thread. The paths that were set aside.
  static std::vector<std::string> setAsideMisplaced(const std::string& data, const std::string& caches);
  // Sets aside what a walk of the folders found below them that is neither a file nor a folder
  // (FileManager::diskUsage's `eachOther`: a link put in place of an origin's folder or
  // database, a pipe), but for the engine's own links (enginePaths) that lead where it made
  // them lead and what was set aside before, and of what it found with other names too
  // (`eachLinked`) the databases the engine writes in place (a hard link: the engine would write
  // through it). The paths that were set aside.
  static std::vector<std::string> setAsideFound(const std::string& data, const std::string& caches,
                                                const std::vector<std::string>& found,
                                                const std::vector<std::string>& linked = {});
  // How many of the copies set aside of one path are kept ("<name>.damaged-<time>"): when the same
  // thing comes back launch after launch, the oldest go.
  static constexpr size_t kKeptCopies = 3;
  // What a look at the SQLite store at `path` (of enginePaths()) finds:
  //  - Sound: nothing there, an empty file, or a database SQLite finds sound holding no table but
  //    the engine's `table`, with the engine's columns in their places (it reads and writes them
  //    by their places) or more after them (a newer engine's);
  //  - Unsure: SQLite could not tell this time (the store busy, no descriptor to spare, an I/O
  //    error, a full disk): kept, and looked at again at the next launch;
  //  - Damaged: no database, or one SQLite finds corrupt;
  //  - NotTheEngines: a link, a file with other names too (a hard link: the engine would write
  //    through it), no regular file, or a database holding other tables than the engine's or its
  //    table in another form.
  enum class StoreLook { Sound, Unsure, Damaged, NotTheEngines };
  static StoreLook lookAtStore(const std::string& path, const EnginePath& store);
  static bool setsAside(StoreLook look) { return look == StoreLook::Damaged || look == StoreLook::NotTheEngines; }

  // Removes the origin folders of the general storage that hold nothing but their "origin" file
  // (and empty folders), and a top origin's folder left with none: a page with frames of
  // thousands of origins leaves one for each, and the engine never removes them. Only where the
  // engine is not using them (before it opens), or once the engine has removed their data.
  // How many origin folders it removed. `stop`, asked between origins, ends it early.
  static size_t removeEmptyOrigins(const std::string& data, const std::function<bool()>& stop = {});

  // The records to remove so that `total` comes under the bounds, by what each holds (`records`:
  // each record's usage): those that hold the most first (by items when only the items pass
  // their bound), until what they hold together brings the total under; none holding nothing.
  static std::vector<std::string> trimOrder(const std::map<std::string, Usage>& records, Usage total,
                                            Usage bounds);
};

}  // namespace kit
