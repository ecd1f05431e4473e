#pragma once

#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "kit/core/JsonMapperFwd.h"

// An article: a web page with a cover, a headline, a summary, a coloured tag and a comment
// count (the hot-article list, special landing lists of articles, article pushes). Every JSON
// key is the field's own name.
class PXMChoseDeviceModel {
 public:
  static const kit::JsonMapper<PXMChoseDeviceModel>& jsonMapper();
  // Null when `object` is not a JSON object.
  static std::shared_ptr<PXMChoseDeviceModel> fromJson(const nlohmann::json& object);

  // id of the article; item id of its comments
  const std::optional<std::string>& post_id() const { return post_id_; }
  void setPost_id(std::optional<std::string> value) { post_id_ = std::move(value); }
  // category id
  const std::optional<std::string>& cate_id() const { return cate_id_; }
  void setCate_id(std::optional<std::string> value) { cate_id_ = std::move(value); }
  // headline
  const std::optional<std::string>& title() const { return title_; }
  void setTitle(std::optional<std::string> value) { title_ = std::move(value); }
  // address of the article's web page
  const std::optional<std::string>& post_url() const { return post_url_; }
  void setPost_url(std::optional<std::string> value) { post_url_ = std::move(value); }
  // address of the cover image
  const std::optional<std::string>& img_url() const { return img_url_; }
  void setImg_url(std::optional<std::string> value) { img_url_ = std::move(value); }
  // read through NSString_PlayCount::stringWithPlayCount ("0" for nullopt, "1.2万" for 12345);
  // the setter keeps the server's text
  std::string comment_count() const;
  void setComment_count(std::optional<std::string> value) { comment_count_ = std::move(value); }
  const std::optional<std::string>& tag_id() const { return tag_id_; }
  void setTag_id(std::optional<std::string> value) { tag_id_ = std::move(value); }
  // the tag's label
  const std::optional<std::string>& tag_name() const { return tag_name_; }
  void setTag_name(std::optional<std::string> value) { tag_name_ = std::move(value); }
  // the tag's colour as six hexadecimal digits RRGGBB
  const std::optional<std::string>& tag_color() const { return tag_color_; }
  void setTag_color(std::optional<std::string> value) { tag_color_ = std::move(value); }
  // last update, seconds since 1970 as text
  const std::optional<std::string>& update_time() const { return update_time_; }
  void setUpdate_time(std::optional<std::string> value) { update_time_ = std::move(value); }
  const std::optional<std::string>& like_count() const { return like_count_; }
  void setLike_count(std::optional<std::string> value) { like_count_ = std::move(value); }
  // short summary
  const std::optional<std::string>& summary() const { return summary_; }
  void setSummary(std::optional<std::string> value) { summary_ = std::move(value); }

 private:
  std::optional<std::string> post_id_;
  std::optional<std::string> cate_id_;
  std::optional<std::string> title_;
  std::optional<std::string> post_url_;
  std::optional<std::string> img_url_;
  std::optional<std::string> comment_count_;
  std::optional<std::string> tag_id_;
  std::optional<std::string> tag_name_;
  std::optional<std::string> tag_color_;
  std::optional<std::string> update_time_;
  std::optional<std::string> like_count_;
  std::optional<std::string> summary_;
};
