#pragma once

#include <concepts>
#include <cstdint>
#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace kit {

// A property-list value: what user defaults, archives and bundle property lists hold.
//
// Accessors never throw: asking a value for a kind it does not hold gives the default.
// Equality is exact: an integer never equals a real or a bool, so a round trip that changes
// a kind is caught.
class Value {
 public:
  enum class Type { Null, Bool, Integer, Real, String, Data, Date, Array, Dictionary };
  using Array = std::vector<Value>;
  using Dictionary = std::map<std::string, Value>;
  using Bytes = std::vector<uint8_t>;

  Value() = default;
  Value(std::nullptr_t) {}
  Value(bool b) : type_(Type::Bool), b_(b) {}
  template <std::integral T>
  requires(!std::same_as<T, bool>) Value(T i) : type_(Type::Integer), i_(static_cast<int64_t>(i)) {}
  template <std::floating_point T>
  Value(T d) : type_(Type::Real), d_(static_cast<double>(d)) {}
  Value(const char* s);
  Value(std::string s);
  Value(std::string_view s);
  // A string sharing an immutable text instead of holding a copy (a long text kept elsewhere,
  // written into an archive); a null pointer gives null. Reads as any other string.
  explicit Value(std::shared_ptr<const std::string> sharedText);
  Value(Array a);
  Value(Dictionary d);

  // Builders for the kinds that C++ values cannot name by themselves.
  static Value data(Bytes bytes);
  static Value data(std::string_view bytes);
  static Value date(double secondsSince1970);
  static Value array(std::initializer_list<Value> items = {});
  static Value dictionary(std::initializer_list<std::pair<const std::string, Value>> items = {});

  Value(const Value& other);
  Value(Value&& other) noexcept;
  Value& operator=(const Value& other);
  Value& operator=(Value&& other) noexcept;
  ~Value();

  Type type() const { return type_; }
  bool isNull() const { return type_ == Type::Null; }
  bool isBool() const { return type_ == Type::Bool; }
  bool isInteger() const { return type_ == Type::Integer; }
  bool isReal() const { return type_ == Type::Real; }
  bool isNumber() const {
    return type_ == Type::Integer || type_ == Type::Real || type_ == Type::Bool;
  }
  bool isString() const { return type_ == Type::String; }
  bool isData() const { return type_ == Type::Data; }
  bool isDate() const { return type_ == Type::Date; }
  bool isArray() const { return type_ == Type::Array; }
  bool isDictionary() const { return type_ == Type::Dictionary; }

  // Numbers convert between each other (reals truncate toward zero, saturating); anything
  // else gives the default.
  bool asBool(bool fallback = false) const;
  int64_t asInt(int64_t fallback = 0) const;
  double asDouble(double fallback = 0) const;
  std::string asString(std::string_view fallback = {}) const;
  // The text of a string without copying it (valid while the value lives); empty otherwise.
  std::string_view stringView() const {
    return type_ == Type::String ? std::string_view(text()) : std::string_view();
  }
  double asDate(double fallback = 0) const;
  const Bytes& asData() const;             // empty when not data
  const Array& asArray() const;            // empty when not an array
  const Dictionary& asDictionary() const;  // empty when not a dictionary

  // Dictionary member, or null when this is not a dictionary or has no such key.
  const Value* find(const std::string& key) const;
  // Missing members and out-of-range items read as a shared null value.
  const Value& operator[](const std::string& key) const;
  const Value& operator[](const char* key) const { return (*this)[std::string(key)]; }
  const Value& item(size_t index) const;
  template <std::integral I>
  const Value& operator[](I index) const {
    if constexpr (std::is_signed_v<I>)
      if (index < 0) return item(static_cast<size_t>(-1));
    return item(static_cast<size_t>(index));
  }
  // Items of an array, members of a dictionary, else 0.
  size_t size() const;
  // Whether arrays and dictionaries nest at most `levels` deep in this value ("[]" is one
  // level); looks no deeper than that. Copying, comparing and writing a value recurse once per
  // level: a value from code is checked with this before (see kit/core/Nesting.h).
  bool nestsWithin(int levels) const;

  // Mutation. `set` turns a non-dictionary into an empty dictionary first, `append` a
  // non-array into an empty array; `set` with a null value removes the key.
  Value& set(const std::string& key, Value value);
  Value& append(Value value);
  bool erase(const std::string& key);
  Array* mutableArray();            // null when not an array
  Dictionary* mutableDictionary();  // null when not a dictionary

  bool operator==(const Value& other) const;

  // A short readable form for logs and test failures (not a serialisation).
  std::string debugDescription() const;

 private:
  // Copies the bool, integer or real of `from` as its type says.
  void copyScalar(const Value& from);
  // A string's text, held or shared.
  const std::string& text() const { return sharedText_ ? *sharedText_ : s_; }

  Type type_ = Type::Null;
  union {
    bool b_;
    int64_t i_ = 0;
    double d_;  // reals and dates
  };
  std::string s_;                     // strings
  std::shared_ptr<const std::string> sharedText_;  // strings sharing their text (s_ unused)
  std::unique_ptr<Bytes> data_;       // data
  std::unique_ptr<Array> array_;      // arrays
  std::unique_ptr<Dictionary> dict_;  // dictionaries
};

std::string toString(Value::Type type);

}  // namespace kit
