#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "kit/core/JsonMapperFwd.h"

// One shop link of a VR device: the device detail page lists them, and the in-app browser
// (below the device pages) opens one with its name as the title.
class RQDeviceShopModel {
 public:
  static const kit::JsonMapper<RQDeviceShopModel>& jsonMapper();
  // Null when `object` is not a JSON object.
  static std::shared_ptr<RQDeviceShopModel> fromJson(const nlohmann::json& object);

  // caption; page name of the in-app browser
  const std::optional<std::string>& shop_name() const { return shop_name_; }
  void setShop_name(std::optional<std::string> value) { shop_name_ = std::move(value); }
  const std::optional<std::string>& shop_url() const { return shop_url_; }
  void setShop_url(std::optional<std::string> value) { shop_url_ = std::move(value); }
  // icon of the link row
  const std::optional<std::string>& shop_img() const { return shop_img_; }
  void setShop_img(std::optional<std::string> value) { shop_img_ = std::move(value); }
  // 1 in-app browser, 2 the system, anything else: a tap does nothing
  int64_t browser_type() const { return browser_type_; }
  void setBrowser_type(int64_t value) { browser_type_ = value; }

 private:
  std::optional<std::string> shop_name_;
  std::optional<std::string> shop_url_;
  std::optional<std::string> shop_img_;
  int64_t browser_type_ = 0;
};
