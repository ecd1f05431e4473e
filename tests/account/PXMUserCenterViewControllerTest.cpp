// The user-centre tab: its header for a logged-out and a logged-in user, the header's buttons,
// the grid and rows that open screens by class name, and the stretching background picture.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>

#include "account/PXMCollectionCell.h"
#include "account/PXMLogAndRegViewController.h"
#include "account/PXMUserCenterSortCell.h"
#include "account/PXMUserCenterTableCell.h"
#include "account/PXMUserSettingController.h"
#include "kit/services/RemoteImageLoader.h"
#include "kit/testing/Barriers.h"
#include "kit/testing/Snapshot.h"
#include "kit/ui/CollectionView.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Screen.h"
#include "kit/ui/TableView.h"
#include "tests/account/UserCentreSupport.h"
#include "tests/support/HostileLocalFiles.h"

namespace {

using namespace account_test;

std::shared_ptr<const kit::Image> avatarOf(const PXMUserCenterViewController& centre) {
  return centre.headButton()->backgroundImageForState(kit::ControlState::Normal);
}

TEST_F(UserCentreTest, LoggedOutTheHeaderInvitesALoginAndThePlaceholderShows) {
  ASSERT_NE(showUserCentre(), nullptr);
  EXPECT_EQ(centre_->nickNameButton()->titleForState(kit::ControlState::Normal).value_or(""),
            "立即登录");
  EXPECT_EQ(avatarOf(*centre_), kit::Image::named("about_portrait"));
  EXPECT_TRUE(centre_->editButton()->isHidden());
  EXPECT_TRUE(nav_->isNavigationBarHidden());
  EXPECT_TRUE(driver().containsText("系统设置"));
  EXPECT_TRUE(driver().containsText("我的缓存"));
  kit::testing::writeScreenSnapshot(*window_, "user-centre-logged-out");

  // Pushed, not presented, and the tab bar hidden under it.
  ASSERT_TRUE(driver().tap(centre_->nickNameButton()));
  settleTransition();
  EXPECT_EQ(classOf(top()), "PXMLogAndRegViewController");
  EXPECT_EQ(centre_->presentedViewController(), nullptr);
  EXPECT_TRUE(top()->hidesBottomBarWhenPushed());
}

TEST_F(UserCentreTest, LoggedInTheHeaderShowsTheUserAndOpensTheAccountSettings) {
  ASSERT_TRUE(logIn());
  ASSERT_NE(showUserCentre(), nullptr);
  EXPECT_EQ(centre_->nickNameButton()->titleForState(kit::ControlState::Normal).value_or(""),
            "小明爱VR");
  EXPECT_FALSE(centre_->editButton()->isHidden());
  // The avatar URL's picture replaces the placeholder once loaded.
  ASSERT_TRUE(waitFor([&] { return avatarOf(*centre_) != kit::Image::named("about_portrait"); }));
  auto grid = driver().findViews<PXMCollectionCell>();
  ASSERT_EQ(grid.size(), 4u);
  // Four icons share a 375-point screen: 93.75 × 84 each.
  EXPECT_DOUBLE_EQ(grid[0]->bounds().size.width, 93.75);
  EXPECT_DOUBLE_EQ(grid[0]->bounds().size.height, 84);
  kit::testing::writeScreenSnapshot(*window_, "user-centre-logged-in");

  for (kit::Button* button : {centre_->nickNameButton(), centre_->editButton()}) {
    ASSERT_TRUE(driver().tap(button));
    settleTransition();
    EXPECT_EQ(classOf(top()), "PXMUserSettingController");
    nav_->popToRootViewController(false);
    settleTransition();
  }
}

// The local copy wins over the URL while the account has an avatar; the notification of a
// logout (or a login elsewhere) updates the header at once, the edit button at the next
// appearance.
TEST_F(UserCentreTest, TheLocalCopyWinsAndTheHeaderFollowsTheUserChanges) {
  ASSERT_TRUE(logIn());
  ASSERT_NE(showUserCentre(), nullptr);
  writeHeadImage(kit::Color::rgb(0, 200, 0));
  kit::NotificationCenter::defaultCenter().post(kPXMUserHeadImageResetNotifaction);
  auto local = avatarOf(*centre_);
  ASSERT_NE(local, nullptr);
  EXPECT_EQ(local->pixelWidth(), 40);

  // Logged in without a nickname: still "立即登录", but the account settings open.
  PXMUserAccountViewModel::shareUserAccount().account()->setNick_name(std::nullopt);
  centre_->setupUnit();
  EXPECT_EQ(centre_->nickNameButton()->titleForState(kit::ControlState::Normal).value_or(""),
            "立即登录");
  ASSERT_TRUE(driver().tap(centre_->nickNameButton()));
  settleTransition();
  EXPECT_EQ(classOf(top()), "PXMUserSettingController");
  nav_->popToRootViewController(false);
  settleTransition();

  bool out = false;
  PXMDBToNetManager::logout([&](bool success, std::optional<std::string>) { out = success; });
  ASSERT_TRUE(waitFor([&] { return out; }));
  driver().pump();
  EXPECT_EQ(centre_->nickNameButton()->titleForState(kit::ControlState::Normal).value_or(""),
            "立即登录");
  EXPECT_EQ(avatarOf(*centre_), kit::Image::named("about_portrait"));
  EXPECT_FALSE(centre_->editButton()->isHidden());
  centre_->viewWillAppear(false);
  EXPECT_TRUE(centre_->editButton()->isHidden());
}

// "head.jpg" put by another local process (test_support::hostileLocalFiles) is no avatar: the
// header goes to the account's avatar address, here one that never answers, and the
// placeholder stays, in the centre as in the account settings, which still open. A sound copy
// then shows, at no more pixels than the button has.
TEST_F(UserCentreTest, AHostileLocalCopyLeavesThePlaceholderAndThePagesGoOn) {
  ASSERT_TRUE(logIn());
  PXMUserAccountViewModel::shareUserAccount().account()->setAvatar("http://127.0.0.1:9/a.png");
  ASSERT_NE(showUserCentre(), nullptr);
  const auto placeholder = kit::Image::named("about_portrait");
  for (const auto& file : test_support::hostileLocalFiles()) {
    SCOPED_TRACE(file.name);
    ASSERT_TRUE(file.put(RQPathTool::headImagePath()));
    kit::NotificationCenter::defaultCenter().post(kPXMUserHeadImageResetNotifaction);
    EXPECT_EQ(avatarOf(*centre_), placeholder);
    ASSERT_TRUE(driver().tap(centre_->editButton()));
    settleTransition();
    auto* settings = topAs<PXMUserSettingController>(*nav_);
    ASSERT_NE(settings, nullptr);
    EXPECT_EQ(settings->headImage()->backgroundImageForState(kit::ControlState::Normal),
              placeholder);
    nav_->popToRootViewController(false);
    settleTransition();
  }
  std::filesystem::remove_all(RQPathTool::headImagePath());
  const auto sound = kit::Image::filled({500, 500}, kit::Color::rgb(0, 200, 0), 1)->jpegData(0.9);
  ASSERT_TRUE(kit::FileManager::writeFileAtomically(RQPathTool::headImagePath(), sound));
  kit::NotificationCenter::defaultCenter().post(kPXMUserHeadImageResetNotifaction);
  const auto shown = avatarOf(*centre_);
  ASSERT_NE(shown, placeholder);
  const double buttonPixels =
      std::ceil(PXMUserCenterViewController::kAvatarSide * kit::Screen::main().scale());
  EXPECT_EQ(shown->pixelWidth(), int(buttonPixels));
  EXPECT_TRUE(shown->pixel(10, 10).g > 0.7);
}

// Every icon and row opens the screen its class name names; a name with no screen yet opens
// nothing.
TEST_F(UserCentreTest, GridItemsAndRowsOpenTheirScreensByClassName) {
  ASSERT_NE(showUserCentre(), nullptr);
  struct Case {
    const char* title;
    const char* opens;  // empty: nothing is pushed
  };
  const Case cases[] = {
      {"我的缓存", "PXMCacheViewController"},
      {"本地视频", "PXMLocalVideoViewController"},
      {"我的关注", "RQMyAttentionViewController"},
      {"我的眼镜", "PXMMyDeviceViewController"},
      {"观看历史", "PXMMovieHistoryViewController"},
      {"我的收藏", "PXMEnshrineViewController"},
      {"系统设置", "PXMSystemSettingController"},
      {"用户反馈", "PXMUserFeedbackViewController"},
      {"关于我们", "PXMAboutUsViewController"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    ASSERT_TRUE(driver().tapText(c.title));
    settleTransition();
    if (*c.opens == 0) {
      EXPECT_EQ(nav_->viewControllers().size(), 1u);
      continue;
    }
    ASSERT_EQ(nav_->viewControllers().size(), 2u);
    EXPECT_EQ(classOf(top()), c.opens);
    EXPECT_TRUE(top()->hidesBottomBarWhenPushed());
    nav_->popToRootViewController(false);
    settleTransition();
  }
  // A tap on the grid's row itself opens nothing.
  centre_->didSelectRow(centre_->tableView(), kit::IndexPath::forRow(0, 0));
  EXPECT_EQ(nav_->viewControllers().size(), 1u);
}

// Pulling the list down by d stretches the picture by 1 + d / 223 and shifts it up by d / 2, so
// that its top stays at the top of the screen; scrolling up leaves it as it is.
TEST_F(UserCentreTest, PullingDownStretchesTheBackgroundPicture) {
  ASSERT_NE(showUserCentre(), nullptr);
  const double h = centre_->tableViewTopView()->frame().size.height;
  EXPECT_DOUBLE_EQ(h, 223);
  kit::TableView* table = centre_->tableView();
  for (const double d : {100.0, 40.0}) {
    SCOPED_TRACE(d);
    table->setContentOffset({0, -d});
    const kit::AffineTransform t = centre_->backImageView()->transform();
    EXPECT_NEAR(t.a, 1 + d / h, 1e-9);
    EXPECT_NEAR(t.d, 1 + d / h, 1e-9);
    EXPECT_NEAR(t.ty, -d / 2, 1e-9);
    // The picture's top edge meets the top of the screen (the header's -d).
    const kit::Rect shown = centre_->backImageView()->frame();
    EXPECT_NEAR(shown.origin.y, -d, 1e-6);
  }
  table->setContentOffset({0, 30});
  EXPECT_TRUE(centre_->backImageView()->transform().isIdentity());
}

}  // namespace
