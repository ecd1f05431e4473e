#pragma once

#include <cstddef>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>

#include "kit/core/FileManager.h"
#include "kit/core/KeyedArchive.h"
#include "kit/core/Value.h"

namespace kit {

// A named memory-and-disk key-value cache of archivable objects.
//
// Memory keeps the live objects, so a memory hit hands back the very object that was stored,
// without decoding (cached objects are shared: treat them as immutable). Disk keeps one keyed
// archive per key in the cache's folder (AppFolders::caches()/<name> unless another is given);
// a file's modification time is the entry's last use, so ages survive a restart. An object
// found only on disk is rebuilt by the decoder registered for its class name and copied back
// into memory.
//
// Age counts from an entry's last write or read. Every trim interval each part drops the
// entries that have been idle for longer than its age limit; a disk trim first carries the
// last memory read of an entry over to its file, so an entry read from memory is not dropped
// from disk as if unused. Trims are driven by repeating timers on the main run loop (common
// modes) that hand the work to the cache's queue; `trimNow()` runs both at once. Times come from
// kit::clock(): now() for memory, wallTime() for the files' dates.
//
// Thread-safe from any thread. Every asynchronous operation runs on the cache's own serial
// queue (one thread per cache, in call order) and calls its block there: never on the caller's
// thread, exactly once, and never while a lock of the cache is held.
class Cache {
 public:
  using Object = std::shared_ptr<const Codable>;
  // Rebuilds an object from its archived fields; null when it cannot. Decoders run while the
  // disk part is locked: they build a record and must not use a cache.
  using Decoder = std::function<Object(const Coder&)>;

  static constexpr double kNoLimit = std::numeric_limits<double>::infinity();

  struct Config {
    std::string name;
    double memoryAgeLimit = kNoLimit;
    double memoryTrimInterval = 5;  // seconds; 0 or less or infinite: no timer
    double diskAgeLimit = kNoLimit;
    double diskTrimInterval = 60;
    std::string folder;  // empty: AppFolders::caches()/name, fixed when the cache is made
    // Keeps the names of the disk entries in memory, so that peekObjectForKey knows without
    // touching a file whether the disk may hold a key: listed on the cache's queue once the
    // cache is made (an operation counted in pendingOperations()), then followed by every
    // write and removal of this cache.
    bool indexesDisk = false;
  };

  explicit Cache(Config config);
  virtual ~Cache();
  Cache(const Cache&) = delete;
  Cache& operator=(const Cache&) = delete;

  const std::string& name() const;
  const std::string& folder() const;
  const Config& config() const;

  // Process-wide registry of the classes that can come back from disk, by archived class
  // name. Plain values (CachedValue) are known from the start.
  static void registerDecoder(const std::string& className, Decoder decoder);
  // Asynchronous operations of every cache that were asked for and have not finished (their
  // blocks included): what a test waits out before it calls a process quiet.
  static size_t pendingOperations();
  // For a record class with `static std::shared_ptr<T> initWithCoder(const Coder&)`.
  template <class T>
  static void registerClass(const std::string& className) {
    registerDecoder(className,
                    [](const Coder& coder) -> Object { return T::initWithCoder(coder); });
  }

