// The posts list "福利" in the share tab against the sandbox: paging down and up, the rows'
// moderation (edit, ban, delete) with the server's answers, the post page a row opens, the
// reloads on the editor's and the login's notifications with the ban state following the user,
// and the failures of each load.

#include "community/PXMWelfareViewController.h"

#include <gtest/gtest.h>

#include "app/feedback/PXMRefreshFooter.h"
#include "community/PXMChoseDeviceDetailController.h"
#include "community/PXMEditShareViewController.h"
#include "kit/ui/Button.h"
#include "kit/widgets/RefreshHeader.h"
#include "tests/community/ShareTabSupport.h"
#include "tools/api-sandbox/ApiSandbox.h"

namespace {

using community_test::ShareTabTest;

class WelfareListTest : public ShareTabTest {
 protected:
  std::vector<int64_t> pages() {
    std::vector<int64_t> out;
    for (auto& post : list()->shareLists()) out.push_back(post->page().value_or(-1));
    return out;
  }
  bool holds(const std::string& id) {
    for (auto& post : list()->shareLists())
      if (post->post_id() == id) return true;
    return false;
  }
};

// Page 2 comes with the footer, then status 31 ends the list ("啊,没啦!"); every record carries
// the page last loaded. A pull-down takes page 1 again, marks every record page 1 and lets the
// footer load again.
TEST_F(WelfareListTest, PullingUpPagesToTheEndAndPullingDownStartsAgain) {
  openTab();
  EXPECT_EQ(pages(), std::vector<int64_t>(10, 1));
  pullFooter(*table());
  ASSERT_TRUE(nextList());
  EXPECT_EQ(lastListPage(), 2);
  EXPECT_EQ(list()->shareLists().size(), 20u);
  EXPECT_EQ(pages(), std::vector<int64_t>(20, 2));
  EXPECT_EQ(list()->welfarePageNum(), 3);
  pullFooter(*table());
  ASSERT_TRUE(nextList());
  EXPECT_EQ(lastListPage(), 3);
  EXPECT_EQ(list()->shareLists().size(), 20u);
  EXPECT_EQ(list()->welfarePageNum(), 3);
  auto* footer = dynamic_cast<PXMRefreshFooter*>(table()->refreshFooter().get());
  ASSERT_NE(footer, nullptr);
  EXPECT_EQ(footer->state(), kit::RefreshState::NoMoreData);
  EXPECT_TRUE(driver().containsText(PXMRefreshFooter::kNoMoreDataText));

  pullDown();
  ASSERT_TRUE(nextList());
  EXPECT_EQ(lastListPage(), 1);
  EXPECT_EQ(list()->shareLists().size(), 10u);
  EXPECT_EQ(pages(), std::vector<int64_t>(10, 1));
  EXPECT_EQ(list()->welfarePageNum(), 2);
  EXPECT_EQ(footer->state(), kit::RefreshState::Idle);
  pullFooter(*table());
  ASSERT_TRUE(nextList());
  EXPECT_EQ(lastListPage(), 2) << "paging works again";
}

// A row opens the post page for its record; a closed post opens nothing.
TEST_F(WelfareListTest, ARowOpensThePostPageButAClosedOneDoesNothing) {
  openTab();
  ASSERT_TRUE(driver().tap(row("95")));
  settleTransition();
  EXPECT_EQ(top(), tab_.get());
  Row* open = row("91");
  ASSERT_TRUE(driver().tap(open->titleLabel()));
  settleTransition();
  auto* page = topAs<PXMChoseDeviceDetailController>(*nav_);
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page->listModel()->post_id(), "91");
  EXPECT_TRUE(page->hidesBottomBarWhenPushed());
}

// The demo user's own post: its edit button opens the editor on that post.
TEST_F(WelfareListTest, TheEditButtonOpensTheEditorOnTheOwnPost) {
  logInAs(kDemo);
  openTab();
  Row* own = row("88");
  ASSERT_NE(own, nullptr);
  ASSERT_FALSE(own->editButton()->isHidden());
  ASSERT_TRUE(driver().tap(own->editButton()));
  settleTransition();
  auto* editor = topAs<PXMEditShareViewController>(*nav_);
  ASSERT_NE(editor, nullptr);
  EXPECT_TRUE(editor->isEditMode());
  EXPECT_EQ(editor->shareListModel(), own->shareListModel());
}

// A banned user's edit button answers with the ban alert and opens nothing.
TEST_F(WelfareListTest, ABannedPosterCannotEdit) {
  logInAs(kBanned);
  openTab();
  ASSERT_EQ(list()->perssionArr().size(), 1u);
  EXPECT_FALSE(list()->haveSpeakPermission());
  settleTransition();
  ASSERT_NE(alert(), nullptr);
  EXPECT_NE(alert()->message().find("系统已自动封停发帖权限7天"), std::string::npos);
  choose("是");
  EXPECT_EQ(top(), tab_.get());
}

