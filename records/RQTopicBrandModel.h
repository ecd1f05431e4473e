#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "kit/core/JsonMapperFwd.h"
#include "records/RQTopicCustomModel.h"

// A brand, or a followed topic of either kind: a custom topic item with a brand's fields.
class RQTopicBrandModel : public RQTopicCustomModel {
 public:
  static const kit::JsonMapper<RQTopicBrandModel>& jsonMapper();
  // Null when `object` is not a JSON object.
  static std::shared_ptr<RQTopicBrandModel> fromJson(const nlohmann::json& object);

  // brand title; title of both brand pages
  const std::optional<std::string>& brand_name() const { return brand_name_; }
  void setBrand_name(std::optional<std::string> value) { brand_name_ = std::move(value); }
  const std::optional<std::string>& logo() const { return logo_; }
  void setLogo(std::optional<std::string> value) { logo_ = std::move(value); }
  // number of videos of the topic
  int64_t item_count() const { return item_count_; }
  void setItem_count(int64_t value) { item_count_ = value; }
  // introduction (JSON "description")
  const std::optional<std::string>& desc() const { return desc_; }
  void setDesc(std::optional<std::string> value) { desc_ = std::move(value); }
  // 5 custom topic, 6 brand
  int64_t type() const { return type_; }
  void setType(int64_t value) { type_ = value; }

 private:
  std::optional<std::string> brand_name_;
  std::optional<std::string> logo_;
  int64_t item_count_ = 0;
  std::optional<std::string> desc_;
  int64_t type_ = 0;
};
