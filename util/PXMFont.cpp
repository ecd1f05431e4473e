/*
 * Chooses the font of each text role by device class. An accessor passes a row of five point sizes
 * to systemFont or boldFont, which let sizeForDevice pick one and build the font from it. No
 * result is kept, so every call tests the device again. In each row the iPhone4 and iPhone5 sizes
 * are equal, iPhone6Plus is one point above iPhone6, and the last size repeats iPhone6. The rows
 * run from the largest text down to the smallest.
 */
#include "util/PXMFont.h"

#include "util/CoBaseUtils.h"

namespace {

// Point sizes of one role for the device classes, in the order the classes are tested.
struct Sizes {
  // The accessors fill these by position and all are doubles, so reordering them would move sizes
  // between devices without a compile error.
  double iPhone4, iPhone5, iPhone6, iPhone6Plus, other;
};

// The first test that holds decides and later ones are not called. For {18, 18, 19, 20, 19}, a
// device for which only isiPhone6Plus holds gets 20.
double sizeForDevice(const Sizes& s) {
  if (CoBaseUtils::isiPhone4()) return s.iPhone4;
  if (CoBaseUtils::isiPhone5()) return s.iPhone5;
  if (CoBaseUtils::isiPhone6()) return s.iPhone6;
  if (CoBaseUtils::isiPhone6Plus()) return s.iPhone6Plus;
  // Reached when none of the four tests holds, so an unrecognised device still gets a size.
  return s.other;
}

// Takes the whole row instead of a size, which keeps the device choice out of the accessors.
kit::Font systemFont(const Sizes& s) {
  return kit::Font::systemFont(sizeForDevice(s));
}

// Picks the size exactly as systemFont does, so a role changes weight by swapping the helper and
// keeping its row.
kit::Font boldFont(const Sizes& s) {
  return kit::Font::boldSystemFont(sizeForDevice(s));
}

}  // namespace

// The instance is created on the first call, once even if threads race here, and each caller gets
// a reference to that same object.
PXMFont& PXMFont::shareFont() {
  static PXMFont font;
  return font;
}

kit::Font PXMFont::navigationTitleFont_Orangebackground() const {
  return systemFont({18, 18, 19, 20, 19});
}

kit::Font PXMFont::navigationLeftTitleFont() const {
  return systemFont({16, 16, 17, 18, 17});
}

kit::Font PXMFont::videoPlayerWaitingVideoNameFont() const {
  return systemFont({16, 16, 17, 18, 17});
}

// Here iPhone6 stays at the 16 points of the smaller phones, and only iPhone6Plus grows, to 17.
kit::Font PXMFont::videoPlayerTimeLabelFont() const {
  return systemFont({16, 16, 16, 17, 16});
}

kit::Font PXMFont::videoDetailTitleFont() const {
  return systemFont({16, 16, 16, 17, 16});
}

// This row is written out again in each role down to hotSpotContainFont. One role can change
// alone, but a change meant for all of them has to be made in every accessor.
kit::Font PXMFont::selectionMovieScoreTitleFont() const {
  return systemFont({14, 14, 15, 16, 15});
}

kit::Font PXMFont::playGameGameNameFont() const {
  return systemFont({14, 14, 15, 16, 15});
}

kit::Font PXMFont::userCenterEditButtonFont() const {
  return systemFont({14, 14, 15, 16, 15});
}

kit::Font PXMFont::userCenterNickButtonFont() const {
  return systemFont({14, 14, 15, 16, 15});
}

kit::Font PXMFont::userCenterCellLabelFont() const {
  return systemFont({14, 14, 15, 16, 15});
}

kit::Font PXMFont::userCenterDeviceSaveFont() const {
  return systemFont({14, 14, 15, 16, 15});
}

kit::Font PXMFont::userCenterCurrentDeviceFont() const {
  return systemFont({14, 14, 15, 16, 15});
}

kit::Font PXMFont::userCenterBigSettingFont() const {
  return systemFont({14, 14, 15, 16, 15});
}

kit::Font PXMFont::userCenterAgreementFont() const {
  return systemFont({14, 14, 15, 16, 15});
}

kit::Font PXMFont::searchCancelButtonFont() const {
  return systemFont({14, 14, 15, 16, 15});
}

kit::Font PXMFont::videoVerMarkFont() const {
  return systemFont({14, 14, 15, 16, 15});
}

kit::Font PXMFont::videoMoreButtonFont() const {
  return systemFont({14, 14, 15, 16, 15});
}

kit::Font PXMFont::allCommentRightNavFont() const {
  return systemFont({14, 14, 15, 16, 15});
}

kit::Font PXMFont::videoHistoryFont() const {
  return systemFont({14, 14, 15, 16, 15});
}

kit::Font PXMFont::cacheRightItemFont() const {
  return systemFont({14, 14, 15, 16, 15});
}

// Same sizes as the regular roles above; only the bold weight sets this role and the next apart.
kit::Font PXMFont::videoTopFont() const {
  return boldFont({14, 14, 15, 16, 15});
}

kit::Font PXMFont::hotSpotContainFont() const {
  return boldFont({14, 14, 15, 16, 15});
}