// The moderator's ban sheet: each choice sends its days as a number with the post and its
// poster, says "封贴成功" and takes the row away.
TEST_F(WelfareListTest, TheModeratorBansAPosterForTheChosenDays) {
  logInAs(kModerator);
  openTab();
  const struct {
    const char* choice;
    int days;
    const char* post;
    const char* poster;
  } cases[] = {
      {"7天", 7, "91", "20011"}, {"30天", 30, "96", "20004"}, {"永久", 36500, "97", "20005"}};
  size_t sent = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.choice);
    Row* r = row(c.post);
    ASSERT_NE(r, nullptr);
    ASSERT_TRUE(driver().tap(r->closeButton()));
    settleTransition();
    ASSERT_NE(alert(), nullptr);
    EXPECT_EQ(alert()->title(), List::kBanSheetTitle);
    EXPECT_EQ(alert()->preferredStyle(), kit::AlertControllerStyle::ActionSheet);
    EXPECT_EQ(actionTitles(), (std::vector<std::string>{"7天", "30天", "永久", "取消"}));
    EXPECT_EQ(alert()->actions()[2].style, kit::AlertActionStyle::Destructive);
    EXPECT_EQ(alert()->actions()[3].style, kit::AlertActionStyle::Cancel);
    choose(c.choice);
    ASSERT_TRUE(waitForRequests("share/deny_user", ++sent));
    const nlohmann::json keys = *requestsOf("share/deny_user").back().params;
    EXPECT_EQ(keys["id"], c.post);
    EXPECT_EQ(keys["deny_days"], c.days);
    EXPECT_EQ(keys["share_user_id"], c.poster);
    EXPECT_EQ(keys["user_id"], kModerator.id);
    EXPECT_EQ(toast(), List::kBanDoneText);
    EXPECT_FALSE(holds(c.post));
    EXPECT_EQ(table()->numberOfRows(0), int(list()->shareLists().size()));
    driver().advance(2);
  }
  // "取消" sends nothing.
  ASSERT_TRUE(driver().tap(row("99")->closeButton()));
  settleTransition();
  choose("取消");
  EXPECT_TRUE(kit::testing::httpBarrier());
  EXPECT_EQ(requestsOf("share/deny_user").size(), sent);
  EXPECT_TRUE(holds("99"));
}

// Delete asks first; "确认" sends the post's id, says "删贴成功" and takes the row away.
TEST_F(WelfareListTest, TheModeratorDeletesAPostAfterConfirming) {
  logInAs(kModerator);
  openTab();
  ASSERT_TRUE(driver().tap(row("91")->deleteButton()));
  settleTransition();
  ASSERT_NE(alert(), nullptr);
  EXPECT_EQ(alert()->title(), List::kDeleteTitle);
  EXPECT_EQ(alert()->message(), List::kDeleteMessage);
  EXPECT_EQ(actionTitles(), (std::vector<std::string>{"确认", "取消"}));
  kit::testing::writeScreenSnapshot(*window_, "share-tab-delete-alert");
  choose("确认");
  ASSERT_TRUE(waitForRequests("share/delete"));
  EXPECT_EQ((*requestsOf("share/delete")[0].params)["id"], "91");
  EXPECT_EQ(toast(), List::kDeleteDoneText);
  EXPECT_FALSE(holds("91"));
  EXPECT_EQ(list()->shareLists().size(), 9u);
}

// Refusals: the server answers the moderator's request with an error, and refuses a user who
// is no moderator even when the request is sent. The toasts say so and the rows stay.
TEST_F(WelfareListTest, RefusedBansAndDeletesKeepTheRows) {
  logInAs(kModerator);
  openTab();
  sandbox()->script("share/deny_user", {sandbox::Reply::envelope(2)});
  sandbox()->script("share/delete", {sandbox::Reply::drop()});
  ASSERT_TRUE(driver().tap(row("91")->closeButton()));
  settleTransition();
  choose("7天");
  ASSERT_TRUE(waitForRequests("share/deny_user"));
  EXPECT_EQ(toast(), List::kBanFailedText);
  driver().advance(2);
  ASSERT_TRUE(driver().tap(row("91")->deleteButton()));
  settleTransition();
  choose("确认");
  ASSERT_TRUE(waitForRequests("share/delete"));
  EXPECT_EQ(toast(), List::kDeleteFailedText);
  EXPECT_TRUE(holds("91"));
  driver().advance(2);

  // The demo user has no buttons; a request made anyway is refused by the server.
  switchTo(&kDemo);
  ASSERT_TRUE(nextList());
  Row* other = row("91");
  EXPECT_TRUE(other->closeButton()->isHidden());
  EXPECT_TRUE(other->deleteButton()->isHidden());
  list()->denyDays(7, other);
  ASSERT_TRUE(waitForRequests("share/deny_user", 2));
  EXPECT_EQ(toast(), List::kBanFailedText);
  driver().advance(2);
  list()->showDeleteAlert(row("91"));
  settleTransition();
  choose("确认");
  ASSERT_TRUE(waitForRequests("share/delete", 2));
  EXPECT_EQ(toast(), List::kDeleteFailedText);
  EXPECT_TRUE(holds("91"));
}

