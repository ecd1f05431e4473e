/*
 * Builds a comment target through its setters; either id may be nullopt, and pageNum keeps its
 * initial 0.
 */
#include "records/PXMSendCommentModel.h"

std::shared_ptr<PXMSendCommentModel> PXMSendCommentModel::commentModelWith(
    int64_t type, std::optional<std::string> cateID, std::optional<std::string> itemID) {
  auto model = std::make_shared<PXMSendCommentModel>();
  model->setType(type);
  model->setCate_id(std::move(cateID));
  model->setItem_id(std::move(itemID));
  return model;
}
