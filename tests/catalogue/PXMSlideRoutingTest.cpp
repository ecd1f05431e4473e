// Where a tapped banner, special entry or featured row leads on each of the four routing
// screens.

#include "catalogue/PXMSlideRouting.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kit/services/URLOpener.h"
#include "records/PXMSlideShowListModel.h"

namespace {

using namespace PXMSlideRouting;

constexpr const char* kWeb = "http://127.0.0.1:9/article.html";
constexpr const char* kMail = "mailto:x";

struct Entry {
  const char* type;
  std::optional<std::string> cate, item;
  const char* browser = "1";
  std::optional<std::string> postUrl = std::nullopt;
};

std::shared_ptr<PXMSlideShowListModel> make(const Entry& e) {
  auto m = std::make_shared<PXMSlideShowListModel>();
  m->setType(std::string(e.type));
  m->setCate_id(e.cate);
  m->setItem_id(e.item);
  m->setBrowser_type(std::string(e.browser));
  m->setPost_url(e.postUrl);
  m->setTitle(std::string("专题"));
  return m;
}

const char* name(Screen s) {
  switch (s) {
    case Screen::HandPick:
      return "hand-picked";
    case Screen::VideoHome:
      return "video home";
    case Screen::VideoSubpage:
      return "sub-page";
    case Screen::Games:
      return "games";
  }
  return "?";
}

// What a route should be: a page, and for the special landing page its list type, for the
// system its address.
struct Expect {
  Page page;
  int64_t listType = 0;
  const char* url = nullptr;
};

struct Row {
  Screen screen;
  Entry entry;
  Expect expect;
  int64_t argument = 1;
};

void check(const Row& row) {
  auto model = make(row.entry);
  Route r = route(row.screen, model, row.argument);
  SCOPED_TRACE(std::string(name(row.screen)) + " type " + row.entry.type + " ids '" +
               row.entry.cate.value_or("<none>") + "'/'" + row.entry.item.value_or("<none>") +
               "' browser " + row.entry.browser + " url " + row.entry.postUrl.value_or("<none>") +
               " argument " + std::to_string(row.argument));
  EXPECT_EQ(int(r.page), int(row.expect.page));
  EXPECT_EQ(r.listType, row.expect.page == Page::SpecialLand ? row.expect.listType : 0);
  EXPECT_EQ(r.url, row.expect.url ? row.expect.url : "");
  // Pages carry the entry; the system and nothing carry none, nor the plain device zone.
  bool carries = r.page != Page::None && r.page != Page::OpenURL && r.page != Page::DeviceZone;
  EXPECT_EQ(r.model, carries ? model : nullptr);
}

const Screen kFirstThree[] = {Screen::HandPick, Screen::VideoHome, Screen::VideoSubpage};
const Screen kAll[] = {Screen::HandPick, Screen::VideoHome, Screen::VideoSubpage, Screen::Games};

TEST(SlideRouting, OutsideLinksOpenWithTheSystemOnlyWhenTheyCanBeOpened) {
  for (Screen s : kFirstThree) {
    // Kind 5, ids or not.
    check({s, {"5", "3", "12", "1", kWeb}, {Page::OpenURL, 0, kWeb}});
    check({s, {"5", "", "", "1", kWeb}, {Page::OpenURL, 0, kWeb}});
    check({s, {"5", "3", "12"}, {Page::None}});
    check({s, {"5", "3", "12", "1", ""}, {Page::None}});
    check({s, {"5", "3", "12", "1", kMail}, {Page::None}});
    // Kind 3 with browser_type 2: the system, even without ids.
    check({s, {"3", "", "", "2", kWeb}, {Page::OpenURL, 0, kWeb}});
    check({s, {"3", "5", "208", "2", kWeb}, {Page::OpenURL, 0, kWeb}});
    check({s, {"3", "", "", "2", kMail}, {Page::None}});
    check({s, {"3", "5", "208", "2"}, {Page::None}});
  }
  // The games tab routes no link: without ids its special landing page, else nothing.
  check({Screen::Games, {"5", "3", "12", "1", kWeb}, {Page::None}});
  check({Screen::Games, {"3", "5", "208", "2", kWeb}, {Page::None}});
  check({Screen::Games, {"5", "", "", "1", kWeb}, {Page::SpecialLand, 1}});
}

TEST(SlideRouting, EntriesWithIdsOpenTheirDetailPages) {
  for (Screen s : kFirstThree) {
    check({s, {"1", "1", "12"}, {Page::VideoDetail}});
    check({s, {"3", "5", "208"}, {Page::Article}});
    check({s, {"3", "5", "208", "1", kWeb}, {Page::Article}});
    check({s, {"4", "2", "101"}, {Page::GameDetail}});
  }
  check({Screen::Games, {"4", "2", "101"}, {Page::GameDetail}});
  // The games tab routes only games.
  check({Screen::Games, {"1", "1", "12"}, {Page::None}});
  check({Screen::Games, {"3", "5", "208"}, {Page::None}});
  check({Screen::Games, {"6", "3", "17"}, {Page::None}});
}

TEST(SlideRouting, IdsOfZeroNameAnItemOnlyOnTheHandPickedTab) {
  for (const char* kind : {"1", "3", "4"}) {
    Page detail = kind[0] == '1'   ? Page::VideoDetail
                  : kind[0] == '3' ? Page::Article
                                   : Page::GameDetail;
    check({Screen::HandPick, {kind, "0", "0"}, {detail}});
    check({Screen::VideoHome, {kind, "0", "0"}, {Page::SpecialLand, 2}});
    check({Screen::VideoSubpage, {kind, "0", "0"}, {Page::SpecialLand, 1}});
    // Empty ids name nothing anywhere: the special landing page.
    check({Screen::HandPick, {kind, "", ""}, {Page::SpecialLand, 2}});
    check({Screen::HandPick, {kind, std::nullopt, std::nullopt}, {Page::SpecialLand, 2}});
    check({Screen::VideoHome, {kind, "", ""}, {Page::SpecialLand, 2}});
    check({Screen::VideoSubpage, {kind, "", ""}, {Page::SpecialLand, 1}});
  }
  // One empty id on the hand-picked tab is not "no ids".
  check({Screen::HandPick, {"1", "", "12"}, {Page::VideoDetail}});
  // The video home page: "0" and an empty id name nothing; with an item they do.
  check({Screen::VideoHome, {"1", "0", ""}, {Page::SpecialLand, 2}});
  check({Screen::VideoHome, {"1", "0", "12"}, {Page::VideoDetail}});
  check({Screen::VideoHome, {"1", "abc", "x"}, {Page::SpecialLand, 2}});
}

TEST(SlideRouting, DevicesByScreen) {
  for (Screen s : {Screen::HandPick, Screen::VideoHome}) {
    check({s, {"6", "3", "17"}, {Page::DeviceDetail}});
    check({s, {"6", "3", ""}, {Page::DeviceZone}});
    check({s, {"6", "3", std::nullopt}, {Page::DeviceZone}});
    check({s, {"6", "", ""}, {Page::DeviceZone}});
    check({s, {"6", "0", "0"}, {Page::DeviceDetail}});
  }
  // The sub-page has no device rule: the special landing page when both ids read below 1.
  check({Screen::VideoSubpage, {"6", "3", ""}, {Page::None}});
  check({Screen::VideoSubpage, {"6", "3", "17"}, {Page::None}});
  check({Screen::VideoSubpage, {"6", "0", ""}, {Page::SpecialLand, 1}});
  check({Screen::VideoSubpage, {"6", "", ""}, {Page::SpecialLand, 1}});
}

TEST(SlideRouting, OtherKindsTakeTheFallbackAndItsSecondTest) {
  for (Screen s : kFirstThree) {
    check({s, {"7", "3", "12"}, {Page::None}});
    check({s, {"9", "3", "12"}, {Page::None}});
    check({s, {"", "3", "12"}, {Page::None}});
  }
  check({Screen::Games, {"7", "3", "12"}, {Page::None}});
  // Ids of "0": the special landing page; the hand-picked tab gives list type 1 unless both
  // ids are empty texts.
  check({Screen::HandPick, {"7", "0", "0"}, {Page::SpecialLand, 1}});
  check({Screen::HandPick, {"9", "", ""}, {Page::SpecialLand, 2}});
  check({Screen::VideoHome, {"9", "", ""}, {Page::SpecialLand, 2}});
  check({Screen::VideoHome, {"9", "0", "0"}, {Page::SpecialLand, 2}});
  check({Screen::VideoSubpage, {"9", "", ""}, {Page::SpecialLand, 1}});
}

TEST(SlideRouting, TheGamesTabOpensItsListAtOnceWhenAnIdIsEmpty) {
  check({Screen::Games, {"4", "", "101"}, {Page::SpecialLand, 1}});
  check({Screen::Games, {"4", "2", ""}, {Page::SpecialLand, 1}});
  check({Screen::Games, {"1", std::nullopt, "12"}, {Page::SpecialLand, 1}});
  // Without the second test: ids that read above 0 do not stop it.
  check({Screen::Games, {"7", "3", ""}, {Page::SpecialLand, 1}});
  // Ids of "0" are not empty: a game.
  check({Screen::Games, {"4", "0", "0"}, {Page::GameDetail}});
  // The list type is the argument.
  check({Screen::Games, {"4", "", ""}, {Page::SpecialLand, 3}, 3});
}

TEST(SlideRouting, TheSubpagesListTypeTwoGoesStraightToTheFallback) {
  check({Screen::VideoSubpage, {"1", "1", "12"}, {Page::None}, 2});
  check({Screen::VideoSubpage, {"1", "", ""}, {Page::SpecialLand, 2}, 2});
  check({Screen::VideoSubpage, {"5", "", "", "1", kWeb}, {Page::SpecialLand, 2}, 2});
  check({Screen::VideoSubpage, {"6", "3", "17"}, {Page::None}, 2});
  // Other arguments are only the list type.
  check({Screen::VideoSubpage, {"1", "", ""}, {Page::SpecialLand, 3}, 3});
  check({Screen::VideoSubpage, {"1", "1", "12"}, {Page::VideoDetail}, 3});
  // The hand-picked tab and the video home page ignore it.
  check({Screen::HandPick, {"1", "1", "12"}, {Page::VideoDetail}, 2});
  check({Screen::VideoHome, {"1", "", ""}, {Page::SpecialLand, 2}, 5});
}

TEST(SlideRouting, NoRecordLeadsNowhere) {
  for (Screen s : kAll) EXPECT_EQ(route(s, nullptr).page, Page::None) << name(s);
}

// A system that opens what it is told to accept and records what it was handed.
class RecordingOpener : public kit::URLOpener {
 public:
  explicit RecordingOpener(bool accepts) : accepts_(accepts) {}
  bool canOpenURL(const std::string&) const override { return accepts_; }
  bool openURL(const std::string& url) override {
    opened.push_back(url);
    return accepts_;
  }
  std::vector<std::string> opened;

