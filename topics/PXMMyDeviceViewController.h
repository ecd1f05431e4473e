#pragma once

#include <functional>
#include <memory>

#include "app/base/PXMBaseViewController.h"
#include "topics/GlassDBModel.h"

// The headset chooser "我的设备", and the chosen headset that every play action asks for.
//
// The chosen headset is one record for the whole process: none at start, restored from the
// user-defaults key "CHOSE_DEVICE_INDEX" ("<family>_<headset>", "0_0" for none) on the first
// question, replaced in memory by a pick on the chooser, written to the key only by "保存".
// The player waits for it on a background thread, so it is kept under a lock; every class-level
// operation may be called from any thread.
class PXMMyDeviceViewController : public PXMBaseViewController {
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

  static std::shared_ptr<PXMMyDeviceViewController> myDeviceViewController();

  // Restores the chosen headset first (checkLocalDeviceIsHaveChosed), then answers.
  static bool haveChosedDevice();
  static std::shared_ptr<GlassDBModel> choseDeviceModel();
  // With no headset in memory, looks up the one the key names in the glasses database. A value
  // that is not a text (also none) is reset to "0_0"; a text of other than two parts changes
  // nothing; two parts of which either reads below 1, or that name no headset, leave none.
  static void checkLocalDeviceIsHaveChosed();

  // The play road: runs `play` at once when a headset is chosen; otherwise pushes a new chooser
  // on `from`'s navigation controller (bottom bar hidden, dismissWhenSave YES, `play` as its
  // videoDetailCallBack), animated.
  static void playWithChosenDevice(kit::ViewController& from, std::function<void()> play);

  // Makes the chosen headset the player's source of lens numbers (at start-up).
  static void installChosenHeadset();

  // Tests: forgets the chosen headset in memory.
  static void resetForTesting();

  PXMMyDeviceViewController() = default;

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

  void viewDidLoad() override;

  // "保存": stores the chosen headset under the key, reports it to the server and closes the
  // chooser; with none chosen it only asks for one.
  void saveChoice();
  // Leaving unsaved forgets the pick in memory (the stored one returns on the next question).
  void backButtonClick() override;

 private:
  // Replaces the chosen headset in memory (a pick, or none when leaving unsaved).
  static void setChosenHeadset(std::shared_ptr<GlassDBModel> model);

  std::function<void()> videoDetailCallBack_;
  bool dismissWhenSave_ = false;
  bool saved_ = false;
};
