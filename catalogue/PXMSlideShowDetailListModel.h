#pragma once

#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "kit/core/JsonMapperFwd.h"

// A game named by a special's item list (its category and id). Declared for the special
// landing pages; no reply fills it yet.
class PXMSlideShowDetailListModel {
 public:
  static const kit::JsonMapper<PXMSlideShowDetailListModel>& jsonMapper();
  // Null when `object` is not a JSON object.
  static std::shared_ptr<PXMSlideShowDetailListModel> fromJson(const nlohmann::json& object);

  const std::optional<std::string>& app_id() const { return app_id_; }
  void setApp_id(std::optional<std::string> value) { app_id_ = std::move(value); }
  const std::optional<std::string>& cate_id() const { return cate_id_; }
  void setCate_id(std::optional<std::string> value) { cate_id_ = std::move(value); }

 private:
  std::optional<std::string> app_id_;
  std::optional<std::string> cate_id_;
};
