/*
 * Turns one JSON object of a hot word into a model, through a mapper that pairs each key with a
 * setter.
 */
#include "account/HotWordsModel.h"

#include "kit/core/JsonMapper.h"

const kit::JsonMapper<HotWordsModel>& HotWordsModel::jsonMapper() {
  // Built on the first call and shared by every later one.
  static const auto mapper = kit::JsonMapper<HotWordsModel>()
                                 .text("id", &HotWordsModel::setId)
                                 .text("search_string", &HotWordsModel::setSearch_string);
  return mapper;
}

std::shared_ptr<HotWordsModel> HotWordsModel::fromJson(const nlohmann::json& object) {
  return jsonMapper().make(object);
}
