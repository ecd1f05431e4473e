#pragma once

#include <optional>

#include "kit/render/Font.h"

// The font of every text role. Screens never pick sizes themselves: each role has five sizes,
// for the iPhone 4, iPhone 5, iPhone 6 and iPhone 6 Plus classes and for any other device
// (the iPhone 6s and later), so that texts grow on the larger phones. Every getter makes a
// new font for the device of the moment; nothing is cached.
class PXMFont {
 public:
  // The one shared instance, made on first use (thread-safe).
  static PXMFont& shareFont();

  // 18 / 18 / 19 / 20 / 19 pt
  kit::Font navigationTitleFont_Orangebackground() const;

  // 16 / 16 / 17 / 18 / 17 pt
  kit::Font navigationLeftTitleFont() const;
  kit::Font videoPlayerWaitingVideoNameFont() const;

  // 16 / 16 / 16 / 17 / 16 pt
  kit::Font videoPlayerTimeLabelFont() const;
  kit::Font videoDetailTitleFont() const;

  // 14 / 14 / 15 / 16 / 15 pt
  kit::Font selectionMovieScoreTitleFont() const;
  kit::Font playGameGameNameFont() const;
  kit::Font userCenterEditButtonFont() const;
  kit::Font userCenterNickButtonFont() const;
  kit::Font userCenterCellLabelFont() const;
  kit::Font userCenterDeviceSaveFont() const;
  kit::Font userCenterCurrentDeviceFont() const;
  kit::Font userCenterBigSettingFont() const;
  kit::Font userCenterAgreementFont() const;
  kit::Font searchCancelButtonFont() const;
  kit::Font videoVerMarkFont() const;
  kit::Font videoMoreButtonFont() const;
  kit::Font allCommentRightNavFont() const;
  kit::Font videoHistoryFont() const;
  kit::Font cacheRightItemFont() const;

  // 14 / 14 / 15 / 16 / 15 pt, bold
  kit::Font videoTopFont() const;
  kit::Font hotSpotContainFont() const;

  // 13 / 13 / 14 / 15 / 14 pt
  kit::Font selectionMovieGroupTitleFont() const;
  kit::Font selectionMoviePicTopTitleFont() const;
  kit::Font selectionGameGroupTitleFont() const;
  kit::Font selectionGamePicTopTitleFont() const;
  kit::Font playGameHeadTitleFont() const;
  kit::Font playGameSectionTitleFont() const;
  kit::Font userCenterTopFont() const;
  kit::Font searchTextFont() const;
  kit::Font searchHotwordsFont() const;
  kit::Font searchInputwordsFont() const;
  kit::Font gameDetailCommentTipLabelFont() const;
  kit::Font videoHorNameFont() const;
  kit::Font videoVerNameFont() const;
  kit::Font videoSecondFont() const;
  kit::Font playAndVideoFont() const;

  // 13 / 13 / 13 / 14 / 13 pt
  kit::Font userCenterDeviceNameFont() const;
  kit::Font gameDetailCommentInPutFiledFont() const;
  kit::Font videoPromptFont() const;
  kit::Font videoHorSumFont() const;
  kit::Font videoInstroduceFont() const;
  kit::Font videoTitleFont() const;
  kit::Font hotSpotTitleFont() const;
  kit::Font notLoggedInFont() const;

  // 12 / 12 / 12 / 13 / 12 pt
  kit::Font selectionMoviePicBottomTitleFont() const;
  kit::Font selectionGamePicBottomTitleFont() const;
  kit::Font playGameDownloadTimesFont() const;
  kit::Font playGameGameSizeFont() const;
  kit::Font playGameSummaryFont() const;
  kit::Font userCenterDeviceSummaryFont() const;
  kit::Font videoVerSumFont() const;

  // 12 / 12 / 12 / 13 / 12 pt, bold
  kit::Font updateBtnFont() const;

  // 10 / 10 / 11 / 12 / 11 pt
  kit::Font userCenterSmallSettingFont() const;
  kit::Font videoDetailPlayTimeFont() const;

  // 10 / 10 / 10 / 11 / 10 pt
  kit::Font selectionTopicFont() const;
  kit::Font videoPlayModelFont() const;
  kit::Font videoScoreLabelFont() const;
  kit::Font hotSpotTitleTimeFont() const;
  kit::Font hotSpotCommentFont() const;

  // Declared for the article pages but never given a font: always nullopt.
  std::optional<kit::Font> choseDeviceHeadArticleFont() const { return std::nullopt; }
  std::optional<kit::Font> choseDeviceArticleTitleFont() const { return std::nullopt; }

 private:
  PXMFont() = default;
};
