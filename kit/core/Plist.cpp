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

// The date of the library's parts of a date: it splits the time toward zero and gives the
// fraction without its sign. The magnitude of the fraction is taken as 64 bits: the library
// gives INT32_MIN for a fraction it cannot convert (a date beyond the 32-bit range, NaN).
double dateFromParts(int32_t sec, int32_t usec) {
  const double fraction = static_cast<double>(std::abs(int64_t{usec})) / 1e6;
  const double t = sec < 0 ? sec - fraction : sec + fraction;
  return kAppleEpochOffset + t;
}

// The conversions of x86-64 (cvttsd2si) that the library's date parts go through: toward
// zero, and the lowest number for NaN or a value out of range.
int32_t truncatedInt32(double d) {
  return d > -2147483649.0 && d < 2147483648.0 ? static_cast<int32_t>(d)
                                               : std::numeric_limits<int32_t>::min();
}
int64_t truncatedInt64(double d) {
  return d >= -9223372036854775808.0 && d < 9223372036854775808.0
             ? static_cast<int64_t>(d)
             : std::numeric_limits<int64_t>::min();
}

// The date of a binary list's date object (seconds since 2001) as it reads through the
// library's parts (plist_get_date_val): whole seconds and microseconds, both truncated.
double dateOfStoredSeconds(double stored) {
  const int32_t sec = truncatedInt32(stored);
  const double fraction = (stored - static_cast<double>(truncatedInt64(stored))) * 1e6;
  return dateFromParts(sec, truncatedInt32(std::fabs(fraction)));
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
      return Value::date(dateFromParts(sec, usec));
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
// before the library parses them. Whether the object `ref` is a UTF-16 string holding U+0000;
// objects that cannot be read are not (the library fails on them when it reaches them).
bool isUtf16HoldingNul(const BinaryList& list, uint64_t ref) {
  auto key = list.objectAt(ref);
  if (!key || (list.p[*key] >> 4) != 0x6) return false;
  auto text = list.lengthOf(*key);
  if (!text) return false;
  auto [units, at] = *text;
  if (at > list.size || units > (list.size - at) / 2) return false;
  for (uint64_t u = 0; u < units; ++u)
    if (list.p[at + 2 * u] == 0 && list.p[at + 2 * u + 1] == 0) return true;
  return false;
}

// Whether the library can read the containers reachable from the top object without ending
// the process or recursing without bound: false when they nest deeper than `limit`, refer back
// to one that holds them (the library would follow that loop without end), or a dictionary
// among them has a key holding a NUL (above). The library parses, frees and hands out each
// level by recursion, so this is walked first, with a stack of its own. An object referred to
// from several places is walked once.
bool binaryTreeIsReadable(const BinaryList& list, int limit) {
  // The depth of each container whose walk has ended; kOpen while it is being walked. Only
  // the containers reached are noted, however many objects the trailer announces.
  constexpr int kOpen = -1;
  std::unordered_map<uint64_t, int> depthOf;
  std::vector<bool> keyChecked(list.count, false);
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
    if ((list.p[*at] >> 4) == 0xD) {
      for (uint64_t k = 0; k < refs->first / 2; ++k) {
        const uint64_t ref = *list.number(refs->second + k * list.refSize, list.refSize);
        if (ref >= list.count || keyChecked[ref]) continue;
        keyChecked[ref] = true;
        if (isUtf16HoldingNul(list, ref)) return false;
      }
    }
    depthOf[index] = kOpen;
    stack.push_back({index, 0, refs->first, refs->second, 0});
    return true;
  };
  if (list.top >= list.count) return true;  // the library rejects it
  if (!open(list.top)) return false;
  while (!stack.empty()) {
    Frame& frame = stack.back();
    if (frame.next < frame.refs) {
      const uint64_t ref = *list.number(frame.first + frame.next * list.refSize, list.refSize);
      ++frame.next;
      if (ref >= list.count) continue;
      if (auto seen = depthOf.find(ref); seen != depthOf.end()) {
        // A container walked before, from a shallower level maybe: its levels count from here.
        if (seen->second == kOpen || stack.size() + size_t(seen->second) > size_t(limit))
          return false;
        frame.deepest = std::max(frame.deepest, seen->second);
        continue;
      }
      if (!open(ref)) return false;
      continue;
    }
    const uint64_t index = frame.index;
    const int depth = frame.deepest + 1;
    stack.pop_back();
    depthOf[index] = depth;
    if (!stack.empty()) stack.back().deepest = std::max(stack.back().deepest, depth);
  }
  return true;
}

