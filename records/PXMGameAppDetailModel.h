#pragma once

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "kit/core/JsonMapperFwd.h"

// The full description of one game (first element of "game/detail-2").
class PXMGameAppDetailModel {
 public:
  static const kit::JsonMapper<PXMGameAppDetailModel>& jsonMapper();
  // Null when `object` is not a JSON object.
  static std::shared_ptr<PXMGameAppDetailModel> fromJson(const nlohmann::json& object);

  const std::optional<std::string>& app_id() const { return app_id_; }
  void setApp_id(std::optional<std::string> value) { app_id_ = std::move(value); }
  const std::optional<std::string>& cate_id() const { return cate_id_; }
  void setCate_id(std::optional<std::string> value) { cate_id_ = std::move(value); }
  const std::optional<std::string>& logo_url() const { return logo_url_; }
  void setLogo_url(std::optional<std::string> value) { logo_url_ = std::move(value); }
  const std::optional<std::string>& name() const { return name_; }
  void setName(std::optional<std::string> value) { name_ = std::move(value); }
  // rating out of five, read as a whole number
  const std::optional<std::string>& star() const { return star_; }
  void setStar(std::optional<std::string> value) { star_ = std::move(value); }
  // size in megabytes as decimal text
  const std::optional<std::string>& app_size() const { return app_size_; }
  void setApp_size(std::optional<std::string> value) { app_size_ = std::move(value); }
  // like count, read through NSString_PlayCount::stringWithPlayCount ("0" for nullopt, "1.2万" for
  // 12345); the setter keeps the server's text
  std::string download_count() const;
  void setDownload_count(std::optional<std::string> value) { download_count_ = std::move(value); }
  // handed to the system when the user taps download
  const std::optional<std::string>& download_url() const { return download_url_; }
  void setDownload_url(std::optional<std::string> value) { download_url_ = std::move(value); }
  // screenshot addresses (plain texts)
  const std::vector<std::string>& img_urls() const { return img_urls_; }
  void setImg_urls(std::vector<std::string> value) { img_urls_ = std::move(value); }
  const std::optional<std::string>& game_type() const { return game_type_; }
  void setGame_type(std::optional<std::string> value) { game_type_ = std::move(value); }
  const std::optional<std::string>& control_type() const { return control_type_; }
  void setControl_type(std::optional<std::string> value) { control_type_ = std::move(value); }
  const std::optional<std::string>& device_requirements() const { return device_requirements_; }
  void setDevice_requirements(std::optional<std::string> value) {
    device_requirements_ = std::move(value);
  }
  const std::optional<std::string>& features() const { return features_; }
  void setFeatures(std::optional<std::string> value) { features_ = std::move(value); }
  const std::optional<std::string>& installation_requirement() const {
    return installation_requirement_;
  }
  void setInstallation_requirement(std::optional<std::string> value) {
    installation_requirement_ = std::move(value);
  }
  // introduction (JSON "description"; a JSON "desc" is not read)
  const std::optional<std::string>& desc() const { return desc_; }
  void setDesc(std::optional<std::string> value) { desc_ = std::move(value); }
  const std::optional<std::string>& guide() const { return guide_; }
  void setGuide(std::optional<std::string> value) { guide_ = std::move(value); }
  // read through NSString_PlayCount::stringWithPlayCount ("0" for nullopt, "1.2万" for 12345);
  // the setter keeps the server's text
  std::string comment_count() const;
  void setComment_count(std::optional<std::string> value) { comment_count_ = std::move(value); }

 private:
  std::optional<std::string> app_id_;
  std::optional<std::string> cate_id_;
  std::optional<std::string> logo_url_;
  std::optional<std::string> name_;
  std::optional<std::string> star_;
  std::optional<std::string> app_size_;
  std::optional<std::string> download_count_;
  std::optional<std::string> download_url_;
  std::vector<std::string> img_urls_;
  std::optional<std::string> game_type_;
  std::optional<std::string> control_type_;
  std::optional<std::string> device_requirements_;
  std::optional<std::string> features_;
  std::optional<std::string> installation_requirement_;
  std::optional<std::string> desc_;
  std::optional<std::string> guide_;
  std::optional<std::string> comment_count_;
};
