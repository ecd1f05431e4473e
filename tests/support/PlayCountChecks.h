#pragma once

// The app's play-count texts as record properties show them, checked over a table of server
// values: include from tests only (it includes GoogleTest and nlohmann/json).

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "kit/core/JsonMapper.h"

namespace test_support {

using kit::json;

// A count property read through NSString_PlayCount::stringWithPlayCount (util/), and its
// JSON key.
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
      SCOPED_TRACE(kit::dumpJson(object));
      auto record = T::jsonMapper().make(object);
      ASSERT_NE(record, nullptr);
      EXPECT_EQ(((*record).*p.get)(), c.expected) << p.key;
    }
  }
}

}  // namespace test_support
