#include "kit/core/Cache.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <mutex>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "kit/core/AppFolders.h"
#include "kit/core/AppHome.h"
#include "kit/core/Clock.h"
#include "kit/core/Dispatch.h"
#include "kit/core/FileManager.h"
#include "kit/core/Log.h"
#include "kit/core/RunLoop.h"

namespace kit {

namespace {

// A disk file is the keyed archive of an entry that holds its key and the object:
// {"$class": "kit.CacheEntry", "key": key, "object": {"$class": className, fields...}}.
// The key inside lets a read tell a file of its own key from one of another key whose long
// name was shortened to the same file name.
constexpr const char* kEntryClass = "kit.CacheEntry";
constexpr const char* kEntryKey = "key";
constexpr const char* kEntryObject = "object";

struct DiskEntry final : Codable {
  DiskEntry(const std::string& k, const Codable& o, const std::string& c)
      : key(k), object(o), className(c) {}
  void encode(Coder& coder) const override {
    coder.encodeString(kEntryKey, key);
    coder.encodeObject(kEntryObject, object, className);
  }
  const std::string& key;
  const Codable& object;
  const std::string& className;
};

// The digest file of an entry is "." + the entry's file name + this.
constexpr const char* kDigestSuffix = ".digest";
constexpr size_t kDigestSuffixLength = 7;

bool isDigestName(const std::string& name) {
  return name.size() > 1 + kDigestSuffixLength && name.front() == '.' &&
         name.compare(name.size() - kDigestSuffixLength, kDigestSuffixLength, kDigestSuffix) == 0;
}

// File names stay well below the file systems' 255-byte limit.
constexpr size_t kMaxFileName = 200;
constexpr size_t kShortenedPrefix = 150;

bool isPlainNameChar(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '_' || c == '.';
}

uint64_t fnv1a64(std::string_view s) {
  uint64_t h = 14695981039346656037ull;
  for (unsigned char c : s) {
    h ^= c;
    h *= 1099511628211ull;
  }
  return h;
}

// The file name of a key: the key itself when it is a plain name (letters, digits, "-", "_",
// "." and not starting with "."), else its percent-encoded bytes. A name that would still be
// too long keeps a prefix and ends in "~" and a 64-bit hash of the whole key; "~" never
// appears in the other two forms, so the three forms cannot meet.
std::string fileNameForKey(const std::string& key) {
  bool plain = key.size() <= kMaxFileName && key.front() != '.' &&
               std::all_of(key.begin(), key.end(),
                           [](char c) { return isPlainNameChar(static_cast<unsigned char>(c)); });
  if (plain) return key;
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string name;
  name.reserve(key.size() * 3);
  for (size_t i = 0; i < key.size(); ++i) {
    auto c = static_cast<unsigned char>(key[i]);
    if (isPlainNameChar(c) && !(i == 0 && c == '.')) {
      name += static_cast<char>(c);
    } else {
      name += '%';
      name += kHex[c >> 4];
      name += kHex[c & 15];
    }
  }
  if (name.size() <= kMaxFileName) return name;
  size_t cut = kShortenedPrefix;
  // Never cut inside a "%XX" escape.
  if (name[cut - 1] == '%')
    cut -= 1;
  else if (name[cut - 2] == '%')
    cut -= 2;
  char hash[17];
  uint64_t h = fnv1a64(key);
  for (int i = 15; i >= 0; --i, h >>= 4) hash[i] = kHex[h & 15];
  hash[16] = 0;
  return name.substr(0, cut) + "~" + hash;
}

struct Registry {
  std::mutex mutex;
  std::unordered_map<std::string, Cache::Decoder> decoders;
};

Registry& registry() {
  static Registry* r = [] {
    auto* made = new Registry();  // lives for the process: caches may decode during exit
    made->decoders[CachedValue::kClassName] = [](const Coder& coder) -> Cache::Object {
      return CachedValue::initWithCoder(coder);
    };
    return made;
  }();
  return *r;
}

Cache::Decoder decoderFor(const std::string& className) {
  auto& r = registry();
  std::lock_guard lock(r.mutex);
  auto it = r.decoders.find(className);
  return it == r.decoders.end() ? Cache::Decoder() : it->second;
}

bool usableInterval(double seconds) {
  return seconds > 0 && std::isfinite(seconds);
}

// Operations handed to the caches' queues and not finished yet, over every cache.
std::atomic<size_t> gPendingOperations{0};

}  // namespace

struct Cache::Impl {
  explicit Impl(Config c)
      : config(std::move(c)),
        folder(config.folder.empty() ? AppFolders::caches() + "/" + config.name : config.folder),
        queue("kit.cache." + config.name) {}

