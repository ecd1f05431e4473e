#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "kit/core/JsonMapperFwd.h"

// One video of a list (home sections, brand groups, discovery groups, category grids, special
// landing pages, related videos). Counts are kept as the server sent them: this record does
// not format them.
class PXMMovieModel {
 public:
  static const kit::JsonMapper<PXMMovieModel>& jsonMapper();
  // Null when `object` is not a JSON object.
  static std::shared_ptr<PXMMovieModel> fromJson(const nlohmann::json& object);

  // topic the video was listed under (sent as "topic_id" by the topic video page)
  const std::optional<std::string>& topic_id() const { return topic_id_; }
  void setTopic_id(std::optional<std::string> value) { topic_id_ = std::move(value); }
  // brand the video was listed under
  const std::optional<std::string>& brand_id() const { return brand_id_; }
  void setBrand_id(std::optional<std::string> value) { brand_id_ = std::move(value); }
  const std::optional<std::string>& video_id() const { return video_id_; }
  void setVideo_id(std::optional<std::string> value) { video_id_ = std::move(value); }
  // category id; names the video together with video_id
  const std::optional<std::string>& cate_id() const { return cate_id_; }
  void setCate_id(std::optional<std::string> value) { cate_id_ = std::move(value); }
  // title
  const std::optional<std::string>& name() const { return name_; }
  void setName(std::optional<std::string> value) { name_ = std::move(value); }
  // one-line introduction
  const std::optional<std::string>& summary() const { return summary_; }
  void setSummary(std::optional<std::string> value) { summary_ = std::move(value); }
  // poster address
  const std::optional<std::string>& img() const { return img_; }
  void setImg(std::optional<std::string> value) { img_ = std::move(value); }
  // score as decimal text, shown "%.1f"
  const std::optional<std::string>& rating() const { return rating_; }
  void setRating(std::optional<std::string> value) { rating_ = std::move(value); }
  // stream address
  const std::optional<std::string>& video_url() const { return video_url_; }
  void setVideo_url(std::optional<std::string> value) { video_url_ = std::move(value); }
  // format code: 1 split screen, 2-5 3D, 6-8 360 degrees, 9-11 180 degrees, others flat
  int32_t video_type() const { return video_type_; }
  void setVideo_type(int32_t value) { video_type_ = value; }
  // 1 HD, 2 1080P, 3 2K; other values have no badge
  int64_t definition() const { return definition_; }
  void setDefinition(int64_t value) { definition_ = value; }
  // number of plays, unformatted
  const std::optional<std::string>& play_count() const { return play_count_; }
  void setPlay_count(std::optional<std::string> value) { play_count_ = std::move(value); }
  // description line of the discovery tile
  const std::optional<std::string>& content() const { return content_; }
  void setContent(std::optional<std::string> value) { content_ = std::move(value); }
  const std::optional<std::string>& download_url() const { return download_url_; }
  void setDownload_url(std::optional<std::string> value) { download_url_ = std::move(value); }
  const std::optional<std::string>& size() const { return size_; }
  void setSize(std::optional<std::string> value) { size_ = std::move(value); }
  // tag of the discovery tile; empty hides it
  const std::optional<std::string>& tag_name() const { return tag_name_; }
  void setTag_name(std::optional<std::string> value) { tag_name_ = std::move(value); }
  // hex colour of that tag
  const std::optional<std::string>& tag_color() const { return tag_color_; }
  void setTag_color(std::optional<std::string> value) { tag_color_ = std::move(value); }

 private:
  std::optional<std::string> topic_id_;
  std::optional<std::string> brand_id_;
  std::optional<std::string> video_id_;
  std::optional<std::string> cate_id_;
  std::optional<std::string> name_;
  std::optional<std::string> summary_;
  std::optional<std::string> img_;
  std::optional<std::string> rating_;
  std::optional<std::string> video_url_;
  int32_t video_type_ = 0;
  int64_t definition_ = 0;
  std::optional<std::string> play_count_;
  std::optional<std::string> content_;
  std::optional<std::string> download_url_;
  std::optional<std::string> size_;
  std::optional<std::string> tag_name_;
  std::optional<std::string> tag_color_;
};
