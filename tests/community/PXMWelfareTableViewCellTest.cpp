// The row of the posts list on its own: its height from the title, which moderation buttons
// show for whom, the comment count texts, and how open, closed and featured posts are drawn.

#include "community/PXMWelfareTableViewCell.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <array>
#include <cmath>
#include <memory>
#include <optional>
#include <string>

#include "session/PXMUserAccount.h"
#include "session/PXMUserAccountViewModel.h"
#include "community/PXMShareListModel.h"
#include "kit/render/Text.h"
#include "kit/testing/DriverTest.h"
#include "kit/ui/Button.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "kit/ui/LayoutConstraint.h"

namespace {

using Cell = PXMWelfareTableViewCell;

// A colour as 0-255 components, which the hex texts give exactly.
std::array<int, 4> rgba255(const kit::Color& c) {
  auto at = [](double v) { return int(std::lround(v * 255)); };
  return {at(c.r), at(c.g), at(c.b), at(c.a)};
}
std::array<int, 4> rgba255(const std::optional<kit::Color>& c) {
  return c ? rgba255(*c) : std::array<int, 4>{-1, -1, -1, -1};
}

class WelfareRowTest : public kit::testing::DriverTest {
 protected:
  void TearDown() override {
    PXMUserAccountViewModel::shareUserAccount().setAccount(nullptr);
    kit::testing::DriverTest::TearDown();
  }
  static void logInAs(const std::string& userId, int role) {
    PXMUserAccountViewModel::shareUserAccount().setAccount(PXMUserAccount::userAccountModelWithDict(
        {{"user_id", userId},
         {"user_name", "13800138000"},
         {"password_encrypt", "e10adc3949ba59abbe56e057f20f883e"},
         {"token", "token"},
         {"role", role}}));
  }
  static std::shared_ptr<PXMShareListModel> post(nlohmann::json fields) {
    nlohmann::json base{{"post_id", "1"},          {"title", "分享一部全景纪录片"},
                        {"user_id", "20011"},      {"user_name", "手工达人"},
                        {"status", "1"},           {"rank", "1"},
                        {"title_color", "#2A7AE2"}};
    base.update(fields);
    return PXMShareListModel::fromJson(base);
  }
  // A row filled with `record`, laid out at the list's width and the record's height.
  std::shared_ptr<Cell> row(const std::shared_ptr<PXMShareListModel>& record) {
    auto cell = Cell::loadFromNib();
    cell->setFrame(
        {0, 0, 375, Cell::heightForTitle(record->title().value_or(""), Cell::isClosed(*record))});
    cell->setShareListModel(record);
    cell->layoutIfNeeded();
    return cell;
  }
};

// One line gives 99 points; a title that wraps 118, however many lines it would need.
TEST_F(WelfareRowTest, RowHeightGrowsOnceForATitleThatWraps) {
  const struct {
    const char* title;
    double height;
  } cases[] = {
      {"", 99},
      {"求推荐千元以内的一体机", 99},
      {"【精华】4K全景纪录片《深海之境》全集，附片源说明和播放器设置建议，收藏慢慢看", 118},
      {"新手入门：各种片源格式（左右、上下、全景）的区别和选择方法，一篇讲清楚；附上常见播放器"
       "的设置截图、不同头显的推荐模式、常见问题解答以及一些容易踩坑的地方，欢迎补充",
       118},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    EXPECT_EQ(Cell::heightForTitle(c.title), c.height);
  }
}

// Edit on the user's own open post; ban and delete for a moderator on anyone else's post, open
// or closed; nothing at all while logged out. Ids are compared as numbers.
TEST_F(WelfareRowTest, ButtonsFollowTheOwnerTheRoleAndTheStatus) {
  const struct {
    const char* name;
    std::optional<std::string> userId;  // none: logged out
    int role;
    const char* poster;
    const char* status;
    bool edit, ban;
  } cases[] = {
      {"logged out", std::nullopt, 0, "10086", "1", false, false},
      {"own post", "10086", 1, "10086", "1", true, false},
      {"own post, id with a leading zero", "010086", 1, "10086", "1", true, false},
      {"another user's post", "10086", 1, "20011", "1", false, false},
      {"own closed post", "10086", 1, "10086", "6", false, false},
      {"moderator, own post", "20002", 2, "20002", "1", true, false},
      {"moderator, another user's post", "20002", 2, "20011", "1", false, true},
      {"moderator, another user's closed post", "20002", 2, "20003", "6", false, true},
      {"moderator, own closed post", "20002", 2, "20002", "6", false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.userId)
      logInAs(*c.userId, c.role);
    else
      PXMUserAccountViewModel::shareUserAccount().setAccount(nullptr);
    auto cell = row(post({{"user_id", c.poster}, {"status", c.status}}));
    EXPECT_EQ(!cell->editButton()->isHidden(), c.edit);
    EXPECT_EQ(cell->editConstraintWidth()->constant(), c.edit ? Cell::kEditWidth : 0);
    EXPECT_EQ(!cell->closeButton()->isHidden(), c.ban);
    EXPECT_EQ(!cell->deleteButton()->isHidden(), c.ban);
    // Ban and delete move up to the row's edge when edit has no width.
    if (c.ban) {
      EXPECT_NEAR(cell->deleteButton()->frame().maxX(), 375 - 4, 0.5);
    }
  }
}

// Hex colour texts with "#", "0X" or nothing before 3, 4, 6 or 8 digits; anything else is no
// colour.
TEST_F(WelfareRowTest, TitleColoursAreReadFromHexTexts) {
  const struct {
    const char* text;
    std::array<int, 4> rgba;
  } cases[] = {
      {"#FF7E00", {255, 126, 0, 255}},
      {"0x2A7AE2", {42, 122, 226, 255}},
      {" 333333 ", {51, 51, 51, 255}},
      {"#3c3", {51, 204, 51, 255}},
      {"#E0304080", {224, 48, 64, 128}},
      {"0XF00F", {255, 0, 0, 255}},
      {"蓝色", {-1, -1, -1, -1}},
      {"#12", {-1, -1, -1, -1}},
      {"", {-1, -1, -1, -1}},
      {"GGGGGG", {-1, -1, -1, -1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(rgba255(Cell::titleColor(*post({{"title_color", c.text}}))), c.rgba);
  }
}

TEST_F(WelfareRowTest, CommentCountsAreShortenedFromTenThousand) {
  const struct {
    std::optional<std::string> count;
    const char* shown;
  } cases[] = {{"12345", "1.2万"}, {"10523", "1.1万"}, {"9999", "9999"}, {std::nullopt, "0"}};
  for (const auto& c : cases) {
    nlohmann::json fields = nlohmann::json::object();
    if (c.count) fields["comment_count"] = *c.count;
    EXPECT_EQ(row(post(fields))->commentCount()->text(), c.shown);
  }
}

// An open post: the title in its colour, the name blue, no stamp, highlighted when touched. A
// closed one: both grey, the stamp, no highlight. A featured post has the badge before the
// title, lowered by a point.
TEST_F(WelfareRowTest, OpenClosedAndFeaturedPostsAreDrawnApart) {
  auto open = row(post({{"title_color", "0x2A7AE2"}}));
  EXPECT_EQ(rgba255(open->titleLabel()->textColor()), (std::array{0x2A, 0x7A, 0xE2, 255}));
  EXPECT_EQ(open->userName()->textColor(), kit::Color::rgb(41, 70, 104));
  EXPECT_TRUE(open->closeImageView()->isHidden());
  EXPECT_EQ(open->selectionStyle(), kit::TableViewCellSelectionStyle::Default);
  EXPECT_EQ(open->titleLabel()->attributedText().string(), "分享一部全景纪录片");

  auto closed = row(post({{"status", "6"}}));
  EXPECT_EQ(closed->titleLabel()->textColor(), kit::Color::rgb(190, 190, 190));
  EXPECT_EQ(closed->userName()->textColor(), kit::Color::rgb(190, 190, 190));
  EXPECT_FALSE(closed->closeImageView()->isHidden());
  EXPECT_EQ(closed->selectionStyle(), kit::TableViewCellSelectionStyle::None);

  // A colour that does not parse still shows the title, in the plain dark grey.
  auto unparsed = row(post({{"title_color", "蓝色"}}));
  EXPECT_EQ(unparsed->titleLabel()->textColor(), kit::Color::rgb(51, 51, 51));

  auto featured = row(post({{"rank", "2"}}));
  const kit::AttributedString text = featured->titleLabel()->attributedText();
  EXPECT_EQ(text.length(), 1 + 9u);
  const kit::TextAttributes badge = text.attributesAt(0);
  ASSERT_TRUE(badge.attachment);
  ASSERT_TRUE(badge.attachment->image);
  EXPECT_EQ(badge.attachment->bounds.size, badge.attachment->image->size());
  EXPECT_EQ(badge.baselineOffset, -1.0);
  EXPECT_FALSE(text.attributesAt(1).baselineOffset);
  EXPECT_EQ(rgba255(text.attributesAt(1).foregroundColor), (std::array{0x2A, 0x7A, 0xE2, 255}));
}

// The stamp of a closed post stands right of the title: the title wraps (and the row grows) at
// the width left to it, and the stamp covers none of it.
TEST_F(WelfareRowTest, TheClosedStampCoversNoPartOfTheTitle) {
  // One line across the row, two beside the stamp.
  const std::string title = "求推荐两千元以内的VR一体机和手柄";
  EXPECT_EQ(Cell::heightForTitle(title), 99);
  EXPECT_EQ(Cell::heightForTitle(title, true), 118);
  for (const char* text : {"求推荐两千元以内的VR一体机和手柄", "短标题",
                           "【精华】4K全景纪录片《深海之境》全集，附片源说明和播放器设置建议，收藏慢慢看"}) {
    SCOPED_TRACE(text);
    auto closed = row(post({{"status", "6"}, {"title", text}}));
    const kit::Rect stamp = closed->closeImageView()->frame();
    const kit::Rect shown = closed->titleLabel()->frame();
    EXPECT_LE(shown.maxX(), stamp.x());
    EXPECT_GE(shown.width(), closed->titleLabel()->preferredMaxLayoutWidth());
    // An open post's title takes the row's width again when the cell is reused.
    closed->setShareListModel(post({{"title", text}}));
    closed->layoutIfNeeded();
    EXPECT_EQ(closed->titleLabel()->frame().maxX(), 375 - 10);
  }
}

// The three buttons report the cell and their tags (10 edit, 11 ban, 12 delete).
TEST_F(WelfareRowTest, ButtonsReportTheirTags) {
  logInAs("20002", 2);
  auto own = row(post({{"user_id", "20002"}}));
  auto other = row(post(nlohmann::json::object()));
  std::vector<std::pair<Cell*, int>> reports;
  for (auto* cell : {own.get(), other.get()})
    cell->setEditButtonBlock([&](Cell* c, int tag) { reports.emplace_back(c, tag); });
  own->clickEditBtn(own->editButton());
  other->clickEditBtn(other->closeButton());
  other->clickEditBtn(other->deleteButton());
  const std::vector<std::pair<Cell*, int>> expected{
      {own.get(), 10}, {other.get(), 11}, {other.get(), 12}};
  EXPECT_EQ(reports, expected);
}

}  // namespace
