#pragma once

#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "kit/core/JsonMapperFwd.h"

// A custom topic item of a home section, of a section's "more" grid, of the followed-topics
// page or of a push. Brands (RQTopicBrandModel) are accepted wherever one is expected.
class RQTopicCustomModel {
 public:
  virtual ~RQTopicCustomModel() = default;

  static const kit::JsonMapper<RQTopicCustomModel>& jsonMapper();
  // Null when `object` is not a JSON object.
  static std::shared_ptr<RQTopicCustomModel> fromJson(const nlohmann::json& object);

  // topic title; title of the custom topic page
  const std::optional<std::string>& topic_name() const { return topic_name_; }
  void setTopic_name(std::optional<std::string> value) { topic_name_ = std::move(value); }
  const std::optional<std::string>& topic_id() const { return topic_id_; }
  void setTopic_id(std::optional<std::string> value) { topic_id_ = std::move(value); }
  // cover of the item's tile
  const std::optional<std::string>& img() const { return img_; }
  void setImg(std::optional<std::string> value) { img_ = std::move(value); }
  // brand page template: 1 template one, 2 template two
  const std::optional<std::string>& template_type() const { return template_type_; }
  void setTemplate_type(std::optional<std::string> value) { template_type_ = std::move(value); }
  // width / height of the image as a full-width tile; 0 or below: the default ratio
  double proportion() const { return proportion_; }
  void setProportion(double value) { proportion_ = value; }

 private:
  std::optional<std::string> topic_name_;
  std::optional<std::string> topic_id_;
  std::optional<std::string> img_;
  std::optional<std::string> template_type_;
  double proportion_ = 0;
};
