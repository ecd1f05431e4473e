#pragma once

#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "kit/core/JsonMapperFwd.h"

// One VR device of a list: a tile of the device zone, the device list page and home sections,
// and the record that opens a device detail page.
class RQDeviceModel {
 public:
  static const kit::JsonMapper<RQDeviceModel>& jsonMapper();
  // Null when `object` is not a JSON object.
  static std::shared_ptr<RQDeviceModel> fromJson(const nlohmann::json& object);

  // "device_id" of the detail and vote requests, item id of the device's comments
  const std::optional<std::string>& device_id() const { return device_id_; }
  void setDevice_id(std::optional<std::string> value) { device_id_ = std::move(value); }
  // second line of a tile, title of the detail page
  const std::optional<std::string>& device_name() const { return device_name_; }
  void setDevice_name(std::optional<std::string> value) { device_name_ = std::move(value); }
  // first line of a tile
  const std::optional<std::string>& summary() const { return summary_; }
  void setSummary(std::optional<std::string> value) { summary_ = std::move(value); }
  // tile image
  const std::optional<std::string>& img() const { return img_; }
  void setImg(std::optional<std::string> value) { img_ = std::move(value); }
  // the device's web page
  const std::optional<std::string>& url() const { return url_; }
  void setUrl(std::optional<std::string> value) { url_ = std::move(value); }
  // used by the detail page when its opener gives none
  const std::optional<std::string>& cate_id() const { return cate_id_; }
  void setCate_id(std::optional<std::string> value) { cate_id_ = std::move(value); }
  // tile shape for home sections, used only when above 0
  double proportion() const { return proportion_; }
  void setProportion(double value) { proportion_ = value; }

 private:
  std::optional<std::string> device_id_;
  std::optional<std::string> device_name_;
  std::optional<std::string> summary_;
  std::optional<std::string> img_;
  std::optional<std::string> url_;
  std::optional<std::string> cate_id_;
  double proportion_ = 0;
};
