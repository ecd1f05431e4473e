/*
 * Parses a brand or followed topic from JSON, filling the fields of the custom topic base class
 * and the brand's own in one pass.
 */
#include "records/RQTopicBrandModel.h"

#include "kit/core/JsonMapper.h"

const kit::JsonMapper<RQTopicBrandModel>& RQTopicBrandModel::jsonMapper() {
  static const auto mapper = kit::JsonMapper<RQTopicBrandModel>()
                                 .inherit(RQTopicCustomModel::jsonMapper())
                                 .text("brand_name", &RQTopicBrandModel::setBrand_name)
                                 .text("logo", &RQTopicBrandModel::setLogo)
                                 .integer("item_count", &RQTopicBrandModel::setItem_count)
                                 .text("description", &RQTopicBrandModel::setDesc)
                                 .integer("type", &RQTopicBrandModel::setType);
  return mapper;
}

std::shared_ptr<RQTopicBrandModel> RQTopicBrandModel::fromJson(const nlohmann::json& object) {
  return jsonMapper().make(object);
}
