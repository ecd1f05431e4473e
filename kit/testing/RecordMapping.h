#pragma once

// Checks shared by the tests of records filled through kit::JsonMapper: include from tests
// only (it includes GoogleTest and nlohmann/json).

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "kit/core/JsonMapper.h"

namespace kit::testing {

// A text property and the JSON key that fills it; `name` is the property's own name when it
// differs from the key (a renamed key), else null.
template <class T>
struct TextProperty {
  const char* key;
  const std::optional<std::string>& (T::*get)() const;
  const char* name = nullptr;
};

// For every listed property: its key fills it, and no other listed property, with a text as
// it is and with a number as its decimal text; a null, an object or an array under the key,
// and (for a renamed key) the property's own name as a key, leave it nil, as does an empty
// object for all of them.
template <class T>
void expectTextProperties(const std::vector<TextProperty<T>>& properties) {
  const auto& mapper = T::jsonMapper();
  auto check = [&](const json& object, const TextProperty<T>* filled,
                   const std::optional<std::string>& expected) {
    SCOPED_TRACE(dumpJson(object));
    auto record = mapper.make(object);
    ASSERT_NE(record, nullptr);
    for (const auto& p : properties) {
      if (&p == filled)
        EXPECT_EQ(((*record).*p.get)(), expected) << p.key;
      else
        EXPECT_EQ(((*record).*p.get)(), std::nullopt) << p.key << " is filled by another key";
    }
  };
  check(json::object(), nullptr, std::nullopt);
  for (const auto& p : properties) {
    std::string text = std::string("值 ") + p.key;
    check(json{{p.key, text}}, &p, text);
    check(json{{p.key, 12345}}, &p, "12345");
    check(json{{p.key, -2.5}}, &p, "-2.5");
    check(json{{p.key, ""}}, &p, "");
    for (const json& unusable : {json(nullptr), json::object(), json::array({"x"})})
      check(json{{p.key, unusable}}, nullptr, std::nullopt);
    if (p.name) check(json{{p.name, text}}, nullptr, std::nullopt);
  }
}

// A count property read through the play-count formatter, and its JSON key.
template <class T>
struct CountProperty {
  const char* key;
  std::string (T::*get)() const;
};

// Every listed count reads as the play-count formatter shows it: "0" without a value, units
// of 万 from 10000 on when the text is digits only, any other text unchanged.
template <class T>
void expectPlayCounts(const std::vector<CountProperty<T>>& properties) {
  struct Case {
    std::optional<json> value;  // nullopt: the key is missing
    std::string expected;
  };
  const std::vector<Case> cases = {
      {std::nullopt, "0"},        {json(nullptr), "0"},
      {json::object(), "0"},      {json(""), ""},
      {json("0"), "0"},           {json("9999"), "9999"},
      {json(9999), "9999"},       {json("10000"), "1.0万"},
      {json("12345"), "1.2万"},   {json(12345), "1.2万"},
      {json("99999"), "10.0万"},  {json("100000"), "10.0万"},
      {json("1.2万"), "1.2万"},   {json("1k"), "1k"},
      {json("12a"), "12a"},       {json(" 12345"), " 12345"},
      {json("-12345"), "-12345"}, {json(-12345), "-12345"},
      {json(12345.5), "12345.5"},
  };
  for (const auto& p : properties) {
    for (const Case& c : cases) {
      json object = json::object();
      if (c.value) object[p.key] = *c.value;
      SCOPED_TRACE(dumpJson(object));
      auto record = T::jsonMapper().make(object);
      ASSERT_NE(record, nullptr);
      EXPECT_EQ(((*record).*p.get)(), c.expected) << p.key;
    }
  }
}

}  // namespace kit::testing
