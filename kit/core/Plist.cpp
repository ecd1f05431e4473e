#include "kit/core/Plist.h"

#include <plist/plist.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <memory>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "kit/core/FileManager.h"
#include "kit/core/Nesting.h"
#include "kit/core/TextEncoding.h"

namespace kit {

namespace {

// Property-list dates count from 2001-01-01 UTC.
constexpr double kAppleEpochOffset = 978307200.0;

struct PlistFree {
  void operator()(void* p) const { plist_free(static_cast<plist_t>(p)); }
};
using Node = std::unique_ptr<void, PlistFree>;

// Converts a date to the library's parts (whole seconds since 2001 and microseconds), the way
// both writers store it.
std::pair<int32_t, int32_t> dateParts(double secondsSince1970) {
  double t = secondsSince1970 - kAppleEpochOffset;
  if (!std::isfinite(t)) t = 0;
  t = std::clamp(t, static_cast<double>(std::numeric_limits<int32_t>::min()),
                 static_cast<double>(std::numeric_limits<int32_t>::max()));
  double whole = std::floor(t);
  auto usec = static_cast<int32_t>(std::llround((t - whole) * 1e6));
  auto sec = static_cast<int64_t>(whole);
  if (usec >= 1000000) {
    usec -= 1000000;
    ++sec;
  }
  sec = std::min<int64_t>(sec, std::numeric_limits<int32_t>::max());
  return {static_cast<int32_t>(sec), usec};
}

// The text the library stores for a string: up to its first NUL (it takes C strings).
std::string_view cString(std::string_view s) {
  return s.substr(0, std::min(s.find('\0'), s.size()));
}

bool isAscii(std::string_view s) {
  return std::all_of(s.begin(), s.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// The number of UTF-16 code units of well-formed UTF-8; nullopt for anything else.
std::optional<size_t> utf16Length(std::string_view s) {
  size_t units = 0;
  for (size_t i = 0; i < s.size();) {
    const size_t n = utf8SequenceAt(s, i);
    if (n == 0) return std::nullopt;
    units += n == 4 ? 2 : 1;
    i += n;
  }
  return units;
}

// Writes a binary property list ("bplist00") straight from the value: building the library's
// tree first costs an allocation per object and per key and a copy of every text, which a
// long list of records (an archive of ten thousand) pays for many times over. Equal short
// texts (the keys of every record) are written once. What the library's writer would store
// differently or not at all is left to it: a key holding a NUL, a text that is not well-formed
// UTF-8.
class BinaryWriter {
 public:
  enum class Outcome { Written, Unwritable, UseLibrary };

  // Looks the value over before anything is written: Written when this writer can write it.
  Outcome prepare(const Value& root) {
    if (root.isNull()) return Outcome::Unwritable;
    if (const Outcome checked = check(root, 0); checked != Outcome::Written) return checked;
    // Shared texts take the first indices (noted by check()); the other objects follow.
    count_ = strings_.size() + others_;
    refSize_ = bytesFor(count_ - 1);
    stringWritten_.assign(strings_.size(), false);
    nextIndex_ = strings_.size();
    offsets_.assign(count_, 0);
    return Outcome::Written;
  }

  // The bytes of a prepared value, whole.
  std::string bytes(const Value& root) {
    out_.reserve(count_ * 8 + 64);
    emit(root);
    return std::move(out_);
  }

  // The bytes of a prepared value, handed to `sink` a piece at a time as they are made (a long
  // list's file is not held in memory whole); false when the sink refused a piece.
  bool write(const Value& root, const FileManager::ChunkWriter& sink) {
    sink_ = &sink;
    out_.reserve(kPieceSize + kPieceSize / 4);
    emit(root);
    flush();
    return !sinkFailed_;
  }

 private:
  // How much is gathered before it goes to the sink.
  static constexpr size_t kPieceSize = 64 * 1024;

  void emit(const Value& root) {
    out_.assign("bplist00");
    const uint64_t top = add(root);
    const uint64_t table = position();
    const uint8_t offsetSize = bytesFor(table);
    for (uint64_t offset : offsets_) {
      putNumber(offset, offsetSize);
      flushWhenFull();
    }
    out_.append(6, '\0');
    out_.push_back(static_cast<char>(offsetSize));
    out_.push_back(static_cast<char>(refSize_));
    putNumber(count_, 8);
    putNumber(top, 8);
    putNumber(table, 8);
  }

  // Where the next byte goes in the whole output.
  uint64_t position() const { return flushed_ + out_.size(); }
  // Hands what is gathered to the sink (nothing without one).
  void flush() {
    if (!sink_ || out_.empty()) return;
    if (!sinkFailed_ && !(*sink_)(out_)) sinkFailed_ = true;
    flushed_ += out_.size();
    out_.clear();
  }
  void flushWhenFull() {
    if (out_.size() >= kPieceSize) flush();
  }

  // Texts up to this length are shared when equal; longer ones are written where they occur
  // (looking them up would cost more than it saves).
  static constexpr size_t kSharedTextLength = 128;

  static bool writable(std::string_view text) { return isAscii(text) || utf16Length(text); }

  // Notes the shared texts and counts the other objects, and finds what this writer leaves to
  // the library, or a level too deep for any writer.
  Outcome check(const Value& v, int depth) {
    switch (v.type()) {
      case Value::Type::String: {
        const std::string_view s = cString(v.stringView());
        if (!writable(s)) return Outcome::UseLibrary;
        noteText(s);
        return Outcome::Written;
      }
      case Value::Type::Array:
        if (depth >= kMaxNestingDepth) return Outcome::Unwritable;
        ++others_;
        for (const Value& item : v.asArray()) {
          if (item.isNull()) continue;
          if (const Outcome o = check(item, depth + 1); o != Outcome::Written) return o;
        }
        return Outcome::Written;
      case Value::Type::Dictionary:
        if (depth >= kMaxNestingDepth) return Outcome::Unwritable;
        ++others_;
        for (const auto& [key, item] : v.asDictionary()) {
          if (item.isNull()) continue;
          if (key.find('\0') != std::string::npos || !writable(key)) return Outcome::UseLibrary;
          noteText(key);
          if (const Outcome o = check(item, depth + 1); o != Outcome::Written) return o;
        }
        return Outcome::Written;
      default:
        ++others_;
        return Outcome::Written;
    }
  }
  void noteText(std::string_view s) {
    if (s.size() > kSharedTextLength)
      ++others_;
    else
      strings_.try_emplace(s, strings_.size());
  }

  static uint8_t bytesFor(uint64_t n) {
    return n <= 0xFF ? 1 : n <= 0xFFFF ? 2 : n <= 0xFFFFFFFF ? 4 : 8;
  }

  void putNumber(uint64_t n, unsigned width) {
    for (unsigned i = width; i-- > 0;) out_.push_back(static_cast<char>((n >> (8 * i)) & 0xFF));
  }
  // An object's marker with its length: in the low four bits, or 0xF and an integer after it.
  void putMarker(uint8_t kind, uint64_t length) {
    if (length < 0xF) {
      out_.push_back(static_cast<char>((kind << 4) | length));
      return;
    }
    out_.push_back(static_cast<char>((kind << 4) | 0xF));
    putInteger(length);
  }
  // Non-negative integers in 1, 2, 4 or 8 bytes; negative ones in 8 (two's complement).
  void putInteger(uint64_t n) {
    const uint8_t width = static_cast<int64_t>(n) < 0 ? 8 : bytesFor(n);
    out_.push_back(static_cast<char>(0x10 | std::countr_zero(width)));
    putNumber(n, width);
  }
  void putDouble(uint8_t marker, double d) {
    out_.push_back(static_cast<char>(marker));
    putNumber(std::bit_cast<uint64_t>(d), 8);
  }
  // Starts the object of the next free index.
  uint64_t begin() {
    flushWhenFull();
    offsets_[nextIndex_] = position();
    return nextIndex_++;
  }

  void putText(std::string_view s) {
    if (isAscii(s)) {
      putMarker(0x5, s.size());
      if (sink_ && s.size() >= kPieceSize) {
        // A long text goes to the sink as it is, not through the buffer.
        flush();
        if (!sinkFailed_ && !(*sink_)(s)) sinkFailed_ = true;
        flushed_ += s.size();
      } else {
        out_.append(s);
      }
      return;
    }
    putMarker(0x6, *utf16Length(s));  // checked before
    for (size_t i = 0; i < s.size();) {
      flushWhenFull();
      char32_t cp = 0;
      const size_t n = utf8SequenceAt(s, i, &cp);
      if (cp >= 0x10000) {
        cp -= 0x10000;
        putNumber(0xD800 + (cp >> 10), 2);
        putNumber(0xDC00 + (cp & 0x3FF), 2);
      } else {
        putNumber(cp, 2);
      }
      i += n;
    }
  }

  uint64_t addString(std::string_view text) {
    const std::string_view s = cString(text);
    if (s.size() > kSharedTextLength) {
      const uint64_t index = begin();
      putText(s);
      return index;
    }
    const uint64_t index = strings_.at(s);
    if (!stringWritten_[index]) {
      stringWritten_[index] = true;
      flushWhenFull();
      offsets_[index] = position();
      putText(s);
    }
    return index;
  }

  // Writes the object and what it holds (the items first); its index. Nulls are not passed.
  uint64_t add(const Value& v) {
    switch (v.type()) {
      case Value::Type::Null:  // left out by the callers
      case Value::Type::Bool: {
        const uint64_t index = begin();
        out_.push_back(v.asBool() ? '\x09' : '\x08');
        return index;
      }
      case Value::Type::Integer: {
        const uint64_t index = begin();
        putInteger(static_cast<uint64_t>(v.asInt()));
        return index;
      }
      case Value::Type::Real: {
        const uint64_t index = begin();
        putDouble(0x23, v.asDouble());
        return index;
      }
      case Value::Type::Date: {
        const auto [sec, usec] = dateParts(v.asDate());
        const uint64_t index = begin();
        putDouble(0x33, static_cast<double>(sec) + static_cast<double>(usec) / 1000000);
        return index;
      }
      case Value::Type::String:
        return addString(v.stringView());
      case Value::Type::Data: {
        const Value::Bytes& bytes = v.asData();
        const uint64_t index = begin();
        putMarker(0x4, bytes.size());
        out_.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        return index;
      }
      case Value::Type::Array: {
        std::vector<uint64_t> refs;
        refs.reserve(v.asArray().size());
        for (const Value& item : v.asArray())
          if (!item.isNull()) refs.push_back(add(item));
        const uint64_t index = begin();
        putMarker(0xA, refs.size());
        for (uint64_t ref : refs) {
          putNumber(ref, refSize_);
          flushWhenFull();
        }
        return index;
      }
      case Value::Type::Dictionary: {
        std::vector<uint64_t> keys, values;
        for (const auto& [key, item] : v.asDictionary()) {
          if (item.isNull()) continue;
          keys.push_back(addString(key));
          values.push_back(add(item));
        }
        const uint64_t index = begin();
        putMarker(0xD, keys.size());
        for (uint64_t ref : keys) {
          putNumber(ref, refSize_);
          flushWhenFull();
        }
        for (uint64_t ref : values) {
          putNumber(ref, refSize_);
          flushWhenFull();
        }
        return index;
      }
    }
    return 0;
  }

  std::string out_;  // what is gathered and not yet handed to the sink
  const FileManager::ChunkWriter* sink_ = nullptr;
  uint64_t flushed_ = 0;  // bytes handed to the sink
  bool sinkFailed_ = false;
  uint64_t count_ = 0;  // objects
  std::vector<uint64_t> offsets_;
  std::unordered_map<std::string_view, uint64_t> strings_;  // shared texts: their indices
  std::vector<bool> stringWritten_;
  uint64_t others_ = 0;  // objects that are no shared text
  uint64_t nextIndex_ = 0;
  uint8_t refSize_ = 1;
};

// `depth`: the arrays and dictionaries around `v`. Null for a null value, and null with
// `tooDeep` set when a level would go beyond the limit.
plist_t toNode(const Value& v, int depth, bool& tooDeep) {
  switch (v.type()) {
    case Value::Type::Null:
      return nullptr;
    case Value::Type::Bool:
      return plist_new_bool(v.asBool() ? 1 : 0);
    // The library keeps integers as 64-bit patterns and writes them back signed.
    case Value::Type::Integer:
      return plist_new_uint(static_cast<uint64_t>(v.asInt()));
    case Value::Type::Real:
      return plist_new_real(v.asDouble());
    case Value::Type::String:
      return plist_new_string(v.asString().c_str());
    case Value::Type::Data: {
      const auto& bytes = v.asData();
      return plist_new_data(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    }
    case Value::Type::Date: {
      const auto [sec, usec] = dateParts(v.asDate());
      return plist_new_date(sec, usec);
    }
    case Value::Type::Array: {
      if (depth >= kMaxNestingDepth) {
        tooDeep = true;
        return nullptr;
      }
      Node node(plist_new_array());
      for (const auto& item : v.asArray()) {
        plist_t child = toNode(item, depth + 1, tooDeep);
        if (tooDeep) return nullptr;
        if (child) plist_array_append_item(node.get(), child);
      }
      return node.release();
    }
    case Value::Type::Dictionary: {
      if (depth >= kMaxNestingDepth) {
        tooDeep = true;
        return nullptr;
      }
      Node node(plist_new_dict());
      for (const auto& [key, item] : v.asDictionary()) {
        plist_t child = toNode(item, depth + 1, tooDeep);
        if (tooDeep) return nullptr;
        if (child) plist_dict_set_item(node.get(), key.c_str(), child);
      }
      return node.release();
    }
  }
  return nullptr;
}

// Takes the value out of `node`, which it may empty on the way: the array items it has read
// are removed (the caller frees the tree afterwards anyway).
Value fromNode(plist_t node) {
  if (!node) return {};
  switch (plist_get_node_type(node)) {
    case PLIST_BOOLEAN: {
      uint8_t b = 0;
      plist_get_bool_val(node, &b);
      return Value(b != 0);
    }
    case PLIST_UINT: {
      uint64_t u = 0;
      plist_get_uint_val(node, &u);
      return Value(static_cast<int64_t>(u));
    }
    case PLIST_UID: {
      uint64_t u = 0;
      plist_get_uid_val(node, &u);
      return Value(static_cast<int64_t>(u));
    }
    case PLIST_REAL: {
      double d = 0;
      plist_get_real_val(node, &d);
      return Value(d);
    }
    case PLIST_STRING: {
      uint64_t length = 0;
      const char* s = plist_get_string_ptr(node, &length);
      return Value(std::string(s ? s : "", s ? length : 0));
    }
    case PLIST_DATA: {
      uint64_t length = 0;
      const char* p = plist_get_data_ptr(node, &length);
      return Value::data(std::string_view(p ? p : "", p ? length : 0));
    }
    case PLIST_DATE: {
      int32_t sec = 0, usec = 0;
      plist_get_date_val(node, &sec, &usec);
      // The library splits the time toward zero and gives the fraction without its sign.
      double t = sec < 0 ? sec - std::abs(usec) / 1e6 : sec + std::abs(usec) / 1e6;
      return Value::date(kAppleEpochOffset + t);
    }
    case PLIST_ARRAY: {
      Value::Array items;
      uint32_t n = plist_array_get_size(node);
      items.reserve(n);
      // The library finds item i by walking i items of the list it parsed: reading item 0 and
      // removing it, n times, is linear where reading items 0 to n-1 is quadratic (seconds for
      // a list of ten thousand).
      for (uint32_t i = 0; i < n; ++i) {
        items.push_back(fromNode(plist_array_get_item(node, 0)));
        plist_array_remove_item(node, 0);
      }
      return Value(std::move(items));
    }
    case PLIST_DICT: {
      Value::Dictionary members;
      plist_dict_iter it = nullptr;
      plist_dict_new_iter(node, &it);
      if (!it) return Value(std::move(members));
      for (;;) {
        char* key = nullptr;
        plist_t item = nullptr;
        plist_dict_next_item(node, it, &key, &item);
        if (!item) {
          std::free(key);
          break;
        }
        if (key) members[key] = fromNode(item);
        std::free(key);
      }
      std::free(it);
      return Value(std::move(members));
    }
    default:
      return {};
  }
}

// The parts of a binary property list that the checks below read before the library parses
// it: the trailer's numbers and where each object lies.
struct BinaryList {
  static constexpr size_t kHeaderSize = 8, kTrailerSize = 32;
  const uint8_t* p = nullptr;
  size_t size = 0;
  uint64_t offsetSize = 0, refSize = 0, count = 0, top = 0, table = 0;

  // False when the trailer is unusable (the library rejects those lists too).
  bool open(std::string_view bytes) {
    if (bytes.size() < kHeaderSize + kTrailerSize) return false;
    p = reinterpret_cast<const uint8_t*>(bytes.data());
    size = bytes.size();
    const size_t trailer = size - kTrailerSize;
    offsetSize = p[trailer + 6];
    refSize = p[trailer + 7];
    count = *number(trailer + 8, 8);
    top = *number(trailer + 16, 8);
    table = *number(trailer + 24, 8);
    return offsetSize != 0 && refSize != 0 && count != 0 && table >= kHeaderSize &&
           table < trailer && count <= (trailer - table) / offsetSize;
  }
  // A big-endian unsigned number of `width` bytes at `at` (the library keeps the last eight of
  // a wider one); nullopt when it does not lie inside the bytes.
  std::optional<uint64_t> number(uint64_t at, uint64_t width) const {
    if (width == 0 || at > size || width > size - at) return std::nullopt;
    uint64_t v = 0;
    for (uint64_t i = width > 8 ? width - 8 : 0; i < width; ++i) v = (v << 8) | p[at + i];
    return v;
  }
  std::optional<uint64_t> objectAt(uint64_t index) const {
    if (index >= count) return std::nullopt;
    auto offset = number(table + index * offsetSize, offsetSize);
    if (!offset || *offset >= size) return std::nullopt;
    return offset;
  }
  // The item count of the object at `at` and where its contents start: the marker's low
  // nibble, or 0xF and an integer object after it.
  std::optional<std::pair<uint64_t, uint64_t>> lengthOf(uint64_t at) const {
    uint64_t n = p[at] & 0x0F;
    if (n != 0x0F) return std::pair{n, at + 1};
    if (at + 1 >= size || (p[at + 1] >> 4) != 0x1) return std::nullopt;
    uint64_t width = uint64_t{1} << (p[at + 1] & 0x0F);
    auto value = number(at + 2, width);
    if (!value) return std::nullopt;
    return std::pair{*value, at + 2 + width};
  }
  // The references held by the container at `at` (arrays and sets: one per item,
  // dictionaries: keys, then values) as {count, first}; nullopt for any other object or
  // references that do not lie inside the bytes.
  std::optional<std::pair<uint64_t, uint64_t>> referencesOf(uint64_t at) const {
    const unsigned kind = p[at] >> 4;
    if (kind != 0xA && kind != 0xB && kind != 0xC && kind != 0xD) return std::nullopt;
    auto entries = lengthOf(at);
    if (!entries) return std::nullopt;
    auto [n, refs] = *entries;
    if (kind == 0xD) {
      if (n > std::numeric_limits<uint64_t>::max() / 2) return std::nullopt;
      n *= 2;
    }
    if (refs > size || n > (size - refs) / refSize) return std::nullopt;
    return std::pair{n, refs};
  }
};

// libplist 2.2.0 asserts, and so ends the process, when it hands out a dictionary key whose
// text holds a NUL; a binary list can spell one in UTF-16 ("\u4e2d\u0000"). No call of the
// library gives a key's length without that assertion, so such keys are looked for in the bytes
// before the library parses them. False when a dictionary's key is a UTF-16 string holding
// U+0000. Objects that cannot be read are skipped: the library fails on them when it reaches
// them.
bool binaryKeysAreReadable(const BinaryList& list) {
  const uint8_t* p = list.p;
  const size_t size = list.size;
  std::vector<bool> keyChecked(list.count, false);
  for (uint64_t i = 0; i < list.count; ++i) {
    auto dict = list.objectAt(i);
    if (!dict || (p[*dict] >> 4) != 0xD) continue;
    auto entries = list.lengthOf(*dict);
    if (!entries) continue;
    auto [pairs, refs] = *entries;
    if (refs > size || pairs > (size - refs) / list.refSize) continue;
    for (uint64_t k = 0; k < pairs; ++k) {
      uint64_t ref = *list.number(refs + k * list.refSize, list.refSize);
      if (ref >= list.count || keyChecked[ref]) continue;
      keyChecked[ref] = true;
      auto key = list.objectAt(ref);
      if (!key || (p[*key] >> 4) != 0x6) continue;
      auto text = list.lengthOf(*key);
      if (!text) continue;
      auto [units, at] = *text;
      if (at > size || units > (size - at) / 2) continue;
      for (uint64_t u = 0; u < units; ++u)
        if (p[at + 2 * u] == 0 && p[at + 2 * u + 1] == 0) return false;
    }
  }
  return true;
}

// Whether the containers reachable from the top object nest deeper than `limit`, or refer
// back to one that holds them (the library would follow that loop without end). The library
// parses, frees and hands out each level by recursion, so this is walked first, with a stack
// of its own. An object referred to from several places is walked once.
bool binaryNestsDeeperThan(const BinaryList& list, int limit) {
  // The depth of each container whose walk has ended; kOpen while it is being walked. Only
  // the containers reached are noted, however many objects the trailer announces.
  constexpr int kOpen = -1;
  std::unordered_map<uint64_t, int> depthOf;
  struct Frame {
    uint64_t index, next, refs, first;
    int deepest;  // of the items seen so far
  };
  std::vector<Frame> stack;
  // Opens the object at `index`: a container is pushed; anything else has no depth.
  auto open = [&](uint64_t index) -> bool {
    auto at = list.objectAt(index);
    auto refs = at ? list.referencesOf(*at) : std::nullopt;
    if (!refs) return true;
    if (stack.size() >= size_t(limit)) return false;
    depthOf[index] = kOpen;
    stack.push_back({index, 0, refs->first, refs->second, 0});
    return true;
  };
  if (list.top >= list.count) return false;  // the library rejects it
  if (!open(list.top)) return true;
  while (!stack.empty()) {
    Frame& frame = stack.back();
    if (frame.next < frame.refs) {
      const uint64_t ref = *list.number(frame.first + frame.next * list.refSize, list.refSize);
      ++frame.next;
      if (ref >= list.count) continue;
      if (auto seen = depthOf.find(ref); seen != depthOf.end()) {
        if (seen->second == kOpen) return true;
        frame.deepest = std::max(frame.deepest, seen->second);
        continue;
      }
      if (!open(ref)) return true;
      continue;
    }
    const uint64_t index = frame.index;
    const int depth = frame.deepest + 1;
    stack.pop_back();
    depthOf[index] = depth;
    if (!stack.empty()) stack.back().deepest = std::max(stack.back().deepest, depth);
  }
  return false;
}

// Whether the `<array>` and `<dict>` elements of an XML list nest deeper than `limit`.
// Comments, CDATA sections and declarations are skipped; `<array/>` opens nothing.
bool xmlNestsDeeperThan(std::string_view text, int limit) {
  int depth = 0;
  size_t i = 0;
  auto skipPast = [&](std::string_view end) {
    size_t found = text.find(end, i);
    i = found == std::string_view::npos ? text.size() : found + end.size();
  };
  while ((i = text.find('<', i)) != std::string_view::npos) {
    std::string_view rest = text.substr(i);
    if (rest.starts_with("<!--")) {
      skipPast("-->");
    } else if (rest.starts_with("<![CDATA[")) {
      skipPast("]]>");
    } else if (rest.starts_with("<?") || rest.starts_with("<!")) {
      skipPast(">");
    } else {
      const bool closing = rest.starts_with("</");
      std::string_view name = rest.substr(closing ? 2 : 1);
      const size_t length = name.starts_with("array") ? 5 : name.starts_with("dict") ? 4 : 0;
      const char after = length && name.size() > length ? name[length] : 'x';
      const bool container = after == '>' || after == '/' || after == ' ' || after == '\t' ||
                             after == '\n' || after == '\r';
      const size_t close = text.find('>', i);
      const bool empty = close != std::string_view::npos && close > i && text[close - 1] == '/';
      if (container && closing) {
        if (depth > 0) --depth;
      } else if (container && !empty) {
        if (++depth > limit) return true;
      }
      i = close == std::string_view::npos ? text.size() : close + 1;
    }
  }
  return false;
}

}  // namespace

std::optional<Value> readPlistData(std::string_view bytes) {
  if (bytes.empty() || bytes.size() > std::numeric_limits<uint32_t>::max()) return std::nullopt;
  if (bytes.starts_with("bplist")) {
    BinaryList list;
    if (!list.open(bytes) || !binaryKeysAreReadable(list)) return std::nullopt;
    // The library reads any other header as XML, and fails.
    if (bytes.starts_with("bplist00") && binaryNestsDeeperThan(list, kMaxNestingDepth))
      return std::nullopt;
  } else if (xmlNestsDeeperThan(bytes, kMaxNestingDepth)) {
    return std::nullopt;
  }
  plist_t root = nullptr;
  plist_from_memory(bytes.data(), static_cast<uint32_t>(bytes.size()), &root);
  if (!root) return std::nullopt;
  Node owner(root);
  return fromNode(root);
}

std::optional<Value> readPlistData(const std::vector<uint8_t>& bytes) {
  return readPlistData(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

std::optional<Value> readPlist(const std::string& path) {
  auto bytes = FileManager::readFile(path);
  if (!bytes) return std::nullopt;
  return readPlistData(*bytes);
}

namespace {

// The library's encoding of the value; empty when it cannot be written.
std::string libraryData(const Value& value, PlistFormat format) {
  bool tooDeep = false;
  Node root(toNode(value, 0, tooDeep));
  if (!root) return {};
  char* out = nullptr;
  uint32_t length = 0;
  if (format == PlistFormat::Xml) {
    plist_to_xml(root.get(), &out, &length);
    std::string result(out ? out : "", out ? length : 0);
    plist_to_xml_free(out);
    return result;
  }
  plist_to_bin(root.get(), &out, &length);
  std::string result(out ? out : "", out ? length : 0);
  plist_to_bin_free(out);
  return result;
}

}  // namespace

std::string plistData(const Value& value, PlistFormat format) {
  if (format == PlistFormat::Binary) {
    BinaryWriter writer;
    switch (writer.prepare(value)) {
      case BinaryWriter::Outcome::Written:
        return writer.bytes(value);
      case BinaryWriter::Outcome::Unwritable:
        return {};
      case BinaryWriter::Outcome::UseLibrary:
        break;
    }
  }
  return libraryData(value, format);
}

std::string toXmlPlist(const Value& value) {
  return plistData(value, PlistFormat::Xml);
}

bool writePlist(const Value& value, const std::string& path, PlistFormat format, unsigned mode) {
  if (format == PlistFormat::Binary) {
    // Written as it is made: the bytes of a long list's archive are never all in memory.
    BinaryWriter writer;
    switch (writer.prepare(value)) {
      case BinaryWriter::Outcome::Written:
        return FileManager::writeFileAtomically(
            path, [&](const FileManager::ChunkWriter& sink) { return writer.write(value, sink); },
            mode);
      case BinaryWriter::Outcome::Unwritable:
        return false;
      case BinaryWriter::Outcome::UseLibrary:
        break;
    }
  }
  std::string bytes = libraryData(value, format);
  if (bytes.empty()) return false;
  return FileManager::writeFileAtomically(path, bytes, mode);
}

}  // namespace kit