  struct MemoryEntry {
    Object object;
    std::string className;
    double lastUse = 0;  // clock().now()
  };

  Config config;
  std::string folder;
  SerialQueue queue;

  // Hands `task` to the queue, counted in pendingOperations() until it has run.
  void post(std::function<void()> task) {
    gPendingOperations.fetch_add(1);
    queue.async([task = std::move(task)] {
      task();
      gPendingOperations.fetch_sub(1);
    });
  }

  // Lock order: disk, then memory. The disk lock covers every change of a key, so that memory
  // and its file change together; memory hits take only the memory lock.
  mutable std::mutex diskMutex;
  mutable std::mutex memoryMutex;
  std::unordered_map<std::string, MemoryEntry> memory;

  std::vector<std::shared_ptr<Timer>> timers;  // main thread only

  // The disk index (Config::indexesDisk): the file names of the entries on disk, once listed.
  // Changed with the files, under diskMutex; read under its own lock alone, which is taken
  // last and never held while taking another.
  mutable std::mutex indexMutex;
  std::unordered_set<std::string> diskIndex;
  bool indexListed = false;

  void indexAdd(const std::string& name) {
    if (!config.indexesDisk) return;
    std::lock_guard lock(indexMutex);
    diskIndex.insert(name);
  }
  void indexRemove(const std::string& name) {
    if (!config.indexesDisk) return;
    std::lock_guard lock(indexMutex);
    diskIndex.erase(name);
  }
  bool indexMayHold(const std::string& name) const {
    if (!config.indexesDisk) return true;
    std::lock_guard lock(indexMutex);
    return !indexListed || diskIndex.count(name) > 0;
  }
  // Lists the disk into the index (the cache's queue, once).
  void listDisk() {
    std::lock_guard lock(diskMutex);
    auto names = diskNames();
    std::unordered_set<std::string> listed(names.begin(), names.end());
    std::lock_guard indexLock(indexMutex);
    diskIndex.swap(listed);
    indexListed = true;
  }

  std::string pathForKey(const std::string& key) const {
    return folder + "/" + fileNameForKey(key);
  }
  // The file holding the digest of the bytes the entry was made from. Its name starts with
  // ".", like the temporaries of atomic writes, so that it never counts as an entry.
  std::string digestPathForKey(const std::string& key) const {
    return folder + "/." + fileNameForKey(key) + kDigestSuffix;
  }

  // Memory part

  Object memoryObject(const std::string& key) {
    std::lock_guard lock(memoryMutex);
    auto it = memory.find(key);
    if (it == memory.end()) return nullptr;
    it->second.lastUse = clock().now();
    return it->second.object;
  }

  void memoryStore(const std::string& key, Object object, const std::string& className) {
    MemoryEntry replaced;  // released after the lock
    std::lock_guard lock(memoryMutex);
    auto& entry = memory[key];
    replaced = std::move(entry);
    entry = MemoryEntry{std::move(object), className, clock().now()};
  }

  // Whether memory still holds this very object under the key (no later store or removal).
  bool memoryHolds(const std::string& key, const Object& object) const {
    std::lock_guard lock(memoryMutex);
    auto it = memory.find(key);
    return it != memory.end() && it->second.object == object;
  }

  void memoryRemove(const std::string& key) {
    MemoryEntry removed;
    std::lock_guard lock(memoryMutex);
    auto it = memory.find(key);
    if (it == memory.end()) return;
    removed = std::move(it->second);
    memory.erase(it);
  }

  void memoryClear() {
    std::unordered_map<std::string, MemoryEntry> removed;
    std::lock_guard lock(memoryMutex);
    removed.swap(memory);
  }

  // Disk part (callers hold diskMutex)

  // Writes the entry's file, and its digest file when a digest is given. The old digest goes
  // first: whatever happens after, no digest stands beside an entry made from other bytes.
  bool diskWrite(const std::string& key, const Codable& object, const std::string& className,
                 const std::string& digest = {}) {
    std::string path = pathForKey(key);
    const std::string digestPath = digestPathForKey(key);
    if (FileManager::fileExists(digestPath)) FileManager::removeItem(digestPath);
    DiskEntry entry(key, object, className);
    // Made again when it has gone, or something else stands in its place (set aside then).
    FileManager::createDirectory(folder);
    const bool written = archiveRootObject(entry, kEntryClass, path);
    if (!written) {
      log(LogLevel::Warn, "cache %s: could not write an entry to disk", config.name.c_str());
      return false;
    }
    FileManager::setModificationDate(path, clock().wallTime());
    indexAdd(fileNameForKey(key));
    if (!digest.empty()) FileManager::writeFileAtomically(digestPath, digest, 0600);
    return true;
  }

