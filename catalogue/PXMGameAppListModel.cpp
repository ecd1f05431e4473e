#include "catalogue/PXMGameAppListModel.h"

#include "kit/core/JsonMapper.h"

const kit::JsonMapper<PXMGameAppListModel>& PXMGameAppListModel::jsonMapper() {
  static const auto mapper = kit::JsonMapper<PXMGameAppListModel>()
                                 .text("id", &PXMGameAppListModel::setId)
                                 .text("title", &PXMGameAppListModel::setTitle)
                                 .text("img", &PXMGameAppListModel::setImg)
                                 .list<PXMGameAppModel>("list", &PXMGameAppListModel::setList);
  return mapper;
}

std::shared_ptr<PXMGameAppListModel> PXMGameAppListModel::fromJson(const nlohmann::json& object) {
  return jsonMapper().make(object);
}
