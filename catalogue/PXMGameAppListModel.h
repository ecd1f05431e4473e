#pragma once

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "kit/core/JsonMapperFwd.h"
#include "records/PXMGameAppModel.h"

// One game section of the games tab ("game-index-topics"): a titled list of games.
class PXMGameAppListModel {
 public:
  static const kit::JsonMapper<PXMGameAppListModel>& jsonMapper();
  // Null when `object` is not a JSON object.
  static std::shared_ptr<PXMGameAppListModel> fromJson(const nlohmann::json& object);

  // id of the section; the more-games page sends it as "id"
  const std::optional<std::string>& id() const { return id_; }
  void setId(std::optional<std::string> value) { id_ = std::move(value); }
  const std::optional<std::string>& title() const { return title_; }
  void setTitle(std::optional<std::string> value) { title_ = std::move(value); }
  // section icon address
  const std::optional<std::string>& img() const { return img_; }
  void setImg(std::optional<std::string> value) { img_ = std::move(value); }
  // the games of the section
  const std::vector<std::shared_ptr<PXMGameAppModel>>& list() const { return list_; }
  void setList(std::vector<std::shared_ptr<PXMGameAppModel>> value) { list_ = std::move(value); }

 private:
  std::optional<std::string> id_;
  std::optional<std::string> title_;
  std::optional<std::string> img_;
  std::vector<std::shared_ptr<PXMGameAppModel>> list_;
};
