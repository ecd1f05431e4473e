// The per-user mirror: the user's favourites, follows, ratings and device votes, fetched from
// "member/all-collections" and kept as one archive per list in the user's folder of the archive
// store, so that detail pages can answer at once without asking the server.

#include <cstdlib>
#include <vector>

#include "api/facade/PXMDBToNetManager.h"
#include "api/facade/PXMDBToNetManagerShared.h"
#include "api/facade/RQOnceListModel.h"
#include "api/transport/RQCache.h"
#include "session/PXMUserAccountViewModel.h"
#include "kit/core/Json.h"

using namespace PXMFacade;

namespace {

constexpr const char* kAllCollectionsPath = "member/all-collections";
constexpr const char* kItemIdKey = "item_id";
constexpr const char* kTopicIdKey = "topic_id";
constexpr const char* kVideoFavouriteType = "1";
constexpr const char* kGameFavouriteType = "2";

// The four lists that a fetch replaces and a logout removes.
constexpr const char* kDeletableLists[] = {kRQCollectionVideoListName, kRQCollectionGameListName,
                                           kRQUserFollowListName, kRQVideoRatingListName};

template <class T>
void archiveList(const RQOnceListModel::List<T>& list, const std::string& userId,
                 const char* name) {
  if (list)
    RQCache::archiveObjects(*list, T::kClassName, userId, name);
  else
    RQCache::archiveObject(nullptr, T::kClassName, userId, name);
}

// The current user's archived list; empty when logged out, missing or unreadable.
template <class T>
std::vector<std::shared_ptr<T>> currentList(const char* name) {
  auto userId = currentUserId();
  if (!usableUserId(userId)) return {};
  return RQCache::unarchiveObjectsWithName<T>(name, *userId)
      .value_or(std::vector<std::shared_ptr<T>>{});
}

// A parameter compared as text: strings as they are, numbers as their text.
std::optional<std::string> textParam(const json& params, const char* key) {
  const json* member = kit::jsonMember(params, key);
  if (!member || !(member->is_string() || member->is_number())) return std::nullopt;
  return kit::jsonString(params, key);
}

// The integer value of a stored text, read from its leading digits ("12abc" is 12, "abc" 0).
int64_t integerValue(const std::optional<std::string>& text) {
  return text ? std::strtoll(text->c_str(), nullptr, 10) : 0;
}

// The integer value of a parameter: a number, or a text that starts with an integer; nothing
// for a missing key or a text without one.
std::optional<int64_t> integerParam(const json& params, const char* key) {
  const json* member = kit::jsonMember(params, key);
  if (!member) return std::nullopt;
  if (member->is_number()) return kit::jsonInt(params, key);
  if (!member->is_string()) return std::nullopt;
  const std::string& text = member->get_ref<const std::string&>();
  char* end = nullptr;
  long long value = std::strtoll(text.c_str(), &end, 10);
  if (end == text.c_str()) return std::nullopt;
  return value;
}

template <class Entry>
std::optional<std::string> favouriteIn(const std::vector<std::shared_ptr<Entry>>& list,
                                       const std::string& cateId, const std::string& itemId) {
  for (const auto& entry : list)
    if (entry->cate_id == cateId && entry->item_id == itemId) return entry->collection_id;
  return std::nullopt;
}

}  // namespace

void PXMFacade::recordVideoRating(const std::string& videoId, const std::string& rating) {
  auto userId = currentUserId();
  if (!usableUserId(userId)) return;
  auto list = currentList<RQOnceListModelRating>(kRQVideoRatingListName);
  std::erase_if(list, [&](const auto& entry) { return !entry || entry->video_id == videoId; });
  auto entry = std::make_shared<RQOnceListModelRating>();
  entry->video_id = videoId;
  entry->rating = rating;
  list.push_back(std::move(entry));
  RQCache::archiveObjects(list, RQOnceListModelRating::kClassName, *userId,
                          kRQVideoRatingListName);
}

void PXMFacade::deleteMirrorOf(const std::string& userId) {
  for (const char* name : kDeletableLists) RQCache::delArchiveWithName(name, userId);
}

