#pragma once

#include <concepts>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "player/RQContinuePlayModel.h"

// The videos waiting for a player, in reply order; null when none wait.
using RQContinuePlayModels =
    std::shared_ptr<const std::vector<std::shared_ptr<RQContinuePlayModel>>>;
// A player's registration: receives the videos to play after its own.
using RQContinuePlayUrlsBlock = std::function<void(const RQContinuePlayModels& models)>;

// A list page's record that names its video through a `video_id()` accessor (a text, an
// optional text or an integer), as the catalogue's video records do.
template <class T>
concept RQHasVideoID = requires(const T& record) {
  record.video_id();
};

// Carries the rest of a list from the list page to the player screen. The page hands over the
// records after the tapped one; the play URLs of their videos are asked for at once; the player
// registers a callback once its first video is ready. Whichever of reply and registration comes
// second hands the list to the callback, exactly once, and both are forgotten.
//
// Registration, hand-over and `clean` run on the main thread (server replies arrive there);
// only the ids of a request are gathered on a worker. `clean` also disowns the requests made
// before it: their replies are dropped, so that a player that went back never leaves a list for
// the next player. The forgetting after a hand-over does not: a reply still on its way then
// waits for the next registration.
class RQContinuePlayManager {
 public:
  // The one manager, made on first use from any thread and never released.
  static RQContinuePlayManager& shareManager();

  // Forgets the waiting list and the registration; replies to earlier requests are dropped.
  void clean();
  // Registers the player's callback; a list that already waits is handed to it at once.
  void setVideoContinuePlayUrlsCallBackBlock(RQContinuePlayUrlsBlock block);
  // Asks for the play URLs of the records' videos and returns at once. `models` is the page's
  // own copy of the rest of its list, moved in: the records are shared, not copied, and read on
  // a worker (list pages never change a record once loaded). Records without a `video_id()`
  // accessor, null records and records without an id are left out; the request is sent even
  // when no id is left.
  template <class T>
  void addhasVideoIDArrayModel(std::vector<std::shared_ptr<T>> models) {
    requestPlayUrls([models = std::move(models)] {
      std::vector<std::string> ids;
      if constexpr (RQHasVideoID<T>) {
        for (const auto& model : models)
          if (model)
            if (auto id = videoIDText(model->video_id())) ids.push_back(std::move(*id));
      }
      return ids;
    });
  }
  // Stores the list (nothing happens when it is the stored one) and hands it to a waiting
  // callback.
  void setContinuePlayModels(RQContinuePlayModels models);

  const RQContinuePlayModels& continuePlayModels() const { return continuePlayModels_; }
  const RQContinuePlayUrlsBlock& playerUrlBlock() const { return playerUrlBlock_; }
  void setPlayerUrlBlock(RQContinuePlayUrlsBlock block) { playerUrlBlock_ = std::move(block); }

  // Tests: nothing waits, and replies still on their way are dropped.
  static void resetForTesting();

  // The "video_ids" text of a request: each id followed by ",", the last comma cut off when
  // the text is at least two characters long.
  static std::string videoIDsText(const std::vector<std::string>& ids);

 private:
  RQContinuePlayManager() = default;

  static std::optional<std::string> videoIDText(const std::optional<std::string>& id) { return id; }
  template <std::integral I>
  static std::optional<std::string> videoIDText(I id) {
    return std::to_string(id);
  }
  template <std::integral I>
  static std::optional<std::string> videoIDText(const std::optional<I>& id) {
    if (!id) return std::nullopt;
    return std::to_string(*id);
  }

  // Gathers the ids with `videoIDs` on a worker and posts them.
  void requestPlayUrls(std::function<std::vector<std::string>()> videoIDs);
  void handOver();
  void forget();

  RQContinuePlayModels continuePlayModels_;
  RQContinuePlayUrlsBlock playerUrlBlock_;
  // Counts the calls of `clean`; a reply is taken only when none came since its request.
  uint64_t generation_ = 0;
};