// The editor's success notification reloads page 1; so does a login or logout, after which the
// bans are the new user's: fetched again for a user, cleared for nobody.
TEST_F(WelfareListTest, NotificationsReloadAndTheBansFollowTheUser) {
  logInAs(kBanned);
  openTab();
  ASSERT_EQ(list()->perssionArr().size(), 1u);

  kit::NotificationCenter::defaultCenter().post(
      PXMEditShareViewController::kShareSuccessNotification);
  driver().advance(0.5);
  ASSERT_TRUE(nextList());
  EXPECT_EQ(lastListPage(), 1);
  EXPECT_EQ(list()->perssionArr().size(), 1u) << "a pull-down keeps the bans";

  switchTo(&kDemo);
  ASSERT_TRUE(nextList());
  ASSERT_TRUE(waitForRequests("share/check-permission", ++checks_));
  EXPECT_EQ(requestsOf("share/check-permission").back().params->value("user_id", ""), kDemo.id);
  EXPECT_TRUE(list()->perssionArr().empty()) << "the demo user may post";
  EXPECT_FALSE(row("88")->editButton()->isHidden()) << "the rows follow the new user";

  switchTo(&kBanned);
  ASSERT_TRUE(nextList());
  ASSERT_TRUE(waitForRequests("share/check-permission", ++checks_));
  EXPECT_EQ(list()->perssionArr().size(), 1u);

  switchTo(nullptr);
  ASSERT_TRUE(nextList());
  EXPECT_TRUE(list()->perssionArr().empty());
  EXPECT_TRUE(kit::testing::httpBarrier());
  EXPECT_EQ(requestsOf("share/check-permission").size(), checks_) << "nobody is not checked";
  for (Row* r : rows()) EXPECT_TRUE(r->editButton()->isHidden());
}

// A dropped first page: the no-network view, whose retry loads the list.
TEST_F(WelfareListTest, ADroppedFullLoadShowsTheNoNetworkViewAndItsRetryLoads) {
  sandbox()->script("share/list", {sandbox::Reply::drop()});
  openTab();
  EXPECT_TRUE(noNetworkShown(*list()));
  EXPECT_TRUE(list()->shareLists().empty());
  EXPECT_EQ(list()->welfarePageNum(), 1);
  kit::testing::writeScreenSnapshot(*window_, "share-tab-no-network");
  ASSERT_TRUE(tapRetry(*list()));
  ASSERT_TRUE(nextList());
  settleTransition();
  EXPECT_FALSE(noNetworkShown(*list()));
  EXPECT_EQ(list()->shareLists().size(), 10u);
}

// A failed ban check puts the no-network view over the rows that arrived; a later user's
// logged-out load does not count the old failure, and the next user's check replaces it.
TEST_F(WelfareListTest, AFailedBanCheckShowsTheNoNetworkViewOverTheRows) {
  logInAs(kBanned);
  sandbox()->script("share/check-permission", {sandbox::Reply::drop()});
  openTab();
  EXPECT_TRUE(List::permissionCheckFailed());
  EXPECT_TRUE(noNetworkShown(*list()));
  EXPECT_EQ(list()->shareLists().size(), 10u) << "the rows stay under the view";
  EXPECT_TRUE(list()->perssionArr().empty());

  switchTo(nullptr);
  EXPECT_FALSE(List::permissionCheckFailed());
  ASSERT_TRUE(tapRetry(*list()));
  ASSERT_TRUE(driver().runUntil([&] { return !noNetworkShown(*list()); }, 10));
  EXPECT_EQ(list()->shareLists().size(), 10u);
}

// A failed pull-down keeps the rows; a failed load-more keeps the rows and the page number,
// and the footer may try again.
TEST_F(WelfareListTest, FailedPullsKeepTheRowsAndThePage) {
  openTab();
  sandbox()->script("share/list", {sandbox::Reply::drop(), sandbox::Reply::envelope(2)});
  pullDown();
  ASSERT_TRUE(nextList());
  EXPECT_EQ(list()->shareLists().size(), 10u);
  EXPECT_FALSE(table()->refreshHeader()->isRefreshing());
  pullFooter(*table());
  ASSERT_TRUE(nextList());
  EXPECT_EQ(lastListPage(), 2);
  EXPECT_EQ(list()->shareLists().size(), 10u);
  EXPECT_EQ(list()->welfarePageNum(), 2);
  EXPECT_EQ(table()->refreshFooter()->state(), kit::RefreshState::Idle);
  pullFooter(*table());
  ASSERT_TRUE(nextList());
  EXPECT_EQ(lastListPage(), 2);
  EXPECT_EQ(list()->shareLists().size(), 20u);
}

}  // namespace
