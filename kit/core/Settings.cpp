#include "kit/core/Settings.h"

#include <cstdlib>

#include "kit/core/Bundle.h"
#include "kit/core/FileManager.h"
#include "kit/core/Json.h"
#include "kit/core/Log.h"
#include "kit/core/ResetHooks.h"
#include "kit/core/Text.h"

namespace kit {

Settings& Settings::shared() {
  static const bool hooked =
      kit::registerResetHook("kit::Settings", kit::ResetStage::Settings, [] { shared().reload(); });
  (void)hooked;
  static Settings settings;
  return settings;
}

Settings::Settings() { reload(); }

std::string Settings::environmentName(const std::string& key) {
  std::string name = "VRV_";
  for (char c : key) {
    char u = (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c;
    name += ((u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9')) ? u : '_';
  }
  return name;
}

void Settings::reload() {
  std::map<std::string, std::string> values;
  std::string path;
  if (const char* env = std::getenv("VRV_SETTINGS_FILE"); env && *env) path = env;
  else path = Bundle::main().resourcePath() + "/settings.json";
  if (auto text = FileManager::readText(path)) {
    auto parsed = parseJson(*text);
    if (parsed && parsed->is_object()) {
      for (auto& [key, v] : parsed->items()) {
        if (v.is_string()) values[key] = v.get<std::string>();
        else if (v.is_number() || v.is_boolean()) values[key] = dumpJson(v);
      }
    } else {
      log(LogLevel::Error, "settings: %s is not a JSON object", path.c_str());
    }
  }
  std::lock_guard lock(mutex_);
  file_ = std::move(values);
  overrides_.clear();
}

std::optional<std::string> Settings::value(const std::string& key) const {
  std::lock_guard lock(mutex_);
  if (auto it = overrides_.find(key); it != overrides_.end()) return it->second;
  if (const char* env = std::getenv(environmentName(key).c_str())) return std::string(env);
  if (auto it = file_.find(key); it != file_.end()) return it->second;
  return std::nullopt;
}

std::string Settings::string(const std::string& key, const std::string& fallback) const {
  return value(key).value_or(fallback);
}

int64_t Settings::integer(const std::string& key, int64_t fallback) const {
  auto v = value(key);
  return v ? integerValue(*v) : fallback;
}

void Settings::set(const std::string& key, std::optional<std::string> value) {
  std::lock_guard lock(mutex_);
  if (value) overrides_[key] = *value;
  else overrides_.erase(key);
}

}  // namespace kit
