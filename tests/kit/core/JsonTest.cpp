#include "kit/core/Json.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <optional>
#include <regex>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "CoreTestSupport.h"
#include "kit/core/JsonValue.h"
#include "kit/core/Nesting.h"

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

// The text with what nlohmann's parser throws away a whole text for, and kit::parseJson keeps,
// written the way nlohmann's parser reads it: an escape of a lone surrogate as "\ufffd", bytes
// in a text that are not UTF-8 as nlohmann's own serializer replaces them, a number beyond a
// double's range as null. Everything else stays as it is, for the reference alone to judge.
std::string readableByTheReference(const std::string& text) {
  static const std::regex kNumber(R"(-?(0|[1-9][0-9]*)(\.[0-9]+)?([eE][+-]?[0-9]+)?)");
  const size_t n = text.size();
  auto unitAt = [&](size_t at) {  // the code unit of a "\uXXXX" at `at`, else -1
    if (at + 6 > n || text[at] != '\\' || text[at + 1] != 'u') return -1;
    int unit = 0;
    for (size_t i = at + 2; i < at + 6; ++i) {
      const char c = text[i];
      const int digit = std::isdigit(static_cast<unsigned char>(c)) ? c - '0'
                        : c >= 'a' && c <= 'f'                       ? c - 'a' + 10
                        : c >= 'A' && c <= 'F'                       ? c - 'A' + 10
                                                                     : -1;
      if (digit < 0) return -1;
      unit = unit * 16 + digit;
    }
    return unit;
  };
  std::string out;
  bool inText = false;
  for (size_t i = 0; i < n;) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (!inText && (c == '-' || std::isdigit(c))) {
      size_t end = i;
      while (end < n && text[end] != '\0' && std::strchr("0123456789+-.eE", text[end])) ++end;
      const std::string token = text.substr(i, end - i);
      const bool outOfRange =
          std::regex_match(token, kNumber) && !std::isfinite(std::strtod(token.c_str(), nullptr));
      out += outOfRange ? "null" : token;
      i = end;
    } else if (c == '"') {
      inText = !inText;
      out += text[i++];
    } else if (inText && c == '\\') {
      const int unit = unitAt(i);
      if (unit >= 0xD800 && unit <= 0xDBFF) {
        const int low = unitAt(i + 6);
        const bool paired = low >= 0xDC00 && low <= 0xDFFF;
        out += paired ? text.substr(i, 12) : "\\ufffd";
        i += paired ? 12 : 6;
      } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
        out += "\\ufffd";
        i += 6;
      } else {
        out += text.substr(i, 2);
        i += 2;
      }
    } else if (inText && c >= 0x80) {
      size_t end = i;
      while (end < n && static_cast<unsigned char>(text[end]) >= 0x80) ++end;
      const std::string quoted =
          json(text.substr(i, end - i)).dump(-1, ' ', false, json::error_handler_t::replace);
      out += quoted.substr(1, quoted.size() - 2);
      i = end;
    } else {
      out += text[i++];
    }
  }
  return out;
}

// What nlohmann's own parser makes of a text (read as above), with the nesting limit: the
// reference that kit::parseJson must agree with, value for value.
std::optional<json> referenceParse(const std::string& text) {
  json value = json::parse(readableByTheReference(text), nullptr, /*allow_exceptions=*/false);
  if (value.is_discarded() || !kit::withinNestingLimit(value)) return std::nullopt;
  return value;
}

// Equal values of equal kinds all the way down (json's == takes 1 and 1u and 1.0 as equal).
bool sameJson(const json& a, const json& b) {
  if (a.type() != b.type()) return false;
  if (a.is_object()) {
    if (a.size() != b.size()) return false;
    for (auto it = a.begin(), other = b.begin(); it != a.end(); ++it, ++other)
      if (it.key() != other.key() || !sameJson(it.value(), other.value())) return false;
    return true;
  }
  if (a.is_array()) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
      if (!sameJson(a[i], b[i])) return false;
    return true;
  }
  if (a.is_number_float()) return a.dump() == b.dump();  // -0.0 and 0.0 apart
  return a == b;
}

// Empty when both agree, else what differs.
std::string jsonDisagreement(const std::string& text) {
  const std::optional<json> ours = kit::parseJson(text), reference = referenceParse(text);
  if (ours.has_value() != reference.has_value())
    return ours ? "taken, the reference refuses it" : "refused, the reference takes it";
  if (ours && !sameJson(*ours, *reference))
    return "built " + ours->dump() + ", the reference " + reference->dump();
  return "";
}

std::string nested(int depth) { return std::string(size_t(depth), '[') + std::string(size_t(depth), ']'); }

