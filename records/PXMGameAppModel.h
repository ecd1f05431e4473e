#pragma once

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "kit/core/JsonMapperFwd.h"
#include "records/PXMGameTagsAppModel.h"

// One game of a list (game sections, the more-games list, special landing pages of games,
// related games, home sections of type 2, game pushes).
class PXMGameAppModel {
 public:
  static const kit::JsonMapper<PXMGameAppModel>& jsonMapper();
  // Null when `object` is not a JSON object.
  static std::shared_ptr<PXMGameAppModel> fromJson(const nlohmann::json& object);

  // id of the game; with cate_id it names the game in every game request
  const std::optional<std::string>& app_id() const { return app_id_; }
  void setApp_id(std::optional<std::string> value) { app_id_ = std::move(value); }
  const std::optional<std::string>& cate_id() const { return cate_id_; }
  void setCate_id(std::optional<std::string> value) { cate_id_ = std::move(value); }
  // game name; page-view name of the detail page
  const std::optional<std::string>& name() const { return name_; }
  void setName(std::optional<std::string> value) { name_ = std::move(value); }
  // icon address
  const std::optional<std::string>& logo_url() const { return logo_url_; }
  void setLogo_url(std::optional<std::string> value) { logo_url_ = std::move(value); }
  // rating out of five; screens read it as a whole number ("3.5" counts 3)
  const std::optional<std::string>& star() const { return star_; }
  void setStar(std::optional<std::string> value) { star_ = std::move(value); }
  const std::optional<std::string>& summary() const { return summary_; }
  void setSummary(std::optional<std::string> value) { summary_ = std::move(value); }
  // number of users who like the game, read through NSString_PlayCount::stringWithPlayCount ("0"
  // for nullopt, "1.2万" for 12345); the setter keeps the server's text
  std::string download_count() const;
  void setDownload_count(std::optional<std::string> value) { download_count_ = std::move(value); }
  // size in megabytes as decimal text
  const std::optional<std::string>& app_size() const { return app_size_; }
  void setApp_size(std::optional<std::string> value) { app_size_ = std::move(value); }
  const std::optional<std::string>& download_url() const { return download_url_; }
  void setDownload_url(std::optional<std::string> value) { download_url_ = std::move(value); }
  // in server order
  const std::vector<std::shared_ptr<PXMGameTagsAppModel>>& tags() const { return tags_; }
  void setTags(std::vector<std::shared_ptr<PXMGameTagsAppModel>> value) {
    tags_ = std::move(value);
  }

 private:
  std::optional<std::string> app_id_;
  std::optional<std::string> cate_id_;
  std::optional<std::string> name_;
  std::optional<std::string> logo_url_;
  std::optional<std::string> star_;
  std::optional<std::string> summary_;
  std::optional<std::string> download_count_;
  std::optional<std::string> app_size_;
  std::optional<std::string> download_url_;
  std::vector<std::shared_ptr<PXMGameTagsAppModel>> tags_;
};
