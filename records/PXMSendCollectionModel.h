#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>

// The favourite target of a detail page: its favourite button adds or deletes the item under
// these ids. The ids are kept as given.
class PXMSendCollectionModel {
 public:
  // Kinds of favourites (`type`).
  static constexpr int64_t kTypeVideo = 0;
  static constexpr int64_t kTypeGame = 1;

  static std::shared_ptr<PXMSendCollectionModel> collectionModelWith(
      int64_t type, std::optional<std::string> cateID, std::optional<std::string> itemID);

  // 0 on the video detail pages (topic videos included), 1 on the game detail page
  int64_t type() const { return type_; }
  void setType(int64_t value) { type_ = value; }
  const std::optional<std::string>& cate_id() const { return cate_id_; }
  void setCate_id(std::optional<std::string> value) { cate_id_ = std::move(value); }
  const std::optional<std::string>& item_id() const { return item_id_; }
  void setItem_id(std::optional<std::string> value) { item_id_ = std::move(value); }

 private:
  int64_t type_ = 0;
  std::optional<std::string> cate_id_;
  std::optional<std::string> item_id_;
};
