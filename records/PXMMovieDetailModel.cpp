/*
 * Builds the full description of one video from JSON, including its nested records. fromJson
 * applies a shared mapper that stores plain values, a list of PXMMovieModel for the related videos
 * and a single RQTopicDetailInfoModel for the topic. The play and comment counts stay as received
 * and are formatted by their getters.
 */
#include "records/PXMMovieDetailModel.h"

#include "util/NSString+PlayCount.h"
#include "kit/core/JsonMapper.h"

const kit::JsonMapper<PXMMovieDetailModel>& PXMMovieDetailModel::jsonMapper() {
  // "video_type" is the only number here; "definition" is bound as text, so its codes compare as
  // "1", not 1.
  static const auto mapper =
      kit::JsonMapper<PXMMovieDetailModel>()
          .text("video_id", &PXMMovieDetailModel::setVideo_id)
          .text("cate_id", &PXMMovieDetailModel::setCate_id)
          .text("name", &PXMMovieDetailModel::setName)
          .integer("video_type", &PXMMovieDetailModel::setVideo_type)
          .text("duration", &PXMMovieDetailModel::setDuration)
          .text("img", &PXMMovieDetailModel::setImg)
          .text("video_url", &PXMMovieDetailModel::setVideo_url)
          .text("play_count", &PXMMovieDetailModel::setPlay_count)
          .text("rating", &PXMMovieDetailModel::setRating)
          .text("starring", &PXMMovieDetailModel::setStarring)
          .text("release_age", &PXMMovieDetailModel::setRelease_age)
          .text("location", &PXMMovieDetailModel::setLocation)
          .text("content", &PXMMovieDetailModel::setContent)
          .text("comment_count", &PXMMovieDetailModel::setComment_count)
          .text("type", &PXMMovieDetailModel::setType)
          .list<PXMMovieModel>("related_videos", &PXMMovieDetailModel::setRelated_videos)
          .text("size", &PXMMovieDetailModel::setSize)
          .text("definition", &PXMMovieDetailModel::setDefinition)
          .text("download_url", &PXMMovieDetailModel::setDownload_url)
          .text("summary", &PXMMovieDetailModel::setSummary)
          .text("rating_user_count", &PXMMovieDetailModel::setRating_user_count)
          .object<RQTopicDetailInfoModel>("topic", &PXMMovieDetailModel::setTopic);
  return mapper;
}

std::shared_ptr<PXMMovieDetailModel> PXMMovieDetailModel::fromJson(const nlohmann::json& object) {
  return jsonMapper().make(object);
}

// Only this count and comment_count are shortened on reading; rating_user_count comes back as the
// server's text.
std::string PXMMovieDetailModel::play_count() const {
  return NSString_PlayCount::stringWithPlayCount(play_count_);
}

// Returns text even when the server sent no count, so callers can't tell a missing count from the
// "0" it yields.
std::string PXMMovieDetailModel::comment_count() const {
  return NSString_PlayCount::stringWithPlayCount(comment_count_);
}
