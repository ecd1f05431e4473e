#pragma once

#include <memory>
#include <string>

#include "kit/media/MediaPlayerItem.h"
#include "vr/player/PlayerSafeRegistry.h"

// Property observation of a player item through callbacks, kept per item and removed all at
// once before the item goes away.
namespace AVPlayerItem_PlayerSafe {

std::shared_ptr<PlayerSafeRegistry> allObserverBlocks(kit::MediaPlayerItem& item);
// Nothing when the key path is empty or the callback is none.
void addObserverBlockForKeyPath(kit::MediaPlayerItem& item, const std::string& keyPath,
                                PlayerSafeBlock block);
void removeObserverBlocksForKeyPath(kit::MediaPlayerItem& item, const std::string& keyPath);
void removeObserverBlocks(kit::MediaPlayerItem& item);

}  // namespace AVPlayerItem_PlayerSafe
