/*
 * Checks that records and plain values survive being archived to a file and read back. A record
 * writes its fields into a Coder under string keys, the archive stores them as a binary plist
 * together with a class name, and unarchiving hands back a Coder from which a static factory
 * rebuilds the record. Absent values, wrong kinds and unusable files are expected to come back as
 * defaults or nullopt. Tests that touch files use a temporary folder owned by the fixture.
 */
#include "kit/core/KeyedArchive.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

#include "CoreTestSupport.h"
#include "kit/core/FileManager.h"
#include "kit/core/Plist.h"

namespace {

using kit::Coder;
using kit::Value;

// Records the way the app's stored records are written.
struct Episode : kit::Codable {
  int64_t number = 0;
  std::optional<std::string> title;
  // The keys here and in initWithCoder must match: a misspelt one raises no error, the field just
  // comes back as its default.
  void encode(Coder& c) const override {
    c.encodeInt("number", number);
    c.encodeString("title", title);
  }
  static std::shared_ptr<Episode> initWithCoder(const Coder& c) {
    auto e = std::make_shared<Episode>();
    e->number = c.decodeInt("number");
    e->title = c.decodeString("title");
    return e;
  }
};

// Has a field for each encoder under test, including a single nested record and a list of them.
struct Show : kit::Codable {
  std::optional<std::string> name;
  std::optional<std::string> subtitle;
  bool favourite = false;
  double rating = 0;
  std::optional<double> added;
  std::optional<Value::Bytes> cover;
  std::shared_ptr<Episode> current;
  std::vector<std::shared_ptr<Episode>> episodes;

