/*
 * Fills a topic record from JSON through one table of keys and setters, and turns the stored play
 * count into display text when it is read.
 */
#include "records/RQTopicDetailInfoModel.h"

#include "util/NSString+PlayCount.h"
#include "kit/core/JsonMapper.h"

const kit::JsonMapper<RQTopicDetailInfoModel>& RQTopicDetailInfoModel::jsonMapper() {
  static const auto mapper = kit::JsonMapper<RQTopicDetailInfoModel>()
                                 .text("name", &RQTopicDetailInfoModel::setName)
                                 .integer("follow_count", &RQTopicDetailInfoModel::setFollow_count)
                                 .integer("item_count", &RQTopicDetailInfoModel::setItem_count)
                                 .text("play_count", &RQTopicDetailInfoModel::setPlay_count)
                                 .text("logo", &RQTopicDetailInfoModel::setLogo);
  return mapper;
}

std::shared_ptr<RQTopicDetailInfoModel> RQTopicDetailInfoModel::fromJson(
    const nlohmann::json& object) {
  return jsonMapper().make(object);
}

// Gives display text, not the stored value: handing it back to setPlay_count would drop digits,
// since 12345 has already become 1.2万.
std::string RQTopicDetailInfoModel::play_count() const {
  return NSString_PlayCount::stringWithPlayCount(play_count_);
}
