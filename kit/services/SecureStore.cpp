#include "kit/services/SecureStore.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <vector>

#include <nlohmann/json.hpp>

#include "kit/core/FileManager.h"
#include "kit/core/Json.h"
#include "kit/core/Log.h"
#include "kit/core/ResetHooks.h"

namespace kit {
namespace {

using nlohmann::json;

constexpr unsigned kFolderMode = 0700;
constexpr unsigned kFileMode = 0600;

std::mutex gMutex;
std::string gPathOverride;

std::string resolvedPathLocked() {
  if (!gPathOverride.empty()) return gPathOverride;
  if (const char* env = std::getenv("VRV_KEYCHAIN"); env && *env) return env;
  std::string config;
  if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg) {
    config = xdg;
  } else {
    const char* home = std::getenv("HOME");
    config = std::string(home && *home ? home : ".") + "/.config";
  }
  return config + "/vrvideo/keychain.json";
}

std::string parentOf(const std::string& path) {
  size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// Makes the missing folders of `folder`, each private to the user; folders that exist are
// left as they are.
bool makePrivateFolder(const std::string& folder) {
  std::vector<std::string> missing;
  std::string current = folder;
  while (!current.empty() && current != "/" && current != "." &&
         !FileManager::fileExists(current)) {
    missing.push_back(current);
    current = parentOf(current);
  }
  for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
    if (::mkdir(it->c_str(), kFolderMode) != 0 && errno != EEXIST) return false;
    FileManager::setPermissions(*it, kFolderMode);
  }
  return FileManager::isDirectory(folder);
}

bool saveLocked(const std::string& path, const json& items);

// Whether a file that could not be read may read well on the next try: the process or the
// system is short of something, and the file itself says nothing about it.
// The longest store file read: a few secrets take a few hundred bytes. A longer file (put there
// by another process) is not read; it is kept aside as a damaged store.
constexpr size_t kMaxStoreBytes = 1024 * 1024;

bool readFailsForNow(int64_t code) {
  return code == EMFILE || code == ENFILE || code == ENOMEM || code == EINTR || code == EAGAIN;
}

// The stored items as {service: {account: value}}: null when the store cannot be read now (a
// write must then not replace the file). A file that is there but is not such a store (it
// cannot be read, is not JSON, holds other kinds of values, a folder stands in its place) is
// kept beside it with a warning (FileManager::keepDamagedFile), and the items that could still
// be read are written as the new store; its contents are never logged.
std::optional<json> loadLocked(const std::string& path) {
  Error error;
  std::optional<std::string> text = FileManager::readBoundedText(path, kMaxStoreBytes, &error);
  if (!text && (error.code == ENOENT || error.code == ENOTDIR)) return json::object();
  if (!text && readFailsForNow(error.code)) {
    log(LogLevel::Error, "secure store: %s cannot be read now (code %lld)", path.c_str(),
        static_cast<long long>(error.code));
    return std::nullopt;
  }
  std::optional<json> parsed = text ? parseJson(*text) : std::nullopt;
  json items = json::object();
  bool sound = parsed && parsed->is_object();
  if (sound) {
    for (auto& [service, entries] : parsed->items()) {
      if (!entries.is_object()) {
        sound = false;
        continue;
      }
      json kept = json::object();
      for (auto& [account, value] : entries.items()) {
        if (value.is_string())
          kept[account] = std::move(value);
        else
          sound = false;
      }
      if (!kept.empty()) items[service] = std::move(kept);
    }
  }
  if (sound) return items;
  if (!FileManager::keepDamagedFile(path, "secure store")) return std::nullopt;
  if (!items.empty()) saveLocked(path, items);  // logged when it fails; a write tries again
  return items;
}

bool saveLocked(const std::string& path, const json& items) {
  if (!makePrivateFolder(parentOf(path))) {
    log(LogLevel::Error, "secure store: cannot make the folder of %s", path.c_str());
    return false;
  }
  std::string text;
  try {
    text = items.dump(2);
  } catch (const json::exception&) {
    return false;  // text that is not UTF-8
  }
  Error error;
  if (!FileManager::writeFileAtomically(path, text, kFileMode, &error)) {
    log(LogLevel::Error, "secure store: cannot write %s (code %lld)", path.c_str(),
        static_cast<long long>(error.code));
    return false;
  }
  return true;
}

const json* findItem(const json& items, const std::string& service, const std::string& account) {
  auto s = items.find(service);
  if (s == items.end() || !s->is_object()) return nullptr;
  auto a = s->find(account);
  if (a == s->end() || !a->is_string()) return nullptr;
  return &*a;
}

}  // namespace

std::optional<std::string> SecureStore::read(const std::string& service,
                                             const std::string& account) {
  std::lock_guard lock(gMutex);
  std::optional<json> items = loadLocked(resolvedPathLocked());
  if (!items) return std::nullopt;
  const json* item = findItem(*items, service, account);
  if (!item) return std::nullopt;
  return item->get<std::string>();
}

bool SecureStore::write(const std::string& service, const std::string& account,
                        const std::string& value) {
  std::lock_guard lock(gMutex);
  std::string path = resolvedPathLocked();
  std::optional<json> items = loadLocked(path);
  if (!items) return false;
  if (const json* item = findItem(*items, service, account); item && *item == value) return true;
  json& entries = (*items)[service];
  if (!entries.is_object()) entries = json::object();
  entries[account] = value;
  return saveLocked(path, *items);
}

bool SecureStore::remove(const std::string& service, const std::string& account) {
  std::lock_guard lock(gMutex);
  std::string path = resolvedPathLocked();
  std::optional<json> items = loadLocked(path);
  if (!items || !findItem(*items, service, account)) return false;
  json& entries = (*items)[service];
  entries.erase(account);
  if (entries.empty()) items->erase(service);
  return saveLocked(path, *items);
}

void SecureStore::setPath(const std::string& path) {
  static const bool hooked = kit::registerResetHook("kit::SecureStore.path",
                                                    kit::ResetStage::Settings, [] { setPath(""); });
  (void)hooked;
  std::lock_guard lock(gMutex);
  gPathOverride = path;
}

std::string SecureStore::path() {
  std::lock_guard lock(gMutex);
  return resolvedPathLocked();
}

}  // namespace kit
