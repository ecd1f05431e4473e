/*
 * Gates playback on a chosen headset: the play action runs at once if there is one, otherwise it
 * travels in the chooser's arguments and runs after a save.
 */
#include "player/PXMPlayRoad.h"

#include <memory>
#include <utility>

#include "app/base/PXMScreenRegistry.h"
#include "kit/core/Log.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/ViewController.h"
#include "player/PXMChosenHeadset.h"

namespace PXMPlayRoad {

bool haveChosedDevice() {
  auto source = PXMChosenHeadset::shared();
  return source && source->haveChosedDevice();
}

void playWithChosenDevice(kit::ViewController& from, std::function<void()> play) {
  if (haveChosedDevice()) {
    if (play) play();
    return;
  }
  // Checked before the chooser is made, since there would be nothing to push it on.
  auto* navigation = from.navigationController();
  if (!navigation) {
    kit::log(kit::LogLevel::Warn, "headset chooser: no navigation stack to push it on");
    return;
  }
  PXMScreenArgs args;
  args.values[kScreenArgDismissWhenSave] = true;
  // An empty play leaves args.done unset, so a save cannot call an empty function.
  if (play)
    args.done = [play = std::move(play)](bool saved) {
      if (saved) play();
    };
  auto chooser = PXMScreenRegistry::shared().make(PXMScreenNames::kMyDevice, args);
  if (!chooser) return;
  chooser->setHidesBottomBarWhenPushed(true);
  navigation->pushViewController(chooser, true);
}

}  // namespace PXMPlayRoad
