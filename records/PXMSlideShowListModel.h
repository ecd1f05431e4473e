#pragma once

#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "kit/core/JsonMapperFwd.h"

// One entry of a banner carousel, a special entry (the icon row of the hand-picked tab, the
// specials of the video home, the first row of the games tab) or an item of a special landing
// list. It names a target by a kind and a pair of ids; pages route a tapped entry by them.
// Every field is text; numbers from the server are kept as their decimal text and read as
// integers where they are used (kit::integerValue: leading digits, 0 for none).
class PXMSlideShowListModel {
 public:
  static const kit::JsonMapper<PXMSlideShowListModel>& jsonMapper();
  // Null when `object` is not a JSON object.
  static std::shared_ptr<PXMSlideShowListModel> fromJson(const nlohmann::json& object);

  // id of the special list (sent as the list id by the special landing page)
  const std::optional<std::string>& id() const { return id_; }
  void setId(std::optional<std::string> value) { id_ = std::move(value); }
  // image URL: banner picture, icon of a special entry, cover of a special row
  const std::optional<std::string>& img() const { return img_; }
  void setImg(std::optional<std::string> value) { img_ = std::move(value); }
  // header picture of the special landing page
  const std::optional<std::string>& img2() const { return img2_; }
  void setImg2(std::optional<std::string> value) { img2_ = std::move(value); }
  // target kind: 1 video, 3 article, 4 game, 5 outside link, 6 VR device
  const std::optional<std::string>& type() const { return type_; }
  void setType(std::optional<std::string> value) { type_ = std::move(value); }
  // caption; title of an opened special landing page and page-view name of detail pages
  const std::optional<std::string>& title() const { return title_; }
  void setTitle(std::optional<std::string> value) { title_ = std::move(value); }
  // description text of the special landing page's header (JSON "description")
  const std::optional<std::string>& desc() const { return desc_; }
  void setDesc(std::optional<std::string> value) { desc_ = std::move(value); }
  // web address of an outside link, an article or a device
  const std::optional<std::string>& post_url() const { return post_url_; }
  void setPost_url(std::optional<std::string> value) { post_url_ = std::move(value); }
  // comments of an article target, read through NSString_PlayCount::stringWithPlayCount ("0" for
  // nullopt, "1.2万" for 12345); the setter keeps the server's text
  std::string comment_count() const;
  void setComment_count(std::optional<std::string> value) { comment_count_ = std::move(value); }
  // category id of the target item
  const std::optional<std::string>& cate_id() const { return cate_id_; }
  void setCate_id(std::optional<std::string> value) { cate_id_ = std::move(value); }
  // id of the target inside its category (video, game app, article or device id)
  const std::optional<std::string>& item_id() const { return item_id_; }
  void setItem_id(std::optional<std::string> value) { item_id_ = std::move(value); }
  // play format of a video target, as the server sends it
  const std::optional<std::string>& video_type() const { return video_type_; }
  void setVideo_type(std::optional<std::string> value) { video_type_ = std::move(value); }
  // picture definition of a video target, as the server sends it
  const std::optional<std::string>& definition() const { return definition_; }
  void setDefinition(std::optional<std::string> value) { definition_ = std::move(value); }
  // 2 on an article target: open post_url with the system instead of the article page
  const std::optional<std::string>& browser_type() const { return browser_type_; }
  void setBrowser_type(std::optional<std::string> value) { browser_type_ = std::move(value); }

  // A new record with every field of this one (comment_count in its read form, which reads
  // back unchanged).
  std::shared_ptr<PXMSlideShowListModel> copy() const;

 private:
  std::optional<std::string> id_;
  std::optional<std::string> img_;
  std::optional<std::string> img2_;
  std::optional<std::string> type_;
  std::optional<std::string> title_;
  std::optional<std::string> desc_;
  std::optional<std::string> post_url_;
  std::optional<std::string> comment_count_;
  std::optional<std::string> cate_id_;
  std::optional<std::string> item_id_;
  std::optional<std::string> video_type_;
  std::optional<std::string> definition_;
  std::optional<std::string> browser_type_;
};
