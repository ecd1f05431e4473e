#pragma once

#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "kit/core/JsonMapperFwd.h"

// One suggestion of the search page ("search"): the search page lists it and hands it to the
// detail page of its kind. Every field is a text as the server sends it.
class IntputWordsModel {
 public:
  // Kinds of results (`type`).
  static constexpr const char* kTypeVideo = "1";
  static constexpr const char* kTypeHotNews = "3";
  static constexpr const char* kTypeGame = "4";

  static const kit::JsonMapper<IntputWordsModel>& jsonMapper();
  // Null when `object` is not a JSON object.
  static std::shared_ptr<IntputWordsModel> fromJson(const nlohmann::json& object);

  // "1" video, "3" hot-news item, "4" game
  const std::optional<std::string>& type() const { return type_; }
  void setType(std::optional<std::string> value) { type_ = std::move(value); }
  const std::optional<std::string>& cate_id() const { return cate_id_; }
  void setCate_id(std::optional<std::string> value) { cate_id_ = std::move(value); }
  // id of the video or game
  const std::optional<std::string>& item_id() const { return item_id_; }
  void setItem_id(std::optional<std::string> value) { item_id_ = std::move(value); }
  const std::optional<std::string>& title() const { return title_; }
  void setTitle(std::optional<std::string> value) { title_ = std::move(value); }

 private:
  std::optional<std::string> type_;
  std::optional<std::string> cate_id_;
  std::optional<std::string> item_id_;
  std::optional<std::string> title_;
};