// Reads a binary property list ("bplist00") straight into a value, in one pass over the objects
// reached from the top one, without the library's tree (an allocation per object and per key,
// a copy of every text, then a second copy into the value by fromNode()). It takes the lists
// that the checks above and libplist 2.2.0 take, and builds what fromNode() builds from them:
// - true and false (the null marker and other markers of kind 0 are refused);
// - integers of 1, 2, 4 or 8 bytes as unsigned patterns read as 64-bit signed, the last eight
//   bytes of 16-byte ones; UIDs of 1 to 16 bytes as integers, refused beyond 32 bits;
// - reals of 4 or 8 bytes; dates of 8 bytes, through the library's parts of a date (whole
//   seconds and microseconds, see dateOfStoredSeconds()); other widths are refused;
// - data; ASCII strings up to their first NUL (other bytes as they are); UTF-16 strings
//   converted as the library converts them: an unpaired surrogate is left out (a lead waits
//   for its trail across other units, a second lead drops both), a NUL is kept with what
//   follows it, an empty UTF-16 string is refused;
// - arrays, and sets as arrays; dictionaries, whose keys must be strings (the last of equal
//   keys wins, a UTF-16 key holding a NUL is refused: the library ends the process on it);
// - an object's offset may point into the header, but the object and what it holds must lie
//   before the offset table; a reference to an object beyond the count is refused, and so is
//   nesting deeper than kMaxNestingDepth, which a container holding itself or one around it
//   reaches.
// An object referred to from several places is read once per reference, as the library does.
// To keep a list of many references to one large object (a few kB that would expand to
// gigabytes) from taking the memory and time, the values built are counted against a budget
// that grows with the list's size (see kBudgetPerByte), and a list beyond it is refused. The
// levels are kept on a stack of the reader's own.
class BinaryReader {
 public:
  explicit BinaryReader(const BinaryList& list)
      : list_(list), p_(list.p), end_(list.table), refSize_(list.refSize),
        budget_(kBudgetPerByte * list.size + kBudgetBase) {}

  std::optional<Value> read() {
    if (list_.top >= list_.count || !spend(kValueCost)) return std::nullopt;
    Value root;
    if (!start(list_.top, root)) return std::nullopt;
    while (!stack_.empty()) {
      Frame& frame = stack_.back();
      if (frame.next == frame.items) {
        Value done = std::move(frame.container);
        stack_.pop_back();
        if (stack_.empty()) return done;
        place(std::move(done));
        continue;
      }
      // The references lie before the table (checked when the container was opened).
      const uint64_t at = frame.refs + frame.next * refSize_;
      ++frame.next;
      uint64_t ref = reference(at);
      if (frame.container.isDictionary()) {
        if (ref >= list_.count || !readKey(ref, frame.key)) return std::nullopt;
        ref = reference(at + frame.items * refSize_);
      }
      if (ref >= list_.count) return std::nullopt;
      const size_t depth = stack_.size();
      Value item;
      if (!start(ref, item)) return std::nullopt;
      // A container opened by start() is placed when its level ends.
      if (stack_.size() == depth) place(std::move(item));
    }
    return root;
  }

 private:
  // The budget of the values built, in about bytes of their memory: each value costs
  // kValueCost (paid for the items of a container when it is opened, before its array is
  // reserved) and the length of its text or data (three bytes a UTF-16 unit). Each reference
  // takes a byte of the list at least, so every list whose containers are referred to once and
  // whose shared texts are at most 128 bytes long (what our writer shares) reads within it,
  // however its texts are shared; the base leaves room for the containers other writers
  // share (some hundred thousand values).
  static constexpr uint64_t kValueCost = 128;
  static constexpr uint64_t kBudgetPerByte = 2 * kValueCost;
  static constexpr uint64_t kBudgetBase = uint64_t{16} << 20;

  struct Frame {
    uint64_t refs;       // where its references start
    uint64_t items;      // items (arrays) or members (dictionaries)
    uint64_t next = 0;   // the next one to read
    Value container;     // what has been read
    std::string key;     // a dictionary's key of the member being read
  };

  uint64_t reference(uint64_t at) const { return number(at, refSize_); }
  // A big-endian number of `width` bytes (the last eight of a wider one) that lies inside the
  // bytes.
  uint64_t number(uint64_t at, uint64_t width) const {
    uint64_t v = 0;
    for (uint64_t i = width > 8 ? width - 8 : 0; i < width; ++i) v = (v << 8) | p_[at + i];
    return v;
  }

