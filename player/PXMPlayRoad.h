#pragma once

#include <functional>

namespace kit {
class ViewController;
}

// The road every play action of the feature pages takes: the chosen headset first. The headset
// chooser lives in a library above the pages that play (and above the player): it registers its
// screen as PXMScreenNames::kMyDevice and installs itself as the chosen-headset source
// (PXMChosenHeadset), and the pages reach both through here. Main thread only.
namespace PXMPlayRoad {

// Whether the user has chosen a headset, as the installed source answers; false while none is
// installed.
bool haveChosedDevice();

// Runs `play` at once when a headset is chosen; otherwise pushes a new headset chooser on
// `from`'s navigation controller (bottom bar hidden, closing itself after a save, `play` run
// once it has gone after a saved choice), animated. Without a navigation stack, or with no
// chooser registered, nothing is opened and `play` is dropped (logged).
void playWithChosenDevice(kit::ViewController& from, std::function<void()> play);

}  // namespace PXMPlayRoad
