/*
 * Parses the category list into records ready for display. The mapper fills the plain fields, then
 * analysisSortArray adds the sort orders and tags by hand; the two VR variants run that same full
 * parse and filter its result by isVRCategory.
 */
#include "catalogue/PXMMovieSortModel.h"

#include <algorithm>

#include "kit/core/JsonMapper.h"

const kit::JsonMapper<PXMMovieSortModel>& PXMMovieSortModel::jsonMapper() {
  static const auto mapper = kit::JsonMapper<PXMMovieSortModel>()
                                 .text("cate_id", &PXMMovieSortModel::setCate_id)
                                 .text("cate_name", &PXMMovieSortModel::setCate_name)
                                 .text("cate_img", &PXMMovieSortModel::setCate_img);
  return mapper;
}

std::vector<std::shared_ptr<PXMMovieSortModel>> PXMMovieSortModel::analysisSortArray(
    const nlohmann::json& list) {
  std::vector<std::shared_ptr<PXMMovieSortModel>> categories;
  auto recommend = std::make_shared<PXMMovieSortModel>();
  recommend->setCate_name(std::string(kRecommendName));
  recommend->setHeaderTitleState(false);
  categories.push_back(std::move(recommend));
  if (!list.is_array()) return categories;

  // Stands in for a missing key. It is static because valueAt returns a reference, which must
  // outlive the lambda call.
  static const nlohmann::json kNone;
  auto valueAt = [](const nlohmann::json& object, const char* key) -> const nlohmann::json& {
    auto it = object.find(key);
    return it == object.end() ? kNone : *it;
  };
  for (const auto& object : list) {
    auto category = jsonMapper().make(object);
    // An element the mapper makes no record from is skipped, so positions in the result may not
    // match those in the reply.
    if (!category) continue;
    category->setHeaderTitleState(true);
    category->setSort_types(
        PXMSortTypesModel::analysisSortTypesArray(valueAt(object, "sort_types")));
    auto tags = PXMMovieTagsModel::analysisTagsArray(valueAt(object, "tags"));
    // Each tag chooses its order on its own: it gets fresh copies, never the category's records.
    for (auto& tag : tags) {
      // The category's sort orders must already be set here, as they are the source of the copies.
      // With 3 orders and 5 tags, 15 new records are made.
      PXMSortTypesList copies;
      copies.reserve(category->sort_types().size());
      for (const auto& type : category->sort_types()) copies.push_back(type->copy());
      tag->setSort_types(std::move(copies));
    }
    category->setTags(std::move(tags));
    categories.push_back(std::move(category));
  }
  return categories;
}

std::vector<std::shared_ptr<PXMMovieSortModel>> PXMMovieSortModel::analysisSortArrayWithOutVR(
    const nlohmann::json& list) {
  auto categories = analysisSortArray(list);
  std::erase_if(categories, [](const auto& category) { return category->isVRCategory(); });
  return categories;
}

std::vector<std::shared_ptr<PXMMovieTagsModel>> PXMMovieSortModel::analysisSortArrayOnlyVR(
    const nlohmann::json& list) {
  std::vector<std::shared_ptr<PXMMovieTagsModel>> tags;
  for (const auto& category : analysisSortArray(list))
    if (category->isVRCategory()) tags = category->tags();
  return tags;
}

bool PXMMovieSortModel::isVRCategory() const {
  // The synthetic first category has no id and so is never taken for the VR one; an id that does
  // not read as a number counts as 0.
  if (!cate_id_) return false;
  return kit::mappedInteger(nlohmann::json(*cate_id_)).value_or(0) == kVRCateID;
}
