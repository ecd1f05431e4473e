// The comment row and the comment input row: what they show for their records, the input row's
// placeholder rules, its editing events and its avatar.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "api/transport/RQPathTool.h"
#include "session/PXMUserAccount.h"
#include "session/PXMUserAccountViewModel.h"
#include "community/PXMCommendTableCell.h"
#include "community/PXMInputTableViewCell.h"
#include "community/PXMShareListModel.h"
#include "kit/core/Bundle.h"
#include "kit/core/NotificationCenter.h"
#include "kit/render/Image.h"
#include "kit/testing/DriverTest.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "kit/ui/LayoutConstraint.h"
#include "kit/ui/TextField.h"
#include "records/PXMChoseDeviceModel.h"
#include "records/PXMCommentModel.h"
#include "records/PXMGameAppDetailModel.h"
#include "records/PXMMovieDetailModel.h"
#include "records/PXMSlideShowListModel.h"

namespace {

class CommentRowsTest : public kit::testing::DriverTest {
 protected:
  // The account lives in a shared object that outlasts the test, so it is cleared here; otherwise
  // a row built by a later test could start out logged in. It goes before the base class takes its
  // own environment down.
  void TearDown() override {
    PXMUserAccountViewModel::shareUserAccount().setAccount(nullptr);
    DriverTest::TearDown();
  }
};

// The row shows the comment, the writer and "发表于…"; a comment without an avatar address
// keeps the placeholder.
TEST_F(CommentRowsTest, CommentRowShowsTheComment) {
  auto cell = PXMCommendTableCell::loadFromNib();
  EXPECT_EQ(cell->lineHeight()->constant(), 0.5);
  EXPECT_EQ(cell->topHeight()->constant(), 7);
  auto comment =
      PXMCommentModel::fromJson({{"commenter_name", "星空下的猫"},
                                 {"commente_time", "1500000000"},
                                 {"comment", "第一次看360度的视频，转头就能看到身后的景色。"}});
  ASSERT_TRUE(comment);
  cell->setModel(comment);
  EXPECT_EQ(cell->model(), comment);
  EXPECT_EQ(cell->userNameLabel()->text(), "星空下的猫");
  EXPECT_EQ(cell->commendContentLabel()->text(), "第一次看360度的视频，转头就能看到身后的景色。");
  // Only the prefix is checked, since the rest of the label depends on the current time.
  EXPECT_EQ(cell->timeLabel()->text().rfind("发表于", 0), 0u) << cell->timeLabel()->text();
  EXPECT_EQ(cell->headImageView()->image(), kit::Image::named("about_portrait"));
  // A long comment wraps: the row is taller than one with a short one.
  cell->setFrame({0, 0, 375, 100});
  // Asks the layout for the height the content needs at a width of 375, so the result follows from
  // the text and not from the frame of 100 set above.
  const double shortHeight = cell->contentView()->systemLayoutSizeFittingSize({375, 0}).height;
  // The same record is changed in place and handed to the row again, so the second height also
  // shows that a row can be refilled. The run of 200 spaces and the Chinese text after it need
  // more than one line at this width.
  comment->setComment(
      std::string(30, 'x') + std::string(200, ' ') +
      "很长的评论很长的评论很长的评论很长的评论很长的评论很长的评论很长的评论很长的评论");
  cell->setModel(comment);
  EXPECT_GT(cell->contentView()->systemLayoutSizeFittingSize({375, 0}).height, shortHeight);
}

// The record setters show a count of 1 or more ("1.2万" reads as 1), leave "0" alone;
// setCommentCount always shows its count.
TEST_F(CommentRowsTest, InputRowPlaceholderFollowsTheCount) {
  const std::string none = PXMInputTableViewCell::kNoCommentPlaceholder;
  struct Case {
    // Each case brings its own setter call, because the count reaches the row through four record
    // types and through setCommentCount, while the check afterwards is the same for all.
    std::string count;
    std::function<void(PXMInputTableViewCell&, const std::string&)> set;
    std::string expected;
  } cases[] = {
      {"0",
       [](PXMInputTableViewCell& c, const std::string& n) {
         auto m = std::make_shared<PXMMovieDetailModel>();
         m->setComment_count(n);
         c.setMovieModel(m);
       },
       none},
      {"326",
       [](PXMInputTableViewCell& c, const std::string& n) {
         auto m = std::make_shared<PXMGameAppDetailModel>();
         m->setComment_count(n);
         c.setAppModel(m);
       },
       "  已有326条评论,快来评论吧！"},
      {"12000",
       [](PXMInputTableViewCell& c, const std::string& n) {
         auto m = std::make_shared<PXMChoseDeviceModel>();
         m->setComment_count(n);
         c.setChoseDeviceModel(m);
       },
       "  已有1.2万条评论,快来评论吧！"},
      {"3",
       [](PXMInputTableViewCell& c, const std::string& n) {
         auto m = std::make_shared<PXMSlideShowListModel>();
         m->setComment_count(n);
         c.setSlideModel(m);
       },
       "  已有3条评论,快来评论吧！"},
      {"",
       [](PXMInputTableViewCell& c, const std::string& n) {
         auto m = std::make_shared<PXMShareListModel>();
         // The empty case leaves the count unset, so it covers a record that has no count at all.
         if (!n.empty()) m->setComment_count(n);
         c.setShareListModel(m);
       },
       none},
      {"0", [](PXMInputTableViewCell& c, const std::string& n) { c.setCommentCount(n); },
       "  已有0条评论,快来评论吧！"},
      {"1.2万", [](PXMInputTableViewCell& c, const std::string& n) { c.setCommentCount(n); },
       "  已有1.2万条评论,快来评论吧！"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.count);
    auto cell = PXMInputTableViewCell::loadFromNib();
    // A fresh row for each case: the cases that expect no change compare against this starting
    // text, and a row reused from an earlier case would still carry that case's count.
    EXPECT_EQ(cell->inputTextField()->placeholder(), none);
    c.set(*cell, c.count);
    EXPECT_EQ(cell->inputTextField()->placeholder(), c.expected);
  }
  EXPECT_DOUBLE_EQ(PXMInputTableViewCell::rowHeight(), 68);
}

// Begin and change events reach the should-edit block while the field is first responder; the
// end events the end block.
TEST_F(CommentRowsTest, InputRowEditingEventsCallThePageBlocks) {
  auto cell = PXMInputTableViewCell::loadFromNib();
  cell->setFrame({0, 0, 375, PXMInputTableViewCell::rowHeight()});
  // The row has to be in the window and laid out before the driver can tap its field.
  window_->addSubview(cell);
  driver().pump();
  std::vector<std::string> calls;
  // Both blocks capture by reference, so `calls` and `cell` have to outlive every event sent
  // below.
  cell->setClickInputFieldShouldEditBlcok([&](kit::TextField* f) {
    EXPECT_EQ(f, cell->inputTextField());
    calls.push_back("edit");
  });
  cell->setClickInputFieldEndEditBlcok([&](kit::TextField*) { calls.push_back("end"); });
  ASSERT_TRUE(driver().tap(cell->inputTextField()));
  driver().type("a");
  cell->inputTextField()->resignFirstResponder();
  driver().pump();
  // The tap begins editing and gives the first "edit", the typed letter gives the second, and
  // resigning gives "end". The exact list also rules out repeated or extra events.
  EXPECT_EQ(calls, (std::vector<std::string>{"edit", "edit", "end"}));
}

// The avatar: placeholder while logged out; after the notification, the local copy when the
// account has an avatar address.
TEST_F(CommentRowsTest, InputRowAvatarFollowsTheUser) {
  auto cell = PXMInputTableViewCell::loadFromNib();
  EXPECT_EQ(cell->headImageView()->image(), kit::Image::named("about_portrait"));

  // The file the row is expected to read as the user's local avatar copy. It must be in place
  // before the notification is posted, as the check follows directly, with no wait for a download.
  const std::string local = RQPathTool::dataBasePath() + "/head.jpg";
  // Any bundled picture other than the placeholder would serve. Overwriting keeps the copy from
  // failing when an earlier run left a file at this path.
  std::filesystem::copy_file(
      kit::Bundle::main().resourcePath() + "/rqshare.bundle/hot_share_qq@2x.png", local,
      std::filesystem::copy_options::overwrite_existing);
  auto account = PXMUserAccount::userAccountModelWithDict(
      {{"user_id", "20002"}, {"token", "t"}, {"avatar", "http://127.0.0.1:9/a.png"}});
  // The account comes before the notification, because the row looks for an avatar address when it
  // is told to refresh.
  PXMUserAccountViewModel::shareUserAccount().setAccount(account);
  kit::NotificationCenter::defaultCenter().post(kPXMUserHeadImageResetNotifaction);
  auto shown = cell->headImageView()->image();
  ASSERT_TRUE(shown);
  EXPECT_NE(shown, kit::Image::named("about_portrait"));
  // The two images are loaded separately, so they are compared by size rather than as the same
  // object; the check above already excludes the placeholder.
  EXPECT_EQ(shown->size(), kit::Image::withContentsOfFile(local)->size());
}

}  // namespace
