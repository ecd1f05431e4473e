#include "kit/core/UserDefaults.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <vector>

#include "kit/core/AppFolders.h"
#include "kit/core/Bundle.h"
#include "kit/core/Dispatch.h"
#include "kit/core/FileManager.h"
#include "kit/core/Log.h"
#include "kit/core/Plist.h"
#include "kit/core/Text.h"

namespace kit {

struct UserDefaults::State {
  // Lock order: writeMutex, then mutex. `writeMutex` keeps writes (and reloads) in order, so
  // an older snapshot never lands after a newer one.
  std::mutex writeMutex;
  std::mutex mutex;
  std::map<std::string, Value> values;
  std::map<std::string, Value> registered;
  // Registered defaults not worked out yet (registerDefault).
  struct Deferred {
    std::function<Value()> provider;
  };
  std::map<std::string, std::shared_ptr<Deferred>> deferred;

  // Works out the deferred default of `key` (every one that no stored value hides, when null)
  // into `registered`. No reader waits for another's provider: each reader that finds a
  // default still to be worked out runs its provider itself, outside the lock, and the first
  // answer stored is kept. (A reader waiting in a once for a provider that waits in turn for a
  // thread that reads the same key would wait for ever.)
  void resolveDeferred(const std::string* key) {
    std::vector<std::pair<std::string, std::shared_ptr<Deferred>>> due;
    {
      std::lock_guard lock(mutex);
      if (key) {
        if (auto it = deferred.find(*key); it != deferred.end()) due.emplace_back(*it);
      } else {
        // A stored value hides the default: it need not be worked out.
        for (const auto& entry : deferred)
          if (!values.count(entry.first)) due.push_back(entry);
      }
    }
    for (auto& [name, d] : due) {
      Value value = d->provider ? d->provider() : Value();
      std::lock_guard lock(mutex);
      auto it = deferred.find(name);
      if (it == deferred.end() || it->second != d) continue;  // replaced, or worked out meanwhile
      if (!value.isNull()) registered[name] = std::move(value);
      deferred.erase(it);
    }
  }
  std::string path;
  bool loaded = false;
  bool dirty = false;
  bool writeScheduled = false;
  std::atomic<uint64_t> generation{0};  // AppFolders generation of `path`

  // Writes the current values when they changed since the last write.
  bool flush() {
    std::string target;
    {
      std::lock_guard writeLock(writeMutex);
      std::map<std::string, Value> snapshot;
      {
        std::lock_guard lock(mutex);
        writeScheduled = false;
        if (!dirty) return true;
        snapshot = values;
        target = path;
        dirty = false;
      }
      // The folder is made again when it has gone or something else took its place (that is
      // set aside), as the preferences folder is made (for the user alone).
      if (const size_t slash = target.rfind('/'); slash != std::string::npos && slash > 0)
        FileManager::createDirectoryWithMode(target.substr(0, slash), 0700);
      if (writePlist(Value(std::move(snapshot)), target, PlistFormat::Binary)) return true;
      std::lock_guard lock(mutex);
      dirty = true;
    }
    log(LogLevel::Error, "could not write user defaults %s", target.c_str());
    return false;
  }
};

// Instances are never destroyed: holders keep references for the life of the process, and a
// write may still be queued on a worker at exit.
struct UserDefaultsRegistry {
  std::mutex mutex;
  std::map<std::string, UserDefaults*> suites;
  UserDefaults* standard = nullptr;

  static UserDefaultsRegistry& shared() {
    static UserDefaultsRegistry* registry = [] {
      auto* r = new UserDefaultsRegistry();
      // The writes waiting for a worker are done before the end of the workers may give up
      // on a task (and end the process without the exit handlers), and what changes later is
      // written by the exit handler.
      addAtWorkersEnd({.stop = {}, .keep = [r] { r->flushAll(); }, .join = {}});
      std::atexit([] { UserDefaultsRegistry::shared().flushAll(); });
      return r;
    }();
    return *registry;
  }

  std::vector<UserDefaults*> all() {
    std::lock_guard lock(mutex);
    std::vector<UserDefaults*> out;
    if (standard) out.push_back(standard);
    for (auto& [name, d] : suites) out.push_back(d);
    return out;
  }

