#include "kit/core/Json.h"

#include <gtest/gtest.h>

#include <limits>

#include "CoreTestSupport.h"
#include "kit/core/JsonValue.h"

namespace {

using kit::json;

const json kRecord = json::parse(R"({
  "id": 1024, "big": 18446744073709551615, "price": 5.0, "ratio": 0.25, "neg": -3.9,
  "title": "VR视频", "count": "37", "junk": "12abc", "flag": true, "off": false,
  "one": "1", "yes": "true", "no": "false", "nothing": null,
  "list": [1, 2], "obj": {"k": "v"}
})");

TEST(JsonTest, ParseNeverThrows) {
  EXPECT_TRUE(kit::parseJson(R"({"a": [1, 2.5, "x"]})"));
  EXPECT_EQ(kit::parseJson("[1]")->size(), 1u);
  for (const char* bad : {"", "{", "{\"a\":}", "nul", "[1,]", "\xff"})
    EXPECT_FALSE(kit::parseJson(bad)) << bad;
}

TEST(JsonTest, DumpIsCompactAndKeepsUtf8) {
  json v = {{"name", "中文 😀"}, {"n", 1}};
  EXPECT_EQ(kit::dumpJson(v), R"({"n":1,"name":"中文 😀"})");
  EXPECT_EQ(kit::dumpJson(json("bad \xff byte")),
            "\"bad \xEF\xBF\xBD byte\"");  // replaced, no throw
}

struct Read {
  const char* key;
  std::string text;
  int64_t integer;
  double real;
  bool flag;
};
void PrintTo(const Read& r, std::ostream* os) {
  *os << r.key;
}

class JsonReadTest : public ::testing::TestWithParam<Read> {};

TEST_P(JsonReadTest, MembersReadAcrossKinds) {
  const auto& r = GetParam();
  EXPECT_EQ(kit::jsonString(kRecord, r.key, "-"), r.text);
  EXPECT_EQ(kit::jsonInt(kRecord, r.key, -1), r.integer);
  EXPECT_DOUBLE_EQ(kit::jsonDouble(kRecord, r.key, -1), r.real);
  EXPECT_EQ(kit::jsonBool(kRecord, r.key, false), r.flag);
}

INSTANTIATE_TEST_SUITE_P(
    Members, JsonReadTest,
    ::testing::Values(Read{"id", "1024", 1024, 1024, true},
                      Read{"big", "18446744073709551615", std::numeric_limits<int64_t>::max(),
                           18446744073709551615.0, true},
                      Read{"price", "5", 5, 5, true}, Read{"ratio", "0.25", 0, 0.25, true},
                      Read{"neg", "-3.9", -3, -3.9, true}, Read{"title", "VR视频", 0, 0, false},
                      Read{"count", "37", 37, 37, true}, Read{"junk", "12abc", 12, 12, true},
                      Read{"flag", "1", 1, 1, true}, Read{"off", "0", 0, 0, false},
                      Read{"one", "1", 1, 1, true}, Read{"yes", "true", 0, 0, true},
                      Read{"no", "false", 0, 0, false}, Read{"nothing", "-", -1, -1, false},
                      Read{"list", "-", -1, -1, false}, Read{"missing", "-", -1, -1, false}),
    [](const auto& info) { return std::string(info.param.key); });

TEST(JsonTest, ContainersOfTheWrongKindReadEmpty) {
  EXPECT_EQ(kit::jsonArray(kRecord, "list"), json::array({1, 2}));
  EXPECT_TRUE(kit::jsonArray(kRecord, "obj").is_array());
  EXPECT_TRUE(kit::jsonArray(kRecord, "obj").empty());
  EXPECT_EQ(kit::jsonObject(kRecord, "obj")["k"], "v");
  EXPECT_TRUE(kit::jsonObject(kRecord, "list").is_object());
  EXPECT_TRUE(kit::jsonObject(kRecord, "missing").empty());
  // A record that is not an object at all.
  EXPECT_EQ(kit::jsonString(json::array({1}), "id", "d"), "d");
  EXPECT_EQ(kit::jsonInt(json("text"), "id", 7), 7);
  EXPECT_EQ(kit::jsonMember(json(nullptr), "id"), nullptr);
}

TEST(JsonValueTest, ValuesBecomeJsonAndBack) {
  kit::Value v = kit::Value::dictionary({
      {"s", "文"},
      {"i", -5},
      {"d", 0.5},
      {"b", true},
      {"list", kit::Value::array({1, kit::Value::dictionary({{"x", kit::Value()}})})},
  });
  json j = kit::toJson(v).value();
  EXPECT_EQ(j, json::parse(R"({"s":"文","i":-5,"d":0.5,"b":true,"list":[1,{"x":null}]})"));
  EXPECT_EQ(kit::fromJson(j), v);
  EXPECT_TRUE(j["i"].is_number_integer());  // kinds are kept: part of the wire format
}

TEST(JsonValueTest, DatesAndDataBecomeNumbersAndBase64) {
  EXPECT_EQ(kit::toJson(kit::Value::date(1'700'000'000.5)).value(), json(1'700'000'000.5));
  const std::pair<std::string, std::string> cases[] = {
      {"", ""},        {"f", "Zg=="},        {"fo", "Zm8="},
      {"foo", "Zm9v"}, {"foob", "Zm9vYg=="}, {std::string("\xff\xfe\x00", 3), "//4A"},
  };
  for (const auto& [bytes, text] : cases)
    EXPECT_EQ(kit::toJson(kit::Value::data(bytes)).value(), json(text)) << text;
}

TEST(JsonValueTest, HugeUnsignedBecomesReal) {
  EXPECT_EQ(kit::fromJson(json::parse("18446744073709551615")), kit::Value(18446744073709551615.0));
  EXPECT_EQ(kit::fromJson(json::parse("9223372036854775807")),
            kit::Value(std::numeric_limits<int64_t>::max()));
}

}  // namespace
