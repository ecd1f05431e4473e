#pragma once

#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "kit/core/JsonMapperFwd.h"

// One video that plays after the current one in the same player screen: an entry of the
// server's play-URL list for the videos that followed the tapped one in a list page.
class RQContinuePlayModel {
 public:
  static const kit::JsonMapper<RQContinuePlayModel>& jsonMapper();
  // Null when `object` is not a JSON object; missing keys leave their property absent.
  static std::shared_ptr<RQContinuePlayModel> fromJson(const nlohmann::json& object);

  // server id of the video
  const std::optional<std::string>& video_id() const { return video_id_; }
  void setVideo_id(std::optional<std::string> value) { video_id_ = std::move(value); }
  // name the player shows; sent as "name"
  const std::optional<std::string>& video_name() const { return video_name_; }
  void setVideo_name(std::optional<std::string> value) { video_name_ = std::move(value); }
  // address handed to the engine
  const std::optional<std::string>& video_url() const { return video_url_; }
  void setVideo_url(std::optional<std::string> value) { video_url_ = std::move(value); }

 private:
  std::optional<std::string> video_id_;
  std::optional<std::string> video_name_;
  std::optional<std::string> video_url_;
};