  // Stores the object in memory and writes it to disk (synchronously). A null object removes
  // the key; an empty key is ignored.
  void setObject(const std::string& key, Object object, const std::string& className);
  // Stores the object in memory at once and writes it to disk on the cache's queue: the caller
  // does not wait for the archive of a large object. `block` (may be empty) gets whether the
  // file was written; a write overtaken by a later store, removal or clearing of the key is
  // skipped (false). A null object removes the key at once; an empty key is ignored (false).
  void setObject(const std::string& key, Object object, const std::string& className,
                 std::function<void(const std::string& key, bool written)> block);
  // The same, for an object made from bytes whose digest (a hash of a server's reply, say) is
  // `digest`. The digest is kept in a small file beside the entry's: when the entry on disk
  // was written from bytes of the same digest, the object is not archived again (a long one
  // takes a while) and the file is kept, only its date refreshed. A missing digest file (an
  // entry written without one, or by an older cache) means the entry is written. `block` gets
  // whether the disk holds the entry afterwards. An empty digest stores as the overload above.
  void setObject(const std::string& key, Object object, const std::string& className,
                 const std::string& digest,
                 std::function<void(const std::string& key, bool written)> block);
  // The object, from memory or else from disk; null on a miss. A disk file that cannot be read
  // or decoded is a miss and is removed.
  Object objectForKey(const std::string& key);
  template <class T>
  std::shared_ptr<const T> objectForKey(const std::string& key) {
    return std::dynamic_pointer_cast<const T>(objectForKey(key));
  }
  // What the cache knows of `key` without touching its files, for a thread that must not wait
  // on the disk (the main thread): the object when memory holds it (read, as objectForKey
  // reads it), else whether the disk may hold the key. Without the disk index
  // (Config::indexesDisk), and until its listing is in, any key may be on disk.
  struct Peek {
    Object object;
    bool mayBeOnDisk = false;
  };
  Peek peekObjectForKey(const std::string& key);
  // A read of `key` as objectForKey(key) does, to run later on a thread of the caller's choice
  // (a queue of its own). The reader holds what it needs of the cache: it may run after the
  // cache is gone.
  std::function<Object()> objectReaderForKey(const std::string& key) const;
  // Whether memory or disk holds the key (the entry is not read, so its age stays).
  bool containsObjectForKey(const std::string& key);
  void removeObjectForKey(const std::string& key);
  void removeAllObjects();

  // A plain value (a text, a number, a list...) under a key; a null value removes the key.
  void setValue(const std::string& key, const Value& value);
  // Null on a miss or when the key holds a record.
  std::optional<Value> valueForKey(const std::string& key);

  // Asynchronous variants: the blocks run on the cache's queue.
  void containsObjectForKey(const std::string& key,
                            std::function<void(const std::string& key, bool contains)> block);
  void objectForKey(const std::string& key,
                    std::function<void(const std::string& key, Object object)> block);
  // Empties memory, then removes the disk files one by one, calling `progress(removed, total)`
  // after each; `end(error)` comes last, with error set when a file could not be removed.
  // Either block may be empty.
  void removeAllObjects(std::function<void(size_t removedCount, size_t totalCount)> progress,
                        std::function<void(bool error)> end);
  // The same, `end` told what the removal of the files did (the names removed and the bytes
  // that freed, what was left and why: FileManager::removeTree of each entry).
  void removeAllObjectsReporting(std::function<void(const FileManager::Removal& removal)> end);

  // Bytes of the files on disk, and the number of entries of each part.
  uint64_t diskTotalCost() const;
  size_t diskTotalCount() const;
  size_t memoryTotalCount() const;

  // Runs the memory trim and then the disk trim now, on the cache's queue, and waits for them.
  void trimNow();

 private:
  void removeAll(std::function<void(size_t removedCount, size_t totalCount)> progress,
                 std::function<void(const FileManager::Removal& removal)> end);

  struct Impl;
  std::shared_ptr<Impl> impl_;
};

// A plain value kept in a cache. Its archive is the one archiveValue writes:
// {"$class": "$value", "root": value}.
struct CachedValue final : Codable {
  static constexpr const char* kClassName = "$value";
  explicit CachedValue(Value v) : value(std::move(v)) {}
  void encode(Coder& coder) const override { coder.encodeValue("root", value); }
  static std::shared_ptr<CachedValue> initWithCoder(const Coder& coder) {
    auto root = coder.decodeValue("root");
    return root ? std::make_shared<CachedValue>(std::move(*root)) : nullptr;
  }
  Value value;
};

}  // namespace kit
