/*
 * Turns a list of tag objects into records: a fixed first tag made in code, then the mapped ones
 * in their order. PXMMovieSortModel::analysisSortArray calls this and afterwards gives each tag
 * its sort orders, so those are still empty on return.
 */
#include "catalogue/PXMMovieTagsModel.h"

#include "kit/core/JsonMapper.h"

const kit::JsonMapper<PXMMovieTagsModel>& PXMMovieTagsModel::jsonMapper() {
  static const auto mapper = kit::JsonMapper<PXMMovieTagsModel>()
                                 .text("id", &PXMMovieTagsModel::setID)
                                 .text("name", &PXMMovieTagsModel::setName)
                                 .text("color", &PXMMovieTagsModel::setColor)
                                 .text("img", &PXMMovieTagsModel::setImg);
  return mapper;
}

std::vector<std::shared_ptr<PXMMovieTagsModel>> PXMMovieTagsModel::analysisTagsArray(
    const nlohmann::json& list) {
  std::vector<std::shared_ptr<PXMMovieTagsModel>> tags;
  auto recommend = std::make_shared<PXMMovieTagsModel>();
  recommend->setID(std::string(kRecommendID));
  recommend->setName(std::string(kRecommendName));
  recommend->setSecondTitleState(false);
  tags.push_back(std::move(recommend));
  for (auto& tag : jsonMapper().makeList(list)) {
    tag->setSecondTitleState(true);
    tags.push_back(std::move(tag));
  }
  return tags;
}
