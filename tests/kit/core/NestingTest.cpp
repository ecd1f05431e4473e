// One nesting limit for every JSON and property-list conversion: values at the limit pass,
// one level more is refused, and so is a value some 30,000 levels deep (a 60 kB reply), on a
// thread whose stack a recursion of that depth would overflow.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "CoreTestSupport.h"
#include "kit/core/FileManager.h"
#include "kit/core/Json.h"
#include "kit/core/JsonValue.h"
#include "kit/core/KeyedArchive.h"
#include "kit/core/Nesting.h"
#include "kit/core/Plist.h"
#include "kit/testing/SmallStack.h"

namespace {

using kit::json;
using kit::kMaxNestingDepth;
using kit::Value;

// Half the 8 MB a thread gets here: the conversions at the limit fit it even in the sanitizer
// build, while 30,000 levels of any recursion overflow it.
constexpr size_t kSmallStack = 4 << 20;
constexpr int kDeep = 30000;

// Arrays, each holding the next; `depth` levels ("[[]]" is 2).
std::string nestedText(int depth) {
  return std::string(size_t(depth), '[') + std::string(size_t(depth), ']');
}

// Built level by level with moves: no copy (which would recurse) is made.
json nestedJson(int depth) {
  json value = json::array();
  for (int i = 1; i < depth; ++i) {
    json outer = json::array();
    outer.push_back(std::move(value));
    value = std::move(outer);
  }
  return value;
}

Value nestedValue(int depth) {
  Value value = Value::array();
  for (int i = 1; i < depth; ++i) {
    Value::Array outer;
    outer.push_back(std::move(value));
    value = Value(std::move(outer));
  }
  return value;
}

std::string nestedXmlPlist(int depth) {
  std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">";
  for (int i = 0; i < depth; ++i) text += "<array>";
  for (int i = 0; i < depth; ++i) text += "</array>";
  return text + "</plist>\n";
}

// A binary property list written by hand (the library's writer is held to the limit too):
// `depth` arrays each holding the next, as the archive of a plain value ({"$class": "$value",
// "root": ...}, one level more) when `archived`. `loop` makes the innermost array hold the
// outermost one instead of nothing.
std::string nestedBinaryPlist(int depth, bool archived, bool loop = false) {
  std::vector<std::string> objects;  // each object's bytes; references are two bytes wide
  auto ref = [](size_t index) { return std::string{char(index >> 8), char(index & 0xFF)}; };
  const size_t first = archived ? 4 : 0;  // the dictionary and its three texts come first
  if (archived) {
    objects.push_back("\xD2" + ref(1) + ref(3) + ref(2) + ref(first));
    objects.push_back("\x56$class");
    objects.push_back("\x56$value");
    objects.push_back("\x54root");
  }
  for (int i = 0; i < depth; ++i) {
    const bool last = i + 1 == depth;
    if (last && !loop)
      objects.push_back("\xA0");
    else
      objects.push_back("\xA1" + ref(last ? first : first + size_t(i) + 1));
  }
  std::string bytes = "bplist00";
  std::vector<uint32_t> offsets;
  for (const std::string& object : objects) {
    offsets.push_back(uint32_t(bytes.size()));
    bytes += object;
  }
  const uint64_t table = bytes.size();
  for (uint32_t offset : offsets)
    for (int shift = 24; shift >= 0; shift -= 8) bytes += char((offset >> shift) & 0xFF);
  auto be64 = [&bytes](uint64_t v) {
    for (int shift = 56; shift >= 0; shift -= 8) bytes += char((v >> shift) & 0xFF);
  };
  bytes += std::string(6, '\0');
  bytes += char(4);  // offset size
  bytes += char(2);  // reference size
  be64(objects.size());
  be64(0);  // the top object
  be64(table);
  return bytes;
}

class NestingTest : public kit_test::TempHomeTest {};

TEST_F(NestingTest, EveryConversionTakesTheLimitAndRefusesDeeper) {
  const std::string file = home_ / "archive";
  struct Case {
    const char* what;
    // Whether the conversion took a value `depth` levels deep.
    std::function<bool(int depth)> accepts;
  } cases[] = {
      {"parse JSON", [](int d) { return kit::parseJson(nestedText(d)).has_value(); }},
      {"parse JSON in an object",
       [](int d) {
         return kit::parseJson("{\"a\":" + nestedText(d - 1) + ",\"b\":\"[[[\"}").has_value();
       }},
      {"check a JSON value", [](int d) { return kit::withinNestingLimit(nestedJson(d)); }},
      {"JSON to value", [](int d) { return kit::fromJson(nestedJson(d)).has_value(); }},
      {"value to JSON", [](int d) { return kit::toJson(nestedValue(d)).has_value(); }},
      {"value to binary plist",
       [](int d) { return !kit::plistData(nestedValue(d), kit::PlistFormat::Binary).empty(); }},
      {"value to XML plist",
       [](int d) { return !kit::plistData(nestedValue(d), kit::PlistFormat::Xml).empty(); }},
      {"write an archive",  // the archive's dictionary is one level
       [&](int d) {
         kit::FileManager::removeItem(file);
         return kit::archiveValue(nestedValue(d - 1), file) && kit::FileManager::fileExists(file);
       }},
      {"read a binary plist",
       [](int d) { return kit::readPlistData(nestedBinaryPlist(d, false)).has_value(); }},
      {"read an XML plist",
       [](int d) { return kit::readPlistData(nestedXmlPlist(d)).has_value(); }},
      {"read an archive back",
       [&](int d) {
         kit::FileManager::writeFileAtomically(file, nestedBinaryPlist(d - 1, true));
         return kit::unarchiveValue(file).has_value();
       }},
  };
  for (const Case& c : cases) {
    for (int depth : {kMaxNestingDepth, kMaxNestingDepth + 1, kDeep}) {
      SCOPED_TRACE(testing::Message() << c.what << ", " << depth << " levels");
      bool accepted = false;
      ASSERT_TRUE(kit::testing::runOnSmallStack(kSmallStack, [&] { accepted = c.accepts(depth); }));
      EXPECT_EQ(accepted, depth <= kMaxNestingDepth);
    }
  }
}

TEST_F(NestingTest, PropertyListsThatHoldThemselvesAreRefused) {
  for (int depth : {1, 2, 5}) {
    SCOPED_TRACE(depth);
    bool read = true;
    ASSERT_TRUE(kit::testing::runOnSmallStack(kSmallStack, [&] {
      read = kit::readPlistData(nestedBinaryPlist(depth, false, /*loop=*/true)).has_value();
    }));
    EXPECT_FALSE(read);
  }
}

TEST_F(NestingTest, TheJsonDepthIsCountedOutsideTexts) {
  // Brackets inside texts, escaped quotes included, are no levels.
  std::string text = "[\"" + std::string(600, '[') + "\\\"" + std::string(600, '{') + "\"]";
  auto parsed = kit::parseJson(text);
  ASSERT_TRUE(parsed);
  EXPECT_EQ((*parsed)[0].get<std::string>().size(), 1201u);
  // Closing more than was opened is not JSON, whatever the depth.
  EXPECT_FALSE(kit::parseJson("]]]" + nestedText(kMaxNestingDepth)));
  EXPECT_FALSE(kit::parseJson(nestedText(kMaxNestingDepth).substr(0, kMaxNestingDepth + 10)));
}

}  // namespace
