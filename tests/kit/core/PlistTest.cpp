#include "kit/core/Plist.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <iterator>
#include <limits>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "CoreTestSupport.h"
#include "kit/core/FileManager.h"
#include "kit/core/KeyedArchive.h"
#include "kit/testing/PlistReference.h"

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

namespace {

// Equal values, reals and dates by their bits (NaN included).
bool sameValue(const Value& a, const Value& b) {
  if (a.type() != b.type()) return false;
  switch (a.type()) {
    case Value::Type::Real:
    case Value::Type::Date: {
      const double x = a.isReal() ? a.asDouble() : a.asDate();
      const double y = b.isReal() ? b.asDouble() : b.asDate();
      return std::bit_cast<uint64_t>(x) == std::bit_cast<uint64_t>(y);
    }
    case Value::Type::Array:
      return std::equal(a.asArray().begin(), a.asArray().end(), b.asArray().begin(),
                        b.asArray().end(), sameValue);
    case Value::Type::Dictionary:
      return std::equal(a.asDictionary().begin(), a.asDictionary().end(),
                        b.asDictionary().begin(), b.asDictionary().end(),
                        [](const auto& x, const auto& y) {
                          return x.first == y.first && sameValue(x.second, y.second);
                        });
    default:
      return a == b;
  }
}

// Empty when kit's reader and the library's agree on `bytes`, else how they differ.
std::string disagreement(std::string_view bytes) {
  const std::optional<Value> ours = kit::readPlistData(bytes),
                             library = kit::detail::readPlistDataWithLibrary(bytes);
  if (ours.has_value() != library.has_value())
    return ours ? "read " + ours->debugDescription() + ", the library refuses it"
                : "refused, the library reads " + library->debugDescription();
  if (ours && !sameValue(*ours, *library))
    return "read " + ours->debugDescription() + ", the library " + library->debugDescription();
  return "";
}

std::string hex(std::string_view bytes) {
  std::string out;
  char buf[4];
  for (unsigned char c : bytes) {
    std::snprintf(buf, sizeof buf, "%02x", c);
    out += buf;
  }
  return out;
}

// A big-endian number of `width` bytes.
std::string be(uint64_t n, int width) {
  std::string out;
  for (int i = width - 1; i >= 0; --i) out.push_back(static_cast<char>(i >= 8 ? 0 : n >> (8 * i)));
  return out;
}

// Sets a trailer field of a binary list: its offset size, reference size (one byte each), or
// object count, top index and table offset (eight bytes each).
enum class Field { OffsetSize, RefSize, Count, Top, Table };
std::string withTrailer(std::string bytes, Field field, uint64_t value) {
  const size_t trailer = bytes.size() - 32;
  switch (field) {
    case Field::OffsetSize: bytes[trailer + 6] = static_cast<char>(value); break;
    case Field::RefSize: bytes[trailer + 7] = static_cast<char>(value); break;
    case Field::Count: bytes.replace(trailer + 8, 8, be(value, 8)); break;
    case Field::Top: bytes.replace(trailer + 16, 8, be(value, 8)); break;
    case Field::Table: bytes.replace(trailer + 24, 8, be(value, 8)); break;
  }
  return bytes;
}
// Sets the offset of object `index` in a list made by binaryPlist().
std::string withOffset(std::string bytes, size_t index, uint8_t offset) {
  const size_t table = static_cast<size_t>(bytes[bytes.size() - 1]);
  bytes[table + index] = static_cast<char>(offset);
  return bytes;
}

std::string one(const std::string& object) { return binaryPlist({object}); }
std::string bytesOf(std::initializer_list<int> bytes) {
  std::string out;
  for (int b : bytes) out.push_back(static_cast<char>(b));
  return out;
}
std::string realObject(double d) { return "\x23" + be(std::bit_cast<uint64_t>(d), 8); }
std::string dateObject(double d) { return "\x33" + be(std::bit_cast<uint64_t>(d), 8); }

// binaryPlist() with two-byte offsets and references, for lists of more than 255 bytes.
std::string widePlist(const std::vector<std::string>& objects) {
  std::string out = "bplist00", offsets;
  for (const auto& object : objects) {
    offsets += be(out.size(), 2);
    out += object;
  }
  const uint64_t table = out.size();
  out += offsets + std::string(6, '\0') + "\x02\x02" + be(objects.size(), 8) + be(0, 8) +
         be(table, 8);
  return out;
}
// An array of two-byte references.
std::string wideArray(std::initializer_list<int> refs) {
  std::string out = refs.size() < 15 ? std::string(1, static_cast<char>(0xA0 | refs.size()))
                                     : "\xAF\x10" + be(refs.size(), 1);
  for (int ref : refs) out += be(ref, 2);
  return out;
}

TEST(PlistBinaryReaderTest, ReadsWhatTheLibraryReads) {
  const std::string list = binaryPlist({"\xA2\x01\x02", "\x51k", kOne});
  std::vector<std::pair<std::string, std::string>> cases = {
      // Booleans, null, fill and unknown markers.
      {"true", one("\x09")}, {"false", one("\x08")}, {"null", one(bytesOf({0x00}))},
      {"fill", one("\x0F")}, {"0x01", one("\x01")}, {"0x70", one("\x70")},
      {"0x90", one(bytesOf({0x90, 0}))}, {"0xB0", one("\xB0")}, {"0xE0", one("\xE0")},
      {"0xF0", one("\xF0")},
      // Integers of every width, cut short, too wide.
      {"int 1", one("\x10\xFF")}, {"int 2", one("\x11\xFF\xFE")},
      {"int 4", one(bytesOf({0x12, 0x80, 0, 0, 1}))}, {"int 8 -1", one("\x13" + be(~0ull, 8))},
      {"int 8 min", one("\x13\x80" + std::string(7, '\0'))},
      {"int 16 small", one("\x14" + be(0, 8) + be(5, 8))},
      {"int 16 high", one("\x14" + be(0x0102030405060708, 8) + be(0x8000000000000001, 8))},
      {"int 16 -1", one("\x14" + be(~0ull, 8) + be(~0ull, 8))},
      {"int 3", one("\x15" + std::string(32, '\x01'))}, {"int 8 short", one("\x13\x01\x02")},
      {"int 128", one("\x17" + std::string(128, '\x01'))},
      {"int 256", one("\x18" + std::string(256, '\x01'))},
      // Reals and dates.
      {"real 4", one("\x22" + be(std::bit_cast<uint32_t>(1.5f), 4))},
      {"real 4 nan", one(bytesOf({0x22, 0x7F, 0xC0, 0, 1}))}, {"real 8", one(realObject(0.1))},
      {"real 2", one("\x21\x01\x02")}, {"real 16", one("\x24" + std::string(16, '\x01'))},
      {"real short", one("\x23\x01")}, {"real nan", one(realObject(std::nan("")))}, {"real -0", one(realObject(-0.0))},
      {"date", one(dateObject(7e8))}, {"date fraction", one(dateObject(7e8 + 0.25))},
      {"date -0.5", one(dateObject(-0.5))}, {"date -1.75", one(dateObject(-1.75))},
      {"date 3e9", one(dateObject(3e9))}, {"date -3e9", one(dateObject(-3e9))},
      {"date 1e19", one(dateObject(1e19))}, {"date nan", one(dateObject(std::nan("")))},
      {"date inf", one(dateObject(INFINITY))}, {"date -inf", one(dateObject(-INFINITY))},
      {"date 2^31-0.5", one(dateObject(2147483647.5))},
      {"date 4 bytes", one("\x32" + be(std::bit_cast<uint32_t>(2.5f), 4))},
      {"date 1 byte", one("\x30\x01")}, {"date short", one("\x33\x01\x02")},
      // Data.
      {"data empty", one("\x40")}, {"data", one(bytesOf({0x43, 0, 1, 0xFF}))},
      {"data long", one("\x4F\x10\x10" + std::string(16, 'd'))},
      {"data beyond", one("\x4F\x10\x40" + std::string(16, 'd'))},
      {"data length not an integer", one("\x4F\x20\x03" "abc")},
      {"data length huge", one("\x4F\x13" + be(~0ull, 8) + "abc")},
      {"data length 16 bytes", one("\x4F\x14" + be(1, 8) + be(3, 8) + "abc")},
      {"data length cut", one(bytesOf({0x4F, 0x13, 0}))},
      // ASCII strings.
      {"ascii empty", one("\x50")}, {"ascii", one("\x53" "abc")},
      {"ascii NUL", one(bytesOf({0x53, 'a', 0, 'b'}))}, {"ascii high", one("\x52\xFF\xFE")},
      {"ascii beyond", one("\x5E" "abc")},
      // UTF-16 strings.
      {"utf16", one(utf16({0x4E2D, u'a', 0x00E9}))}, {"utf16 empty", one("\x60")},
      {"utf16 NUL", one(utf16({u'a', 0, u'b'}))}, {"utf16 pair", one(utf16({0xD83D, 0xDE00}))},
      {"utf16 lone lead", one(utf16({u'a', 0xD83D}))}, {"utf16 lone trail", one(utf16({0xDE00, u'b'}))},
      {"utf16 lead lead trail", one(utf16({0xD83D, 0xD83D, 0xDE00}))},
      {"utf16 lead x trail", one(utf16({0xD83D, u'x', 0xDE00}))},
      {"utf16 lead 中 trail", one(utf16({0xD83D, 0x4E2D, 0xDE01}))},
      {"utf16 lead é trail lead", one(utf16({0xDBFF, 0x00E9, 0xDFFF, 0xD800}))},
      {"utf16 odd bytes", one(bytesOf({0x62, 0, 0x61, 0}))},
      {"utf16 length huge", one("\x6F\x13" + be(0x8000000000000001, 8) + bytesOf({0, 0x61}))},
      // UIDs of every width.
      {"uid 1", one("\x80\x05")}, {"uid 2", one("\x81\x01\x02")},
      {"uid 3", one("\x82\x01\x02\x03")}, {"uid 4 max", one("\x83" + be(0xFFFFFFFF, 4))},
      {"uid 5", one("\x84\x01\x02\x03\x04\x05")}, {"uid 8 big", one("\x87" + be(~0ull, 8))},
      {"uid 16", one("\x8F" + be(7, 8) + be(0x8000000000000009, 8))}, {"uid short", one("\x83\x01")},
      // Containers.
      {"array", list}, {"set", binaryPlist({"\xC2\x01\x02", "\x51k", kOne})},
      {"empty array", one("\xA0")}, {"empty dict", one("\xD0")}, {"empty set", one("\xC0")},
      {"0xB container", binaryPlist({"\xB1\x01", kOne})},
      {"array length in an integer", binaryPlist({"\xAF\x10\x02\x01\x01", kOne})},
      {"array refs beyond", binaryPlist({"\xAF\x10\x09\x01\x01", kOne})},
      {"array length huge", binaryPlist({"\xAF\x13" + be(~0ull, 8) + "\x01", kOne})},
      {"array length 2^63", binaryPlist({"\xAF\x13" + be(1ull << 63, 8) + "\x01", kOne})},
      {"dict", binaryPlist({dictOf(1, 2), "\x51k", kOne})},
      {"dict utf16 key", binaryPlist({dictOf(1, 2), utf16({0x4E2D}), kOne})},
      {"dict int key", binaryPlist({dictOf(1, 1), kOne})},
      {"dict uid key", binaryPlist({dictOf(1, 2), "\x80\x01", kOne})},
      {"dict array key", binaryPlist({dictOf(1, 2), "\xA0", kOne})},
      {"dict key is itself", binaryPlist({dictOf(0, 1), kOne})},
      {"dict empty utf16 key", binaryPlist({dictOf(1, 2), "\x60", kOne})},
      {"dict key with NUL", binaryPlist({dictOf(1, 2), bytesOf({0x53, 'k', 0, 'x'}), kOne})},
      {"dict duplicate keys",
       binaryPlist({bytesOf({0xD3, 1, 2, 1, 3, 4, 5}), "\x51k", "\x51j", kOne, "\x09", "\x08"})},
      {"dict keys equal after a NUL",
       binaryPlist({bytesOf({0xD2, 1, 2, 3, 4}), bytesOf({0x53, 'k', 0, 'x'}), "\x51k", kOne, "\x08"})},
      {"dict ascii and utf16 keys alike",
       binaryPlist({bytesOf({0xD2, 1, 2, 3, 4}), utf16({u'k'}), "\x51k", kOne, "\x08"})},
      {"dict unsorted keys",
       binaryPlist({bytesOf({0xD3, 1, 2, 3, 4, 4, 4}), "\x51z", "\x51" "a", "\x51m", kOne})},
      {"dict values beyond", binaryPlist({"\xD2\x01\x01", "\x51k"})},
      {"dict length huge", binaryPlist({"\xDF\x13" + be(1ull << 63, 8) + "\x01\x01", "\x51k"})},
      {"ref beyond the count", binaryPlist({"\xA1\x05", kOne})},
      {"ref at the count", binaryPlist({"\xA1\x02", kOne})},
      {"array holding itself", binaryPlist({bytesOf({0xA1, 0})})},
      {"array holding its parent", binaryPlist({"\xA1\x01", "\xA1\x02", bytesOf({0xA1, 0})})},
      {"dict holding its parent", binaryPlist({"\xA1\x01", dictOf(2, 0), "\x51k"})},
      {"shared object", binaryPlist({"\xA3\x01\x01\x02", "\xA2\x02\x02", "\x51s"})},
      {"shared dict", binaryPlist({"\xA2\x01\x01", dictOf(2, 3), "\x51k", kOne})},
      // Offsets and the trailer.
      {"offset in the header", withOffset(one("\x09"), 0, 0)},
      {"offset 6", withOffset(one("\x09"), 0, 6)},
      {"offset 7", withOffset(one("\x09"), 0, 7)},
      {"offset at the table", withOffset(one("\x09"), 0, 9)},
      {"offset in the trailer", withOffset(one("\x09"), 0, 20)},
      {"top beyond", withTrailer(list, Field::Top, 3)},
      {"top 2", withTrailer(list, Field::Top, 2)},
      {"top huge", withTrailer(list, Field::Top, 1ull << 40)},
      {"count 0", withTrailer(list, Field::Count, 0)},
      {"count 2", withTrailer(list, Field::Count, 2)},
      {"count 4", withTrailer(list, Field::Count, 4)},
      {"count huge", withTrailer(list, Field::Count, 1ull << 62)},
      {"offset size 0", withTrailer(list, Field::OffsetSize, 0)},
      {"offset size 2", withTrailer(list, Field::OffsetSize, 2)},
      {"ref size 0", withTrailer(list, Field::RefSize, 0)},
      {"ref size 2", withTrailer(list, Field::RefSize, 2)},
      {"ref size 3", withTrailer(binaryPlist({bytesOf({0xA1, 0, 0, 1}), kOne}), Field::RefSize, 3)},
      {"ref size 9",
       withTrailer(binaryPlist({"\xA1" + be(1, 9), kOne}), Field::RefSize, 9)},
      {"table 0", withTrailer(list, Field::Table, 0)},
      {"table 7", withTrailer(list, Field::Table, 7)},
      {"table 8", withTrailer(list, Field::Table, 8)},
      {"table in the trailer", withTrailer(list, Field::Table, list.size() - 20)},
      {"table huge", withTrailer(list, Field::Table, ~0ull)},
      {"bplist01", "bplist01" + list.substr(8)},
      {"bplist0", list.substr(0, 7)},
      {"no trailer", list.substr(0, list.size() - 1)},
  };
  // Nesting at the limit and beyond; a subtree shared at a shallow and a deep level.
  cases.emplace_back("512 levels", widePlist([] {
    std::vector<std::string> o;
    for (int i = 0; i < 511; ++i) o.push_back(wideArray({i + 1}));
    o.push_back("\xA0");
    return o;
  }()));
  cases.emplace_back("513 levels", widePlist([] {
    std::vector<std::string> o;
    for (int i = 0; i < 512; ++i) o.push_back(wideArray({i + 1}));
    o.push_back("\xA0");
    return o;
  }()));
  // The top array holds a chain of `first` levels and one of `second` levels whose innermost
  // array holds the first chain again.
  auto sharedChain = [](int first, int second) {
    std::vector<std::string> o = {wideArray({1, first + 1})};
    for (int i = 1; i < first; ++i) o.push_back(wideArray({i + 1}));
    o.push_back("\xA0");
    for (int i = first + 1; i < first + second; ++i) o.push_back(wideArray({i + 1}));
    o.push_back(wideArray({1}));
    return widePlist(o);
  };
  cases.emplace_back("shared chain within the limit", sharedChain(200, 200));
  cases.emplace_back("shared chain beyond the limit", sharedChain(300, 300));
  cases.emplace_back("dict with a NUL key out of reach",
                     binaryPlist({kOne, dictOf(2, 0), utf16({0x4E2D, 0})}));
  for (const auto& [name, bytes] : cases) EXPECT_EQ(disagreement(bytes), "") << name << ": " << hex(bytes);
}

// A record list archived as the stores archive theirs.
struct Item final : kit::Codable {
  int64_t number = 0;
  std::string title;
  void encode(kit::Coder& c) const override {
    c.encodeInt("number", number);
    c.encodeString("title", title);
    c.encodeDouble("ratio", number / 3.0);
    c.encodeDate("added", 1.7e9 + number);
    c.encodeData("cover", Value::Bytes{uint8_t(number), 0, 0xFF});
    c.encodeBool("seen", number % 2 == 0);
  }
};
struct ItemList final : kit::Codable {
  std::vector<std::shared_ptr<Item>> items;
  void encode(kit::Coder& c) const override { c.encodeObjects("items", items, "Item"); }
};

std::string archivedList(int count) {
  ItemList list;
  for (int i = 0; i < count; ++i) {
    auto item = std::make_shared<Item>();
    item->number = i - 3;
    item->title = i % 3 ? "第" + std::to_string(i) + "集" : "episode";
    list.items.push_back(item);
  }
  kit_test::TempDir dir;
  EXPECT_TRUE(kit::archiveRootObject(list, "ItemList", dir / "list.plist"));
  const auto bytes = kit::FileManager::readFile(dir / "list.plist");
  return bytes ? std::string(bytes->begin(), bytes->end()) : "";
}

// Lists damaged a byte or a few at a time (changed, inserted, removed, cut, a trailer field
// changed): both readers must take and refuse the same lists and read the same values.
TEST(PlistBinaryReaderTest, AgreesWithTheLibraryOnDamagedLists) {
  Value::Array many;
  for (int i = 0; i < 300; ++i) many.push_back(i % 2 ? Value(i) : Value("t" + std::to_string(i % 7)));
  const std::string seeds[] = {
      kit::plistData(sample(), PlistFormat::Binary),
      archivedList(4),
      kit::plistData(Value::dictionary({{"many", Value(many)}, {"键", "值"}}), PlistFormat::Binary),
      binaryPlist({"\xC5\x01\x02\x03\x04\x05", utf16({0x4E2D, 0xD83D, 0xDE00, u'a'}), "\x81\x01\x02",
                   "\x14" + be(1, 8) + be(0x8000000000000000, 8),
                   "\x22" + be(std::bit_cast<uint32_t>(-2.5f), 4), bytesOf({0xD2, 6, 7, 1, 1}),
                   "\x51k", utf16({u'k', u'2'})}),
  };
  for (const std::string& seed : seeds) ASSERT_TRUE(kit::readPlistData(seed)) << hex(seed);
  const uint8_t interesting[] = {0x00, 0x01, 0x02, 0x08, 0x09, 0x0F, 0x10, 0x11, 0x13, 0x14,
                                 0x23, 0x33, 0x41, 0x4F, 0x52, 0x5F, 0x61, 0x6F, 0x80, 0x83,
                                 0xA0, 0xA2, 0xAF, 0xC1, 0xD1, 0xDF, 0xFF};
  std::mt19937 random(20261215);
  auto pick = [&](size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(random); };
  int read = 0;
  for (int round = 0; round < 4000; ++round) {
    std::string bytes = seeds[round % std::size(seeds)];
    for (size_t edits = 1 + pick(3); edits > 0 && bytes.size() > 8; --edits) {
      const size_t at = 8 + pick(bytes.size() - 8);
      const char byte = static_cast<char>(pick(2) ? interesting[pick(std::size(interesting))] : pick(256));
      switch (pick(6)) {
        case 0: case 1: bytes[at] = byte; break;
        case 2: bytes.insert(at, 1, byte); break;
        case 3: bytes.erase(at, 1); break;
        case 4: bytes.resize(at); break;
        default:
          if (bytes.size() >= 40) {
            const Field field = static_cast<Field>(pick(5));
            const size_t trailer = bytes.size() - 32;
            const uint64_t now = field == Field::OffsetSize ? uint8_t(bytes[trailer + 6])
                                 : field == Field::RefSize  ? uint8_t(bytes[trailer + 7])
                                                            : pick(bytes.size());
            const uint64_t values[] = {now + 1, now - 1, pick(300), uint64_t{1} << pick(64)};
            bytes = withTrailer(bytes, field, values[pick(4)]);
          }
      }
    }
    ASSERT_EQ(disagreement(bytes), "") << "round " << round << ": " << hex(bytes);
    read += kit::readPlistData(bytes).has_value();
  }
  // Enough of the damaged lists still read for the values to be compared.
  EXPECT_GT(read, 400);
}

// `count` two-byte references to object `ref`: an array, or a text of `count` x's.
std::string repeatedRefs(size_t count, int ref) {
  std::string out = "\xAF\x12" + be(count, 4);
  for (size_t i = 0; i < count; ++i) out += be(ref, 2);
  return out;
}

// An object referred to from several places is read once per reference, as the library reads
// it; a list whose references would build far more than its size backs (a few kB that expand
// to gigabytes) is refused instead of taking the memory. The library is not asked about those:
// it would build them.
TEST(PlistBinaryReaderTest, SharedObjectsAreReadWithinABudget) {
  // 500 references to an array of 100 integers: 50,000 values, read as the library reads them.
  const std::string shared =
      widePlist({repeatedRefs(500, 1), repeatedRefs(100, 2), std::string("\x10\x07", 2)});
  EXPECT_EQ(disagreement(shared), "");
  auto back = kit::readPlistData(shared);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->size(), 500u);
  EXPECT_EQ((*back)[499].size(), 100u);
  // 40 arrays, each holding the next twice: 2^40 values.
  std::vector<std::string> doubling;
  for (int i = 0; i < 40; ++i) doubling.push_back({'\xA2', char(i + 1), char(i + 1)});
  doubling.push_back(kOne);
  EXPECT_EQ(kit::readPlistData(binaryPlist(doubling)), std::nullopt);
  // A text of 60 kB held 60,000 times: 3.6 GB of copies.
  const std::string text = "\x5F\x12" + be(60'000, 4) + std::string(60'000, 'x');
  EXPECT_EQ(kit::readPlistData(widePlist({repeatedRefs(60'000, 1), text})), std::nullopt);
  // An array of 60,000 references to itself: room for its items is paid for before it is
  // reserved, at each of the levels it opens before the limit.
  EXPECT_EQ(disagreement(widePlist({repeatedRefs(60'000, 0)})), "");
  // The same text held 100 times reads whole.
  back = kit::readPlistData(widePlist({repeatedRefs(100, 1), text}));
  ASSERT_TRUE(back);
  EXPECT_EQ((*back)[99].stringView().size(), 60'000u);
}

}  // namespace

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
