// The all-comments screen against the sandbox: its targets, the head strip, paging with the
// load-more footer, the comment bar's login and send from this screen, the count after a comment,
// and the failed first page.

#include "community/PXMAllCommentController.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "account/PXMLogAndRegViewController.h"
#include "app/base/PXMScreenRegistry.h"
#include "app/base/UINavigationBar+Extension.h"
#include "app/base/UIViewController+PXMAnimation.h"
#include "app/feedback/PXMRefreshFooter.h"
#include "community/PXMCommendTableCell.h"
#include "community/PXMShareListModel.h"
#include "kit/core/NotificationCenter.h"
#include "kit/core/Text.h"
#include "kit/testing/Snapshot.h"
#include "kit/ui/BarItems.h"
#include "kit/ui/Button.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Keyboard.h"
#include "kit/ui/Label.h"
#include "kit/ui/NavigationBar.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/TextField.h"
#include "records/PXMChoseDeviceModel.h"
#include "records/PXMCommentModel.h"
#include "records/PXMGameAppDetailModel.h"
#include "records/PXMMovieDetailModel.h"
#include "records/PXMSendCommentModel.h"
#include "records/PXMSlideShowListModel.h"
#include "records/RQVRDeviceDetailModel.h"
#include "tests/community/CommunityScreenSupport.h"
#include "tools/api-sandbox/ApiSandbox.h"

namespace {

using community_test::CommunityScreenTest;
using Screen = PXMAllCommentController;

std::shared_ptr<PXMMovieDetailModel> video12() {
  auto video = std::make_shared<PXMMovieDetailModel>();
  video->setVideo_id("12");
  video->setCate_id("1");
  video->setComment_count("326");
  return video;
}

class AllCommentTest : public CommunityScreenTest {
 protected:
  // Opens the comments of video 12 as a detail page does, and waits for the first page.
  std::shared_ptr<Screen> openVideo12(const std::string& count = "326") {
    auto screen = Screen::allCommentControllerWithMovieDetailModel(video12());
    screen->setReloadCommentBlock([this] { ++openerReloads_; });
    screen->setCommentCount(count);
    push(screen);
    EXPECT_TRUE(waitForRequests("comment/list", ++listRequests_));
    settleTransition();
    return screen;
  }
  std::string countTitle(Screen& screen) {
    return screen.commentCountButton()->titleLabel()->text();
  }

  int openerReloads_ = 0;
  size_t listRequests_ = 0;
};

// Each factory keeps its record and makes the target from the record's ids; the plain one has
// neither.
TEST_F(AllCommentTest, FactoriesMakeTheTargetFromTheirRecords) {
  auto game = std::make_shared<PXMGameAppDetailModel>();
  game->setApp_id("g7"), game->setCate_id("2");
  auto article = std::make_shared<PXMChoseDeviceModel>();
  article->setPost_id("211"), article->setCate_id("5");
  auto slide = std::make_shared<PXMSlideShowListModel>();
  slide->setItem_id("s3"), slide->setCate_id("5");
  auto post = std::make_shared<PXMShareListModel>();
  post->setPost_id("88"), post->setCate_id("5");
  auto device = std::make_shared<RQVRDeviceDetailModel>();
  device->setDevice_id("17"), device->setCate_id("3");
  auto video = video12();
  struct Case {
    std::shared_ptr<Screen> screen;
    bool keepsRecord;
    int64_t type;
    std::string cate, item;
  } cases[] = {
      {Screen::allCommentControllerWithMovieDetailModel(video), false, 1, "1", "12"},
      {Screen::allCommentControllerWithGameDetailModel(game), false, 2, "2", "g7"},
      {Screen::allCommentControllerWithModel(article), false, 3, "5", "211"},
      {Screen::allCommentControllerWithSlideModel(slide), false, 3, "5", "s3"},
      {Screen::allCommentControllerWithShareListModel(post), false, 4, "5", "88"},
      {Screen::allCommentControllerWithDeviceModel(device), false, 5, "3", "17"},
  };
  cases[0].keepsRecord = cases[0].screen->movieDetailModel() == video;
  cases[1].keepsRecord = cases[1].screen->gameDetailModel() == game;
  cases[2].keepsRecord = cases[2].screen->choseDetailModel() == article;
  cases[3].keepsRecord = cases[3].screen->slideModel() == slide;
  cases[4].keepsRecord = cases[4].screen->shareListModel() == post;
  cases[5].keepsRecord = cases[5].screen->deviceModel() == device;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.item);
    EXPECT_TRUE(c.keepsRecord);
    const auto& target = c.screen->sendCommentModel();
    ASSERT_TRUE(target);
    EXPECT_EQ(target->type(), c.type);
    EXPECT_EQ(target->cate_id(), c.cate);
    EXPECT_EQ(target->item_id(), c.item);
    EXPECT_EQ(target->pageNum(), 0);
    EXPECT_EQ(c.screen->baseSendCommentModel(), target);
  }
  auto plain = Screen::allCommentController();
  EXPECT_FALSE(plain->sendCommentModel());
  EXPECT_FALSE(plain->movieDetailModel() || plain->choseDetailModel() || plain->deviceModel());
}

