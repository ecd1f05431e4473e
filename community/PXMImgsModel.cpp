#include "community/PXMImgsModel.h"

#include "kit/core/JsonMapper.h"

const kit::JsonMapper<PXMImgsModel>& PXMImgsModel::jsonMapper() {
  static const auto mapper = kit::JsonMapper<PXMImgsModel>()
                                 .text("id", &PXMImgsModel::setImg_id)
                                 .text("url", &PXMImgsModel::setUrl);
  return mapper;
}

std::shared_ptr<PXMImgsModel> PXMImgsModel::fromJson(const nlohmann::json& object) {
  return jsonMapper().make(object);
}
