// Catalogue, comment, search and playback operations: single requests whose reply content goes
// unchanged to the caller, which maps it into its own records.

#include "api/facade/PXMDBToNetManager.h"
#include "api/facade/PXMDBToNetManagerShared.h"
#include "api/facade/PXMErrorMessageForError.h"
#include "util/PXMTimeStamp.h"

using namespace PXMFacade;

namespace {

constexpr bool kCached = true;
constexpr bool kNotCached = false;
constexpr bool kEmptyOn31 = true;
constexpr bool kPlain = false;
constexpr int64_t kPOST = PXMNetworkTools::kPOST;
constexpr int64_t kGET = PXMNetworkTools::kGET;

json withSystem(const json& params) {
  json p = copyOf(params);
  addSystem(p);
  return p;
}

json systemOnly() {
  return json{{kSystemKey, kSystemValue}};
}

}  // namespace

void PXMDBToNetManager::getSlideShowList(const json& params, PXMResultCompletion compltion) {
  send(kCached, kPOST, "slideshow-list", withSystem(params),
       resultHandler(std::move(compltion), kPlain));
}

void PXMDBToNetManager::getSpecialOrRoundList(const json& params, PXMResultCompletion completion) {
  send(kCached, kPOST, "slideshow-item-list", withSystem(params),
       resultHandler(std::move(completion), kEmptyOn31));
}

void PXMDBToNetManager::getVideoList(const json& params, PXMResultCompletion completion) {
  send(kCached, kPOST, "topic/index_topics", withSystem(params),
       resultHandler(std::move(completion), kPlain));
}

void PXMDBToNetManager::getHandPickMovieListCompletion(PXMResultCompletion completion) {
  send(kCached, kPOST, "index-video-topics", systemOnly(),
       resultHandler(std::move(completion), kPlain));
}

void PXMDBToNetManager::getHandPickGameListCompletion(PXMResultCompletion completion) {
  send(kCached, kPOST, "index-game-topics", systemOnly(),
       resultHandler(std::move(completion), kPlain));
}

void PXMDBToNetManager::getMovieHomePageList(PXMMessageCompletion completion) {
  send(kCached, kPOST, "video/index-cate-list", systemOnly(),
       messageHandler(std::move(completion)));
}

void PXMDBToNetManager::getMovieVerticalListParams(const json& params,
                                                   PXMResultCompletion completion) {
  send(kCached, kPOST, "video/list", withSystem(params),
       resultHandler(std::move(completion), kEmptyOn31));
}

void PXMDBToNetManager::getVideoHomePageVertical(const json& params,
                                                 PXMResultCompletion completion) {
  send(kCached, kPOST, "video/list", copyOf(params),
       resultHandler(std::move(completion), kEmptyOn31));
}

void PXMDBToNetManager::getMovieDetailParams(const json& params, PXMResultCompletion completion) {
  send(kCached, kPOST, "video/detail", withSystem(params),
       resultHandler(std::move(completion), kPlain));
}

void PXMDBToNetManager::getVideoSort(const json& params, PXMResultCompletion completion) {
  send(kCached, kPOST, "video/cate-tag-list", copyOf(params),
       resultHandler(std::move(completion), kPlain));
}

void PXMDBToNetManager::getVideoFindList(const json& params, PXMResultCompletion completion) {
  send(kNotCached, kPOST, "video/discovery", copyOf(params),
       resultHandler(std::move(completion), kEmptyOn31));
}

void PXMDBToNetManager::getGameHomePageLists(PXMMessageCompletion completion) {
  send(kCached, kPOST, "game-index-topics", systemOnly(), messageHandler(std::move(completion)));
}

void PXMDBToNetManager::getGameDetail(const json& params, PXMResultCompletion completion) {
  send(kCached, kPOST, "game/detail-2", copyOf(params),
       resultHandler(std::move(completion), kPlain));
}

void PXMDBToNetManager::getGameLinkList(const json& params, PXMResultCompletion completion) {
  send(kCached, kPOST, "game/related-list-2", copyOf(params),
       resultHandler(std::move(completion), kPlain));
}

void PXMDBToNetManager::gameLikeCount(const json& params, PXMResultCompletion completion) {
  send(kNotCached, kPOST, "game/download/stats-2", copyOf(params),
       resultHandler(std::move(completion), kPlain));
}

void PXMDBToNetManager::getNomarlArticalList(const json& params, PXMResultCompletion completion) {
  send(kCached, kPOST, "reviews/list", copyOf(params),
       resultHandler(std::move(completion), kEmptyOn31));
}

void PXMDBToNetManager::getUGCVerifyData(const json& params, PXMResultCompletion completion) {
  send(kNotCached, kPOST, "video/list-ios", copyOf(params),
       resultHandler(std::move(completion), kEmptyOn31));
}

void PXMDBToNetManager::getUGCSlideShowList(PXMResultCompletion completion) {
  send(kNotCached, kGET, "slideshow_list2", nullptr, resultHandler(std::move(completion), kPlain));
}

void PXMDBToNetManager::getCommonList(const json& params, PXMResultCompletion completion) {
  send(kNotCached, kPOST, "comment/list", withSystem(params),
       resultHandler(std::move(completion), kEmptyOn31));
}

void PXMDBToNetManager::getHotwords(PXMResultCompletion completion) {
  json p = systemOnly();
  p["current_time"] = PXMTimeStamp::getCurrentTimeStamp();
  send(kNotCached, kPOST, "search/hotwords", p, resultHandler(std::move(completion), kPlain));
}

void PXMDBToNetManager::getSearchwords(const json& params, PXMResultCompletion completion) {
  send(kNotCached, kPOST, "search", withSystem(params),
       resultHandler(std::move(completion), kPlain));
}

void PXMDBToNetManager::feedback(const json& params, PXMSuccessCompletion completion) {
  send(kNotCached, kPOST, "member/feedback", copyOf(params),
       [completion](std::shared_ptr<PXMServerModel>, std::optional<kit::Error> error) {
         if (completion) completion(!error, PXMErrorMessageForError(error));
       });
}

void PXMDBToNetManager::getServerTimeStemp(PXMResultCompletion completion) {
  send(kNotCached, kPOST, "game/get-server-info", systemOnly(),
       resultHandler(std::move(completion), kPlain));
}

void PXMDBToNetManager::getVideoPlayUrl(const json& params, PXMResultCompletion completion) {
  send(kNotCached, kPOST, "video/play-url", withSystem(params),
       resultHandler(std::move(completion), kPlain));
}

void PXMDBToNetManager::getVideoUrlList(const json& params, PXMResultCompletion completion) {
  send(kNotCached, kPOST, "video/play-urls", copyOf(params),
       resultHandler(std::move(completion), kPlain));
}

void PXMDBToNetManager::sendPlayCount(const json& params) {
  send(kNotCached, kPOST, "video/play-count", copyOf(params),
       [](std::shared_ptr<PXMServerModel>, std::optional<kit::Error>) {});
}

void PXMDBToNetManager::uploadErrorInfo(const json& params, PXMResultCompletion completion) {
  send(kNotCached, kPOST, "info/error_log", copyOf(params),
       resultHandler(std::move(completion), kPlain));
}
