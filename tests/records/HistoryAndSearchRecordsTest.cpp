// The records the history, favourites and search pages hand to the detail pages: their key
// mapping (numbers as texts, missing keys absent) and the favourite target's factory.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "records/IntputWordsModel.h"
#include "records/PXMMovieHistoryModel.h"
#include "records/PXMSendCollectionModel.h"

namespace {

using nlohmann::json;

// The first two rows give the same id and play time, once as texts and once as numbers, and expect
// equal results, so callers need not care which form the server sent.
TEST(HistoryAndSearchRecordsTest, HistoryEntriesKeepTextsAndNumbersAsTexts) {
  struct Case {
    const char* name;
    json object;
    // The trailing underscore keeps the expected name apart from the row's own label, name.
    std::optional<std::string> history_id, play_time, play_duration, name_;
  };
  // A play_duration of 0 must come out as "0" and not as absent. An object where a text belongs
  // leaves the field absent without failing the whole record, and the unknown key "other" is
  // ignored.
  const Case cases[] = {
      {"texts",
       {{"history_id", "901"},
        {"play_time", "1513059922"},
        {"play_duration", "754"},
        {"name", "张家界云海360°全景"}},
       "901",
       "1513059922",
       "754",
       "张家界云海360°全景"},
      {"numbers",
       {{"history_id", 901}, {"play_time", 1513059922}, {"play_duration", 0}},
       "901",
       "1513059922",
       "0",
       std::nullopt},
      {"missing and wrong types",
       {{"play_time", json::object()}, {"other", "x"}},
       std::nullopt,
       std::nullopt,
       std::nullopt,
       std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto entry = PXMMovieHistoryModel::fromJson(c.object);
    // An ASSERT, because the lines below dereference the entry.
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->history_id(), c.history_id);
    EXPECT_EQ(entry->play_time(), c.play_time);
    EXPECT_EQ(entry->play_duration(), c.play_duration);
    EXPECT_EQ(entry->name(), c.name_);
    EXPECT_FALSE(entry->isSelected());
  }
  auto full = PXMMovieHistoryModel::fromJson({{"cate_id", 1},
                                              {"video_id", "12"},
                                              {"img", "http://h/p.png"},
                                              {"user_id", "10086"},
                                              {"system", 2},
                                              {"token", "t"}});
  EXPECT_EQ(full->cate_id(), "1");
  EXPECT_EQ(full->video_id(), "12");
  EXPECT_EQ(full->img(), "http://h/p.png");
  EXPECT_EQ(full->user_id(), "10086");
  EXPECT_EQ(full->system(), "2");
  EXPECT_EQ(full->token(), "t");
  // The literal becomes a JSON string, not an object, so there is no record at all; compare an
  // empty or partly wrong object, which still gives one.
  EXPECT_EQ(PXMMovieHistoryModel::fromJson("901"), nullptr);
}

TEST(HistoryAndSearchRecordsTest, SearchSuggestionsAndTheFavouriteTarget) {
  auto word = IntputWordsModel::fromJson(
      {{"type", 4}, {"cate_id", "2"}, {"item_id", 101}, {"title", "节奏光剑"}});
  ASSERT_NE(word, nullptr);
  // The type stays a number, unlike the ids, which become texts.
  EXPECT_EQ(word->type(), IntputWordsModel::kTypeGame);
  EXPECT_EQ(word->item_id(), "101");
  EXPECT_EQ(word->title(), "节奏光剑");
  auto bare = IntputWordsModel::fromJson(json::object());
  // The type is optional, so a suggestion without one can be told from every real type.
  EXPECT_EQ(bare->type(), std::nullopt);
  EXPECT_EQ(bare->cate_id(), std::nullopt);

  // The two kTypeGame constants differ: a suggestion's is matched by 4 above, while the favourite
  // target's is 1. A suggestion's type therefore can't be passed on as a target's type unchanged.
  auto target =
      PXMSendCollectionModel::collectionModelWith(PXMSendCollectionModel::kTypeGame, "2", "101");
  EXPECT_EQ(target->type(), 1);
  EXPECT_EQ(target->cate_id(), "2");
  EXPECT_EQ(target->item_id(), "101");
  auto video = PXMSendCollectionModel::collectionModelWith(PXMSendCollectionModel::kTypeVideo,
                                                           std::nullopt, "12");
  // 0 is a real type here, video, so it must not be read as "not set".
  EXPECT_EQ(video->type(), 0);
  EXPECT_EQ(video->cate_id(), std::nullopt);
}

}  // namespace
