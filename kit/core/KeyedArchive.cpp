#include "kit/core/KeyedArchive.h"

#include <cerrno>

#include "kit/core/FileManager.h"
#include "kit/core/Log.h"
#include "kit/core/Nesting.h"
#include "kit/core/Plist.h"

namespace kit {

namespace {
constexpr const char* kValueClass = "$value";
constexpr const char* kValueRootKey = "root";

Value nullArchive() {
  return Value::dictionary({{kArchiveClassKey, kArchiveNullClass}});
}
}  // namespace

void Coder::encodeString(const std::string& key, const std::optional<std::string>& value) {
  encodeValue(key, value ? Value(*value) : Value());
}
void Coder::encodeInt(const std::string& key, int64_t value) {
  encodeValue(key, Value(value));
}
void Coder::encodeBool(const std::string& key, bool value) {
  encodeValue(key, Value(value));
}
void Coder::encodeDouble(const std::string& key, double value) {
  encodeValue(key, Value(value));
}
void Coder::encodeDate(const std::string& key, const std::optional<double>& secondsSince1970) {
  encodeValue(key, secondsSince1970 ? Value::date(*secondsSince1970) : Value());
}
void Coder::encodeData(const std::string& key, const std::optional<Value::Bytes>& bytes) {
  encodeValue(key, bytes ? Value::data(*bytes) : Value());
}

void Coder::encodeValue(const std::string& key, const Value& value) {
  if (!value.isNull() && !value.nestsWithin(kMaxNestingDepth)) {
    logTooDeep(key);
    fields_.erase(key);
    return;
  }
  encodeValue(key, Value(value));
}

void Coder::encodeValue(const std::string& key, Value&& value) {
  if (value.isNull()) {
    fields_.erase(key);
  } else if (!value.nestsWithin(kMaxNestingDepth)) {
    logTooDeep(key);
    fields_.erase(key);
  } else {
    fields_[key] = std::move(value);
  }
}

void Coder::logTooDeep(const std::string& key) const {
  // No archive can hold it, and copying it would recurse once per level.
  log(LogLevel::Error, "archive of %s: the value of \"%s\" nests too deep; left out",
      className_.c_str(), key.c_str());
}

void Coder::encodeObject(const std::string& key, const Codable* object,
                         const std::string& className) {
  if (!object) {
    fields_.erase(key);
    return;
  }
  Coder nested(className);
  object->encode(nested);
  fields_[key] = std::move(nested).toValue();
}

void Coder::encodeObjectList(const std::string& key, const std::vector<const Codable*>& items,
                             const std::string& className) {
  Value::Array list;
  for (const Codable* item : items) {
    if (!item) continue;
    Coder nested(className);
    item->encode(nested);
    list.push_back(std::move(nested).toValue());
  }
  fields_[key] = Value(std::move(list));
}

bool Coder::containsValueForKey(const std::string& key) const {
  return fields_.count(key) > 0;
}

std::optional<std::string> Coder::decodeString(const std::string& key) const {
  auto it = fields_.find(key);
  if (it == fields_.end() || !it->second.isString()) return std::nullopt;
  return it->second.asString();
}

int64_t Coder::decodeInt(const std::string& key, int64_t fallback) const {
  auto it = fields_.find(key);
  return it == fields_.end() ? fallback : it->second.asInt(fallback);
}

bool Coder::decodeBool(const std::string& key, bool fallback) const {
  auto it = fields_.find(key);
  return it == fields_.end() ? fallback : it->second.asBool(fallback);
}

double Coder::decodeDouble(const std::string& key, double fallback) const {
  auto it = fields_.find(key);
  return it == fields_.end() ? fallback : it->second.asDouble(fallback);
}

std::optional<double> Coder::decodeDate(const std::string& key) const {
  auto it = fields_.find(key);
  if (it == fields_.end() || !it->second.isDate()) return std::nullopt;
  return it->second.asDate();
}

std::optional<Value::Bytes> Coder::decodeData(const std::string& key) const {
  auto it = fields_.find(key);
  if (it == fields_.end() || !it->second.isData()) return std::nullopt;
  return it->second.asData();
}

std::optional<Value> Coder::decodeValue(const std::string& key) const {
  auto it = fields_.find(key);
  if (it == fields_.end()) return std::nullopt;
  return it->second;
}

std::optional<Coder> Coder::decodeObject(const std::string& key) const& {
  auto it = fields_.find(key);
  if (it == fields_.end()) return std::nullopt;
  return fromValue(it->second);
}

std::optional<Coder> Coder::decodeObject(const std::string& key) && {
  auto it = fields_.find(key);
  if (it == fields_.end()) return std::nullopt;
  return fromValue(std::move(it->second));
}

std::vector<Coder> Coder::decodeObjects(const std::string& key) const& {
  std::vector<Coder> out;
  auto it = fields_.find(key);
  if (it == fields_.end()) return out;
  for (const auto& item : it->second.asArray())
    if (auto coder = fromValue(item)) out.push_back(std::move(*coder));
  return out;
}

std::vector<Coder> Coder::decodeObjects(const std::string& key) && {
  std::vector<Coder> out;
  auto it = fields_.find(key);
  if (it == fields_.end() || !it->second.isArray()) return out;
  for (Value& item : *it->second.mutableArray())
    if (auto coder = fromValue(std::move(item))) out.push_back(std::move(*coder));
  return out;
}

Value Coder::toValue() const& {
  return Coder(*this).toValue();
}

Value Coder::toValue() && {
  Value::Dictionary d = std::move(fields_);
  fields_.clear();
  d[kArchiveClassKey] = Value(className_);
  return Value(std::move(d));
}

std::optional<Coder> Coder::fromValue(const Value& v) {
  const Value* cls = v.find(kArchiveClassKey);
  if (!cls || !cls->isString() || cls->asString() == kArchiveNullClass) return std::nullopt;
  Coder coder(cls->asString());
  coder.fields_ = v.asDictionary();
  coder.fields_.erase(kArchiveClassKey);
  return coder;
}

std::optional<Coder> Coder::fromValue(Value&& v) {
  const Value* cls = v.find(kArchiveClassKey);
  if (!cls || !cls->isString() || cls->asString() == kArchiveNullClass) return std::nullopt;
  Coder coder(cls->asString());
  coder.fields_ = std::move(*v.mutableDictionary());
  coder.fields_.erase(kArchiveClassKey);
  return coder;
}

bool archiveRootObject(const Codable& object, const std::string& className,
                       const std::string& path) {
  return archiveRootObject(&object, className, path);
}

bool archiveRootObject(const Codable* object, const std::string& className,
                       const std::string& path) {
  if (!object) return writePlist(nullArchive(), path, PlistFormat::Binary);
  Coder coder(className);
  object->encode(coder);
  return writePlist(std::move(coder).toValue(), path, PlistFormat::Binary);
}

std::optional<Coder> unarchiveFile(const std::string& path) {
  auto root = readPlist(path);
  if (!root) return std::nullopt;
  return Coder::fromValue(std::move(*root));
}

std::optional<Coder> unarchiveStoreFile(const std::string& path, const std::string& className,
                                        std::string_view what) {
  Error error;
  std::optional<FileManager::Bytes> bytes =
      FileManager::readBoundedFile(path, kMaxPlistFileBytes, &error);
  if (!bytes && (error.code == ENOENT || error.code == ENOTDIR)) return std::nullopt;
  if (bytes) {
    if (std::optional<Value> root = readPlistData(*bytes)) {
      if (std::optional<Coder> coder = Coder::fromValue(std::move(*root))) {
        if (coder->className() == className) return coder;
      } else if (const Value* cls = root->find(kArchiveClassKey);
                 cls && cls->isString() && cls->asString() == kArchiveNullClass) {
        return std::nullopt;  // an archived nil: nothing, and nothing damaged
      }
    }
  }
  FileManager::keepDamagedFile(path, what);
  return std::nullopt;
}

bool archiveValue(const Value& value, const std::string& path) {
  if (value.isNull()) return writePlist(nullArchive(), path, PlistFormat::Binary);
  // The archive's dictionary is one level more; a deeper value is not copied into it.
  if (!value.nestsWithin(kMaxNestingDepth - 1)) return false;
  return writePlist(Value::dictionary({{kArchiveClassKey, kValueClass}, {kValueRootKey, value}}),
                    path, PlistFormat::Binary);
}

std::optional<Value> unarchiveValue(const std::string& path) {
  auto coder = unarchiveFile(path);
  if (!coder || coder->className() != kValueClass) return std::nullopt;
  return coder->decodeValue(kValueRootKey);
}

}  // namespace kit
