#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "kit/core/JsonMapperFwd.h"
#include "records/PXMSlideShowListModel.h"
#include "records/RQDeviceShopModel.h"

// The description of one VR device as its detail page shows it (first element of
// "device/detail").
class RQVRDeviceDetailModel {
 public:
  static const kit::JsonMapper<RQVRDeviceDetailModel>& jsonMapper();
  // Null when `object` is not a JSON object.
  static std::shared_ptr<RQVRDeviceDetailModel> fromJson(const nlohmann::json& object);

  const std::optional<std::string>& cate_id() const { return cate_id_; }
  void setCate_id(std::optional<std::string> value) { cate_id_ = std::move(value); }
  const std::optional<std::string>& device_id() const { return device_id_; }
  void setDevice_id(std::optional<std::string> value) { device_id_ = std::move(value); }
  const std::optional<std::string>& device_name() const { return device_name_; }
  void setDevice_name(std::optional<std::string> value) { device_name_ = std::move(value); }
  int64_t like_count() const { return like_count_; }
  void setLike_count(int64_t value) { like_count_ = value; }
  int64_t dislike_count() const { return dislike_count_; }
  void setDislike_count(int64_t value) { dislike_count_ = value; }
  // read through NSString_PlayCount::stringWithPlayCount ("0" for nullopt, "1.2万" for 12345);
  // the setter keeps the server's text
  std::string comment_count() const;
  void setComment_count(std::optional<std::string> value) { comment_count_ = std::move(value); }
  // in server order
  const std::vector<std::shared_ptr<RQDeviceShopModel>>& shops() const { return shops_; }
  void setShops(std::vector<std::shared_ptr<RQDeviceShopModel>> value) {
    shops_ = std::move(value);
  }
  // banner images; only their addresses are used
  const std::vector<std::shared_ptr<PXMSlideShowListModel>>& imgs() const { return imgs_; }
  void setImgs(std::vector<std::shared_ptr<PXMSlideShowListModel>> value) {
    imgs_ = std::move(value);
  }

 private:
  std::optional<std::string> cate_id_;
  std::optional<std::string> device_id_;
  std::optional<std::string> device_name_;
  int64_t like_count_ = 0;
  int64_t dislike_count_ = 0;
  std::optional<std::string> comment_count_;
  std::vector<std::shared_ptr<RQDeviceShopModel>> shops_;
  std::vector<std::shared_ptr<PXMSlideShowListModel>> imgs_;
};
