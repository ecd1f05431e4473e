/*
 * Maps the JSON head of a brand page onto the fields it adds to the custom topic head, and formats
 * the play count on reading.
 */
#include "topics/RQTopicBrandHomePageModel.h"

#include "util/NSString+PlayCount.h"
#include "kit/core/JsonMapper.h"

const kit::JsonMapper<RQTopicBrandHomePageModel>& RQTopicBrandHomePageModel::jsonMapper() {
  // Built once, on first use, and shared by later calls. Inheriting the parent's mapper fills the
  // common fields without listing them again.
  static const auto mapper = kit::JsonMapper<RQTopicBrandHomePageModel>()
                                 .inherit(RQTopicCustomHomePageModel::jsonMapper())
                                 .text("brand_id", &RQTopicBrandHomePageModel::setBrand_id)
                                 .integer("item_count", &RQTopicBrandHomePageModel::setItem_count)
                                 .text("logo", &RQTopicBrandHomePageModel::setLogo)
                                 .text("play_count", &RQTopicBrandHomePageModel::setPlay_count);
  return mapper;
}

std::shared_ptr<RQTopicBrandHomePageModel> RQTopicBrandHomePageModel::fromJson(
    const nlohmann::json& object) {
  return jsonMapper().make(object);
}

// Formats on each call and returns a new string, so the stored text stays as the server sent it.
std::string RQTopicBrandHomePageModel::play_count() const {
  return NSString_PlayCount::stringWithPlayCount(play_count_);
}