// The first page of video 12, logged out and then logged in: the request's keys, the bar's back
// button and count, the head strip's placeholder and avatar, the rows.
TEST_F(AllCommentTest, ShowsTheFirstPageUnderTheHeadStrip) {
  logOut();
  auto screen = openVideo12();
  auto requests = requestsOf("comment/list");
  ASSERT_EQ(requests.size(), 1u);
  ASSERT_TRUE(requests[0].params);
  const nlohmann::json keys = requests[0].params.value_or(nlohmann::json());
  EXPECT_EQ(keys["type"], "1");
  EXPECT_EQ(keys["cate_id"], "1");
  EXPECT_EQ(keys["item_id"], "12");
  EXPECT_EQ(keys["page"], 1);
  EXPECT_EQ(keys["system"], "2");

  EXPECT_EQ(screen->commentModels().size(), 10u);
  EXPECT_EQ(screen->commentPageNum(), 2);
  EXPECT_EQ(countTitle(*screen), "326条评论");
  EXPECT_EQ(screen->inputTextField()->placeholder(), "已有326条评论，快来评论吧！");
  EXPECT_EQ(screen->headView()->frame(), (kit::Rect{0, 64, 375, 72}));
  EXPECT_EQ(screen->tableView()->frame(),
            (kit::Rect{0, 136, 375, screen->view()->bounds().height() - 136}))
      << "the list right under the strip";
  EXPECT_TRUE(driver().containsText("评论"));
  EXPECT_TRUE(driver().containsText("小明爱VR"));
  EXPECT_TRUE(driver().containsText("画面很清晰，云海那段太震撼了！"));
  EXPECT_FALSE(noNetworkShown(*screen));
  auto placeholder = kit::Image::named(PXMCommendTableCell::kPlaceholderImageName);
  EXPECT_EQ(screen->headImageView()->image(), placeholder);
  kit::testing::writeScreenSnapshot(*window_, "all-comments-logged-out");

  // Logging in re-picks the avatar from the account's address.
  logInWithAvatar();
  kit::NotificationCenter::defaultCenter().post(kPXMUserHeadImageResetNotifaction);
  ASSERT_TRUE(driver().runUntil(
      [&] {
        return screen->headImageView()->image() && screen->headImageView()->image() != placeholder;
      },
      10));
  driver().pump();
  kit::testing::writeScreenSnapshot(*window_, "all-comments-logged-in");
}

// The back arrow (pulled 13 points out of its button) answers at the bar's very edge, as every
// other back arrow does.
TEST_F(AllCommentTest, ATapAtTheBarsLeftEdgeGoesBack) {
  for (double x = 1; x <= 6; ++x) {
    auto screen = openVideo12();
    kit::NavigationController* nav = screen->navigationController();
    ASSERT_NE(nav, nullptr);
    ASSERT_EQ(nav->topViewController(), screen.get());
    driver().tap(kit::Point{x, 42});
    settleTransition();
    EXPECT_NE(nav->topViewController(), screen.get()) << "at x " << x << ": not back";
  }
}

// The bar takes the white picture as the screen appears and the grey line once it has appeared;
// the line stays for the page pushed over it.
TEST_F(AllCommentTest, TheBarIsWhiteWithAGreyLineThatStays) {
  const kit::Color grey = kit::Color::rgb(203, 203, 203);
  kit::NavigationBar& bar = showStack()->navigationBar();
  UINavigationBar_Extension::setEt_bootomLineColor(bar, kit::Color::clear());
  auto screen = openVideo12();
  EXPECT_EQ(bar.backgroundImage(), kit::Image::named(Screen::kNavImageName));
  EXPECT_EQ(UINavigationBar_Extension::et_bootomLineColor(bar), grey);
  push(std::make_shared<PXMBaseViewController>());
  EXPECT_EQ(UINavigationBar_Extension::et_bootomLineColor(bar), grey);
}

