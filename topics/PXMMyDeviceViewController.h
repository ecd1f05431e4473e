#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "app/base/PXMListPageController.h"
#include "kit/ui/CollectionView.h"
#include "topics/GlassDBGroupModel.h"
#include "topics/GlassDBModel.h"

class PXMMyDeviceView;
class PXMScreenRegistry;
namespace kit {
class Button;
class ImageView;
}  // namespace kit

// The headset chooser "我的设备", and the chosen headset that every play action asks for.
//
// The chosen headset is one record for the whole process: none at start, restored from the
// user-defaults key "CHOSE_DEVICE_INDEX" ("<family>_<headset>", "0_0" for none) on the first
// question, replaced in memory by a pick on the chooser, written to the key only by "保存".
// The player waits for it on a background thread, so it is kept under a lock; every class-level
// operation may be called from any thread.
//
// The screen: the picture "facility_bg", the header with the chosen headset's name, and a grid
// of the database's families, three to a row, read on every appearance behind the waiting
// circle; "保存" on the right of the bar.
class PXMMyDeviceViewController
    : public PXMOneAnswerListPage<std::shared_ptr<GlassDBGroupModel>>,
      public kit::CollectionViewDataSource,
      public kit::CollectionViewDelegate {
 public:
  static constexpr const char* kChoseDeviceIndexKey = "CHOSE_DEVICE_INDEX";
  static constexpr const char* kNoDeviceIndex = "0_0";
  static constexpr const char* kTitle = "我的设备";
  static constexpr const char* kSaveTitle = "保存";
  static constexpr const char* kSavedText = "保存成功";
  static constexpr const char* kNothingChosenText = "请选择眼睛";
  // After "保存成功": the chooser pops itself this much later, and the callback runs this much
  // after the pop.
  static constexpr double kPopDelay = 1.5;
  static constexpr double kCallBackDelay = 0.3;
  static constexpr const char* kCellIdentifier = "myDeviceCellID";
  static constexpr const char* kHeadImageName = "facility_bg";
  static constexpr const char* kNavBarImageName = "white_nav_color";
  // Heights of the picture and the header as fractions of the width, and the gaps between the
  // screen's parts (the grid's bottom stays kBottomGap above the view's).
  static constexpr double kHeadHeightRatio = 0.43733;
  static constexpr double kDeviceViewHeightRatio = 0.15333;
  static constexpr double kTopGap = 64;
  static constexpr double kHeadToDeviceGap = 6;
  static constexpr double kDeviceToGridGap = 2;
  static constexpr double kBottomGap = 10;
  // The grid: three families to a row.
  static constexpr double kLineSpacing = 16;
  static constexpr double kItemSpacing = 15;
  static constexpr double kSideInset = 24;
  static constexpr double kTopInset = 6;
  static constexpr double kItemAspect = 3.0625;
  static constexpr double kSaveButtonWidth = 50;
  static constexpr double kSaveButtonHeight = 44;

  static std::shared_ptr<PXMMyDeviceViewController> myDeviceViewController();

  // Restores the chosen headset first (checkLocalDeviceIsHaveChosed), then answers.
  static bool haveChosedDevice();
  static std::shared_ptr<GlassDBModel> choseDeviceModel();
  // With no headset in memory, looks up the one the key names in the glasses database. A value
  // that is not a text (also none) is reset to "0_0"; a text of other than two parts changes
  // nothing; two parts of which either reads below 1, or that name no headset, leave none.
  static void checkLocalDeviceIsHaveChosed();

  // The play road (PXMPlayRoad::playWithChosenDevice): runs `play` at once when a headset is
  // chosen; otherwise pushes a new chooser on `from`'s navigation controller (bottom bar hidden,
  // dismissWhenSave true, `play` as its videoDetailCallBack), animated.
  static void playWithChosenDevice(kit::ViewController& from, std::function<void()> play);

  // Makes the chosen headset the player's source of lens numbers (at start-up).
  static void installChosenHeadset();

  // Registers the chooser under PXMScreenNames::kMyDevice (kScreenArgDismissWhenSave sets
  // dismissWhenSave; the arguments' `done` gets true as its videoDetailCallBack) with its class
  // test, and installs the chosen headset (installChosenHeadset), which the play road of the
  // pages below asks.
  static void registerScreens(PXMScreenRegistry& registry);

  // Tests: forgets the chosen headset in memory.
  static void resetForTesting();

  PXMMyDeviceViewController();

  // Called after a saved choice, once the chooser has gone.
  void setVideoDetailCallBack(std::function<void()> callBack) {
    videoDetailCallBack_ = std::move(callBack);
  }
  // Set by play actions; a save pops the chooser whatever it holds.
  void setDismissWhenSave(bool dismiss) { dismissWhenSave_ = dismiss; }
  bool dismissWhenSave() const { return dismissWhenSave_; }
  // Whether leaving keeps the chosen headset in memory: set by "保存" and by a load that finds
  // a chosen headset.
  bool isSaved() const { return saved_; }

  void viewWillAppear(bool animated) override;
  void viewDidAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;
  void viewDidLayoutSubviews() override;

  // Builds the screen's views above the grid and the save button.
  void setupUI();
  void initNavigationLeftItem();
  // Reads the families off the main thread, then shows them and the chosen headset.
  void loadData() override;

  // "保存": stores the chosen headset under the key, reports it to the server and closes the
  // chooser; with none chosen it only asks for one.
  void saveChoice();
  // Leaving unsaved forgets the pick in memory (the stored one returns on the next question).
  void backButtonClick() override;

  // The grid's data source and delegate: one cell per family.
  int numberOfItems(kit::CollectionView* collectionView, int section) override;
  std::shared_ptr<kit::CollectionViewCell> cellForItem(kit::CollectionView* collectionView,
                                                       kit::IndexPath indexPath) override;
  void willDisplayCell(kit::CollectionView* collectionView, kit::CollectionViewCell* cell,
                       kit::IndexPath indexPath) override;

  const std::vector<std::shared_ptr<GlassDBGroupModel>>& groupModels() const {
    return records();
  }
  kit::ImageView* headView() const { return headView_.get(); }
  PXMMyDeviceView* deviceView() const { return deviceView_.get(); }
  kit::Button* leftItem() const { return leftItem_.get(); }

 protected:
  // The grid's cells and the views above it, and the waiting circle until the families are in.
  void setUpList() override;
  // The families come in one read of the database, on every appearance.
  bool loadsAtOnce() const override { return false; }
  std::vector<Along> alongFirstPage() override;
  // The waiting circle goes; a chosen headset is named in the header.
  void firstLoadEnded(Shows shows) override;

 private:
  // Replaces the chosen headset in memory (a pick, or none when leaving unsaved).
  static void setChosenHeadset(std::shared_ptr<GlassDBModel> model);

  // A pick in a cell: the chosen headset at once (nothing stored), its name in the header and
  // every cell marked again.
  void saveChoiceButtonClick(kit::Button* sender);
  void didChoose(const std::shared_ptr<GlassDBModel>& model);

  std::function<void()> videoDetailCallBack_;
  bool dismissWhenSave_ = false;
  bool saved_ = false;
  std::shared_ptr<kit::ImageView> headView_;
  std::shared_ptr<PXMMyDeviceView> deviceView_;
  std::shared_ptr<kit::Button> leftItem_;
};
