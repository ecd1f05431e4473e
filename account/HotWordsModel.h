#pragma once

#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "kit/core/JsonMapperFwd.h"

// One hot word of the search page ("search/hotwords"): the word and its id, which a search for
// the tapped word sends back as `search_string_id`. Both are texts as the server sends them.
class HotWordsModel {
 public:
  static const kit::JsonMapper<HotWordsModel>& jsonMapper();
  // Null when `object` is not a JSON object.
  static std::shared_ptr<HotWordsModel> fromJson(const nlohmann::json& object);

  const std::optional<std::string>& id() const { return id_; }
  void setId(std::optional<std::string> value) { id_ = std::move(value); }
  const std::optional<std::string>& search_string() const { return search_string_; }
  void setSearch_string(std::optional<std::string> value) { search_string_ = std::move(value); }

 private:
  std::optional<std::string> id_;
  std::optional<std::string> search_string_;
};
