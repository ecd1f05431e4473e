/*
 * Parses one VR device from JSON through a key-to-setter table that is built once and shared by
 * all calls.
 */
#include "records/RQDeviceModel.h"

#include "kit/core/JsonMapper.h"

const kit::JsonMapper<RQDeviceModel>& RQDeviceModel::jsonMapper() {
  // proportion is the only field registered as a real number, matching its double setter; it
  // starts at 0, which the header treats as no shape given.
  static const auto mapper = kit::JsonMapper<RQDeviceModel>()
                                 .text("device_id", &RQDeviceModel::setDevice_id)
                                 .text("device_name", &RQDeviceModel::setDevice_name)
                                 .text("summary", &RQDeviceModel::setSummary)
                                 .text("img", &RQDeviceModel::setImg)
                                 .text("url", &RQDeviceModel::setUrl)
                                 .text("cate_id", &RQDeviceModel::setCate_id)
                                 .real("proportion", &RQDeviceModel::setProportion);
  return mapper;
}

std::shared_ptr<RQDeviceModel> RQDeviceModel::fromJson(const nlohmann::json& object) {
  return jsonMapper().make(object);
}
