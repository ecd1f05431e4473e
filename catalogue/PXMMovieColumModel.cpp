/*
 * Maps a category object's three keys onto the record's setters, the videos as nested records,
 * through one mapper that is built on first use and shared by later calls.
 */
#include "catalogue/PXMMovieColumModel.h"

#include "kit/core/JsonMapper.h"
#include "records/PXMMovieModel.h"

const kit::JsonMapper<PXMMovieColumModel>& PXMMovieColumModel::jsonMapper() {
  static const auto mapper = kit::JsonMapper<PXMMovieColumModel>()
                                 .text("cate_id", &PXMMovieColumModel::setCate_id)
                                 .text("cate_name", &PXMMovieColumModel::setCate_name)
                                 .list<PXMMovieModel>("list", &PXMMovieColumModel::setList);
  return mapper;
}

std::shared_ptr<PXMMovieColumModel> PXMMovieColumModel::fromJson(const nlohmann::json& object) {
  return jsonMapper().make(object);
}
