#pragma once

#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "kit/core/JsonMapperFwd.h"

// One coloured tag of a game (also the tag of a favourites entry).
class PXMGameTagsAppModel {
 public:
  static const kit::JsonMapper<PXMGameTagsAppModel>& jsonMapper();
  // Null when `object` is not a JSON object.
  static std::shared_ptr<PXMGameTagsAppModel> fromJson(const nlohmann::json& object);

  // tag id (not shown)
  const std::optional<std::string>& id() const { return id_; }
  void setId(std::optional<std::string> value) { id_ = std::move(value); }
  // tag text
  const std::optional<std::string>& name() const { return name_; }
  void setName(std::optional<std::string> value) { name_ = std::move(value); }
  // six hex digits RRGGBB for the text and the border
  const std::optional<std::string>& color() const { return color_; }
  void setColor(std::optional<std::string> value) { color_ = std::move(value); }

 private:
  std::optional<std::string> id_;
  std::optional<std::string> name_;
  std::optional<std::string> color_;
};
