/*
 * Builds an item holding a picture and the owner's value, moving both in without copying.
 */
#include "app/controls/BDWInfinityViewItem.h"

std::shared_ptr<BDWInfinityViewItem> BDWInfinityViewItem::infinityItemWith(
    std::optional<std::string> image, std::any customData) {
  auto item = std::make_shared<BDWInfinityViewItem>();
  item->setImage(std::move(image));
  item->setCustomData(std::move(customData));
  return item;
}
