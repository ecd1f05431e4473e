/*
 * Turns one JSON object into a group by a table that ties each key to a setter.
 */
#include "catalogue/RQFindMovieModel.h"

#include "kit/core/JsonMapper.h"
#include "records/PXMMovieModel.h"

const kit::JsonMapper<RQFindMovieModel>& RQFindMovieModel::jsonMapper() {
  // Built on the first call and shared by later ones, so the returned reference stays valid.
  static const auto mapper = kit::JsonMapper<RQFindMovieModel>()
                                 .text("date", &RQFindMovieModel::setDate)
                                 .integer("time", &RQFindMovieModel::setTime)
                                 .list<PXMMovieModel>("videos", &RQFindMovieModel::setVideos);
  return mapper;
}

std::shared_ptr<RQFindMovieModel> RQFindMovieModel::fromJson(const nlohmann::json& object) {
  return jsonMapper().make(object);
}
