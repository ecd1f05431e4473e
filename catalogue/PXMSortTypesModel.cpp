/*
 * Decodes sort orders with a shared mapper, then sets each choice by position, as the mapper does
 * not read it.
 */
#include "catalogue/PXMSortTypesModel.h"

#include "kit/core/JsonMapper.h"

const kit::JsonMapper<PXMSortTypesModel>& PXMSortTypesModel::jsonMapper() {
  static const auto mapper = kit::JsonMapper<PXMSortTypesModel>()
                                 .text("id", &PXMSortTypesModel::setID)
                                 .text("name", &PXMSortTypesModel::setName);
  return mapper;
}

std::vector<std::shared_ptr<PXMSortTypesModel>> PXMSortTypesModel::analysisSortTypesArray(
    const nlohmann::json& list) {
  auto types = jsonMapper().makeList(list);
  for (size_t i = 0; i < types.size(); ++i) types[i]->setTypeState(i == 0);
  return types;
}

// Copies by value, so changing the choice on the copy leaves the original as it was.
std::shared_ptr<PXMSortTypesModel> PXMSortTypesModel::copy() const {
  return std::make_shared<PXMSortTypesModel>(*this);
}
