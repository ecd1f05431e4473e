// Topic, brand and VR device operations. The three writes (rating a topic video, following a
// topic, voting on a device) need a login and refresh the per-user mirror on success.

#include <cstdlib>
#include <string>

#include "api/facade/PXMDBToNetManager.h"
#include "api/facade/PXMDBToNetManagerShared.h"
#include "session/PXMUserAccountViewModel.h"
#include "kit/core/Json.h"

using namespace PXMFacade;

namespace {

constexpr int64_t kPOST = PXMNetworkTools::kPOST;
constexpr int64_t kGET = PXMNetworkTools::kGET;
constexpr const char* kDeviceIdKey = "device_id";

json withSystem(const json& params) {
  json p = copyOf(params);
  addSystem(p);
  return p;
}

// A guarded write: refused without an account; on success the response cache is emptied and
// the mirror refreshed before the completion.
void guardedWrite(const char* path, json p, bool emptyOn31, PXMResultCompletion completion) {
  if (refusedWithoutLogin(completion)) return;
  addUserId(p);
  addToken(p);
  send(false, kPOST, path, p,
       [completion = std::move(completion), emptyOn31](std::shared_ptr<PXMServerModel> reply,
                                                       std::optional<kit::Error> error) {
         if (!error) {
           clearResponseCache();
           refreshMirror();
           if (completion) completion(contentOf(reply), std::nullopt);
           return;
         }
         if (!completion) return;
         if (emptyOn31 && hasCode(error, kStatusEmptyPage))
           completion(emptyList(), std::nullopt);
         else
           completion(nullptr, error);
       });
}

}  // namespace

void PXMDBToNetManager::getBrandHomePage(const json& params, PXMResultCompletion completion) {
  send(true, kPOST, "topic/topic_index", withSystem(params),
       resultHandler(std::move(completion), false));
}

void PXMDBToNetManager::getBrandGroupList(const json& params, PXMResultCompletion completion) {
  send(true, kPOST, "topic/brand_video_grouds", withSystem(params),
       resultHandler(std::move(completion), true));
}

void PXMDBToNetManager::getBrandMoreList(const json& params, PXMResultCompletion completion) {
  send(true, kPOST, "topic/brand_topics", withSystem(params),
       resultHandler(std::move(completion), true));
}

void PXMDBToNetManager::getNewVideoMoreList(const json& params, PXMResultCompletion completion) {
  send(true, kPOST, "topic/item_list", copyOf(params), resultHandler(std::move(completion), false));
}

void PXMDBToNetManager::getBrandVideoDetail(const json& params, PXMResultCompletion completion) {
  send(true, kPOST, "topic/topic_video_detail", withSystem(params),
       resultHandler(std::move(completion), false));
}

void PXMDBToNetManager::rateBrandVideo(const json& params, PXMResultCompletion completion) {
  const std::string videoId = kit::jsonString(params, "video_id");
  const std::string rating = kit::jsonString(params, "rating");
  guardedWrite("member/video_rating", withSystem(params), false,
               [videoId, rating, completion = std::move(completion)](
                   PXMContent content, std::optional<kit::Error> error) {
                 // The page reads the rating back from the mirror (a tap that sets nothing, a
                 // reload): it holds the new one from now on, not only once the mirror's
                 // fetch has answered.
                 if (!error && !videoId.empty() && !rating.empty())
                   recordVideoRating(videoId, rating);
                 if (completion) completion(std::move(content), std::move(error));
               });
}

void PXMDBToNetManager::followBrand(const json& params, PXMResultCompletion completion) {
  guardedWrite("member/follow_topic", withSystem(params), true, std::move(completion));
}

void PXMDBToNetManager::getUserFollowList(const json& params, PXMResultCompletion completion) {
  json p = withSystem(params);
  if (refusedWithoutLogin(completion)) return;
  addUserId(p);
  addToken(p);
  send(false, kPOST, "member/followed_topics", p, resultHandler(std::move(completion), true));
}

void PXMDBToNetManager::getVRDeviceListCompletion(PXMResultCompletion completion) {
  send(true, kGET, "device/index_list", nullptr, resultHandler(std::move(completion), false));
}

void PXMDBToNetManager::getDeviceLists(const json& params, PXMResultCompletion completion) {
  send(true, kPOST, "device/list", copyOf(params), resultHandler(std::move(completion), true));
}

void PXMDBToNetManager::getDeviceDetail(const json& params, PXMResultCompletion completion) {
  send(true, kPOST, "device/detail", copyOf(params), resultHandler(std::move(completion), false));
}

void PXMDBToNetManager::setLikeDevice(const json& params, PXMResultCompletion completion) {
  guardedWrite("device/like", copyOf(params), false, std::move(completion));
}

void PXMDBToNetManager::recordUserSelectedDeviceID(const std::optional<std::string>& deviceID) {
  if (!deviceID) return;
  auto userId = currentUserId();
  // The server keeps user ids as numbers here: the integer value of the id text, 0 logged out.
  int64_t number = userId ? std::strtoll(userId->c_str(), nullptr, 10) : 0;
  send(false, kPOST, "member/device_log", json{{kUserIdKey, number}, {kDeviceIdKey, *deviceID}},
       [](std::shared_ptr<PXMServerModel>, std::optional<kit::Error>) {});
}

void PXMDBToNetManager::myDevice(PXMResultCompletion completion) {
  send(false, kPOST, "game/glass-list", json{{kSystemKey, kSystemValue}},
       resultHandler(std::move(completion), false));
}
