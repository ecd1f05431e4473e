#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "kit/core/JsonMapperFwd.h"
#include "kit/core/KeyedArchive.h"

class PXMGameTagsAppModel;

// One favourite of the user ("member/collection-list"): a video or a game with what its row or
// tile shows. Texts are kept as the server sends them (numbers become their decimal text);
// `download_count` is a number. It archives each of its eleven fields under its own name, absent
// ones left out so that they read back as absent; the tags go as nested records.
class PXMCollectionModel : public kit::Codable {
 public:
  static constexpr const char* kClassName = "PXMCollectionModel";
  // The eleven archive keys, in the order written.
  static constexpr const char* kArchiveKeys[] = {
      "collection_id", "cate_id", "item_id",  "name", "img",           "app_size",
      "summary",       "star",    "logo_url", "tags", "download_count"};

  static const kit::JsonMapper<PXMCollectionModel>& jsonMapper();
  // Null when `object` is not a JSON object.
  static std::shared_ptr<PXMCollectionModel> fromJson(const nlohmann::json& object);

  void encode(kit::Coder& coder) const override;
  static std::shared_ptr<PXMCollectionModel> initWithCoder(const kit::Coder& coder);

  const std::optional<std::string>& collection_id() const { return collection_id_; }
  void setCollection_id(std::optional<std::string> value) { collection_id_ = std::move(value); }
  const std::optional<std::string>& cate_id() const { return cate_id_; }
  void setCate_id(std::optional<std::string> value) { cate_id_ = std::move(value); }
  // id of the video or game
  const std::optional<std::string>& item_id() const { return item_id_; }
  void setItem_id(std::optional<std::string> value) { item_id_ = std::move(value); }
  const std::optional<std::string>& name() const { return name_; }
  void setName(std::optional<std::string> value) { name_ = std::move(value); }
  // image URL
  const std::optional<std::string>& img() const { return img_; }
  void setImg(std::optional<std::string> value) { img_ = std::move(value); }
  // game size as a decimal text, shown with the suffix M
  const std::optional<std::string>& app_size() const { return app_size_; }
  void setApp_size(std::optional<std::string> value) { app_size_ = std::move(value); }
  const std::optional<std::string>& summary() const { return summary_; }
  void setSummary(std::optional<std::string> value) { summary_ = std::move(value); }
  // rating out of 5
  const std::optional<std::string>& star() const { return star_; }
  void setStar(std::optional<std::string> value) { star_ = std::move(value); }
  // game icon URL
  const std::optional<std::string>& logo_url() const { return logo_url_; }
  void setLogo_url(std::optional<std::string> value) { logo_url_ = std::move(value); }
  // nullopt when the server sent none
  const std::optional<std::vector<std::shared_ptr<PXMGameTagsAppModel>>>& tags() const {
    return tags_;
  }
  void setTags(std::optional<std::vector<std::shared_ptr<PXMGameTagsAppModel>>> value) {
    tags_ = std::move(value);
  }
  // the likes shown on a game row
  const std::optional<int64_t>& download_count() const { return download_count_; }
  void setDownload_count(std::optional<int64_t> value) { download_count_ = value; }

 private:
  std::optional<std::string> collection_id_;
  std::optional<std::string> cate_id_;
  std::optional<std::string> item_id_;
  std::optional<std::string> name_;
  std::optional<std::string> img_;
  std::optional<std::string> app_size_;
  std::optional<std::string> summary_;
  std::optional<std::string> star_;
  std::optional<std::string> logo_url_;
  std::optional<std::vector<std::shared_ptr<PXMGameTagsAppModel>>> tags_;
  std::optional<int64_t> download_count_;
};
