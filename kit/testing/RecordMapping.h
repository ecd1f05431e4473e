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
// and (for a renamed key) the property's own name as a key, leave it absent, as does an empty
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

}  // namespace kit::testing