// One point below the previous group on every device class; the row repeats down to
// playAndVideoFont.
kit::Font PXMFont::selectionMovieGroupTitleFont() const {
  return systemFont({13, 13, 14, 15, 14});
}

kit::Font PXMFont::selectionMoviePicTopTitleFont() const {
  return systemFont({13, 13, 14, 15, 14});
}

kit::Font PXMFont::selectionGameGroupTitleFont() const {
  return systemFont({13, 13, 14, 15, 14});
}

kit::Font PXMFont::selectionGamePicTopTitleFont() const {
  return systemFont({13, 13, 14, 15, 14});
}

kit::Font PXMFont::playGameHeadTitleFont() const {
  return systemFont({13, 13, 14, 15, 14});
}

kit::Font PXMFont::playGameSectionTitleFont() const {
  return systemFont({13, 13, 14, 15, 14});
}

kit::Font PXMFont::userCenterTopFont() const {
  return systemFont({13, 13, 14, 15, 14});
}

kit::Font PXMFont::searchTextFont() const {
  return systemFont({13, 13, 14, 15, 14});
}

kit::Font PXMFont::searchHotwordsFont() const {
  return systemFont({13, 13, 14, 15, 14});
}

kit::Font PXMFont::searchInputwordsFont() const {
  return systemFont({13, 13, 14, 15, 14});
}

kit::Font PXMFont::gameDetailCommentTipLabelFont() const {
  return systemFont({13, 13, 14, 15, 14});
}

kit::Font PXMFont::videoHorNameFont() const {
  return systemFont({13, 13, 14, 15, 14});
}

kit::Font PXMFont::videoVerNameFont() const {
  return systemFont({13, 13, 14, 15, 14});
}

kit::Font PXMFont::videoSecondFont() const {
  return systemFont({13, 13, 14, 15, 14});
}

kit::Font PXMFont::playAndVideoFont() const {
  return systemFont({13, 13, 14, 15, 14});
}

// Equal to the group above on iPhone4 and iPhone5 but one point smaller elsewhere: iPhone6 gets 13
// instead of 14.
kit::Font PXMFont::userCenterDeviceNameFont() const {
  return systemFont({13, 13, 13, 14, 13});
}

kit::Font PXMFont::gameDetailCommentInPutFiledFont() const {
  return systemFont({13, 13, 13, 14, 13});
}

kit::Font PXMFont::videoPromptFont() const {
  return systemFont({13, 13, 13, 14, 13});
}

kit::Font PXMFont::videoHorSumFont() const {
  return systemFont({13, 13, 13, 14, 13});
}

kit::Font PXMFont::videoInstroduceFont() const {
  return systemFont({13, 13, 13, 14, 13});
}

kit::Font PXMFont::videoTitleFont() const {
  return systemFont({13, 13, 13, 14, 13});
}

kit::Font PXMFont::hotSpotTitleFont() const {
  return systemFont({13, 13, 13, 14, 13});
}

kit::Font PXMFont::notLoggedInFont() const {
  return systemFont({13, 13, 13, 14, 13});
}

// 12 points except on iPhone6Plus, which gets 13.
kit::Font PXMFont::selectionMoviePicBottomTitleFont() const {
  return systemFont({12, 12, 12, 13, 12});
}

kit::Font PXMFont::selectionGamePicBottomTitleFont() const {
  return systemFont({12, 12, 12, 13, 12});
}

kit::Font PXMFont::playGameDownloadTimesFont() const {
  return systemFont({12, 12, 12, 13, 12});
}

kit::Font PXMFont::playGameGameSizeFont() const {
  return systemFont({12, 12, 12, 13, 12});
}

kit::Font PXMFont::playGameSummaryFont() const {
  return systemFont({12, 12, 12, 13, 12});
}

kit::Font PXMFont::userCenterDeviceSummaryFont() const {
  return systemFont({12, 12, 12, 13, 12});
}

kit::Font PXMFont::videoVerSumFont() const {
  return systemFont({12, 12, 12, 13, 12});
}

// Bold counterpart of the 12-point row, with unchanged sizes.
kit::Font PXMFont::updateBtnFont() const {
  return boldFont({12, 12, 12, 13, 12});
}

// Unlike the 12-point row, this one already grows on iPhone6: 10, then 11, then 12 on iPhone6Plus.
kit::Font PXMFont::userCenterSmallSettingFont() const {
  return systemFont({10, 10, 11, 12, 11});
}

kit::Font PXMFont::videoDetailPlayTimeFont() const {
  return systemFont({10, 10, 11, 12, 11});
}

// The smallest row, shared by the remaining roles: 10 points, or 11 on iPhone6Plus.
kit::Font PXMFont::selectionTopicFont() const {
  return systemFont({10, 10, 10, 11, 10});
}

kit::Font PXMFont::videoPlayModelFont() const {
  return systemFont({10, 10, 10, 11, 10});
}

kit::Font PXMFont::videoScoreLabelFont() const {
  return systemFont({10, 10, 10, 11, 10});
}

kit::Font PXMFont::hotSpotTitleTimeFont() const {
  return systemFont({10, 10, 10, 11, 10});
}

kit::Font PXMFont::hotSpotCommentFont() const {
  return systemFont({10, 10, 10, 11, 10});
}
