/*
 * Feeds literal JSON to the records of sort orders, tags and video categories and checks the
 * objects that come back. The tests go from the small to the whole: plain fields, then the list
 * parsers for sort orders and tags, then one reply taken through the three category parsers, which
 * give all categories, those without VR, or the tags of the VR category. After that come the rule
 * that a sort order chosen under one tag must not show under another, and the way a VR category is
 * told by its id. The JSON is written in the tests, so they need neither a screen nor a server.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "catalogue/PXMMovieSortModel.h"
#include "catalogue/PXMMovieTagsModel.h"
#include "catalogue/PXMSortTypesModel.h"
#include "kit/core/JsonMapper.h"
#include "kit/testing/RecordMapping.h"

namespace {

using kit::json;

// A reply with a plain category (3), the VR category with its id sent as a number (8) and a
// category without "tags" (5).
const char* kReply = R"([
  {"cate_id": "3", "cate_name": "3D电影", "cate_img": "http://127.0.0.1/c3.png",
   "sort_types": [{"id": "1", "name": "最新"}, {"id": "2", "name": "最热"}, {"id": 3, "name": "好评"}],
   "tags": [{"id": "31", "name": "动作", "color": "FE7E00", "img": "http://127.0.0.1/t31.png"}]},
  {"cate_id": 8, "cate_name": "VR", "sort_types": [{"id": "1", "name": "最新"}],
   "tags": [{"id": "11", "name": "风景"}, {"id": 12, "name": "极限"}]},
  {"cate_id": "5", "cate_name": "演唱会", "sort_types": []}
])";

// A missing name becomes "<nil>", so a record without one shows up in a failed comparison and does
// not pass for an empty name.
std::vector<std::string> names(const std::vector<std::shared_ptr<PXMMovieTagsModel>>& tags) {
  std::vector<std::string> out;
  for (const auto& t : tags) out.push_back(t->name().value_or("<nil>"));
  return out;
}
std::vector<std::string> names(const std::vector<std::shared_ptr<PXMMovieSortModel>>& cats) {
  std::vector<std::string> out;
  for (const auto& c : cats) out.push_back(c->cate_name().value_or("<nil>"));
  return out;
}

// These tables hold only fields copied straight from a key. Flags such as typeState and the nested
// lists are worked out while parsing and have their checks in the tests below.
TEST(MovieSortRecordsTest, PlainFieldsComeFromTheirKeys) {
  kit::testing::expectTextProperties<PXMSortTypesModel>(
      {{"id", &PXMSortTypesModel::ID, "ID"}, {"name", &PXMSortTypesModel::name}});
  kit::testing::expectTextProperties<PXMMovieTagsModel>({{"id", &PXMMovieTagsModel::ID, "ID"},
                                                         {"name", &PXMMovieTagsModel::name},
                                                         {"color", &PXMMovieTagsModel::color},
                                                         {"img", &PXMMovieTagsModel::img}});
  kit::testing::expectTextProperties<PXMMovieSortModel>(
      {{"cate_id", &PXMMovieSortModel::cate_id},
       {"cate_name", &PXMMovieSortModel::cate_name},
       {"cate_img", &PXMMovieSortModel::cate_img}});
}

// Of the four elements the number 7 is dropped, which leaves the ids 1, 2 and 4, with only the
// first one chosen.
TEST(MovieSortRecordsTest, SortTypesChooseTheFirstAndCopiesStandAlone) {
  auto types = PXMSortTypesModel::analysisSortTypesArray(
      json::parse(R"([{"id": "1", "name": "最新"}, 7, {"id": "2", "name": "最热"}, {"id": "4"}])"));
  ASSERT_EQ(types.size(), 3u);  // the non-object is left out
  std::vector<bool> chosen;
  for (const auto& t : types) chosen.push_back(t->typeState());
  EXPECT_EQ(chosen, (std::vector<bool>{true, false, false}));
  // The entry with id 4 has no "name" key; it stays in the list and its name is nullopt, not an
  // empty text.
  EXPECT_EQ(types[2]->name(), std::nullopt);

  auto copy = types[1]->copy();
  EXPECT_NE(copy.get(), types[1].get());
  EXPECT_EQ(copy->ID(), "2");
  EXPECT_EQ(copy->name(), "最热");
  EXPECT_FALSE(copy->typeState());
  // Both a flag and a text are changed on the copy, and the source must keep its old values for
  // each.
  copy->setTypeState(true);
  copy->setName("改");
  EXPECT_FALSE(types[1]->typeState());
  EXPECT_EQ(types[1]->name(), "最热");

  // An object or a text that looks like a single entry is not wrapped into a list; the result is
  // empty, as for null.
  for (const char* notAList : {"null", R"({"id": "1"})", R"("1")"})
    EXPECT_TRUE(PXMSortTypesModel::analysisSortTypesArray(json::parse(notAList)).empty())
        << notAList;
}

// "推荐" with the id "0" is put in front by the parser and does not come from the reply, so even
// null or a plain text gives one tag. Callers may therefore read tags[0] without checking the
// size.
TEST(MovieSortRecordsTest, TagsStartWithRecommendWhateverTheList) {
  struct Case {
    const char* list;
    std::vector<std::string> names;
  } cases[] = {
      {"null", {"推荐"}},
      {"[]", {"推荐"}},
      {R"("风景")", {"推荐"}},
      {R"([{"id": "11", "name": "风景"}, {"id": 12, "name": "极限"}])", {"推荐", "风景", "极限"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.list);
    auto tags = PXMMovieTagsModel::analysisTagsArray(json::parse(c.list));
    EXPECT_EQ(names(tags), c.names);
    ASSERT_FALSE(tags.empty());
    EXPECT_EQ(tags[0]->ID(), "0");
    EXPECT_FALSE(tags[0]->secondTitleState());  // the current tag
    // The flag runs opposite to what one may expect: false marks the current tag, true each of the
    // others.
    for (size_t i = 1; i < tags.size(); ++i) EXPECT_TRUE(tags[i]->secondTitleState()) << i;
    // Tags parsed on their own carry no sort orders; they have them only when they come from a
    // category, as in EveryTagChoosesItsSortOrderOnItsOwn.
    for (const auto& t : tags) EXPECT_TRUE(t->sort_types().empty());
  }
  auto tags = PXMMovieTagsModel::analysisTagsArray(json::parse(R"([{"id": 12, "name": "极限"}])"));
  EXPECT_EQ(tags[1]->ID(), "12");
}

TEST(MovieSortRecordsTest, CategoryListParsesIntoPagesOfBothKinds) {
  auto reply = json::parse(kReply);

  auto all = PXMMovieSortModel::analysisSortArray(reply);
  EXPECT_EQ(names(all), (std::vector<std::string>{"推荐", "3D电影", "VR", "演唱会"}));
  // The leading "推荐" category has no id at all, unlike the "推荐" tag, whose id is "0". Code that
  // reads cate_id must expect nullopt here.
  EXPECT_EQ(all[0]->cate_id(), std::nullopt);
  EXPECT_FALSE(all[0]->headerTitleState());
  EXPECT_TRUE(all[0]->sort_types().empty());
  EXPECT_TRUE(all[0]->tags().empty());
  for (size_t i = 1; i < all.size(); ++i) EXPECT_TRUE(all[i]->headerTitleState()) << i;
  EXPECT_EQ(all[1]->cate_img(), "http://127.0.0.1/c3.png");
  EXPECT_EQ(all[2]->cate_id(), "8");
  // A category without "tags" still gets the "推荐" tag.
  EXPECT_EQ(names(all[3]->tags()), (std::vector<std::string>{"推荐"}));
  // Its category was sent with an empty "sort_types", so there is nothing to hand to the tag.
  EXPECT_TRUE(all[3]->tags()[0]->sort_types().empty());

  EXPECT_EQ(names(PXMMovieSortModel::analysisSortArrayWithOutVR(reply)),
            (std::vector<std::string>{"推荐", "3D电影", "演唱会"}));
  // The result is a list of tags, not of categories: the VR page uses the tags of category 8 as
  // its titles.
  EXPECT_EQ(names(PXMMovieSortModel::analysisSortArrayOnlyVR(reply)),
            (std::vector<std::string>{"推荐", "风景", "极限"}));

  // Without a VR category the VR page gets nothing; with two, the last one's tags.
  EXPECT_TRUE(
      PXMMovieSortModel::analysisSortArrayOnlyVR(json::parse(R"([{"cate_id": "3"}])")).empty());
  EXPECT_TRUE(PXMMovieSortModel::analysisSortArrayOnlyVR(json::parse("null")).empty());
  EXPECT_EQ(names(PXMMovieSortModel::analysisSortArray(json::parse("{}"))),
            (std::vector<std::string>{"推荐"}));
  // "08" counts as 8 too, so both entries are VR categories. The later one replaces the earlier: 甲
  // is gone and 乙 follows a single "推荐".
  auto twice = PXMMovieSortModel::analysisSortArrayOnlyVR(json::parse(R"([
      {"cate_id": "8", "tags": [{"name": "甲"}]}, {"cate_id": "08", "tags": [{"name": "乙"}]}])"));
  EXPECT_EQ(names(twice), (std::vector<std::string>{"推荐", "乙"}));
}

TEST(MovieSortRecordsTest, EveryTagChoosesItsSortOrderOnItsOwn) {
  auto all = PXMMovieSortModel::analysisSortArray(json::parse(kReply));
  const auto& category = all[1];
  ASSERT_EQ(category->sort_types().size(), 3u);
  ASSERT_EQ(category->tags().size(), 2u);  // "推荐" and 动作
  EXPECT_TRUE(category->sort_types()[0]->typeState());
  EXPECT_EQ(category->sort_types()[2]->ID(), "3");

  // The VR category in kReply has only one sort order, too few to move a choice, so this reply
  // brings three.
  auto vr = PXMMovieSortModel::analysisSortArrayOnlyVR(json::parse(R"([
      {"cate_id": "8", "sort_types": [{"id": "1", "name": "最新"}, {"id": "2", "name": "最热"},
                                      {"id": "3", "name": "好评"}],
       "tags": [{"id": "11", "name": "风景"}, {"id": "12", "name": "极限"}]}])"));
  ASSERT_EQ(vr.size(), 3u);
  for (const auto& tag : vr) {
    ASSERT_EQ(tag->sort_types().size(), 3u) << *tag->name();
    std::vector<bool> chosen;
    for (const auto& t : tag->sort_types()) chosen.push_back(t->typeState());
    EXPECT_EQ(chosen, (std::vector<bool>{true, false, false})) << *tag->name();
    EXPECT_EQ(tag->sort_types()[1]->name(), "最热");
  }
  // Choosing the second order under tag 11 leaves tag 12 and the category alone.
  vr[1]->sort_types()[0]->setTypeState(false);
  vr[1]->sort_types()[1]->setTypeState(true);
  EXPECT_TRUE(vr[2]->sort_types()[0]->typeState());
  EXPECT_FALSE(vr[2]->sort_types()[1]->typeState());
  EXPECT_TRUE(vr[0]->sort_types()[0]->typeState());
  // Compares the pairs 0-1, 0-2 and 1-2 by address, since equal values alone would not show that
  // the tags hold separate objects.
  for (size_t i = 0; i < vr.size(); ++i)
    for (size_t j = i + 1; j < vr.size(); ++j)
      EXPECT_NE(vr[i]->sort_types()[0].get(), vr[j]->sort_types()[0].get());

  // And the category's own list is none of the tags' lists.
  const auto& tag = category->tags()[1];
  tag->sort_types()[2]->setTypeState(true);
  EXPECT_FALSE(category->sort_types()[2]->typeState());
}

TEST(MovieSortRecordsTest, VRCategoryIsReadByIntegerValue) {
  struct Case {
    const char* cateID;  // JSON value
    bool vr;
  } cases[] = {{R"("8")", true},   {"8", true},       {R"("08")", true}, {"8.0", true},
               {R"("80")", false}, {R"("3")", false}, {R"("")", false},  {"null", false}};
  for (const auto& c : cases) {
    // The id is parsed as JSON, so one table can hold texts, numbers and null.
    auto list = json::array({json{{"cate_id", json::parse(c.cateID)}, {"cate_name", "x"}}});
    // Index 1 is the category from the list, as "推荐" stands at 0. Without VR the list keeps both,
    // size 2, or only "推荐", size 1, when the id reads as 8.
    EXPECT_EQ(PXMMovieSortModel::analysisSortArray(list)[1]->isVRCategory(), c.vr) << c.cateID;
    EXPECT_EQ(PXMMovieSortModel::analysisSortArrayWithOutVR(list).size(), c.vr ? 1u : 2u)
        << c.cateID;
  }
}

}  // namespace
