// The account settings: the bound phone, the nickname's typing rules and saving, and the avatar
// from the photo library through the crop, the compression and the upload to the header.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

#include "account/PXMUserSettingController.h"
#include "kit/core/Text.h"
#include "kit/services/PhotoPicker.h"
#include "kit/testing/Snapshot.h"
#include "kit/ui/ActivityIndicatorView.h"
#include "kit/ui/CollectionViewCell.h"
#include "kit/ui/Keyboard.h"
#include "kit/ui/Screen.h"
#include "tests/account/UserCentreSupport.h"
#include "tests/support/GeneratedPhotoLibrary.h"

namespace {

using namespace account_test;
using test_support::GeneratedPhotoLibrary;

std::string cjk(size_t n) {
  std::string s;
  for (size_t i = 0; i < n; ++i) s += "影";
  return s;
}

class UserSettingTest : public UserCentreTest {
 protected:
  void SetUp() override {
    UserCentreTest::SetUp();
    // The fixture's reset of the shared objects forgot the library's folder.
    photos_.use();
  }
  // Logged in, the account settings pushed from the user centre's nickname button.
  PXMUserSettingController* openSettings(const std::string& phone = kDemoPhone,
                                         const std::string& password = kDemoPassword) {
    if (!logIn(phone, password) || !showUserCentre()) return nullptr;
    EXPECT_TRUE(driver().tap(centre_->nickNameButton()));
    settleTransition();
    return topAs<PXMUserSettingController>(*nav_);
  }
  // Picks the library's noise photo and takes the crop editor's square.
  void pickNoisePhoto(PXMUserSettingController* page) {
    ASSERT_TRUE(driver().tap(page->headImage()));
    settleTransition();
    ASSERT_NE(page->presentedViewController(), nullptr);
    auto cells = driver().findViews<kit::CollectionViewCell>();
    std::sort(cells.begin(), cells.end(),
              [](auto* a, auto* b) { return a->frame().origin.x < b->frame().origin.x; });
    ASSERT_GE(cells.size(), 2u);
    ASSERT_TRUE(driver().tap(cells[1]));  // IMG_0002.png
    settleTransition();
    // The crop editor's picture is decoded on a worker; its spinner turns until it comes.
    ASSERT_TRUE(driver().runUntil([&] { return !driver().findView<kit::ActivityIndicatorView>(); }));
    ASSERT_TRUE(driver().tapText(kit::PhotoPicker::kChooseTitle));
    settleTransition();
    EXPECT_EQ(page->presentedViewController(), nullptr);
  }
  std::shared_ptr<const kit::Image> avatarOf(PXMUserSettingController* page) {
    return page->headImage()->backgroundImageForState(kit::ControlState::Normal);
  }

  GeneratedPhotoLibrary photos_;
};

TEST_F(UserSettingTest, ThePageShowsTheMaskedPhoneAndTheNickname) {
  PXMUserSettingController* page = openSettings();
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page->navigationItem().title(), "账户信息");
  EXPECT_EQ(page->phoneNumLabel()->text(), "138****8000(已绑定)");
  EXPECT_EQ(page->nickNameTextField()->text(), "小明爱VR");
  EXPECT_EQ(driver().firstResponder(), page->nickNameTextField());
  kit::testing::writeScreenSnapshot(*window_, "account-settings");
}

