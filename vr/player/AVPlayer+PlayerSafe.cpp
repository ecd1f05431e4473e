#include "vr/player/AVPlayer+PlayerSafe.h"

namespace AVPlayer_PlayerSafe {

std::shared_ptr<PlayerSafeRegistry> allObserverBlocks(kit::MediaPlayer& player) {
  return PlayerSafeRegistry::of(player);
}

void addObserverBlockForKeyPath(kit::MediaPlayer& player, const std::string& keyPath,
                                PlayerSafeBlock block) {
  if (keyPath.empty() || !block) return;
  allObserverBlocks(player)->add(keyPath, std::move(block));
}

void removeObserverBlocksForKeyPath(kit::MediaPlayer& player, const std::string& keyPath) {
  allObserverBlocks(player)->remove(keyPath);
}

void removeObserverBlocks(kit::MediaPlayer& player) {
  allObserverBlocks(player)->removeAll();
}

}  // namespace AVPlayer_PlayerSafe
