#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "kit/core/JsonMapperFwd.h"
#include "records/RQDeviceModel.h"

// One device category of the device zone ("device/index_list").
class RQVRDeviceListModel {
 public:
  static const kit::JsonMapper<RQVRDeviceListModel>& jsonMapper();
  // Null when `object` is not a JSON object.
  static std::shared_ptr<RQVRDeviceListModel> fromJson(const nlohmann::json& object);

  const std::optional<std::string>& cate_id() const { return cate_id_; }
  void setCate_id(std::optional<std::string> value) { cate_id_ = std::move(value); }
  // section header text, title of the device list page
  const std::optional<std::string>& cate_name() const { return cate_name_; }
  void setCate_name(std::optional<std::string> value) { cate_name_ = std::move(value); }
  // 1 shows the more button of the section header
  uint64_t show_more() const { return show_more_; }
  void setShow_more(uint64_t value) { show_more_ = value; }
  // in server order; their number decides the tile layout
  const std::vector<std::shared_ptr<RQDeviceModel>>& devices() const { return devices_; }
  void setDevices(std::vector<std::shared_ptr<RQDeviceModel>> value) {
    devices_ = std::move(value);
  }

 private:
  std::optional<std::string> cate_id_;
  std::optional<std::string> cate_name_;
  uint64_t show_more_ = 0;
  std::vector<std::shared_ptr<RQDeviceModel>> devices_;
};
