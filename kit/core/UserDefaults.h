#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "kit/core/Value.h"

namespace kit {

// Persistent settings, one property list per domain in AppFolders::preferences():
// `standard()` uses the bundle identifier as its domain, `suite(name)` a domain of its own.
//
// Reads look in the stored values, then in the registered defaults (memory only). Every
// change is written to disk soon after on a worker thread (atomically, coalesced);
// `synchronize()` writes at once. Whatever is still pending when the process ends is written
// by the end of the workers (kit::endWorkersForExit) before it may give up on a task, and by
// an exit handler; a change made once the workers end is written at once by its caller. Instances live for the whole process and follow the home folder:
// after AppFolders::setHome they read the new home's files. Thread-safe.
class UserDefaults {
 public:
  static UserDefaults& standard();
  static UserDefaults& suite(const std::string& name);
  // Tests: writes what is pending, then forgets every instance's values and registered
  // defaults, so the next read loads from disk again.
  static void resetAll();

  const std::string& domain() const { return domain_; }
  std::string filePath() const;

  void registerDefaults(const std::map<std::string, Value>& defaults);
  // A registered default worked out when it is first read (on the reading thread, never under a
  // lock), for a value that is costly to find and may never be needed. A reader never waits for
  // another thread's provider: readers that come while it is worked out elsewhere work it out
  // too, and the first answer is kept, so `provider` gives the same answer on any thread and
  // does not read its own key. A stored value of the key is read without asking `provider`;
  // registerDefaults of the key replaces it.
  void registerDefault(const std::string& key, std::function<Value()> provider);

  std::optional<Value> objectForKey(const std::string& key) const;
  // Strings, and numbers as their text ("42", "0.5", a bool as "1"/"0").
  std::optional<std::string> stringForKey(const std::string& key) const;
  // Numbers, and texts read as numbers ("42" is 42, "abc" 0); 0 when absent.
  int64_t integerForKey(const std::string& key) const;
  // Bools, numbers (nonzero), texts "YES"/"true"/"1"; false when absent.
  bool boolForKey(const std::string& key) const;
  double doubleForKey(const std::string& key) const;
  std::optional<Value::Array> arrayForKey(const std::string& key) const;
  std::optional<Value::Dictionary> dictionaryForKey(const std::string& key) const;

  // A null value removes the key.
  void setObject(const std::string& key, const Value& value);
  void setInteger(const std::string& key, int64_t value) { setObject(key, Value(value)); }
  void setBool(const std::string& key, bool value) { setObject(key, Value(value)); }
  void setDouble(const std::string& key, double value) { setObject(key, Value(value)); }
  void setString(const std::string& key, const std::string& value) { setObject(key, Value(value)); }
  void removeObject(const std::string& key) { setObject(key, Value()); }

  // Writes pending changes now; false when the file could not be written.
  bool synchronize();
  // Stored values over registered defaults.
  std::map<std::string, Value> dictionaryRepresentation() const;

  ~UserDefaults();
  UserDefaults(const UserDefaults&) = delete;
  UserDefaults& operator=(const UserDefaults&) = delete;

 private:
  explicit UserDefaults(std::string domain);
  struct State;
  void reloadIfNeeded() const;
  void scheduleWrite();
  void forget();
  friend struct UserDefaultsRegistry;
  std::string domain_;
  std::unique_ptr<State> state_;
};

}  // namespace kit