TEST(JsonParseTest, TakesAndBuildsWhatTheReferenceParserDoes) {
  const std::string cases[] = {
      // Whitespace, literals, the byte order mark.
      "", " ", "null", " true ", "\t\r\n false\n", "nul", "truex", "[true,false,null]", "tru",
      "\xEF\xBB\xBF{}", "\xEF\xBB\xBF", "\xEF\xBB{}", " \xEF\xBB\xBF{}", "\xEF\xBB\xBF \"x\"",
      "1 2", "{} x", std::string("{}\0", 3), std::string("\0{}", 3), "\x0b{}", "\xc2\xa0{}",
      // Numbers.
      "0", "-0", "-0.0", "1.0", "1e5", "1E+5", "-2.5e-3", "1e400", "-1e400", "1e-400", "01", "-01",
      "1.", ".5", "+1", "-", "1e", "1e+", "0x10", "00", "-a", "1.5.3", "9223372036854775807",
      "9223372036854775808", "18446744073709551615", "18446744073709551616", "-9223372036854775808",
      "-9223372036854775809", "123456789012345678901234567890", "[1,-1,1.25,-0,3e2]",
      "0.1000000000000000055511151231257827", "2.2250738585072011e-308", "[1 ]", "[1,]",
      // Texts: escapes, surrogates, control characters, UTF-8.
      R"("a\"b\\c\/d\be\ff\ng\rh\ti")", R"("\u00e9\u4E2D\u0000x")", R"("\ud83d\ude00")",
      R"("\ud83d")", R"("\ude00")", R"("\ud83d\u0041")", R"("\ud83dx")", R"("\u12G4")", R"("\u12")",
      R"("\x")", R"("\)", "\"abc", "\"a\tb\"", "\"a\nb\"", std::string("\"a\0b\"", 5), "\"\x1f\"",
      "\"\x7f\"", "\"中文 😀\"", "\"\xc0\x80\"", "\"\xc1\xbf\"", "\"\xc2\x80\"", "\"\xe0\x80\x80\"",
      "\"\xe0\xa0\x80\"", "\"\xed\xa0\x80\"", "\"\xed\x9f\xbf\"", "\"\xef\xbf\xbf\"", "\"\xf0\x8f\xbf\xbf\"",
      "\"\xf0\x90\x80\x80\"", "\"\xf4\x8f\xbf\xbf\"", "\"\xf4\x90\x80\x80\"", "\"\xf5\x80\x80\x80\"",
      "\"\xff\"", "\"\xe4\xb8\"", "\"\xe4\xb8", "\"\x80\"", "\"\xe4\xb8\xad\xe4\"",
      // Containers.
      "{}", "[]", "[[],{}]", R"({"a":1,"a":[2]})", R"({"b":1,"a":2})", R"({"a" : { "b" : [ ] } })",
      R"({"a":1,})", R"({"a" 1})", R"({a:1})", R"({1:1})", R"({"a":})", R"([,1])", R"([1 2])",
      R"({"a":1 "b":2})", "[", "{", "]", "}", "[}", "{]", R"({"":""})", R"(["\u0000":1])",
      nested(kit::kMaxNestingDepth), nested(kit::kMaxNestingDepth + 1),
      "{\"a\":" + nested(kit::kMaxNestingDepth - 1) + "}", "{\"a\":" + nested(kit::kMaxNestingDepth) + "}",
      "[\"" + std::string(600, '[') + "\"]", std::string(600, '[') + "1",
  };
  for (const std::string& text : cases) EXPECT_EQ(jsonDisagreement(text), "") << "text: " << text;
}

