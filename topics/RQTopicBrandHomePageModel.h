#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "kit/core/JsonMapperFwd.h"
#include "topics/RQTopicCustomHomePageModel.h"

// Head of a brand page (first element of "topic/topic_index" with type 6). Its `videos` list is
// not used: a brand page takes its videos from the group pages.
class RQTopicBrandHomePageModel : public RQTopicCustomHomePageModel {
 public:
  static const kit::JsonMapper<RQTopicBrandHomePageModel>& jsonMapper();
  // Null when `object` is not a JSON object.
  static std::shared_ptr<RQTopicBrandHomePageModel> fromJson(const nlohmann::json& object);

  const std::optional<std::string>& brand_id() const { return brand_id_; }
  void setBrand_id(std::optional<std::string> value) { brand_id_ = std::move(value); }
  // number of videos, shown in the brand header
  int64_t item_count() const { return item_count_; }
  void setItem_count(int64_t value) { item_count_ = value; }
  const std::optional<std::string>& logo() const { return logo_; }
  void setLogo(std::optional<std::string> value) { logo_ = std::move(value); }
  // total plays, read through NSString_PlayCount::stringWithPlayCount ("0" for nullopt, "1.2万" for
  // 12345); the setter keeps the server's text
  std::string play_count() const;
  void setPlay_count(std::optional<std::string> value) { play_count_ = std::move(value); }

 private:
  std::optional<std::string> brand_id_;
  int64_t item_count_ = 0;
  std::optional<std::string> logo_;
  std::optional<std::string> play_count_;
};
