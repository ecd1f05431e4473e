/*
 * Builds game references from JSON through one mapper, which is created on the first call and then
 * shared, so its field list is fixed for the life of the program.
 */
#include "catalogue/PXMSlideShowDetailListModel.h"

#include "kit/core/JsonMapper.h"

const kit::JsonMapper<PXMSlideShowDetailListModel>& PXMSlideShowDetailListModel::jsonMapper() {
  static const auto mapper = kit::JsonMapper<PXMSlideShowDetailListModel>()
                                 .text("app_id", &PXMSlideShowDetailListModel::setApp_id)
                                 .text("cate_id", &PXMSlideShowDetailListModel::setCate_id);
  return mapper;
}

std::shared_ptr<PXMSlideShowDetailListModel> PXMSlideShowDetailListModel::fromJson(
    const nlohmann::json& object) {
  return jsonMapper().make(object);
}
