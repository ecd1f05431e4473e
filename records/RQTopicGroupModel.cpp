/*
 * Builds a video group from JSON, its videos included, through one table of keys and setters.
 */
#include "records/RQTopicGroupModel.h"

#include "kit/core/JsonMapper.h"

const kit::JsonMapper<RQTopicGroupModel>& RQTopicGroupModel::jsonMapper() {
  // The type given to list names the element record, so it has to agree with the vector that
  // setVideos takes.
  static const auto mapper = kit::JsonMapper<RQTopicGroupModel>()
                                 .text("brand_id", &RQTopicGroupModel::setBrand_id)
                                 .text("group_id", &RQTopicGroupModel::setGroup_id)
                                 .text("name", &RQTopicGroupModel::setName)
                                 .list<PXMMovieModel>("videos", &RQTopicGroupModel::setVideos);
  return mapper;
}

std::shared_ptr<RQTopicGroupModel> RQTopicGroupModel::fromJson(const nlohmann::json& object) {
  return jsonMapper().make(object);
}