// A reply is kept whole for a value that the grammar allows but that has no faithful value: a
// server that cuts an emoji in half, writes bytes that are no UTF-8 or a number no double
// holds. The broken character reads as U+FFFD, the number as null (missing); what stands
// next to them is read as written.
TEST(JsonParseTest, KeepsATextWithALoneSurrogateBadUtf8OrAnOutOfRangeNumber) {
  const std::string r = "\xEF\xBF\xBD";  // U+FFFD
  const struct {
    std::string text;
    json value;
  } cases[] = {
      // Escapes of lone surrogates.
      {R"("\ud83d")", r},
      {R"("标题\ud83d")", "标题" + r},
      {R"("\ud83dx")", r + "x"},
      {R"("\ud83d\ud83d\ude00")", r + "😀"},
      {R"("\ud83d\ud83d")", r + r},
      {R"("\ude00")", r},
      {R"("\ude00\ud83d")", r + r},
      {R"("\ud83d\u0041")", r + "A"},
      {R"("\ud83d\u00e9\n")", r + "é\n"},
      {R"("\ud83d\"\\")", r + "\"\\"},
      {R"("\uDBFF\uDFFF")", "\xF4\x8F\xBF\xBF"},
      // Bytes that are no UTF-8: one U+FFFD for each maximal ill-formed part.
      {"\"\xff\"", r},
      {"\"a\xe4\xb8\"", "a" + r},
      {"\"\xe4\xb8x\xe4\xb8\xad\"", r + "x中"},
      {"\"\xe0\x80\x80\"", r + r + r},
      {"\"\xed\xa0\xbd\"", r + r + r},
      {"\"\xc0\x80\"", r + r},
      {"\"\xf0\x90\x80!\"", r + "!"},
      {"\"\xf4\x90\x80\x80\"", r + r + r + r},
      {"\"\x80\xbf\"", r + r},
      {"{\"\xff\": \"\xff\"}", json{{r, r}}},
      // Numbers beyond a double: missing; below its range: zero.
      {"1E400", nullptr},
      {"-1E400", nullptr},
      {"1" + std::string(400, '0'), nullptr},
      {"1E-400", 0.0},
      {R"([1E400, 2, -1e999])", json::array({nullptr, 2, nullptr})},
      {R"({"id": 1E400, "title": "x"})", json{{"id", nullptr}, {"title", "x"}}},
      {"18446744073709551616", 18446744073709551616.0},
      {"-9223372036854775809", -9223372036854775809.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const std::optional<json> value = kit::parseJson(c.text);
    ASSERT_TRUE(value);
    EXPECT_EQ(*value, c.value);
    EXPECT_EQ(value->type(), c.value.type());
  }
  // What the grammar does not allow is still refused.
  for (const std::string bad : {R"("\u12G4")", R"("\ud83d\u12")", R"("\ud83d\)", "\xff",
                                "[1]\xff", "\"\xff", "1E", "\"a\x01\""})
    EXPECT_FALSE(kit::parseJson(bad)) << bad;
}

TEST(JsonParseTest, TellsWhereTheTopLevelMemberStands) {
  const struct {
    std::string text;
    std::optional<std::string> member;  // nullopt: the text does not parse
  } cases[] = {
      {R"({"a":1,"content": [1, {"content":2}] ,"b":2})", "[1, {\"content\":2}]"},
      {R"({"content":"x","content":{ }})", "{ }"},  // the last one, as in the value
      {R"({"a":{"content":[1]}})", ""},               // only the top level's
      {R"([{"content":[1]}])", ""},
      {R"({"content" : null })", "null"},
      {R"({"content":[1,]})", std::nullopt},
      {R"({"content":[1]} x)", std::nullopt},
  };
  for (const auto& c : cases) {
    std::string_view member = "stale";
    const std::optional<json> value = kit::parseJson(c.text, "content", member);
    EXPECT_EQ(value.has_value(), c.member.has_value()) << c.text;
    EXPECT_EQ(std::string(member), c.member.value_or("")) << c.text;
    if (value) {
      EXPECT_EQ(*value, json::parse(c.text)) << c.text;
    }
  }
}

TEST(JsonParseTest, AgreesWithTheReferenceOnDamagedTexts) {
  // Texts damaged a byte or a few at a time, at random places, with the bytes that matter to
  // a parser: the two must take and refuse the same texts and build the same values.
  const std::string seeds[] = {
      R"({"status": 1, "status_desc": "成功", "content": [{"id": "12", "img": "http://x/p.png",)"
      R"( "rating": 8.5, "count": 326, "neg": -7, "big": 18446744073709551615, "flag": true,)"
      R"( "none": null, "tags": ["全景", "3D"], "esc": "a\"\\\/\u00e9\ud83d\ude00\n"}]})",
      R"([0, -0, 1.5e3, -2E-2, "", {}, [], [[1], {"a": {"b": []}}]])",
  };
  const char bytes[] = {'"', '\\', '[', ']', '{', '}', ',', ':', '0', '1', '-', '+', '.', 'e', 'u',
                        'd', 't', 'n', ' ', '\n', '\0', '\x1f', '\x7f', '\x80', '\xbf', '\xc0',
                        '\xe4', '\xed', '\xef', '\xf0', '\xf4', '\xff'};
  std::mt19937 random(20261215);
  auto pick = [&](size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(random); };
  int checked = 0;
  for (int round = 0; round < 6000; ++round) {
    std::string text = seeds[round % 2];
    for (size_t edits = 1 + pick(3); edits > 0; --edits) {
      const size_t at = pick(text.size());
      switch (pick(4)) {
        case 0: text[at] = bytes[pick(sizeof bytes)]; break;
        case 1: text.insert(at, 1, bytes[pick(sizeof bytes)]); break;
        case 2: text.erase(at, 1); break;
        default: text.resize(at); break;
      }
      if (text.empty()) break;
    }
    const std::string differs = jsonDisagreement(text);
    ASSERT_EQ(differs, "") << "text: " << text;
    ++checked;
  }
  EXPECT_EQ(checked, 6000);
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
