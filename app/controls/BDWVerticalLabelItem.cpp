/*
 * Fills a new item through its setters with the given text, left alignment and an optional
 * trailing image, which may be null.
 */
#include "app/controls/BDWVerticalLabelItem.h"

#include <utility>

std::shared_ptr<BDWVerticalLabelItem> BDWVerticalLabelItem::verticalLabel(
    const kit::AttributedString& string, std::shared_ptr<const kit::Image> lastImage) {
  auto item = std::make_shared<BDWVerticalLabelItem>();
  item->setString(string);
  item->setTextAlignment(0);
  item->setLastImage(std::move(lastImage));
  return item;
}
