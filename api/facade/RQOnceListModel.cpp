#include "api/facade/RQOnceListModel.h"

#include "kit/core/Json.h"

namespace {

// A text field of an entry: a string as it is, a number or bool as its text; anything else nullopt.
std::optional<std::string> textOf(const nlohmann::json& object, const char* key) {
  const nlohmann::json* member = kit::jsonMember(object, key);
  if (!member || !(member->is_string() || member->is_number() || member->is_boolean()))
    return std::nullopt;
  return kit::jsonString(object, key);
}

template <class T>
RQOnceListModel::List<T> listOf(const nlohmann::json& object, const char* key) {
  const nlohmann::json* member = kit::jsonMember(object, key);
  if (!member || !member->is_array()) return std::nullopt;
  std::vector<std::shared_ptr<T>> list;
  for (const auto& item : *member)
    if (item.is_object()) list.push_back(T::fromJson(item));
  return list;
}

template <class T>
void encodeList(kit::Coder& coder, const char* key, const RQOnceListModel::List<T>& list) {
  if (list) coder.encodeObjects(key, *list, T::kClassName);
}

template <class T>
RQOnceListModel::List<T> decodeList(const kit::Coder& coder, const char* key) {
  if (!coder.containsValueForKey(key)) return std::nullopt;
  std::vector<std::shared_ptr<T>> list;
  for (const auto& item : coder.decodeObjects(key))
    if (auto entry = T::initWithCoder(item)) list.push_back(std::move(entry));
  return list;
}

}  // namespace

// Favourite entries (videos and games share their fields).
#define RQ_FAVOURITE_ENTRY(Class)                                        \
  std::shared_ptr<Class> Class::fromJson(const nlohmann::json& object) { \
    auto entry = std::make_shared<Class>();                              \
    entry->collection_id = textOf(object, "collection_id");              \
    entry->cate_id = textOf(object, "cate_id");                          \
    entry->item_id = textOf(object, "item_id");                          \
    return entry;                                                        \
  }                                                                      \
  void Class::encode(kit::Coder& coder) const {                          \
    coder.encodeString("Collection_id", collection_id);                  \
    coder.encodeString("Cate_id", cate_id);                              \
    coder.encodeString("Item_id", item_id);                              \
  }                                                                      \
  std::shared_ptr<Class> Class::initWithCoder(const kit::Coder& coder) { \
    auto entry = std::make_shared<Class>();                              \
    entry->collection_id = coder.decodeString("Collection_id");          \
    entry->cate_id = coder.decodeString("Cate_id");                      \
    entry->item_id = coder.decodeString("Item_id");                      \
    return entry;                                                        \
  }

RQ_FAVOURITE_ENTRY(RQOnceListModelVideo)
RQ_FAVOURITE_ENTRY(RQOnceListModelGame)
#undef RQ_FAVOURITE_ENTRY

std::shared_ptr<RQOnceListModelFollowTopic> RQOnceListModelFollowTopic::fromJson(
    const nlohmann::json& object) {
  auto entry = std::make_shared<RQOnceListModelFollowTopic>();
  entry->topic_id = textOf(object, "topic_id");
  entry->type = textOf(object, "type");
  return entry;
}

void RQOnceListModelFollowTopic::encode(kit::Coder& coder) const {
  coder.encodeString("Topic_id", topic_id);
  coder.encodeString("Type", type);
}

std::shared_ptr<RQOnceListModelFollowTopic> RQOnceListModelFollowTopic::initWithCoder(
    const kit::Coder& coder) {
  auto entry = std::make_shared<RQOnceListModelFollowTopic>();
  entry->topic_id = coder.decodeString("Topic_id");
  entry->type = coder.decodeString("Type");
  return entry;
}

std::shared_ptr<RQOnceListModelRating> RQOnceListModelRating::fromJson(
    const nlohmann::json& object) {
  auto entry = std::make_shared<RQOnceListModelRating>();
  entry->video_id = textOf(object, "video_id");
  entry->rating = textOf(object, "rating");
  return entry;
}

void RQOnceListModelRating::encode(kit::Coder& coder) const {
  coder.encodeString("Video_id", video_id);
  coder.encodeString("Rating", rating);
}

std::shared_ptr<RQOnceListModelRating> RQOnceListModelRating::initWithCoder(
    const kit::Coder& coder) {
  auto entry = std::make_shared<RQOnceListModelRating>();
  entry->video_id = coder.decodeString("Video_id");
  entry->rating = coder.decodeString("Rating");
  return entry;
}

std::shared_ptr<RQOnceListModelDeviceLike> RQOnceListModelDeviceLike::fromJson(
    const nlohmann::json& object) {
  auto entry = std::make_shared<RQOnceListModelDeviceLike>();
  entry->device_id = textOf(object, "device_id");
  entry->type = textOf(object, "type");
  return entry;
}

void RQOnceListModelDeviceLike::encode(kit::Coder& coder) const {
  coder.encodeString("Device_id", device_id);
  coder.encodeString("Type", type);
}

std::shared_ptr<RQOnceListModelDeviceLike> RQOnceListModelDeviceLike::initWithCoder(
    const kit::Coder& coder) {
  auto entry = std::make_shared<RQOnceListModelDeviceLike>();
  entry->device_id = coder.decodeString("Device_id");
  entry->type = coder.decodeString("Type");
  return entry;
}

std::shared_ptr<RQOnceListModel> RQOnceListModel::fromJson(const nlohmann::json& object) {
  auto model = std::make_shared<RQOnceListModel>();
  model->game_list = listOf<RQOnceListModelGame>(object, "game_list");
  model->video_list = listOf<RQOnceListModelVideo>(object, "video_list");
  model->followed_topic_list = listOf<RQOnceListModelFollowTopic>(object, "followed_topic_list");
  model->video_rating_list = listOf<RQOnceListModelRating>(object, "video_rating_list");
  model->device_like_list = listOf<RQOnceListModelDeviceLike>(object, "device_like_list");
  return model;
}

void RQOnceListModel::encode(kit::Coder& coder) const {
  encodeList(coder, "Game_list", game_list);
  encodeList(coder, "Video_list", video_list);
  encodeList(coder, "Followed_topic_list", followed_topic_list);
  encodeList(coder, "Video_rating_list", video_rating_list);
  encodeList(coder, "Device_like_list", device_like_list);
}

std::shared_ptr<RQOnceListModel> RQOnceListModel::initWithCoder(const kit::Coder& coder) {
  auto model = std::make_shared<RQOnceListModel>();
  model->game_list = decodeList<RQOnceListModelGame>(coder, "Game_list");
  model->video_list = decodeList<RQOnceListModelVideo>(coder, "Video_list");
  model->followed_topic_list = decodeList<RQOnceListModelFollowTopic>(coder, "Followed_topic_list");
  model->video_rating_list = decodeList<RQOnceListModelRating>(coder, "Video_rating_list");
  model->device_like_list = decodeList<RQOnceListModelDeviceLike>(coder, "Device_like_list");
  return model;
}
