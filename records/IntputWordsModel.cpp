/*
 * Turns one JSON suggestion into a record by running it through a table that pairs keys with
 * setters.
 */
#include "records/IntputWordsModel.h"

#include "kit/core/JsonMapper.h"

// Built on the first call and then reused; a new field needs its own entry here to be filled.
const kit::JsonMapper<IntputWordsModel>& IntputWordsModel::jsonMapper() {
  static const auto mapper = kit::JsonMapper<IntputWordsModel>()
                                 .text("type", &IntputWordsModel::setType)
                                 .text("cate_id", &IntputWordsModel::setCate_id)
                                 .text("item_id", &IntputWordsModel::setItem_id)
                                 .text("title", &IntputWordsModel::setTitle);
  return mapper;
}

std::shared_ptr<IntputWordsModel> IntputWordsModel::fromJson(const nlohmann::json& object) {
  return jsonMapper().make(object);
}
