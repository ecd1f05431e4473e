#pragma once

#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "kit/core/JsonMapperFwd.h"

// One comment of "comment/list". "commente_time" is spelled so on the wire.
class PXMCommentModel {
 public:
  static const kit::JsonMapper<PXMCommentModel>& jsonMapper();
  // Null when `object` is not a JSON object.
  static std::shared_ptr<PXMCommentModel> fromJson(const nlohmann::json& object);

  const std::optional<std::string>& commenter_id() const { return commenter_id_; }
  void setCommenter_id(std::optional<std::string> value) { commenter_id_ = std::move(value); }
  const std::optional<std::string>& commenter_name() const { return commenter_name_; }
  void setCommenter_name(std::optional<std::string> value) { commenter_name_ = std::move(value); }
  // seconds since 1970 as decimal text
  const std::optional<std::string>& commente_time() const { return commente_time_; }
  void setCommente_time(std::optional<std::string> value) { commente_time_ = std::move(value); }
  const std::optional<std::string>& comment() const { return comment_; }
  void setComment(std::optional<std::string> value) { comment_ = std::move(value); }
  // kept; the comment screens do not show it
  const std::optional<std::string>& star() const { return star_; }
  void setStar(std::optional<std::string> value) { star_ = std::move(value); }
  const std::optional<std::string>& avatar() const { return avatar_; }
  void setAvatar(std::optional<std::string> value) { avatar_ = std::move(value); }

 private:
  std::optional<std::string> commenter_id_;
  std::optional<std::string> commenter_name_;
  std::optional<std::string> commente_time_;
  std::optional<std::string> comment_;
  std::optional<std::string> star_;
  std::optional<std::string> avatar_;
};