  void encode(Coder& c) const override {
    c.encodeString("name", name);
    c.encodeString("subtitle", subtitle);
    c.encodeBool("favourite", favourite);
    c.encodeDouble("rating", rating);
    c.encodeDate("added", added);
    c.encodeData("cover", cover);
    // The pointer may be null, when there is no current episode. The class name is passed as text
    // and stored with the nested record.
    c.encodeObject("current", current.get(), "Episode");
    c.encodeObjects("episodes", episodes, "Episode");
  }
  static std::shared_ptr<Show> initWithCoder(const Coder& c) {
    auto s = std::make_shared<Show>();
    s->name = c.decodeString("name");
    s->subtitle = c.decodeString("subtitle");
    s->favourite = c.decodeBool("favourite");
    s->rating = c.decodeDouble("rating");
    s->added = c.decodeDate("added");
    s->cover = c.decodeData("cover");
    // A missing record decodes to nullopt, which leaves current null.
    if (auto e = c.decodeObject("current")) s->current = Episode::initWithCoder(*e);
    for (const auto& e : c.decodeObjects("episodes"))
      s->episodes.push_back(Episode::initWithCoder(e));
    return s;
  }
};

class KeyedArchiveTest : public ::testing::Test {
 protected:
  // Must stay declared before path, whose initializer uses it; members are initialized in
  // declaration order.
  kit_test::TempDir dir;
  std::string path = dir / "show.archive";
};

TEST_F(KeyedArchiveTest, RecordRoundTripsWithNestedRecordsAndNils) {
  Show show;
  show.name = "星际";
  show.subtitle = std::nullopt;  // absent stays absent
  show.favourite = true;
  show.rating = 4.5;
  // The fraction .125 is exact in binary, so the date can be compared with == after the round
  // trip.
  show.added = 1'700'000'000.125;
  show.cover = Value::Bytes{0, 1, 2};
  show.current = std::make_shared<Episode>();
  show.current->number = 3;
  for (int i = 1; i <= 2; ++i) {
    auto e = std::make_shared<Episode>();
    e->number = i;
    e->title = i == 1 ? std::optional<std::string>("Pilot") : std::nullopt;
    show.episodes.push_back(e);
  }
  show.episodes.push_back(nullptr);  // left out

  ASSERT_TRUE(kit::archiveRootObject(show, "Show", path));
  auto coder = kit::unarchiveFile(path);
  ASSERT_TRUE(coder);
  EXPECT_EQ(coder->className(), "Show");
  auto back = Show::initWithCoder(*coder);
  EXPECT_EQ(back->name, "星际");
  EXPECT_EQ(back->subtitle, std::nullopt);
  // An absent text leaves no key at all, instead of a key with an empty value.
  EXPECT_FALSE(coder->containsValueForKey("subtitle"));
  EXPECT_TRUE(back->favourite);
  EXPECT_EQ(back->rating, 4.5);
  EXPECT_EQ(back->added, 1'700'000'000.125);
  EXPECT_EQ(back->cover, (Value::Bytes{0, 1, 2}));
  ASSERT_TRUE(back->current);
  EXPECT_EQ(back->current->number, 3);
  EXPECT_EQ(back->current->title, std::nullopt);
  // Three entries were pushed, but the null one was never written.
  ASSERT_EQ(back->episodes.size(), 2u);
  EXPECT_EQ(back->episodes[0]->title, "Pilot");
  EXPECT_EQ(back->episodes[1]->number, 2);

  // A coder about to go hands its records out whole (moved instead of copied).
  const std::vector<Coder> copied = coder->decodeObjects("episodes");
  const std::vector<Coder> moved = std::move(*coder).decodeObjects("episodes");
  ASSERT_EQ(moved.size(), 2u);
  for (size_t i = 0; i < moved.size(); ++i) {
    EXPECT_EQ(moved[i].className(), "Episode");
    EXPECT_EQ(moved[i].fields(), copied[i].fields()) << i;
  }
}

TEST_F(KeyedArchiveTest, ArchiveIsABinaryPlistThatNamesItsClass) {
  Episode e;
  e.number = 7;
  ASSERT_TRUE(kit::archiveRootObject(e, "Episode", path));
  auto bytes = kit::FileManager::readText(path);
  ASSERT_TRUE(bytes);
  EXPECT_EQ(bytes->substr(0, 8), "bplist00");
  // The class name sits among the fields under "$class". The unset title does not appear.
  EXPECT_EQ(kit::readPlist(path), Value::dictionary({{"$class", "Episode"}, {"number", 7}}));
}

TEST_F(KeyedArchiveTest, DecodersGiveDefaultsForMissingOrOtherKinds) {
  Coder c("Thing");
  c.encodeString("text", "12");
  c.encodeInt("number", 5);
  // The explicit default -1 shows that the text was rejected; a result of 12 would mean it had
  // been converted.
  EXPECT_EQ(c.decodeInt("text", -1), -1);  // a text is not read as a number
  EXPECT_EQ(c.decodeString("number"), std::nullopt);
  EXPECT_EQ(c.decodeInt("missing"), 0);
  EXPECT_EQ(c.decodeDouble("number"), 5.0);  // numbers convert
  EXPECT_EQ(c.decodeDate("number"), std::nullopt);
  EXPECT_EQ(c.decodeObject("number"), std::nullopt);
  // A temporary copy makes this a call on an rvalue, the form that may give its contents away,
  // while c stays intact for the next checks.
  EXPECT_EQ(Coder(c).decodeObject("number"), std::nullopt);
  EXPECT_EQ(Coder(c).decodeObject("missing"), std::nullopt);
  EXPECT_TRUE(c.decodeObjects("number").empty());
  EXPECT_TRUE(Coder(c).decodeObjects("number").empty());
  EXPECT_TRUE(Coder(c).decodeObjects("missing").empty());
  // Encoding nullopt over an existing key removes it; merely skipping the write would leave the
  // old "12" behind.
  c.encodeString("text", std::nullopt);
  EXPECT_FALSE(c.containsValueForKey("text"));
}

TEST_F(KeyedArchiveTest, NilRootArchivesToAFileThatUnarchivesToNil) {
  // Archiving nil succeeds and writes a file, so nullopt from unarchiveFile does not by itself
  // mean that the file is missing.
  ASSERT_TRUE(kit::archiveRootObject(nullptr, "Show", path));
  EXPECT_TRUE(kit::FileManager::fileExists(path));
  EXPECT_EQ(kit::unarchiveFile(path), std::nullopt);

  ASSERT_TRUE(kit::archiveValue(Value(), path));
  EXPECT_EQ(kit::unarchiveValue(path), std::nullopt);
}

TEST_F(KeyedArchiveTest, PlainValuesRoundTrip) {
  Value v = Value::array({"a", 1, Value::dictionary({{"k", Value::date(10)}})});
  ASSERT_TRUE(kit::archiveValue(v, path));
  EXPECT_EQ(kit::unarchiveValue(path), v);
  // A plain value is stored under the class name "$value", which is how it can be told from a
  // record.
  EXPECT_EQ(kit::unarchiveFile(path)->className(), "$value");
}

TEST_F(KeyedArchiveTest, MissingCorruptOrForeignFilesUnarchiveToNil) {
  EXPECT_EQ(kit::unarchiveFile(dir / "missing"), std::nullopt);
  // The header is right but the body is not, so checking the first eight bytes would not be
  // enough.
  ASSERT_TRUE(
      kit::FileManager::writeFileAtomically(dir / "corrupt", std::string("bplist00garbage")));
  EXPECT_EQ(kit::unarchiveFile(dir / "corrupt"), std::nullopt);
  // A valid plist is still foreign when it names no class or, as with the array below, is no
  // dictionary.
  ASSERT_TRUE(kit::writePlist(Value::dictionary({{"name", "no class"}}), dir / "plain.plist"));
  EXPECT_EQ(kit::unarchiveFile(dir / "plain.plist"), std::nullopt);
  ASSERT_TRUE(kit::writePlist(Value::array({1}), dir / "array.plist"));
  EXPECT_EQ(kit::unarchiveFile(dir / "array.plist"), std::nullopt);
  Episode e;
  EXPECT_EQ(kit::unarchiveValue(dir / "array.plist"), std::nullopt);
  ASSERT_TRUE(kit::archiveRootObject(e, "Episode", dir / "episode"));
  EXPECT_EQ(kit::unarchiveValue(dir / "episode"), std::nullopt);  // a record is not a plain value
}

TEST_F(KeyedArchiveTest, ArchivingCreatesNoFolders) {
  Episode e;
  // The parent folders do not exist, so the write reports false; the caller has to create them
  // beforehand.
  EXPECT_FALSE(kit::archiveRootObject(e, "Episode", dir / "missing/folder/file"));
  EXPECT_FALSE(kit::FileManager::fileExists(dir / "missing"));
}

}  // namespace
