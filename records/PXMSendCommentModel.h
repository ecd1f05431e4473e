#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>

// The item that comments belong to: the comment bar sends new comments for it ("comment/add")
// and comment lists ask for the same kind and ids ("comment/list"). The ids are sent as they
// stand; nothing here validates them.
class PXMSendCommentModel {
 public:
  // Kinds of commented items.
  static constexpr int64_t kTypeVideo = 1;
  static constexpr int64_t kTypeGame = 2;
  static constexpr int64_t kTypeArticle = 3;
  static constexpr int64_t kTypePost = 4;
  static constexpr int64_t kTypeDevice = 5;

  // A new target with page number 0.
  static std::shared_ptr<PXMSendCommentModel> commentModelWith(int64_t type,
                                                               std::optional<std::string> cateID,
                                                               std::optional<std::string> itemID);

  int64_t type() const { return type_; }
  void setType(int64_t value) { type_ = value; }
  const std::optional<std::string>& cate_id() const { return cate_id_; }
  void setCate_id(std::optional<std::string> value) { cate_id_ = std::move(value); }
  const std::optional<std::string>& item_id() const { return item_id_; }
  void setItem_id(std::optional<std::string> value) { item_id_ = std::move(value); }
  // Sent as "page" with a new comment; 0 unless the owning screen sets it.
  int64_t pageNum() const { return pageNum_; }
  void setPageNum(int64_t value) { pageNum_ = value; }

 private:
  int64_t type_ = 0;
  std::optional<std::string> cate_id_;
  std::optional<std::string> item_id_;
  int64_t pageNum_ = 0;
};
