#pragma once

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "community/PXMImgsModel.h"
#include "kit/core/JsonMapperFwd.h"

// The post as the editor edits it, and the record that "share/edit" returns.
class PXMEditShareModel {
 public:
  static const kit::JsonMapper<PXMEditShareModel>& jsonMapper();
  // Null when `object` is not a JSON object.
  static std::shared_ptr<PXMEditShareModel> fromJson(const nlohmann::json& object);

  const std::optional<std::string>& user_id() const { return user_id_; }
  void setUser_id(std::optional<std::string> value) { user_id_ = std::move(value); }
  const std::optional<std::string>& cate_id() const { return cate_id_; }
  void setCate_id(std::optional<std::string> value) { cate_id_ = std::move(value); }
  const std::optional<std::string>& post_id() const { return post_id_; }
  void setPost_id(std::optional<std::string> value) { post_id_ = std::move(value); }
  const std::optional<std::string>& title() const { return title_; }
  void setTitle(std::optional<std::string> value) { title_ = std::move(value); }
  // introduction
  const std::optional<std::string>& content() const { return content_; }
  void setContent(std::optional<std::string> value) { content_ = std::move(value); }
  // cloud-drive link
  const std::optional<std::string>& share_url() const { return share_url_; }
  void setShare_url(std::optional<std::string> value) { share_url_ = std::move(value); }
  // extraction password of the link
  const std::optional<std::string>& share_url_desc() const { return share_url_desc_; }
  void setShare_url_desc(std::optional<std::string> value) { share_url_desc_ = std::move(value); }
  // the photos the post already has
  const std::vector<std::shared_ptr<PXMImgsModel>>& imgs() const { return imgs_; }
  void setImgs(std::vector<std::shared_ptr<PXMImgsModel>> value) { imgs_ = std::move(value); }
  // the four placeholder texts of the rows; not part of the JSON
  const std::vector<std::string>& placeHolderArr() const { return placeHolderArr_; }
  void setPlaceHolderArr(std::vector<std::string> value) { placeHolderArr_ = std::move(value); }

  // Title, introduction, link and password "", no placeholders.
  static std::shared_ptr<PXMEditShareModel> defaultEditModel();
  // A new record with every field; the photos are the same records.
  std::shared_ptr<PXMEditShareModel> copy() const;

 private:
  std::optional<std::string> user_id_;
  std::optional<std::string> cate_id_;
  std::optional<std::string> post_id_;
  std::optional<std::string> title_;
  std::optional<std::string> content_;
  std::optional<std::string> share_url_;
  std::optional<std::string> share_url_desc_;
  std::vector<std::shared_ptr<PXMImgsModel>> imgs_;
  std::vector<std::string> placeHolderArr_;
};
