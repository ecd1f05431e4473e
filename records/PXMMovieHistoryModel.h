#pragma once

#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "kit/core/JsonMapperFwd.h"

// One entry of the user's watch history as the server keeps it ("video/history-list"): the
// history page shows it as a tile and hands it to the video detail page, which plays from where
// the user stopped. Every field is a text as the server sends it (numbers become their decimal
// text); `isSelected` belongs to the history page's edit mode and starts false.
class PXMMovieHistoryModel {
 public:
  static const kit::JsonMapper<PXMMovieHistoryModel>& jsonMapper();
  // Null when `object` is not a JSON object.
  static std::shared_ptr<PXMMovieHistoryModel> fromJson(const nlohmann::json& object);

  const std::optional<std::string>& history_id() const { return history_id_; }
  void setHistory_id(std::optional<std::string> value) { history_id_ = std::move(value); }
  const std::optional<std::string>& name() const { return name_; }
  void setName(std::optional<std::string> value) { name_ = std::move(value); }
  const std::optional<std::string>& cate_id() const { return cate_id_; }
  void setCate_id(std::optional<std::string> value) { cate_id_ = std::move(value); }
  const std::optional<std::string>& video_id() const { return video_id_; }
  void setVideo_id(std::optional<std::string> value) { video_id_ = std::move(value); }
  // poster URL
  const std::optional<std::string>& img() const { return img_; }
  void setImg(std::optional<std::string> value) { img_ = std::move(value); }
  // when the play was reported, server time in seconds since 1970
  const std::optional<std::string>& play_time() const { return play_time_; }
  void setPlay_time(std::optional<std::string> value) { play_time_ = std::move(value); }
  // the position reached, in seconds
  const std::optional<std::string>& play_duration() const { return play_duration_; }
  void setPlay_duration(std::optional<std::string> value) { play_duration_ = std::move(value); }
  const std::optional<std::string>& user_id() const { return user_id_; }
  void setUser_id(std::optional<std::string> value) { user_id_ = std::move(value); }
  const std::optional<std::string>& system() const { return system_; }
  void setSystem(std::optional<std::string> value) { system_ = std::move(value); }
  const std::optional<std::string>& token() const { return token_; }
  void setToken(std::optional<std::string> value) { token_ = std::move(value); }
  bool isSelected() const { return isSelected_; }
  void setIsSelected(bool value) { isSelected_ = value; }

 private:
  std::optional<std::string> history_id_;
  std::optional<std::string> name_;
  std::optional<std::string> cate_id_;
  std::optional<std::string> video_id_;
  std::optional<std::string> img_;
  std::optional<std::string> play_time_;
  std::optional<std::string> play_duration_;
  std::optional<std::string> user_id_;
  std::optional<std::string> system_;
  std::optional<std::string> token_;
  bool isSelected_ = false;
};