  // Whether the entry's file is there and was made from bytes of `digest`; its date is then
  // refreshed, as a write would.
  bool diskHoldsDigest(const std::string& key, const std::string& digest) {
    if (digest.empty()) return false;
    const std::string path = pathForKey(key);
    // A digest is a short text: a longer file in its place is no digest of ours, and not read.
    if (FileManager::readBoundedText(digestPathForKey(key), 256) != digest ||
        !FileManager::fileExists(path))
      return false;
    FileManager::setModificationDate(path, clock().wallTime());
    return true;
  }

  Object diskRead(const std::string& key) {
    std::string path = pathForKey(key);
    if (!FileManager::fileExists(path)) return nullptr;
    Object object;
    std::string className;
    auto entry = unarchiveFile(path);
    if (entry && entry->className() == kEntryClass && entry->decodeString(kEntryKey) == key) {
      // The record's fields are moved out of the entry (a long reply's text is not copied).
      if (auto archived = std::move(*entry).decodeObject(kEntryObject)) {
        className = archived->className();
        if (auto decoder = decoderFor(className)) {
          try {
            object = decoder(*archived);
          } catch (...) {
            object = nullptr;
          }
        } else {
          log(LogLevel::Warn, "cache %s: no decoder for class %s", config.name.c_str(),
              className.c_str());
        }
      }
    }
    if (!object) {
      if (FileManager::removeItem(path)) indexRemove(fileNameForKey(key));
      return nullptr;
    }
    FileManager::setModificationDate(path, clock().wallTime());
    memoryStore(key, object, className);
    return object;
  }

  std::vector<std::string> diskNames() const {
    std::vector<std::string> names;
    for (auto& name : FileManager::contentsOfDirectory(folder)) {
      // Temporary files of atomic writes start with "."; key files never do.
      if (name.empty() || name.front() == '.') continue;
      if (FileManager::isDirectory(folder + "/" + name)) continue;
      names.push_back(std::move(name));
    }
    return names;
  }

  // Operations

  Object objectForKey(const std::string& key) {
    if (key.empty()) return nullptr;
    if (auto object = memoryObject(key)) return object;
    std::lock_guard lock(diskMutex);
    if (auto object = memoryObject(key)) return object;  // read from disk meanwhile
    return diskRead(key);
  }

  bool contains(const std::string& key) const {
    if (key.empty()) return false;
    {
      std::lock_guard lock(memoryMutex);
      if (memory.count(key)) return true;
    }
    bool isDirectory = false;
    return FileManager::fileExists(pathForKey(key), &isDirectory) && !isDirectory;
  }

  void remove(const std::string& key) {
    if (key.empty()) return;
    std::lock_guard lock(diskMutex);
    memoryRemove(key);
    for (const std::string& path : {pathForKey(key), digestPathForKey(key)})
      if (FileManager::fileExists(path)) FileManager::removeItem(path);
    if (!FileManager::fileExists(pathForKey(key))) indexRemove(fileNameForKey(key));
  }

  void trimMemory() {
    double limit = config.memoryAgeLimit;
    if (!(limit < kNoLimit)) return;
    double now = clock().now();
    std::vector<MemoryEntry> expired;
    std::lock_guard lock(memoryMutex);
    for (auto it = memory.begin(); it != memory.end();) {
      if (now - it->second.lastUse > limit) {
        expired.push_back(std::move(it->second));
        it = memory.erase(it);
      } else {
        ++it;
      }
    }
  }

