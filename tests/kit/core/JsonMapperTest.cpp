/*
 * Checks how tables that bind JSON keys to setters turn parsed JSON into records. The fixture
 * records each hold one static table; a test parses a text, lets a table make or fill a record,
 * and compares the members with the values they had before any setter ran. The recurring rule is
 * that a value which cannot stand for a property leaves that property alone and does not spoil the
 * rest of the record. Further tests cover clamping, lists, inheritance of a table and input that
 * is no object.
 */
#include "kit/core/JsonMapper.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using kit::json;

struct Tag {
  std::optional<std::string> name;
  void setName(std::optional<std::string> v) { name = std::move(v); }
  // The table is built on the first call and lives until the program ends, so handing out a
  // reference is fine. Records share it and hold no mapping data themselves.
  static const kit::JsonMapper<Tag>& jsonMapper() {
    static const auto mapper = kit::JsonMapper<Tag>().text("name", &Tag::setName);
    return mapper;
  }
};

// The numeric defaults are values other than zero, so a test can tell a setter that was never
// called from one called with 0. The flag has no such spare value: false may mean either.
struct Item {
  virtual ~Item() = default;
  std::optional<std::string> title;
  std::optional<std::string> desc;
  int64_t count = -1;
  int32_t small = -1;
  uint64_t positive = 7;
  double ratio = -1;
  bool on = false;
  std::optional<int64_t> page;
  std::vector<std::string> urls;
  std::vector<std::shared_ptr<Tag>> tags;
  std::shared_ptr<Tag> main;
  void setTitle(std::optional<std::string> v) { title = std::move(v); }
  void setDesc(std::optional<std::string> v) { desc = std::move(v); }
  void setCount(int64_t v) { count = v; }
  void setSmall(int32_t v) { small = v; }
  void setPositive(uint64_t v) { positive = v; }
  void setRatio(double v) { ratio = v; }
  void setOn(bool v) { on = v; }
  void setPage(std::optional<int64_t> v) { page = v; }
  void setUrls(std::vector<std::string> v) { urls = std::move(v); }
  void setTags(std::vector<std::shared_ptr<Tag>> v) { tags = std::move(v); }
  void setMain(std::shared_ptr<Tag> v) { main = std::move(v); }

  static const kit::JsonMapper<Item>& jsonMapper() {
    // The reading rule comes from the method that adds the key, the range from the setter's
    // parameter: integer() serves int64_t, int32_t and uint64_t setters alike. "page" goes through
    // number() because its setter takes an optional. "description" and "tag_list" differ from the
    // member names on purpose, to show that only the key in the table counts.
    static const auto mapper = kit::JsonMapper<Item>()
                                   .text("title", &Item::setTitle)
                                   .text("description", &Item::setDesc)
                                   .integer("count", &Item::setCount)
                                   .integer("small", &Item::setSmall)
                                   .integer("positive", &Item::setPositive)
                                   .real("ratio", &Item::setRatio)
                                   .flag("on", &Item::setOn)
                                   .number("page", &Item::setPage)
                                   .textList("urls", &Item::setUrls)
                                   .list<Tag>("tag_list", &Item::setTags)
                                   .object<Tag>("main", &Item::setMain);
    return mapper;
  }
};

struct Special : Item {
  std::optional<std::string> logo;
  void setLogo(std::optional<std::string> v) { logo = std::move(v); }
  static const kit::JsonMapper<Special>& jsonMapper() {
    // Item's setters can be called on a Special because it derives from Item, so the inherited
    // rows need no repetition and only "logo" is added.
    static const auto mapper =
        kit::JsonMapper<Special>().inherit(Item::jsonMapper()).text("logo", &Special::setLogo);
    return mapper;
  }
};

// The text must be valid JSON, since json::parse throws otherwise. The result is null when the
// text holds anything but an object; tests that dereference it at once rely on passing an object.
std::shared_ptr<Item> item(const char* text) {
  return Item::jsonMapper().make(json::parse(text));
}

