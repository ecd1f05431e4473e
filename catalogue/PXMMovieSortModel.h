#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "catalogue/PXMMovieTagsModel.h"
#include "catalogue/PXMSortTypesModel.h"
#include "kit/core/JsonMapperFwd.h"

// One video category of "video/cate-tag-list" with its sort orders and tags, built by hand
// (not by the record mapper alone): the parse hands every tag its own copies of the sort
// orders and puts a synthetic "推荐" entry in front.
class PXMMovieSortModel {
 public:
  // cate_id of the VR category, whose tags are the VR tags.
  static constexpr int64_t kVRCateID = 8;
  static constexpr const char* kRecommendName = "推荐";

  // The plain fields ("cate_id", "cate_name", "cate_img").
  static const kit::JsonMapper<PXMMovieSortModel>& jsonMapper();

  // Every category of the reply's content list, in order, behind a synthetic "推荐" category
  // (no id, no sort orders, no tags, headerTitleState false); parsed categories start with
  // headerTitleState true. Anything but an array gives only the "推荐" entry.
  static std::vector<std::shared_ptr<PXMMovieSortModel>> analysisSortArray(
      const nlohmann::json& list);
  // As analysisSortArray without the VR category (every category whose cate_id reads as 8).
  static std::vector<std::shared_ptr<PXMMovieSortModel>> analysisSortArrayWithOutVR(
      const nlohmann::json& list);
  // The tags of the VR category (of the last one when several read as 8), "推荐" first; empty
  // when the reply has no VR category.
  static std::vector<std::shared_ptr<PXMMovieTagsModel>> analysisSortArrayOnlyVR(
      const nlohmann::json& list);

  // Whether this is the VR category: cate_id read as an integer is 8 ("8", "08", 8).
  bool isVRCategory() const;

  const std::optional<std::string>& cate_id() const { return cate_id_; }
  void setCate_id(std::optional<std::string> value) { cate_id_ = std::move(value); }
  // title on the 3D page's strip and on the category's list page header
  const std::optional<std::string>& cate_name() const { return cate_name_; }
  void setCate_name(std::optional<std::string> value) { cate_name_ = std::move(value); }
  // icon address of the list page header
  const std::optional<std::string>& cate_img() const { return cate_img_; }
  void setCate_img(std::optional<std::string> value) { cate_img_ = std::move(value); }
  // false = highlighted
  bool headerTitleState() const { return headerTitleState_; }
  void setHeaderTitleState(bool value) { headerTitleState_ = value; }
  const PXMSortTypesList& sort_types() const { return sort_types_; }
  void setSort_types(PXMSortTypesList value) { sort_types_ = std::move(value); }
  const std::vector<std::shared_ptr<PXMMovieTagsModel>>& tags() const { return tags_; }
  void setTags(std::vector<std::shared_ptr<PXMMovieTagsModel>> value) { tags_ = std::move(value); }

 private:
  std::optional<std::string> cate_id_;
  std::optional<std::string> cate_name_;
  std::optional<std::string> cate_img_;
  bool headerTitleState_ = true;
  PXMSortTypesList sort_types_;
  std::vector<std::shared_ptr<PXMMovieTagsModel>> tags_;
};
