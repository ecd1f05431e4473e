#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "kit/core/JsonMapperFwd.h"

// One user post of "share/list". Every JSON key is the field's name except that `img_url`
// comes from "img".
class PXMShareListModel {
 public:
  static const kit::JsonMapper<PXMShareListModel>& jsonMapper();
  // Null when `object` is not a JSON object.
  static std::shared_ptr<PXMShareListModel> fromJson(const nlohmann::json& object);

  // sent as "id" to delete or ban
  const std::optional<std::string>& post_id() const { return post_id_; }
  void setPost_id(std::optional<std::string> value) { post_id_ = std::move(value); }
  const std::optional<std::string>& cate_id() const { return cate_id_; }
  void setCate_id(std::optional<std::string> value) { cate_id_ = std::move(value); }
  const std::optional<std::string>& title() const { return title_; }
  void setTitle(std::optional<std::string> value) { title_ = std::move(value); }
  const std::optional<std::string>& post_url() const { return post_url_; }
  void setPost_url(std::optional<std::string> value) { post_url_ = std::move(value); }
  // read through NSString_PlayCount::stringWithPlayCount ("0" for nullopt, "1.2万" for 12345);
  // the setter keeps the server's text
  std::string comment_count() const;
  void setComment_count(std::optional<std::string> value) { comment_count_ = std::move(value); }
  // Unix seconds as text
  const std::optional<std::string>& update_time() const { return update_time_; }
  void setUpdate_time(std::optional<std::string> value) { update_time_ = std::move(value); }
  // 2 marks a featured post
  const std::optional<std::string>& rank() const { return rank_; }
  void setRank(std::optional<std::string> value) { rank_ = std::move(value); }
  // the poster; sent as "share_user_id" in a ban
  const std::optional<std::string>& user_id() const { return user_id_; }
  void setUser_id(std::optional<std::string> value) { user_id_ = std::move(value); }
  const std::optional<std::string>& user_name() const { return user_name_; }
  void setUser_name(std::optional<std::string> value) { user_name_ = std::move(value); }
  const std::optional<std::string>& avatar() const { return avatar_; }
  void setAvatar(std::optional<std::string> value) { avatar_ = std::move(value); }
  // hex colour of the title
  const std::optional<std::string>& title_color() const { return title_color_; }
  void setTitle_color(std::optional<std::string> value) { title_color_ = std::move(value); }
  // JSON "img"
  const std::optional<std::string>& img_url() const { return img_url_; }
  void setImg_url(std::optional<std::string> value) { img_url_ = std::move(value); }
  // 6 marks a closed post
  const std::optional<std::string>& status() const { return status_; }
  void setStatus(std::optional<std::string> value) { status_ = std::move(value); }
  // the page most recently loaded into the list; the editor sends it with an update
  const std::optional<int64_t>& page() const { return page_; }
  void setPage(std::optional<int64_t> value) { page_ = std::move(value); }

 private:
  std::optional<std::string> post_id_;
  std::optional<std::string> cate_id_;
  std::optional<std::string> title_;
  std::optional<std::string> post_url_;
  std::optional<std::string> comment_count_;
  std::optional<std::string> update_time_;
  std::optional<std::string> rank_;
  std::optional<std::string> user_id_;
  std::optional<std::string> user_name_;
  std::optional<std::string> avatar_;
  std::optional<std::string> title_color_;
  std::optional<std::string> img_url_;
  std::optional<std::string> status_;
  std::optional<int64_t> page_;
};
