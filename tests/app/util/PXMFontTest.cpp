/*
 * Checks that each font role gives the right size and weight for the model the current device runs
 * as. A table lists the roles with one size per device class, and the first test walks it for a
 * range of models. The second test switches models while holding one reference to the shared font
 * object, showing that sizes are worked out at each call and not fixed when the object is first
 * obtained. Both tests change the shared device, which the fixture resets afterwards.
 */
#include "util/PXMFont.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

#include "kit/ui/Device.h"

namespace {

// One row of the expected table. The row ties a getter to its sizes, so adding a role means adding
// a row here and raising the count checked in the first test.
struct Role {
  const char* name;
  // A pointer to a const member function, which lets one loop call the getters of all roles on the
  // same font object.
  kit::Font (PXMFont::*getter)() const;
  // Indexed by the column number paired with each model in the first test, so the order of the
  // five values must not change. In each row the first two sizes are equal, the third equals the
  // fifth, and the fourth is one point larger than the third.
  std::array<double, 5> sizes;  // iPhone 4 / 5 / 6 / 6 Plus / other
  // Weight does not depend on the device: a role is bold in all five classes or in none. Three
  // rows set it.
  bool bold;
};

// Every role of the table with its five sizes.
const Role kRoles[] = {
    {"navigationTitleFont_Orangebackground",
     &PXMFont::navigationTitleFont_Orangebackground,
     {18, 18, 19, 20, 19},
     false},
    {"navigationLeftTitleFont", &PXMFont::navigationLeftTitleFont, {16, 16, 17, 18, 17}, false},
    {"videoPlayerWaitingVideoNameFont",
     &PXMFont::videoPlayerWaitingVideoNameFont,
     {16, 16, 17, 18, 17},
     false},
    {"videoPlayerTimeLabelFont", &PXMFont::videoPlayerTimeLabelFont, {16, 16, 16, 17, 16}, false},
    {"videoDetailTitleFont", &PXMFont::videoDetailTitleFont, {16, 16, 16, 17, 16}, false},
    {"selectionMovieScoreTitleFont",
     &PXMFont::selectionMovieScoreTitleFont,
     {14, 14, 15, 16, 15},
     false},
    {"playGameGameNameFont", &PXMFont::playGameGameNameFont, {14, 14, 15, 16, 15}, false},
    {"userCenterEditButtonFont", &PXMFont::userCenterEditButtonFont, {14, 14, 15, 16, 15}, false},
    {"userCenterNickButtonFont", &PXMFont::userCenterNickButtonFont, {14, 14, 15, 16, 15}, false},
    {"userCenterCellLabelFont", &PXMFont::userCenterCellLabelFont, {14, 14, 15, 16, 15}, false},
    {"userCenterDeviceSaveFont", &PXMFont::userCenterDeviceSaveFont, {14, 14, 15, 16, 15}, false},
    {"userCenterCurrentDeviceFont",
     &PXMFont::userCenterCurrentDeviceFont,
     {14, 14, 15, 16, 15},
     false},
    {"userCenterBigSettingFont", &PXMFont::userCenterBigSettingFont, {14, 14, 15, 16, 15}, false},
    {"userCenterAgreementFont", &PXMFont::userCenterAgreementFont, {14, 14, 15, 16, 15}, false},
    {"searchCancelButtonFont", &PXMFont::searchCancelButtonFont, {14, 14, 15, 16, 15}, false},
    {"videoVerMarkFont", &PXMFont::videoVerMarkFont, {14, 14, 15, 16, 15}, false},
    {"videoMoreButtonFont", &PXMFont::videoMoreButtonFont, {14, 14, 15, 16, 15}, false},
    {"allCommentRightNavFont", &PXMFont::allCommentRightNavFont, {14, 14, 15, 16, 15}, false},
    {"videoHistoryFont", &PXMFont::videoHistoryFont, {14, 14, 15, 16, 15}, false},
    {"cacheRightItemFont", &PXMFont::cacheRightItemFont, {14, 14, 15, 16, 15}, false},
    {"videoTopFont", &PXMFont::videoTopFont, {14, 14, 15, 16, 15}, true},
    {"hotSpotContainFont", &PXMFont::hotSpotContainFont, {14, 14, 15, 16, 15}, true},
    {"selectionMovieGroupTitleFont",
     &PXMFont::selectionMovieGroupTitleFont,
     {13, 13, 14, 15, 14},
     false},
    {"selectionMoviePicTopTitleFont",
     &PXMFont::selectionMoviePicTopTitleFont,
     {13, 13, 14, 15, 14},
     false},
    {"selectionGameGroupTitleFont",
     &PXMFont::selectionGameGroupTitleFont,
     {13, 13, 14, 15, 14},
     false},
    {"selectionGamePicTopTitleFont",
     &PXMFont::selectionGamePicTopTitleFont,
     {13, 13, 14, 15, 14},
     false},
    {"playGameHeadTitleFont", &PXMFont::playGameHeadTitleFont, {13, 13, 14, 15, 14}, false},
    {"playGameSectionTitleFont", &PXMFont::playGameSectionTitleFont, {13, 13, 14, 15, 14}, false},
    {"userCenterTopFont", &PXMFont::userCenterTopFont, {13, 13, 14, 15, 14}, false},
    {"searchTextFont", &PXMFont::searchTextFont, {13, 13, 14, 15, 14}, false},
    {"searchHotwordsFont", &PXMFont::searchHotwordsFont, {13, 13, 14, 15, 14}, false},
    {"searchInputwordsFont", &PXMFont::searchInputwordsFont, {13, 13, 14, 15, 14}, false},
    {"gameDetailCommentTipLabelFont",
     &PXMFont::gameDetailCommentTipLabelFont,
     {13, 13, 14, 15, 14},
     false},
    {"videoHorNameFont", &PXMFont::videoHorNameFont, {13, 13, 14, 15, 14}, false},
    {"videoVerNameFont", &PXMFont::videoVerNameFont, {13, 13, 14, 15, 14}, false},
    {"videoSecondFont", &PXMFont::videoSecondFont, {13, 13, 14, 15, 14}, false},
    {"playAndVideoFont", &PXMFont::playAndVideoFont, {13, 13, 14, 15, 14}, false},
    {"userCenterDeviceNameFont", &PXMFont::userCenterDeviceNameFont, {13, 13, 13, 14, 13}, false},
    {"gameDetailCommentInPutFiledFont",
     &PXMFont::gameDetailCommentInPutFiledFont,
     {13, 13, 13, 14, 13},
     false},
    {"videoPromptFont", &PXMFont::videoPromptFont, {13, 13, 13, 14, 13}, false},
    {"videoHorSumFont", &PXMFont::videoHorSumFont, {13, 13, 13, 14, 13}, false},
    {"videoInstroduceFont", &PXMFont::videoInstroduceFont, {13, 13, 13, 14, 13}, false},
    {"videoTitleFont", &PXMFont::videoTitleFont, {13, 13, 13, 14, 13}, false},
    {"hotSpotTitleFont", &PXMFont::hotSpotTitleFont, {13, 13, 13, 14, 13}, false},
    {"notLoggedInFont", &PXMFont::notLoggedInFont, {13, 13, 13, 14, 13}, false},
    {"selectionMoviePicBottomTitleFont",
     &PXMFont::selectionMoviePicBottomTitleFont,
     {12, 12, 12, 13, 12},
     false},
    {"selectionGamePicBottomTitleFont",
     &PXMFont::selectionGamePicBottomTitleFont,
     {12, 12, 12, 13, 12},
     false},
    {"playGameDownloadTimesFont", &PXMFont::playGameDownloadTimesFont, {12, 12, 12, 13, 12}, false},
    {"playGameGameSizeFont", &PXMFont::playGameGameSizeFont, {12, 12, 12, 13, 12}, false},
    {"playGameSummaryFont", &PXMFont::playGameSummaryFont, {12, 12, 12, 13, 12}, false},
    {"userCenterDeviceSummaryFont",
     &PXMFont::userCenterDeviceSummaryFont,
     {12, 12, 12, 13, 12},
     false},
    {"videoVerSumFont", &PXMFont::videoVerSumFont, {12, 12, 12, 13, 12}, false},
    {"updateBtnFont", &PXMFont::updateBtnFont, {12, 12, 12, 13, 12}, true},
    {"userCenterSmallSettingFont",
     &PXMFont::userCenterSmallSettingFont,
     {10, 10, 11, 12, 11},
     false},
    {"videoDetailPlayTimeFont", &PXMFont::videoDetailPlayTimeFont, {10, 10, 11, 12, 11}, false},
    {"selectionTopicFont", &PXMFont::selectionTopicFont, {10, 10, 10, 11, 10}, false},
    {"videoPlayModelFont", &PXMFont::videoPlayModelFont, {10, 10, 10, 11, 10}, false},
    {"videoScoreLabelFont", &PXMFont::videoScoreLabelFont, {10, 10, 10, 11, 10}, false},
    {"hotSpotTitleTimeFont", &PXMFont::hotSpotTitleTimeFont, {10, 10, 10, 11, 10}, false},
    {"hotSpotCommentFont", &PXMFont::hotSpotCommentFont, {10, 10, 10, 11, 10}, false},
};

class PXMFontTest : public ::testing::Test {
 protected:
  // Restores the default model even when an ASSERT ends a test halfway through its switches;
  // otherwise later tests would read sizes for the wrong device.
  void TearDown() override { kit::Device::current().setModelIdentifier("iPhone7,2"); }
};

TEST_F(PXMFontTest, EveryRoleHasItsSizeOnEveryDeviceClass) {
  // Guards the table itself: a row removed by accident would otherwise only make the loop shorter,
  // and the test would still pass.
  ASSERT_EQ(std::size(kRoles), 60u);
  // Models of each device class with the column of their size; the iPhone 6s, the iPhone SE,
  // the iPod touch 5 and a model the name table does not know fall through to the last class.
  const std::pair<const char*, int> models[] = {
      {"iPhone3,1", 0}, {"iPhone4,1", 0}, {"iPhone5,1", 1}, {"iPhone6,2", 1},
      {"iPhone7,2", 2}, {"iPhone7,1", 3}, {"iPhone8,1", 4}, {"iPhone8,2", 4},
      {"iPhone8,4", 4}, {"iPod5,1", 4},   {"iPhone9,1", 4},
  };
  // Taken once, before the first switch of model, so the loop also proves that the object holds no
  // sizes from an earlier device.
  const PXMFont& fonts = PXMFont::shareFont();
  for (auto [model, column] : models) {
    // The model has to be set before the getters run, since they read the current device. A
    // rejected identifier stops the test, as the sizes would then belong to the previous model.
    ASSERT_TRUE(kit::Device::current().setModelIdentifier(model)) << model;
    for (const Role& role : kRoles) {
      // Calls the getter through the member pointer; the outer parentheses are needed because a
      // call binds tighter than the .* operator.
      kit::Font font = (fonts.*role.getter)();
      // Example: videoTopFont on iPhone7,1 uses column 3 of {14, 14, 15, 16, 15} and is bold, so a
      // bold system font of 16 is expected. On iPhone9,1 it uses column 4, giving 15.
      kit::Font expected = role.bold ? kit::Font::boldSystemFont(role.sizes[column])
                                     : kit::Font::systemFont(role.sizes[column]);
      EXPECT_EQ(font, expected) << role.name << " on " << model;
      // Checked apart from the equality above, so that the weight a font reports about itself is
      // covered too.
      EXPECT_EQ(font.isBold(), role.bold) << role.name;
    }
  }
}

TEST_F(PXMFontTest, SizesFollowTheDeviceOfTheMoment) {
  const PXMFont& fonts = PXMFont::shareFont();
  // Repeated calls return the same object, so callers may keep the reference.
  EXPECT_EQ(&fonts, &PXMFont::shareFont());
  ASSERT_TRUE(kit::Device::current().setModelIdentifier("iPhone8,1"));
  // iPhone8,1 belongs to the last class, so videoSecondFont takes the fifth value of {13, 13, 14,
  // 15, 14}, which is 14.
  EXPECT_EQ(fonts.videoSecondFont().pointSize(), 14);
  EXPECT_EQ(fonts.navigationTitleFont_Orangebackground().pointSize(), 19);
  ASSERT_TRUE(kit::Device::current().setModelIdentifier("iPhone7,1"));
  // The same reference now answers for the iPhone 6 Plus: selectionTopicFont moves to the fourth
  // value of {10, 10, 10, 11, 10}.
  EXPECT_EQ(fonts.selectionTopicFont().pointSize(), 11);
  EXPECT_EQ(fonts.hotSpotContainFont(), kit::Font::boldSystemFont(16));
  ASSERT_TRUE(kit::Device::current().setModelIdentifier("iPhone7,2"));
  // Going back to a smaller phone lowers the size from 11 to 10 again, so the larger value was not
  // kept.
  EXPECT_EQ(fonts.selectionTopicFont().pointSize(), 10);
  // This identifier is not among the models of the first test; it must give 14, the size in the
  // iPhone 5 column for hotSpotContainFont.
  ASSERT_TRUE(kit::Device::current().setModelIdentifier("iPhone5,3"));
  EXPECT_EQ(fonts.hotSpotContainFont(), kit::Font::boldSystemFont(14));
  // These two getters return an optional and give no font here, so callers must handle the empty
  // case. They are left out of the table, whose getter type returns a plain font.
  EXPECT_EQ(fonts.choseDeviceArticleTitleFont(), std::nullopt);
  EXPECT_EQ(fonts.choseDeviceHeadArticleFont(), std::nullopt);
}

}  // namespace
