#pragma once

#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "kit/core/JsonMapperFwd.h"

// One photo that a post already has.
class PXMImgsModel {
 public:
  static const kit::JsonMapper<PXMImgsModel>& jsonMapper();
  // Null when `object` is not a JSON object.
  static std::shared_ptr<PXMImgsModel> fromJson(const nlohmann::json& object);

  // JSON "id"
  const std::optional<std::string>& img_id() const { return img_id_; }
  void setImg_id(std::optional<std::string> value) { img_id_ = std::move(value); }
  // address of the photo
  const std::optional<std::string>& url() const { return url_; }
  void setUrl(std::optional<std::string> value) { url_ = std::move(value); }

 private:
  std::optional<std::string> img_id_;
  std::optional<std::string> url_;
};
