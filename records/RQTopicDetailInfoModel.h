#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "kit/core/JsonMapperFwd.h"

// The topic that a topic video belongs to: the object under "topic" of a topic video detail.
class RQTopicDetailInfoModel {
 public:
  static const kit::JsonMapper<RQTopicDetailInfoModel>& jsonMapper();
  // Null when `object` is not a JSON object.
  static std::shared_ptr<RQTopicDetailInfoModel> fromJson(const nlohmann::json& object);

  // topic or brand name
  const std::optional<std::string>& name() const { return name_; }
  void setName(std::optional<std::string> value) { name_ = std::move(value); }
  int64_t follow_count() const { return follow_count_; }
  void setFollow_count(int64_t value) { follow_count_ = value; }
  int64_t item_count() const { return item_count_; }
  void setItem_count(int64_t value) { item_count_ = value; }
  // read through NSString_PlayCount::stringWithPlayCount ("0" for nullopt, "1.2万" for 12345);
  // the setter keeps the server's text
  std::string play_count() const;
  void setPlay_count(std::optional<std::string> value) { play_count_ = std::move(value); }
  // address of the topic's logo
  const std::optional<std::string>& logo() const { return logo_; }
  void setLogo(std::optional<std::string> value) { logo_ = std::move(value); }

 private:
  std::optional<std::string> name_;
  int64_t follow_count_ = 0;
  int64_t item_count_ = 0;
  std::optional<std::string> play_count_;
  std::optional<std::string> logo_;
};
