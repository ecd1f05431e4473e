#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "kit/core/JsonMapperFwd.h"
#include "records/PXMMovieModel.h"
#include "records/RQTopicDetailInfoModel.h"

// The full description of one video (the content of "video/detail" and of
// "topic/topic_video_detail"). Unlike PXMMovieModel, `definition` is text here and the play
// and comment counts read formatted.
class PXMMovieDetailModel {
 public:
  static const kit::JsonMapper<PXMMovieDetailModel>& jsonMapper();
  // Null when `object` is not a JSON object.
  static std::shared_ptr<PXMMovieDetailModel> fromJson(const nlohmann::json& object);

  // id of the video; item id of its comments
  const std::optional<std::string>& video_id() const { return video_id_; }
  void setVideo_id(std::optional<std::string> value) { video_id_ = std::move(value); }
  const std::optional<std::string>& cate_id() const { return cate_id_; }
  void setCate_id(std::optional<std::string> value) { cate_id_ = std::move(value); }
  // title; name of the download task and of the player's video
  const std::optional<std::string>& name() const { return name_; }
  void setName(std::optional<std::string> value) { name_ = std::move(value); }
  // format code, as in PXMMovieModel
  int32_t video_type() const { return video_type_; }
  void setVideo_type(int32_t value) { video_type_ = value; }
  // length in minutes
  const std::optional<std::string>& duration() const { return duration_; }
  void setDuration(std::optional<std::string> value) { duration_ = std::move(value); }
  // poster address
  const std::optional<std::string>& img() const { return img_; }
  void setImg(std::optional<std::string> value) { img_ = std::move(value); }
  // stream address
  const std::optional<std::string>& video_url() const { return video_url_; }
  void setVideo_url(std::optional<std::string> value) { video_url_ = std::move(value); }
  // read through NSString_PlayCount::stringWithPlayCount ("0" for nullopt, "1.2万" for 12345);
  // the setter keeps the server's text
  std::string play_count() const;
  void setPlay_count(std::optional<std::string> value) { play_count_ = std::move(value); }
  // score as decimal text
  const std::optional<std::string>& rating() const { return rating_; }
  void setRating(std::optional<std::string> value) { rating_ = std::move(value); }
  const std::optional<std::string>& starring() const { return starring_; }
  void setStarring(std::optional<std::string> value) { starring_ = std::move(value); }
  const std::optional<std::string>& release_age() const { return release_age_; }
  void setRelease_age(std::optional<std::string> value) { release_age_ = std::move(value); }
  const std::optional<std::string>& location() const { return location_; }
  void setLocation(std::optional<std::string> value) { location_ = std::move(value); }
  // synopsis
  const std::optional<std::string>& content() const { return content_; }
  void setContent(std::optional<std::string> value) { content_ = std::move(value); }
  // read through NSString_PlayCount::stringWithPlayCount ("0" for nullopt, "1.2万" for 12345);
  // the setter keeps the server's text
  std::string comment_count() const;
  void setComment_count(std::optional<std::string> value) { comment_count_ = std::move(value); }
  // genre
  const std::optional<std::string>& type() const { return type_; }
  void setType(std::optional<std::string> value) { type_ = std::move(value); }
  // related videos in server order
  const std::vector<std::shared_ptr<PXMMovieModel>>& related_videos() const {
    return related_videos_;
  }
  void setRelated_videos(std::vector<std::shared_ptr<PXMMovieModel>> value) {
    related_videos_ = std::move(value);
  }
  // size of the downloadable file as decimal text
  const std::optional<std::string>& size() const { return size_; }
  void setSize(std::optional<std::string> value) { size_ = std::move(value); }
  // "1" HD, "2" 1080P, "3" 2K
  const std::optional<std::string>& definition() const { return definition_; }
  void setDefinition(std::optional<std::string> value) { definition_ = std::move(value); }
  const std::optional<std::string>& download_url() const { return download_url_; }
  void setDownload_url(std::optional<std::string> value) { download_url_ = std::move(value); }
  const std::optional<std::string>& summary() const { return summary_; }
  void setSummary(std::optional<std::string> value) { summary_ = std::move(value); }
  // number of users who rated the video
  const std::optional<std::string>& rating_user_count() const { return rating_user_count_; }
  void setRating_user_count(std::optional<std::string> value) {
    rating_user_count_ = std::move(value);
  }
  // the object under "topic"; null when the JSON has none
  const std::shared_ptr<RQTopicDetailInfoModel>& topic() const { return topic_; }
  void setTopic(std::shared_ptr<RQTopicDetailInfoModel> value) { topic_ = std::move(value); }

 private:
  std::optional<std::string> video_id_;
  std::optional<std::string> cate_id_;
  std::optional<std::string> name_;
  int32_t video_type_ = 0;
  std::optional<std::string> duration_;
  std::optional<std::string> img_;
  std::optional<std::string> video_url_;
  std::optional<std::string> play_count_;
  std::optional<std::string> rating_;
  std::optional<std::string> starring_;
  std::optional<std::string> release_age_;
  std::optional<std::string> location_;
  std::optional<std::string> content_;
  std::optional<std::string> comment_count_;
  std::optional<std::string> type_;
  std::vector<std::shared_ptr<PXMMovieModel>> related_videos_;
  std::optional<std::string> size_;
  std::optional<std::string> definition_;
  std::optional<std::string> download_url_;
  std::optional<std::string> summary_;
  std::optional<std::string> rating_user_count_;
  std::shared_ptr<RQTopicDetailInfoModel> topic_;
};
