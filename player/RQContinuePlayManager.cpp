/*
 * Joins two events that may come in either order, the arrival of a list of videos and the
 * registration of a player's callback. Each setter stores its half and hands over if the other
 * half is present; the hand-over then clears both. Requests gather their ids on a worker, and a
 * generation number ties each reply to the state in which it was asked for.
 */
#include "player/RQContinuePlayManager.h"

#include <nlohmann/json.hpp>

#include "api/facade/PXMDBToNetManager.h"
#include "kit/core/Dispatch.h"
#include "kit/core/ResetHooks.h"

namespace {
constexpr const char* kVideoIdsKey = "video_ids";
}  // namespace

RQContinuePlayManager& RQContinuePlayManager::shareManager() {
  static const bool hooked = kit::registerResetHook("RQContinuePlayManager", kit::ResetStage::State,
                                                    [] { resetForTesting(); });
  (void)hooked;
  static RQContinuePlayManager* const manager = new RQContinuePlayManager();
  return *manager;
}

void RQContinuePlayManager::clean() {
  // Requests still on their way hold the old number, so their replies no longer match.
  ++generation_;
  forget();
}

void RQContinuePlayManager::setVideoContinuePlayUrlsCallBackBlock(RQContinuePlayUrlsBlock block) {
  playerUrlBlock_ = std::move(block);
  if (continuePlayModels_) handOver();
}

void RQContinuePlayManager::setContinuePlayModels(RQContinuePlayModels models) {
  if (models == continuePlayModels_) return;
  continuePlayModels_ = std::move(models);
  if (playerUrlBlock_) handOver();
}

void RQContinuePlayManager::resetForTesting() {
  shareManager().clean();
}

std::string RQContinuePlayManager::videoIDsText(const std::vector<std::string>& ids) {
  std::string text;
  for (const auto& id : ids) text += id + ",";
  // "7" and "9" build "7,9," and give "7,9". No ids give an empty text, and a single empty id
  // leaves "," because the text is shorter than two characters.
  if (text.size() >= 2) text.pop_back();
  return text;
}

void RQContinuePlayManager::requestPlayUrls(std::function<std::vector<std::string>()> videoIDs) {
  // Read before the dispatch, so that a clean coming before the worker runs still disowns this
  // request.
  const uint64_t generation = generation_;
  kit::dispatchGlobal([this, generation, videoIDs = std::move(videoIDs)] {
    nlohmann::json params = {{kVideoIdsKey, videoIDsText(videoIDs())}};
    PXMDBToNetManager::getVideoUrlList(
        params, [this, generation](PXMContent content, std::optional<kit::Error> error) {
          if (generation != generation_) return;
          // A failure or an empty reply is dropped quietly: a waiting player keeps waiting.
          if (error || !content || !content->is_array()) return;
          auto models = std::make_shared<std::vector<std::shared_ptr<RQContinuePlayModel>>>();
          // Entries that yield no model are skipped; the others keep the reply's order.
          for (const auto& entry : *content)
            if (auto model = RQContinuePlayModel::fromJson(entry)) models->push_back(model);
          if (models->empty()) return;
          setContinuePlayModels(std::move(models));
        });
  });
}

void RQContinuePlayManager::handOver() {
  if (!playerUrlBlock_ || !continuePlayModels_) return;
  // Copies: the callback may register again or clean while it runs.
  auto block = playerUrlBlock_;
  auto models = continuePlayModels_;
  block(models);
  forget();
}

void RQContinuePlayManager::forget() {
  continuePlayModels_ = nullptr;
  playerUrlBlock_ = nullptr;
}