  void trimDisk() {
    double limit = config.diskAgeLimit;
    if (!(limit < kNoLimit)) return;
    double now = clock().now();
    double wallNow = clock().wallTime();
    std::lock_guard lock(diskMutex);
    // The last memory read of each entry, as a wall time, by file name.
    std::unordered_map<std::string, double> lastMemoryUse;
    {
      std::lock_guard memoryLock(memoryMutex);
      for (auto& [key, entry] : memory) {
        double used = wallNow - (now - entry.lastUse);
        auto& slot = lastMemoryUse[fileNameForKey(key)];
        slot = std::max(slot, used);
      }
    }
    const auto names = FileManager::contentsOfDirectory(folder);
    for (auto& name : names) {
      std::string path = folder + "/" + name;
      if (isDigestName(name)) {
        // A digest lives as long as its entry.
        const std::string entryName = name.substr(1, name.size() - 1 - kDigestSuffixLength);
        if (!std::binary_search(names.begin(), names.end(), entryName) ||
            !FileManager::fileExists(folder + "/" + entryName))
          FileManager::removeItem(path);
        continue;
      }
      if (FileManager::isDirectory(path)) continue;
      auto modified = FileManager::modificationDate(path);
      if (!modified) continue;
      double used = *modified;
      auto it = lastMemoryUse.find(name);
      if (it != lastMemoryUse.end() && it->second > used) {
        used = it->second;
        FileManager::setModificationDate(path, used);
      }
      if (wallNow - used > limit) {
        if (FileManager::removeItem(path)) indexRemove(name);
        const std::string digestPath = folder + "/." + name + kDigestSuffix;
        if (FileManager::fileExists(digestPath)) FileManager::removeItem(digestPath);
      }
    }
  }

