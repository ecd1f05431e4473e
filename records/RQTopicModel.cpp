/*
 * Builds a home section from JSON, with a separate key and element type for each item list. The
 * table does not look at type, so several lists can be filled at once and the choice is left to
 * the reader of the record.
 */
#include "records/RQTopicModel.h"

#include "kit/core/JsonMapper.h"

const kit::JsonMapper<RQTopicModel>& RQTopicModel::jsonMapper() {
  // The keys are the server's spelling: url, custom_topic and brand_topic feed setters with plural
  // names, so do not align them.
  static const auto mapper =
      kit::JsonMapper<RQTopicModel>()
          .text("topic_id", &RQTopicModel::setTopic_id)
          .integer("type", &RQTopicModel::setType)
          .integer("show_item", &RQTopicModel::setShow_item)
          .integer("show_more", &RQTopicModel::setShow_more)
          .text("title", &RQTopicModel::setTitle)
          .list<PXMMovieModel>("videos", &RQTopicModel::setVideos)
          .list<PXMGameAppModel>("ios_games", &RQTopicModel::setIos_games)
          .list<PXMAdResourceModel>("url", &RQTopicModel::setUrls)
          .list<RQTopicCustomModel>("custom_topic", &RQTopicModel::setCustom_topics)
          .list<RQTopicBrandModel>("brand_topic", &RQTopicModel::setBrand_topics)
          .list<RQDeviceModel>("devices", &RQTopicModel::setDevices);
  return mapper;
}

std::shared_ptr<RQTopicModel> RQTopicModel::fromJson(const nlohmann::json& object) {
  return jsonMapper().make(object);
}
