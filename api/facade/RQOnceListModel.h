#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "kit/core/KeyedArchive.h"

// The per-user mirror's records: what "member/all-collections" says the logged-in user has
// favourited, follows, rated and voted on. Every entry field is a text filled from the reply key
// of the same name (a number comes as its text) and archived under the field name with a
// capital first letter ("Collection_id").

// One favourite video.
class RQOnceListModelVideo : public kit::Codable {
 public:
  static constexpr const char* kClassName = "RQOnceListModelVideo";
  static std::shared_ptr<RQOnceListModelVideo> fromJson(const nlohmann::json& object);
  void encode(kit::Coder& coder) const override;
  static std::shared_ptr<RQOnceListModelVideo> initWithCoder(const kit::Coder& coder);

  std::optional<std::string> collection_id;
  std::optional<std::string> cate_id;
  std::optional<std::string> item_id;
};

// One favourite game.
class RQOnceListModelGame : public kit::Codable {
 public:
  static constexpr const char* kClassName = "RQOnceListModelGame";
  static std::shared_ptr<RQOnceListModelGame> fromJson(const nlohmann::json& object);
  void encode(kit::Coder& coder) const override;
  static std::shared_ptr<RQOnceListModelGame> initWithCoder(const kit::Coder& coder);

  std::optional<std::string> collection_id;
  std::optional<std::string> cate_id;
  std::optional<std::string> item_id;
};

// One followed topic or brand page, with its topic type.
class RQOnceListModelFollowTopic : public kit::Codable {
 public:
  static constexpr const char* kClassName = "RQOnceListModelFollowTopic";
  static std::shared_ptr<RQOnceListModelFollowTopic> fromJson(const nlohmann::json& object);
  void encode(kit::Coder& coder) const override;
  static std::shared_ptr<RQOnceListModelFollowTopic> initWithCoder(const kit::Coder& coder);

  std::optional<std::string> topic_id;
  std::optional<std::string> type;
};

// One video rating; `rating` is a decimal number as text.
class RQOnceListModelRating : public kit::Codable {
 public:
  static constexpr const char* kClassName = "RQOnceListModelRating";
  static std::shared_ptr<RQOnceListModelRating> fromJson(const nlohmann::json& object);
  void encode(kit::Coder& coder) const override;
  static std::shared_ptr<RQOnceListModelRating> initWithCoder(const kit::Coder& coder);

  std::optional<std::string> video_id;
  std::optional<std::string> rating;
};

// One vote on a VR device; `type` is the vote value as an integer in text.
class RQOnceListModelDeviceLike : public kit::Codable {
 public:
  static constexpr const char* kClassName = "RQOnceListModelDeviceLike";
  static std::shared_ptr<RQOnceListModelDeviceLike> fromJson(const nlohmann::json& object);
  void encode(kit::Coder& coder) const override;
  static std::shared_ptr<RQOnceListModelDeviceLike> initWithCoder(const kit::Coder& coder);

  std::optional<std::string> device_id;
  std::optional<std::string> type;
};

// The first element of the "member/all-collections" content: the five lists. A list the reply
// leaves out (or sends as something other than an array) is absent; the entries of a list are
// built from its objects, other elements are skipped.
class RQOnceListModel : public kit::Codable {
 public:
  static constexpr const char* kClassName = "RQOnceListModel";

  template <class T>
  using List = std::optional<std::vector<std::shared_ptr<T>>>;

  static std::shared_ptr<RQOnceListModel> fromJson(const nlohmann::json& object);
  // Writes the five lists under "Game_list", "Video_list", "Followed_topic_list",
  // "Video_rating_list" and "Device_like_list", in that order; absent lists are left out.
  void encode(kit::Coder& coder) const override;
  static std::shared_ptr<RQOnceListModel> initWithCoder(const kit::Coder& coder);

  List<RQOnceListModelGame> game_list;
  List<RQOnceListModelVideo> video_list;
  List<RQOnceListModelFollowTopic> followed_topic_list;
  List<RQOnceListModelRating> video_rating_list;
  List<RQOnceListModelDeviceLike> device_like_list;
};

// The archive names of the five lists in the user's folder of the archive store.
inline constexpr const char* kRQCollectionGameListName = "collection_game_list";
inline constexpr const char* kRQCollectionVideoListName = "collection_video_list";
inline constexpr const char* kRQUserFollowListName = "user_follow_list";
inline constexpr const char* kRQVideoRatingListName = "video_rating_list";
inline constexpr const char* kRQDeviceEvaluateListName = "device_evaluate_list";
