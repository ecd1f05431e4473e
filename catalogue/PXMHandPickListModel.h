#pragma once

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "kit/core/JsonMapperFwd.h"
#include "records/PXMMovieModel.h"

// A titled list of hand-picked videos. Declared for the special landing pages; no reply fills
// it yet.
class PXMHandPickListModel {
 public:
  static const kit::JsonMapper<PXMHandPickListModel>& jsonMapper();
  // Null when `object` is not a JSON object.
  static std::shared_ptr<PXMHandPickListModel> fromJson(const nlohmann::json& object);

  const std::optional<std::string>& id() const { return id_; }
  void setId(std::optional<std::string> value) { id_ = std::move(value); }
  const std::optional<std::string>& title() const { return title_; }
  void setTitle(std::optional<std::string> value) { title_ = std::move(value); }
  // the videos, mapped from "list"
  const std::vector<std::shared_ptr<PXMMovieModel>>& list() const { return list_; }
  void setList(std::vector<std::shared_ptr<PXMMovieModel>> value) { list_ = std::move(value); }

 private:
  std::optional<std::string> id_;
  std::optional<std::string> title_;
  std::vector<std::shared_ptr<PXMMovieModel>> list_;
};
