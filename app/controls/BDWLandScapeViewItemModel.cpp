/*
 * Builds a tab's item with the standard look, to be adjusted afterwards; the image is looked up
 * only when a name is given and otherwise stays null.
 */
#include "app/controls/BDWLandScapeViewItemModel.h"

std::shared_ptr<BDWLandScapeViewItemModel> BDWLandScapeViewItemModel::itemModelWithImageName(
    const std::optional<std::string>& imageName, const std::string& title) {
  auto item = std::make_shared<BDWLandScapeViewItemModel>();
  item->setImage(nullptr);
  item->setShowSperaterLine(true);
  item->setTitleNormalColor(kit::Color::lightGray());
  item->setTitleFont(kit::Font::systemFont(12));
  item->setTitleSelColor(kit::Color::orange());
  if (imageName) item->setImage(kit::Image::named(*imageName));
  item->setTitle(title);
  return item;
}