TEST(JsonMapperTest, ValuesOfEveryKindAreReadByTheRuleOfTheProperty) {
  struct Case {
    const char* json;
    std::optional<std::string> title;
    int64_t count;
    double ratio;
    bool on;
  };
  // Defaults of the fixture: title absent, count -1, ratio -1, on false.
  const Case cases[] = {
      {R"({"title": "精选", "count": 3, "ratio": 1.5, "on": true})", "精选", 3, 1.5, true},
      // Numbers where a text is expected become their decimal text; texts where a number is
      // expected are read by their leading digits.
      {R"({"title": 12345, "count": "42", "ratio": "0.75", "on": "YES"})", "12345", 42, 0.75, true},
      {R"({"title": 2.5, "count": "12abc", "ratio": "x", "on": "no"})", "2.5", 12, 0, false},
      {R"({"title": 3.0, "count": 7.9, "ratio": 2, "on": 1})", "3", 7, 2, true},
      {R"({"title": -8, "count": -7.9, "on": 0})", "-8", -7, -1, false},
      {R"({"title": true, "count": true, "ratio": false})", "1", 1, 0, false},
      {R"({"title": "", "count": "", "ratio": ""})", "", 0, 0, false},
      // Missing keys, nulls and values that cannot stand for the property keep the defaults.
      {R"({})", std::nullopt, -1, -1, false},
      {R"({"title": null, "count": null, "ratio": null, "on": null})", std::nullopt, -1, -1, false},
      {R"({"title": {"a": 1}, "count": [1], "ratio": {}, "on": []})", std::nullopt, -1, -1, false},
      // Keys are matched exactly: the property's own name does not stand in for a renamed key.
      {R"({"Title": "x", "desc": "y", "COUNT": 9})", std::nullopt, -1, -1, false},
  };
  // All cases run through the same assertions, so the trace is what names the failing JSON.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    auto record = item(c.json);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->title, c.title);
    // Fractions are cut toward zero: 7.9 gives 7 and -7.9 gives -7. An empty text counts as a
    // value and gives 0, unlike null, which keeps -1.
    EXPECT_EQ(record->count, c.count);
    // A text without leading digits, such as "x", reads as 0 and overwrites the default.
    EXPECT_DOUBLE_EQ(record->ratio, c.ratio);
    EXPECT_EQ(record->on, c.on);
    // No case names "description", so this must stay absent even where the JSON has a "desc" key.
    EXPECT_EQ(record->desc, std::nullopt);
  }
  EXPECT_EQ(item(R"({"description": "导语"})")->desc, "导语");
}

TEST(JsonMapperTest, IntegersAreClampedToTheSettersType) {
  struct Case {
    const char* json;
    int32_t small;
    uint64_t positive;
    int64_t count;
  };
  // The first two rows step just past the int32_t limits, by one each way. In the last row 1e300
  // lands on the int64_t maximum even for the uint64_t setter, so a huge real does not reach the
  // upper half of the unsigned range; a negative number becomes 0 there.
  const Case cases[] = {
      {R"({"small": 2147483648, "positive": -1, "count": 18446744073709551615})",
       std::numeric_limits<int32_t>::max(), 0, std::numeric_limits<int64_t>::max()},
      {R"({"small": -2147483649, "positive": "5", "count": -1e300})",
       std::numeric_limits<int32_t>::min(), 5, std::numeric_limits<int64_t>::min()},
      {R"({"small": "99999999999999999999", "positive": 1e300, "count": "-99999999999999999999"})",
       std::numeric_limits<int32_t>::max(),
       static_cast<uint64_t>(std::numeric_limits<int64_t>::max()),
       std::numeric_limits<int64_t>::min()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    auto record = item(c.json);
    EXPECT_EQ(record->small, c.small);
    EXPECT_EQ(record->positive, c.positive);
    EXPECT_EQ(record->count, c.count);
  }
}

TEST(JsonMapperTest, NullableNumbersTellAMissingValueFromZero) {
  // With a plain integer the first three texts could look alike; the optional keeps "no page"
  // apart from page 0.
  EXPECT_EQ(item(R"({})")->page, std::nullopt);
  EXPECT_EQ(item(R"({"page": null})")->page, std::nullopt);
  EXPECT_EQ(item(R"({"page": 0})")->page, 0);
  EXPECT_EQ(item(R"({"page": "3"})")->page, 3);
}

// A reply parsed with a number beyond a double's range and a title cut in the middle of an
// emoji: the number reads as missing (each property keeps its default), the title keeps what
// it has, and the record's other values map as usual.
TEST(JsonMapperTest, ARecordWithAnOutOfRangeNumberOrABrokenTextMapsTheRest) {
  // This goes through kit::parseJson instead of item(), because json::parse throws on 1E400 and on
  // a lone surrogate.
  const std::optional<json> parsed = kit::parseJson(R"({
      "title": "全景\ud83d", "description": "\ude00ok", "count": 1E400, "small": -1E400,
      "ratio": 1e999, "page": 1E400, "on": 1E400, "positive": 5,
      "urls": ["http://a/1.png", 1E400, "http://a/2.png"], "tag_list": [{"name": 1E400}, {"name": "x"}]})");
  ASSERT_TRUE(parsed);
  auto record = Item::jsonMapper().make(*parsed);
  ASSERT_NE(record, nullptr);
  // The three bytes are U+FFFD in UTF-8, which takes the place of the half emoji.
  EXPECT_EQ(record->title, "全景\xEF\xBF\xBD");
  EXPECT_EQ(record->desc, "\xEF\xBF\xBDok");
  EXPECT_EQ(record->count, -1);
  EXPECT_EQ(record->small, -1);
  EXPECT_EQ(record->ratio, -1);
  EXPECT_EQ(record->page, std::nullopt);
  EXPECT_FALSE(record->on);
  EXPECT_EQ(record->positive, 5u);
  // The unreadable number was parsed as null, and a null element is dropped, not turned into an
  // empty text.
  EXPECT_EQ(record->urls, (std::vector<std::string>{"http://a/1.png", "http://a/2.png"}));
  ASSERT_EQ(record->tags.size(), 2u);
  // Only the name is missing; the object around it still makes a record, so the list keeps both
  // entries.
  EXPECT_EQ(record->tags[0]->name, std::nullopt);
  EXPECT_EQ(record->tags[1]->name, "x");
}

