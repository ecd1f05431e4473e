/*
 * Builds a favourite target from a kind and two optional ids, which are moved in without any
 * check.
 */
#include "records/PXMSendCollectionModel.h"

std::shared_ptr<PXMSendCollectionModel> PXMSendCollectionModel::collectionModelWith(
    int64_t type, std::optional<std::string> cateID, std::optional<std::string> itemID) {
  auto model = std::make_shared<PXMSendCollectionModel>();
  model->setType(type);
  model->setCate_id(std::move(cateID));
  model->setItem_id(std::move(itemID));
  return model;
}
