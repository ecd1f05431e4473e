#include "vr/player/AVPlayerItem+PlayerSafe.h"

namespace AVPlayerItem_PlayerSafe {

std::shared_ptr<PlayerSafeRegistry> allObserverBlocks(kit::MediaPlayerItem& item) {
  return PlayerSafeRegistry::of(item);
}

void addObserverBlockForKeyPath(kit::MediaPlayerItem& item, const std::string& keyPath,
                                PlayerSafeBlock block) {
  if (keyPath.empty() || !block) return;
  allObserverBlocks(item)->add(keyPath, std::move(block));
}

void removeObserverBlocksForKeyPath(kit::MediaPlayerItem& item, const std::string& keyPath) {
  allObserverBlocks(item)->remove(keyPath);
}

void removeObserverBlocks(kit::MediaPlayerItem& item) {
  allObserverBlocks(item)->removeAll();
}

}  // namespace AVPlayerItem_PlayerSafe