TEST(JsonMapperTest, ListsKeepTheirOrderAndLeaveOutWhatCannotBeAnElement) {
  auto record = item(R"({
      "urls": ["http://a/1.png", 7, null, {"u": 1}, ["x"], "http://a/2.png"],
      "tag_list": [{"name": "VR"}, "loose text", 3, null, {}, {"name": 360}],
      "main": {"name": "主"}})");
  // The number 7 is taken as its decimal text, while null, the object and the nested array are
  // left out. Positions in the result therefore need not match positions in the JSON.
  EXPECT_EQ(record->urls, (std::vector<std::string>{"http://a/1.png", "7", "http://a/2.png"}));
  // Of six elements the three objects remain: "VR", the empty one and 360.
  ASSERT_EQ(record->tags.size(), 3u);
  EXPECT_EQ(record->tags[0]->name, "VR");
  EXPECT_EQ(record->tags[1]->name, std::nullopt);  // an empty object is still a record
  EXPECT_EQ(record->tags[2]->name, "360");
  ASSERT_NE(record->main, nullptr);
  EXPECT_EQ(record->main->name, "主");

  // A list or record key holding another kind leaves the default (empty list, no record).
  auto wrong =
      item(R"({"urls": "http://a/1.png", "tag_list": {"name": "VR"}, "main": [{"name": "x"}]})");
  EXPECT_TRUE(wrong->urls.empty());
  EXPECT_TRUE(wrong->tags.empty());
  EXPECT_EQ(wrong->main, nullptr);
  auto empty = item(R"({"urls": [], "tag_list": []})");
  EXPECT_TRUE(empty->urls.empty());
  EXPECT_TRUE(empty->tags.empty());
}

TEST(JsonMapperTest, OnlyObjectsMakeRecords) {
  for (const char* text : {"null", "[]", "\"text\"", "12", "true"})
    EXPECT_EQ(item(text), nullptr) << text;
  // makeList wants an array and does not wrap a single object; recordsFromJson below accepts both
  // shapes.
  EXPECT_TRUE(Item::jsonMapper().makeList(json::parse(R"({"title": "x"})")).empty());

  // A reply's content: an array gives one record per object, a single object one record.
  auto many = kit::recordsFromJson<Tag>(json::parse(R"([{"name": "a"}, 5, {"name": "b"}])"));
  ASSERT_EQ(many.size(), 2u);
  EXPECT_EQ(many[1]->name, "b");
  auto one = kit::recordsFromJson<Tag>(json::parse(R"({"name": "a"})"));
  ASSERT_EQ(one.size(), 1u);
  EXPECT_EQ(one[0]->name, "a");
  EXPECT_TRUE(kit::recordsFromJson<Tag>(json::parse("\"a\"")).empty());
  // A default-constructed json is null, which gives no records.
  EXPECT_TRUE(kit::recordsFromJson<Tag>(json()).empty());
}

TEST(JsonMapperTest, ASubclassTakesOverItsBaseTable) {
  // The keys mix rows taken from Item, including its list of tags, with the one row Special adds.
  auto special = Special::jsonMapper().make(json::parse(
      R"({"title": "品牌", "count": "6", "logo": "http://a/logo.png", "tag_list": [{"name": "x"}]})"));
  ASSERT_NE(special, nullptr);
  EXPECT_EQ(special->title, "品牌");
  EXPECT_EQ(special->count, 6);
  EXPECT_EQ(special->logo, "http://a/logo.png");
  ASSERT_EQ(special->tags.size(), 1u);
}

TEST(JsonMapperTest, FillingKeepsWhatTheJsonDoesNotName) {
  // Unlike make(), fill() works on a record that already exists, so earlier values are at stake.
  Item record;
  record.setTitle("kept");
  record.setCount(9);
  Item::jsonMapper().fill(record, json::parse(R"({"description": "new"})"));
  EXPECT_EQ(record.title, "kept");
  EXPECT_EQ(record.count, 9);
  EXPECT_EQ(record.desc, "new");
  // JSON that is no object changes nothing, not even by resetting members.
  Item::jsonMapper().fill(record, json::parse(R"(["not", "an", "object"])"));
  EXPECT_EQ(record.desc, "new");
}

}  // namespace
