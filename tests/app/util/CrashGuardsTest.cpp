/*
 * Checks four guards that let list and dictionary reads and writes survive bad indexes, missing
 * entries and JSON of the wrong type. Reads return a pointer to the element or null. Stores change
 * the passed container in place or leave it as it was, while the building functions put an empty
 * text where an entry is missing. Most cases run on standard containers and again on JSON values,
 * since both must follow the same rules.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "util/NSArray+Crash.h"
#include "util/NSDictionary+Crash.h"
#include "util/NSMutableArray+Crash.h"
#include "util/NSMutableDictionary+Crash.h"

namespace {

using nlohmann::json;
using Texts = std::vector<std::optional<std::string>>;

TEST(ArrayGuardTest, ReadsPastTheEndGiveNothing) {
  const std::vector<std::string> three = {"a", "b", "c"};
  // The assertion stops the test on a null pointer, because the next line dereferences the result.
  ASSERT_NE(NSArray_Crash::objectAtIndex(three, 2), nullptr);
  EXPECT_EQ(*NSArray_Crash::objectAtIndex(three, 2), "c");
  EXPECT_EQ(NSArray_Crash::objectAtIndex(three, 3), nullptr);
  EXPECT_EQ(NSArray_Crash::objectAtIndex(three, 5), nullptr);
  EXPECT_EQ(NSArray_Crash::objectAtIndex(std::vector<int>{}, 0), nullptr);

  // Records handed from lists are shared pointers: the guard reads them without copying.
  const std::vector<std::shared_ptr<int>> records = {std::make_shared<int>(7)};
  // Comparing addresses shows that the guard returns a pointer into the caller's vector, so the
  // pointer lasts only as long as that element does.
  EXPECT_EQ(NSMutableArray_Crash::objectAtIndex(records, 0), &records[0]);

  const json list = json::parse(R"(["a", null, 3])");
  ASSERT_NE(NSArray_Crash::objectAtIndex(list, 2), nullptr);
  EXPECT_EQ(*NSArray_Crash::objectAtIndex(list, 2), 3);
  // A JSON null inside the list is an element like the others: index 1 gives a pointer to it,
  // while index 5 gives a null pointer.
  EXPECT_TRUE(NSArray_Crash::objectAtIndex(list, 1)->is_null());
  EXPECT_EQ(NSArray_Crash::objectAtIndex(list, 5), nullptr);
  // Not an array at all (a server sending an object or nothing).
  EXPECT_EQ(NSArray_Crash::objectAtIndex(json::parse(R"({"0": 1})"), 0), nullptr);
  EXPECT_EQ(NSArray_Crash::objectAtIndex(json(), 0), nullptr);
}

TEST(ArrayGuardTest, MissingEntriesOfANewArrayBecomeEmptyTexts) {
  EXPECT_EQ(NSArray_Crash::arrayWithObjects(Texts{"a", std::nullopt, "c"}),
            (std::vector<std::string>{"a", "", "c"}));
  // Only the null entry is replaced; the number 1 stays a number and is not turned into text.
  EXPECT_EQ(NSArray_Crash::arrayWithObjects(std::vector<json>{1, json(), "x"}), json({1, "", "x"}));
  EXPECT_EQ(NSArray_Crash::arrayWithObjects(std::vector<json>{}), json::array());
}

TEST(MutableArrayGuardTest, StoresReplaceAppendOrAreDropped) {
  struct Case {
    const char* what;
    std::optional<std::string> object;
    size_t index;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {"replace", "x", 1, {"a", "x", "c"}},
      {"append at the count", "d", 3, {"a", "b", "c", "d"}},
      {"past the count", "z", 7, {"a", "b", "c"}},
      {"nil object", std::nullopt, 0, {"a", "b", "c"}},
      {"nil at the count", std::nullopt, 3, {"a", "b", "c"}},
  };
  // Each case starts from a fresh three-element list, so index 3 is the count and appends, while 7
  // lies beyond it and changes nothing.
  for (const Case& c : cases) {
    std::vector<std::string> array = {"a", "b", "c"};
    NSMutableArray_Crash::setObject(array, c.object, c.index);
    EXPECT_EQ(array, c.expected) << c.what;

    json list = {"a", "b", "c"};
    // A missing object is passed as JSON null, the JSON counterpart of nullopt, and must be
    // dropped in the same way, even at the count.
    NSMutableArray_Crash::setObject(list, c.object ? json(*c.object) : json(), c.index);
    EXPECT_EQ(list, json(c.expected)) << c.what << " (json)";
  }
  json notAList = json::object();
  NSMutableArray_Crash::setObject(notAList, "x", 0);
  // The store must not turn an object into an array or add a key to it.
  EXPECT_EQ(notAList, json::object());
}

TEST(DictionaryGuardTest, MissingKeysAndObjectsBecomeEmptyTexts) {
  EXPECT_EQ(
      NSDictionary_Crash::dictionaryWithObjects(Texts{"1", std::nullopt}, Texts{"uid", "token"}),
      (std::map<std::string, std::string>{{"uid", "1"}, {"token", ""}}));
  // Two missing keys both become "": one entry, the later object wins.
  EXPECT_EQ(NSDictionary_Crash::dictionaryWithObjects(Texts{"a", "b", "c"},
                                                      Texts{std::nullopt, "k", std::nullopt}),
            (std::map<std::string, std::string>{{"", "c"}, {"k", "b"}}));
  // Pairs go as far as the shorter list.
  EXPECT_EQ(NSDictionary_Crash::dictionaryWithObjects(Texts{"1", "2"}, Texts{"a"}).size(), 1u);

  // nlohmann::json reads a braced list as an object when each element is a pair starting with a
  // string, so the expected value here is an object, including the empty key.
  EXPECT_EQ(NSDictionary_Crash::dictionaryWithObjects(std::vector<json>{5, json(), "x"},
                                                      Texts{"page", "token", std::nullopt}),
            json({{"page", 5}, {"token", ""}, {"", "x"}}));
}

TEST(MutableDictionaryGuardTest, NilObjectStoresAnEmptyTextAndNilKeyIsDropped) {
  std::map<std::string, std::string> dictionary;
  NSMutableDictionary_Crash::setObject(dictionary, std::string("1"), std::string("uid"));
  NSMutableDictionary_Crash::setObject(dictionary, std::nullopt, std::string("token"));
  // A missing object and a missing key differ: the first stores "" under its key, the second adds
  // no entry, so no "" key appears.
  NSMutableDictionary_Crash::setObject(dictionary, std::string("x"), std::nullopt);
  EXPECT_EQ(dictionary, (std::map<std::string, std::string>{{"uid", "1"}, {"token", ""}}));

  json params = json::object();
  NSMutableDictionary_Crash::setObject(params, 3, std::string("page"));
  NSMutableDictionary_Crash::setObject(params, json(), std::string("token"));
  NSMutableDictionary_Crash::setObject(params, "x", std::nullopt);
  EXPECT_EQ(params, json({{"page", 3}, {"token", ""}}));
  json notADictionary = json::array();
  NSMutableDictionary_Crash::setObject(notADictionary, 1, std::string("a"));
  // A value that is not an object stays an empty array.
  EXPECT_EQ(notADictionary, json::array());
}

}  // namespace
