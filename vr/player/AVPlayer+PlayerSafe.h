#pragma once

#include <memory>
#include <string>

#include "kit/media/MediaPlayer.h"
#include "vr/player/PlayerSafeRegistry.h"

// Property observation of a player through callbacks, kept per player and removed all at once
// before the player goes away.
namespace AVPlayer_PlayerSafe {

std::shared_ptr<PlayerSafeRegistry> allObserverBlocks(kit::MediaPlayer& player);
// Nothing when the key path is empty or the callback is none.
void addObserverBlockForKeyPath(kit::MediaPlayer& player, const std::string& keyPath,
                                PlayerSafeBlock block);
void removeObserverBlocksForKeyPath(kit::MediaPlayer& player, const std::string& keyPath);
void removeObserverBlocks(kit::MediaPlayer& player);

}  // namespace AVPlayer_PlayerSafe
