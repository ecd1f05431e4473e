#pragma once

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "catalogue/PXMSortTypesModel.h"
#include "kit/core/JsonMapperFwd.h"

// One tag of a video category (the VR category's tags are the titles of the VR page). Built by
// hand from "video/cate-tag-list"; every tag owns its own copies of its category's sort orders.
class PXMMovieTagsModel {
 public:
  // The id of the synthetic first tag and its title.
  static constexpr const char* kRecommendID = "0";
  static constexpr const char* kRecommendName = "推荐";

  // The plain fields ("id" → ID, "name", "color", "img").
  static const kit::JsonMapper<PXMMovieTagsModel>& jsonMapper();

  // One record per object of a "tags" list, in order, behind a synthetic "推荐" tag with id "0"
  // (also for an empty or missing list). The "推荐" tag is the current one (secondTitleState
  // false), the others are not. Sort orders are left empty: the category parse hands them out.
  static std::vector<std::shared_ptr<PXMMovieTagsModel>> analysisTagsArray(
      const nlohmann::json& list);

  const std::optional<std::string>& ID() const { return ID_; }
  void setID(std::optional<std::string> value) { ID_ = std::move(value); }
  // title on the VR page's strip and on the tag's list page header
  const std::optional<std::string>& name() const { return name_; }
  void setName(std::optional<std::string> value) { name_ = std::move(value); }
  // kept as sent; no screen shows it
  const std::optional<std::string>& color() const { return color_; }
  void setColor(std::optional<std::string> value) { color_ = std::move(value); }
  // icon address of the list page header
  const std::optional<std::string>& img() const { return img_; }
  void setImg(std::optional<std::string> value) { img_ = std::move(value); }
  const PXMSortTypesList& sort_types() const { return sort_types_; }
  void setSort_types(PXMSortTypesList value) { sort_types_ = std::move(value); }
  // false = the current tag
  bool secondTitleState() const { return secondTitleState_; }
  void setSecondTitleState(bool value) { secondTitleState_ = value; }

 private:
  std::optional<std::string> ID_;
  std::optional<std::string> name_;
  std::optional<std::string> color_;
  std::optional<std::string> img_;
  PXMSortTypesList sort_types_;
  bool secondTitleState_ = true;
};