// Typing: an emoji goes with its message; past 30 bytes the name is cut to 10 characters
// (never inside a surrogate pair); a zh-Hans composition is not cut until it is committed.
TEST_F(UserSettingTest, TypingRemovesEmojiAndCutsLongNames) {
  PXMUserSettingController* page = openSettings();
  ASSERT_NE(page, nullptr);
  kit::TextField* field = page->nickNameTextField();
  struct Case {
    std::string typed;
    std::string expected;
    const char* message;
  };
  const Case cases[] = {
      {cjk(10), cjk(10), ""},
      {cjk(11), cjk(10), "您的名字太长，请在10个字以内"},
      {cjk(9) + "𠀀", cjk(9), "您的名字太长，请在10个字以内"},
      {"好😀", "好", "请您不要输入表情符号"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    clear(field);
    driver().advance(1.5);
    ASSERT_TRUE(driver().type(c.typed));
    EXPECT_EQ(field->text(), c.expected);
    EXPECT_EQ(toast(), c.message);
  }

  kit::Keyboard::shared().setPrimaryLanguage("zh-Hans");
  clear(field);
  driver().advance(1.5);
  ASSERT_TRUE(driver().type(cjk(10)));
  ASSERT_TRUE(driver().compose("ying"));
  EXPECT_EQ(field->text(), cjk(10) + "ying");
  EXPECT_EQ(toast(), "");
  ASSERT_TRUE(driver().commit("影"));
  EXPECT_EQ(field->text(), cjk(10));
  EXPECT_EQ(toast(), "您的名字太长，请在10个字以内");
  kit::Keyboard::shared().setPrimaryLanguage("en-US");
}

// Saving: 3 bytes or fewer are refused in the page; a refusal shows the server's text; a
// saved name is kept by the account and the stack goes back to the user centre 1.5 s later.
TEST_F(UserSettingTest, SavingTheNickname) {
  PXMUserSettingController* page = openSettings();
  ASSERT_NE(page, nullptr);
  kit::TextField* field = page->nickNameTextField();
  struct Case {
    std::string name;
    bool sent;
    const char* message;
  };
  const Case cases[] = {
      {"abc", false, "昵称过短"},
      {"管理员", true, "用户昵称包含屏蔽词"},
      {"abcd", true, "修改昵称成功"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    clear(field);
    ASSERT_TRUE(driver().type(c.name));
    const size_t before = requestsOf("member/update-profile").size();
    ASSERT_TRUE(driver().pressReturn());
    if (c.sent) {
      ASSERT_TRUE(waitForRequests("member/update-profile", before + 1));
      EXPECT_EQ((*requestsOf("member/update-profile").back().params)["string"], c.name);
      EXPECT_EQ(toast(), c.message);
    } else {
      EXPECT_EQ(toastOn(*page->view()), c.message);
      EXPECT_EQ(requestsOf("member/update-profile").size(), before);
    }
    driver().advance(1.2);
  }
  EXPECT_EQ(top(), page);
  driver().advance(0.4);
  settleTransition();
  EXPECT_EQ(nav_->viewControllers().size(), 1u);
  EXPECT_EQ(PXMUserAccountViewModel::shareUserAccount().account()->nick_name(), "abcd");
  EXPECT_EQ(PXMUserAccount::loadArchived()->nick_name(), "abcd");
  EXPECT_EQ(centre_->nickNameButton()->titleForState(kit::ControlState::Normal), "abcd");
}

// The encoding is the first of the tried ones that fits 20 KB: a flat picture fits at 500 and
// 0.9; noise needs lower qualities, and one step up from where it stopped does not fit.
TEST_F(UserSettingTest, TheAvatarEncodingIsTheFirstThatFitsTwentyKilobytes) {
  auto flat =
      GeneratedPhotoLibrary::picture(600, 600, [](int, int, int, int) { return 0xFF3366CCu; });
  int side = 0;
  double quality = 0;
  auto data = PXMUserSettingController::compressedAvatar(*flat, &side, &quality);
  EXPECT_EQ(side, 500);
  EXPECT_DOUBLE_EQ(quality, 0.9);
  EXPECT_EQ(data, PXMUserSettingController::imageWithImage(*flat, 500, 500, 0.9));

  auto noise = kit::Image::fromFile(photos_.root() + "/" + GeneratedPhotoLibrary::kNoise);
  ASSERT_TRUE(noise);
  data = PXMUserSettingController::compressedAvatar(*noise, &side, &quality);
  EXPECT_LE(data.size(), 20u * 1024);
  EXPECT_EQ(data, PXMUserSettingController::imageWithImage(*noise, side, side, quality));
  EXPECT_GT(PXMUserSettingController::imageWithImage(*noise, side, side, quality + 0.1).size(),
            20u * 1024);
  EXPECT_EQ(kit::Image::pixelSizeOfData(data)->width, side);
}

// Pick, crop, compress, upload as "avatar", renew the login: "上传头像成功", the file becomes
// "head.jpg" and the user centre shows it.
TEST_F(UserSettingTest, AnUploadedAvatarBecomesTheUsersCopyAndShowsInTheHeader) {
  PXMUserSettingController* page = openSettings();
  ASSERT_NE(page, nullptr);
  const size_t logins = requestsOf("member/login").size();
  pickNoisePhoto(page);
  ASSERT_TRUE(waitFor([&] { return !page->isUploading(); }));
  ASSERT_TRUE(waitForRequests("member/login", logins + 1));
  ASSERT_TRUE(waitFor([&] { return toast() == "上传头像成功"; }));
  auto uploads = requestsOf("member/update-profile");
  ASSERT_EQ(uploads.size(), 1u);
  ASSERT_EQ(uploads[0].files.size(), 1u);
  const auto& part = uploads[0].files[0];
  EXPECT_EQ(part.name, "avatar");
  EXPECT_LE(part.data.size(), 20u * 1024);
  EXPECT_EQ((*uploads[0].params)["type"], "2");
  auto size = kit::Image::pixelSizeOfData(std::vector<uint8_t>(part.data.begin(), part.data.end()));
  ASSERT_TRUE(size);
  EXPECT_LE(size->width, 500);
  EXPECT_EQ(size->width, size->height);
  auto head = headImageBytes();
  ASSERT_TRUE(head);
  EXPECT_EQ(std::string(head->begin(), head->end()), part.data);
  EXPECT_EQ(userChanges_, 1);
  // The renewed login brought the account back with an avatar URL, so the copy shows.
  EXPECT_TRUE(PXMUserAccountViewModel::shareUserAccount().account()->avatar());
  // No temporary file is left beside it.
  EXPECT_EQ(kit::FileManager::contentsOfDirectory(RQPathTool::dataBasePath()),
            std::vector<std::string>{"head.jpg"});

  nav_->popToRootViewController(false);
  settleTransition();
  auto shown = centre_->headButton()->backgroundImageForState(kit::ControlState::Normal);
  ASSERT_TRUE(shown);
  // Decoded for the button's pixels.
  const double buttonPixels =
      std::ceil(PXMUserCenterViewController::kAvatarSide * kit::Screen::main().scale());
  EXPECT_EQ(shown->pixelWidth(), int(std::min(size->width, buttonPixels)));
  kit::testing::writeScreenSnapshot(*window_, "user-centre-new-avatar");
}

// Refused: the server's message, the earlier picture back on the button and "head.jpg" as it
// was.
TEST_F(UserSettingTest, ARefusedUploadKeepsTheEarlierPicture) {
  PXMUserSettingController* page = openSettings(kOtherPhone, kOtherPassword);
  ASSERT_NE(page, nullptr);
  const auto before = writeHeadImage(kit::Color::rgb(0, 160, 0));
  page->reSetupHeadImage();
  pickNoisePhoto(page);
  ASSERT_TRUE(waitFor([&] { return !page->isUploading(); }));
  EXPECT_EQ(toast(), "用户头像加载失败");
  EXPECT_EQ(headImageBytes(), before);
  ASSERT_TRUE(avatarOf(page));
  EXPECT_EQ(avatarOf(page)->pixelWidth(), 40);
  EXPECT_EQ(userChanges_, 0);
  EXPECT_EQ(kit::FileManager::contentsOfDirectory(RQPathTool::dataBasePath()),
            std::vector<std::string>{"head.jpg"});
}

}  // namespace
