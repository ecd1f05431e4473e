#pragma once

#include <optional>
#include <string>
#include <utility>

// The fields of one play report as an upload record. Declared for the history's upload; the
// reports themselves are sent by RQMovieHistoryTool as plain parameters, so nothing makes or
// reads this record yet.
class PXMMovieLookHistoryModel {
 public:
  const std::optional<std::string>& user_id() const { return user_id_; }
  void setUser_id(std::optional<std::string> value) { user_id_ = std::move(value); }
  const std::optional<std::string>& cate_id() const { return cate_id_; }
  void setCate_id(std::optional<std::string> value) { cate_id_ = std::move(value); }
  const std::optional<std::string>& video_id() const { return video_id_; }
  void setVideo_id(std::optional<std::string> value) { video_id_ = std::move(value); }
  const std::optional<std::string>& play_time() const { return play_time_; }
  void setPlay_time(std::optional<std::string> value) { play_time_ = std::move(value); }
  const std::optional<std::string>& play_duration() const { return play_duration_; }
  void setPlay_duration(std::optional<std::string> value) { play_duration_ = std::move(value); }
  const std::optional<std::string>& system() const { return system_; }
  void setSystem(std::optional<std::string> value) { system_ = std::move(value); }
  const std::optional<std::string>& token() const { return token_; }
  void setToken(std::optional<std::string> value) { token_ = std::move(value); }

 private:
  std::optional<std::string> user_id_;
  std::optional<std::string> cate_id_;
  std::optional<std::string> video_id_;
  std::optional<std::string> play_time_;
  std::optional<std::string> play_duration_;
  std::optional<std::string> system_;
  std::optional<std::string> token_;
};