  void scheduleTimers(const std::weak_ptr<Impl>& weak) {
    auto add = [&](double interval, void (Impl::*trim)()) {
      if (!usableInterval(interval)) return;
      auto timer = Timer::create(clock().now() + interval, interval, true, [weak, trim](Timer& t) {
        auto impl = weak.lock();
        if (!impl) {
          t.invalidate();
          return;
        }
        impl->post([impl, trim] { ((*impl).*trim)(); });
      });
      RunLoop::main().addTimer(timer, RunLoopMode::Common);
      timers.push_back(std::move(timer));
    };
    add(config.memoryTrimInterval, &Impl::trimMemory);
    add(config.diskTrimInterval, &Impl::trimDisk);
  }
};

Cache::Cache(Config config) : impl_(std::make_shared<Impl>(std::move(config))) {
  if (impl_->config.indexesDisk) impl_->post([impl = impl_] { impl->listDisk(); });
  // Timers belong to the main thread; a cache made elsewhere gets them on the next turn.
  std::weak_ptr<Impl> weak = impl_;
  auto schedule = [weak] {
    if (auto impl = weak.lock()) impl->scheduleTimers(weak);
  };
  if (isMainThread())
    schedule();
  else
    dispatchMain(schedule);
}

Cache::~Cache() {
  // Off the main thread the timers cannot be touched; they stop themselves at their next
  // firing, when they find the cache gone.
  if (isMainThread())
    for (auto& timer : impl_->timers) timer->invalidate();
}

const std::string& Cache::name() const {
  return impl_->config.name;
}
const std::string& Cache::folder() const {
  return impl_->folder;
}
const Cache::Config& Cache::config() const {
  return impl_->config;
}

size_t Cache::pendingOperations() {
  return gPendingOperations.load();
}

void Cache::registerDecoder(const std::string& className, Decoder decoder) {
  auto& r = registry();
  Decoder replaced;
  std::lock_guard lock(r.mutex);
  auto& slot = r.decoders[className];
  replaced = std::move(slot);
  slot = std::move(decoder);
}

void Cache::setObject(const std::string& key, Object object, const std::string& className) {
  if (key.empty()) return;
  if (!object) {
    removeObjectForKey(key);
    return;
  }
  std::lock_guard lock(impl_->diskMutex);
  impl_->memoryStore(key, object, className);
  impl_->diskWrite(key, *object, className);
}

void Cache::setObject(const std::string& key, Object object, const std::string& className,
                      std::function<void(const std::string&, bool)> block) {
  setObject(key, std::move(object), className, std::string(), std::move(block));
}

void Cache::setObject(const std::string& key, Object object, const std::string& className,
                      const std::string& digest,
                      std::function<void(const std::string&, bool)> block) {
  auto impl = impl_;
  if (key.empty() || !object) {
    if (!key.empty()) removeObjectForKey(key);
    impl->post([key, block = std::move(block)] {
      if (block) block(key, false);
    });
    return;
  }
  {
    std::lock_guard lock(impl->diskMutex);
    impl->memoryStore(key, object, className);
  }
  // Without a digest every store writes (diskHoldsDigest answers false).
  impl->post([impl, key, object = std::move(object), className, digest, block = std::move(block)] {
    bool written = false;
    {
      std::lock_guard lock(impl->diskMutex);
      if (impl->memoryHolds(key, object))
        written =
            impl->diskHoldsDigest(key, digest) || impl->diskWrite(key, *object, className, digest);
    }
    if (block) block(key, written);
  });
}

Cache::Object Cache::objectForKey(const std::string& key) {
  return impl_->objectForKey(key);
}

Cache::Peek Cache::peekObjectForKey(const std::string& key) {
  if (key.empty()) return {};
  if (auto object = impl_->memoryObject(key)) return {std::move(object), true};
  return {nullptr, impl_->indexMayHold(fileNameForKey(key))};
}

std::function<Cache::Object()> Cache::objectReaderForKey(const std::string& key) const {
  return [impl = impl_, key] { return impl->objectForKey(key); };
}

bool Cache::containsObjectForKey(const std::string& key) {
  return impl_->contains(key);
}

void Cache::removeObjectForKey(const std::string& key) {
  impl_->remove(key);
}

void Cache::removeAllObjects() {
  std::lock_guard lock(impl_->diskMutex);
  impl_->memoryClear();
  for (auto& name : FileManager::contentsOfDirectory(impl_->folder))
    if (FileManager::removeItem(impl_->folder + "/" + name)) impl_->indexRemove(name);
}

void Cache::setValue(const std::string& key, const Value& value) {
  if (value.isNull())
    removeObjectForKey(key);
  else
    setObject(key, std::make_shared<CachedValue>(value), CachedValue::kClassName);
}

std::optional<Value> Cache::valueForKey(const std::string& key) {
  auto object = objectForKey<CachedValue>(key);
  if (!object) return std::nullopt;
  return object->value;
}

void Cache::containsObjectForKey(const std::string& key,
                                 std::function<void(const std::string&, bool)> block) {
  auto impl = impl_;
  impl->post([impl, key, block = std::move(block)] {
    bool contains = impl->contains(key);
    if (block) block(key, contains);
  });
}

void Cache::objectForKey(const std::string& key,
                         std::function<void(const std::string&, Object)> block) {
  auto impl = impl_;
  impl->post([impl, key, block = std::move(block)] {
    Object object = impl->objectForKey(key);
    if (block) block(key, std::move(object));
  });
}

void Cache::removeAllObjects(std::function<void(size_t, size_t)> progress,
                             std::function<void(bool)> end) {
  removeAll(std::move(progress), [end = std::move(end)](const FileManager::Removal& removal) {
    if (end) end(!removal.complete());
  });
}

void Cache::removeAllObjectsReporting(std::function<void(const FileManager::Removal&)> end) {
  removeAll(nullptr, std::move(end));
}

void Cache::removeAll(std::function<void(size_t, size_t)> progress,
                      std::function<void(const FileManager::Removal&)> end) {
  auto impl = impl_;
  impl->post([impl, progress = std::move(progress), end = std::move(end)] {
    std::vector<std::string> names;
    {
      std::lock_guard lock(impl->diskMutex);
      impl->memoryClear();
      names = FileManager::contentsOfDirectory(impl->folder);
    }
    size_t removed = 0;
    FileManager::Removal all;
    for (auto& name : names) {
      // A quit ends the clearing: what is left is set aside whole, and goes at the next launch.
      if (workersEnding()) {
        all.stopped = true;
        break;
      }
      bool gone;
      {
        // One file at a time, so that other users of the cache are not held up.
        std::lock_guard lock(impl->diskMutex);
        std::string path = impl->folder + "/" + name;
        const FileManager::Removal removal = FileManager::removeTree(path);
        all += removal;
        gone = removal.complete() || !FileManager::fileExists(path);
        if (gone) impl->indexRemove(name);
      }
      if (gone) ++removed;
      if (progress) progress(removed, names.size());
    }
    if (all.stopped) {
      std::lock_guard lock(impl->diskMutex);
      AppHome::setAsideForRemoval(impl->folder);
    }
    if (end) end(all);
  });
}

uint64_t Cache::diskTotalCost() const {
  return FileManager::recursiveSize(impl_->folder);
}

size_t Cache::diskTotalCount() const {
  return impl_->diskNames().size();
}

size_t Cache::memoryTotalCount() const {
  std::lock_guard lock(impl_->memoryMutex);
  return impl_->memory.size();
}

void Cache::trimNow() {
  auto impl = impl_;
  impl->queue.sync([&impl] {
    impl->trimMemory();
    impl->trimDisk();
  });
}

}  // namespace kit
