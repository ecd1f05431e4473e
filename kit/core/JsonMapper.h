#pragma once

// Key-to-property tables that fill records from server JSON. This header includes
// nlohmann/json (through Json.h): include it from the records' .cpp files only; a record's
// header forward-declares `kit::JsonMapper` and names its table:
//
//   static const kit::JsonMapper<Record>& jsonMapper();
//   static std::shared_ptr<Record> fromJson(const nlohmann::json& object);
//
// and its source builds the table once:
//
//   const kit::JsonMapper<Record>& Record::jsonMapper() {
//     static const auto mapper = kit::JsonMapper<Record>()
//                                    .text("description", &Record::setDesc)
//                                    .integer("show_more", &Record::setShow_more)
//                                    .list<Item>("list", &Record::setList);
//     return mapper;
//   }
//
// The rules, the same for every record: each table entry reads one JSON key and hands the
// value to a setter; keys the table does not name are ignored; a key the JSON lacks, a null,
// or a value that cannot stand for the property (an object for a text, a text for a list)
// leaves the property at its default; a number where a text is expected becomes its decimal
// text; nothing throws. A finished table is read-only and may be used from any thread.

#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "kit/core/Json.h"

namespace kit {

// How one JSON value is read for a property of each kind; nullopt means "leave the default".
//
// Text: a string as it is; a number as its decimal text (integers without ".0"); a bool as
// "1" or "0".
std::optional<std::string> mappedText(const json& value);
// Integer: a number (reals truncated towards zero), a bool as 1 or 0, a text by its leading
// digits as the platform reads it ("12abc" is 12, "abc" and "" are 0).
std::optional<int64_t> mappedInteger(const json& value);
// Real: a number, a bool as 1 or 0, a text by its leading number ("1.5x" is 1.5, "x" is 0).
std::optional<double> mappedReal(const json& value);
// Flag: a bool, a number (nonzero), a text as the platform reads it ("YES", "true", "1").
std::optional<bool> mappedFlag(const json& value);
// List of texts: an array whose elements are read as texts; elements that cannot be texts
// (objects, arrays, nulls) are left out.
std::optional<std::vector<std::string>> mappedTextList(const json& value);

template <class T>
class JsonMapper {
 public:
  using Apply = std::function<void(T&, const json&)>;

  // A text property.
  JsonMapper& text(std::string key, std::function<void(T&, std::optional<std::string>)> set) {
    return add(std::move(key), [set = std::move(set)](T& record, const json& value) {
      if (auto v = mappedText(value)) set(record, std::move(*v));
    });
  }
  // An integer property; the setter's own integer type is honoured, a value beyond its range
  // is clamped to it, never wrapped.
  template <class R, class C, class I>
  JsonMapper& integer(std::string key, R (C::*set)(I)) {
    static_assert(std::is_base_of_v<C, T>);
    using V = std::remove_cvref_t<I>;
    return add(std::move(key), [set](T& record, const json& value) {
      if (auto v = mappedInteger(value)) (record.*set)(clampTo<V>(*v));
    });
  }
  JsonMapper& real(std::string key, std::function<void(T&, double)> set) {
    return add(std::move(key), [set = std::move(set)](T& record, const json& value) {
      if (auto v = mappedReal(value)) set(record, *v);
    });
  }
  JsonMapper& flag(std::string key, std::function<void(T&, bool)> set) {
    return add(std::move(key), [set = std::move(set)](T& record, const json& value) {
      if (auto v = mappedFlag(value)) set(record, *v);
    });
  }
  // A nullable integer property (a number object on the platform).
  JsonMapper& number(std::string key, std::function<void(T&, std::optional<int64_t>)> set) {
    return add(std::move(key), [set = std::move(set)](T& record, const json& value) {
      if (auto v = mappedInteger(value)) set(record, *v);
    });
  }
  JsonMapper& textList(std::string key, std::function<void(T&, std::vector<std::string>)> set) {
    return add(std::move(key), [set = std::move(set)](T& record, const json& value) {
      if (auto v = mappedTextList(value)) set(record, std::move(*v));
    });
  }
  // A list of element records: each object of the JSON array becomes one `E` through
  // `E::jsonMapper()`, in order; elements that are not objects are left out.
  template <class E>
  JsonMapper& list(std::string key, std::function<void(T&, std::vector<std::shared_ptr<E>>)> set) {
    return add(std::move(key), [set = std::move(set)](T& record, const json& value) {
      if (value.is_array()) set(record, E::jsonMapper().makeList(value));
    });
  }
  // One nested record made from the JSON object under the key.
  template <class E>
  JsonMapper& object(std::string key, std::function<void(T&, std::shared_ptr<E>)> set) {
    return add(std::move(key), [set = std::move(set)](T& record, const json& value) {
      if (auto nested = E::jsonMapper().make(value)) set(record, std::move(nested));
    });
  }
  // Takes over every entry of a base class's table, so a subclass declares only its own.
  template <class Base>
  JsonMapper& inherit(const JsonMapper<Base>& base) {
    static_assert(std::is_base_of_v<Base, T>);
    for (const auto& entry : base.entries()) {
      auto apply = entry.second;  // a named copy: lambdas cannot capture structured bindings everywhere
      add(entry.first, [apply](T& record, const json& value) { apply(static_cast<Base&>(record), value); });
    }
    return *this;
  }

  // Fills `record` from `object` (nothing happens when it is not a JSON object).
  void fill(T& record, const json& object) const {
    if (!object.is_object()) return;
    for (const auto& [key, apply] : entries_) {
      auto it = object.find(key);
      if (it == object.end() || it->is_null()) continue;
      apply(record, *it);
    }
  }
  // A new record from a JSON object; null for any other value.
  std::shared_ptr<T> make(const json& object) const {
    if (!object.is_object()) return nullptr;
    auto record = std::make_shared<T>();
    fill(*record, object);
    return record;
  }
  // One record per object of a JSON array, in order; anything else gives an empty list.
  std::vector<std::shared_ptr<T>> makeList(const json& array) const {
    std::vector<std::shared_ptr<T>> records;
    if (!array.is_array()) return records;
    records.reserve(array.size());
    for (const auto& element : array)
      if (auto record = make(element)) records.push_back(std::move(record));
    return records;
  }

  const std::vector<std::pair<std::string, Apply>>& entries() const { return entries_; }

 private:
  template <class I>
  static I clampTo(int64_t v) {
    if constexpr (std::is_same_v<I, int64_t>) {
      return v;
    } else {
      static_assert(std::is_integral_v<I>);
      if constexpr (std::is_unsigned_v<I>) {
        if (v < 0) return 0;
        if (static_cast<uint64_t>(v) > std::numeric_limits<I>::max())
          return std::numeric_limits<I>::max();
        return static_cast<I>(v);
      } else {
        if (v < std::numeric_limits<I>::min()) return std::numeric_limits<I>::min();
        if (v > std::numeric_limits<I>::max()) return std::numeric_limits<I>::max();
        return static_cast<I>(v);
      }
    }
  }

  JsonMapper& add(std::string key, Apply apply) {
    entries_.emplace_back(std::move(key), std::move(apply));
    return *this;
  }

  std::vector<std::pair<std::string, Apply>> entries_;
};

// The records of a reply's content: an array gives one record per object in it, a single
// object gives one record, anything else none.
template <class T>
std::vector<std::shared_ptr<T>> recordsFromJson(const json& content) {
  if (content.is_object()) {
    if (auto record = T::jsonMapper().make(content)) return {record};
    return {};
  }
  return T::jsonMapper().makeList(content);
}

}  // namespace kit
