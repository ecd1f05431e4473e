/*
 * Builds, copies, compares and takes apart a tagged value whose type tag says which one storage
 * member is in use. The reading accessors check the tag before touching storage, so every path
 * that sets the tag must fill the matching member as well. Containers are held by pointer and
 * copied deeply, while a shared text is only shared. Copying, comparing and describing recurse
 * through nested values, whereas destruction works through a list instead.
 */
#include "kit/core/Value.h"

#include <cmath>
#include <cstdio>
#include <limits>

namespace kit {

namespace {
// Accessors that return a reference hand these out when the kind or key does not match, so the
// reference never points at a temporary.
const Value kNull{};
const Value::Bytes kNoBytes;
const Value::Array kNoArray;
const Value::Dictionary kNoDictionary;

// Casting a double outside the int64_t range is undefined, so NaN and the extremes are settled
// before the cast. For example, -2.9 gives -2, 1e19 gives the largest int64_t, and NaN gives the
// fallback.
int64_t truncateToInt(double d, int64_t fallback) {
  if (std::isnan(d)) return fallback;
  // 2^63 is exactly representable; anything at or beyond it saturates.
  if (d >= 9223372036854775808.0) return std::numeric_limits<int64_t>::max();
  if (d <= -9223372036854775808.0) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(d);
}
}  // namespace

Value::Value(const char* s) : type_(s ? Type::String : Type::Null), s_(s ? s : "") {}
Value::Value(std::string s) : type_(Type::String), s_(std::move(s)) {}
Value::Value(std::string_view s) : type_(Type::String), s_(s) {}
// The tag is declared before the pointer and so is initialised first: it tests the argument before
// the move empties it.
Value::Value(std::shared_ptr<const std::string> sharedText)
    : type_(sharedText ? Type::String : Type::Null), sharedText_(std::move(sharedText)) {}
Value::Value(Array a) : type_(Type::Array), array_(std::make_unique<Array>(std::move(a))) {}
Value::Value(Dictionary d)
    : type_(Type::Dictionary), dict_(std::make_unique<Dictionary>(std::move(d))) {}

Value Value::data(Bytes bytes) {
  Value v;
  v.type_ = Type::Data;
  v.data_ = std::make_unique<Bytes>(std::move(bytes));
  return v;
}

Value Value::data(std::string_view bytes) {
  return data(Bytes(bytes.begin(), bytes.end()));
}

// A date shares d_ with reals and only the tag tells them apart, so asDouble on a date gives its
// fallback.
Value Value::date(double secondsSince1970) {
  Value v;
  v.type_ = Type::Date;
  v.d_ = secondsSince1970;
  return v;
}

Value Value::array(std::initializer_list<Value> items) {
  return Value(Array(items));
}

Value Value::dictionary(std::initializer_list<std::pair<const std::string, Value>> items) {
  return Value(Dictionary(items));
}

void Value::copyScalar(const Value& from) {
  // Only the member in use is read: a bool read from another member's bytes is undefined.
  switch (from.type_) {
    case Type::Bool:
      b_ = from.b_;
      break;
    case Type::Integer:
      i_ = from.i_;
      break;
    case Type::Real:
    case Type::Date:
      d_ = from.d_;
      break;
    // For other kinds the old bytes stay in the union; nothing reads them, because the tag names
    // another member.
    default:
      break;
  }
}

Value::Value(const Value& other)
    : type_(other.type_), s_(other.s_), sharedText_(other.sharedText_) {
  copyScalar(other);
  switch (type_) {
    case Type::Data:
      data_ = std::make_unique<Bytes>(*other.data_);
      break;
    case Type::Array:
      array_ = std::make_unique<Array>(*other.array_);
      break;
    case Type::Dictionary:
      dict_ = std::make_unique<Dictionary>(*other.dict_);
      break;
    default:
      break;
  }
}

Value::Value(Value&& other) noexcept
    : type_(other.type_),
      s_(std::move(other.s_)),
      sharedText_(std::move(other.sharedText_)),
      data_(std::move(other.data_)),
      array_(std::move(other.array_)),
      dict_(std::move(other.dict_)) {
  copyScalar(other);
  // The containers have been moved away, so the tag must go back to Null: an Array tag over a null
  // pointer would make size() or asArray() dereference null.
  other.type_ = Type::Null;
  other.s_.clear();
}

Value& Value::operator=(const Value& other) {
  // The copy is complete before anything here changes, so an allocation that throws leaves this
  // value as it was.
  if (this != &other) *this = Value(other);
  return *this;
}

Value& Value::operator=(Value&& other) noexcept {
  if (this == &other) return *this;
  // `other` may live inside this value (v = v["key"]): take it before releasing ours.
  Value taken(std::move(other));
  type_ = taken.type_;
  copyScalar(taken);
  s_ = std::move(taken.s_);
  sharedText_ = std::move(taken.sharedText_);
  // All three pointers are assigned, null ones included. That frees whatever this value held
  // before and keeps only the pointer matching the tag set.
  data_ = std::move(taken.data_);
  array_ = std::move(taken.array_);
  dict_ = std::move(taken.dict_);
  return *this;
}

// Each container spends one level and scalars spend none. "[[]]" with 1 level fails, as the inner
// array is reached with 0 left; with 2 it passes.
bool Value::nestsWithin(int levels) const {
  if (!array_ && !dict_) return true;
  if (levels <= 0) return false;
  if (array_)
    for (const Value& item : *array_)
      if (!item.nestsWithin(levels - 1)) return false;
  if (dict_)
    for (const auto& [key, item] : *dict_)
      if (!item.nestsWithin(levels - 1)) return false;
  return true;
}

Value::~Value() {
  // This also ends the recursion: values emptied by the moves below have null pointers and return
  // here.
  if (!array_ && !dict_) return;
  // Nested arrays and dictionaries are taken apart here, one level after another, rather than
  // by each level's destructor calling the next: a deep value built in code (the readers
  // refuse one deeper than kMaxNestingDepth) must not run the stack out as it goes.
  std::vector<Value> pending;
  auto takeContainers = [&pending](Value& v) {
    if (v.array_)
      for (Value& item : *v.array_)
        if (item.array_ || item.dict_) pending.push_back(std::move(item));
    if (v.dict_)
      for (auto& [key, item] : *v.dict_)
        if (item.array_ || item.dict_) pending.push_back(std::move(item));
    // What is left in the containers is scalars and emptied shells, so freeing them goes no
    // deeper.
    v.array_.reset();
    v.dict_.reset();
  };
  takeContainers(*this);
  while (!pending.empty()) {
    // Moved into a local before the pop, because takeContainers may grow the vector and would
    // invalidate a reference into it.
    Value next = std::move(pending.back());
    pending.pop_back();
    takeContainers(next);
  }
}

bool Value::asBool(bool fallback) const {
  switch (type_) {
    case Type::Bool:
      return b_;
    case Type::Integer:
      return i_ != 0;
    case Type::Real:
      // NaN compares unequal to 0, so it needs its own test to read as false.
      return d_ != 0 && !std::isnan(d_);
    default:
      return fallback;
  }
}

int64_t Value::asInt(int64_t fallback) const {
  switch (type_) {
    case Type::Bool:
      return b_ ? 1 : 0;
    case Type::Integer:
      return i_;
    case Type::Real:
      return truncateToInt(d_, fallback);
    default:
      return fallback;
  }
}

double Value::asDouble(double fallback) const {
  switch (type_) {
    case Type::Bool:
      return b_ ? 1 : 0;
    case Type::Integer:
      // Integers beyond 2^53 may be rounded: 9007199254740993 becomes 9007199254740992.
      return static_cast<double>(i_);
    case Type::Real:
      return d_;
    default:
      return fallback;
  }
}

std::string Value::asString(std::string_view fallback) const {
  return type_ == Type::String ? text() : std::string(fallback);
}

double Value::asDate(double fallback) const {
  return type_ == Type::Date ? d_ : fallback;
}

const Value::Bytes& Value::asData() const {
  return type_ == Type::Data ? *data_ : kNoBytes;
}
const Value::Array& Value::asArray() const {
  return type_ == Type::Array ? *array_ : kNoArray;
}
const Value::Dictionary& Value::asDictionary() const {
  return type_ == Type::Dictionary ? *dict_ : kNoDictionary;
}

// The pointer leads into the dictionary itself and is valid until that member is erased or the
// dictionary is replaced or destroyed.
const Value* Value::find(const std::string& key) const {
  if (type_ != Type::Dictionary) return nullptr;
  auto it = dict_->find(key);
  return it == dict_->end() ? nullptr : &it->second;
}

// A stored null and a missing key look alike here; find tells them apart.
const Value& Value::operator[](const std::string& key) const {
  const Value* v = find(key);
  return v ? *v : kNull;
}

const Value& Value::item(size_t index) const {
  if (type_ != Type::Array || index >= array_->size()) return kNull;
  return (*array_)[index];
}

size_t Value::size() const {
  if (type_ == Type::Array) return array_->size();
  if (type_ == Type::Dictionary) return dict_->size();
  return 0;
}

// The value is taken by copy or move, so an argument that came from inside this value survives the
// reset on the next line. That reset happens even when the new value is null, leaving an empty
// dictionary.
Value& Value::set(const std::string& key, Value value) {
  if (type_ != Type::Dictionary) *this = Value(Dictionary{});
  if (value.isNull())
    dict_->erase(key);
  else
    (*dict_)[key] = std::move(value);
  return *this;
}

Value& Value::append(Value value) {
  if (type_ != Type::Array) *this = Value(Array{});
  // Unlike set, a null is stored as an item, so later indexes keep their places.
  array_->push_back(std::move(value));
  return *this;
}

bool Value::erase(const std::string& key) {
  return type_ == Type::Dictionary && dict_->erase(key) > 0;
}

Value::Array* Value::mutableArray() {
  return type_ == Type::Array ? array_.get() : nullptr;
}
Value::Dictionary* Value::mutableDictionary() {
  return type_ == Type::Dictionary ? dict_.get() : nullptr;
}

bool Value::operator==(const Value& other) const {
  if (type_ != other.type_) return false;
  switch (type_) {
    case Type::Null:
      return true;
    case Type::Bool:
      return b_ == other.b_;
    case Type::Integer:
      return i_ == other.i_;
    case Type::Real:
    case Type::Date:
      // NaN is unequal to itself, so a value holding one differs from its own copy; 0.0 and -0.0
      // are equal.
      return d_ == other.d_;
    case Type::String:
      return text() == other.text();
    case Type::Data:
      return *data_ == *other.data_;
    case Type::Array:
      return *array_ == *other.array_;
    case Type::Dictionary:
      return *dict_ == *other.dict_;
  }
  return false;
}

std::string Value::debugDescription() const {
  char buf[64];
  switch (type_) {
    case Type::Null:
      return "null";
    case Type::Bool:
      return b_ ? "true" : "false";
    case Type::Integer:
      return std::to_string(i_);
    case Type::Real:
      // Seventeen significant digits tell any two doubles apart, so 0.1 shows as
      // 0.10000000000000001.
      std::snprintf(buf, sizeof buf, "%.17g", d_);
      return buf;
    case Type::Date:
      std::snprintf(buf, sizeof buf, "date(%.6f)", d_);
      return buf;
    case Type::String:
      return "\"" + text() + "\"";
    case Type::Data:
      return "data(" + std::to_string(data_->size()) + " bytes)";
    case Type::Array: {
      std::string out = "[";
      for (size_t i = 0; i < array_->size(); ++i)
        out += (i ? ", " : "") + (*array_)[i].debugDescription();
      return out + "]";
    }
    case Type::Dictionary: {
      std::string out = "{";
      bool first = true;
      for (auto& [k, v] : *dict_) {
        // The inner brackets build a std::string first; without them two character pointers would
        // be added, which does not compile.
        out += (first ? "" : ", ") + ("\"" + k + "\": ") + v.debugDescription();
        first = false;
      }
      return out + "}";
    }
  }
  return "?";
}

std::string toString(Value::Type type) {
  switch (type) {
    case Value::Type::Null:
      return "null";
    case Value::Type::Bool:
      return "bool";
    case Value::Type::Integer:
      return "integer";
    case Value::Type::Real:
      return "real";
    case Value::Type::String:
      return "string";
    case Value::Type::Data:
      return "data";
    case Value::Type::Date:
      return "date";
    case Value::Type::Array:
      return "array";
    case Value::Type::Dictionary:
      return "dictionary";
  }
  // Reached only by a number cast to Type that names none of its kinds.
  return "?";
}

}  // namespace kit
