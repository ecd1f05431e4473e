#include "topics/RQTopicCustomHomePageModel.h"

#include "kit/core/JsonMapper.h"

const kit::JsonMapper<RQTopicCustomHomePageModel>& RQTopicCustomHomePageModel::jsonMapper() {
  static const auto mapper =
      kit::JsonMapper<RQTopicCustomHomePageModel>()
          .text("description", &RQTopicCustomHomePageModel::setDes)
          .text("name", &RQTopicCustomHomePageModel::setName)
          .integer("follow_count", &RQTopicCustomHomePageModel::setFollow_count)
          .list<PXMMovieModel>("videos", &RQTopicCustomHomePageModel::setVideos)
          .list<PXMSlideShowListModel>("slideshows", &RQTopicCustomHomePageModel::setSlideshows);
  return mapper;
}

std::shared_ptr<RQTopicCustomHomePageModel> RQTopicCustomHomePageModel::fromJson(
    const nlohmann::json& object) {
  return jsonMapper().make(object);
}
