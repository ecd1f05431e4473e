#include "topics/PXMMyDeviceViewController.h"

#include <climits>
#include <cstdint>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "api/facade/PXMDBToNetManager.h"
#include "app/feedback/LoadingClass.h"
#include "kit/core/Dispatch.h"
#include "kit/core/Log.h"
#include "kit/core/Text.h"
#include "kit/core/UserDefaults.h"
#include "kit/ui/NavigationController.h"
#include "player/PXMChosenHeadset.h"
#include "topics/PXMGlassDBManager.h"

namespace {

// The chosen headset. `generation` counts replacements, so that a restore that looked the key
// up while a pick (or a back without saving) happened does not overwrite it.
struct Chosen {
  std::mutex mutex;
  std::shared_ptr<GlassDBModel> model;
  uint64_t generation = 0;
};

Chosen& chosen() {
  static Chosen* state = new Chosen();  // the player's waiting thread may ask at exit
  return *state;
}

std::shared_ptr<GlassDBModel> currentModel() {
  std::lock_guard lock(chosen().mutex);
  return chosen().model;
}

// A part of the key read as the platform's 32-bit integer value of a text.
int32_t intValue(const std::string& part) {
  int64_t value = kit::integerValue(part);
  if (value > INT32_MAX) return INT32_MAX;
  if (value < INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(value);
}

// The player's view of the chosen headset.
class ChooserHeadset : public PXMChosenHeadset {
 public:
  bool haveChosedDevice() override { return PXMMyDeviceViewController::haveChosedDevice(); }
  std::vector<double> glassInfo() override {
    auto model = PXMMyDeviceViewController::choseDeviceModel();
    return model ? model->glassInfo() : std::vector<double>{};
  }
};

}  // namespace

std::shared_ptr<PXMMyDeviceViewController> PXMMyDeviceViewController::myDeviceViewController() {
  return std::make_shared<PXMMyDeviceViewController>();
}

bool PXMMyDeviceViewController::haveChosedDevice() {
  checkLocalDeviceIsHaveChosed();
  return currentModel() != nullptr;
}

std::shared_ptr<GlassDBModel> PXMMyDeviceViewController::choseDeviceModel() {
  checkLocalDeviceIsHaveChosed();
  return currentModel();
}

void PXMMyDeviceViewController::checkLocalDeviceIsHaveChosed() {
  uint64_t generation;
  {
    std::lock_guard lock(chosen().mutex);
    if (chosen().model) return;
    generation = chosen().generation;
  }
  auto& defaults = kit::UserDefaults::standard();
  auto stored = defaults.objectForKey(kChoseDeviceIndexKey);
  if (!stored || !stored->isString()) {
    defaults.setString(kChoseDeviceIndexKey, kNoDeviceIndex);
    return;
  }
  auto parts = kit::splitString(stored->asString(), "_");
  if (parts.size() != 2) return;
  if (intValue(parts[0]) < 1 || intValue(parts[1]) < 1) return;
  // The database is read without our lock held: the reader takes its own.
  auto model = PXMGlassDBManager::glassManager()->glassModelWithGroupID(parts[0], parts[1]);
  if (!model) return;
  std::lock_guard lock(chosen().mutex);
  if (chosen().model || chosen().generation != generation) return;
  chosen().model = std::move(model);
  ++chosen().generation;
}

void PXMMyDeviceViewController::setChosenHeadset(std::shared_ptr<GlassDBModel> model) {
  std::lock_guard lock(chosen().mutex);
  chosen().model = std::move(model);
  ++chosen().generation;
}

void PXMMyDeviceViewController::resetForTesting() {
  setChosenHeadset(nullptr);
}

void PXMMyDeviceViewController::playWithChosenDevice(kit::ViewController& from,
                                                     std::function<void()> play) {
  if (haveChosedDevice()) {
    if (play) play();
    return;
  }
  auto* navigation = from.navigationController();
  if (!navigation) {
    kit::log(kit::LogLevel::Warn, "headset chooser: no navigation stack to push it on");
    return;
  }
  auto chooser = myDeviceViewController();
  chooser->setHidesBottomBarWhenPushed(true);
  chooser->setDismissWhenSave(true);
  chooser->setVideoDetailCallBack(std::move(play));
  navigation->pushViewController(chooser, true);
}

void PXMMyDeviceViewController::installChosenHeadset() {
  PXMChosenHeadset::setShared(std::make_shared<ChooserHeadset>());
}

void PXMMyDeviceViewController::viewDidLoad() {
  PXMBaseViewController::viewDidLoad();
}

void PXMMyDeviceViewController::saveChoice() {
  saved_ = true;
  auto model = currentModel();
  if (!model) {
    LoadingClass::shared().showContent(kNothingChosenText, 1);
    return;
  }
  auto& defaults = kit::UserDefaults::standard();
  const std::string index =
      model->groupID().value_or("") + "_" + std::to_string(static_cast<int32_t>(model->ID()));
  defaults.setString(kChoseDeviceIndexKey, index);
  defaults.synchronize();
  PXMChosenHeadset::headsetDidChange();
  PXMDBToNetManager::recordUserSelectedDeviceID(std::to_string(static_cast<int32_t>(model->ID())));
  LoadingClass::shared().showContent(kSavedText, 1);
  // The chooser stays alive until it has popped itself and handed over to the play action.
  auto self = shared<PXMMyDeviceViewController>();
  kit::dispatchAfter(kPopDelay, [self] {
    if (auto* navigation = self->navigationController())
      navigation->popViewControllerAnimated(false);
    kit::dispatchAfter(kCallBackDelay, [self] {
      if (self->videoDetailCallBack_) self->videoDetailCallBack_();
    });
  });
}

void PXMMyDeviceViewController::backButtonClick() {
  if (!saved_) setChosenHeadset(nullptr);
  PXMBaseViewController::backButtonClick();
}
