// The share tab against the sandbox: its two pages under the title strip, the strip and the
// pager following each other, and "+我要分享" through the login screen and the posting ban to
// the post editor. Pictured for each kind of user.

#include "community/PXMBaseScrollViewController.h"

#include <gtest/gtest.h>

#include "account/PXMLogAndRegViewController.h"
#include "app/base/UINavigationBar+Extension.h"
#include "community/PXMEditShareViewController.h"
#include "community/PXMHotspotCell.h"
#include "kit/testing/Snapshot.h"
#include "kit/ui/BarItems.h"
#include "kit/ui/Button.h"
#include "kit/ui/CollectionView.h"
#include "kit/ui/NavigationBar.h"
#include "kit/ui/TextField.h"
#include "tests/community/ShareTabSupport.h"

namespace {

using community_test::ShareTabTest;

class ShareTabScreenTest : public ShareTabTest {
 protected:
  double width() { return kit::Screen::main().bounds().width(); }
  int64_t stripIndex() { return tab_->horItem()->index(); }
  // Taps the strip's title.
  void tapStrip(const char* title) {
    kit::View* strip = tab_->horItem();
    kit::View* found = nullptr;
    for (kit::View* v : driver().findAll(title))
      for (kit::View* up = v; up; up = up->superview())
        if (up == strip) found = v;
    ASSERT_NE(found, nullptr) << title;
    ASSERT_TRUE(driver().tap(found));
    driver().pump();
  }
  void tapShare() {
    tab_->shareItem()->trigger();
    driver().pump();
  }
};

// Logged out, as the demo user and as the moderator: rows with avatars, the badge before
// featured titles, title colours, grey stamped closed rows, comment counts, and the buttons
// each user may use.
TEST_F(ShareTabScreenTest, ThePostsPageForEachKindOfUser) {
  const struct {
    const char* name;
    const User* user;
    const char* snapshot;
  } cases[] = {
      {"logged out", nullptr, "share-tab-welfare-logged-out"},
      {"demo user", &kDemo, "share-tab-welfare-demo-user"},
      {"moderator", &kModerator, "share-tab-welfare-moderator"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.user)
      logInAs(*c.user);
    else
      logOut();
    openTab();
    EXPECT_EQ(list()->shareLists().size(), 10u);
    EXPECT_EQ(list()->welfarePageNum(), 2);
    EXPECT_EQ(requestsOf("share/list").back().params->value("page", 0), 1);
    EXPECT_EQ(requestsOf("share/check-permission").size(), checks_) << "only a user is checked";
    EXPECT_FALSE(noNetworkShown(*list()));
    EXPECT_EQ(table()->contentInset().top, List::kTopInset);
    EXPECT_EQ(table()->contentInset().bottom, List::kBottomInset);
    EXPECT_EQ(tab_->navigationItem().rightBarButtonItems().size(), 1u);
    EXPECT_EQ(tab_->shareItem()->title(), Tab::kShareItemTitle);
    // The tab's grey line under the bar, which the pages under it leave alone.
    EXPECT_EQ(UINavigationBar_Extension::et_bootomLineColor(nav_->navigationBar()),
              kit::Color::rgb(221, 221, 221));
    EXPECT_TRUE(driver().containsText("福利"));
    EXPECT_TRUE(driver().containsText("热点"));
    EXPECT_TRUE(driver().containsText("1.1万"));
    ASSERT_TRUE(avatarsShown());
    // What each row offers this user.
    for (Row* r : rows()) {
      const auto& post = *r->shareListModel();
      const bool own = c.user && post.user_id() == c.user->id;
      const bool closed = post.status() == "6";
      SCOPED_TRACE(post.post_id().value_or(""));
      EXPECT_EQ(!r->editButton()->isHidden(), own && !closed);
      EXPECT_EQ(!r->closeButton()->isHidden(), c.user && c.user->role == 2 && !own);
      EXPECT_EQ(!r->closeImageView()->isHidden(), closed);
    }
    kit::testing::writeScreenSnapshot(*window_, c.snapshot);
    closeScreens();
  }
}

// "热点" shows the hot-article list under the strip; tapping the titles moves the pager at once.
TEST_F(ShareTabScreenTest, StripTapsMoveThePagerWithoutAnimation) {
  openTab();
  kit::ScrollView* pager = tab_->scrollView();
  EXPECT_EQ(pager->contentSize().width, 2 * width());
  EXPECT_TRUE(pager->isPagingEnabled());
  EXPECT_EQ(stripIndex(), 0);
  tapStrip(Tab::kHotspotTitle);
  EXPECT_EQ(pager->contentOffset().x, width()) << "no animation: there at once";
  EXPECT_EQ(stripIndex(), 1);
  EXPECT_FALSE(tab_->hotspotVC()->nomarlArticalModels().empty());
  EXPECT_TRUE(driver().containsText("VR眼镜怎么选？五款热门头显横评"));
  // Pictured once the covers on screen have arrived.
  auto placeholder = kit::Image::named(PXMHotspotCell::kPlaceholderImageName);
  ASSERT_TRUE(driver().runUntil(
      [&] {
        size_t covers = 0;
        for (auto& cell : tab_->hotspotVC()->tableView()->visibleCells()) {
          auto* row = dynamic_cast<PXMHotspotCell*>(cell.get());
          if (!row) continue;
          if (!row->iconImage()->image() || row->iconImage()->image() == placeholder) return false;
          ++covers;
        }
        return covers >= 4;
      },
      10));
  driver().advance(0.5);
  kit::testing::writeScreenSnapshot(*window_, "share-tab-hotspot");
  tapStrip(Tab::kWelfareTitle);
  EXPECT_EQ(pager->contentOffset().x, 0);
  EXPECT_EQ(stripIndex(), 0);
}

// The strip turns to the other title once the pager is half way over, not a point before; a
// drag past half way ends on "热点".
TEST_F(ShareTabScreenTest, TheStripFollowsThePagerFromHalfWay) {
  openTab();
  kit::ScrollView* pager = tab_->scrollView();
  const double half = width() / 2;
  const struct {
    double x;
    int64_t index;
  } offsets[] = {{0, 0}, {half - 1, 0}, {half, 1}, {width(), 1}, {half - 0.5, 0}};
  for (const auto& o : offsets) {
    pager->setContentOffset({o.x, 0}, false);
    EXPECT_EQ(stripIndex(), o.index) << o.x;
  }
  pager->setContentOffset({0, 0}, false);
  for (const auto& [distance, page] : {std::pair{half + 20, 1}, std::pair{half - 40, 0}}) {
    pager->setContentOffset({0, 0}, false);
    driver().pump();
    kit::Point held = driver().pressAndHold({300, 400}, {300 - distance, 400}, 12, 0.2);
    driver().touch(1, kit::TouchPhase::Ended, held);
    driver().advance(1);
    EXPECT_EQ(pager->contentOffset().x, page * width()) << distance;
    EXPECT_EQ(stripIndex(), page) << distance;
  }
}

// Logged out: the login screen; after the login the editor follows by itself. A cancelled
// login leaves the button usable and opens nothing.
TEST_F(ShareTabScreenTest, ShareLoggedOutLogsInFirstThenOpensTheEditor) {
  logOut();
  openTab();
  tapShare();
  settleTransition();
  auto* login = presentedTopAs<PXMLogAndRegViewController>(*nav_);
  ASSERT_NE(login, nullptr);
  EXPECT_TRUE(tab_->shareItem()->isEnabled());
  // Cancelled.
  login->backButtonClick();
  settleTransition();
  EXPECT_EQ(presented(), nullptr);
  EXPECT_TRUE(tab_->shareItem()->isEnabled());
  EXPECT_EQ(top(), tab_.get());

  // Logged in through the screen.
  tapShare();
  settleTransition();
  login = presentedTopAs<PXMLogAndRegViewController>(*nav_);
  ASSERT_NE(login, nullptr);
  for (auto [field, text] : {std::pair{login->phoneOrNickNameFiled(), kDemo.phone},
                             std::pair{login->passWordFiled(), "123456"}}) {
    field->becomeFirstResponder();
    driver().pump();
    driver().type(text);
  }
  ASSERT_TRUE(driver().tap(login->logInButton()));
  ASSERT_TRUE(waitForRequests("member/login"));
  driver().advance(PXMLogAndRegViewController::kLeaveDelay + 0.1);
  settleTransition();
  EXPECT_EQ(presented(), nullptr);
  auto* editor = topAs<PXMEditShareViewController>(*nav_);
  ASSERT_NE(editor, nullptr) << "the editor follows the login";
  EXPECT_FALSE(editor->isEditMode());
  EXPECT_TRUE(editor->hidesBottomBarWhenPushed());
  EXPECT_TRUE(tab_->shareItem()->isEnabled());
}

// User 20003 is banned: the alert with the ban's days and unblock time, no editor; the button
// stays off until "是" and a second tap in between starts nothing.
TEST_F(ShareTabScreenTest, ABannedUserGetsTheBanAlertAndNoEditor) {
  logInAs(kBanned);
  openTab();
  ASSERT_EQ(list()->perssionArr().size(), 1u);
  tapShare();
  settleTransition();
  ASSERT_NE(alert(), nullptr);
  EXPECT_EQ(alert()->title(), "");
  EXPECT_EQ(
      alert()->message(),
      "经过用户举报核实,您的发贴涉及严重违规\n系统已自动封停发帖权限7天\n2017-12-18 21:46解封");
  EXPECT_EQ(actionTitles(), std::vector<std::string>{"是"});
  EXPECT_FALSE(tab_->shareItem()->isEnabled());
  kit::testing::writeScreenSnapshot(*window_, "share-tab-ban-alert");
  tapShare();
  settleTransition();
  EXPECT_NE(alert(), nullptr);
  ASSERT_TRUE(driver().tapText("是"));
  settleTransition();
  EXPECT_EQ(presented(), nullptr);
  EXPECT_EQ(top(), tab_.get()) << "no editor";
  EXPECT_TRUE(tab_->shareItem()->isEnabled());
}

// A user who may post: the editor at once, and the button usable again.
TEST_F(ShareTabScreenTest, AUserWhoMayPostGetsTheEditorAtOnce) {
  logInAs(kDemo);
  openTab();
  EXPECT_TRUE(list()->perssionArr().empty());
  tapShare();
  EXPECT_TRUE(tab_->shareItem()->isEnabled());
  settleTransition();
  EXPECT_NE(topAs<PXMEditShareViewController>(*nav_), nullptr);
  EXPECT_EQ(nav_->viewControllers().size(), 2u);
}

}  // namespace
