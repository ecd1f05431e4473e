/*
 * Builds a device category and its devices from JSON through one table of keys and setters.
 */
#include "records/RQVRDeviceListModel.h"

#include "kit/core/JsonMapper.h"

const kit::JsonMapper<RQVRDeviceListModel>& RQVRDeviceListModel::jsonMapper() {
  // A function-local static is built at first use, so it does not depend on the order in which
  // other files' statics are initialised.
  static const auto mapper = kit::JsonMapper<RQVRDeviceListModel>()
                                 .text("cate_id", &RQVRDeviceListModel::setCate_id)
                                 .text("cate_name", &RQVRDeviceListModel::setCate_name)
                                 .integer("show_more", &RQVRDeviceListModel::setShow_more)
                                 .list<RQDeviceModel>("devices", &RQVRDeviceListModel::setDevices);
  return mapper;
}

std::shared_ptr<RQVRDeviceListModel> RQVRDeviceListModel::fromJson(const nlohmann::json& object) {
  return jsonMapper().make(object);
}
