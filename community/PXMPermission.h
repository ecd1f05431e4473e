#pragma once

#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "kit/core/JsonMapperFwd.h"

// A posting ban ("share/check-permission"): any record at all means the user may not post.
class PXMPermission {
 public:
  static const kit::JsonMapper<PXMPermission>& jsonMapper();
  // Null when `object` is not a JSON object.
  static std::shared_ptr<PXMPermission> fromJson(const nlohmann::json& object);

  // Unix seconds when the ban began
  const std::optional<std::string>& start_time() const { return start_time_; }
  void setStart_time(std::optional<std::string> value) { start_time_ = std::move(value); }
  // length of the ban in days
  const std::optional<std::string>& deny_days() const { return deny_days_; }
  void setDeny_days(std::optional<std::string> value) { deny_days_ = std::move(value); }

 private:
  std::optional<std::string> start_time_;
  std::optional<std::string> deny_days_;
};
