#include "kit/core/Bundle.h"

#include <cstdlib>

#include "kit/core/FileManager.h"
#include "kit/core/Log.h"
#include "kit/core/Plist.h"
#include "kit/core/ResetHooks.h"

#ifndef VRV_RESOURCES_DIR
#define VRV_RESOURCES_DIR "resources"
#endif

namespace kit {

Bundle& Bundle::main() {
  static Bundle* bundle = [] {
    const char* env = std::getenv("VRV_RESOURCES");
    return new Bundle(env && *env ? env : VRV_RESOURCES_DIR);
  }();
  return *bundle;
}

Bundle::Bundle(std::string resourcePath) : resourcePath_(std::move(resourcePath)) {
  while (resourcePath_.size() > 1 && resourcePath_.back() == '/') resourcePath_.pop_back();
}

std::optional<std::string> Bundle::pathForResource(const std::string& name, const std::string& type,
                                                   const std::string& subdirectory) const {
  if (name.empty()) return std::nullopt;
  std::string file = name;
  if (!type.empty()) file += (type.front() == '.' ? "" : ".") + type;
  std::string path = resourcePath_ + "/";
  if (!subdirectory.empty()) path += subdirectory + "/";
  path += file;
  bool isDir = false;
  if (!FileManager::fileExists(path, &isDir) || isDir) return std::nullopt;
  return path;
}

Value::Dictionary Bundle::infoDictionary() const {
  bool missing = false;
  Value::Dictionary info;
  {
    std::lock_guard lock(mutex_);
    if (!info_) {
      auto root = readPlist(resourcePath_ + "/Info.plist");
      missing = !root || !root->isDictionary();
      info_ = root ? root->asDictionary() : Value::Dictionary{};
    }
    info = *info_;
    if (override_)
      for (const auto& [key, value] : *override_) {
        if (value.isNull())
          info.erase(key);
        else
          info[key] = value;
      }
  }
  if (missing) log(LogLevel::Error, "no Info.plist in %s", resourcePath_.c_str());
  return info;
}

std::optional<Value> Bundle::objectForInfoKey(const std::string& key) const {
  auto info = infoDictionary();
  auto it = info.find(key);
  if (it == info.end()) return std::nullopt;
  return it->second;
}

std::string Bundle::infoString(const std::string& key) const {
  auto value = objectForInfoKey(key);
  return value ? value->asString() : std::string();
}

std::string Bundle::shortVersion() const {
  return infoString(kBundleShortVersionKey);
}
std::string Bundle::buildNumber() const {
  return infoString(kBundleVersionKey);
}
std::string Bundle::bundleIdentifier() const {
  return infoString(kBundleIdentifierKey);
}

void Bundle::setInfoOverride(std::optional<Value::Dictionary> overrides) {
  static const bool hooked =
      kit::registerResetHook("kit::Bundle.infoOverride", kit::ResetStage::Settings,
                             [] { main().setInfoOverride(std::nullopt); });
  (void)hooked;
  std::lock_guard lock(mutex_);
  override_ = std::move(overrides);
}

}  // namespace kit
