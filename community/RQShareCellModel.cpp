/*
 * Builds a filled model in one call, moving the by-value strings into it so that they are not
 * copied again.
 */
#include "community/RQShareCellModel.h"

#include <utility>

std::shared_ptr<RQShareCellModel> RQShareCellModel::shareCellModelWith(
    std::string imageName, std::string highlightImageName, std::string title, int64_t type) {
  auto model = std::make_shared<RQShareCellModel>();
  model->setImageName(std::move(imageName));
  model->setHighlightImageName(std::move(highlightImageName));
  model->setTitle(std::move(title));
  model->setType(type);
  return model;
}