// Pulling the footer asks for page 2 and appends it; page 3 answers status 31 and the footer
// then says there is no more.
TEST_F(AllCommentTest, FooterPagesUntilTheServerHasNoMore) {
  auto screen = openVideo12();
  pullFooter(*screen->tableView());
  ASSERT_TRUE(waitForRequests("comment/list", 2));
  driver().advance(0.5);
  EXPECT_EQ(requestsOf("comment/list")[1].params->value("page", 0), 2);
  EXPECT_EQ(screen->commentModels().size(), 20u);
  EXPECT_EQ(screen->commentPageNum(), 3);
  // The placeholder and the count keep what the first page set.
  EXPECT_EQ(screen->inputTextField()->placeholder(), "已有326条评论，快来评论吧！");

  pullFooter(*screen->tableView());
  ASSERT_TRUE(waitForRequests("comment/list", 3));
  driver().advance(0.5);
  EXPECT_EQ(requestsOf("comment/list")[2].params->value("page", 0), 3);
  EXPECT_EQ(screen->commentModels().size(), 20u);
  ASSERT_NE(screen->refreshFooter(), nullptr);
  EXPECT_EQ(screen->refreshFooter()->state(), kit::RefreshState::NoMoreData);
  EXPECT_EQ(screen->refreshFooter()->textTipLabel()->text(), PXMRefreshFooter::kNoMoreDataText);
  kit::testing::writeScreenSnapshot(*window_, "all-comments-no-more");

  // A comment sent from here reloads page 1 at the top, and the footer pages again.
  screen->setUpdateComment(true);
  screen->reloadComments();
  ASSERT_TRUE(waitForRequests("comment/list", 4));
  driver().advance(0.5);
  EXPECT_EQ(screen->commentModels().size(), 10u);
  EXPECT_EQ(screen->refreshFooter()->state(), kit::RefreshState::Idle);
  EXPECT_DOUBLE_EQ(screen->tableView()->contentOffset().y,
                   -screen->tableView()->contentInset().top);
}

// The head field while logged out presents the login screen; once logged in, the comment bar
// rides the keyboard, a comment goes out as "comment/add" (after a re-login retry), the list
// reloads without the shade, the count rises and the opener reloads once. A paste over 200
// characters is cut with a toast.
TEST_F(AllCommentTest, CommentsAreWrittenInTheBarAndReloadTheList) {
  logOut();
  auto screen = openVideo12();
  ASSERT_TRUE(driver().tap(screen->inputTextField()));
  settleTransition();
  EXPECT_NE(presentedTopAs<PXMLogAndRegViewController>(*screen), nullptr);
  screen->dismissViewController(false);
  settleTransition();
  kit::Keyboard::shared().reset();
  driver().pump();

  logInWithAvatar();
  ASSERT_TRUE(driver().tap(screen->inputTextField()));
  settleTransition();
  kit::View* bar = screen->backgroundView();
  ASSERT_NE(bar, nullptr);
  EXPECT_DOUBLE_EQ(bar->frame().maxY(),
                   screen->view()->bounds().height() - kit::Keyboard::shownFrame().height());
  ASSERT_TRUE(screen->inputTextFiled()->isFirstResponder());

  driver().paste(std::string(200, 'a') + "b");
  EXPECT_EQ(kit::utf16Length(screen->inputTextFiled()->text()), 200u);
  EXPECT_EQ(toast(), PXMBaseViewController::kTooLongText);
  screen->inputTextFiled()->setText("");
  driver().type("一起去看云海");
  kit::testing::writeScreenSnapshot(*window_, "all-comments-writing");

  // A lost login is renewed and the comment sent again.
  sandbox()->script("comment/add", {sandbox::Reply::envelope(3)});
  ASSERT_TRUE(driver().tapText(PXMBaseViewController::kSendTitle));
  ASSERT_TRUE(waitForRequests("comment/add", 2));
  ASSERT_TRUE(waitForRequests("comment/list", 2));
  EXPECT_EQ(requestsOf("member/login").size(), 1u);
  const nlohmann::json sent = requestsOf("comment/add")[1].params.value_or(nlohmann::json());
  EXPECT_EQ(sent["type"], 1);
  EXPECT_EQ(sent["star"], 5);
  EXPECT_EQ(sent["comment"], "一起去看云海");
  EXPECT_EQ(sent["cate_id"], "1");
  EXPECT_EQ(sent["item_id"], "12");
  EXPECT_EQ(sent["page"], 0);
  EXPECT_EQ(toast(), PXMBaseViewController::kSentText);
  EXPECT_EQ(openerReloads_, 1);
  EXPECT_EQ(screen->commentCount(), "327");
  EXPECT_EQ(countTitle(*screen), "327条评论");
  EXPECT_EQ(screen->commentModels().size(), 10u);
  EXPECT_EQ(toast(), PXMBaseViewController::kSentText) << "the reload leaves the toast";
  EXPECT_EQ(UIViewController_PXMAnimation::animation_shadeView(*screen) &&
                UIViewController_PXMAnimation::animation_shadeView(*screen)->superview(),
            false)
      << "page 1 again without the shade";
}

