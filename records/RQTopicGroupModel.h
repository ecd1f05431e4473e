#pragma once

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "kit/core/JsonMapperFwd.h"
#include "records/PXMMovieModel.h"

// One video group of a brand page ("topic/brand_video_grouds").
class RQTopicGroupModel {
 public:
  static const kit::JsonMapper<RQTopicGroupModel>& jsonMapper();
  // Null when `object` is not a JSON object.
  static std::shared_ptr<RQTopicGroupModel> fromJson(const nlohmann::json& object);

  const std::optional<std::string>& brand_id() const { return brand_id_; }
  void setBrand_id(std::optional<std::string> value) { brand_id_ = std::move(value); }
  const std::optional<std::string>& group_id() const { return group_id_; }
  void setGroup_id(std::optional<std::string> value) { group_id_ = std::move(value); }
  // group title, the section header of the template-two page
  const std::optional<std::string>& name() const { return name_; }
  void setName(std::optional<std::string> value) { name_ = std::move(value); }
  const std::vector<std::shared_ptr<PXMMovieModel>>& videos() const { return videos_; }
  void setVideos(std::vector<std::shared_ptr<PXMMovieModel>> value) { videos_ = std::move(value); }

 private:
  std::optional<std::string> brand_id_;
  std::optional<std::string> group_id_;
  std::optional<std::string> name_;
  std::vector<std::shared_ptr<PXMMovieModel>> videos_;
};