  void flushAll() {
    for (auto* d : all()) d->state_->flush();
  }
};

UserDefaults::UserDefaults(std::string domain)
    : domain_(std::move(domain)), state_(std::make_unique<State>()) {}
UserDefaults::~UserDefaults() = default;

UserDefaults& UserDefaults::standard() {
  auto& registry = UserDefaultsRegistry::shared();
  std::lock_guard lock(registry.mutex);
  if (!registry.standard) {
    std::string domain = Bundle::main().bundleIdentifier();
    if (domain.empty()) domain = "vrvideo";
    registry.standard = new UserDefaults(domain);
  }
  return *registry.standard;
}

UserDefaults& UserDefaults::suite(const std::string& name) {
  auto& registry = UserDefaultsRegistry::shared();
  std::lock_guard lock(registry.mutex);
  auto& slot = registry.suites[name];
  if (!slot) slot = new UserDefaults(name);
  return *slot;
}

void UserDefaults::resetAll() {
  for (auto* d : UserDefaultsRegistry::shared().all()) d->forget();
}

void UserDefaults::forget() {
  state_->flush();
  std::lock_guard writeLock(state_->writeMutex);
  std::lock_guard lock(state_->mutex);
  state_->values.clear();
  state_->registered.clear();
  state_->deferred.clear();
  state_->loaded = false;
  state_->dirty = false;
}

namespace {

// The stored dictionary; null when there is no file. A file that is there but is not a
// dictionary property list (unreadable, cut short, another root) is kept beside it with a
// warning, and the defaults start empty: the next write would otherwise replace it.
std::optional<Value> readStored(const std::string& path) {
  Error error;
  std::optional<FileManager::Bytes> bytes =
      FileManager::readBoundedFile(path, kMaxPlistFileBytes, &error);
  if (!bytes && (error.code == ENOENT || error.code == ENOTDIR)) return std::nullopt;
  std::optional<Value> stored = bytes ? readPlistData(*bytes) : std::nullopt;
  if (stored && stored->isDictionary()) return stored;
  FileManager::keepDamagedFile(path, "user defaults");
  return std::nullopt;
}

}  // namespace

void UserDefaults::reloadIfNeeded() const {
  auto& s = *state_;
  uint64_t generation = AppFolders::generation();
  {
    std::lock_guard lock(s.mutex);
    if (s.loaded && s.generation.load() == generation) return;
  }
  s.flush();  // what is pending belongs to the old home
  std::lock_guard writeLock(s.writeMutex);
  std::string path = AppFolders::preferences() + "/" + domain_ + ".plist";
  std::optional<Value> stored = readStored(path);
  std::lock_guard lock(s.mutex);
  if (s.loaded && s.generation.load() == generation) return;  // another thread was first
  s.path = path;
  s.values = stored ? stored->asDictionary() : std::map<std::string, Value>{};
  s.loaded = true;
  s.dirty = false;
  s.generation.store(generation);
}

std::string UserDefaults::filePath() const {
  reloadIfNeeded();
  std::lock_guard lock(state_->mutex);
  return state_->path;
}

void UserDefaults::registerDefaults(const std::map<std::string, Value>& defaults) {
  reloadIfNeeded();
  std::lock_guard lock(state_->mutex);
  for (const auto& [key, value] : defaults) {
    state_->deferred.erase(key);
    if (value.isNull())
      state_->registered.erase(key);
    else
      state_->registered[key] = value;
  }
}

void UserDefaults::registerDefault(const std::string& key, std::function<Value()> provider) {
  reloadIfNeeded();
  std::lock_guard lock(state_->mutex);
  state_->registered.erase(key);
  auto deferred = std::make_shared<State::Deferred>();
  deferred->provider = std::move(provider);
  state_->deferred[key] = std::move(deferred);
}

std::optional<Value> UserDefaults::objectForKey(const std::string& key) const {
  reloadIfNeeded();
  {
    std::lock_guard lock(state_->mutex);
    auto it = state_->values.find(key);
    if (it != state_->values.end()) return it->second;
  }
  state_->resolveDeferred(&key);
  std::lock_guard lock(state_->mutex);
  auto it = state_->values.find(key);
  if (it != state_->values.end()) return it->second;
  it = state_->registered.find(key);
  if (it != state_->registered.end()) return it->second;
  return std::nullopt;
}

std::optional<std::string> UserDefaults::stringForKey(const std::string& key) const {
  auto v = objectForKey(key);
  if (!v) return std::nullopt;
  switch (v->type()) {
    case Value::Type::String:
      return v->asString();
    case Value::Type::Integer:
      return std::to_string(v->asInt());
    case Value::Type::Real:
      return numberString(v->asDouble());
    case Value::Type::Bool:
      return std::string(v->asBool() ? "1" : "0");
    default:
      return std::nullopt;
  }
}

int64_t UserDefaults::integerForKey(const std::string& key) const {
  auto v = objectForKey(key);
  if (!v) return 0;
  if (v->isString()) return integerValue(v->asString());
  return v->asInt(0);
}

bool UserDefaults::boolForKey(const std::string& key) const {
  auto v = objectForKey(key);
  if (!v) return false;
  if (v->isString()) return boolValue(v->asString());
  return v->asBool(false);
}

double UserDefaults::doubleForKey(const std::string& key) const {
  auto v = objectForKey(key);
  if (!v) return 0;
  if (v->isString()) return doubleValue(v->asString());
  return v->asDouble(0);
}

std::optional<Value::Array> UserDefaults::arrayForKey(const std::string& key) const {
  auto v = objectForKey(key);
  if (!v || !v->isArray()) return std::nullopt;
  return v->asArray();
}

std::optional<Value::Dictionary> UserDefaults::dictionaryForKey(const std::string& key) const {
  auto v = objectForKey(key);
  if (!v || !v->isDictionary()) return std::nullopt;
  return v->asDictionary();
}

void UserDefaults::setObject(const std::string& key, const Value& value) {
  reloadIfNeeded();
  {
    std::lock_guard lock(state_->mutex);
    if (value.isNull()) {
      if (state_->values.erase(key) == 0) return;
    } else {
      auto it = state_->values.find(key);
      if (it != state_->values.end() && it->second == value) return;
      state_->values[key] = value;
    }
    state_->dirty = true;
  }
  scheduleWrite();
}

void UserDefaults::scheduleWrite() {
  {
    std::lock_guard lock(state_->mutex);
    if (state_->writeScheduled) return;
    state_->writeScheduled = true;
  }
  State* state = state_.get();  // instances are never destroyed
  // Once the workers end, no worker would write it: the caller does.
  if (workersEnding()) {
    state->flush();
    return;
  }
  dispatchGlobal([state] { state->flush(); });
}

bool UserDefaults::synchronize() {
  reloadIfNeeded();
  return state_->flush();
}

std::map<std::string, Value> UserDefaults::dictionaryRepresentation() const {
  reloadIfNeeded();
  state_->resolveDeferred(nullptr);
  std::lock_guard lock(state_->mutex);
  auto all = state_->registered;
  for (const auto& [key, value] : state_->values) all[key] = value;
  return all;
}

}  // namespace kit