// After a comment the count rises by one only when it is all digits.
TEST_F(AllCommentTest, CountRisesOnlyWhenAllDigits) {
  struct Case {
    std::string before, after;
  } cases[] = {{"326", "327"}, {"1.2万", "1.2万"}, {"", "1"}, {"0", "1"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.before);
    auto screen = Screen::allCommentControllerWithMovieDetailModel(video12());
    int reloads = 0;
    screen->setReloadCommentBlock([&] { ++reloads; });
    screen->setCommentCount(c.before);
    screen->setUpdateComment(true);
    screen->reloadComments();
    EXPECT_EQ(screen->commentCount(), c.after);
    EXPECT_EQ(reloads, 1);
    ASSERT_TRUE(kit::testing::httpBarrier());
    driver().pump();
  }
}

// A dropped or empty first page shows the empty state and no error view, and the footer only
// says there is no more; a first page that later brings comments makes the footer page again.
TEST_F(AllCommentTest, FailedFirstPageShowsTheEmptyStateUntilAPageArrives) {
  struct Case {
    const char* name;
    sandbox::Reply reply;
  } cases[] = {
      {"dropped", sandbox::Reply::drop()},
      {"empty", sandbox::Reply::envelope(1, nlohmann::json::array())},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sandbox()->script("comment/list", {c.reply});
    auto screen = openVideo12("0");
    const size_t asked = listRequests_;
    EXPECT_TRUE(screen->commentModels().empty());
    EXPECT_FALSE(noNetworkShown(*screen));
    ASSERT_NE(screen->tableView()->emptyDataSetView(), nullptr);
    EXPECT_TRUE(driver().containsText(Screen::kNoCommentText));
    EXPECT_EQ(countTitle(*screen), "0条评论");
    EXPECT_EQ(screen->inputTextField()->placeholder(), Screen::kNoCommentText);
    if (asked == 1) kit::testing::writeScreenSnapshot(*window_, "all-comments-empty");

    // The stand-in footer: at rest it looks as if more could come; a pull only shows that there
    // is no more.
    ASSERT_NE(screen->refreshFooter(), nullptr);
    EXPECT_EQ(screen->refreshFooter()->state(), kit::RefreshState::Idle);
    screen->refreshFooter()->beginRefreshing();
    driver().advance(0.5);
    EXPECT_EQ(screen->refreshFooter()->state(), kit::RefreshState::NoMoreData);
    ASSERT_TRUE(kit::testing::httpBarrier());
    EXPECT_EQ(requestsOf("comment/list").size(), asked);

    // Page 1 again (as after a comment): the rows come, and the footer pages on.
    screen->setUpdateComment(true);
    screen->loadData();
    ASSERT_TRUE(waitForRequests("comment/list", ++listRequests_));
    EXPECT_EQ(screen->commentModels().size(), 10u);
    pullFooter(*screen->tableView());
    ASSERT_TRUE(waitForRequests("comment/list", ++listRequests_));
    EXPECT_EQ(requestsOf("comment/list")[listRequests_ - 1].params->value("page", 0), 2);
    driver().advance(0.5);
    kit::NavigationController* nav = screen->navigationController();
    nav->popViewControllerAnimated(false);
    settleTransition();
  }
}

// The registered factory opens the screen by name with a record made of the arguments.
TEST_F(AllCommentTest, OpensByNameWithTheItemsIdAndCount) {
  PXMScreenArgs args;
  args.values[Screen::kArgType] = kit::Value(int64_t{1});
  args.values[Screen::kArgId] = kit::Value(int64_t{12});
  args.values[Screen::kArgCateId] = kit::Value(int64_t{1});
  args.values[Screen::kArgCommentCount] = kit::Value(int64_t{326});
  auto screen = madeAs<Screen>("PXMAllCommentController", args);
  ASSERT_TRUE(screen);
  ASSERT_TRUE(screen->sendCommentModel());
  EXPECT_EQ(screen->sendCommentModel()->item_id(), "12");
  EXPECT_EQ(screen->commentCount(), "326");
}

}  // namespace
