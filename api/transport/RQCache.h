#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kit/core/Cache.h"
#include "kit/core/KeyedArchive.h"
#include "kit/core/Value.h"

// The app's small-data store, with two faces:
//
// - the response cache `shareCache()`: a memory-and-disk cache ("zav.rqvr.jsoncache" in the
//   Caches folder) where the API client keeps successful replies for a short time (60 s in
//   memory, 300 s on disk since their last use, trimmed every 10 s), and where screens keep
//   small values of their own (list scroll offsets). It keeps an index of its disk entries,
//   so that a request knows on its caller's thread whether a reply may be stored;
// - the archive store: named objects written as keyed archives into RQPathTool::cachePath(),
//   optionally in a sub-folder (a user's id, ".video_playtime"), under the lowercase hex MD5 of
//   the name.
//
// The archive operations run on the caller's thread and take no lock: two writers of one name
// race as plain file writes.
class RQCache : public kit::Cache {
 public:
  static constexpr const char* kShareCacheName = "zav.rqvr.jsoncache";
  static constexpr double kMemoryAgeLimit = 60;
  static constexpr double kMemoryTrimInterval = 10;
  static constexpr double kDiskAgeLimit = 300;
  static constexpr double kDiskTrimInterval = 10;
  // More entries than this in an archive folder make a write first evict the oldest archive.
  static constexpr size_t kArchiveFolderLimit = 50;

  // The shared response cache, made on first use (thread-safe). Replies come back from disk
  // as PXMServerModel.
  static RQCache& shareCache();
  // Drops the shared cache (tests): the next shareCache() makes a new one on the same folder,
  // as after a restart. Nobody may hold the old reference across this.
  static void resetShareCache();

  // Archive store. A sub-path, when given, is a folder below the archive folder; one with a
  // ".." component is refused (false / nullopt), so that no name from outside can reach
  // beyond the store.

  // Writes the keyed archive of `object` under `className`, replacing an earlier one; a null
  // object removes the named archive instead. True when the write (or removal) succeeded.
  // Before either, a folder with more than 50 entries loses its oldest archive (by creation
  // date, among entries named with 16 or 32 characters; sub-folders with other names stay).
  static bool archiveObject(const kit::Codable* object, const std::string& className,
                            const std::optional<std::string>& subPath, const std::string& name);
  static bool archiveObject(const kit::Codable* object, const std::string& className,
                            const std::string& name);

  // The archived record's coder (its class name and fields); nullopt when the file is missing
  // or unreadable.
  static std::optional<kit::Coder> unarchiveObjectWithName(
      const std::string& name, const std::optional<std::string>& subPath = std::nullopt);
  // The record rebuilt by T::initWithCoder; null when missing or unreadable.
  template <class T>
  static std::shared_ptr<T> unarchiveObjectWithName(
      const std::string& name, const std::optional<std::string>& subPath = std::nullopt) {
    auto coder = unarchiveObjectWithName(name, subPath);
    return coder ? T::initWithCoder(*coder) : nullptr;
  }

  // A list of records of one class, archived as {"$class": "NSArray", "NS.objects": [...]}.
  // `items` holds records or (smart) pointers to them; null ones are left out.
  template <class Items>
  static bool archiveObjects(const Items& items, const std::string& className,
                             const std::optional<std::string>& subPath, const std::string& name) {
    ListRoot<Items> root(items, className);
    return archiveObject(&root, kListClassName, subPath, name);
  }
  // The records of an archived list, each rebuilt by T::initWithCoder; nullopt when the file is
  // missing, unreadable or not a list.
  template <class T>
  static std::optional<std::vector<std::shared_ptr<T>>> unarchiveObjectsWithName(
      const std::string& name, const std::optional<std::string>& subPath = std::nullopt) {
    auto items = unarchiveListWithName(name, subPath);
    if (!items) return std::nullopt;
    std::vector<std::shared_ptr<T>> list;
    for (const auto& coder : *items)
      if (auto item = T::initWithCoder(coder)) list.push_back(std::move(item));
    return list;
  }

  // A plain value (a text, a number...); a null value removes the named archive.
  static bool archiveValue(const kit::Value& value, const std::optional<std::string>& subPath,
                           const std::string& name);
  static std::optional<kit::Value> unarchiveValueWithName(
      const std::string& name, const std::optional<std::string>& subPath = std::nullopt);

  // Removes the named archive; true only when a file was there and is gone.
  static bool delArchiveWithName(const std::string& name,
                                 const std::optional<std::string>& subPath);
  static bool delArchiveWithName(const std::string& name);

  // Where the named archive lies; nullopt for a refused sub-path.
  static std::optional<std::string> archivePath(const std::string& name,
                                                const std::optional<std::string>& subPath);

  static constexpr const char* kListClassName = "NSArray";
  static constexpr const char* kListItemsKey = "NS.objects";

 private:
  RQCache();

  template <class Items>
  struct ListRoot final : kit::Codable {
    ListRoot(const Items& i, const std::string& c) : items(i), className(c) {}
    void encode(kit::Coder& coder) const override {
      coder.encodeObjects(kListItemsKey, items, className);
    }
    const Items& items;
    const std::string& className;
  };
  static std::optional<std::vector<kit::Coder>> unarchiveListWithName(
      const std::string& name, const std::optional<std::string>& subPath);
};