 private:
  bool accepts_;
};

class SlideRoutingSystemTest : public ::testing::Test {
 protected:
  void TearDown() override { kit::URLOpener::setCurrent(nullptr); }
};

TEST_F(SlideRoutingSystemTest, OpensTheAddressThroughTheCurrentOpenerOnly) {
  auto opener = std::make_shared<RecordingOpener>(true);
  kit::URLOpener::setCurrent(opener);
  Route link = route(Screen::HandPick, make({"5", "", "", "1", kWeb}));
  ASSERT_EQ(link.page, Page::OpenURL);
  EXPECT_TRUE(openWithSystem(link));
  EXPECT_FALSE(openWithSystem(route(Screen::HandPick, make({"1", "1", "12"}))));
  EXPECT_EQ(opener->opened, std::vector<std::string>{kWeb});

  // A system that cannot open the address: the entry leads nowhere.
  kit::URLOpener::setCurrent(std::make_shared<RecordingOpener>(false));
  EXPECT_EQ(route(Screen::VideoHome, make({"5", "", "", "1", kWeb})).page, Page::None);
}

TEST(SlideRouting, PagesAreNamedByTheirClasses) {
  EXPECT_STREQ(pageClassName(Page::VideoDetail), "PXMVideoDetailController");
  EXPECT_STREQ(pageClassName(Page::Article), "PXMChoseDeviceDetailController");
  EXPECT_STREQ(pageClassName(Page::GameDetail), "PXMGameDetailController");
  EXPECT_STREQ(pageClassName(Page::DeviceDetail), "RQVRDeviceDetailController");
  EXPECT_STREQ(pageClassName(Page::DeviceZone), "RQDeviceViewController");
  EXPECT_STREQ(pageClassName(Page::SpecialLand), "PXMSpecialLandController");
  EXPECT_STREQ(pageClassName(Page::None), "");
  EXPECT_STREQ(pageClassName(Page::OpenURL), "");
}

}  // namespace
