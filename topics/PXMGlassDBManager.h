#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "topics/GlassDBGroupModel.h"
#include "topics/GlassDBModel.h"

namespace kit {
class SQLiteDatabase;
}

// The one reader of the glasses database: the downloaded copy at RQPathTool::glassDataPath()
// when one lies there at the reader's creation, else the default copy that the application
// carries ("DefaultGlass" in the resource folder "CommonFloder"), in which case creating the
// reader also starts an update of the downloaded copy. The file is chosen once for the life
// of the process; a downloaded copy that holds no headsets gives way to the default copy.
//
// The file is opened read-only (a missing file is never created) for each read; the reads
// and the two caches, which keep the first non-empty result for the life of the process, are
// serialised by one lock, so the reader may be used from any thread.
class PXMGlassDBManager {
 public:
  static std::shared_ptr<PXMGlassDBManager> glassManager();
  // Tests: the next glassManager chooses its file again, with `defaultCopy` (when given) in
  // place of the bundle's default copy.
  static void resetForTesting(std::optional<std::string> defaultCopy = std::nullopt);

  // Every headset, in ascending `id`, without family fields; empty when there is none.
  std::vector<std::shared_ptr<GlassDBModel>> getAllGlassInfo();
  // The families in ascending `group_id`, each with its headsets in ascending `id`; empty
  // when there is none.
  std::vector<std::shared_ptr<GlassDBGroupModel>> getGlassInfoWithGroup();
  // The headset numbered `itemID` (its integer value) in the family whose number text equals
  // `groupID` exactly, from the families above; null when none matches.
  std::shared_ptr<GlassDBModel> glassModelWithGroupID(const std::string& groupID,
                                                      const std::string& itemID);

  // The file the reader was created on.
  const std::string& databasePath() const { return path_; }
  // The default copy in the bundle; nullopt when the bundle lacks it.
  static std::optional<std::string> defaultDatabasePath();

 private:
  PXMGlassDBManager(std::string path, std::optional<std::string> fallback);

  // Runs `read` on the reader's file, and on the default copy when the reader's file gives
  // nothing. Called with `mutex_` held.
  template <class T>
  std::vector<T> readWithFallback(std::vector<T> (*read)(kit::SQLiteDatabase&));
  std::vector<std::shared_ptr<GlassDBGroupModel>> groupsLocked();

  std::string path_;
  std::optional<std::string> fallback_;
  std::mutex mutex_;
  std::vector<std::shared_ptr<GlassDBModel>> glassModels;
  std::vector<std::shared_ptr<GlassDBGroupModel>> groupModels;
};

inline constexpr const char* kGlassInfoTableName = "glassinfo";
inline constexpr const char* kDefaultGlassResourceName = "DefaultGlass";
inline constexpr const char* kDefaultGlassResourceFolder = "CommonFloder";
