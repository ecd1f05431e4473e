#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "util/PXMAdResourceModel.h"
#include "kit/core/JsonMapperFwd.h"
#include "records/PXMGameAppModel.h"
#include "records/PXMMovieModel.h"
#include "records/RQDeviceModel.h"
#include "records/RQTopicBrandModel.h"
#include "records/RQTopicCustomModel.h"

// One section of a home page ("topic/index_topics"). The section shows the one list that its
// `type` selects (kType*); the other lists are ignored even when the JSON fills them, and a
// type outside those has no items.
class RQTopicModel {
 public:
  static constexpr int64_t kTypeVideos = 1;
  static constexpr int64_t kTypeGames = 2;
  static constexpr int64_t kTypeUrls = 4;
  static constexpr int64_t kTypeCustomTopics = 5;
  static constexpr int64_t kTypeBrandTopics = 6;
  static constexpr int64_t kTypeDevices = 7;

  static const kit::JsonMapper<RQTopicModel>& jsonMapper();
  // Null when `object` is not a JSON object.
  static std::shared_ptr<RQTopicModel> fromJson(const nlohmann::json& object);

  // id of the section; its "more" grid sends it as topic_id
  const std::optional<std::string>& topic_id() const { return topic_id_; }
  void setTopic_id(std::optional<std::string> value) { topic_id_ = std::move(value); }
  // which list the section carries (kType*)
  int64_t type() const { return type_; }
  void setType(int64_t value) { type_ = value; }
  // received, read by no screen
  int64_t show_item() const { return show_item_; }
  void setShow_item(int64_t value) { show_item_ = value; }
  // 1: the section header shows its more button
  int64_t show_more() const { return show_more_; }
  void setShow_more(int64_t value) { show_more_ = value; }
  // section title
  const std::optional<std::string>& title() const { return title_; }
  void setTitle(std::optional<std::string> value) { title_ = std::move(value); }
  const std::vector<std::shared_ptr<PXMMovieModel>>& videos() const { return videos_; }
  void setVideos(std::vector<std::shared_ptr<PXMMovieModel>> value) { videos_ = std::move(value); }
  const std::vector<std::shared_ptr<PXMGameAppModel>>& ios_games() const { return ios_games_; }
  void setIos_games(std::vector<std::shared_ptr<PXMGameAppModel>> value) {
    ios_games_ = std::move(value);
  }
  // JSON "url"
  const std::vector<std::shared_ptr<PXMAdResourceModel>>& urls() const { return urls_; }
  void setUrls(std::vector<std::shared_ptr<PXMAdResourceModel>> value) { urls_ = std::move(value); }
  // JSON "custom_topic"
  const std::vector<std::shared_ptr<RQTopicCustomModel>>& custom_topics() const {
    return custom_topics_;
  }
  void setCustom_topics(std::vector<std::shared_ptr<RQTopicCustomModel>> value) {
    custom_topics_ = std::move(value);
  }
  // JSON "brand_topic"
  const std::vector<std::shared_ptr<RQTopicBrandModel>>& brand_topics() const {
    return brand_topics_;
  }
  void setBrand_topics(std::vector<std::shared_ptr<RQTopicBrandModel>> value) {
    brand_topics_ = std::move(value);
  }
  const std::vector<std::shared_ptr<RQDeviceModel>>& devices() const { return devices_; }
  void setDevices(std::vector<std::shared_ptr<RQDeviceModel>> value) {
    devices_ = std::move(value);
  }

 private:
  std::optional<std::string> topic_id_;
  int64_t type_ = 0;
  int64_t show_item_ = 0;
  int64_t show_more_ = 0;
  std::optional<std::string> title_;
  std::vector<std::shared_ptr<PXMMovieModel>> videos_;
  std::vector<std::shared_ptr<PXMGameAppModel>> ios_games_;
  std::vector<std::shared_ptr<PXMAdResourceModel>> urls_;
  std::vector<std::shared_ptr<RQTopicCustomModel>> custom_topics_;
  std::vector<std::shared_ptr<RQTopicBrandModel>> brand_topics_;
  std::vector<std::shared_ptr<RQDeviceModel>> devices_;
};
