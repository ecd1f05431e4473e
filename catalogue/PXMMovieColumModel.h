#pragma once

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "kit/core/JsonMapperFwd.h"

class PXMMovieModel;

// One column of the watch-video page's home ("video/index-cate-list"): a category's name, which
// also chooses the column's icon and description, and its videos.
class PXMMovieColumModel {
 public:
  // "cate_id", "cate_name" and "list" (videos).
  static const kit::JsonMapper<PXMMovieColumModel>& jsonMapper();
  static std::shared_ptr<PXMMovieColumModel> fromJson(const nlohmann::json& object);

  // A new record with the same three values (the videos shared).
  std::shared_ptr<PXMMovieColumModel> copy() const {
    return std::make_shared<PXMMovieColumModel>(*this);
  }

  const std::optional<std::string>& cate_id() const { return cate_id_; }
  void setCate_id(std::optional<std::string> value) { cate_id_ = std::move(value); }
  const std::optional<std::string>& cate_name() const { return cate_name_; }
  void setCate_name(std::optional<std::string> value) { cate_name_ = std::move(value); }
  const std::vector<std::shared_ptr<PXMMovieModel>>& list() const { return list_; }
  void setList(std::vector<std::shared_ptr<PXMMovieModel>> value) { list_ = std::move(value); }

 private:
  std::optional<std::string> cate_id_;
  std::optional<std::string> cate_name_;
  std::vector<std::shared_ptr<PXMMovieModel>> list_;
};
