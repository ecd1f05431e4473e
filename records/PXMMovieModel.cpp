/*
 * Turns one JSON object into a movie record: fromJson passes it to a shared table that pairs each
 * JSON key with the setter of the same name. Text keys land in optional strings, while video_type
 * and definition are read as integers and start at 0 in a new record.
 */
#include "records/PXMMovieModel.h"

#include "kit/core/JsonMapper.h"

const kit::JsonMapper<PXMMovieModel>& PXMMovieModel::jsonMapper() {
  // Built on the first call and shared by later ones, so the returned reference stays valid after
  // the function ends. A new field needs a line here as well as its setter, or parsing will not
  // fill it.
  static const auto mapper = kit::JsonMapper<PXMMovieModel>()
                                 .text("topic_id", &PXMMovieModel::setTopic_id)
                                 .text("brand_id", &PXMMovieModel::setBrand_id)
                                 .text("video_id", &PXMMovieModel::setVideo_id)
                                 .text("cate_id", &PXMMovieModel::setCate_id)
                                 .text("name", &PXMMovieModel::setName)
                                 .text("summary", &PXMMovieModel::setSummary)
                                 .text("img", &PXMMovieModel::setImg)
                                 .text("rating", &PXMMovieModel::setRating)
                                 .text("video_url", &PXMMovieModel::setVideo_url)
                                 .integer("video_type", &PXMMovieModel::setVideo_type)
                                 .integer("definition", &PXMMovieModel::setDefinition)
                                 .text("play_count", &PXMMovieModel::setPlay_count)
                                 .text("content", &PXMMovieModel::setContent)
                                 .text("download_url", &PXMMovieModel::setDownload_url)
                                 .text("size", &PXMMovieModel::setSize)
                                 .text("tag_name", &PXMMovieModel::setTag_name)
                                 .text("tag_color", &PXMMovieModel::setTag_color);
  return mapper;
}

std::shared_ptr<PXMMovieModel> PXMMovieModel::fromJson(const nlohmann::json& object) {
  return jsonMapper().make(object);
}