void PXMDBToNetManager::getCollectionFirstLogIn(const json& params,
                                                PXMResultCompletion completion) {
  json p = copyOf(params);
  if (!PXMUserAccountViewModel::shareUserAccount().account()) return;
  // The lists are kept for the user who asks now, whoever is logged in when the reply comes.
  auto requester = currentUserId();
  if (!usableUserId(requester)) return;
  addSystem(p);
  addToken(p);
  send(false, PXMNetworkTools::kPOST, kAllCollectionsPath, p,
       [params, completion, userId = *requester](std::shared_ptr<PXMServerModel> reply,
                                                 std::optional<kit::Error> error) {
         if (!error) {
           deleteMirrorOf(userId);
           counter() = 0;
           auto model = RQOnceListModel::fromJson(firstElementOf(reply));
           archiveList(model->video_list, userId, kRQCollectionVideoListName);
           archiveList(model->game_list, userId, kRQCollectionGameListName);
           archiveList(model->followed_topic_list, userId, kRQUserFollowListName);
           archiveList(model->video_rating_list, userId, kRQVideoRatingListName);
           archiveList(model->device_like_list, userId, kRQDeviceEvaluateListName);
           if (completion) completion(contentOf(reply), std::nullopt);
           return;
         }
         if (retryAfterRelogin(
                 error, [params, completion] { getCollectionFirstLogIn(params, completion); }))
           return;
         if (!completion) return;
         if (hasCode(error, kStatusEmptyPage))
           completion(emptyList(), std::nullopt);
         else
           completion(nullptr, error);
       });
}

void PXMDBToNetManager::delAllCollectionOrAttenttion() {
  auto userId = currentUserId();
  if (usableUserId(userId)) deleteMirrorOf(*userId);
}

std::optional<std::string> PXMDBToNetManager::getCollectionID(const json& params) {
  if (!PXMUserAccountViewModel::shareUserAccount().isUserLogin()) return std::nullopt;
  auto type = textParam(params, kTypeKey);
  auto cateId = textParam(params, kCateIdKey);
  auto itemId = textParam(params, kItemIdKey);
  if (!type || !cateId || !itemId) return std::nullopt;
  if (*type == kVideoFavouriteType)
    return favouriteIn(currentList<RQOnceListModelVideo>(kRQCollectionVideoListName), *cateId,
                       *itemId);
  if (*type == kGameFavouriteType)
    return favouriteIn(currentList<RQOnceListModelGame>(kRQCollectionGameListName), *cateId,
                       *itemId);
  return std::nullopt;
}

bool PXMDBToNetManager::isUserFollow(const json& params) {
  if (!PXMUserAccountViewModel::shareUserAccount().account()) return false;
  auto topicId = integerParam(params, kTopicIdKey);
  auto type = integerParam(params, kTypeKey);
  if (!topicId || !type) return false;
  for (const auto& entry : currentList<RQOnceListModelFollowTopic>(kRQUserFollowListName))
    if (integerValue(entry->topic_id) == *topicId && integerValue(entry->type) == *type)
      return true;
  return false;
}

double PXMDBToNetManager::videoRatingWithVideoID(const std::optional<std::string>& videoID) {
  if (!videoID || !PXMUserAccountViewModel::shareUserAccount().account()) return 0;
  double rating = 0;
  for (const auto& entry : currentList<RQOnceListModelRating>(kRQVideoRatingListName))
    if (entry->video_id == *videoID)
      rating =
          static_cast<double>(entry->rating ? std::strtof(entry->rating->c_str(), nullptr) : 0.0f);
  return rating;
}

int64_t PXMDBToNetManager::deviceGoodOrBadWithDeviceID(const std::optional<std::string>& deviceID) {
  if (!deviceID || !PXMUserAccountViewModel::shareUserAccount().account()) return 0;
  int64_t vote = 0;
  for (const auto& entry : currentList<RQOnceListModelDeviceLike>(kRQDeviceEvaluateListName))
    if (entry->device_id == *deviceID) vote = integerValue(entry->type);
  return vote;
}
