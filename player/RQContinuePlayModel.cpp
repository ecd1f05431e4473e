/*
 * Builds a queued video from one JSON entry through a table of keys and setters.
 */
#include "player/RQContinuePlayModel.h"

#include "kit/core/JsonMapper.h"

// The table is built once, on first use, and shared by later calls. The key "name" fills
// video_name.
const kit::JsonMapper<RQContinuePlayModel>& RQContinuePlayModel::jsonMapper() {
  static const auto mapper = kit::JsonMapper<RQContinuePlayModel>()
                                 .text("video_id", &RQContinuePlayModel::setVideo_id)
                                 .text("name", &RQContinuePlayModel::setVideo_name)
                                 .text("video_url", &RQContinuePlayModel::setVideo_url);
  return mapper;
}

std::shared_ptr<RQContinuePlayModel> RQContinuePlayModel::fromJson(const nlohmann::json& object) {
  return jsonMapper().make(object);
}