  bool spend(uint64_t units) {
    if (units > budget_) return false;
    budget_ -= units;
    return true;
  }

  // Puts a finished item into the innermost open container.
  void place(Value item) {
    Frame& frame = stack_.back();
    if (Value::Array* items = frame.container.mutableArray()) {
      items->push_back(std::move(item));
    } else {
      Value::Dictionary& members = *frame.container.mutableDictionary();
      // Keys come in order from our writer: placed at the end without a search.
      members.insert_or_assign(members.end(), std::move(frame.key), std::move(item));
    }
  }

  // Where the object `index` starts; nullopt when its offset is not before the table (the
  // library takes an offset into the header).
  std::optional<uint64_t> offsetOf(uint64_t index) const {
    const uint64_t offset = number(list_.table + index * list_.offsetSize, list_.offsetSize);
    if (offset >= end_) return std::nullopt;
    return offset;
  }

  // The length of the object whose marker is at `at` (the low four bits, or 0xF and an integer
  // object after the marker) and where its contents start.
  bool lengthOf(uint64_t& at, uint64_t& length) const {
    length = p_[at] & 0x0F;
    ++at;
    if (length != 0x0F) return true;
    if (at >= end_ || (p_[at] >> 4) != 0x1) return false;
    const uint64_t width = uint64_t{1} << (p_[at] & 0x0F);
    ++at;
    if (width > end_ - at) return false;
    length = number(at, width);
    at += width;
    return true;
  }

  // The text of a string object: ASCII up to its first NUL, UTF-16 converted.
  bool readText(uint64_t at, uint64_t units, bool utf16, std::string& out) {
    if (!utf16) {
      if (units > end_ - at) return false;
      const char* s = reinterpret_cast<const char*>(p_ + at);
      const size_t length = std::find(s, s + units, '\0') - s;
      if (!spend(length)) return false;
      out.assign(s, length);
      return true;
    }
    if (units == 0 || units > (end_ - at) / 2 || !spend(units * 3)) return false;
    // Three bytes a unit at most (a pair of surrogates takes four).
    out.resize(units * 3);
    char* o = out.data();
    bool lead = false;
    char32_t pending = 0;
    for (const uint8_t *u = p_ + at, *end = u + 2 * units; u != end; u += 2) {
      const char32_t unit = (char32_t{u[0]} << 8) | u[1];
      if (unit < 0x80) {
        *o++ = static_cast<char>(unit);
      } else if (unit < 0x800) {
        *o++ = static_cast<char>(0xC0 | (unit >> 6));
        *o++ = static_cast<char>(0x80 | (unit & 0x3F));
      } else if (unit >= 0xD800 && unit <= 0xDBFF) {
        // A second lead in a row drops both.
        lead = !lead;
        pending = 0x10000 + ((unit & 0x3FF) << 10);
      } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
        if (!lead) continue;
        lead = false;
        const char32_t cp = pending | (unit & 0x3FF);
        *o++ = static_cast<char>(0xF0 | (cp >> 18));
        *o++ = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        *o++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        *o++ = static_cast<char>(0x80 | (cp & 0x3F));
      } else {
        // A lead waiting for its trail keeps waiting across other units.
        *o++ = static_cast<char>(0xE0 | (unit >> 12));
        *o++ = static_cast<char>(0x80 | ((unit >> 6) & 0x3F));
        *o++ = static_cast<char>(0x80 | (unit & 0x3F));
      }
    }
    out.resize(static_cast<size_t>(o - out.data()));
    return true;
  }

  // The key of a dictionary's member: a string object without a NUL in UTF-16.
  bool readKey(uint64_t index, std::string& key) {
    const auto offset = offsetOf(index);
    if (!offset) return false;
    uint64_t at = *offset, length = 0;
    const unsigned kind = p_[at] >> 4;
    if ((kind != 0x5 && kind != 0x6) || !lengthOf(at, length)) return false;
    if (!readText(at, length, kind == 0x6, key)) return false;
    return kind == 0x5 || key.find('\0') == std::string::npos;
  }

  // Reads the object `index`: a scalar into `out`, or a container opened on the stack (empty
  // ones are given whole).
  bool start(uint64_t index, Value& out) {
    const auto offset = offsetOf(index);
    if (!offset) return false;
    uint64_t at = *offset;
    const uint8_t marker = p_[at];
    const unsigned kind = marker >> 4, low = marker & 0x0F;
    switch (kind) {
      case 0x0:
        if (low != 0x8 && low != 0x9) return false;
        out = Value(low == 0x9);
        return true;
      case 0x1:
      case 0x2:
      case 0x3: {
        ++at;
        const uint64_t width = uint64_t{1} << low;
        if (width > end_ - at) return false;
        const uint64_t bits = number(at, width);
        if (kind == 0x1) {
          if (width > 16 || width == 0) return false;
          out = Value(static_cast<int64_t>(bits));
        } else if (kind == 0x2 && width == 4) {
          out = Value(static_cast<double>(std::bit_cast<float>(static_cast<uint32_t>(bits))));
        } else if (width == 8) {
          const double d = std::bit_cast<double>(bits);
          out = kind == 0x2 ? Value(d) : Value::date(dateOfStoredSeconds(d));
        } else {
          return false;
        }
        return true;
      }
      case 0x8: {
        ++at;
        const uint64_t width = uint64_t{low} + 1;
        if (width > end_ - at) return false;
        const uint64_t uid = number(at, width);
        if (uid > std::numeric_limits<uint32_t>::max()) return false;
        out = Value(static_cast<int64_t>(uid));
        return true;
      }
      case 0x4: {
        uint64_t length = 0;
        if (!lengthOf(at, length) || length > end_ - at || !spend(length)) return false;
        out = Value::data(std::string_view(reinterpret_cast<const char*>(p_ + at), length));
        return true;
      }
      case 0x5:
      case 0x6: {
        uint64_t length = 0;
        std::string text;
        if (!lengthOf(at, length) || !readText(at, length, kind == 0x6, text)) return false;
        out = Value(std::move(text));
        return true;
      }
      case 0xA:
      case 0xC:
      case 0xD: {
        uint64_t items = 0;
        if (!lengthOf(at, items)) return false;
        const uint64_t refs = kind == 0xD ? 2 : 1;
        if (items > (end_ - at) / refSize_ / refs) return false;
        if (stack_.size() >= size_t(kMaxNestingDepth) || !spend(items * refs * kValueCost))
          return false;
        Value container = kind == 0xD ? Value(Value::Dictionary{}) : Value(Value::Array{});
        if (items == 0) {
          out = std::move(container);
          return true;
        }
        if (Value::Array* array = container.mutableArray()) array->reserve(items);
        stack_.push_back({at, items, 0, std::move(container), {}});
        return true;
      }
      default:
        return false;
    }
  }

  const BinaryList& list_;
  const uint8_t* p_;
  const uint64_t end_;  // where the objects end: the offset table
  const uint64_t refSize_;
  uint64_t budget_;
  std::vector<Frame> stack_;
};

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

