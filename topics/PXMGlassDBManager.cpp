#include "topics/PXMGlassDBManager.h"

#include "api/facade/PXMDBToNetManager.h"
#include "api/transport/RQPathTool.h"
#include "kit/core/Bundle.h"
#include "kit/core/Dispatch.h"
#include "kit/core/FileManager.h"
#include "kit/core/Log.h"
#include "kit/core/ResetHooks.h"
#include "kit/core/Text.h"
#include "kit/services/SQLiteDatabase.h"

namespace {

std::mutex gSharedMutex;
std::shared_ptr<PXMGlassDBManager>& sharedInstance() {
  static std::shared_ptr<PXMGlassDBManager> instance;
  return instance;
}
std::optional<std::string>& defaultCopyOverride() {
  static std::optional<std::string> path;
  return path;
}

const std::string kTable = kGlassInfoTableName;

std::vector<std::shared_ptr<GlassDBModel>> readAll(kit::SQLiteDatabase& db) {
  std::vector<std::shared_ptr<GlassDBModel>> out;
  auto rows = db.query("SELECT * FROM " + kTable + " ORDER BY id");
  if (!rows) return out;
  for (const auto& row : *rows) out.push_back(GlassDBModel::analysFMReultSet(row));
  return out;
}

int32_t groupNumber(const kit::Value::Dictionary& row) {
  auto it = row.find("group_id");
  if (it == row.end()) return 0;
  if (it->second.isNumber()) return static_cast<int32_t>(it->second.asDouble());
  if (it->second.isString()) return static_cast<int32_t>(kit::integerValue(it->second.asString()));
  return 0;
}

std::vector<std::shared_ptr<GlassDBGroupModel>> readGroups(kit::SQLiteDatabase& db) {
  std::vector<std::shared_ptr<GlassDBGroupModel>> out;
  // A family's name is the least of its rows' names, so that rows that disagree still give
  // one name; a table without `group_name` gives families without names.
  bool named = true;
  auto families = db.query("SELECT group_id, MIN(group_name) AS group_name FROM " + kTable +
                           " GROUP BY group_id ORDER BY group_id");
  if (!families) {
    named = false;
    families = db.query("SELECT group_id FROM " + kTable + " GROUP BY group_id ORDER BY group_id");
  }
  if (!families) return out;
  for (const auto& family : *families) {
    int32_t number = groupNumber(family);
    auto group = std::make_shared<GlassDBGroupModel>();
    group->setGroupID(std::to_string(number));
    if (named) {
      auto name = family.find("group_name");
      if (name != family.end() && name->second.isString())
        group->setGroup_name(name->second.asString());
    }
    std::vector<std::shared_ptr<GlassDBModel>> items;
    if (auto rows = db.query("SELECT * FROM " + kTable +
                             " WHERE group_id=" + std::to_string(number) + " ORDER BY id")) {
      for (const auto& row : *rows) {
        auto item = GlassDBModel::analysFMReultSet(row);
        item->setGroupID(group->groupID());
        item->setGroup_name(group->group_name());
        items.push_back(std::move(item));
      }
    }
    group->setGroup_items(std::move(items));
    out.push_back(std::move(group));
  }
  return out;
}

}  // namespace

std::optional<std::string> PXMGlassDBManager::defaultDatabasePath() {
  return kit::Bundle::main().pathForResource(kDefaultGlassResourceName, "",
                                             kDefaultGlassResourceFolder);
}

std::shared_ptr<PXMGlassDBManager> PXMGlassDBManager::glassManager() {
  static const bool hooked = kit::registerResetHook("PXMGlassDBManager", kit::ResetStage::State,
                                                    [] { resetForTesting(); });
  (void)hooked;
  std::lock_guard lock(gSharedMutex);
  auto& instance = sharedInstance();
  if (instance) return instance;
  const std::string downloaded = RQPathTool::glassDataPath();
  const std::optional<std::string> bundled =
      defaultCopyOverride() ? defaultCopyOverride() : defaultDatabasePath();
  bool isDirectory = false;
  if (kit::FileManager::fileExists(downloaded, &isDirectory) && !isDirectory) {
    instance.reset(new PXMGlassDBManager(downloaded, bundled));
  } else {
    instance.reset(new PXMGlassDBManager(bundled.value_or(std::string()), std::nullopt));
    // No downloaded copy yet: fetch one for the next launch.
    kit::dispatchMain(
        [] { PXMDBToNetManager::myGlassDataBase([](bool, std::optional<std::string>) {}); });
  }
  return instance;
}

void PXMGlassDBManager::resetForTesting(std::optional<std::string> defaultCopy) {
  static const bool hooked = kit::registerResetHook("PXMGlassDBManager", kit::ResetStage::State,
                                                    [] { resetForTesting(); });
  (void)hooked;
  std::lock_guard lock(gSharedMutex);
  sharedInstance().reset();
  defaultCopyOverride() = std::move(defaultCopy);
}

PXMGlassDBManager::PXMGlassDBManager(std::string path, std::optional<std::string> fallback)
    : path_(std::move(path)), fallback_(std::move(fallback)) {
  if (fallback_ && *fallback_ == path_) fallback_.reset();
}

template <class T>
std::vector<T> PXMGlassDBManager::readWithFallback(std::vector<T> (*read)(kit::SQLiteDatabase&)) {
  for (const std::string* path : {&path_, fallback_ ? &*fallback_ : nullptr}) {
    if (!path) continue;
    auto db = kit::SQLiteDatabase::openReadOnly(*path);
    if (!db || !db->hasTable(kTable)) continue;
    std::vector<T> result = read(*db);
    if (!result.empty()) return result;
    if (path == &path_ && fallback_)
      kit::log(kit::LogLevel::Info,
               "glasses: the downloaded database lists no headsets; reading the default copy");
  }
  return {};
}

std::vector<std::shared_ptr<GlassDBModel>> PXMGlassDBManager::getAllGlassInfo() {
  std::lock_guard lock(mutex_);
  if (!glassModels.empty()) return glassModels;
  auto models = readWithFallback(&readAll);
  if (!models.empty()) glassModels = models;
  return models;
}

std::vector<std::shared_ptr<GlassDBGroupModel>> PXMGlassDBManager::groupsLocked() {
  if (!groupModels.empty()) return groupModels;
  auto groups = readWithFallback(&readGroups);
  if (!groups.empty()) groupModels = groups;
  return groups;
}

std::vector<std::shared_ptr<GlassDBGroupModel>> PXMGlassDBManager::getGlassInfoWithGroup() {
  std::lock_guard lock(mutex_);
  return groupsLocked();
}

std::shared_ptr<GlassDBModel> PXMGlassDBManager::glassModelWithGroupID(const std::string& groupID,
                                                                       const std::string& itemID) {
  std::vector<std::shared_ptr<GlassDBGroupModel>> groups;
  {
    std::lock_guard lock(mutex_);
    groups = groupsLocked();
  }
  const int64_t number = kit::integerValue(itemID);
  for (const auto& group : groups) {
    if (group->groupID() != groupID) continue;
    for (const auto& item : group->group_items())
      if (item->ID() == number) return item;
    return nullptr;
  }
  return nullptr;
}
