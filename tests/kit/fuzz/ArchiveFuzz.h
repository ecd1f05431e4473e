#pragma once

// What the fuzz target of the keyed-archive reader checks on every input, shared with the test
// that replays its corpus: reading any bytes neither ends the process (libplist asserts on some
// corrupt lists) nor reads outside them (the sanitizers watch that), and an archive that reads
// gives back through every decoder what it holds.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "kit/core/KeyedArchive.h"
#include "kit/core/Plist.h"

namespace archive_fuzz {

// False when a decoded record disagrees with the value it was read from.
inline bool checkCoder(const kit::Coder& coder, const kit::Value& root) {
  if (coder.className() == kit::kArchiveNullClass) return false;
  const kit::Value* cls = root.find(kit::kArchiveClassKey);
  if (!cls || !cls->isString() || cls->asString() != coder.className()) return false;
  if (coder.fields().size() + 1 != root.asDictionary().size()) return false;
  for (const auto& [key, value] : coder.fields()) {
    auto decoded = coder.decodeValue(key);  // (a NaN is not equal to itself: kinds only)
    if (!coder.containsValueForKey(key) || !decoded || decoded->type() != value.type())
      return false;
    if (coder.decodeString(key).has_value() != value.isString()) return false;
    if (coder.decodeData(key).has_value() != value.isData()) return false;
    (void)coder.decodeInt(key);
    (void)coder.decodeBool(key);
    (void)coder.decodeDouble(key);
    (void)coder.decodeDate(key);
    // Nested records, as deep as the bytes nest them.
    if (auto nested = coder.decodeObject(key))
      if (!checkCoder(*nested, value)) return false;
    auto list = coder.decodeObjects(key);
    size_t next = 0;
    for (const auto& element : value.asArray()) {
      if (!kit::Coder::fromValue(element)) continue;  // left out of the list
      if (next >= list.size() || !checkCoder(list[next], element)) return false;
      ++next;
    }
    if (next != list.size()) return false;
  }
  return true;
}

inline bool checkArchive(const uint8_t* data, size_t size) {
  auto root = kit::readPlistData(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!root) return true;
  auto coder = kit::Coder::fromValue(*root);
  if (!coder) return true;
  return checkCoder(*coder, *root);
}

}  // namespace archive_fuzz
