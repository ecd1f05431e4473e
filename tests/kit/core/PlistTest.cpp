#include "kit/core/Plist.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "CoreTestSupport.h"
#include "kit/core/FileManager.h"
#include "kit/core/KeyedArchive.h"

namespace {

using kit::PlistFormat;
using kit::Value;

Value sample() {
  Value::Bytes bytes;
  for (int i = 0; i < 256; ++i) bytes.push_back(static_cast<uint8_t>(i));
  return Value::dictionary({
      {"bool", true},
      {"false", false},
      {"int", 42},
      {"negative", int64_t{-7}},
      {"min", std::numeric_limits<int64_t>::min()},
      {"max", std::numeric_limits<int64_t>::max()},
      {"real", 0.1},
      {"tiny", -1.5e-300},
      {"text", "VR视频 & <tags> \"quoted\""},
      {"emoji", "😀👍🏽"},
      {"empty", ""},
      {"data", Value::data(bytes)},
      {"noData", Value::data(Value::Bytes{})},
      {"date", Value::date(1'700'000'000.0)},
      {"before1970", Value::date(-86'400.0)},
      {"list", Value::array({1, "two", Value::array({}), Value::dictionary({})})},
      {"nested", Value::dictionary({{"deeper", Value::dictionary({{"k", "v"}})}})},
  });
}

class PlistFormatTest : public ::testing::TestWithParam<PlistFormat> {};

TEST_P(PlistFormatTest, EveryKindRoundTrips) {
  std::string bytes = kit::plistData(sample(), GetParam());
  ASSERT_FALSE(bytes.empty());
  auto back = kit::readPlistData(bytes);
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, sample());
}

TEST_P(PlistFormatTest, NullsAreLeftOutAndANullRootIsNotWritten) {
  Value v = Value::dictionary({{"keep", 1}, {"gone", Value()}});
  v.mutableDictionary()->at("gone") = Value();  // set() would have removed it already
  Value list = Value::array({1, Value(), 2});
  auto back =
      kit::readPlistData(kit::plistData(Value::dictionary({{"d", v}, {"l", list}}), GetParam()));
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, Value::dictionary(
                       {{"d", Value::dictionary({{"keep", 1}})}, {"l", Value::array({1, 2})}}));
  EXPECT_TRUE(kit::plistData(Value(), GetParam()).empty());
}

// Long lists (records of a long server reply) read back whole and in order, nested ones too.
TEST_P(PlistFormatTest, LongListsKeepTheirOrder) {
  Value::Array records;
  for (int64_t i = 0; i < 5'000; ++i)
    records.push_back(Value::dictionary(
        {{"id", i}, {"tags", Value::array({Value("t" + std::to_string(i)), Value(i % 7)})}}));
  const Value root = Value::dictionary({{"records", Value(records)}, {"after", "end"}});
  auto back = kit::readPlistData(kit::plistData(root, GetParam()));
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, root);
}

INSTANTIATE_TEST_SUITE_P(Formats, PlistFormatTest,
                         ::testing::Values(PlistFormat::Xml, PlistFormat::Binary),
                         [](const auto& info) {
                           return info.param == PlistFormat::Xml ? "Xml" : "Binary";
                         });

TEST(PlistTest, BinaryDatesKeepMicrosecondsXmlDatesWholeSeconds) {
  Value v = Value::array({Value::date(1'700'000'000.25), Value::date(-0.5)});
  auto binary = kit::readPlistData(kit::plistData(v, PlistFormat::Binary));
  ASSERT_TRUE(binary);
  EXPECT_EQ(*binary, v);
  auto xml = kit::readPlistData(kit::toXmlPlist(v));
  ASSERT_TRUE(xml);
  EXPECT_EQ((*xml)[0].asDate(), 1'700'000'000.0);
}

TEST(PlistTest, XmlIsTheStandardForm) {
  std::string xml = kit::toXmlPlist(Value::dictionary({{"n", 5}, {"s", "a<b"}}));
  EXPECT_NE(xml.find("<plist version=\"1.0\">"), std::string::npos);
  EXPECT_NE(xml.find("<key>n</key>"), std::string::npos);
  EXPECT_NE(xml.find("<integer>5</integer>"), std::string::npos);
  EXPECT_NE(xml.find("a&lt;b"), std::string::npos);
}

TEST(PlistTest, ReadsHandWrittenXml) {
  const char* text = R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0">
<dict>
  <key>id</key><integer>-3</integer>
  <key>ratio</key><real>2.5</real>
  <key>on</key><true/>
  <key>when</key><date>2001-01-01T00:00:10Z</date>
  <key>blob</key><data>AAEC</data>
</dict>
</plist>)";
  auto v = kit::readPlistData(std::string_view(text));
  ASSERT_TRUE(v);
  EXPECT_EQ((*v)["id"], Value(-3));
  EXPECT_EQ((*v)["ratio"], Value(2.5));
  EXPECT_EQ((*v)["on"], Value(true));
  EXPECT_EQ((*v)["when"], Value::date(978'307'210.0));
  EXPECT_EQ((*v)["blob"], Value::data(std::string_view("\x00\x01\x02", 3)));
}

TEST(PlistTest, GarbageIsNotAPropertyList) {
  const std::string cases[] = {"",
                               "hello",
                               "bplist00",
                               std::string("bplist00\x00\x01\x02", 11),
                               "<plist><dict><key>a</key></plist>",
                               "{\"json\": true}"};
  for (const auto& bytes : cases) EXPECT_FALSE(kit::readPlistData(bytes)) << bytes;
}

// A binary property list of `objects` (object 0 is the root) with one-byte offsets and
// references, as small lists are written.
std::string binaryPlist(const std::vector<std::string>& objects) {
  std::string out = "bplist00", offsets;
  for (const auto& object : objects) {
    offsets.push_back(static_cast<char>(out.size()));
    out += object;
  }
  const uint64_t table = out.size();
  out += offsets;
  out += std::string(6, '\0') + "\x01\x01";  // offset and reference sizes
  for (uint64_t field : {uint64_t{objects.size()}, uint64_t{0}, table})
    for (int shift = 56; shift >= 0; shift -= 8) out.push_back(static_cast<char>(field >> shift));
  return out;
}

// A UTF-16 string object (big-endian units, fewer than 15).
std::string utf16(std::initializer_list<char16_t> text) {
  std::string out(1, static_cast<char>(0x60 | text.size()));
  for (char16_t unit : text) {
    out.push_back(static_cast<char>(unit >> 8));
    out.push_back(static_cast<char>(unit & 0xFF));
  }
  return out;
}

const std::string kOne("\x10\x01", 2);    // the integer 1
std::string dictOf(int key, int value) {  // one member, by object references
  return {'\xD1', static_cast<char>(key), static_cast<char>(value)};
}

// libplist 2.2.0 ends the process (a failed assertion) when it hands out a key holding a NUL,
// which only UTF-16 can spell in a binary list; such lists read as corrupt. NULs in string
// values are read as they are.
TEST(PlistTest, KeysHoldingANulReadAsCorruptInsteadOfEndingTheProcess) {
  const std::string nulKey = binaryPlist({dictOf(1, 2), utf16({0x4E2D, 0}), kOne});
  ASSERT_EQ(nulKey.size(), 53u);
  struct Case {
    const char* name;
    std::string bytes;
    std::optional<Value> expect;
  };
  const Case cases[] = {
      {"key 中\\0", nulKey, std::nullopt},
      {"key \\0 deeper", binaryPlist({"\xA1\x01", dictOf(2, 3), utf16({0}), kOne}), std::nullopt},
      {"key 中a", binaryPlist({dictOf(1, 2), utf16({0x4E2D, u'a'}), kOne}),
       Value::dictionary({{"中a", 1}})},
      {"value 中\\0", binaryPlist({dictOf(1, 2), "\x51k", utf16({0x4E2D, 0})}),
       Value::dictionary({{"k", std::string("中\0", 4)}})},
      // Only keys trip the library; a string with a NUL elsewhere is read as it is.
      {"array item 中\\0", binaryPlist({"\xA1\x01", utf16({0x4E2D, 0})}),
       Value::array({std::string("中\0", 4)})},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(kit::readPlistData(c.bytes), c.expect) << c.name;
  }
  kit_test::TempDir dir;
  ASSERT_TRUE(kit::FileManager::writeFileAtomically(dir / "corrupt.plist", nulKey));
  EXPECT_EQ(kit::readPlist(dir / "corrupt.plist"), std::nullopt);
  EXPECT_EQ(kit::unarchiveFile(dir / "corrupt.plist"), std::nullopt);
}

TEST(PlistTest, FilesAreWrittenAtomicallyAndReadBack) {
  kit_test::TempDir dir;
  std::string path = dir / "settings.plist";
  ASSERT_TRUE(kit::writePlist(sample(), path, PlistFormat::Binary));
  ASSERT_TRUE(kit::writePlist(Value::dictionary({{"v", 2}}), path, PlistFormat::Xml));
  EXPECT_EQ(kit::readPlist(path), Value::dictionary({{"v", 2}}));
  EXPECT_EQ(kit::FileManager::contentsOfDirectory(dir.path()),
            std::vector<std::string>{"settings.plist"});
  EXPECT_FALSE(kit::readPlist(dir / "missing.plist"));
  EXPECT_FALSE(kit::writePlist(sample(), dir / "no/folder.plist"));
}

}  // namespace

// Binary lists store texts as C strings, in ASCII or UTF-16: a text ends at its first NUL, and
// one that is not well-formed UTF-8 is cut where it stops being so (or, from its first byte,
// makes the list unreadable). The long texts take the marker's extra length.
TEST(PlistTest, BinaryTextsReadBackAsStored) {
  struct Case {
    std::string key, text;
    std::optional<Value> back;  // of {key: text, "n": 1}
  };
  auto withN = [](std::initializer_list<std::pair<const std::string, Value>> members) {
    Value v = Value::dictionary(members);
    v.set("n", 1);
    return v;
  };
  const Case cases[] = {
      {"v", std::string("a\0b", 3), withN({{"v", "a"}})},
      {"v", std::string("中\0文", 7), withN({{"v", "中"}})},
      {std::string("k\0x", 3), "v", withN({{"k", "v"}})},
      {"v", "x😀y", withN({{"v", "x😀y"}})},
      {"v", "a fairly long ascii text", withN({{"v", "a fairly long ascii text"}})},
      {"v", "一二三四五六七八九十一二三四五六", withN({{"v", "一二三四五六七八九十一二三四五六"}})},
      {"键", "值", withN({{"键", "值"}})},
      {"v", "ab\xc3", withN({{"v", "ab"}})},
      {"v", "ok\xe4\xb8\xadz\xff tail", withN({{"v", "ok中z"}})},
      {"v", "\xed\xa0\x80", withN({{"v", ""}})},
      {"v", "\xf4\x90\x80\x80", withN({{"v", ""}})},
      {"\xe4\xb8", "v", withN({{"ĸ", "v"}})},
      {"v", "\xff", std::nullopt},
  };
  for (const auto& c : cases) {
    const Value in = withN({{c.key, c.text}});
    EXPECT_EQ(kit::readPlistData(kit::plistData(in, PlistFormat::Binary)), c.back)
        << Value(c.key).debugDescription() << ": " << Value(c.text).debugDescription();
  }
}

// Object references and offsets take one, two or four bytes as the list grows.
TEST(PlistTest, BinaryListsOfEverySizeReadBack) {
  for (int64_t n : {0, 1, 200, 300, 70'000}) {
    Value::Array items;
    for (int64_t i = 0; i < n; ++i)
      items.push_back(i % 3 ? Value(i * 1'000'003) : Value("t" + std::to_string(i % 500)));
    const Value root = Value::dictionary({{"items", Value(items)}});
    auto back = kit::readPlistData(kit::plistData(root, PlistFormat::Binary));
    ASSERT_TRUE(back) << n;
    EXPECT_EQ(*back, root) << n;
  }
}

// A binary file is written as it is made, in pieces: long texts (ASCII, UTF-16 with surrogate
// pairs) and tables that cross the pieces' edges give the same bytes as the whole encoding.
TEST(PlistTest, BinaryFilesWrittenInPiecesHoldTheWholeEncoding) {
  kit_test::TempDir dir;
  std::string ascii, wide;
  for (int i = 0; i < 30'000; ++i) {
    ascii += "text " + std::to_string(i) + ",";
    wide += i % 7 ? "视频" : "😀";
  }
  Value::Array records;
  for (int i = 0; i < 20'000; ++i)
    records.push_back(Value::dictionary({{"id", i}, {"name", "第" + std::to_string(i) + "集"}}));
  for (const Value& root :
       {Value::dictionary({{"ascii", ascii}, {"wide", wide}, {"records", Value(records)}}),
        Value(ascii), Value::array({wide, 1, ascii})}) {
    const std::string path = dir / "pieces.plist";
    ASSERT_TRUE(kit::writePlist(root, path, PlistFormat::Binary));
    const auto file = kit::FileManager::readText(path);
    ASSERT_TRUE(file);
    EXPECT_EQ(*file, kit::plistData(root, PlistFormat::Binary));
    EXPECT_EQ(kit::readPlist(path), root);
  }
}
