#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "kit/core/Value.h"

namespace kit {

class Coder;

// A record that can be archived. It writes its fields into a Coder; it is rebuilt by a
// static factory of its own class that reads them back, e.g.
//   static std::shared_ptr<Record> initWithCoder(const kit::Coder& coder);
struct Codable {
  virtual ~Codable() = default;
  virtual void encode(Coder& coder) const = 0;
};

// A keyed container of one archived object: its class name and its fields.
//
// An absent field (std::nullopt) is stored as an absent key, so it reads back as absent; the
// number readers give their default for an absent key or a field of another kind.
class Coder {
 public:
  Coder() = default;
  explicit Coder(std::string className) : className_(std::move(className)) {}

  const std::string& className() const { return className_; }

  void encodeString(const std::string& key, const std::optional<std::string>& value);
  void encodeInt(const std::string& key, int64_t value);
  void encodeBool(const std::string& key, bool value);
  void encodeDouble(const std::string& key, double value);
  void encodeDate(const std::string& key, const std::optional<double>& secondsSince1970);
  void encodeData(const std::string& key, const std::optional<Value::Bytes>& bytes);
  // A plain value (null removes the key). A value passed as a temporary is moved in.
  void encodeValue(const std::string& key, const Value& value);
  void encodeValue(const std::string& key, Value&& value);
  // A nested record; a null pointer removes the key.
  void encodeObject(const std::string& key, const Codable* object, const std::string& className);
  void encodeObject(const std::string& key, const Codable& object, const std::string& className) {
    encodeObject(key, &object, className);
  }
  // A list of records of one class. `items` holds records, pointers or smart pointers; null
  // ones are left out.
  template <class Items>
  void encodeObjects(const std::string& key, const Items& items, const std::string& className) {
    std::vector<const Codable*> list;
    for (const auto& item : items) list.push_back(pointerOf(item));
    encodeObjectList(key, list, className);
  }

  bool containsValueForKey(const std::string& key) const;
  std::optional<std::string> decodeString(const std::string& key) const;
  int64_t decodeInt(const std::string& key, int64_t fallback = 0) const;
  bool decodeBool(const std::string& key, bool fallback = false) const;
  double decodeDouble(const std::string& key, double fallback = 0) const;
  std::optional<double> decodeDate(const std::string& key) const;
  std::optional<Value::Bytes> decodeData(const std::string& key) const;
  std::optional<Value> decodeValue(const std::string& key) const;
  // The coder of a nested record (null when absent or not an archived object).
  std::optional<Coder> decodeObject(const std::string& key) const&;
  // From a coder about to go: the record's fields are moved out, not copied.
  std::optional<Coder> decodeObject(const std::string& key) &&;
  std::vector<Coder> decodeObjects(const std::string& key) const&;
  // From a coder about to go: the records' fields are moved out, not copied.
  std::vector<Coder> decodeObjects(const std::string& key) &&;

  // The archived form: {"$class": className, fields...}. A coder about to go moves its
  // fields into it instead of copying them (a long list's archive copied once per level).
  Value toValue() const&;
  Value toValue() &&;
  // Null unless `v` is a dictionary with a string "$class" that is not the null marker.
  static std::optional<Coder> fromValue(const Value& v);
  // The same, taking the fields out of `v` (a whole archive read from a file is not copied);
  // `v` stays as it was when the result is null.
  static std::optional<Coder> fromValue(Value&& v);

  const Value::Dictionary& fields() const { return fields_; }

 private:
  void logTooDeep(const std::string& key) const;
  template <class P>
  static const Codable* pointerOf(const P& p) {
    if constexpr (std::is_pointer_v<P>)
      return p;
    else if constexpr (requires { p.get(); })
      return p.get();
    else
      return &p;
  }
  void encodeObjectList(const std::string& key, const std::vector<const Codable*>& items,
                        const std::string& className);
  std::string className_;
  Value::Dictionary fields_;
};

inline constexpr const char* kArchiveClassKey = "$class";
// The class name of an archived null root: {"$class": "$null"}. It unarchives to nullopt, so
// that archiving a null object and reading it back gives null again.
inline constexpr const char* kArchiveNullClass = "$null";

// Writes the record as a binary property list (atomically; the folder must exist), readable by
// the user alone (0600).
bool archiveRootObject(const Codable& object, const std::string& className,
                       const std::string& path);
// A null `object` writes the null archive.
bool archiveRootObject(const Codable* object, const std::string& className,
                       const std::string& path);
// Null for a missing or corrupt file, a root that is not an archive, or an archived null.
std::optional<Coder> unarchiveFile(const std::string& path);
// For a store that keeps its state in one archive file (an account, a table of downloads): the
// archived record of `className` at `path`; null when no file is there or it holds the nil
// archive. A file that is there but holds no such record (it cannot be read, is not a property
// list, or its root is not an archive of that class) is kept aside with a warning naming
// `what` (FileManager::keepDamagedFile) and gives null too, so that the store's next save
// does not replace the only copy of what it held.
std::optional<Coder> unarchiveStoreFile(const std::string& path, const std::string& className,
                                        std::string_view what);

// Plain values: {"$class": "$value", "root": value}; a null value writes the null archive.
bool archiveValue(const Value& value, const std::string& path);
std::optional<Value> unarchiveValue(const std::string& path);

}  // namespace kit
