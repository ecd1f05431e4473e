/*
 * Pins down the contract of kit::Value, a variant holding null, bool, integer, real, string, data,
 * date, array or dictionary. The cases go from construction through lenient reading, where a wrong
 * kind or a missing member yields a default or Null instead of an error, to equality, mutation and
 * storage. Each test builds its own values and shares no state with the others, so they can run in
 * any order.
 */
#include "kit/core/Value.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <string>

#include "CoreTestSupport.h"
#include "kit/core/Plist.h"

namespace {

using kit::Value;

TEST(ValueTest, BuildersMakeTheirKinds) {
  struct Case {
    Value value;
    Value::Type type;
  };
  const Case cases[] = {
      {Value(), Value::Type::Null},
      {Value(nullptr), Value::Type::Null},
      {Value(static_cast<const char*>(nullptr)), Value::Type::Null},
      {Value(true), Value::Type::Bool},
      {Value(7), Value::Type::Integer},
      {Value(int64_t{1} << 40), Value::Type::Integer},
      {Value(2u), Value::Type::Integer},
      {Value(0.5), Value::Type::Real},
      {Value(0.5f), Value::Type::Real},
      {Value("text"), Value::Type::String},
      {Value(std::string("text")), Value::Type::String},
      {Value::data(std::string_view("\x00\x01", 2)), Value::Type::Data},
      {Value::date(1.7e9), Value::Type::Date},
      {Value::array({1, "two"}), Value::Type::Array},
      {Value::dictionary({{"k", 1}}), Value::Type::Dictionary},
  };
  for (const auto& c : cases) EXPECT_EQ(c.value.type(), c.type) << c.value.debugDescription();
}

TEST(ValueTest, NumbersConvertAndOtherKindsGiveTheDefault) {
  // Reals are cut toward zero, not rounded or floored: 3.99 gives 3 and -3.99 gives -3.
  EXPECT_EQ(Value(3.99).asInt(), 3);
  EXPECT_EQ(Value(-3.99).asInt(), -3);
  // 1e30 is far beyond the int64_t range (about 9.2e18), where a bare cast would be undefined
  // behaviour, so the result is clamped to the maximum. NaN has no nearest integer and takes the
  // caller's default.
  EXPECT_EQ(Value(1e30).asInt(), std::numeric_limits<int64_t>::max());
  EXPECT_EQ(Value(std::numeric_limits<double>::quiet_NaN()).asInt(9), 9);
  EXPECT_DOUBLE_EQ(Value(int64_t{5}).asDouble(), 5.0);
  EXPECT_TRUE(Value(2).asBool());
  // The default is true on purpose: getting false shows that 0.0 was converted and the default not
  // used.
  EXPECT_FALSE(Value(0.0).asBool(true));
  EXPECT_EQ(Value(true).asInt(), 1);

  EXPECT_EQ(Value("12").asInt(-1), -1);  // texts are not numbers here
  EXPECT_EQ(Value(12).asString("none"), "none");
  EXPECT_DOUBLE_EQ(Value::date(5).asDouble(-1), -1);
  EXPECT_DOUBLE_EQ(Value(5.0).asDate(-1), -1);
  EXPECT_TRUE(Value("x").asArray().empty());
  EXPECT_TRUE(Value(1).asDictionary().empty());
  EXPECT_TRUE(Value().asData().empty());
}

TEST(ValueTest, MissingMembersReadAsNull) {
  Value v = Value::dictionary(
      {{"user", Value::dictionary({{"name", "ann"}, {"tags", Value::array({"a", "b"})}})}});
  EXPECT_EQ(v["user"]["name"].asString(), "ann");
  EXPECT_EQ(v["user"]["tags"][1].asString(), "b");
  // Index 2 is one past the two tags. Since a miss reads as Null and Null can itself be indexed, a
  // chain of lookups needs no check at each step.
  EXPECT_TRUE(v["user"]["tags"][2].isNull());
  EXPECT_TRUE(v["nobody"]["name"].isNull());
  EXPECT_TRUE(v[0].isNull());
  EXPECT_EQ(v.find("nobody"), nullptr);
  ASSERT_NE(v.find("user"), nullptr);
  EXPECT_EQ(v.find("user")->size(), 2u);
  EXPECT_EQ(Value("abc").find("a"), nullptr);
}

TEST(ValueTest, EqualityIsDeepAndKindExact) {
  Value a = Value::dictionary({{"list", Value::array({1, 2.5, "x", Value::data("\x01")})}});
  Value b = a;
  EXPECT_EQ(a, b);
  // Only one byte, two levels down, differs now, so the comparison must descend into the array and
  // the data to notice it.
  b.set("list", Value::array({1, 2.5, "x", Value::data("\x02")}));
  EXPECT_NE(a, b);
  EXPECT_NE(Value(1), Value(1.0));
  EXPECT_NE(Value(1), Value(true));
  EXPECT_NE(Value::date(5), Value(5.0));
  EXPECT_NE(Value("1"), Value(1));
  EXPECT_EQ(Value(), Value(nullptr));
}

TEST(ValueTest, CopiesAreIndependentAndMutationHelpersWork) {
  Value original = Value::dictionary({{"a", 1}});
  Value copy = original;
  copy.set("b", 2).set("a", Value());  // null removes
  EXPECT_EQ(original, Value::dictionary({{"a", 1}}));
  EXPECT_EQ(copy, Value::dictionary({{"b", 2}}));

  // Starts as Null; the first append turns it into an array.
  Value list;
  list.append(1).append("two");
  EXPECT_EQ(list, Value::array({1, "two"}));
  list.mutableArray()->pop_back();
  EXPECT_EQ(list.size(), 1u);
  EXPECT_EQ(Value(3).mutableDictionary(), nullptr);
  EXPECT_TRUE(copy.erase("b"));
  EXPECT_FALSE(copy.erase("b"));
}

TEST(ValueTest, AssigningAMemberToItsContainerIsSafe) {
  Value v = Value::dictionary({{"inner", Value::dictionary({{"x", 1}})}});
  // Releasing the old dictionary before taking over "inner" would destroy the source halfway
  // through the assignment.
  v = v["inner"];  // the source lives inside the destination
  EXPECT_EQ(v, Value::dictionary({{"x", 1}}));
  Value w = Value::array({Value::array({"deep"})});
  w = std::move((*w.mutableArray())[0]);
  EXPECT_EQ(w, Value::array({"deep"}));
}

}  // namespace

// A string sharing its text reads, compares, copies and is written like one holding it, and
// its copies share the text instead of copying it.
TEST(ValueTest, SharedTextsActAsHeldOnes) {
  auto text = std::make_shared<const std::string>("[{\"id\": \"视频\"}]");
  const Value shared(text);
  const Value held(*text);
  EXPECT_TRUE(shared.isString());
  EXPECT_EQ(shared, held);
  EXPECT_EQ(held, shared);
  EXPECT_EQ(shared.asString(), *text);
  EXPECT_NE(shared, Value("other"));
  const Value copy = shared;
  // Equal pointers, not just equal characters, prove that the copy made no new buffer.
  EXPECT_EQ(copy.stringView().data(), text->data());
  Value moved = copy;
  Value target = std::move(moved);
  EXPECT_EQ(target.stringView().data(), text->data());
  EXPECT_EQ(kit::plistData(Value::dictionary({{"t", shared}}), kit::PlistFormat::Binary),
            kit::plistData(Value::dictionary({{"t", held}}), kit::PlistFormat::Binary));
  EXPECT_TRUE(Value(std::shared_ptr<const std::string>()).isNull());
}
