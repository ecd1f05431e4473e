// The favourite record: its key mapping (numbers as texts, the count as a number, missing keys
// left absent, tags as records) and its keyed archive under the eleven keys, absent
// fields kept absent.

#include "records/PXMCollectionModel.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <filesystem>

#include "kit/core/KeyedArchive.h"
#include "kit/testing/TempDir.h"
#include "records/PXMGameTagsAppModel.h"

namespace {

using nlohmann::json;

TEST(PXMCollectionModelTest, MapsTextsNumbersTagsAndLeavesMissingKeysNil) {
  struct Case {
    const char* name;
    json object;
    std::optional<std::string> item_id;
    std::optional<std::string> star;
    std::optional<int64_t> download_count;
    size_t tags;
    // Kept beside the count because an absent tags list and an empty one both have no entries but
    // are different results.
    bool hasTags;
  };
  // Conversion works both ways: 101 and 4.5 become texts, while the text "87" becomes the number
  // 87. A value of the wrong type leaves its field absent, not 0. In the last row the bare 5 is no
  // record and is dropped, so three entries give two tags.
  const Case cases[] = {
      {"texts",
       {{"item_id", "101"}, {"star", "4.5"}, {"download_count", 320}},
       "101",
       "4.5",
       320,
       0,
       false},
      {"numbers where texts go",
       {{"item_id", 101}, {"star", 4.5}, {"download_count", "87"}},
       "101",
       "4.5",
       87,
       0,
       false},
      {"missing keys", json::object(), std::nullopt, std::nullopt, std::nullopt, 0, false},
      {"a wrong type",
       {{"item_id", json::object()}, {"download_count", json::array()}},
       std::nullopt,
       std::nullopt,
       std::nullopt,
       0,
       false},
      {"tags",
       {{"tags", {{{"name", "射击"}, {"color", "ff6600"}}, 5, {{"name", "冒险"}}}}},
       std::nullopt,
       std::nullopt,
       std::nullopt,
       2,
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto model = PXMCollectionModel::fromJson(c.object);
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(model->item_id(), c.item_id);
    EXPECT_EQ(model->star(), c.star);
    EXPECT_EQ(model->download_count(), c.download_count);
    EXPECT_EQ(model->tags().has_value(), c.hasTags);
    if (model->tags()) {
      EXPECT_EQ(model->tags()->size(), c.tags);
    }
  }
  // Only the root's type decides this: an array gives no record, while the empty object above
  // gives one with every field absent.
  EXPECT_EQ(PXMCollectionModel::fromJson(json::array()), nullptr);
}

TEST(PXMCollectionModelTest, ArchivesItsElevenKeysAndKeepsNil) {
  kit::testing::TempDir dir("collection-archive");
  const std::string path = dir.path() + "/collection.plist";
  // The additional braces around the tag make tags an array holding one record; with one pair
  // fewer it would be a single object.
  const json full = {{"collection_id", "77"},
                     {"cate_id", "2"},
                     {"item_id", "101"},
                     {"name", "节奏光剑"},
                     {"img", "http://127.0.0.1/a.png"},
                     {"app_size", "356.2"},
                     {"summary", "随音乐挥剑斩方块"},
                     {"star", "4.5"},
                     {"logo_url", "http://127.0.0.1/l.png"},
                     {"tags", {{{"id", "3"}, {"name", "音乐"}, {"color", "37b7f7"}}}},
                     {"download_count", 1024}};
  auto model = PXMCollectionModel::fromJson(full);
  ASSERT_TRUE(kit::archiveRootObject(*model, PXMCollectionModel::kClassName, path));
  auto coder = kit::unarchiveFile(path);
  ASSERT_TRUE(coder);
  // Together with the size check below, this proves that the archive holds exactly the listed
  // keys. A field added to the archive must also be added to kArchiveKeys, or the sizes differ.
  for (const char* key : PXMCollectionModel::kArchiveKeys)
    EXPECT_TRUE(coder->containsValueForKey(key)) << key;
  EXPECT_EQ(coder->fields().size(), std::size(PXMCollectionModel::kArchiveKeys));
  auto back = PXMCollectionModel::initWithCoder(*coder);
  EXPECT_EQ(back->collection_id(), "77");
  EXPECT_EQ(back->name(), "节奏光剑");
  EXPECT_EQ(back->app_size(), "356.2");
  EXPECT_EQ(back->logo_url(), "http://127.0.0.1/l.png");
  EXPECT_EQ(back->download_count(), 1024);
  // The tags are records inside the record, so they must survive the archive as well, with their
  // own id, name and color.
  ASSERT_TRUE(back->tags());
  ASSERT_EQ(back->tags()->size(), 1u);
  EXPECT_EQ((*back->tags())[0]->name(), "音乐");
  EXPECT_EQ((*back->tags())[0]->color(), "37b7f7");
  EXPECT_EQ((*back->tags())[0]->id(), "3");

  // An empty record comes back empty: every field absent, no tags list.
  PXMCollectionModel empty;
  // Writes to the same path again, so what is read next must come from the empty record and not
  // from the full one.
  ASSERT_TRUE(kit::archiveRootObject(empty, PXMCollectionModel::kClassName, path));
  auto nil = PXMCollectionModel::initWithCoder(*kit::unarchiveFile(path));
  EXPECT_EQ(nil->collection_id(), std::nullopt);
  EXPECT_EQ(nil->summary(), std::nullopt);
  // An absent count must not come back as 0, which would read as a real count of no downloads.
  EXPECT_EQ(nil->download_count(), std::nullopt);
  EXPECT_FALSE(nil->tags().has_value());
}

}  // namespace