namespace detail {

// Declared for the tests in kit/testing/PlistReference.h: the reader that binary lists went
// through before BinaryReader, kept to check it against.
std::optional<Value> readPlistDataWithLibrary(std::string_view bytes) {
  if (bytes.empty() || bytes.size() > std::numeric_limits<uint32_t>::max()) return std::nullopt;
  if (bytes.starts_with("bplist")) {
    // The library reads any other header as XML, and refuses it.
    if (!bytes.starts_with("bplist00")) return std::nullopt;
    BinaryList list;
    if (!list.open(bytes) || !binaryTreeIsReadable(list, kMaxNestingDepth)) return std::nullopt;
  } else if (xmlNestsDeeperThan(bytes, kMaxNestingDepth)) {
    return std::nullopt;
  }
  plist_t root = nullptr;
  plist_from_memory(bytes.data(), static_cast<uint32_t>(bytes.size()), &root);
  if (!root) return std::nullopt;
  Node owner(root);
  return fromNode(root);
}

}  // namespace detail

std::optional<Value> readPlistData(std::string_view bytes) {
  if (bytes.starts_with("bplist00") && bytes.size() <= std::numeric_limits<uint32_t>::max()) {
    BinaryList list;
    if (!list.open(bytes)) return std::nullopt;
    return BinaryReader(list).read();
  }
  // XML lists, and the other headers (refused there).
  return detail::readPlistDataWithLibrary(bytes);
}

std::optional<Value> readPlistData(const std::vector<uint8_t>& bytes) {
  return readPlistData(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

std::optional<Value> readPlist(const std::string& path) {
  auto bytes = FileManager::readBoundedFile(path, kMaxPlistFileBytes);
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
