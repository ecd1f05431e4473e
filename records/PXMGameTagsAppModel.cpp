/*
 * Reads one game tag from JSON through a mapper that is built on first use and shared by all later
 * calls.
 */
#include "records/PXMGameTagsAppModel.h"

#include "kit/core/JsonMapper.h"

const kit::JsonMapper<PXMGameTagsAppModel>& PXMGameTagsAppModel::jsonMapper() {
  // The colour is stored as text; nothing here checks that it holds hex digits.
  static const auto mapper = kit::JsonMapper<PXMGameTagsAppModel>()
                                 .text("id", &PXMGameTagsAppModel::setId)
                                 .text("name", &PXMGameTagsAppModel::setName)
                                 .text("color", &PXMGameTagsAppModel::setColor);
  return mapper;
}

std::shared_ptr<PXMGameTagsAppModel> PXMGameTagsAppModel::fromJson(const nlohmann::json& object) {
  return jsonMapper().make(object);
}
