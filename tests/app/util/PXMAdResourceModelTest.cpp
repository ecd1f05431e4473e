/*
 * Checks how an advertisement record is filled from JSON and how it survives being archived to a
 * file and read back. The JSON fills the text fields and the proportion, but the archive holds
 * only the text fields, so a restored record lacks the proportion and the image path.
 */
#include "util/PXMAdResourceModel.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "kit/core/JsonMapper.h"
#include "kit/core/KeyedArchive.h"
#include "kit/testing/RecordMapping.h"
#include "kit/testing/TempDir.h"

namespace {

using M = PXMAdResourceModel;
using kit::json;

// The "id" row carries an extra name because its JSON key differs from the field name; in the
// other rows the two are the same.
TEST(PXMAdResourceModelTest, IdFillsIDAndEveryOtherKeyItsOwnField) {
  kit::testing::expectTextProperties<M>({
      {"id", &M::ID, "ID"},
      {"browser_type", &M::browser_type},
      {"title", &M::title},
      {"img", &M::img},
      {"url", &M::url},
      {"click", &M::click},
      {"percent", &M::percent},
      {"update_time", &M::update_time},
  });
  struct Case {
    const char* json;
    double proportion;
  };
  // The proportion is accepted as a number or as numeric text, and an absent key gives 0.
  const Case cases[] = {
      {R"({"proportion": 3.2})", 3.2}, {R"({"proportion": "1.5"})", 1.5}, {R"({})", 0}};
  for (const Case& c : cases)
    EXPECT_DOUBLE_EQ(M::fromJson(json::parse(c.json))->proportion(), c.proportion);
  // Only resources set the image path; the JSON never does.
  EXPECT_EQ(M::fromJson(json::parse(R"({"imageFilePath": "/x.png"})"))->imageFilePath(),
            std::nullopt);
}

TEST(PXMAdResourceModelTest, ArchiveRoundTripKeepsTheArchivedFields) {
  kit::testing::TempDir dir;
  auto ad = M::fromJson(json::parse(R"({
      "id": 17, "browser_type": "1", "title": "暑期大促", "img": "http://127.0.0.1:8080/static/posters/ad-17.png",
      "url": "http://127.0.0.1:8080/static/ad/17.html", "proportion": 0.56, "click": "1", "percent": "33.3",
      "update_time": 1467331200})"));
  // Set before archiving, so that its absence after the round trip shows it was left out and not
  // merely unset.
  ad->setImageFilePath("launch.png");
  ASSERT_TRUE(kit::archiveRootObject(*ad, M::kClassName, dir / "ad.plist"));
  auto coder = kit::unarchiveFile(dir / "ad.plist");
  ASSERT_TRUE(coder.has_value());
  EXPECT_EQ(coder->className(), "PXMAdResourceModel");
  std::set<std::string> keys;
  for (const auto& [key, value] : coder->fields()) keys.insert(key);
  // The archive stores its class marker among the fields; it is removed so that only the model's
  // own keys are compared.
  keys.erase(kit::kArchiveClassKey);
  EXPECT_EQ(keys, (std::set<std::string>{"ID", "browser_type", "title", "img", "url", "click",
                                         "percent", "update_time"}));
  auto back = M::initWithCoder(*coder);
  // Numbers in the JSON are held as text: id 17 becomes "17", and update_time becomes
  // "1467331200".
  EXPECT_EQ(back->ID(), "17");
  EXPECT_EQ(back->browser_type(), "1");
  EXPECT_EQ(back->title(), "暑期大促");
  EXPECT_EQ(back->img(), "http://127.0.0.1:8080/static/posters/ad-17.png");
  EXPECT_EQ(back->url(), "http://127.0.0.1:8080/static/ad/17.html");
  EXPECT_EQ(back->click(), "1");
  EXPECT_EQ(back->percent(), "33.3");
  EXPECT_EQ(back->update_time(), "1467331200");
  // Not archived.
  EXPECT_DOUBLE_EQ(back->proportion(), 0);
  EXPECT_EQ(back->imageFilePath(), std::nullopt);

  // Absent fields come back absent, not as empty texts.
  M empty;
  // The title is set to an empty text and the rest left unset, so the round trip must tell the two
  // states apart.
  empty.setTitle("");
  ASSERT_TRUE(kit::archiveRootObject(empty, M::kClassName, dir / "empty.plist"));
  auto emptyBack = M::initWithCoder(*kit::unarchiveFile(dir / "empty.plist"));
  EXPECT_EQ(emptyBack->ID(), std::nullopt);
  EXPECT_EQ(emptyBack->title(), "");
  EXPECT_EQ(emptyBack->url(), std::nullopt);
}

}  // namespace
